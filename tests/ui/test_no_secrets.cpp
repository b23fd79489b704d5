// No secret outside the protected store. A whole session runs in a real window against the server
// stand-in, in a process of its own with every logging category at debug: login, an access token
// that expires and is refreshed, a search with thumbnails, opening a member (his full record,
// photo and cards), fetching his print data and making the preview from his photo, a photo
// upload, logout. Afterwards its captured output and every file under its configuration, cache,
// data and temporary folders (the log file among them) are searched for each access token, each
// refresh token and the password of the session: none may appear. After logout the protected store holds no token.
//
// The member detail and print preview screens are driven through their controllers, on the
// window's own client; the rest through the window.
#include "controllers/card_controller.h"
#include "controllers/card_print_preview_controller.h"
#include "controllers/member_detail_controller.h"
#include "controllers/member_search_controller.h"
#include "controllers/print_settings_controller.h"
#include "core/network/api_client.h"
#include "core/storage/settings_store.h"
#include "framework/service_registry.h"
#include "framework/toast_center.h"
#include "support/app_harness.h"
#include "support/image_bytes.h"
#include "support/quick_items.h"
#include "support/secret_forms.h"

#include <QApplication>
#include <QCoroSignal>
#include <QCoroTask>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QQuickItem>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

namespace {

// Set by the parent for the child: where the child writes the tokens it saw.
constexpr auto kReportEnv = "TESSEL_SECRET_SESSION_REPORT";
constexpr auto kPasswordEnv = "TESSEL_SECRET_SESSION_PASSWORD";

const QString kMohamed = QStringLiteral("محمد أحمد محمود السيد");

// The folders the program may write to, each set through its environment variable.
const QList<QPair<QByteArray, QString>> kFolders = {
    {"XDG_CONFIG_HOME", QStringLiteral("config")}, {"XDG_CACHE_HOME", QStringLiteral("cache")},
    {"XDG_DATA_HOME", QStringLiteral("data")},     {"XDG_STATE_HOME", QStringLiteral("state")},
    {"HOME", QStringLiteral("home")},              {"TMPDIR", QStringLiteral("tmp")},
};

QByteArray jpegBytes()
{
    return plainPicture({240, 240}, QColor(30, 120, 200), "JPEG");
}

} // namespace

class TestNoSecrets : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void wholeSessionLeavesNoSecret();
    // The session itself; runs only as the child process of the test above.
    void session();

private:
    void remember();

    AppHarness m_app;
    QStringList m_accessTokens;
    QStringList m_refreshTokens;
};

// The tokens stored now, added to those seen before.
void TestNoSecrets::remember()
{
    const std::optional<QString> access = QCoro::waitFor(ApiClient::instance().getAccessToken());
    const std::optional<QString> refresh = QCoro::waitFor(ApiClient::instance().getRefreshToken());
    if (access && !m_accessTokens.contains(*access))
        m_accessTokens << *access;
    if (refresh && !m_refreshTokens.contains(*refresh))
        m_refreshTokens << *refresh;
}

