#!/usr/bin/env bash
# Runs a command with an unlocked gnome-keyring serving the Secret Service on the current session
# bus, for desktops (and test runs) that have none. Must itself run inside a D-Bus session.
#
# The keyring is a private one of this program (TESSEL_KEYRING_DIR, by default
# ~/.local/share/tesseladmin/keyring), so the user's own login keyring is never touched. Its
# password is the setting TESSEL_KEYRING_PASSWORD; gnome-keyring cannot create a keyring with an
# empty one without asking on screen.
set -euo pipefail
if [[ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ]]; then
  echo "with-keyring: no D-Bus session; run me under dbus-run-session" >&2
  exit 1
fi
KEYRING_DIR="${TESSEL_KEYRING_DIR:-${XDG_DATA_HOME:-$HOME/.local/share}/tesseladmin/keyring}"
mkdir -p "$KEYRING_DIR"
chmod 700 "$KEYRING_DIR"
printf '%s' "${TESSEL_KEYRING_PASSWORD:-tesseladmin}" |
  XDG_DATA_HOME="$KEYRING_DIR" gnome-keyring-daemon --unlock --components=secrets >/dev/null
exec "$@"
