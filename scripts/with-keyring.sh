#!/usr/bin/env bash
# Runs a command with an unlocked gnome-keyring serving the Secret Service on the current session
# bus, for desktops (and test runs) that have none. Must itself run inside a D-Bus session.
set -euo pipefail
if [[ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ]]; then
  echo "with-keyring: no D-Bus session; run me under dbus-run-session" >&2
  exit 1
fi
# An empty password unlocks the (new, private) login keyring; it lives in a throw-away home
# when the caller gives one, so nothing touches the user's real keyring.
eval "$(printf '' | gnome-keyring-daemon --unlock --components=secrets 2>/dev/null)"
export GNOME_KEYRING_CONTROL
exec "$@"
