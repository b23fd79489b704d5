/*
 * Drives an ApiClient against a local HTTP fixture through a login, a refused access token, its
 * refresh and a failing photo request, while a Qt message handler gathers what is logged into
 * s_lines. Before each test function or data row, init empties that list and installs the handler;
 * cleanup puts the previous one back. The long test first makes sure that requests were logged,
 * then searches the text for the secrets. The table-driven test calls RequestLogger::maskedJson
 * directly and needs no server.
 */
#include "core/network/api_client.h"
#include "core/network/request_logger.h"
#include "core/utils/logging.h"

#include "support/http_fixture.h"
#include "support/memory_store.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QMutex>
#include <QTest>

using namespace std::chrono_literals;

// Tokens and passwords must never reach the debug console: everything logged while the client
// posts the login form, refreshes, sends bearer requests and loads a thumbnail address is read
// back and searched for every secret, raw and percent-encoded.
class TestRequestLogger : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void noSecretInAnyLogLine();
    void maskedJson_data();
    void maskedJson();
};

namespace {

// Guards s_lines, because Qt calls a message handler on whichever thread logs.
QMutex s_mutex;
QStringList s_lines;
QtMessageHandler s_previous = nullptr;

// Stores the category in front of the text and passes nothing on to the previous handler. The
// category pointer may be null, in which case an empty name is used.
void captureMessage(QtMsgType, const QMessageLogContext &context, const QString &message)
{
    QMutexLocker lock(&s_mutex);
    s_lines << QString::fromLatin1(context.category ? context.category : "") + QLatin1Char(' ') + message;
}

// Characters that change under percent-encoding, so a leak in either form is found.
const QString kPassword = QStringLiteral("S3cret+Pä ss&word=1");
// The tokens start with distinct words before the dot. The search also looks for that word alone,
// so a token that was cut short in the log is still found, and a failure tells which token it was.
const QString kLoginAccess = QStringLiteral("LOGINACCESS.eyJ+x/y=");
const QString kLoginRefresh = QStringLiteral("LOGINREFRESH.abc+def/g=");
const QString kNewAccess = QStringLiteral("NEWACCESS.zz9+q/w=");
const QString kNewRefresh = QStringLiteral("NEWREFRESH.kk7+p/v=");

QJsonObject loginAnswer()
{
    return QJsonObject{{QStringLiteral("access_token"), kLoginAccess},
                       {QStringLiteral("refresh_token"), kLoginRefresh},
                       {QStringLiteral("token_type"), QStringLiteral("bearer")}};
}

ApiBody loginForm()
{
    return ApiBody::form({{QStringLiteral("username"), QStringLiteral("admin")}, {QStringLiteral("password"), kPassword}});
}

// Both tokens are replaced, so the old and the new pair can each be searched for.
QJsonObject refreshAnswer()
{
    return QJsonObject{{QStringLiteral("access_token"), kNewAccess}, {QStringLiteral("refresh_token"), kNewRefresh}};
}

QJsonObject adminAnswer()
{
    return QJsonObject{{QStringLiteral("id"), 1}, {QStringLiteral("username"), QStringLiteral("admin")},
                       {QStringLiteral("f_name"), QStringLiteral("سارة")}, {QStringLiteral("is_super"), true}};
}

} // namespace

void TestRequestLogger::init()
{
    {
        // The block ends the lock before the logging setup below, which could itself cause a
        // message and so enter the handler that takes the same mutex.
        QMutexLocker lock(&s_mutex);
        s_lines.clear();
    }
    // Debug and info output has to be switched on, otherwise it is dropped before it reaches the
    // handler and there is nothing to search.
    QLoggingCategory::setFilterRules(QStringLiteral("tessel.*.debug=true\ntessel.*.info=true"));
    s_previous = qInstallMessageHandler(captureMessage);
}

void TestRequestLogger::cleanup()
{
    // The handler is global to the process, so it is restored after each test, also after a failed
    // one.
    qInstallMessageHandler(s_previous);
    QLoggingCategory::setFilterRules(QString());
}

