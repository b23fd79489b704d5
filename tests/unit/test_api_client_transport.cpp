/*
 * Runs a set of Qt tests that start a server on this computer, point an API client at it, send a
 * request and check both the caller's outcome and, where it matters, what the server received.
 * Most tests build a ready client through clientFor and send the request through run, which turns
 * the coroutine's result or its ApiException into an Outcome. The tests for bad answers go through
 * loadAdmin instead, so that reading the record and wording the message are covered too. Two tests
 * check only how the configuration is resolved, and the last starts the real program. Each test
 * makes its own server and client, so the tests share only constants and the process environment.
 */
#include "core/network/api_client.h"
#include "core/network/error_handler.h"
#include "core/utils/json_reader.h"
#include "data/models/admin_model.h"

#include "support/devserver_process.h"
#include "support/http_fixture.h"
#include "support/memory_store.h"

#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>

using namespace std::chrono_literals;

// What the client does with the wire itself: time-outs, certificates, refused connections,
// answers that are not what a caller expects, encodings and addresses. Failures must reach the
// caller as the right kind and the right Arabic message, never as a crash.
class TestApiClientTransport : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs these slots in the order declared. A slot whose name ends in _data is not a
    // test itself: it fills the table of rows for the slot of the same name, which then runs once
    // for each row.
    void receiveTimeout();
    void untrustedCertificateFailsTrustedOneWorks();
    void certificateFileFromCommandLineAndEnvironment();
    void refusedConnection();
    void badAnswersBecomeMessages_data();
    void badAnswersBecomeMessages();
    void formBodyKeepsEveryCharacter();
    void addressesAndDefaultHeaders();
    void rawBytesResponse();
    void initRunsOnce();
    void redirectsStayWithinTheirOrigin_data();
    void redirectsStayWithinTheirOrigin();
    void answerSizeIsCapped_data();
    void answerSizeIsCapped();
    void tricklingAnswerMeetsTheOverallDeadline();
    void answerCutShortIsAFailure();
    void clientGoneWithARequestOut();
    void plainHttpOnlyForLoopback_data();
    void plainHttpOnlyForLoopback();
    void startUpRefusesPlainHttpToAnotherComputer();
};

namespace {

// The end of one request, held as a value. Exactly one of the two members is set once capture has
// finished, so a test checks the one it expects before it dereferences it.
struct Outcome
{
    std::optional<ApiResponse> response;
    std::optional<ApiException> failure;
};

// Moves an ApiException out of the coroutine and into a value, because the QVERIFY and QCOMPARE
// macros return from the enclosing function and so belong in the test itself. Only ApiException is
// caught: another exception type still travels on to whoever awaits the task. The task is taken by
// value so that it lives in this coroutine's frame for as long as it is awaited.
QCoro::Task<Outcome> capture(QCoro::Task<ApiResponse> task)
{
    Outcome outcome;
    try {
        outcome.response = co_await std::move(task);
    } catch (const ApiException &e) {
        outcome.failure = e;
    }
    co_return outcome;
}

// Blocks the test while a local event loop keeps turning, so network events and timers are still
// handled. A test that must act while the request is out uses capture directly.
Outcome run(QCoro::Task<ApiResponse> task)
{
    return QCoro::waitFor(capture(std::move(task)));
}

// Hands back a client that has already been through init, since client() throws before that. The
// default store is made afresh for each call, so no token passes from one test to another. The
// overall deadline of a request is receive plus deadlineMargin, 35 s by default, which a test
// lowers when it wants to see a time-out.
std::unique_ptr<ApiClient> clientFor(const QUrl &base, const QString &caFile = {},
                                     std::chrono::milliseconds receive = 5s,
                                     std::shared_ptr<MemoryStore> store = std::make_shared<MemoryStore>(),
                                     std::chrono::milliseconds deadlineMargin = 30s)
{
    auto api = std::make_unique<ApiClient>(std::move(store));
    ServerConfig config;
    config.apiBaseUrl = base;
    config.caCertificateFile = caFile;
    QCoro::waitFor(api->init(config, 5s, receive, deadlineMargin));
    return api;
}

// What a controller does with an answer: read the record, and turn any failure into a message.
QCoro::Task<QString> loadAdmin(ApiClient &api)
{
    // The request and the reading of the record share one try block, and the catch takes the
    // common base class, so a transport failure and a malformed record both end as a message.
    // Success is marked with "ok " so that a test can tell a user name from an error text.
    try {
        const ApiResponse response = co_await api.client().get(QStringLiteral("/admin/auth/me"));
        const AdminModel admin =
            AdminModel::fromJson(JsonReader::requireObject(response.data, QStringLiteral("AdminModel")));
        co_return QStringLiteral("ok ") + admin.username;
    } catch (const std::exception &e) {
        co_return ErrorHandler::handle(e);
    }
}

// A marker for the data table, not a message a user sees. badAnswersBecomeMessages recognises it
// and looks for the model's name in the text instead of comparing the whole.
const QString kParseFailure = QStringLiteral("parse");
const QString kTimeoutMessage = QStringLiteral("انتهت مهلة الاتصال. تحقق من الشبكة والخادم.");
const QString kNoConnectionMessage = QStringLiteral("لا يوجد اتصال بالشبكة.");
const QString kUnexpectedMessage = QStringLiteral("حدث خطأ غير متوقع. تحقق من اتصالك.");
// The 64-bit type matters: products such as 64 * kMiB must have the type of the qint64 column they
// are streamed into, because Qt Test checks each value's type against its column.
constexpr qint64 kMiB = 1024 * 1024;

} // namespace