void TestNoSecrets::wholeSessionLeavesNoSecret()
{
    if (qEnvironmentVariableIsSet(kReportEnv))
        QSKIP("the child runs only the session");
    QTemporaryDir root;
    QTemporaryDir reportDir; // outside the searched folders
    QVERIFY(root.isValid() && reportDir.isValid());
    const QString report = reportDir.filePath(QStringLiteral("tokens.json"));
    const QString password = QStringLiteral("pw-") + QUuid::createUuid().toString(QUuid::Id128);

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const auto &[variable, folder] : kFolders) {
        QVERIFY(QDir(root.path()).mkpath(folder));
        environment.insert(QString::fromLatin1(variable), QDir(root.path()).filePath(folder));
    }
    environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("*.debug=true"));
    environment.insert(QString::fromLatin1(kReportEnv), report);
    environment.insert(QString::fromLatin1(kPasswordEnv), password);

    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    // Every message, however many: QtTest stops passing them on after 2000 otherwise.
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("session"), QStringLiteral("-maxwarnings"), QStringLiteral("0")});
    QVERIFY(child.waitForStarted());
    QByteArray log;
    QElapsedTimer clock;
    clock.start();
    while (child.state() != QProcess::NotRunning && clock.elapsed() < 400000) {
        child.waitForReadyRead(200);
        log += child.readAll();
    }
    if (child.state() != QProcess::NotRunning) {
        child.kill();
        child.waitForFinished();
    }
    log += child.readAll();
    QFile saved(QDir(QStringLiteral(TESSEL_ARTIFACTS_DIR)).filePath(QStringLiteral("no_secrets_session.log")));
    if (saved.open(QIODevice::WriteOnly))
        saved.write(log);

    const auto failures = [&log] {
        QByteArrayList lines;
        for (const QByteArray &line : log.split('\n'))
            if (line.startsWith("FAIL!") || line.contains("Loc: ["))
                lines << line;
        return lines.join('\n');
    };
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
             qPrintable(QStringLiteral("the session failed (exit %1):\n%2").arg(child.exitCode()).arg(QString::fromUtf8(failures()))));

    QFile tokensFile(report);
    QVERIFY(tokensFile.open(QIODevice::ReadOnly));
    const QJsonObject seen = QJsonDocument::fromJson(tokensFile.readAll()).object();
    QStringList access, refresh;
    for (const QJsonValue &token : seen.value(QStringLiteral("access")).toArray())
        access << token.toString();
    for (const QJsonValue &token : seen.value(QStringLiteral("refresh")).toArray())
        refresh << token.toString();
    // The session logged in and refreshed once at least: two of each.
    QVERIFY2(access.size() >= 2 && refresh.size() >= 2, qPrintable(QString::number(access.size())));

    QList<QPair<QString, QByteArray>> needles;
    for (const QString &token : std::as_const(access))
        for (const QString &form : secretForms(token))
            needles.append({QStringLiteral("access token"), form.toUtf8()});
    for (const QString &token : std::as_const(refresh))
        for (const QString &form : secretForms(token))
            needles.append({QStringLiteral("refresh token"), form.toUtf8()});
    for (const QString &form : secretForms(password))
        needles.append({QStringLiteral("password"), form.toUtf8()});

    // Every category was at debug: the log speaks of the requests, the refresh among them.
    QVERIFY2(log.contains("tessel.network") && log.contains("/admin/auth/refresh"), log.right(2000).constData());

    QStringList found;
    for (const auto &[what, needle] : std::as_const(needles)) {
        if (log.contains(needle))
            found << what + QStringLiteral(" in the log");
    }
    int files = 0;
    QDirIterator it(root.path(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        ++files;
        const QByteArray content = file.readAll();
        for (const auto &[what, needle] : std::as_const(needles)) {
            if (content.contains(needle))
                found << what + QStringLiteral(" in ") + QDir(root.path()).relativeFilePath(path);
        }
    }
    qInfo() << "searched" << log.size() << "bytes of log and" << files << "files for" << access.size() << "access and"
            << refresh.size() << "refresh tokens and the password";
    // The search reads the program's files: its settings at least, and its log files, which hold
    // the session's requests as the console does (with every category at debug, the session's
    // first ones have gone with the oldest file; its last, the photo upload, are there).
    QVERIFY(files > 0);
    const QDir logFolder(QDir(root.path()).filePath(QStringLiteral("data/Velmora/tesseladmin")));
    const QStringList logFiles = logFolder.entryList({QStringLiteral("tesseladmin.log*")}, QDir::Files);
    QVERIFY2(logFiles.contains(QStringLiteral("tesseladmin.log")), qPrintable(logFolder.path()));
    QVERIFY2(logFiles.size() <= 5, qPrintable(logFiles.join(QLatin1Char(' '))));
    QByteArray logged;
    for (const QString &name : logFiles) {
        QFile logFile(logFolder.filePath(name));
        QVERIFY(logFile.open(QIODevice::ReadOnly));
        logged += logFile.readAll();
    }
    static const QRegularExpression upload(QStringLiteral("debug tessel\\.network: \\*\\*\\* Request \\*\\*\\* POST \\S+/users/\\d+/photo"));
    QVERIFY2(QString::fromUtf8(logged).contains(upload), logged.right(2000).constData());
    found.removeDuplicates();
    QVERIFY2(found.isEmpty(), qPrintable(found.join(QLatin1Char('\n'))));
}

