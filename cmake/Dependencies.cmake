# Every external library of the build, found once so that all targets agree.
find_package(Qt6 6.4 REQUIRED COMPONENTS
  Core Gui Widgets Network Qml Quick QuickControls2 PrintSupport Pdf Concurrent Svg)
find_package(QCoro6 REQUIRED COMPONENTS Core Network Qml)
find_package(Qt6Keychain REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(CAIRO REQUIRED IMPORTED_TARGET cairo cairo-pdf)
pkg_check_modules(PANGO REQUIRED IMPORTED_TARGET pangocairo pangoft2)
pkg_check_modules(FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)
pkg_check_modules(SERIALPORT REQUIRED IMPORTED_TARGET libserialport)
pkg_check_modules(ZBAR REQUIRED IMPORTED_TARGET zbar)
find_library(ZINT_LIBRARY NAMES zint REQUIRED)
find_path(ZINT_INCLUDE_DIR NAMES zint.h REQUIRED)
# libjpeg(-turbo) itself: photos are decoded with it where Qt's reader would hide a cut-off file.
find_package(JPEG REQUIRED)

# Only the server stand-in and the tests speak HTTP themselves and keep a database.
if(TESSEL_BUILD_TESTS)
  find_package(Qt6 REQUIRED COMPONENTS Test)
endif()
if(TESSEL_BUILD_DEVSERVER OR TESSEL_BUILD_TESTS)
  pkg_check_modules(SQLITE3 REQUIRED IMPORTED_TARGET sqlite3)
  find_package(OpenSSL REQUIRED)
  find_path(HTTPLIB_INCLUDE_DIR NAMES httplib.h REQUIRED)
  # Debian builds cpp-httplib as a library (with OpenSSL); its header declares, the library defines.
  find_library(HTTPLIB_LIBRARY NAMES cpp-httplib REQUIRED)
endif()

qcoro_enable_coroutines()