void TestApiClientTransport::receiveTimeout()
{
    DevServerProcess server;
    QVERIFY(server.start());
    // The delay sits between the two limits used below: 1500 ms is longer than the client's 500
    // ms, so the first request fails, and shorter than the 5 s of the patient one, so the same
    // path then succeeds.
    server.setLatency(1500);

    auto api = clientFor(server.baseUrl(), {}, 500ms);
    const QString path = QStringLiteral("/settings/card-printer-version");
    const Outcome late = run(api->client().get(path, {}, RequestOptions::noAuth()));
    QVERIFY(late.failure);
    // Kinds are compared as text so that a mismatch prints something readable.
    QCOMPARE(toString(late.failure->kind()), toString(ApiErrorKind::ReceiveTimeout));
    QCOMPARE(ErrorHandler::handle(*late.failure), kTimeoutMessage);

    // A request may wait longer than the client's default (the photo download does).
    RequestOptions patient = RequestOptions::noAuth();
    patient.receiveTimeout = 5s;
    const Outcome waited = run(api->client().get(path, {}, patient));
    // The message is chosen with a condition because failure is empty when the request succeeded,
    // and an empty optional must not be dereferenced.
    QVERIFY2(waited.response, waited.failure ? waited.failure->what() : "");
    QCOMPARE(waited.response->statusCode, 200);
    server.setLatency(0);
}

void TestApiClientTransport::untrustedCertificateFailsTrustedOneWorks()
{
    DevServerProcess server;
    DevServerProcess::Options options;
    options.https = true;
    QVERIFY(server.start(options));
    QCOMPARE(server.baseUrl().scheme(), QStringLiteral("https"));
    const QString path = QStringLiteral("/settings/card-printer-version");

    // The self-signed certificate is not trusted: never ignored, always the certificate kind.
    auto untrusting = clientFor(server.baseUrl());
    const Outcome refused = run(untrusting->client().get(path, {}, RequestOptions::noAuth()));
    QVERIFY(refused.failure);
    QCOMPARE(toString(refused.failure->kind()), toString(ApiErrorKind::BadCertificate));
    QCOMPARE(ErrorHandler::handle(*refused.failure), QStringLiteral("شهادة الأمان غير صالحة."));

    // Same server, same path: only the certificate file differs from the refused request, so the
    // success can come from nothing else.
    auto trusting = clientFor(server.baseUrl(), server.caCertificateFile());
    const Outcome accepted = run(trusting->client().get(path, {}, RequestOptions::noAuth()));
    QVERIFY2(accepted.response, accepted.failure ? accepted.failure->what() : "");
    QCOMPARE(accepted.response->statusCode, 200);

    // Trusting one extra certificate does not make the client trust everything: a file that holds
    // no certificate leaves the server untrusted.
    QTemporaryFile notACertificate;
    QVERIFY(notACertificate.open());
    notACertificate.write("not a certificate\n");
    // Closing flushes the text to disk, where the client can read it. The file itself stays until
    // notACertificate goes out of scope, so its name remains valid for the client below.
    notACertificate.close();
    // This has to be registered before the client is made, because it only covers messages that
    // come later. It is also a check: Qt Test fails the test if the expected warning never
    // appears.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("no certificate could be read")));
    auto misconfigured = clientFor(server.baseUrl(), notACertificate.fileName());
    const Outcome stillRefused = run(misconfigured->client().get(path, {}, RequestOptions::noAuth()));
    QVERIFY(stillRefused.failure);
    QCOMPARE(toString(stillRefused.failure->kind()), toString(ApiErrorKind::BadCertificate));
}

