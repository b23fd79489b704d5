#!/usr/bin/env bash
# The Debian packages as an office machine gets them: builds them (scripts/package.sh), checks them
# with lintian, unpacks them with dpkg -x into a throw-away root (nothing is installed on this
# machine) and runs the installed programs from there:
#   - tesseladmin-card draws the fixture card to a PDF whose page is the card and whose barcode
#     zbarimg reads back, with the card fonts found under the install prefix (the packaged build
#     never looks in the source tree: with the fonts taken out of the root it must say so);
#   - tesseladmin --version and --help;
#   - the desktop entry and the AppStream metainfo pass desktop-file-validate and appstreamcli.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT_DIR="$(pwd)"
started=$(date +%s)

bash scripts/package.sh
build_number="${TESSEL_BUILD_NUMBER:-0}"
project_version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/CMakeCache.txt)"
version="${project_version}+${build_number}"
app_deb="build/tesseladmin_${version}_amd64.deb"
server_deb="build/tesseladmin-devserver_${version}_amd64.deb"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
root="$work/root"
mkdir -p "$root"

status=0
pass() { echo "ok   $*"; }
fail() {
  echo "FAIL $*"
  status=1
  # The failed checks, for the test command's summary.
  [[ -z ${TESSEL_FAILED_LIST:-} ]] || echo "$*" | head -c 160 >>"$TESSEL_FAILED_LIST"
  [[ -z ${TESSEL_FAILED_LIST:-} ]] || echo >>"$TESSEL_FAILED_LIST"
}
check() { # check "what" command...: passes when the command succeeds
  local what="$1"; shift
  if "$@" >"$work/out" 2>&1; then pass "$what"; else fail "$what"; sed 's/^/     /' "$work/out"; fi
}

# ---- The packages ----------------------------------------------------------------------------
for deb in "$app_deb" "$server_deb"; do
  [[ -f "$deb" ]] && pass "built $deb" || fail "built $deb (missing)"
done
check "package version is $version" test "$(dpkg-deb -f "$app_deb" Version)" = "$version"
depends="$(dpkg-deb -f "$app_deb" Depends)"
# From the linked libraries (dpkg-shlibdeps).
for needed in libqt6core6 libqt6quick6 libcairo2 libpango-1.0-0 libzint2.11 libserialport0 libqt6keychain1; do
  [[ "$depends" == *"$needed"* ]] && pass "tesseladmin depends on $needed" || fail "tesseladmin depends on $needed: $depends"
