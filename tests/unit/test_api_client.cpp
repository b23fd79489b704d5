/*
 * Runs ApiClient against a scripted local HTTP server and an in-memory token store, then checks
 * what the caller gets back, which requests reached the server and which tokens are left in the
 * store. A typical test builds a Rig, puts tokens into its store, scripts the routes with small
 * handler factories and starts a request through run(), which turns a thrown failure into an
 * Outcome value. Routes must be scripted before the request starts. Tests of events during a
 * refresh delay its answer and change the store from a timer while the event loop spins.
 */
#include "core/network/api_client.h"

#include "support/http_fixture.h"
#include "support/memory_store.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <atomic>

using namespace std::chrono_literals;

// The token handling of the backend client, over real HTTP against a scripted local server: the
// bearer token, the refresh-and-repeat of a refused request and its limits, shared refreshes, and
// the photo upload.
class TestApiClient : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void tokenStorage();
    // Qt Test pairs a test with the slot of the same name plus _data and runs it once per row, so
    // the two names must change together.
    void withoutTokensRequestsGoBare_data();
    void withoutTokensRequestsGoBare();
    void noAuthRequestsNeverCarryTheToken();
    void refusedRequestIsRefreshedAndRepeated();
    void refreshAnswerWithoutRefreshTokenKeepsTheStoredOne();
    void failedRefreshDeletesTokensAndShowsFirst401_data();
    void failedRefreshDeletesTokensAndShowsFirst401();
    void failedRepeatShowsFirst401();
    void serverThatKeepsRefusingCausesOneRefresh();
    void simultaneous401sShareOneRefresh();
    void failingRefreshKeepsNewerTokens();
    void uploadPhotoResult_data();
    void uploadPhotoResult();
    void uploadRepeatedAfterRefreshResendsItsBody();
    void tokensChangedOnEveryStoreChange_data();
    void tokensChangedOnEveryStoreChange();
    void refreshOvertakenByANewSessionStoresNothing_data();
    void refreshOvertakenByANewSessionStoresNothing();
};

namespace {

// The store's keys. The refresh answer and the refresh request use the same words as field names,
// and one check below relies on kRefresh for both.
const QString kAccess = QStringLiteral("access_token");
const QString kRefresh = QStringLiteral("refresh_token");

// The in-memory store, which can also refuse to write or delete one key.
class PickyStore : public MemoryStore
{
public:
    // A key name, or empty to refuse nothing. Tests set these after filling the store, to choose
    // which half of a two-token change fails.
    QString refuseWriteOf;
    QString refuseRemoveOf;

    // Throws before the base class is reached, so the old value stays under the refused key. key
    // and value are taken by value: a coroutine may outlive its caller's arguments, and references
    // could dangle across co_await.
    QCoro::Task<void> write(QString key, QString value) override
    {
        if (key == refuseWriteOf)
            throw SecureStoreError("the store refuses this write");
        co_await MemoryStore::write(key, value);
    }
    QCoro::Task<void> remove(QString key) override
    {
        if (key == refuseRemoveOf)
            throw SecureStoreError("the store refuses this deletion");
        co_await MemoryStore::remove(key);
    }
};

// A client on an in-memory store, pointed at its own local server.
struct Rig
{
    // Members are built in this order and destroyed in reverse: api needs store in its
    // initialiser, and the server outlives the client that talks to it.
    HttpFixture server;
    std::shared_ptr<PickyStore> store = std::make_shared<PickyStore>();
    ApiClient api{store};

    Rig()
    {
        ServerConfig config;
        config.apiBaseUrl = server.baseUrl();
        QCoro::waitFor(api.init(config, 3s, 5s));
    }