void TestApiClientTransport::certificateFileFromCommandLineAndEnvironment()
{
    const QString app = QStringLiteral("tesseladmin");
    const QString base = QStringLiteral("https://club.example/api/v1");
    // Both variables are set before the first resolve, so that the command line has something to
    // win against. Without them the first half would show only that arguments are read, not that
    // they take precedence.
    qputenv(ServerConfig::kCaFileEnv, "/from/environment.pem");
    qputenv(ServerConfig::kBaseUrlEnv, "https://env.example/api/v1");

    // The two options are written in the two accepted forms, one with the value as the next
    // argument and one joined with an equals sign.
    ServerConfig fromArguments = ServerConfig::resolve(
        {app, QStringLiteral("--api-base-url"), base, QStringLiteral("--ca-certificate=/from/arguments.pem")});
    QCOMPARE(fromArguments.apiBaseUrl, QUrl(base));
    QCOMPARE(fromArguments.caCertificateFile, QStringLiteral("/from/arguments.pem"));

    ServerConfig fromEnvironment = ServerConfig::resolve({app});
    QCOMPARE(fromEnvironment.apiBaseUrl, QUrl(QStringLiteral("https://env.example/api/v1")));
    QCOMPARE(fromEnvironment.caCertificateFile, QStringLiteral("/from/environment.pem"));

    // The environment belongs to the whole process. A value left here would reach the later tests
    // that call resolve, and the program started by the last test, which inherits this
    // environment.
    qunsetenv(ServerConfig::kCaFileEnv);
    qunsetenv(ServerConfig::kBaseUrlEnv);
}

void TestApiClientTransport::refusedConnection()
{
    // Declared outside the block because the address must outlive the fixture that supplied it.
    // Once the block ends nobody listens on that port, so connecting to it is refused.
    QUrl closed;
    {
        HttpFixture gone; // take a free port, then close it
        closed = gone.baseUrl();
    }
    auto api = clientFor(closed);
    const Outcome outcome = run(api->client().get(QStringLiteral("/users")));
    QVERIFY(outcome.failure);
    QCOMPARE(toString(outcome.failure->kind()), toString(ApiErrorKind::ConnectionError));
    // No answer ever arrived, so the failure must carry no response. That separates this case from
    // a server that answered with an error status.
    QVERIFY(!outcome.failure->response());
    QCOMPARE(ErrorHandler::handle(*outcome.failure), QStringLiteral("لا يوجد اتصال بالشبكة."));
}

void TestApiClientTransport::badAnswersBecomeMessages_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QString>("expected");

    // The byte values are wrapped in QByteArray because a bare string literal streamed into a row
    // becomes a QString, which would not match the column type.
    const QByteArray json = "application/json";
    const QByteArray html = "<!DOCTYPE html><html><head><title>502 Bad Gateway</title></head>"
                            "<body><center><h1>502 Bad Gateway</h1></center><hr><center>nginx</center></body></html>";
    // The expected texts show how a message is chosen. A JSON "detail" text is shown as it stands
    // (the 403 row), while a status such as 404 or 500 without one gets a fixed sentence. Another
    // status, here 502, gets a general sentence with its number, and the page's HTML is never
    // shown.
    QTest::newRow("html error page") << 502 << html << QByteArray("text/html") << QStringLiteral("حدث خطأ (502).");
    QTest::newRow("html page with 200") << 200 << html << QByteArray("text/html") << kParseFailure;
    QTest::newRow("empty 500") << 500 << QByteArray() << json << QStringLiteral("خطأ في الخادم. حاول مرة أخرى لاحقًا.");
    QTest::newRow("empty 200") << 200 << QByteArray() << json << kParseFailure;
    QTest::newRow("truncated JSON") << 200 << QByteArray(R"({"id": 1, "username": "adm)") << json << kParseFailure;
    QTest::newRow("JSON list") << 200 << QByteArray(R"([{"id":1}])") << json << kParseFailure;
    QTest::newRow("JSON null") << 200 << QByteArray("null") << json << kParseFailure;
    QTest::newRow("JSON text") << 200 << QByteArray(R"("admin")") << json << kParseFailure;
    QTest::newRow("wrong kind of field") << 200 << QByteArray(R"({"id":"seven","username":"admin"})") << json << kParseFailure;
    QTest::newRow("permissions not an object")
        << 200 << QByteArray(R"({"id":1,"username":"admin","permissions":["cards_add"]})") << json << kParseFailure;
    // The body contains the word detail but is not JSON, so it must not be used as the message;
    // the fixed sentence for 404 is expected instead.
    QTest::newRow("detail on a text body") << 404 << QByteArray(R"(detail: not found)") << QByteArray("text/plain")
                                           << QStringLiteral("الصفحة المطلوبة غير موجودة.");
    QTest::newRow("detail as text") << 403 << QByteArray(R"({"detail":"الحساب معطل"})") << json
                                    << QStringLiteral("الحساب معطل");
    // A field the model does not know must not spoil a record that is otherwise valid.
    QTest::newRow("valid record") << 200 << QByteArray(R"({"id":1,"username":"admin","extra":[1,2]})") << json
                                  << QStringLiteral("ok admin");
}

