# Precompiled headers: most of a file's compile time here goes into reading Qt's and QCoro's
# headers again, file after file. Each group of targets reads them once into a precompiled
# header: the core library and the screens, the server stand-in, and the tests (one header for
# all test programs, made by the test support library, since each test is a file of its own).
#
# Only third-party headers go in, never ours: a change to our headers rebuilds what includes them,
# not everything. Every file still includes what it uses (clang-tidy reads the same commands).
option(TESSEL_PCH "Precompile the Qt, QCoro and standard headers most files include" ON)

set(TESSEL_PCH_STD <algorithm> <chrono> <functional> <memory> <optional> <utility> <vector>)
set(TESSEL_PCH_QT_CORE
  <QByteArray> <QDateTime> <QDir> <QFile> <QFileInfo> <QHash> <QJsonArray> <QJsonDocument>
  <QJsonObject> <QJsonValue> <QList> <QObject> <QPointer> <QRegularExpression> <QString>
  <QStringList> <QUrl> <QUrlQuery> <QVariant>)
# What the library's files include beyond Qt Core: the screens' module, the network, pictures,
# coroutines.
set(TESSEL_PCH_APP
  ${TESSEL_PCH_STD} ${TESSEL_PCH_QT_CORE}
  <QImage> <QPainter> <QNetworkReply> <QNetworkRequest> <QQmlEngine> <QQuickItem>
  <QtQml/qqmlregistration.h> <QCoroTask> <QCoroSignal> <QCoroNetworkReply>)
set(TESSEL_PCH_TESTS ${TESSEL_PCH_APP} <QSignalSpy> <QTemporaryDir> <QTest> <QProcess>)
# The layers below the QML module are compiled with fewer of Qt's modules, so they cannot share
# its header; each of the larger ones reads only what it includes.
set(TESSEL_PCH_RECORDS ${TESSEL_PCH_STD} ${TESSEL_PCH_QT_CORE})
set(TESSEL_PCH_PRINTING ${TESSEL_PCH_RECORDS})
set(TESSEL_PCH_PICTURES ${TESSEL_PCH_PRINTING} <QImage> <QPainter>)
set(TESSEL_PCH_BACKEND ${TESSEL_PCH_RECORDS} <QNetworkReply> <QNetworkRequest> <QCoroTask> <QCoroSignal>
  <QCoroNetworkReply>)
set(TESSEL_PCH_PRINTOUT ${TESSEL_PCH_PICTURES} <QPdfDocument> <QPrinter> <QCoroTask> <QCoroSignal>)
set(TESSEL_PCH_DEVSERVER ${TESSEL_PCH_STD} ${TESSEL_PCH_QT_CORE} <httplib.h> <sqlite3.h>)

# Clang writes the header files' times into a precompiled header unless told not to, and then
# ccache could never reuse what was compiled with it.
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  set(TESSEL_PCH_OPTIONS -Xclang -fno-pch-timestamp)
endif()
# ccache caches a file compiled with a precompiled header only when told that the compiler checks
# the header's macros and times itself (sloppiness). Depend mode: a miss costs no extra run of
# the preprocessor, which matters on a machine whose cache is empty.
if(TESSEL_PCH)
  foreach(_lang C CXX)
    if(CMAKE_${_lang}_COMPILER_LAUNCHER MATCHES "(^|/)ccache$")
      set(CMAKE_${_lang}_COMPILER_LAUNCHER
        env CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime CCACHE_DEPEND=1
        ${CMAKE_${_lang}_COMPILER_LAUNCHER})
    endif()
  endforeach()
endif()

# tessel_precompile(target HEADERS...) or tessel_precompile(target REUSE_FROM other)
function(tessel_precompile target)
  if(NOT TESSEL_PCH)
    return()
  endif()
  cmake_parse_arguments(ARG "" "REUSE_FROM" "HEADERS" ${ARGN})
  if(ARG_REUSE_FROM AND TESSEL_FUZZ_COVERAGE AND ARG_REUSE_FROM IN_LIST TESSEL_LAYER_LIBRARIES)
    # A build for fuzzing for real instruments our libraries alone (fuzz/CMakeLists.txt), and a
    # precompiled header is only shared between targets compiled with the same instrumentation.
    get_target_property(_headers ${ARG_REUSE_FROM} PRECOMPILE_HEADERS)
    target_precompile_headers(${target} PRIVATE ${_headers})
  elseif(ARG_REUSE_FROM)
    target_precompile_headers(${target} REUSE_FROM ${ARG_REUSE_FROM})
  else()
    target_precompile_headers(${target} PRIVATE ${ARG_HEADERS})
  endif()
  target_compile_options(${target} PRIVATE ${TESSEL_PCH_OPTIONS})
endfunction()
