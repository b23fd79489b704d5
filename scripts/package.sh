#!/usr/bin/env bash
# Builds the Debian packages of the program and of the server stand-in:
#   build/tesseladmin_<version>_amd64.deb             (the program, the card tool, the reader check)
#   build/tesseladmin-devserver_<version>_amd64.deb   (the stand-in, for demonstrations only)
# <version> is the project's version and the build number, TESSEL_BUILD_NUMBER (default 0):
# 1.0.0+0. The packages hold the programs of build/, built as they ship (prefix /usr in the
# package): an installed program finds its card fonts under its prefix only, so nothing in them
# depends on the build folder.
set -euo pipefail
cd "$(dirname "$0")/.."

build_number="${TESSEL_BUILD_NUMBER:-0}"
if [[ ! "$build_number" =~ ^[0-9]+$ ]]; then
  echo "package: TESSEL_BUILD_NUMBER must be a whole number, not '$build_number'" >&2
  exit 2
fi

bash scripts/setup.sh
TESSEL_BUILD_NUMBER="$build_number" bash scripts/configure.sh
cmake --build build -j2 --target tesseladmin tesseladmin-card tesseladmin-reader tesseladmin-devserver

rm -f build/tesseladmin_*.deb build/tesseladmin-devserver_*.deb
(cd build && cpack -G DEB >/dev/null)
ls -1 build/tesseladmin*.deb
