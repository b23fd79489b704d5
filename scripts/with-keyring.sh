#!/usr/bin/env bash
# Runs a command with an unlocked gnome-keyring serving the Secret Service on the current session
# bus, for desktops (and test runs) that have none. Must itself run inside a D-Bus session.
#
# With TESSEL_KEYRING_DIR set, the keyring is a lasting one of this program in that folder
# (scripts/run.sh uses ~/.local/share/tesseladmin/keyring), never the user's login keyring, so a
# stored login survives a restart. Without it, the keyring is a throw-away one in a temporary
# folder, removed when the command ends: test runs leave no tokens behind and never share a
# keyring with another run.
#
# The keyring's password is TESSEL_KEYRING_PASSWORD when that is set. Otherwise a random one is
# made on first use and kept beside the keyring in "keyring-password", readable by its owner only.
# A lasting keyring found without that file was made with the password these scripts once built
# in ("tesseladmin"), which anybody can read here: it is replaced by a new one, and the login it
# held is asked for again.
set -euo pipefail
if [[ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ]]; then
  echo "with-keyring: no D-Bus session; run me under dbus-run-session" >&2
  exit 1
fi

COMMAND_UMASK="$(umask)"
umask 077
THROWAWAY=""
if [[ -n "${TESSEL_KEYRING_DIR:-}" ]]; then
  KEYRING_DIR="$TESSEL_KEYRING_DIR"
else
  THROWAWAY="$(mktemp -d "${TMPDIR:-/tmp}/tesseladmin-keyring.XXXXXX")"
  KEYRING_DIR="$THROWAWAY"
  trap 'rm -rf "$THROWAWAY"' EXIT
fi
mkdir -p "$KEYRING_DIR"
chmod 700 "$KEYRING_DIR"

if [[ -n "${TESSEL_KEYRING_PASSWORD:-}" ]]; then
  PASSWORD="$TESSEL_KEYRING_PASSWORD"
else
  PASSWORD_FILE="$KEYRING_DIR/keyring-password"
  if [[ ! -s "$PASSWORD_FILE" ]]; then
    if [[ -e "$KEYRING_DIR/keyrings/login.keyring" ]]; then
      echo "with-keyring: the keyring in $KEYRING_DIR was made with the old built-in password;" \
        "it is replaced by one with a random password (log in to the program again)" >&2
      rm -f "$KEYRING_DIR/keyrings/login.keyring"
    fi
    # Made aside and linked into place, which fails when another run was first: then its
    # password is the one, and both runs unlock the same keyring.
    candidate="$(mktemp "$KEYRING_DIR/.keyring-password.XXXXXX")"
    LC_ALL=C tr -dc 'A-Za-z0-9' </dev/urandom | head -c 40 >"$candidate" || true
    ln "$candidate" "$PASSWORD_FILE" 2>/dev/null || true
    rm -f "$candidate"
  fi
  chmod 600 "$PASSWORD_FILE"
  PASSWORD="$(cat "$PASSWORD_FILE")"
  if [[ ${#PASSWORD} -lt 20 ]]; then
    echo "with-keyring: $PASSWORD_FILE holds no usable password; remove it and the keyring beside it" >&2
    exit 1
  fi
fi

printf '%s' "$PASSWORD" |
  XDG_DATA_HOME="$KEYRING_DIR" gnome-keyring-daemon --unlock --components=secrets >/dev/null
unset PASSWORD
umask "$COMMAND_UMASK"

if [[ -z "$THROWAWAY" ]]; then
  exec "$@"
fi
status=0
"$@" || status=$?
exit "$status"