    // Writes into the map directly, past ApiClient and the refusals of PickyStore, so the setup
    // neither fails nor announces a change. Without a refresh token that key is left untouched.
    void storeTokens(const QString &access, const std::optional<QString> &refresh)
    {
        store->values.insert(kAccess, access);
        if (refresh)
            store->values.insert(kRefresh, *refresh);
    }
};

// How a request ended. capture() fills one member: response on success, failure for an
// ApiException, otherError for the text of another exception. Some tests print otherError when the
// expected member is missing.
struct Outcome
{
    std::optional<ApiResponse> response;
    std::optional<ApiException> failure;
    QString otherError;
};

// QCoro::waitFor never returns when the task throws, so failures are caught inside a task.
QCoro::Task<Outcome> capture(QCoro::Task<ApiResponse> task)
{
    Outcome outcome;
    try {
        outcome.response = co_await std::move(task);
    } catch (const ApiException &e) {
        // The specific handler comes first, so that kind, status, request and response stay
        // available to the checks; the general one below keeps just the text.
        outcome.failure = e;
    } catch (const std::exception &e) {
        outcome.otherError = QString::fromUtf8(e.what());
    }
    co_return outcome;
}

// Blocks the test but spins an event loop meanwhile, which lets network replies and the QTimer of
// a test be handled while the request is open.
Outcome run(QCoro::Task<ApiResponse> task)
{
    return QCoro::waitFor(capture(std::move(task)));
}

QByteArray bearer(const QString &token)
{
    return "Bearer " + token.toUtf8();
}

QJsonObject detail(const QString &text)
{
    return QJsonObject{{QStringLiteral("detail"), text}};
}

QJsonObject tokens(const QString &access, const std::optional<QString> &refresh)
{
    QJsonObject answer{{QStringLiteral("access_token"), access}, {QStringLiteral("token_type"), QStringLiteral("bearer")}};
    if (refresh)
        answer.insert(QStringLiteral("refresh_token"), *refresh);
    return answer;
}

// Answers `ok` to requests that carry `token`, 401 to all others.
HttpFixture::Handler acceptsOnly(const QString &token, const QJsonValue &ok = QJsonObject{{QStringLiteral("ok"), true}})
{
    // Captures copies, as the server keeps the handler after this function returns. A missing
    // header compares unequal and gets 401 as well. A token that no refresh issues, such as
    // "never", turns the route into one that refuses whatever the client sends.
    return [token, ok](const RecordedRequest &request) {
        if (request.header("Authorization") == bearer(token))
            return FixtureReply::json(200, ok);
        return FixtureReply::json(401, detail(QStringLiteral("Could not validate credentials")));
    };
}

HttpFixture::Handler refreshGives(const QString &access, const std::optional<QString> &refresh,
                                  std::chrono::milliseconds delay = 0ms)
{
    // The answer ignores what the request carries, even a wrong refresh token, so a test that
    // cares about the token spent must look at the recorded request. The delay is set per reply
    // and holds the answer back while other events happen.
    return [answer = tokens(access, refresh), delay](const RecordedRequest &) {
        FixtureReply reply = FixtureReply::json(200, answer);
        reply.delay = delay;
        return reply;
    };
}

// A request whose repeat is easy to get wrong: the space in the query shows lost or doubled
// encoding, the Arabic note shows a body sent changed or not at all.
ApiRequest putWithQueryAndBody()
{
    ApiRequest request;
    request.method = "PUT";
    request.path = QStringLiteral("/cards/12/disable");
    request.query.addQueryItem(QStringLiteral("reason"), QStringLiteral("lost card"));
    request.body = ApiBody::fromJson(QJsonObject{{QStringLiteral("note"), QStringLiteral("بطاقة مفقودة")}});
    return request;
}

} // namespace

void TestApiClient::tokenStorage()
{
    Rig rig;
    QCoro::waitFor(rig.api.setTokens(QStringLiteral("a1"), QStringLiteral("r1")));
    QCOMPARE(rig.store->value(kAccess), QStringLiteral("a1"));
    QCOMPARE(rig.store->value(kRefresh), QStringLiteral("r1"));
    // Without a refresh token the stored one stays.
    QCoro::waitFor(rig.api.setTokens(QStringLiteral("a2")));
    QCOMPARE(QCoro::waitFor(rig.api.getAccessToken()), QStringLiteral("a2"));
    QCOMPARE(QCoro::waitFor(rig.api.getRefreshToken()), QStringLiteral("r1"));
    QCoro::waitFor(rig.api.clearTokens());
    QCOMPARE(QCoro::waitFor(rig.api.getAccessToken()), std::nullopt);
    QCOMPARE(QCoro::waitFor(rig.api.getRefreshToken()), std::nullopt);
}

void TestApiClient::withoutTokensRequestsGoBare_data()
{
    QTest::addColumn<QString>("storedAccess");

    QTest::newRow("nothing stored") << QString();
    // An access token without a refresh token: it is sent, but a 401 cannot be refreshed.
    QTest::newRow("access token only") << QStringLiteral("only-access");
}

