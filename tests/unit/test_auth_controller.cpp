// Login, the stored-login check, the admin record and logout, against the real server stand-in
// and the real protected store (a Secret Service provided by scripts/test.sh).
#include "controllers/auth_controller.h"
#include "controllers/card_controller.h"
#include "core/network/api_client.h"
#include "core/storage/keychain_store.h"
#include "framework/navigator.h"
#include "framework/service_registry.h"
#include "framework/toast_center.h"
#include "support/devserver_process.h"

#include <QCoroTask>
#include <QLoggingCategory>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>

namespace {

// How long the stand-in holds the slow answer of the tests where a login overtakes it.
constexpr int kSlowAnswerMs = 5000;

// Both texts are compared for equality with error(), so a new wording in the controller has to be
// copied here. The first is expected only for refused credentials; a server error, a malformed
// answer, a refusing store and a time-out all expect the second.
const QString kWrongCredentials = QStringLiteral("اسم المستخدم أو كلمة المرور غير صحيحة");
const QString kLoginFailed = QStringLiteral("حدث خطأ أثناء تسجيل الدخول");

// Wraps the real store and can be told to refuse writes, like a locked keyring.
class RefusingStore final : public SecureStore
{
public:
    // Ownership of the inner store is shared, since the fixture keeps its own pointer to the same
    // keychain.
    explicit RefusingStore(std::shared_ptr<SecureStore> inner)
        : m_inner(std::move(inner))
    {
    }
    // Looked at on each write and valid for every key, so a test can switch it after the client
    // has been built on this store.
    bool refuseWrites = false;
    // A key whose deletion is refused (empty: none).
    QString refuseRemoveOf;

    // Reads are never refused, so a test can still look at what is stored while writes or
    // deletions fail.
    QCoro::Task<std::optional<QString>> read(QString key) override { co_return co_await m_inner->read(key); }
    QCoro::Task<void> write(QString key, QString value) override
    {
        // The throw happens before the inner store is reached, so an older value under the key
        // stays as it was. Inside a coroutine the exception is kept in the task and comes out
        // where the caller awaits it.
        if (refuseWrites)
            throw SecureStoreError("the keyring is locked");
        co_await m_inner->write(key, value);
    }
    QCoro::Task<void> remove(QString key) override
    {
        // Only the one named key fails, which lets a test see whether the other token is still
        // deleted. The isEmpty() test keeps the default setting from matching anything, even an
        // empty key.
        if (!refuseRemoveOf.isEmpty() && key == refuseRemoveOf)
            throw SecureStoreError("the keyring refuses the deletion");
        co_await m_inner->remove(key);
    }

private:
    std::shared_ptr<SecureStore> m_inner;
};

// The status a request failed with (0 for another failure, 200 for success), waiting for it
// without letting the failure escape.
QCoro::Task<int> failureStatusOf(QCoro::Task<ApiResponse> request)
{
    try {
        // The task is a by-value parameter, so it lives in this coroutine's frame until its answer
        // is in.
        co_return (co_await std::move(request)).statusCode;
    } catch (const ApiException &e) {
        // This handler has to stand before the general one: in the other order, a failure that is
        // also a std::exception would come back as 0 and lose its status.
        co_return e.statusCode();
    } catch (const std::exception &) {
        co_return 0;
    }
}

// Collects every log line of the test process.
QStringList s_log;
// Qt takes a plain function pointer as message handler, so the lines go to a file-level list and
// not to a member of the test class.
void captureLog(QtMsgType, const QMessageLogContext &context, const QString &message)
{
    // The category may be null, hence the fallback to an empty text. It is put before the message
    // so that searches in the joined log cover both.
    s_log << QString::fromLatin1(context.category ? context.category : "") + QLatin1Char(' ') + message;
}

} // namespace

// Server, store, client and navigator are created once in initTestCase() and shared by all tests;
// init() brings them back to a known state before each test and each data row. Most tests build
// their own controllers, either on the stack, where no start hook runs, or through the service
// registry, where registering begins the stored-login check.
class TestAuthController : public QObject
{
    Q_OBJECT

private:
    // Members are destroyed in reverse order, so the navigator and the client go before the stores
    // and the server process declared here.
    DevServerProcess m_server;
    std::shared_ptr<KeychainStore> m_keychain;
    // The client and the tests hold the same object: a switch set here takes effect on the
    // client's next store access.
    std::shared_ptr<RefusingStore> m_store;
    std::unique_ptr<ApiClient> m_api;
    std::unique_ptr<Navigator> m_navigator;