void TestNoSecrets::session()
{
    if (!qEnvironmentVariableIsSet(kReportEnv))
        QSKIP("runs as the child of wholeSessionLeavesNoSecret");
    const QString password = qEnvironmentVariable(kPasswordEnv);

    DevServerProcess::Options options;
    options.extraArguments = {QStringLiteral("--admin-password"), password};
    QVERIFY(m_app.startServer(options));
    QVERIFY(m_app.openWindow());
    m_app.window()->resize(1280, 800);
    QVERIFY(m_app.loginThroughScreen(QStringLiteral("admin"), password));
    remember();
    QCOMPARE(m_accessTokens.size(), 1);

    // The access token runs out; the next search refreshes it and goes on.
    const int refreshesBefore = m_app.server().requestCount(QStringLiteral("POST /api/v1/admin/auth/refresh"));
    m_app.server().expireAccessTokens();
    QVERIFY(m_app.searchMembers(QStringLiteral("محمد")));
    QTRY_VERIFY_WITH_TIMEOUT(m_app.memberRow(kMohamed), 15000);
    QVERIFY(m_app.server().requestCount(QStringLiteral("POST /api/v1/admin/auth/refresh")) > refreshesBefore);
    remember();
    QCOMPARE(m_accessTokens.size(), 2);

    // The rows' thumbnails have loaded.
    QTRY_VERIFY_WITH_TIMEOUT(avatarSettled(m_app.memberRow(kMohamed)), 15000);
    m_app.saveScreenshot(QStringLiteral("no_secrets_results"));

    // Opening the member: the window shows him, his detail loads his record, photo and cards.
    m_app.click(m_app.memberRow(kMohamed));
    QTRY_VERIFY(m_app.item(QStringLiteral("selectedMemberName")));
    const auto *search = ServiceRegistry::instance().find<MemberSearchController>();
    QVERIFY(search);
    QVERIFY(search->selectedMember());
    const MemberModel member = *search->selectedMember();
    QCOMPARE(member.fullName(), kMohamed);
    auto *cards = ServiceRegistry::instance().find<CardController>();
    QVERIFY(cards);
    MemberDetailController detail(ApiClient::instance(), *cards, ToastCenter::instance());
    QCoro::waitFor(detail.load(member));
    QVERIFY(!detail.photoUrl().isEmpty());
    QVERIFY(!cards->cards().isEmpty());

    // Print data, and the preview made from it with the member's photo.
    std::optional<CardPrintDataModel> printData;
    detail.setPreviewOpener([&printData](const CardPrintPreviewRequest &request) { printData = request.printData; });
    QCoro::waitFor(detail.openPrintPreview(cards->cards().first().cardNumber(), std::nullopt));
    QVERIFY(printData);
    auto *settings = ServiceRegistry::instance().find<PrintSettingsController>();
    QVERIFY(settings);
    CardPrintPreviewController preview(*printData, cards->cards().first().cardNumber(), std::nullopt,
                                       ApiClient::instance(), *settings, ToastCenter::instance());
    preview.onInit();
    QTRY_VERIFY_WITH_TIMEOUT(!preview.isLoading(), 20000);
    QVERIFY(preview.hasPhoto());
    QTRY_VERIFY_WITH_TIMEOUT(!preview.document().pdf().isEmpty() || !preview.document().error().isEmpty(), 20000);
    QVERIFY2(preview.document().error().isEmpty(), qPrintable(preview.document().error()));

    // A new photo for him.
    QVERIFY(QCoro::waitFor(detail.uploadPhoto(jpegBytes())));
    remember();

    // Logout through the window: the protected store holds nothing.
    m_app.click(m_app.waitForItem(QStringLiteral("railLogoutButton")));
    QVERIFY(m_app.waitForRoute(QStringLiteral("/login")));
    QCOMPARE(QCoro::waitFor(ApiClient::instance().getAccessToken()), std::optional<QString>());
    QCOMPARE(QCoro::waitFor(ApiClient::instance().getRefreshToken()), std::optional<QString>());
    m_app.saveScreenshot(QStringLiteral("no_secrets_logged_out"));

    QJsonArray access, refresh;
    for (const QString &token : std::as_const(m_accessTokens))
        access.append(token);
    for (const QString &token : std::as_const(m_refreshTokens))
        refresh.append(token);
    QFile out(qEnvironmentVariable(kReportEnv));
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(QJsonDocument(QJsonObject{{QStringLiteral("access"), access}, {QStringLiteral("refresh"), refresh}})
                  .toJson(QJsonDocument::Compact));
}

int main(int argc, char *argv[])
{
    const QByteArray cacheFolder = qgetenv("XDG_CACHE_HOME");
    const QByteArray dataFolder = qgetenv("XDG_DATA_HOME");
    prepareScreenTestEnvironment();
    if (qEnvironmentVariableIsSet(kReportEnv)) {
        // The session keeps its settings, cache and log where the program itself would, in the
        // folders the parent searches afterwards, not in the screen tests' throw-away ones.
        qputenv("XDG_CACHE_HOME", cacheFolder);
        qputenv("XDG_DATA_HOME", dataFolder);
        SettingsStore::useFile(QDir(qEnvironmentVariable("XDG_CONFIG_HOME")).filePath(QStringLiteral("Velmora/tesseladmin.conf")));
    }
    QApplication application(argc, argv);
    TestNoSecrets test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_no_secrets.moc"
