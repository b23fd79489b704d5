#!/usr/bin/env bash
# Runs a command in an X display of its own: an Xvfb (1600x1000, 24 bits) that picks a free
# display number itself (-displayfd) and says which once it accepts clients, so any number of
# these start side by side without racing for a number or waiting a fixed time. The server is
# stopped when the command ends. Every window test runs in one (tests/CMakeLists.txt): a window
# of one test never takes the keyboard focus from another's.
#
#   bash scripts/with-display.sh command [arguments...]
set -euo pipefail
if (($# == 0)); then
  echo "usage: $0 command [arguments...]" >&2
  exit 2
fi

dir="$(mktemp -d "${TMPDIR:-/tmp}/tessel-display.XXXXXX")"
server_pid=""
stop() {
  if [[ -n $server_pid ]]; then
    kill "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
  fi
  rm -rf "$dir"
}
trap stop EXIT
trap 'exit 130' INT TERM

mkfifo "$dir/number"
# Only the local socket; no TCP.
Xvfb -displayfd 3 -screen 0 "${TESSEL_SCREEN:-1600x1000x24}" -nolisten tcp -noreset \
  3>"$dir/number" >"$dir/log" 2>&1 &
server_pid=$!
number=""
read -r number <"$dir/number" || true
if [[ ! $number =~ ^[0-9]+$ ]]; then
  echo "with-display: Xvfb did not start; its log:" >&2
  sed 's/^/  /' "$dir/log" >&2 || true
  exit 1
fi
export DISPLAY=":$number"
unset WAYLAND_DISPLAY

set +e
"$@"
status=$?
set -e
exit "$status"
