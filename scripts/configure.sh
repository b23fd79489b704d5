#!/usr/bin/env bash
# Configures one build folder with Clang (see cmake/Compiler.cmake for why not Debian's GCC 12),
# from a preset of CMakePresets.json:
#   linux   build/        the program, its tools and the server stand-in as they ship (the default)
#   tests   build-asan/   everything with the tests, under AddressSanitizer and UBSan
# A build folder configured with another compiler is made anew.
#
#   bash scripts/configure.sh [linux|tests]
set -euo pipefail
cd "$(dirname "$0")/.."
preset=${1:-linux}
case $preset in
  linux) dir=build ;;
  tests) dir=build-asan ;;
  *) echo "configure: no preset '$preset' (linux or tests)" >&2; exit 2 ;;
esac
if [[ -f $dir/CMakeCache.txt ]] && ! grep -q "^CMAKE_CXX_COMPILER:.*clang++" $dir/CMakeCache.txt; then
  rm -rf "$dir"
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
cmake --preset "$preset" -DTESSEL_BUILD_NUMBER="${TESSEL_BUILD_NUMBER:-0}" "${werror[@]}" "${launcher[@]}" >/dev/null
