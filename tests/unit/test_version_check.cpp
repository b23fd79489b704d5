/*
 * Runs the version check controller against a local server and looks at what it publishes
 * afterwards: the running and the latest version, notes, download address and whether there is an
 * update. A typical test queues one prepared answer, lets a helper start the controller and wait
 * for its finished signal, then compares the properties. Server, client and toast centre belong to
 * the fixture. The server starts once for the whole run, while the client and its request spy are
 * made anew before each test, so recorded requests never carry over.
 */
#include "controllers/version_check_controller.h"
#include "core/network/api_client.h"
#include "framework/toast_center.h"
#include "support/request_spy.h"
#include "support/stand_in_client.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

// The full path, as the server matches and counts it. The request spy sees the same request
// without the /api/v1 prefix.
const QString kVersionPath = QStringLiteral("/api/v1/settings/card-printer-version");

using Info = std::optional<VersionCheckController::VersionInfo>;

Info running(const char *version, const char *build)
{
    return VersionCheckController::VersionInfo{QString::fromLatin1(version), QString::fromLatin1(build)};
}

// Builds the body of a version answer. Undefined leaves a field out and Null sends it as JSON
// null, so a case can tell a missing field from an empty one; other values go in as they are, even
// of the wrong kind.
QJsonObject answer(const QJsonValue &version, const QJsonValue &notes = QStringLiteral("ملاحظات"),
                   const QJsonValue &url = QStringLiteral("https://example.com/dl"))
{
    QJsonObject object;
    if (!version.isUndefined())
        object.insert(QStringLiteral("version"), version);
    if (!notes.isUndefined())
        object.insert(QStringLiteral("release_notes"), notes);
    if (!url.isUndefined())
        object.insert(QStringLiteral("download_url"), url);
    return object;
}

} // namespace

// Lets the optional travel through a test table column and QFETCH. It has to stand outside the
// unnamed namespace, because the macro specialises a Qt template at global scope.
Q_DECLARE_METATYPE(Info)

// The version check against the real server stand-in; its answers are replaced through the
// control endpoint where a case needs an answer the server would not give by itself.
class TestVersionCheck : public QObject, private StandInClient
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void publishedVersionAgainstRunning_data();
    void publishedVersionAgainstRunning();
    void unusableAnswersChangeNothing_data();
    void unusableAnswersChangeNothing();
    void badValueAfterVersionKeepsWhatCameBefore();
    void missingNotesAndAddressGiveEmptyTexts();
    void realServerAnswer();
    void sendsNoTokenAndStartsNoRefresh();
    void downloadAddressMustBeAWebAddress_data();
    void downloadAddressMustBeAWebAddress();

private:
    std::unique_ptr<VersionCheckController> check(Info info);

    std::shared_ptr<RequestSpy> m_spy;
    // A centre of the fixture's own, not the shared instance, so toasts raised by a check stay out
    // of the program-wide queue.
    ToastCenter m_toasts{nullptr};
};

void TestVersionCheck::initTestCase()
{
    QVERIFY(m_server.start());
}

void TestVersionCheck::init()
{
    m_server.reset();
    newClient();
    m_spy = std::make_shared<RequestSpy>();
    // The client shares ownership of the spy, so the fixture can still read the last request after
    // the check is over.
    m_api->client().addInterceptor(m_spy);
}

void TestVersionCheck::cleanup()
{
    // The controllers were given a reference to this object. They are locals of the test
    // functions, so they are gone before cleanup runs.
    m_api.reset();
}

// Registers it as the home screen does and waits until the server has answered.
std::unique_ptr<VersionCheckController> TestVersionCheck::check(Info info)
{
    auto controller = std::make_unique<VersionCheckController>(*m_api, m_toasts, std::move(info));
    // The spy must be connected before onInit starts the check, or an early finish would be missed
    // and the wait would run its full ten seconds. A timeout only warns; the caller's comparisons
    // then fail on the values left unset.
    QSignalSpy finished(controller.get(), &VersionCheckController::checkFinished);
    controller->onInit();
    if (!finished.wait(10000))
        qWarning("the version check did not finish");
    return controller;
}

