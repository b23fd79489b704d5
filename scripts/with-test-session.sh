#!/usr/bin/env bash
# What ctest runs each test in (tests/CMakeLists.txt): a session of the test's own, so that tests
# side by side share nothing and a test runs the same alone as in the whole suite:
#   - a private D-Bus session (dbus-run-session), with
#   - a Secret Service on a throw-away keyring, unlocked (scripts/with-keyring.sh), and
#   - with --display, an X display of its own (scripts/with-display.sh), for window tests.
#
#   bash scripts/with-test-session.sh [--display] command [arguments...]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
display=()
if [[ ${1:-} == --display ]]; then
  display=(bash "$here/with-display.sh")
  shift
fi
if (($# == 0)); then
  echo "usage: $0 [--display] command [arguments...]" >&2
  exit 2
fi
# A throw-away keyring, whatever the caller's settings say about a lasting one.
exec env -u TESSEL_KEYRING_DIR -u TESSEL_KEYRING_PASSWORD \
  dbus-run-session -- bash "$here/with-keyring.sh" "${display[@]}" "$@"
