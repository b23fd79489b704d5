#!/usr/bin/env bash
# Configures build/ with Clang (see cmake/Compiler.cmake for why not Debian's GCC 12). A build
# folder configured with another compiler is made anew.
set -euo pipefail
cd "$(dirname "$0")/.."
if [[ -f build/CMakeCache.txt ]] && ! grep -q "^CMAKE_CXX_COMPILER:.*clang++" build/CMakeCache.txt; then
  rm -rf build
fi
CC=clang CXX=clang++ cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
