// The diagnostics a technician copies from the settings screen. A real login and search against
// the server stand-in fill the process's log (with the request log on) and its protected store;
// the text then names the program, the configured server and the version it publishes (from a
// real version check), the reader port from the settings store and the last log lines, and holds
// neither the password nor a token.
#include "controllers/auth_controller.h"
#include "controllers/diagnostics_controller.h"
#include "controllers/member_search_controller.h"
#include "controllers/version_check_controller.h"
#include "core/network/api_client.h"
#include "core/network/server_config.h"
#include "core/storage/settings_store.h"
#include "core/utils/log_file.h"
#include "core/utils/logging.h"
#include "framework/app_context.h"
#include "framework/service_registry.h"
#include "framework/toast_center.h"
#include "support/devserver_process.h"
#include "support/stand_in_client.h"
#include "support/toasts_asked.h"

#include <QClipboard>
#include <QCoroTask>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

class TestDiagnostics : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void text_data();
    void text();
    void copiedWithAToast();

private:
    QTemporaryDir m_dir;
    DevServerProcess m_server;
    QString m_password;
    QStringList m_tokens;
};

void TestDiagnostics::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(m_dir.isValid());
    SettingsStore::useFile(m_dir.filePath(QStringLiteral("settings.ini")));
    LogFile::install(m_dir.filePath(QStringLiteral("tesseladmin.log")));
    Logging::maskTokensInMessages();
    QLoggingCategory::setFilterRules(QStringLiteral("tessel.network.debug=true"));

    m_password = QStringLiteral("pw+") + QUuid::createUuid().toString(QUuid::Id128);
    DevServerProcess::Options options;
    options.extraArguments = {QStringLiteral("--admin-password"), m_password, QStringLiteral("--published-version"),
                              QStringLiteral("7.8.9")};
    QVERIFY(m_server.start(options));
    connectProgramClient(m_server.baseUrl());

    AuthController auth(ApiClient::instance(), ToastCenter::instance(), nullptr);
    QVERIFY(QCoro::waitFor(auth.login(QStringLiteral("admin"), m_password)));
    MemberSearchController search(ApiClient::instance());
    QCoro::waitFor(search.search(QStringLiteral("محمد")));
    QVERIFY(!search.members().isEmpty());
    for (const auto &token : {QCoro::waitFor(ApiClient::instance().getAccessToken()),
                              QCoro::waitFor(ApiClient::instance().getRefreshToken())}) {
        QVERIFY(token);
        m_tokens << *token;
    }
    // The way Qt's image loader reports a thumbnail it could not load: the whole address.
    qCWarning(lcNetwork).noquote() << "QML Image: Error transferring"
                                   << ApiClient::instance().thumbnailUrl(search.members().first().id(), m_tokens.first()).toString();
}

void TestDiagnostics::cleanupTestCase()
{
    QCoro::waitFor(ApiClient::instance().clearTokens());
}

void TestDiagnostics::text_data()
{
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("serverShown");
    QTest::addColumn<bool>("versionCheck");
    QTest::addColumn<QString>("port");

    const QString standIn = m_server.baseUrl().toString();
    QTest::newRow("the home route's version check, a reader") << standIn << standIn << true << QStringLiteral("/dev/ttyUSB0");
    QTest::newRow("no version check, no reader") << standIn << standIn << false << QString();
    // Never a password, should one have been written into the address.
    QTest::newRow("a password in the address") << QStringLiteral("https://tech:pw-in-url@club.example/api/v1")
                                               << QStringLiteral("https://tech@club.example/api/v1") << false << QStringLiteral("COM3");
}

