#!/usr/bin/env bash
# Configures build/ with Clang (see cmake/Compiler.cmake for why not Debian's GCC 12): the "linux"
# preset of CMakePresets.json. A build folder configured with another compiler is made anew.
set -euo pipefail
cd "$(dirname "$0")/.."
if [[ -f build/CMakeCache.txt ]] && ! grep -q "^CMAKE_CXX_COMPILER:.*clang++" build/CMakeCache.txt; then
  rm -rf build
fi
# ccache, where installed, keeps rebuilds after a fresh clone or in a second work tree short.
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
# TESSEL_WERROR=ON (the test command sets it) makes a warning in our own code fail the build;
# left unset, the folder keeps what it had, so running the program after the tests rebuilds nothing.
werror=()
[[ -n ${TESSEL_WERROR:-} ]] && werror=(-DTESSEL_WERROR="$TESSEL_WERROR")
# The build number the programs show and the packages carry (scripts/package.sh); 0 unless set.
cmake --preset linux -DTESSEL_BUILD_NUMBER="${TESSEL_BUILD_NUMBER:-0}" "${werror[@]}" "${launcher[@]}" >/dev/null