void TestApiClient::withoutTokensRequestsGoBare()
{
    QFETCH(QString, storedAccess);
    Rig rig;
    if (!storedAccess.isEmpty())
        rig.storeTokens(storedAccess, std::nullopt);
    // No row stores the token "never", so the first answer is a 401 in both.
    rig.server.on("GET", QStringLiteral("/cards"), acceptsOnly(QStringLiteral("never")));
    // This refresh would succeed, so a count of 0 below means that the client did not ask, not
    // that asking failed.
    rig.server.on("POST", QStringLiteral("/admin/auth/refresh"), refreshGives(QStringLiteral("a2"), QStringLiteral("r2")));

    const Outcome outcome = run(rig.api.client().get(QStringLiteral("/cards")));

    QVERIFY(outcome.failure);
    QCOMPARE(toString(outcome.failure->kind()), toString(ApiErrorKind::BadResponse));
    QCOMPARE(outcome.failure->statusCode(), 401);
    const auto sent = rig.server.requests("GET", QStringLiteral("/cards"));
    QCOMPARE(sent.size(), 1);
    if (storedAccess.isEmpty())
        QVERIFY(!sent.first().header("Authorization"));
    else
        QCOMPARE(sent.first().header("Authorization"), bearer(storedAccess));
    QCOMPARE(rig.server.count("POST", QStringLiteral("/admin/auth/refresh")), 0);
    // With no refresh tried, none has failed, so a lone access token outlives its 401.
    QCOMPARE(rig.store->value(kAccess), storedAccess.isEmpty() ? std::nullopt : std::optional<QString>(storedAccess));
}

void TestApiClient::noAuthRequestsNeverCarryTheToken()
{
    Rig rig;
    rig.storeTokens(QStringLiteral("a1"), QStringLiteral("r1"));
    rig.server.on("GET", QStringLiteral("/settings/card-printer-version"),
                  [](const RecordedRequest &) { return FixtureReply::json(401, detail(QStringLiteral("no"))); });
    rig.server.on("POST", QStringLiteral("/admin/auth/refresh"), refreshGives(QStringLiteral("a2"), QStringLiteral("r2")));

    // Both tokens are stored and the refresh route works, so the bare request and the absent
    // refresh can come from noAuth() alone.
    const Outcome outcome =
        run(rig.api.client().get(QStringLiteral("/settings/card-printer-version"), {}, RequestOptions::noAuth()));

    // Sent bare, and its 401 is not refreshed: the tokens stay as they were.
    QVERIFY(outcome.failure);
    QCOMPARE(outcome.failure->statusCode(), 401);
    const auto sent = rig.server.requests("GET", QStringLiteral("/settings/card-printer-version"));
    QCOMPARE(sent.size(), 1);
    QVERIFY(!sent.first().header("Authorization"));
    QCOMPARE(rig.server.count("POST", QStringLiteral("/admin/auth/refresh")), 0);
    QCOMPARE(rig.store->value(kAccess), QStringLiteral("a1"));
    QCOMPARE(rig.store->value(kRefresh), QStringLiteral("r1"));
}

void TestApiClient::refusedRequestIsRefreshedAndRepeated()
{
    Rig rig;
    rig.storeTokens(QStringLiteral("a1"), QStringLiteral("r1"));
    const QJsonObject answer{{QStringLiteral("id"), 12}, {QStringLiteral("status"), QStringLiteral("disabled")}};
    rig.server.on("PUT", QStringLiteral("/cards/12/disable"), acceptsOnly(QStringLiteral("a2"), answer));
    rig.server.on("POST", QStringLiteral("/admin/auth/refresh"), refreshGives(QStringLiteral("a2"), QStringLiteral("r2")));

    const Outcome outcome = run(rig.api.client().send(putWithQueryAndBody()));

    QVERIFY2(outcome.response, outcome.failure ? outcome.failure->what() : qPrintable(outcome.otherError));
    QCOMPARE(outcome.response->statusCode, 200);
    QCOMPARE(outcome.response->data, QJsonValue(answer));

    // One refresh, without a bearer token, spending the stored refresh token.
    const auto refreshes = rig.server.requests("POST", QStringLiteral("/admin/auth/refresh"));
    QCOMPARE(refreshes.size(), 1);
    QVERIFY(!refreshes.first().header("Authorization"));
    // The whole body is compared, so an extra field would fail too; r1 must be sent, since r2
    // exists just as part of the answer.
    QCOMPARE(refreshes.first().json(), QJsonValue(QJsonObject{{kRefresh, QStringLiteral("r1")}}));
    QCOMPARE(rig.store->value(kAccess), QStringLiteral("a2"));
    QCOMPARE(rig.store->value(kRefresh), QStringLiteral("r2"));

    // The repeat is the same request with the new token.
    const auto sent = rig.server.requests("PUT", QStringLiteral("/cards/12/disable"));
    QCOMPARE(sent.size(), 2);
    QCOMPARE(sent.at(0).header("Authorization"), bearer(QStringLiteral("a1")));
    QCOMPARE(sent.at(1).header("Authorization"), bearer(QStringLiteral("a2")));
    // Raw bytes are compared first, so the repeat must not even be serialised differently; the
    // parsed note then proves that both bodies were not equally empty or wrong.
    QCOMPARE(sent.at(1).body, sent.at(0).body);
    QCOMPARE(sent.at(1).json().toObject().value(QStringLiteral("note")).toString(), QStringLiteral("بطاقة مفقودة"));
    QCOMPARE(sent.at(1).query.queryItemValue(QStringLiteral("reason"), QUrl::FullyDecoded), QStringLiteral("lost card"));
}

