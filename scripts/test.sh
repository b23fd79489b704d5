#!/usr/bin/env bash
# Installs what is missing, builds with both cores and runs every test: screen tests in an Xvfb
# display, the protected store against a real Secret Service in a private D-Bus session. Then
# clang-tidy over our sources, the card reader's tests under ThreadSanitizer, the Debian
# packages, and the libraries, the windowless tests and the fuzz corpora under AddressSanitizer
# and UndefinedBehaviorSanitizer. Extra arguments go to the first ctest run.
set -euo pipefail
cd "$(dirname "$0")/.."

started=$(date +%s)
# A warning in our own code fails the run (the normal build, the packages).
export TESSEL_WERROR=ON
bash scripts/setup.sh
bash scripts/configure.sh
cmake --build build -j2

status=0
dbus-run-session -- bash scripts/with-keyring.sh \
  xvfb-run -a -s "-screen 0 1600x1000x24" \
  ctest --test-dir build --output-on-failure -j2 "$@" || status=1

stage=$(date +%s)
bash scripts/clang-tidy.sh || status=1
echo "test.sh: clang-tidy run $(( $(date +%s) - stage )) s"

stage=$(date +%s)
bash scripts/test-tsan.sh || status=1
echo "test.sh: ThreadSanitizer run $(( $(date +%s) - stage )) s"

bash scripts/test-package.sh || status=1

stage=$(date +%s)
bash scripts/test-sanitizers.sh || status=1
echo "test.sh: AddressSanitizer and UndefinedBehaviorSanitizer run $(( $(date +%s) - stage )) s"

echo "test.sh: $(( $(date +%s) - started )) s, status $status"
exit $status