void TestVersionCheck::publishedVersionAgainstRunning_data()
{
    QTest::addColumn<Info>("info");
    QTest::addColumn<QString>("published");
    QTest::addColumn<QString>("current");
    QTest::addColumn<bool>("hasUpdate");

    QTest::newRow("newer minor") << running("1.2.9", "100") << "1.3.0" << "1.2.9+100" << true;
    // Build 2 is less than 10, so there is no update; compared as text, "2" would sort after "10"
    // and report one.
    QTest::newRow("builds compare as numbers") << running("1.0.0", "10") << "1.0.0+2" << "1.0.0+10" << false;
    QTest::newRow("published without build") << running("1.2.0", "5") << "1.2" << "1.2.0+5" << false;
    QTest::newRow("same version") << running("1.2.0", "0") << "1.2.0" << "1.2.0+0" << false;
    QTest::newRow("leading zero") << running("1.2.3", "0") << "01.2.3" << "1.2.3+0" << false;
    QTest::newRow("fourth number ignored") << running("1.2.3", "0") << "1.2.3.9" << "1.2.3+0" << false;
    QTest::newRow("newer build") << running("1.2.3", "7") << "1.2.3+8" << "1.2.3+7" << true;
    QTest::newRow("unreadable published") << running("1.0.0", "3") << "2.0.0-beta" << "1.0.0+3" << true;
    // An empty build leaves "1.0.0+", which cannot be read as a version. The comparison falls back
    // to whether the texts differ, and "1.0.0" does, so an update is reported.
    QTest::newRow("empty build number") << running("1.0.0", "") << "1.0.0" << "1.0.0+" << true;
    // Without version information the controller takes 1.0.0+0 as the running version.
    QTest::newRow("no version information") << Info() << "1.0.0" << "1.0.0+0" << false;
    QTest::newRow("older published") << running("2.0.0", "1") << "1.9.9+99" << "2.0.0+1" << false;
}

void TestVersionCheck::publishedVersionAgainstRunning()
{
    QFETCH(Info, info);
    QFETCH(QString, published);
    QFETCH(QString, current);
    QFETCH(bool, hasUpdate);

    // With status 200 this is simply a prepared answer for the next GET of the path, not a
    // failure.
    m_server.failNext(QStringLiteral("GET"), kVersionPath, 200, answer(published));
    const auto controller = check(info);
    QCOMPARE(controller->currentVersion(), current);
    QCOMPARE(controller->latestVersion(), published);
    QCOMPARE(controller->releaseNotes(), QStringLiteral("ملاحظات"));
    QCOMPARE(controller->downloadUrl(), QStringLiteral("https://example.com/dl"));
    QCOMPARE(controller->hasUpdate(), hasUpdate);
}

void TestVersionCheck::unusableAnswersChangeNothing_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QJsonValue>("body");

    QTest::newRow("version missing") << 200 << QJsonValue(answer(QJsonValue::Undefined));
    QTest::newRow("version null") << 200 << QJsonValue(answer(QJsonValue::Null));
    QTest::newRow("version empty") << 200 << QJsonValue(answer(QString()));
    QTest::newRow("version a number") << 200 << QJsonValue(answer(9));
    QTest::newRow("not an object") << 200 << QJsonValue(QJsonArray{QStringLiteral("9.0.0")});
    // This row and the next carry a perfectly usable body, so only the status can be the reason it
    // is ignored.
    QTest::newRow("server error") << 500 << QJsonValue(answer(QStringLiteral("9.0.0")));
    QTest::newRow("refused") << 401 << QJsonValue(answer(QStringLiteral("9.0.0")));
}

void TestVersionCheck::unusableAnswersChangeNothing()
{
    QFETCH(int, status);
    QFETCH(QJsonValue, body);

    m_server.failNext(QStringLiteral("GET"), kVersionPath, status, body);
    auto controller = std::make_unique<VersionCheckController>(*m_api, m_toasts, running("1.0.0", "3"));
    // Sets the running version before the spies are attached and without starting a check, so the
    // signals counted below can only come from the one check awaited here.
    controller->_initCurrentVersion();
    QSignalSpy latest(controller.get(), &VersionCheckController::latestVersionChanged);
    QSignalSpy notes(controller.get(), &VersionCheckController::releaseNotesChanged);
    QSignalSpy url(controller.get(), &VersionCheckController::downloadUrlChanged);
    QSignalSpy update(controller.get(), &VersionCheckController::hasUpdateChanged);

    QCoro::waitFor(controller->checkForUpdate());

    // Proves the server really was asked, once and without a retry; otherwise the empty values
    // below would also pass if no request had been sent.
    QCOMPARE(m_server.requestCount(QStringLiteral("GET ") + kVersionPath), 1);
    QCOMPARE(latest.count() + notes.count() + url.count() + update.count(), 0);
    QCOMPARE(controller->latestVersion(), QString());
    QCOMPARE(controller->releaseNotes(), QString());
    QCOMPARE(controller->downloadUrl(), QString());
    QCOMPARE(controller->hasUpdate(), false);
    QCOMPARE(controller->currentVersion(), QStringLiteral("1.0.0+3"));
}

