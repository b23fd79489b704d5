#!/usr/bin/env bash
# Installs what is missing, builds, starts the membership server stand-in with its demo club over
# HTTPS on 127.0.0.1:8443 and runs the program against it. Extra arguments go to the program.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT="$(pwd)"

bash scripts/setup.sh
bash scripts/configure.sh
cmake --build build -j2 --target tesseladmin tesseladmin-devserver

DATA_DIR="${XDG_DATA_HOME:-$HOME/.local/share}/tesseladmin"
CERT="$DATA_DIR/devserver-cert.pem"
KEY="$DATA_DIR/devserver-key.pem"
PORT="${TESSEL_DEVSERVER_PORT:-8443}"
mkdir -p "$DATA_DIR"

# A self-signed certificate for 127.0.0.1, made once; the program trusts it deliberately through
# its CA-certificate setting, never by ignoring TLS errors.
if [[ ! -s "$CERT" || ! -s "$KEY" ]]; then
  openssl req -x509 -newkey rsa:2048 -nodes -days 825 -subj "/CN=127.0.0.1" \
    -addext "subjectAltName=IP:127.0.0.1" -keyout "$KEY" -out "$CERT" 2>/dev/null
  chmod 600 "$KEY"
fi

LOG="$DATA_DIR/devserver.log"
"$ROOT/build/devserver/tesseladmin-devserver" --port "$PORT" --cert "$CERT" --key "$KEY" \
  --db "$DATA_DIR/devserver.sqlite" >"$LOG" 2>&1 &
SERVER_PID=$!
trap 'kill "$SERVER_PID" 2>/dev/null || true' EXIT

URL=""
for _ in $(seq 1 150); do
  URL="$(sed -n 's/^listening on //p' "$LOG" | head -n1)"
  [[ -n "$URL" ]] && break
  if ! kill -0 "$SERVER_PID" 2>/dev/null; then
    echo "run: the server stand-in did not start; its log ($LOG):" >&2
    cat "$LOG" >&2
    exit 1
  fi
  sleep 0.1
done
[[ -n "$URL" ]] || { echo "run: the server stand-in did not answer in time" >&2; exit 1; }
echo "server stand-in: $URL (demo admins: admin/admin123, printer/printer123, clerk/clerk123)"

APP=("$ROOT/build/src/tesseladmin" --api-base-url "$URL" --ca-certificate "$CERT" "$@")

# The tokens live in the desktop's Secret Service; a session without one gets a private D-Bus
# session with an unlocked keyring. Without a display the window opens in a virtual one.
needs_bus=1
if [[ -n "${DBUS_SESSION_BUS_ADDRESS:-}" ]] && command -v dbus-send >/dev/null &&
   dbus-send --session --print-reply --dest=org.freedesktop.DBus / org.freedesktop.DBus.NameHasOwner \
     string:org.freedesktop.secrets 2>/dev/null | grep -q "boolean true"; then
  needs_bus=0
fi
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  echo "run: no display; the window opens in a virtual X display (xvfb-run)" >&2
  APP=(xvfb-run -a -s "-screen 0 1600x1000x24" "${APP[@]}")
fi
if ((needs_bus)); then
  # The program's own lasting keyring, so the stored login survives a restart.
  export TESSEL_KEYRING_DIR="${TESSEL_KEYRING_DIR:-$DATA_DIR/keyring}"
  dbus-run-session -- bash "$ROOT/scripts/with-keyring.sh" "${APP[@]}"
else
  "${APP[@]}"
fi