void TestApiClientTransport::badAnswersBecomeMessages()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, contentType);
    QFETCH(QString, expected);

    HttpFixture server;
    server.on("GET", QStringLiteral("/admin/auth/me"),
              [=](const RecordedRequest &) { return FixtureReply::text(status, body, contentType); });
    auto api = clientFor(server.baseUrl());

    const QString message = QCoro::waitFor(loadAdmin(*api));

    // The full wording depends on what was wrong with the record, so only the model's name, which
    // loadAdmin passes to the reader, is required.
    if (expected == kParseFailure) {
        // The record reader's own Arabic explanation.
        QVERIFY2(message.contains(QStringLiteral("AdminModel")), qPrintable(message));
        QVERIFY(!message.startsWith(QStringLiteral("ok")));
    } else {
        QCOMPARE(message, expected);
    }
}

void TestApiClientTransport::formBodyKeepsEveryCharacter()
{
    HttpFixture server;
    // The outcome of this login is ignored; only the request that reached the server counts. The
    // single request checked below also shows that a 401 on this path is not answered by sending
    // the login again.
    server.on("POST", QStringLiteral("/admin/auth/login"), [](const RecordedRequest &) {
        return FixtureReply::json(401, QJsonObject{{QStringLiteral("detail"), QStringLiteral("no")}});
    });
    auto api = clientFor(server.baseUrl());
    // Characters with a meaning in a form body, in the address, and outside ASCII.
    const QString password = QStringLiteral("a+b c&d=e%20f?g#h/ك٣");
    const QString username = QStringLiteral("سارة.admin+1");
    run(api->client().post(QStringLiteral("/admin/auth/login"),
                           ApiBody::form({{QStringLiteral("username"), username}, {QStringLiteral("password"), password}})));

    const auto sent = server.requests("POST", QStringLiteral("/admin/auth/login"));
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent.first().header("Content-Type"), QByteArray("application/x-www-form-urlencoded"));
    // The server's form reader keeps no order, so compare the fields sorted.
    auto fields = sent.first().formFields;
    std::sort(fields.begin(), fields.end());
    QCOMPARE(fields,
             (QList<QPair<QString, QString>>{{QStringLiteral("password"), password}, {QStringLiteral("username"), username}}));
}

void TestApiClientTransport::addressesAndDefaultHeaders()
{
    HttpFixture server;
    server.on("GET", QStringLiteral("/users"), [](const RecordedRequest &) { return FixtureReply::json(200, QJsonObject{}); });

    // A base address written with a trailing slash joins the same way.
    QUrl base = server.baseUrl();
    // With a base ending in "/api/v1/" and a path starting with "/users", plain joining would give
    // "/api/v1//users", which the handler registered above would not match.
    base.setPath(base.path() + QLatin1Char('/'));
    auto api = clientFor(base);
    QUrlQuery query;
    // The "&" inside the value must travel escaped, otherwise the search would end after the name
    // and " co" would become a parameter of its own.
    query.addQueryItem(QStringLiteral("search"), QStringLiteral("محمد & co"));
    query.addQueryItem(QStringLiteral("page"), QStringLiteral("2"));
    const Outcome outcome = run(api->client().get(QStringLiteral("/users"), query));
    QVERIFY2(outcome.response, outcome.failure ? outcome.failure->what() : "");

    const auto sent = server.requests("GET", QStringLiteral("/users"));
    QCOMPARE(sent.size(), 1);
    // FullyDecoded is needed because the default form may leave a delimiter such as "&" in its
    // escaped form, and the comparison would then fail on a correct request.
    QCOMPARE(sent.first().query.queryItemValue(QStringLiteral("search"), QUrl::FullyDecoded), QStringLiteral("محمد & co"));
    QCOMPARE(sent.first().query.queryItemValue(QStringLiteral("page")), QStringLiteral("2"));
    QCOMPARE(sent.first().header("Accept"), QByteArray("application/json"));
    // In the token "t+k/n=" the three special characters must become %2B, %2F and %3D. The address
    // is also built from the base with the trailing slash, yet has a single slash before "users".
    QCOMPARE(api->thumbnailUrl(7, QStringLiteral("t+k/n=")).toString(QUrl::FullyEncoded),
             server.baseUrl().toString() + QStringLiteral("/users/7/photo?thumbnail=true&token=t%2Bk%2Fn%3D"));
}