void TestRequestLogger::noSecretInAnyLogLine()
{
    HttpFixture server;
    // The test keeps its own share of the store, so it can read the saved tokens later.
    auto store = std::make_shared<MemoryStore>();
    ApiClient api(store);
    ServerConfig config;
    config.apiBaseUrl = server.baseUrl();
    QCoro::waitFor(api.init(config, 3s, 5s));

    server.on("POST", QStringLiteral("/admin/auth/login"), [](const RecordedRequest &request) {
        // The server accepts the login only if the password arrives decoded and intact. The 200
        // checked below thus proves that the real password was sent and could have leaked.
        const bool ok = request.formFields.contains({QStringLiteral("password"), kPassword});
        return ok ? FixtureReply::json(200, loginAnswer()) : FixtureReply::json(401, QJsonObject{});
    });
    // The login's access token is already refused, so the record is loaded after a refresh.
    server.on("GET", QStringLiteral("/admin/auth/me"), [](const RecordedRequest &request) {
        if (request.header("Authorization") == "Bearer " + kNewAccess.toUtf8())
            return FixtureReply::json(200, adminAnswer());
        return FixtureReply::json(401, QJsonObject{{QStringLiteral("detail"), QStringLiteral("expired")}});
    });
    server.on("POST", QStringLiteral("/admin/auth/refresh"),
              [](const RecordedRequest &) { return FixtureReply::json(200, refreshAnswer()); });
    // Answers 404, so the photo request runs through the client's error path and its logging.
    server.on("GET", QStringLiteral("/users/7/photo"),
              [](const RecordedRequest &) { return FixtureReply::json(404, QJsonObject{}); });

    // The login as the login screen's controller sends it: a form with the password, then the
    // tokens of the answer stored, then the admin's record with the stored token.
    const ApiResponse login = QCoro::waitFor(api.client().post(QStringLiteral("/admin/auth/login"), loginForm()));
    QCOMPARE(login.statusCode, 200);
    // Must come before the next request, which is sent with the stored access token.
    QCoro::waitFor(api.setTokens(kLoginAccess, kLoginRefresh));
    const ApiResponse me = QCoro::waitFor(api.client().get(QStringLiteral("/admin/auth/me")));
    QCOMPARE(me.data.toObject().value(QStringLiteral("username")).toString(), QStringLiteral("admin"));
    // One refusal leads to one refresh, and the request is then repeated with the new token that
    // the store now holds.
    QCOMPARE(server.count("POST", QStringLiteral("/admin/auth/refresh")), 1);
    QCOMPARE(store->value(QStringLiteral("access_token")), kNewAccess);

    // The thumbnail address carries the token in its query; a failing load logs the address too.
    const QUrl thumbnail = api.thumbnailUrl(7, kNewAccess);
    QCOMPARE(QUrlQuery(thumbnail).queryItemValue(QStringLiteral("token"), QUrl::FullyDecoded), kNewAccess);
    QUrlQuery query(thumbnail);
    // The coroutine borrows local variables by reference, which is fine because waitFor runs it to
    // its end within this statement. The 404 arrives as an ApiException and is swallowed, as only
    // its log lines matter here.
    QCoro::waitFor([&]() -> QCoro::Task<void> {
        try {
            co_await api.client().get(QStringLiteral("/users/7/photo"), query);
        } catch (const ApiException &) {
        }
    }());
    QCOMPARE(server.requests("GET", QStringLiteral("/users/7/photo")).size(), 1);
    // The server received the real token, so masking changes the log and not the request.
    QCOMPARE(server.requests("GET", QStringLiteral("/users/7/photo")).first().query.queryItemValue(
                 QStringLiteral("token"), QUrl::FullyDecoded),
             kNewAccess);
    qCDebug(lcNetwork).noquote() << "thumbnail:" << RequestLogger::maskedUrl(thumbnail);

    QStringList lines;
    {
        // Copies the list under the lock, so the search works on a fixed text.
        QMutexLocker lock(&s_mutex);
        lines = s_lines;
    }
    const QString log = lines.join(QLatin1Char('\n'));
    // The logger did write the requests: a silent logger would pass the checks below vacuously.
    QVERIFY2(log.contains(QStringLiteral("/admin/auth/login")), qPrintable(log));
    QVERIFY(log.contains(QStringLiteral("/admin/auth/refresh")));
    QVERIFY(log.contains(QStringLiteral("/users/7/photo")));
    QVERIFY(log.contains(QStringLiteral("Authorization")));
    QVERIFY(log.contains(QStringLiteral("password")));

    for (const QString &secret : {kPassword, kLoginAccess, kLoginRefresh, kNewAccess, kNewRefresh}) {
        // Four forms of each secret: raw, percent-encoded, base64 and its beginning. The beginning
        // is the part before the first dot, such as LOGINACCESS; the password has no dot, so its
        // first 8 characters are used.
        const QStringList forms{secret, QString::fromLatin1(QUrl::toPercentEncoding(secret)),
                                QString::fromLatin1(secret.toUtf8().toBase64()),
                                secret.left(secret.indexOf(QLatin1Char('.')) > 0 ? secret.indexOf(QLatin1Char('.')) : 8)};
        for (const QString &form : forms)
            QVERIFY2(!log.contains(form), qPrintable(QStringLiteral("%1 found in the log:\n%2").arg(form, log)));
    }
}

void TestRequestLogger::maskedJson_data()
{
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<QString>("secret");

    QTest::newRow("password") << QJsonValue(QJsonObject{{QStringLiteral("password"), QStringLiteral("pw-1")}})
                              << QStringLiteral("pw-1");
    QTest::newRow("refresh token") << QJsonValue(QJsonObject{{QStringLiteral("refresh_token"), QStringLiteral("rt-1")}})
                                   << QStringLiteral("rt-1");
    QTest::newRow("access token nested")
        << QJsonValue(QJsonObject{{QStringLiteral("data"), QJsonObject{{QStringLiteral("access_token"), QStringLiteral("at-1")}}}})
        << QStringLiteral("at-1");
    // The key is written with a capital here, so the match on key names must ignore case as well
    // as reach into lists.
    QTest::newRow("inside a list")
        << QJsonValue(QJsonArray{QJsonObject{{QStringLiteral("Password"), QStringLiteral("pw-2")}}}) << QStringLiteral("pw-2");
    // The value is a number, so masking must go by the key and not by the value being text.
    QTest::newRow("not a text") << QJsonValue(QJsonObject{{QStringLiteral("password"), 123456}}) << QStringLiteral("123456");
}

void TestRequestLogger::maskedJson()
{
    QFETCH(QJsonValue, value);
    QFETCH(QString, secret);
    const QString logged = RequestLogger::maskedJson(value);
    QVERIFY2(!logged.contains(secret), qPrintable(logged));
    // The mask itself must be there; without this check an empty result would pass too.
    QVERIFY(logged.contains(QStringLiteral("***")));
}

QTEST_GUILESS_MAIN(TestRequestLogger)
#include "test_request_logger.moc"