void TestApiClient::refreshAnswerWithoutRefreshTokenKeepsTheStoredOne()
{
    Rig rig;
    rig.storeTokens(QStringLiteral("a1"), QStringLiteral("r1"));
    rig.server.on("GET", QStringLiteral("/cards"), acceptsOnly(QStringLiteral("a2")));
    rig.server.on("POST", QStringLiteral("/admin/auth/refresh"), refreshGives(QStringLiteral("a2"), std::nullopt));

    const Outcome outcome = run(rig.api.client().get(QStringLiteral("/cards")));

    QVERIFY(outcome.response);
    QCOMPARE(rig.store->value(kAccess), QStringLiteral("a2"));
    QCOMPARE(rig.store->value(kRefresh), QStringLiteral("r1"));
}

// The rows break the refresh at different stages: the status, the content type and JSON, the shape
// of the answer, the access token field and last the store. Each must end alike, since a
// half-usable answer is no better than a refusal.
void TestApiClient::failedRefreshDeletesTokensAndShowsFirst401_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<bool>("storeRefusesWrites");

    const QByteArray json = "application/json";
    QTest::newRow("refresh refused with 401") << 401 << QByteArray(R"({"detail":"refresh token expired"})") << json << false;
    QTest::newRow("server error") << 500 << QByteArray() << json << false;
    QTest::newRow("answer is not JSON") << 200 << QByteArray("<html><body>Bad Gateway</body></html>") << QByteArray("text/html") << false;
    QTest::newRow("answer is a list") << 200 << QByteArray(R"(["a2","r2"])") << json << false;
    QTest::newRow("answer is empty") << 200 << QByteArray() << json << false;
    QTest::newRow("no access token") << 200 << QByteArray(R"({"refresh_token":"r2"})") << json << false;
    QTest::newRow("access token not text") << 200 << QByteArray(R"({"access_token":42,"refresh_token":"r2"})") << json << false;
    // The server did its part here; the new tokens are lost because they cannot be written, and r1
    // may already be spent, so the old pair goes as well.
    QTest::newRow("store refuses the new tokens") << 200 << QByteArray(R"({"access_token":"a2","refresh_token":"r2"})") << json << true;
}

void TestApiClient::failedRefreshDeletesTokensAndShowsFirst401()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, contentType);
    QFETCH(bool, storeRefusesWrites);

    Rig rig;
    rig.storeTokens(QStringLiteral("a1"), QStringLiteral("r1"));
    rig.store->failWrites = storeRefusesWrites;
    rig.server.on("GET", QStringLiteral("/cards"), acceptsOnly(QStringLiteral("a2")));
    rig.server.on("POST", QStringLiteral("/admin/auth/refresh"), [=](const RecordedRequest &) {
        return FixtureReply::text(status, body, contentType);
    });

    const Outcome outcome = run(rig.api.client().get(QStringLiteral("/cards")));

    QVERIFY2(outcome.failure, qPrintable(outcome.otherError));
    QCOMPARE(toString(outcome.failure->kind()), toString(ApiErrorKind::BadResponse));
    QCOMPARE(outcome.failure->statusCode(), 401);
    QCOMPARE(outcome.failure->request().path, QStringLiteral("/cards"));
    QCOMPARE(outcome.failure->request().header("Authorization"), bearer(QStringLiteral("a1")));
    // The refresh is tried once and never refreshed itself; nothing is repeated.
    QCOMPARE(rig.server.count("POST", QStringLiteral("/admin/auth/refresh")), 1);
    QCOMPARE(rig.server.count("GET", QStringLiteral("/cards")), 1);
    QCOMPARE(rig.store->value(kAccess), std::nullopt);
    QCOMPARE(rig.store->value(kRefresh), std::nullopt);

    // Later requests go without a token and cause no refresh.
    rig.store->failWrites = false;
    const Outcome later = run(rig.api.client().get(QStringLiteral("/cards")));
    QVERIFY(later.failure);
    QVERIFY(!rig.server.requests("GET", QStringLiteral("/cards")).last().header("Authorization"));
    QCOMPARE(rig.server.count("POST", QStringLiteral("/admin/auth/refresh")), 1);
}