void TestApiClientTransport::rawBytesResponse()
{
    HttpFixture server;
    static const char data[] = "\xFF\xD8\xFF\xE0\x00\x10JFIF\x00{\"detail\":1}\xFF\xD9";
    // The length comes from the array size less the closing zero. A length found by searching for
    // a zero would stop at the one inside the data, after 4 of the 25 bytes. The data also holds
    // text that looks like a JSON detail, and must come back unchanged all the same.
    const QByteArray jpeg(data, sizeof(data) - 1);
    server.on("GET", QStringLiteral("/users/7/photo"),
              [jpeg](const RecordedRequest &) { return FixtureReply::text(200, jpeg, "image/jpeg"); });
    auto api = clientFor(server.baseUrl());
    RequestOptions options;
    options.responseType = ResponseType::Bytes;
    const Outcome outcome = run(api->client().get(QStringLiteral("/users/7/photo"), {}, options));
    QVERIFY(outcome.response);
    QCOMPARE(outcome.response->bytes, jpeg);
}

void TestApiClientTransport::initRunsOnce()
{
    HttpFixture server;
    // Built by hand because clientFor would already have called init, and the state before that
    // call is part of the test.
    ApiClient api(std::make_shared<MemoryStore>());
    QVERIFY(!api.isInitialised());
    QVERIFY_THROWS_EXCEPTION(std::logic_error, (void)api.client());
    ServerConfig config;
    config.apiBaseUrl = server.baseUrl();
    QCoro::waitFor(api.init(config));
    QVERIFY(api.isInitialised());
    HttpClient *first = &api.client();

    // The exception is caught inside a small coroutine that awaits init. The lambda captures by
    // reference, which holds because the closure lives until the end of this full statement, and
    // waitFor finishes within it.
    const bool secondFailed = QCoro::waitFor([&]() -> QCoro::Task<bool> {
        try {
            co_await api.init(config);
        } catch (const std::logic_error &) {
            co_return true;
        }
        co_return false;
    }());
    QVERIFY(secondFailed);
    // The failed second call must leave the first HttpClient in place, since callers may hold a
    // reference to it.
    QCOMPARE(&api.client(), first);
}

void TestApiClientTransport::redirectsStayWithinTheirOrigin_data()
{
    // %1 is the port of the server asked, %2 the port of another server on this computer.
    QTest::addColumn<QString>("location");
    QTest::addColumn<bool>("followed");

    QTest::newRow("same origin, other path") << QStringLiteral("/api/v1/admin/auth/me-moved") << true;
    QTest::newRow("same origin, full address")
        << QStringLiteral("http://127.0.0.1:%1/api/v1/admin/auth/me-moved") << true;
    QTest::newRow("another port") << QStringLiteral("http://127.0.0.1:%2/api/v1/admin/auth/me") << false;
    // Reaches the same server under another name, so it shows that hosts are compared as written
    // and not by the machine they lead to.
    QTest::newRow("another host") << QStringLiteral("http://localhost:%1/api/v1/admin/auth/me-moved") << false;
    QTest::newRow("another scheme") << QStringLiteral("https://127.0.0.1:%1/api/v1/admin/auth/me-moved") << false;
}