    // Every client made here works on the same m_store, so a second client sees the tokens of the
    // first. The receive time is a parameter because the silent-server test needs one far shorter
    // than the default 15 seconds.
    std::unique_ptr<ApiClient> clientFor(const QUrl &base, std::chrono::milliseconds receive = std::chrono::seconds(15))
    {
        auto api = std::make_unique<ApiClient>(m_store);
        ServerConfig config;
        config.apiBaseUrl = base;
        config.caCertificateFile = m_server.caCertificateFile();
        // Blocks while an event loop runs until the client is set up, so callers get one that is
        // ready to use.
        QCoro::waitFor(api->init(config, std::chrono::seconds(5), receive));
        return api;
    }

    // Reads through the store and not through the client, so it shows what was really saved. An
    // absent key gives an empty optional.
    std::optional<QString> stored(const char *key) { return QCoro::waitFor(m_store->read(QString::fromLatin1(key))); }

    // A new start of the program: a fresh controller (and card controller) on the same store.
    AuthController *startController(ApiClient &api)
    {
        // The old controllers are dropped first, then the card controller is registered, because
        // the new AuthController takes a pointer to it. The function does not wait for the
        // stored-login check; tests that need its end register the controller themselves with a
        // spy on checkAuthFinished.
        ServiceRegistry::instance().clear();
        auto *cards = ServiceRegistry::instance().put<CardController>(std::make_unique<CardController>(api));
        return ServiceRegistry::instance().put<AuthController>(
            std::make_unique<AuthController>(api, ToastCenter::instance(), cards));
    }

private Q_SLOTS:
    void initTestCase()
    {
        DevServerProcess::Options options;
        options.https = true;
        QVERIFY(m_server.start(options));
        // The process id is part of the service name, so two test runs at the same time do not
        // share entries: process 4711 uses "tesseladmin-test-4711".
        m_keychain = std::make_shared<KeychainStore>(QStringLiteral("tesseladmin-test-%1").arg(QCoreApplication::applicationPid()));
        // The store has to exist before clientFor() is called, because that hands the current
        // m_store to the client.
        m_store = std::make_shared<RefusingStore>(m_keychain);
        m_api = clientFor(m_server.baseUrl());
        m_navigator = std::make_unique<Navigator>(
            std::vector<RouteEntry>{{QStringLiteral("/login"), {}, {}}, {QStringLiteral("/home"), {}, {}}},
            ServiceRegistry::instance());
    }

    void init()
    {
        // The refusals are lifted before clearTokens(), which deletes through this same store. A
        // test that stopped half-way may have left one set, and its tokens would then leak into
        // the next test.
        m_store->refuseWrites = false;
        m_store->refuseRemoveOf.clear();
        QCoro::waitFor(m_api->clearTokens());
        // Request counts start from zero here, so the exact counts in a test cover only what
        // happens after this point, or after the test's own reset().
        m_server.reset();
        m_navigator->replaceAll(QStringLiteral("/login"));
    }

    void cleanupTestCase()
    {
        // Removes this run's tokens from the real keyring. The registry is emptied while the
        // client still exists, because the registered controllers were built with a reference to
        // it.
        QCoro::waitFor(m_api->clearTokens());
        ServiceRegistry::instance().clear();
    }

    void loginStoresTokensAndFetchesTheRecord()
    {
        auto *cards = ServiceRegistry::instance().put<CardController>(std::make_unique<CardController>(*m_api));
        AuthController auth(*m_api, ToastCenter::instance(), cards);
        // The spy counts changes, not values: one when loading begins and one when it ends, which
        // makes the 2 expected below. A missing or repeated signal would break that.
        QSignalSpy loading(&auth, &AuthController::isLoadingChanged);

        QVERIFY(QCoro::waitFor(auth.login(QStringLiteral("printer"), QStringLiteral("printer123"))));

        QVERIFY(auth.isAuthenticated());
        QCOMPARE(auth.error(), QString());
        QVERIFY(!auth.isLoading());
        QCOMPARE(loading.count(), 2);
        QVERIFY(stored(ApiClient::kAccessTokenKey).has_value());
        QVERIFY(stored(ApiClient::kRefreshTokenKey).has_value());
        QVERIFY(auth.admin().has_value());
        QCOMPARE(auth.admin()->username, QStringLiteral("printer"));
        // This account may print but neither add nor delete, so the three checks together show
        // that the fetched record reached the card controller and did not simply grant or deny
        // everything.
        QVERIFY(cards->canPrintCard());
        QVERIFY(!cards->canAddCard());
        QVERIFY(!cards->canDeleteCard());
        QCOMPARE(m_server.requestCount(QStringLiteral("POST /api/v1/admin/auth/login")), 1);
        QCOMPARE(m_server.requestCount(QStringLiteral("GET /api/v1/admin/auth/me")), 1);
    }

