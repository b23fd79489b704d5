#!/usr/bin/env bash
# Installs every Debian 12 package that the build, the program and the tests need.
# Idempotent: when everything is already there it does nothing and needs no network.
set -euo pipefail

PACKAGES=(
  # build
  build-essential clang lld cmake ninja-build pkg-config git libbenchmark-dev ccache
  # static checks (scripts/clang-tidy.sh); the sanitizer and libFuzzer runtimes come with clang
  clang-tidy
  # Qt 6 toolkit and QML modules the screens use
  qt6-base-dev qt6-base-dev-tools qt6-declarative-dev qt6-declarative-dev-tools
  # qt6-declarative-private-dev: Qt Quick's accessible item, to name password fields for screen readers
  qt6-declarative-private-dev
  qt6-pdf-dev qt6-httpserver-dev qt6-websockets-dev qt6-qpa-plugins qt6-svg-dev
  # photo picker: WebP and TIFF photos
  qt6-image-formats-plugins
  # Qt's own dialogs (print, files) in Arabic
  qt6-translations-l10n
  qml6-module-qtquick qml6-module-qtquick-controls qml6-module-qtquick-layouts
  qml6-module-qtquick-templates qml6-module-qtquick-window qml6-module-qtquick-dialogs
  qml6-module-qtquick-shapes qml6-module-qtqml-workerscript qml6-module-qtcore
  qml6-module-qtquick-pdf qml6-module-qt-labs-platform qml6-module-qtqml-models
  qml6-module-qttest qml6-module-qtqml
  # the photo picker's file dialog, drawn by Qt Quick where the desktop has none of its own
  qml6-module-qt-labs-folderlistmodel
  libgl-dev libglx-mesa0 libgl1-mesa-dri
  # asynchronous code, protected store
  qcoro-qt6-dev qtkeychain-qt6-dev
  # card PDF
  libcairo2-dev libpango1.0-dev libfontconfig-dev libzint-dev
  # reading the card's barcode back before it is printed
  libzbar-dev
  # decoding photos with libjpeg itself (a cut-off JPEG fails instead of printing grey)
  libjpeg62-turbo-dev
  # serial card reader; ThreadSanitizer's runtime for its tests (scripts/test-tsan.sh)
  libserialport-dev libclang-rt-14-dev
  # server stand-in
  libsqlite3-dev libssl-dev libcpp-httplib-dev openssl
  # fonts: card font stand-ins and Arabic interface fonts
  fonts-dejavu-core fonts-noto-core
  # running and checking: a display, a session bus with a Secret Service, PDF and barcode readers
  xvfb xauth dbus dbus-x11 gnome-keyring libsecret-tools at-spi2-core
  poppler-utils zbar-tools imagemagick
  # driving the real program by hand under Xvfb (clicks and keys for screenshots), and in the
  # end-to-end tests: keys and clicks, its accessibility tree over AT-SPI, gdb for a crash's backtrace
  xdotool python3-pyatspi gdb
  # a private print spooler with a PDF queue for the print tests (scripts/with-cups.sh)
  cups cups-bsd cups-client printer-driver-cups-pdf
  # the Debian packages (scripts/package.sh): their dependencies from the linked libraries
  # (dpkg-shlibdeps, file); their checks (scripts/test-package.sh)
  dpkg-dev file lintian desktop-file-utils appstream
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  if [[ $(id -u) -ne 0 ]]; then
    echo "setup: these packages are missing and installing them needs root: ${missing[*]}" >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