void TestVersionCheck::badValueAfterVersionKeepsWhatCameBefore()
{
    // Fields are taken in order: version, notes, address. The number 5 as notes stops the reading
    // there, so 9.0.0 stays, the valid address is not taken and the update flag remains false
    // although 9.0.0 is newer than 1.0.0+3.
    m_server.failNext(QStringLiteral("GET"), kVersionPath, 200, answer(QStringLiteral("9.0.0"), 5));
    const auto controller = check(running("1.0.0", "3"));
    QCOMPARE(controller->latestVersion(), QStringLiteral("9.0.0"));
    QCOMPARE(controller->releaseNotes(), QString());
    QCOMPARE(controller->downloadUrl(), QString());
    QCOMPARE(controller->hasUpdate(), false);
}

void TestVersionCheck::missingNotesAndAddressGiveEmptyTexts()
{
    // Null notes and an absent address both count as empty text, unlike a value of the wrong kind,
    // so reading goes on to the end and the update is still found.
    m_server.failNext(QStringLiteral("GET"), kVersionPath, 200,
                      answer(QStringLiteral("1.1.0"), QJsonValue::Null, QJsonValue::Undefined));
    const auto controller = check(running("1.0.0", "3"));
    QCOMPARE(controller->latestVersion(), QStringLiteral("1.1.0"));
    QCOMPARE(controller->releaseNotes(), QString());
    QCOMPARE(controller->downloadUrl(), QString());
    QCOMPARE(controller->hasUpdate(), true);
}

void TestVersionCheck::realServerAnswer()
{
    // The stand-in publishes 1.0.0 with notes and an address unless told otherwise.
    const auto controller = check(running("0.9.0", "12"));
    QCOMPARE(controller->latestVersion(), QStringLiteral("1.0.0"));
    QVERIFY(!controller->releaseNotes().isEmpty());
    QVERIFY(controller->downloadUrl().startsWith(QStringLiteral("https://")));
    QCOMPARE(controller->hasUpdate(), true);
}

void TestVersionCheck::sendsNoTokenAndStartsNoRefresh()
{
    const auto [access, refresh] = m_server.loginTokens();
    // Tokens are stored first, so a request without authorization shows that the check leaves it
    // out, not that there was none to send.
    QCoro::waitFor(m_api->setTokens(access, refresh));

    auto controller = check(running("1.0.0", "0"));
    QCOMPARE(m_spy->last.path, QStringLiteral("/settings/card-printer-version"));
    QVERIFY(!m_spy->last.authorization.has_value());

    // A refusal is not answered with a token refresh, which would spend the refresh token.
    m_server.failNext(QStringLiteral("GET"), kVersionPath, 401);
    controller = check(running("1.0.0", "0"));
    QCOMPARE(m_server.requestCount(QStringLiteral("POST /api/v1/admin/auth/refresh")), 0);
    // One request from each of the two checks: the refused one was not repeated.
    QCOMPARE(m_server.requestCount(QStringLiteral("GET ") + kVersionPath), 2);
    QCOMPARE(QCoro::waitFor(m_api->getRefreshToken()), std::optional<QString>(refresh));
}

void TestVersionCheck::downloadAddressMustBeAWebAddress_data()
{
    QTest::addColumn<QString>("address");
    QTest::newRow("local file") << QStringLiteral("file:///etc/passwd");
    QTest::newRow("program path") << QStringLiteral("C:/Windows/System32/calc.exe");
    QTest::newRow("script") << QStringLiteral("javascript:alert(1)");
    // The scheme is right but the host is empty, so checking the scheme alone would not be enough.
    QTest::newRow("no host") << QStringLiteral("https:///download");
    QTest::newRow("not an address") << QStringLiteral("تحميل من الموقع");
}

void TestVersionCheck::downloadAddressMustBeAWebAddress()
{
    QFETCH(QString, address);
    m_server.failNext(QStringLiteral("GET"), kVersionPath, 200, answer(QStringLiteral("9.0.0"), QStringLiteral("n"), address));
    const auto controller = check(running("1.0.0", "0"));
    // The address is published unchanged; the refusal comes only when it is to be opened.
    QCOMPARE(controller->downloadUrl(), address);
    QCOMPARE(controller->openDownloadUrl(), false);
}

// No GUI is needed, but the core application is: its event loop drives the network replies and the
// signal waits.
QTEST_GUILESS_MAIN(TestVersionCheck)
#include "test_version_check.moc"