void TestApiClientTransport::redirectsStayWithinTheirOrigin()
{
    QFETCH(QString, location);
    QFETCH(bool, followed);

    HttpFixture asked;
    HttpFixture elsewhere;
    // Plain replacement is used instead of arg(), which fills the lowest marker present: a row
    // holding only %2 would then receive the port meant for %1.
    const QString target = QString(location)
                               .replace(QStringLiteral("%1"), QString::number(asked.baseUrl().port()))
                               .replace(QStringLiteral("%2"), QString::number(elsewhere.baseUrl().port()));
    const auto record = [](const RecordedRequest &) {
        return FixtureReply::json(200, QJsonObject{{QStringLiteral("id"), 1}, {QStringLiteral("username"), QStringLiteral("admin")}});
    };
    asked.on("GET", QStringLiteral("/admin/auth/me"),
             [target](const RecordedRequest &) { return FixtureReply::redirect(302, QUrl(target)); });
    asked.on("GET", QStringLiteral("/admin/auth/me-moved"), record);
    elsewhere.on("GET", QStringLiteral("/admin/auth/me"), record);
    auto store = std::make_shared<MemoryStore>();
    // The token is stored so that the requests carry an Authorization header; without it the
    // checks below for a leaked or a kept header would prove nothing.
    store->values.insert(QStringLiteral("access_token"), QStringLiteral("secret-access"));
    auto api = clientFor(asked.baseUrl(), {}, 5s, store);

    const Outcome outcome = run(api->client().get(QStringLiteral("/admin/auth/me")));

    // The token goes to no other server, whatever the outcome.
    for (const RecordedRequest &request : elsewhere.requests())
        QVERIFY2(!request.header("Authorization"), "the token reached another server");
    // Stricter than the loop above: not even a request without the token may arrive there.
    QCOMPARE(elsewhere.requests().size(), 0);
    if (followed) {
        QVERIFY2(outcome.response, outcome.failure ? outcome.failure->what() : "");
        QCOMPARE(outcome.response->statusCode, 200);
        const auto moved = asked.requests("GET", QStringLiteral("/admin/auth/me-moved"));
        QCOMPARE(moved.size(), 1);
        QCOMPARE(moved.first().header("Authorization"), QByteArray("Bearer secret-access"));
    } else {
        QVERIFY(outcome.failure);
        QCOMPARE(toString(outcome.failure->kind()), toString(ApiErrorKind::ConnectionError));
        QCOMPARE(ErrorHandler::handle(*outcome.failure), kNoConnectionMessage);
        // Needed for the row that names localhost, where a followed redirect would land on this
        // same server and leave the count of the other one at zero.
        QCOMPARE(asked.count("GET", QStringLiteral("/admin/auth/me-moved")), 0);
    }
}

void TestApiClientTransport::answerSizeIsCapped_data()
{
    QTest::addColumn<bool>("photo");
    QTest::addColumn<qint64>("totalBytes");
    QTest::addColumn<bool>("declareLength");
    QTest::addColumn<bool>("accepted");

    // The rows place the limits without naming them: a record passes at 7 MiB and fails at 20, a
    // photo passes at 12 and fails at 17. With declareLength the size is known from the headers;
    // without it the client can only find out by counting while it reads. Changing a limit in the
    // client to a value outside these gaps makes a row fail.
    QTest::newRow("record streamed without end") << false << 64 * kMiB << false << false;
    QTest::newRow("record announcing 20 MiB") << false << 20 * kMiB << true << false;
    QTest::newRow("record of 7 MiB") << false << 7 * kMiB << false << true;
    QTest::newRow("photo of 12 MiB") << true << 12 * kMiB << true << true;
    QTest::newRow("photo streamed without end") << true << 64 * kMiB << false << false;
    QTest::newRow("photo announcing 17 MiB") << true << 17 * kMiB << true << false;
}

void TestApiClientTransport::answerSizeIsCapped()
{
    QFETCH(bool, photo);
    QFETCH(qint64, totalBytes);
    QFETCH(bool, declareLength);
    QFETCH(bool, accepted);

    HttpFixture server;
    const QString path = photo ? QStringLiteral("/users/7/photo") : QStringLiteral("/users");
    server.on("GET", path, [=](const RecordedRequest &) {
        // The stream is described by its piece, its total size, the pause between pieces and
        // whether the length is announced. Here pieces of 1 MiB follow each other without a pause,
        // so size and not time decides the outcome.
        return FixtureReply::streamed({QByteArray(kMiB, 'x'), totalBytes, 0ms, declareLength},
                                      photo ? "image/jpeg" : "application/octet-stream");
    });
    auto api = clientFor(server.baseUrl());
    RequestOptions options;
    if (photo)
        options.responseType = ResponseType::Bytes;

    const Outcome outcome = run(api->client().get(path, {}, options));

    if (accepted) {
        QVERIFY2(outcome.response, outcome.failure ? outcome.failure->what() : "");
        // An accepted answer must be complete, not cut off at a limit. The raw bytes are filled in
        // for the record rows too, although those do not ask for ResponseType::Bytes.
        QCOMPARE(outcome.response->bytes.size(), totalBytes);
    } else {
        QVERIFY(outcome.failure);
        QCOMPARE(toString(outcome.failure->kind()), toString(ApiErrorKind::Other));
        QVERIFY(!outcome.failure->response());
        QCOMPARE(ErrorHandler::handle(*outcome.failure), kUnexpectedMessage);
    }
}