void TestApiClient::failedRepeatShowsFirst401()
{
    Rig rig;
    rig.storeTokens(QStringLiteral("a1"), QStringLiteral("r1"));
    // Each answer has its own status and text, so the checks can tell which of the two failures
    // reached the caller: 401 "expired" from the first, not 500 from the repeat.
    rig.server.on("GET", QStringLiteral("/cards"), [](const RecordedRequest &request) {
        if (request.header("Authorization") == bearer(QStringLiteral("a2")))
            return FixtureReply::json(500, detail(QStringLiteral("database is down")));
        return FixtureReply::json(401, detail(QStringLiteral("expired")));
    });
    rig.server.on("POST", QStringLiteral("/admin/auth/refresh"), refreshGives(QStringLiteral("a2"), QStringLiteral("r2")));

    const Outcome outcome = run(rig.api.client().get(QStringLiteral("/cards")));

    QVERIFY(outcome.failure);
    QCOMPARE(outcome.failure->statusCode(), 401);
    QCOMPARE(outcome.failure->response()->data, QJsonValue(detail(QStringLiteral("expired"))));
    QCOMPARE(rig.server.count("GET", QStringLiteral("/cards")), 2);
    // The refresh itself worked, so its tokens stay for the next attempt.
    QCOMPARE(rig.store->value(kAccess), QStringLiteral("a2"));
    QCOMPARE(rig.store->value(kRefresh), QStringLiteral("r2"));
}

void TestApiClient::serverThatKeepsRefusingCausesOneRefresh()
{
    Rig rig;
    rig.storeTokens(QStringLiteral("a1"), QStringLiteral("r1"));
    rig.server.on("GET", QStringLiteral("/cards"), acceptsOnly(QStringLiteral("never")));
    // Shared, because the server keeps the handler, and atomic, so that the count holds even if
    // handlers run on another thread.
    auto issued = std::make_shared<std::atomic<int>>(0);
    rig.server.on("POST", QStringLiteral("/admin/auth/refresh"), [issued](const RecordedRequest &) {
        // Each refresh hands out a fresh pair: n = 1 gives a2 and r2, n = 2 gives a3 and r3. A
        // client that repeated as long as the token changed would loop here.
        const int n = ++*issued;
        return FixtureReply::json(200, tokens(QStringLiteral("a%1").arg(n + 1), QStringLiteral("r%1").arg(n + 1)));
    });

    const Outcome outcome = run(rig.api.client().get(QStringLiteral("/cards")));

    QVERIFY(outcome.failure);
    QCOMPARE(outcome.failure->statusCode(), 401);
    QCOMPARE(outcome.failure->request().header("Authorization"), bearer(QStringLiteral("a1")));
    QCOMPARE(rig.server.count("POST", QStringLiteral("/admin/auth/refresh")), 1);
    QCOMPARE(rig.server.count("GET", QStringLiteral("/cards")), 2);

    // The next call gets its own single refresh, no more.
    run(rig.api.client().get(QStringLiteral("/cards")));
    // The second call starts with the stored a2, is refused, spends r2 for a3 and is refused
    // again: one more refresh and two more GETs, 2 + 2 = 4.
    QCOMPARE(rig.server.count("POST", QStringLiteral("/admin/auth/refresh")), 2);
    QCOMPARE(rig.server.count("GET", QStringLiteral("/cards")), 4);
}

void TestApiClient::simultaneous401sShareOneRefresh()
{
    Rig rig;
    rig.storeTokens(QStringLiteral("a1"), QStringLiteral("r1"));
    rig.server.on("GET", QStringLiteral("/cards"), acceptsOnly(QStringLiteral("a2")));
    rig.server.on("GET", QStringLiteral("/users"), acceptsOnly(QStringLiteral("a2")));
    // The refresh is slow enough for every other 401 to arrive while it runs.
    rig.server.on("POST", QStringLiteral("/admin/auth/refresh"),
                  refreshGives(QStringLiteral("a2"), QStringLiteral("r2"), 500ms));

    constexpr int kRequests = 5;
    std::vector<QCoro::Task<Outcome>> tasks;
    // A QCoro task starts when it is created, so all five requests are under way before the first
    // one is waited for. i = 0, 2, 4 ask for /cards and 1, 3 for /users, which shows that the
    // refresh is shared across paths.
    for (int i = 0; i < kRequests; ++i)
        tasks.push_back(capture(rig.api.client().get(i % 2 ? QStringLiteral("/users") : QStringLiteral("/cards"))));
    for (auto &task : tasks) {
        const Outcome outcome = QCoro::waitFor(task);
        QVERIFY2(outcome.response, outcome.failure ? outcome.failure->what() : qPrintable(outcome.otherError));
        QCOMPARE(outcome.response->statusCode, 200);
    }

    QCOMPARE(rig.server.count("POST", QStringLiteral("/admin/auth/refresh")), 1);
    // Each of the 5 requests is sent twice, with a1 and then a2: 2 * 5 = 10 in total, whatever the
    // split between the paths.
    QCOMPARE(rig.server.count("GET", QStringLiteral("/cards")) + rig.server.count("GET", QStringLiteral("/users")),
             2 * kRequests);
    QCOMPARE(rig.store->value(kAccess), QStringLiteral("a2"));
    QCOMPARE(rig.store->value(kRefresh), QStringLiteral("r2"));
}