done
# Every QML module a screen imports is loaded at run time, so its Debian package must be named:
# the package that holds the module's qmldir here.
qml_dir="$(qtpaths6 --query QT_INSTALL_QML 2>/dev/null || echo /usr/lib/x86_64-linux-gnu/qt6/qml)"
for module in $(grep -rhoE '^import [A-Za-z][A-Za-z.]*' src/qml | cut -d' ' -f2 | sort -u); do
  [[ "$module" == Tessel || "$module" == Tessel.* ]] && continue
  owner="$(dpkg -S "$qml_dir/${module//.//}/qmldir" 2>/dev/null | cut -d: -f1 | head -n1)"
  if [[ -z "$owner" ]]; then
    fail "QML module $module: no Debian package holds it here"
  elif [[ ", $depends," == *", $owner,"* || ", $depends," == *", $owner ("* ]]; then
    pass "QML module $module: tesseladmin depends on $owner"
  else
    fail "QML module $module comes from $owner, which tesseladmin does not depend on"
  fi
done
check "the stand-in is not in the program's package" bash -c "! dpkg-deb -c '$app_deb' | grep -q 'bin/tesseladmin-devserver'"
check "the stand-in's package holds the stand-in only" \
  bash -c "dpkg-deb -c '$server_deb' | grep -q 'usr/bin/tesseladmin-devserver$' && ! dpkg-deb -c '$server_deb' | grep -q 'usr/bin/tesseladmin$'"

# lintian: no errors. Its warnings are printed; the ones left are listed in the README.
if lintian --fail-on error --tag-display-limit 0 "$app_deb" "$server_deb" >"$work/lintian" 2>&1; then
  pass "lintian: no errors ($(grep -c '^W: ' "$work/lintian" || true) warnings)"
else
  fail "lintian"
fi
sed 's/^/     /' "$work/lintian"

# ---- Unpacked into a throw-away root ---------------------------------------------------------
dpkg -x "$app_deb" "$root"
dpkg -x "$server_deb" "$root"
fonts="$root/usr/share/tesseladmin/assets/fonts/Gill-Sans"
for file in usr/bin/tesseladmin usr/bin/tesseladmin-card usr/bin/tesseladmin-reader usr/bin/tesseladmin-devserver \
            usr/share/tesseladmin/assets/fonts/Gill-Sans/GillSans-Bold.ttf \
            usr/share/tesseladmin/assets/fonts/Gill-Sans/GillSans-Medium.ttf \
            usr/share/applications/com.velmora.tesseladmin.desktop \
            usr/share/metainfo/com.velmora.tesseladmin.metainfo.xml \
            usr/share/icons/hicolor/256x256/apps/com.velmora.tesseladmin.png \
            usr/share/man/man1/tesseladmin.1.gz usr/share/doc/tesseladmin/copyright; do
  [[ -f "$root/$file" ]] && pass "installs /$file" || fail "installs /$file"
done

# The card, drawn by the installed tool.
fixture="$ROOT_DIR/tests/fixtures/card"
card=(--print-data "$fixture/print-data.json" --photo "$fixture/photo.jpg" --card-number 4100123456 --barcode)
if "$root/usr/bin/tesseladmin-card" "${card[@]}" -o "$work/card.pdf" >"$work/out" 2>&1; then
  pass "installed tesseladmin-card draws the fixture card"
  # The default layout: 8.585 x 5.398 cm.
  size="$(pdfinfo "$work/card.pdf" | sed -n 's/^Page size: *//p')"
  [[ "$size" == "243.354 x 153.014 pts"* ]] && pass "card page is the card: $size" || fail "card page size: '$size'"
  pdffonts "$work/card.pdf" | grep -q "GillSans\|DejaVu" && pass "card fonts embedded" || fail "card fonts embedded: $(pdffonts "$work/card.pdf")"
  pdftoppm -r 600 -png -singlefile "$work/card.pdf" "$work/card"
  scanned="$(zbarimg --quiet --raw "$work/card.png" 2>/dev/null || true)"
  [[ "$scanned" == "4100123456" ]] && pass "card barcode reads 4100123456" || fail "card barcode reads '$scanned'"
  artifacts="${TESSEL_ARTIFACTS_DIR:-$ROOT_DIR/build/test-artifacts}/package"
  mkdir -p "$artifacts" && cp "$work/card.pdf" "$work/card.png" "$artifacts/"
else
  fail "installed tesseladmin-card draws the fixture card"
  sed 's/^/     /' "$work/out"
fi

# Without the fonts under the prefix there is nothing to fall back on, and the tool says so.
mv "$fonts" "$work/fonts-aside"
if "$root/usr/bin/tesseladmin-card" "${card[@]}" -o "$work/no-fonts.pdf" >"$work/out" 2>&1; then
  fail "without its fonts the installed tool still drew a card (fonts found outside the prefix?)"
else
  grep -q "خطوط البطاقة غير موجودة" "$work/out" && grep -qF "$fonts" "$work/out" \
    && pass "without its fonts the installed tool says which and where" \
    || { fail "missing-fonts message"; sed 's/^/     /' "$work/out"; }
  [[ ! -e "$work/no-fonts.pdf" ]] && pass "and writes no file" || fail "a file was written without fonts"
fi
mv "$work/fonts-aside" "$fonts"

# The program itself, from the root, as on a computer without a display: --version and --help
# answer before any window system starts (standard output only: Qt may talk on standard error).
no_display=(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM)
printed="$("${no_display[@]}" "$root/usr/bin/tesseladmin" --version 2>/dev/null || true)"
[[ "$printed" == "tesseladmin $project_version" ]] && pass "tesseladmin --version: $printed" || fail "tesseladmin --version: '$printed'"
help="$("${no_display[@]}" "$root/usr/bin/tesseladmin" --help 2>/dev/null || true)"
missing_words=()
for word in --api-base-url --ca-certificate --version TESSEL_API_BASE_URL TESSEL_CA_CERTIFICATE api_base_url \
            ca_certificate_file print_settings card_reader_port QT_LOGGING_RULES; do
  [[ "$help" == *"$word"* ]] || missing_words+=("$word")
done
((${#missing_words[@]} == 0)) && pass "tesseladmin --help names the options, variables and keys" \
  || fail "tesseladmin --help lacks: ${missing_words[*]}"
printed="$("$root/usr/bin/tesseladmin-devserver" --version 2>/dev/null || true)"
[[ "$printed" == "tesseladmin-devserver $project_version" ]] && pass "tesseladmin-devserver --version: $printed" || fail "tesseladmin-devserver --version: '$printed'"

# The desktop entry and the metainfo, as installed.
check "desktop-file-validate" desktop-file-validate "$root/usr/share/applications/com.velmora.tesseladmin.desktop"
check "appstreamcli validate" appstreamcli validate --no-net "$root/usr/share/metainfo/com.velmora.tesseladmin.metainfo.xml"

echo "test-package.sh: $(( $(date +%s) - started )) s, status $status"
exit $status