void TestApiClientTransport::tricklingAnswerMeetsTheOverallDeadline()
{
    // A byte every 200 ms keeps restarting the receive clock (1 s here) for 15 s; the overall
    // deadline (the receive time-out plus a margin, 1 s here) ends the request long before.
    HttpFixture server;
    server.on("GET", QStringLiteral("/users"), [](const RecordedRequest &) {
        // 75 single bytes at 200 ms apart make the 15 s.
        return FixtureReply::streamed({QByteArray(" "), 75, 200ms, false});
    });
    auto api = clientFor(server.baseUrl(), {}, 1s, std::make_shared<MemoryStore>(), 1s);

    const Outcome outcome = run(api->client().get(QStringLiteral("/users")));

    QVERIFY2(outcome.failure, "the trickle was read to its end");
    // The overall deadline reports the same kind as a silent server, so the user reads the same
    // time-out message in both cases.
    QCOMPARE(toString(outcome.failure->kind()), toString(ApiErrorKind::ReceiveTimeout));
    QCOMPARE(ErrorHandler::handle(*outcome.failure), kTimeoutMessage);
}

void TestApiClientTransport::answerCutShortIsAFailure()
{
    // The server promises 1 MiB of photo, sends 64 KiB and hangs up.
    HttpFixture server;
    server.on("GET", QStringLiteral("/users/7/photo"), [](const RecordedRequest &) {
        FixtureReply::Stream stream{QByteArray(16 * 1024, 'x'), kMiB, 0ms, true};
        // The connection closes after four pieces of 16 KiB. The announced length of 1 MiB is what
        // shows the client that something is missing.
        stream.hangUpAfter = 64 * 1024;
        return FixtureReply::streamed(stream, "image/jpeg");
    });
    auto api = clientFor(server.baseUrl());
    RequestOptions options;
    options.responseType = ResponseType::Bytes;

    const Outcome outcome = run(api->client().get(QStringLiteral("/users/7/photo"), {}, options));

    QVERIFY2(outcome.failure, "half a photo was taken for the whole");
    QCOMPARE(toString(outcome.failure->kind()), toString(ApiErrorKind::ConnectionError));
    QCOMPARE(ErrorHandler::handle(*outcome.failure), kNoConnectionMessage);
}

void TestApiClientTransport::clientGoneWithARequestOut()
{
    // The client goes away (its session closed) while an answer trickles in. The caller hears
    // at once that the request ended, and nothing of it acts afterwards: its clocks would have
    // run out within the wait below, and the sanitizer build reports any touch of the deleted
    // reply and any request left waiting for ever (its frames leak).
    HttpFixture server;
    server.on("GET", QStringLiteral("/users"), [](const RecordedRequest &) {
        return FixtureReply::streamed({QByteArray(" "), 20, 100ms, false});
    });
    auto api = clientFor(server.baseUrl(), {}, 300ms, std::make_shared<MemoryStore>(), 300ms);
    // A QCoro task starts running as soon as it is called, so the request is already on its way
    // here; run would block until it ended and leave no moment to delete the client.
    QCoro::Task<Outcome> pending = capture(api->client().get(QStringLiteral("/users")));
    // Long enough for the answer to begin, with its bytes 100 ms apart, and well short of the 600
    // ms at which the overall deadline would end the request by itself.
    QTest::qWait(150);
    QVERIFY(!pending.isReady());

    api.reset();
    // Checked before the event loop turns again, so the cancellation has to reach the caller
    // during the destruction of the client, not at some later event.
    QVERIFY2(pending.isReady(), "the request waits on a reply that is gone");
    const Outcome outcome = QCoro::waitFor(std::move(pending));
    QVERIFY(outcome.failure);
    QCOMPARE(toString(outcome.failure->kind()), toString(ApiErrorKind::Cancelled));
    // Outlasts both the 300 ms receive clock and the 600 ms overall deadline, so a timer that
    // survived the client would fire here.
    QTest::qWait(1000);
}