void TestApiClient::failingRefreshKeepsNewerTokens()
{
    Rig rig;
    rig.storeTokens(QStringLiteral("a1"), QStringLiteral("r1"));
    // Accepts the newer a3, so the 401 checked below also shows that the request is not repeated
    // with the newer token after the refresh fails.
    rig.server.on("GET", QStringLiteral("/cards"), acceptsOnly(QStringLiteral("a3")));
    auto refreshArrived = std::make_shared<std::atomic<bool>>(false);
    rig.server.on("POST", QStringLiteral("/admin/auth/refresh"), [refreshArrived](const RecordedRequest &) {
        *refreshArrived = true;
        FixtureReply reply = FixtureReply::json(401, detail(QStringLiteral("refresh token revoked")));
        // Keeps the answer back long enough for the 5 ms timer to see the flag and change the
        // store first.
        reply.delay = 500ms;
        return reply;
    });

    // While the doomed refresh is on its way, the admin logs in again and new tokens are stored.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &rig.api, [&] {
        // Changing the store sooner could let the client pick up r3 for its own refresh, and the
        // test would no longer cover a change in mid-flight.
        if (!*refreshArrived)
            return;
        poll.stop();
        // Written past the client, with neither setTokens() nor beginSession(), so the client can
        // learn of it just from the store: it has to look there again before it deletes.
        rig.store->values.insert(kAccess, QStringLiteral("a3"));
        rig.store->values.insert(kRefresh, QStringLiteral("r3"));
    });
    poll.start(5ms);
    const Outcome outcome = run(rig.api.client().get(QStringLiteral("/cards")));

    QVERIFY(outcome.failure);
    QCOMPARE(outcome.failure->statusCode(), 401);
    QCOMPARE(rig.server.count("POST", QStringLiteral("/admin/auth/refresh")), 1);
    QCOMPARE(rig.store->value(kAccess), QStringLiteral("a3"));
    QCOMPARE(rig.store->value(kRefresh), QStringLiteral("r3"));
}

void TestApiClient::uploadPhotoResult_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("fileName");
    // The type follows the file name, not the bytes: the test sends the same image each time, yet
    // expects image/png for .png and application/octet-stream for an unknown or missing extension.
    QTest::addColumn<QByteArray>("partType");
    QTest::addColumn<bool>("expected");

    QTest::newRow("200 jpg") << 200 << QStringLiteral("photo_7.jpg") << QByteArray("image/jpeg") << true;
    // Another success status still counts as a failed upload: among these rows the result is true
    // for 200 alone.
    QTest::newRow("201 is not 200") << 201 << QStringLiteral("photo_7.jpg") << QByteArray("image/jpeg") << false;
    QTest::newRow("204 is not 200") << 204 << QStringLiteral("photo_7.jpg") << QByteArray("image/jpeg") << false;
    QTest::newRow("png") << 200 << QStringLiteral("photo_7.png") << QByteArray("image/png") << true;
    QTest::newRow("unknown extension") << 200 << QStringLiteral("photo_7.zzq") << QByteArray("application/octet-stream") << true;
    QTest::newRow("no extension") << 200 << QStringLiteral("photo_7") << QByteArray("application/octet-stream") << true;
    QTest::newRow("server error") << 500 << QStringLiteral("photo_7.jpg") << QByteArray("image/jpeg") << false;
    QTest::newRow("too large") << 413 << QStringLiteral("photo_7.jpg") << QByteArray("image/jpeg") << false;
}

void TestApiClient::uploadPhotoResult()
{
    QFETCH(int, status);
    QFETCH(QString, fileName);
    QFETCH(QByteArray, partType);
    QFETCH(bool, expected);

    Rig rig;
    rig.storeTokens(QStringLiteral("a1"), QStringLiteral("r1"));
    rig.server.on("POST", QStringLiteral("/users/7/photo"), [status](const RecordedRequest &) {
        return status == 204 ? FixtureReply::text(204, {}) : FixtureReply::json(status, QJsonObject{{QStringLiteral("id"), 7}});
    });
    // Bytes that are not text, with a zero and a CR LF that a careless body writer would mangle.
    static const char data[] = "\xFF\xD8\xFF\xE0\x00\x10JFIF\r\n--boundary\r\n\x00\xFF\xD9";
    // The length is given because the data holds zeros: without it the array would end before the
    // first zero, after 4 bytes. sizeof counts the closing terminator too, so 28 - 1 = 27 bytes
    // are sent.
    const QByteArray image(data, sizeof(data) - 1);

    const bool uploaded = QCoro::waitFor(rig.api.uploadPhoto(7, image, fileName));

    QCOMPARE(uploaded, expected);
    const auto sent = rig.server.requests("POST", QStringLiteral("/users/7/photo"));
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent.first().header("Authorization"), bearer(QStringLiteral("a1")));
    QVERIFY(sent.first().header("Content-Type").value_or(QByteArray()).startsWith("multipart/form-data; boundary="));
    QCOMPARE(sent.first().parts.size(), 1);
    const RecordedPart &part = sent.first().parts.first();
    QCOMPARE(part.name, QStringLiteral("photo"));
    QCOMPARE(part.fileName, fileName);
    QCOMPARE(part.contentType, partType);
    QCOMPARE(part.content, image);
}

