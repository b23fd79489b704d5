#!/usr/bin/env bash
# Builds the Debian packages of the program and of the server stand-in:
#   build/tesseladmin_<version>_amd64.deb             (the program, the card tool, the reader check)
#   build/tesseladmin-devserver_<version>_amd64.deb   (the stand-in, for demonstrations only)
# <version> is the project's version and the build number, TESSEL_BUILD_NUMBER (default 0):
# 1.0.0+0. The packages are built in their own folder, build-pkg/ (the "package" preset: prefix
# /usr, no tests), so build/ stays as the tests left it; only the .deb files are copied there.
set -euo pipefail
cd "$(dirname "$0")/.."

build_number="${TESSEL_BUILD_NUMBER:-0}"
if [[ ! "$build_number" =~ ^[0-9]+$ ]]; then
  echo "package: TESSEL_BUILD_NUMBER must be a whole number, not '$build_number'" >&2
  exit 2
fi

bash scripts/setup.sh
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
# Warnings as errors as in build/ when the test command asks for it, so ccache shares the objects.
werror=()
[[ -n ${TESSEL_WERROR:-} ]] && werror=(-DTESSEL_WERROR="$TESSEL_WERROR")
cmake --preset package -DTESSEL_BUILD_NUMBER="$build_number" "${werror[@]}" "${launcher[@]}" >/dev/null
nice -n 5 cmake --build --preset package

rm -f build-pkg/*.deb
(cd build-pkg && cpack -G DEB >/dev/null)

mkdir -p build
rm -f build/tesseladmin_*.deb build/tesseladmin-devserver_*.deb
cp build-pkg/tesseladmin_*_amd64.deb build-pkg/tesseladmin-devserver_*_amd64.deb build/
ls -1 build/tesseladmin*.deb