void TestDiagnostics::text()
{
    QFETCH(QString, server);
    QFETCH(QString, serverShown);
    QFETCH(bool, versionCheck);
    QFETCH(QString, port);

    const QUrl configured = ServerConfig::current().apiBaseUrl;
    ServerConfig::current().apiBaseUrl = QUrl(server);
    auto restore = qScopeGuard([configured] { ServerConfig::current().apiBaseUrl = configured; });
    if (port.isEmpty())
        SettingsStore::instance().remove(QStringLiteral("card_reader_port"));
    else
        SettingsStore::instance().setText(QStringLiteral("card_reader_port"), port);

    ServiceRegistry registry;
    if (versionCheck) {
        // As the home route registers it: it asks the server at once.
        auto *check = registry.put<VersionCheckController>(std::make_unique<VersionCheckController>(
            ApiClient::instance(), ToastCenter::instance(), VersionCheckController::buildVersionInfo()));
        QTRY_COMPARE_WITH_TIMEOUT(check->latestVersion(), QStringLiteral("7.8.9"), 15000);
    }
    DiagnosticsController diagnostics(registry, SettingsStore::instance(), ToastCenter::instance());
    const QString text = diagnostics.text();

    const auto line = [&text](const QString &start) {
        for (const QString &l : text.split(QLatin1Char('\n')))
            if (l.startsWith(start))
                return l.mid(start.size());
        return QStringLiteral("(missing)");
    };
    QCOMPARE(line(QStringLiteral("Program: ")), QStringLiteral("tesseladmin %1+%2").arg(AppContext::version(), AppContext::buildNumber()));
    QVERIFY2(line(QStringLiteral("Build: ")).contains(QStringLiteral("Clang")), qPrintable(text));
    QCOMPARE(line(QStringLiteral("Server: ")), serverShown);
    QCOMPARE(line(QStringLiteral("Server's published version: ")), versionCheck ? QStringLiteral("7.8.9") : QStringLiteral("—"));
    QVERIFY(line(QStringLiteral("Qt: ")).startsWith(QString::fromLatin1(qVersion())));
    QVERIFY(line(QStringLiteral("Platform: ")).contains(QSysInfo::currentCpuArchitecture()));
    QCOMPARE(line(QStringLiteral("Card reader port: ")), port.isEmpty() ? QStringLiteral("—") : port);

    // The last lines of the log, as the file has them: the search's request among them.
    const QStringList recent = LogFile::current()->recentLines();
    QVERIFY(!recent.isEmpty());
    QVERIFY2(text.contains(recent.join(QLatin1Char('\n'))), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("*** Request *** GET")) && text.contains(QStringLiteral("/api/v1/users?q=")),
             qPrintable(text));
    QVERIFY(text.contains(QStringLiteral("token=***")));

    QStringList secrets = m_tokens;
    secrets << m_password << QStringLiteral("pw-in-url");
    for (const QString &secret : std::as_const(secrets)) {
        for (const QString &form : {secret, QString::fromLatin1(QUrl::toPercentEncoding(secret))})
            QVERIFY2(!text.contains(form), qPrintable(QStringLiteral("%1 in:\n%2").arg(form, text)));
    }
}

void TestDiagnostics::copiedWithAToast()
{
    SettingsStore::instance().setText(QStringLiteral("card_reader_port"), QStringLiteral("/dev/ttyACM0"));
    ServiceRegistry registry;
    ToastCenter shown(nullptr);
    DiagnosticsController diagnostics(registry, SettingsStore::instance(), shown);
    QSignalSpy toasts(&shown, &ToastCenter::toastRequested);
    QGuiApplication::clipboard()->clear();

    diagnostics.copyToClipboard();

    const QString copied = QGuiApplication::clipboard()->text();
    QVERIFY2(copied.contains(QStringLiteral("Card reader port: /dev/ttyACM0")), qPrintable(copied));
    QVERIFY(copied.contains(QStringLiteral("QML Image: Error transferring")));
    QVERIFY(hasToast(toasts, QStringLiteral("تم"), QStringLiteral("تم نسخ معلومات التشخيص"), ToastCenter::Kind::Success));
}

int main(int argc, char *argv[])
{
    QGuiApplication application(argc, argv);
    TestDiagnostics test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_diagnostics.moc"
