/*
 * Builds a plain-text report on the running program and puts it on the clipboard. The text is
 * gathered afresh on each call from build macros, the server configuration, the stored settings,
 * the service registry and the current log file; nothing is cached here. Copying goes through the
 * same text builder, so a copy reflects the state at that moment, and then a toast confirms it.
 */
#include "controllers/diagnostics_controller.h"

#include "controllers/serial_port_controller.h"
#include "controllers/version_check_controller.h"
#include "core/network/server_config.h"
#include "core/storage/settings_store.h"
#include "core/utils/log_file.h"
#include "core/utils/logging.h"
#include "framework/app_context.h"
#include "framework/service_registry.h"
#include "framework/toast_center.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QSysInfo>

namespace {

// Shown for a value the program does not have.
const QString kNone = QStringLiteral("—");

// Whitespace-only counts as missing, but a value that is kept comes back untrimmed.
QString orNone(const QString &value)
{
    return value.trimmed().isEmpty() ? kNone : value;
}

// Clang also defines __GNUC__, so its branch must come first or a Clang build would be reported as
// GCC.
QString compiler()
{
#if defined(__clang__)
    return QStringLiteral("Clang " __clang_version__).trimmed();
#elif defined(__GNUC__)
    return QStringLiteral("GCC " __VERSION__);
#elif defined(_MSC_VER)
    return QStringLiteral("MSVC %1").arg(_MSC_FULL_VER);
#else
    return QStringLiteral("unknown compiler");
#endif
}

QString buildType()
{
#ifdef TESSEL_BUILD_TYPE
    // An empty macro value falls through to the NDEBUG test, so the result is never blank.
    if (QString type = QStringLiteral(TESSEL_BUILD_TYPE); !type.isEmpty())
        return type;
#endif
#ifdef NDEBUG
    return QStringLiteral("release");
#else
    return QStringLiteral("debug");
#endif
}

} // namespace

DiagnosticsController::DiagnosticsController(ServiceRegistry &registry, SettingsStore &settings, ToastCenter &toasts,
                                             QObject *parent)
    : Controller(parent)
    , m_registry(registry)
    , m_settings(settings)
    , m_toasts(toasts)
{
}


QString DiagnosticsController::text() const
{
    // The address as configured, less a password should anyone have written one into it.
    const QUrl server = ServerConfig::current().apiBaseUrl;
    // The lookup may give null; the published version then becomes "" and prints as "—".
    const auto *version = m_registry.find<VersionCheckController>();
    const QString published = version ? version->latestVersion() : QString();
    const QString port = m_settings.text(QString::fromLatin1(SerialPortController::kSettingsKey)).value_or(QString());
    const LogFile *log = LogFile::current();

    QStringList lines;
    // The multi-argument arg() fills all places in one pass, so a "%1" inside a value stays as it
    // is. __DATE__ and __TIME__ tell when this source was compiled, while qVersion() is the Qt
    // loaded at run time.
    lines << QStringLiteral("Velmora Tessel Admin: diagnostics")
          << QStringLiteral("Program: tesseladmin %1+%2").arg(AppContext::version(), AppContext::buildNumber())
          << QStringLiteral("Build: %1, %2, %3").arg(buildType(), compiler(), QStringLiteral(__DATE__ " " __TIME__))
          << QStringLiteral("Server: %1").arg(orNone(server.toString(QUrl::RemovePassword)))
          << QStringLiteral("Server's published version: %1").arg(orNone(published))
          << QStringLiteral("Qt: %1 (built with %2)").arg(QString::fromLatin1(qVersion()), QStringLiteral(QT_VERSION_STR))
          << QStringLiteral("Platform: %1, kernel %2 %3, %4")
                 .arg(QSysInfo::prettyProductName(), QSysInfo::kernelType(), QSysInfo::kernelVersion(),
                      QSysInfo::currentCpuArchitecture())
          << QStringLiteral("Card reader port: %1").arg(orNone(port))
          << QStringLiteral("Log file: %1").arg(log ? QDir::toNativeSeparators(log->path()) : kNone);
    // Taken once, so the count in the heading matches the lines listed; without a log file it
    // reads 0.
    const QStringList recent = log ? log->recentLines() : QStringList();
    lines << QString() << QStringLiteral("Last %1 log lines:").arg(recent.size());
    // Masked once more: a line can only have come through the masking handler, but this text
    // leaves the program.
    for (const QString &line : recent)
        lines << Logging::maskTokens(line);
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

void DiagnosticsController::copyToClipboard()
{
    QGuiApplication::clipboard()->setText(text());
    m_toasts.success(QStringLiteral("تم"), QStringLiteral("تم نسخ معلومات التشخيص"));
}
