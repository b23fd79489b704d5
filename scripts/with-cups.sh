#!/usr/bin/env bash
# Runs a command with a private print spooler: a cupsd of its own that listens only on a unix
# socket in a temporary folder (its configuration, spool, cache, state and logs there too), with
# one cups-pdf queue that writes what it prints into that folder. The command sees
#   CUPS_SERVER          the socket (libcups, and so Qt's printer list, talk to this cupsd only)
#   TESSEL_CUPS_QUEUE    the queue's name
#   TESSEL_CUPS_PDF_DIR  where the queue puts each printed job as a PDF
# The spooler is stopped and the folder removed when the command ends.
#
# Needs root: cupsd starts its backends as root only when it runs as root, and the cups-pdf
# backend refuses to run otherwise. cups-pdf reads its settings from a fixed folder
# (/etc/cups/cups-pdf-<queue>.conf); the queue's name is unique to this run and that one file is
# removed again afterwards.
#
#   bash scripts/with-cups.sh ctest --test-dir build-asan -R spooler
set -euo pipefail

if (($# == 0)); then
  echo "usage: $0 command [arguments...]" >&2
  exit 2
fi
if [[ $(id -u) -ne 0 ]]; then
  echo "with-cups: needs root (the cups-pdf backend runs only as root)" >&2
  exit 1
fi
for tool in cupsd lpadmin lpstat cupsenable cupsaccept; do
  if ! command -v "$tool" >/dev/null && [[ ! -x /usr/sbin/$tool ]]; then
    echo "with-cups: $tool is missing; run scripts/setup.sh" >&2
    exit 1
  fi
done
export PATH="$PATH:/usr/sbin"
ppd=/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd
if [[ ! -x /usr/lib/cups/backend/cups-pdf || ! -f $ppd ]]; then
  echo "with-cups: the cups-pdf printer driver is missing; run scripts/setup.sh" >&2
  exit 1
fi

# A run that was killed outright could not remove its queue's settings file: drop those whose
# folder is gone.
for stale in /etc/cups/cups-pdf-tessel-pdf-*.conf; do
  [[ -e $stale ]] || continue
  out=$(sed -n 's/^Out //p' "$stale")
  [[ -n $out && -d $out ]] || rm -f "$stale"
done

root=$(mktemp -d "${TMPDIR:-/tmp}/tessel-cups.XXXXXX")
# The filters run as the unprivileged user "lp": they must be able to reach the spool below.
chmod 755 "$root"
queue="tessel-pdf-$(basename "$root" | tr -dc 'A-Za-z0-9' | tr 'A-Z' 'a-z')"
pdf_conf="/etc/cups/cups-pdf-${queue}.conf"
socket="$root/cups.sock"
cupsd_pid=""

stop() {
  local status=$?
  if [[ -n $cupsd_pid ]] && kill -0 "$cupsd_pid" 2>/dev/null; then
    kill "$cupsd_pid" 2>/dev/null || true
    for _ in $(seq 50); do kill -0 "$cupsd_pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$cupsd_pid" 2>/dev/null || true
  fi
  rm -f "$pdf_conf"
  if ((status != 0)) && [[ -f $root/log/error_log ]]; then
    echo "with-cups: last lines of the spooler's log:" >&2
    tail -n 30 "$root/log/error_log" >&2 || true
  fi
  rm -rf "$root"
  exit "$status"
}
trap stop EXIT
trap 'exit 130' INT TERM

mkdir -p "$root"/{etc/ppd,spool/tmp,cache,state,log,pdf,pdf-spool}
chmod 1777 "$root/spool/tmp"
chmod 777 "$root/pdf-spool"

cat >"$root/etc/cups-files.conf" <<EOF
ServerRoot $root/etc
RequestRoot $root/spool
TempDir $root/spool/tmp
CacheDir $root/cache
StateDir $root/state
ErrorLog $root/log/error_log
AccessLog $root/log/access_log
PageLog $root/log/page_log
SystemGroup root
User lp
Group lp
Sandboxing relaxed
EOF

# Only the socket: nothing on the network, no browsing, no sharing. Whoever can reach the socket
# in this private folder may print and administer.
cat >"$root/etc/cupsd.conf" <<EOF
Listen $socket
Browsing No
BrowseLocalProtocols none
DefaultShared No
WebInterface No
LogLevel ${TESSEL_CUPS_LOG_LEVEL:-warn}
MaxJobs 100
PreserveJobFiles No
PreserveJobHistory Yes
DefaultAuthType None
<Location />
  Order allow,deny
  Allow all
</Location>
<Policy default>
  <Limit All>
    Order allow,deny
    Allow all
  </Limit>
</Policy>
EOF

cat >"$pdf_conf" <<EOF
Out $root/pdf
AnonDirName $root/pdf
Spool $root/pdf-spool
GSTmp $root/pdf-spool
Log $root/log
Label 0
Grp root
EOF

cupsd -f -c "$root/etc/cupsd.conf" -s "$root/etc/cups-files.conf" &
cupsd_pid=$!
export CUPS_SERVER="$socket"

for _ in $(seq 100); do
  if [[ -S $socket ]] && lpstat -r 2>/dev/null | grep -q "is running"; then break; fi
  if ! kill -0 "$cupsd_pid" 2>/dev/null; then
    echo "with-cups: cupsd did not start" >&2
    exit 1
  fi
  sleep 0.1
done
if ! lpstat -r 2>/dev/null | grep -q "is running"; then
  echo "with-cups: cupsd did not answer on $socket" >&2
  exit 1
fi

# lpadmin warns on every run that printer drivers (PPD files) are deprecated; cups-pdf has no
# other form yet, so that line is only shown when adding the queue fails.
if ! added=$(lpadmin -p "$queue" -E -v "cups-pdf:/$queue" -P "$ppd" 2>&1); then
  echo "with-cups: could not add the queue: $added" >&2
  exit 1
fi
cupsenable "$queue"
cupsaccept "$queue"

export TESSEL_CUPS_QUEUE="$queue"
export TESSEL_CUPS_PDF_DIR="$root/pdf"

# Not exec: the trap above must stop the spooler once the command is done.
set +e
"$@"
status=$?
set -e
exit "$status"