void TestApiClient::uploadRepeatedAfterRefreshResendsItsBody()
{
    Rig rig;
    rig.storeTokens(QStringLiteral("a1"), QStringLiteral("r1"));
    rig.server.on("POST", QStringLiteral("/users/7/photo"), acceptsOnly(QStringLiteral("a2")));
    rig.server.on("POST", QStringLiteral("/admin/auth/refresh"), refreshGives(QStringLiteral("a2"), QStringLiteral("r2")));
    // 40000 + 3 = 40003 bytes. The tail starts with a zero, so its length must be given, or it
    // would be empty.
    const QByteArray image = QByteArray(40000, 'x') + QByteArray("\x00\xFF\xD9", 3);

    QVERIFY(QCoro::waitFor(rig.api.uploadPhoto(7, image, QStringLiteral("photo_7.jpg"))));

    const auto sent = rig.server.requests("POST", QStringLiteral("/users/7/photo"));
    QCOMPARE(sent.size(), 2);
    QCOMPARE(sent.at(1).header("Authorization"), bearer(QStringLiteral("a2")));
    // Both copies are checked, as a body used up by the first send would arrive short or empty in
    // the second.
    for (const RecordedRequest &request : sent) {
        QCOMPARE(request.parts.size(), 1);
        QCOMPARE(request.parts.first().name, QStringLiteral("photo"));
        QCOMPARE(request.parts.first().fileName, QStringLiteral("photo_7.jpg"));
        QCOMPARE(request.parts.first().content, image);
    }
}

void TestApiClient::tokensChangedOnEveryStoreChange_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("refusedWrite");
    QTest::addColumn<QString>("refusedRemove");
    QTest::addColumn<std::optional<QString>>("access");
    QTest::addColumn<std::optional<QString>>("refresh");

    // A typed variable, because Qt Test checks each value against its column's type and a plain
    // std::nullopt has a type of its own.
    const std::optional<QString> none;
    QTest::newRow("both tokens stored") << "store" << QString() << QString() << std::optional(QStringLiteral("a2"))
                                        << std::optional(QStringLiteral("r2"));
    // The access token is written, the refresh token refused: the store has changed all the same.
    QTest::newRow("refresh token refused after the access token") << "store" << kRefresh << QString()
                                                                  << std::optional(QStringLiteral("a2"))
                                                                  << std::optional(QStringLiteral("r1"));
    QTest::newRow("refresh stores new tokens") << "refresh" << QString() << QString() << std::optional(QStringLiteral("a2"))
                                               << std::optional(QStringLiteral("r2"));
    QTest::newRow("failed refresh deletes the tokens") << "failed refresh" << QString() << QString() << none << none;
    QTest::newRow("both tokens deleted") << "clear" << QString() << QString() << none << none;
    // Refusing one key must not keep the other: a1 stays, but r1 is deleted. The next row refuses
    // the other way round.
    QTest::newRow("access token deletion refused") << "clear" << QString() << kAccess
                                                   << std::optional(QStringLiteral("a1")) << none;
    QTest::newRow("refresh token deletion refused") << "clear" << QString() << kRefresh << none
                                                    << std::optional(QStringLiteral("r1"));
}