    void loginFailures_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("injectedStatus");
        QTest::addColumn<QJsonObject>("injectedBody");
        QTest::addColumn<bool>("refuseStore");
        QTest::addColumn<QString>("message");

        QTest::newRow("wrong password") << "nope" << 0 << QJsonObject() << false << kWrongCredentials;
        QTest::newRow("server error") << "admin123" << 500 << QJsonObject() << false << kLoginFailed;
        QTest::newRow("answer without access token")
            << "admin123" << 200 << QJsonObject{{"token_type", "bearer"}} << false << kLoginFailed;
        QTest::newRow("access token not text")
            << "admin123" << 200 << QJsonObject{{"access_token", 42}} << false << kLoginFailed;
        // The server accepts this login, but the tokens cannot be saved, and that alone has to
        // make the whole login fail.
        QTest::newRow("store refuses the write") << "admin123" << 0 << QJsonObject() << true << kLoginFailed;
    }

    void loginFailures()
    {
        QFETCH(QString, password);
        QFETCH(int, injectedStatus);
        QFETCH(QJsonObject, injectedBody);
        QFETCH(bool, refuseStore);
        QFETCH(QString, message);

        // An empty object in the row stands for "no body given" and is passed as a JSON null. The
        // 500 row takes that path, while {"access_token": 42} is sent as it is.
        if (injectedStatus)
            m_server.failNext(QStringLiteral("POST"), QStringLiteral("/api/v1/admin/auth/login"), injectedStatus,
                              injectedBody.isEmpty() ? QJsonValue() : QJsonValue(injectedBody));
        m_store->refuseWrites = refuseStore;
        AuthController auth(*m_api, ToastCenter::instance(), nullptr);

        QVERIFY(!QCoro::waitFor(auth.login(QStringLiteral("admin"), password)));

        QCOMPARE(auth.error(), message);
        QVERIFY(!auth.isLoading());
        QVERIFY(!auth.isAuthenticated());
        // A failed login has to stop before the admin record is requested, also when the failure
        // comes from the store after a good answer.
        QCOMPARE(m_server.requestCount(QStringLiteral("GET /api/v1/admin/auth/me")), 0);
    }

    void loginWithServerDownOrSilent_data()
    {
        QTest::addColumn<bool>("silent");
        QTest::newRow("nobody listening") << false;
        QTest::newRow("no answer within the receive time-out") << true;
    }

    void loginWithServerDownOrSilent()
    {
        QFETCH(bool, silent);
        std::unique_ptr<ApiClient> api;
        if (silent) {
            // The answer is held for 3000 ms and the client waits 500 ms, so the time-out comes
            // well before the answer could.
            m_server.setLatency(3000, QStringLiteral("/api/v1/admin/auth/login"));
            api = clientFor(m_server.baseUrl(), std::chrono::milliseconds(500));
        } else {
            // A port that was free a moment ago: nothing answers there.
            QTcpServer probe;
            // No port is given, so the system picks a free one. The probe is closed before the
            // client is made; otherwise the connection would be accepted and the row would test
            // something else.
            QVERIFY(probe.listen(QHostAddress::LocalHost));
            const quint16 port = probe.serverPort();
            probe.close();
            api = clientFor(QUrl(QStringLiteral("https://127.0.0.1:%1/api/v1").arg(port)));
        }
        AuthController auth(*api, ToastCenter::instance(), nullptr);
        QVERIFY(!QCoro::waitFor(auth.login(QStringLiteral("admin"), QStringLiteral("admin123"))));
        // With no answer at all the general message is expected, never the one about wrong
        // credentials.
        QCOMPARE(auth.error(), kLoginFailed);
        QVERIFY(!auth.isLoading());
    }

    void newAttemptClearsThePreviousMessage()
    {
        AuthController auth(*m_api, ToastCenter::instance(), nullptr);
        QVERIFY(!QCoro::waitFor(auth.login(QStringLiteral("admin"), QStringLiteral("nope"))));
        QCOMPARE(auth.error(), kWrongCredentials);
        // Created after the first failure, so it sees only the second attempt: the old message
        // changes to empty once, and the success adds no further signal.
        QSignalSpy errors(&auth, &AuthController::errorChanged);
        QVERIFY(QCoro::waitFor(auth.login(QStringLiteral("admin"), QStringLiteral("admin123"))));
        QCOMPARE(auth.error(), QString());
        QCOMPARE(errors.count(), 1);
    }

    void wrongPasswordWithOldTokensStored()
    {
        // Tokens of an earlier login are still stored: the 401 goes through refresh-and-repeat,
        // and the repeated login is refused too.
        const auto [access, refresh] = m_server.loginTokens();
        // The tokens go in through the client this time, so that it has a refresh token to use
        // when the login is refused.
        QCoro::waitFor(m_api->setTokens(access, refresh));
        // Fetching the tokens may itself have been counted, so the counts are cleared before the
        // attempt under test.
        m_server.reset();
        AuthController auth(*m_api, ToastCenter::instance(), nullptr);
        QVERIFY(!QCoro::waitFor(auth.login(QStringLiteral("admin"), QStringLiteral("nope"))));
        QCOMPARE(auth.error(), kWrongCredentials);
        // The trace is login 401, refresh accepted, login again 401: two logins and one refresh.
        // The second refusal must not start another refresh, or the two would go round in a loop.
        QCOMPARE(m_server.requestCount(QStringLiteral("POST /api/v1/admin/auth/login")), 2);
        QCOMPARE(m_server.requestCount(QStringLiteral("POST /api/v1/admin/auth/refresh")), 1);
    }

    void startUpWithStoredLogin_data()
    {
        QTest::addColumn<bool>("storeAccess");
        QTest::addColumn<bool>("storeRefresh");
        QTest::addColumn<bool>("expireAccess");
        QTest::addColumn<bool>("refuseRefresh");
        QTest::addColumn<QString>("route");
        QTest::addColumn<int>("meRequests");
        QTest::addColumn<int>("refreshRequests");

        // The last two columns are the expected requests. With an expired access token the record
        // is asked for, refused, and asked for again after the refresh, so 2 and 1; with only a
        // refresh token the refresh comes first and one record request is enough.
        QTest::newRow("valid access token") << true << true << false << false << "/home" << 1 << 0;
        QTest::newRow("only a refresh token") << false << true << false << false << "/home" << 1 << 1;
        QTest::newRow("refresh token refused") << false << true << false << true << "/login" << 0 << 1;
        QTest::newRow("expired access, valid refresh") << true << true << true << false << "/home" << 2 << 1;
        QTest::newRow("no tokens") << false << false << false << false << "/login" << 0 << 0;
    }

    void startUpWithStoredLogin()
    {
        QFETCH(bool, storeAccess);
        QFETCH(bool, storeRefresh);
        QFETCH(bool, expireAccess);
        QFETCH(bool, refuseRefresh);
        QFETCH(QString, route);
        QFETCH(int, meRequests);
        QFETCH(int, refreshRequests);

        const auto [access, refresh] = m_server.loginTokens();
        // Written straight to the store, as an earlier run of the program would have left them, so
        // the check has to find them there.
        if (storeAccess)
            QCoro::waitFor(m_store->write(QString::fromLatin1(ApiClient::kAccessTokenKey), access));
        if (storeRefresh)
            QCoro::waitFor(m_store->write(QString::fromLatin1(ApiClient::kRefreshTokenKey), refresh));
        if (expireAccess)
            m_server.expireAccessTokens();
        if (refuseRefresh)
            m_server.failNext(QStringLiteral("POST"), QStringLiteral("/api/v1/admin/auth/refresh"), 401);
        // Clears the counts but leaves expired tokens expired: that row still expects a refused
        // record request and a refresh.
        m_server.reset();
        if (refuseRefresh)
            m_server.failNext(QStringLiteral("POST"), QStringLiteral("/api/v1/admin/auth/refresh"), 401);

        // Registering the controller runs its start hook, which begins the check.
        ServiceRegistry::instance().clear();
        auto *cards = ServiceRegistry::instance().put<CardController>(std::make_unique<CardController>(*m_api));
        auto offered = std::make_unique<AuthController>(*m_api, ToastCenter::instance(), cards);
        // The spy is attached before the controller is registered, since put() begins the check.
        // Moving the unique_ptr does not move the controller itself, so the spy stays connected.
        QSignalSpy finished(offered.get(), &AuthController::checkAuthFinished);
        auto *auth = ServiceRegistry::instance().put<AuthController>(std::move(offered));
        // wait() returns true only for a signal that arrives while it waits. The check therefore
        // has to end later, from the event loop, and not inside put().
        QVERIFY(finished.wait(15000));

        QCOMPARE(m_navigator->currentRoute(), route);
        // One route in the stack means the check replaced everything, so there is no way back from
        // the home screen to the login screen.
        QCOMPARE(m_navigator->routeNames().size(), 1);
        QCOMPARE(auth->isAuthenticated(), route == QStringLiteral("/home"));
        QCOMPARE(m_server.requestCount(QStringLiteral("GET /api/v1/admin/auth/me")), meRequests);
        QCOMPARE(m_server.requestCount(QStringLiteral("POST /api/v1/admin/auth/refresh")), refreshRequests);
        // Without stored tokens the server must not be contacted at all; with either of them at
        // least one request is expected.
        QCOMPARE(m_server.requestCounts().isEmpty(), !storeAccess && !storeRefresh);
        // A refused refresh token is of no more use, so both keys have to be gone and the next
        // start goes to the login screen without asking the server.
        if (refuseRefresh) {
            QVERIFY(!stored(ApiClient::kAccessTokenKey));
            QVERIFY(!stored(ApiClient::kRefreshTokenKey));
        }
    }

    void recordThatDoesNotParse()
    {
        // "id" as text: the record is refused, the login still counts, and nothing is granted.
        auto *auth = startController(*m_api);
        // The record claims is_super, so a controller that used the readable fields and skipped
        // the bad one would grant rights and fail the checks below.
        m_server.failNext(QStringLiteral("GET"), QStringLiteral("/api/v1/admin/auth/me"), 200,
                          QJsonObject{{"id", "7"}, {"username", "admin"}, {"is_super", true}});
        QVERIFY(QCoro::waitFor(auth->login(QStringLiteral("admin"), QStringLiteral("admin123"))));
        QVERIFY(auth->isAuthenticated());
        QVERIFY(!auth->admin().has_value());
        QCOMPARE(auth->adminUsername(), QString());
        auto *cards = ServiceRegistry::instance().find<CardController>();
        QVERIFY(!cards->canPrintCard());
        QVERIFY(!cards->canAddCard());
        QVERIFY(!cards->canEditPhoto());
    }

    void logoutForgetsEveryPermission()
    {
        auto *auth = startController(*m_api);
        auto *cards = ServiceRegistry::instance().find<CardController>();
        QVERIFY(QCoro::waitFor(auth->login(QStringLiteral("admin"), QStringLiteral("admin123"))));
        // Shows that the right was really granted; without this, the checks for its absence after
        // logout would prove nothing.
        QVERIFY(cards->canDeleteCard());
        m_navigator->replaceAll(QStringLiteral("/home"));

        QCoro::waitFor(auth->logout());
        QCOMPARE(m_navigator->currentRoute(), QStringLiteral("/login"));
        QVERIFY(!auth->isAuthenticated());
        QVERIFY(!auth->admin());
        QVERIFY(!cards->canDeleteCard());
        QVERIFY(!stored(ApiClient::kAccessTokenKey));
        QVERIFY(!stored(ApiClient::kRefreshTokenKey));

        // The next admin's record cannot be fetched: nothing of the first admin remains.
        m_server.failNext(QStringLiteral("GET"), QStringLiteral("/api/v1/admin/auth/me"), 500);
        QVERIFY(QCoro::waitFor(auth->login(QStringLiteral("clerk"), QStringLiteral("clerk123"))));
        // A failed record request does not undo the login: the clerk is logged in, but without a
        // record and without rights.
        QVERIFY(auth->isAuthenticated());
        QVERIFY(!auth->admin());
        QVERIFY(!cards->canDeleteCard());
        QVERIFY(!cards->canAddCard());
        QVERIFY(!cards->canPrintCard());
    }

    void lateRefreshChangesNothing_data()
    {
        QTest::addColumn<bool>("loginAgain");
        QTest::newRow("logout while the refresh runs") << false;
        QTest::newRow("another admin logs in while the refresh runs") << true;
    }

    void lateRefreshChangesNothing()
    {
        QFETCH(bool, loginAgain);
        auto *auth = startController(*m_api);
        QVERIFY(QCoro::waitFor(auth->login(QStringLiteral("admin"), QStringLiteral("admin123"))));
        m_navigator->replaceAll(QStringLiteral("/home"));

        // A request of the admin's session is refused, and the refresh it starts is slow: slower
        // than a login, even one against the sanitizer build of the stand-in on a busy machine.
        m_server.expireAccessTokens();
        m_server.setLatency(kSlowAnswerMs, QStringLiteral("/api/v1/admin/auth/refresh"));
        // The task starts running as soon as it is called, so the request is under way before
        // anything is awaited. It is kept in a variable because its result is needed after the
        // logout or the second login.
        auto pending = failureStatusOf(m_api->client().get(QStringLiteral("/users")));
        // Waits until the server has received the refresh. Only then is it certain that the logout
        // or login below falls into the time while the refresh is still open.
        QTRY_COMPARE_WITH_TIMEOUT(m_server.requestCount(QStringLiteral("POST /api/v1/admin/auth/refresh")), 1, 10000);

        // They stay empty in the logout row, so the same two comparisons later mean "nothing
        // stored" there and "the clerk's tokens untouched" in the other row.
        std::optional<QString> newerAccess;
        std::optional<QString> newerRefresh;
        if (loginAgain) {
            QVERIFY(QCoro::waitFor(auth->login(QStringLiteral("clerk"), QStringLiteral("clerk123"))));
            newerAccess = stored(ApiClient::kAccessTokenKey);
            newerRefresh = stored(ApiClient::kRefreshTokenKey);
            QVERIFY(newerAccess && newerRefresh);
        } else {
            QCoro::waitFor(auth->logout());
        }
        // The refresh answers now, for a session that has ended; the refused request is not
        // repeated with the newer session's token.
        QCOMPARE(QCoro::waitFor(pending), 401);
        // A count of 1 is the first, refused request; a repeat would make it 2.
        QCOMPARE(m_server.requestCount(QStringLiteral("GET /api/v1/users")), 1);

        QCOMPARE(stored(ApiClient::kAccessTokenKey), newerAccess);
        QCOMPARE(stored(ApiClient::kRefreshTokenKey), newerRefresh);
        if (loginAgain) {
            QCOMPARE(auth->adminUsername(), QStringLiteral("clerk"));
            QVERIFY(auth->isAuthenticated());
        }

        // A restart opens what the last session left: the login screen after a logout, the
        // second admin's home screen after a login.
        m_navigator->replaceAll(QStringLiteral("/login"));
        // The delay is taken away before the restart so that a refresh during the new check would
        // not be held for five seconds.
        m_server.setLatency(0, QStringLiteral("/api/v1/admin/auth/refresh"));
        ServiceRegistry::instance().clear();
        auto *cards = ServiceRegistry::instance().put<CardController>(std::make_unique<CardController>(*m_api));
        auto offered = std::make_unique<AuthController>(*m_api, ToastCenter::instance(), cards);
        QSignalSpy finished(offered.get(), &AuthController::checkAuthFinished);
        auto *restarted = ServiceRegistry::instance().put<AuthController>(std::move(offered));
        QVERIFY(finished.wait(15000));
        QCOMPARE(m_navigator->currentRoute(), loginAgain ? QStringLiteral("/home") : QStringLiteral("/login"));
        QCOMPARE(restarted->adminUsername(), loginAgain ? QStringLiteral("clerk") : QString());
    }

    void lateStartUpCheckChangesNothing()
    {
        // The stored login of "admin" is checked at start-up, slowly; meanwhile "clerk" logs in
        // by hand. The check's late record must not replace the clerk's, nor open the home
        // screen on its own.
        const auto [access, refresh] = m_server.loginTokens();
        QCoro::waitFor(m_store->write(QString::fromLatin1(ApiClient::kAccessTokenKey), access));
        QCoro::waitFor(m_store->write(QString::fromLatin1(ApiClient::kRefreshTokenKey), refresh));
        m_server.reset();
        m_server.setLatency(kSlowAnswerMs, QStringLiteral("/api/v1/admin/auth/me"));

        ServiceRegistry::instance().clear();
        auto *cards = ServiceRegistry::instance().put<CardController>(std::make_unique<CardController>(*m_api));
        auto offered = std::make_unique<AuthController>(*m_api, ToastCenter::instance(), cards);
        QSignalSpy finished(offered.get(), &AuthController::checkAuthFinished);
        auto *auth = ServiceRegistry::instance().put<AuthController>(std::move(offered));
        QTRY_COMPARE_WITH_TIMEOUT(m_server.requestCount(QStringLiteral("GET /api/v1/admin/auth/me")), 1, 10000);
        // The admin's request has already arrived and keeps its slow answer. Lifting the delay now
        // lets the clerk's record come first, which is the order the test needs.
        m_server.setLatency(0, QStringLiteral("/api/v1/admin/auth/me"));

        QSignalSpy replaced(m_navigator.get(), &Navigator::replaceAllRequested);
        QVERIFY(QCoro::waitFor(auth->login(QStringLiteral("clerk"), QStringLiteral("clerk123"))));
        // Counts instead of calling wait(), because the signal could already have come during the
        // login. The check has to report its end even though its result is dropped.
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 15000);

        // One request from the start-up check and one from the clerk's login, which proves that
        // the check really was running in between.
        QCOMPARE(m_server.requestCount(QStringLiteral("GET /api/v1/admin/auth/me")), 2);
        QCOMPARE(auth->adminUsername(), QStringLiteral("clerk"));
        QVERIFY(auth->isAuthenticated());
        QVERIFY(cards->canAddCard());
        // The admin may delete cards and the clerk may not, so this is where a late admin record
        // would show.
        QVERIFY(!cards->canDeleteCard());
        // The clerk's login opens the home screen once; the late check opens nothing more.
        QCOMPARE(m_navigator->currentRoute(), QStringLiteral("/home"));
        QCOMPARE(replaced.count(), 1);
    }

    void logoutThatCannotDeleteTheTokens_data()
    {
        QTest::addColumn<QString>("refusedKey");
        QTest::newRow("access token stays") << QString::fromLatin1(ApiClient::kAccessTokenKey);
        QTest::newRow("refresh token stays") << QString::fromLatin1(ApiClient::kRefreshTokenKey);
    }

    void logoutThatCannotDeleteTheTokens()
    {
        QFETCH(QString, refusedKey);
        auto *auth = startController(*m_api);
        QVERIFY(QCoro::waitFor(auth->login(QStringLiteral("admin"), QStringLiteral("admin123"))));
        m_navigator->replaceAll(QStringLiteral("/home"));
        // Set only after the login, so that the session and both tokens are in place before the
        // deletion begins to fail.
        m_store->refuseRemoveOf = refusedKey;
        QSignalSpy toasts(&ToastCenter::instance(), &ToastCenter::toastRequested);
        QLoggingCategory::setFilterRules(QStringLiteral("tessel.*=true"));
        s_log.clear();
        // The handler is in place only around the logout and is put back before the checks, so
        // that messages of the test framework take their usual way.
        const auto previous = qInstallMessageHandler(captureLog);

        QCoro::waitFor(auth->logout());
        qInstallMessageHandler(previous);

        // Logged out on screen all the same, and the other token is gone.
        QCOMPARE(m_navigator->currentRoute(), QStringLiteral("/login"));
        QVERIFY(!auth->isAuthenticated());
        QVERIFY(!auth->admin());
        for (const char *key : {ApiClient::kAccessTokenKey, ApiClient::kRefreshTokenKey}) {
            // The refused key is left out because its token is expected to stay. The other one has
            // to go in both rows, so a failure on the first deletion must not prevent the second.
            if (refusedKey != QLatin1String(key))
                QVERIFY2(!stored(key), key);
        }
        // The admin is told, in red, and the reason is logged.
        QCOMPARE(toasts.count(), 1);
        QCOMPARE(toasts.first().at(0).toString(), QStringLiteral("خطأ"));
        // Only the beginning is compared, which leaves room for a reason after it; the full text
        // is printed if the check fails.
        QVERIFY2(toasts.first().at(1).toString().startsWith(QStringLiteral("تعذر حذف بيانات الدخول المحفوظة")),
                 qPrintable(toasts.first().at(1).toString()));
        QCOMPARE(toasts.first().at(2).value<ToastCenter::Kind>(), ToastCenter::Kind::Failure);
        QVERIFY2(s_log.join(QLatin1Char('\n')).contains(QStringLiteral("the keyring refuses the deletion")),
                 qPrintable(s_log.join(QLatin1Char('\n'))));
        m_store->refuseRemoveOf.clear();
    }

    void secondLoginWhileOneRunsIsIgnored()
    {
        // Enter pressed again in the password field while the first login is on its way.
        AuthController auth(*m_api, ToastCenter::instance(), nullptr);
        m_server.setLatency(800, QStringLiteral("/api/v1/admin/auth/login"));
        // The login runs up to its first wait during this call, so isLoading() is already true on
        // the next line, before any event is handled.
        auto first = auth.login(QStringLiteral("admin"), QStringLiteral("admin123"));
        QVERIFY(auth.isLoading());

        // The second call gives false without an error message and without ending the loading
        // state, which still belongs to the first.
        QVERIFY(!QCoro::waitFor(auth.login(QStringLiteral("admin"), QStringLiteral("admin123"))));
        QVERIFY(auth.isLoading());
        QCOMPARE(auth.error(), QString());

        QVERIFY(QCoro::waitFor(first));
        QVERIFY(!auth.isLoading());
        QVERIFY(auth.isAuthenticated());
        QCOMPARE(m_server.requestCount(QStringLiteral("POST /api/v1/admin/auth/login")), 1);
        QCOMPARE(m_server.requestCount(QStringLiteral("GET /api/v1/admin/auth/me")), 1);
    }

    void controllerGoneWhileLoginRuns_data()
    {
        QTest::addColumn<QString>("password");
        QTest::newRow("accepted") << QStringLiteral("admin123");
        QTest::newRow("refused") << QStringLiteral("wrong");
    }

    // The window closed while the server was answering: the login ends without touching the
    // controller that went with it.
    void controllerGoneWhileLoginRuns()
    {
        QFETCH(QString, password);
        auto auth = std::make_unique<AuthController>(*m_api, ToastCenter::instance(), nullptr);
        m_server.setLatency(500, QStringLiteral("/api/v1/admin/auth/login"));
        auto login = auth->login(QStringLiteral("admin"), password);
        QVERIFY(auth->isLoading());
        auth.reset();
        // False is expected even in the row where the server accepts the password, since no
        // controller is left to be logged in.
        QVERIFY(!QCoro::waitFor(login));
        m_server.setLatency(0, QStringLiteral("/api/v1/admin/auth/login"));
        QCOMPARE(m_server.requestCount(QStringLiteral("POST /api/v1/admin/auth/login")), 1);
        // An accepted login would normally go on to fetch the record; with the controller gone it
        // has to stop before that.
        QCOMPARE(m_server.requestCount(QStringLiteral("GET /api/v1/admin/auth/me")), 0);
    }

    void passwordAndTokensNeverLogged()
    {
        QLoggingCategory::setFilterRules(QStringLiteral("tessel.*=true"));
        s_log.clear();
        const auto previous = qInstallMessageHandler(captureLog);
        AuthController auth(*m_api, ToastCenter::instance(), nullptr);
        const QString password = QStringLiteral("admin123");
        // The result is kept and checked later: a failing QVERIFY leaves the function at once, and
        // captureLog would then stay installed for the rest of the run.
        const bool loggedIn = QCoro::waitFor(auth.login(QStringLiteral("admin"), password));
        m_server.expireAccessTokens();
        QCoro::waitFor(auth.fetchMe()); // a 401, a refresh and a repeat
        qInstallMessageHandler(previous);

        QVERIFY(loggedIn);
        QVERIFY(auth.isAuthenticated());
        const QString log = s_log.join(QLatin1Char('\n'));
        // Proves that the capture worked and that the refresh was part of it; an empty log would
        // pass the checks for absence without meaning anything.
        QVERIFY2(log.contains(QStringLiteral("/admin/auth/refresh")), "the refresh was not logged");
        QVERIFY2(!log.contains(password), "the password reached the log");
        for (const char *key : {ApiClient::kAccessTokenKey, ApiClient::kRefreshTokenKey}) {
            const auto token = stored(key);
            // Needed before the search: an absent token cannot be dereferenced, and contains() is
            // true for an empty text, which would look like a leaked token.
            QVERIFY(token && !token->isEmpty());
            QVERIFY2(!log.contains(*token), key);
        }
    }
};

QTEST_GUILESS_MAIN(TestAuthController)
#include "test_auth_controller.moc"
