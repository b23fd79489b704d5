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
fi
DAEMON_PID=""
RUN_DIR=""
# The daemon goes with the command (before its folders do, so it writes nothing after them).
cleanup() {
  if [[ -n "$DAEMON_PID" ]]; then
    kill "$DAEMON_PID" 2>/dev/null || true
    wait "$DAEMON_PID" 2>/dev/null || true
  fi
  [[ -z "$RUN_DIR" ]] || rm -rf "$RUN_DIR"
  [[ -z "$THROWAWAY" ]] || rm -rf "$THROWAWAY"
}
trap cleanup EXIT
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

# The daemon's control socket and its log, in a folder of this run's own.
if [[ -n "$THROWAWAY" ]]; then
  RUN_DIR="$THROWAWAY/run"
  mkdir "$RUN_DIR"
else
  RUN_DIR="$(mktemp -d "${TMPDIR:-/tmp}/tesseladmin-keyring-run.XXXXXX")"
fi

# In the foreground (as a child of this script), so that its process id is known: the Secret
# Service must be served by this daemon, the one that unlocked the keyring. Started without
# waiting, "gnome-keyring-daemon --unlock" returns before it owns its name on the bus; a client
# that calls the Secret Service in that gap makes D-Bus start a second daemon of its own (from
# org.freedesktop.secrets.service), which knows nothing of this keyring, opens the user's
# login keyring instead, asks for its password and prints its settings into the command's
# output.
printf '%s' "$PASSWORD" |
  XDG_DATA_HOME="$KEYRING_DIR" gnome-keyring-daemon --foreground --unlock --components=secrets \
    --control-directory="$RUN_DIR" >/dev/null 2>"$RUN_DIR/daemon.log" &
DAEMON_PID=$!
unset PASSWORD
umask "$COMMAND_UMASK"

bus_call() { # bus_call METHOD ARG: the bus's own answer, which never starts a service
  dbus-send --session --print-reply=literal --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    "org.freedesktop.DBus.$1" "string:$2" 2>/dev/null
}
daemon_failed() {
  echo "with-keyring: $1; the daemon's log:" >&2
  sed 's/^/  /' "$RUN_DIR/daemon.log" >&2 || true
  exit 1
}
# Until the name is owned: as long as the daemon lives, however long a busy machine makes that.
# The bus is asked only whether the name has an owner, which starts nothing.
until [[ "$(bus_call NameHasOwner org.freedesktop.secrets)" == *true* ]]; do
  kill -0 "$DAEMON_PID" 2>/dev/null || daemon_failed "gnome-keyring-daemon ended before it served the Secret Service"
  sleep 0.05
done
owner="$(bus_call GetConnectionUnixProcessID org.freedesktop.secrets | awk '{print $NF}')"
if [[ "$owner" != "$DAEMON_PID" ]]; then
  daemon_failed "the Secret Service on this bus is served by process ${owner:-?}, not by the keyring unlocked here ($DAEMON_PID)"
fi

# Not exec: the daemon is stopped and the folders above removed once the command is done.
status=0
"$@" || status=$?
exit "$status"