void TestApiClient::tokensChangedOnEveryStoreChange()
{
    // Whatever keeps a copy of the access token (the thumbnail addresses) reads it again on this
    // signal, so it must come whenever the store changed, even in part.
    QFETCH(QString, change);
    QFETCH(QString, refusedWrite);
    QFETCH(QString, refusedRemove);
    QFETCH(std::optional<QString>, access);
    QFETCH(std::optional<QString>, refresh);

    Rig rig;
    rig.storeTokens(QStringLiteral("a1"), QStringLiteral("r1"));
    rig.store->refuseWriteOf = refusedWrite;
    rig.store->refuseRemoveOf = refusedRemove;
    rig.server.on("GET", QStringLiteral("/cards"), acceptsOnly(QStringLiteral("a2")));
    if (change == QLatin1String("failed refresh"))
        rig.server.on("POST", QStringLiteral("/admin/auth/refresh"),
                      [](const RecordedRequest &) { return FixtureReply::json(401, detail(QStringLiteral("revoked"))); });
    else
        rig.server.on("POST", QStringLiteral("/admin/auth/refresh"), refreshGives(QStringLiteral("a2"), QStringLiteral("r2")));
    QSignalSpy changed(&rig.api, &ApiClient::tokensChanged);

    // The captures of a lambda coroutine live in the lambda object, not in the coroutine frame, so
    // attempt is a named variable that outlives the task.
    const auto attempt = [&]() -> QCoro::Task<QString> {
        try {
            // The last branch serves both refresh rows. capture() swallows the 401 of a failed
            // refresh, so the error text stays empty there and is filled just for a refused write
            // or deletion.
            if (change == QLatin1String("store"))
                co_await rig.api.setTokens(QStringLiteral("a2"), QStringLiteral("r2"));
            else if (change == QLatin1String("clear"))
                co_await rig.api.clearTokens();
            else
                co_await capture(rig.api.client().get(QStringLiteral("/cards")));
        } catch (const std::exception &e) {
            co_return QString::fromUtf8(e.what());
        }
        co_return QString();
    };
    const QString error = QCoro::waitFor(attempt());

    // A partly failed change is reported to the caller as well as announced: an error is expected
    // exactly in the rows that refuse a key.
    QCOMPARE(error.isEmpty(), refusedWrite.isEmpty() && refusedRemove.isEmpty());
    QCOMPARE(rig.store->value(kAccess), access);
    QCOMPARE(rig.store->value(kRefresh), refresh);
    QVERIFY2(changed.count() >= 1, "the change of the stored tokens was not announced");
}

void TestApiClient::refreshOvertakenByANewSessionStoresNothing_data()
{
    QTest::addColumn<bool>("loginAgain");
    QTest::newRow("logout") << false;
    QTest::newRow("another login") << true;
}

void TestApiClient::refreshOvertakenByANewSessionStoresNothing()
{
    QFETCH(bool, loginAgain);
    Rig rig;
    rig.storeTokens(QStringLiteral("a1"), QStringLiteral("r1"));
    rig.server.on("GET", QStringLiteral("/cards"), acceptsOnly(QStringLiteral("never")));
    auto refreshArrived = std::make_shared<std::atomic<bool>>(false);
    rig.server.on("POST", QStringLiteral("/admin/auth/refresh"), [refreshArrived](const RecordedRequest &) {
        *refreshArrived = true;
        // The refresh itself succeeds, so what keeps a2 and r2 out of the store is that the
        // session has changed, not an error.
        FixtureReply reply = FixtureReply::json(200, tokens(QStringLiteral("a2"), QStringLiteral("r2")));
        reply.delay = 500ms;
        return reply;
    });

    // While the refresh is on its way, the session ends: a logout, or another admin's login.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &rig.api, [&] {
        if (!*refreshArrived)
            return;
        poll.stop();
        // Unlike in failingRefreshKeepsNewerTokens(), the client is told of the change:
        // beginSession() comes first, then the new tokens or the deletion, while the old refresh
        // is still open.
        rig.api.beginSession();
        // Started without waiting: this runs inside the event loop of run(), and a waitFor() here
        // would nest a second loop in it. The callbacks are empty because nothing is left to do
        // when the task ends.
        if (loginAgain)
            QCoro::connect(rig.api.setTokens(QStringLiteral("b1"), QStringLiteral("s1")), &rig.api, [] { });
        else
            QCoro::connect(rig.api.clearTokens(), &rig.api, [] { });
    });
    poll.start(5ms);
    const Outcome outcome = run(rig.api.client().get(QStringLiteral("/cards")));

    QVERIFY(outcome.failure);
    QCOMPARE(outcome.failure->statusCode(), 401);
    QCOMPARE(rig.server.count("POST", QStringLiteral("/admin/auth/refresh")), 1);
    // Not repeated with the newer session's token either.
    QCOMPARE(rig.server.count("GET", QStringLiteral("/cards")), 1);
    // After a logout a late answer must not bring tokens back, and after another login a2 must not
    // replace b1, which would mix two sessions.
    QCOMPARE(rig.store->value(kAccess), loginAgain ? std::optional(QStringLiteral("b1")) : std::nullopt);
    QCOMPARE(rig.store->value(kRefresh), loginAgain ? std::optional(QStringLiteral("s1")) : std::nullopt);
}

QTEST_GUILESS_MAIN(TestApiClient)
#include "test_api_client.moc"