void TestApiClientTransport::plainHttpOnlyForLoopback_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("accepted");

    // A bare literal becomes a QString when streamed into a row, which is the type of the address
    // column.
    QTest::newRow("https elsewhere") << "https://club.example/api/v1" << true;
    QTest::newRow("https on an IP address") << "https://192.0.2.10:8443/api/v1" << true;
    QTest::newRow("http on 127.0.0.1") << "http://127.0.0.1:8000/api/v1" << true;
    QTest::newRow("http on another loopback address") << "http://127.3.4.5:8000/api/v1" << true;
    QTest::newRow("http on ::1") << "http://[::1]:8000/api/v1" << true;
    QTest::newRow("http on localhost") << "http://localhost:8000/api/v1" << true;
    QTest::newRow("http elsewhere") << "http://club.example/api/v1" << false;
    QTest::newRow("http in capitals") << "HTTP://CLUB.EXAMPLE/api/v1" << false;
    QTest::newRow("http on a LAN address") << "http://192.168.1.20:8000/api/v1" << false;
    // The host has to be read as a whole: this one is an ordinary domain name, and a check for the
    // prefix "127." would let it through.
    QTest::newRow("http on a name that begins like loopback") << "http://127.0.0.1.example/api/v1" << false;
    QTest::newRow("http on a subdomain of localhost") << "http://evil.localhost.example/api/v1" << false;
    QTest::newRow("http on the any-address") << "http://0.0.0.0:8000/api/v1" << false;
    QTest::newRow("another scheme") << "ftp://club.example/api/v1" << false;
}

void TestApiClientTransport::plainHttpOnlyForLoopback()
{
    QFETCH(QString, address);
    QFETCH(bool, accepted);
    const ServerConfig config = ServerConfig::resolve({QStringLiteral("tesseladmin"), QStringLiteral("--api-base-url"), address});
    const QString problem = config.addressProblem();
    // An empty text means that the address is acceptable; otherwise it is the explanation, which
    // must name the host. The host is compared without regard to case because QUrl turns it into
    // lower case.
    QCOMPARE(problem.isEmpty(), accepted);
    if (!accepted)
        QVERIFY2(problem.contains(config.apiBaseUrl.host(), Qt::CaseInsensitive), qPrintable(problem));
}

void TestApiClientTransport::startUpRefusesPlainHttpToAnotherComputer()
{
    // The real program, as an admin would start it: it must stop before it shows a window or
    // sends anything, and say why, on the console and in its log file (the office's desktop has
    // no console).
    QTemporaryDir data;
    QVERIFY(data.isValid());
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The offscreen platform lets the program start on a machine without a display, so a missing
    // screen cannot be the reason it stops.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // Moves the program's data directory into the temporary one, so the log read below was written
    // by this run and the user's own files stay untouched.
    environment.insert(QStringLiteral("XDG_DATA_HOME"), data.path());
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(TESSEL_APP_PATH), {QStringLiteral("--api-base-url"), QStringLiteral("http://club.example/api/v1")});
    QVERIFY(program.waitForStarted());
    if (!program.waitForFinished(20000)) {
        // The process is killed and waited for before the test returns, so that QProcess is not
        // destroyed while its program is still running.
        program.kill();
        program.waitForFinished();
        QFAIL("the program did not stop");
    }
    const QString errors = QString::fromUtf8(program.readAllStandardError());
    // A crash also ends the program, so a normal exit is required together with a code other than
    // zero: the refusal must be deliberate and still visible to whoever started it.
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QVERIFY(program.exitCode() != 0);
    QVERIFY2(errors.contains(QStringLiteral("http://club.example/api/v1")), qPrintable(errors));
    QVERIFY2(errors.contains(QStringLiteral("https")), qPrintable(errors));
    QFile log(data.filePath(QStringLiteral("Velmora/tesseladmin/tesseladmin.log")));
    QVERIFY2(log.open(QIODevice::ReadOnly), qPrintable(log.fileName()));
    const QString logged = QString::fromUtf8(log.readAll());
    QVERIFY2(logged.contains(QStringLiteral("critical tessel.app: tesseladmin: refusing to start"))
                 && logged.contains(QStringLiteral("http://club.example/api/v1")),
             qPrintable(logged));
}

// Runs the tests with a QCoreApplication, which supplies the event loop that waitFor and qWait
// need but no display. The moc output is included below because the Q_OBJECT class is defined in a
// source file and not in a header.
QTEST_GUILESS_MAIN(TestApiClientTransport)
#include "test_api_client_transport.moc"
