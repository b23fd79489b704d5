/*
 * Builds failures of many kinds and compares the line ErrorHandler::handle gives for each with the
 * exact text expected. A table supplies kind, status, body and expected line; the test that reads
 * it runs once per row, rebuilds the ApiException through failure() and passes it both directly
 * and as an exception pointer. Failures that do not come from the client have a test without a
 * table. The expected texts are written out here, so rewording a message in the handler means
 * changing it here too.
 */
#include "core/network/error_handler.h"

#include "core/network/api_exception.h"
#include "core/storage/secure_store.h"
#include "core/utils/parse_error.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

// The admin reads these messages: every kind, every status row and every shape of "detail" the
// server may send must give the right line, and nothing may make the handler fail.
class TestErrorHandler : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test pairs this table with clientFailures by the _data suffix, so the two must be renamed
    // together.
    void clientFailures_data();
    void clientFailures();
    void otherFailures();
};

namespace {

// No HTTP status is negative, so the one status column can also say that nothing arrived.
constexpr int kNoResponse = -1;

// A client failure as the client throws it: kind, and the response when one arrived.
ApiException failure(ApiErrorKind kind, int status, const QJsonValue &data)
{
    ApiRequest request;
    request.method = "GET";
    request.path = QStringLiteral("/cards");
    // The data argument is dropped on this path, so a body in a kNoResponse row would have no
    // effect.
    if (status == kNoResponse)
        return ApiException(kind, request, QStringLiteral("no answer"));
    ApiResponse response;
    response.statusCode = status;
    // Neither this text, "HTTP 404" and the like, nor the request's path occurs in an expected
    // line, so a handler that leaked them would fail the comparison.
    response.statusMessage = QStringLiteral("Status");
    response.data = data;
    return ApiException(kind, request, QStringLiteral("HTTP %1").arg(status), response);
}

QJsonValue json(const char *text)
{
    // The text must be a valid JSON object. Otherwise object() gives an empty one, and the row
    // would quietly test a body without "detail".
    return QJsonDocument::fromJson(text).object();
}

const QString kTimeout = QStringLiteral("انتهت مهلة الاتصال. تحقق من الشبكة والخادم.");
const QString kNoNetwork = QStringLiteral("لا يوجد اتصال بالشبكة.");
const QString kUnexpected = QStringLiteral("حدث خطأ غير متوقع. تحقق من اتصالك.");
const QString kForbidden = QStringLiteral("ليس لديك صلاحية للوصول.");
// The trailing space counts: rows without a usable "required" expect exactly this text, with
// nothing after it.
const QString kRequired = QStringLiteral("ليس لديك صلاحية للوصول. الصلاحية المطلوبة: ");
const QString kServerError = QStringLiteral("خطأ في الخادم. حاول مرة أخرى لاحقًا.");

} // namespace

void TestErrorHandler::clientFailures_data()
{
    // The columns are filled by position, so their order must match the stream in row below, and
    // their names and types the QFETCH lines.
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("status");
    QTest::addColumn<QJsonValue>("data");
    QTest::addColumn<QString>("expected");

    const QJsonValue none(QJsonValue::Null);
    const auto row = [](const char *name, ApiErrorKind kind, int status, const QJsonValue &data, const QString &expected) {
        QTest::newRow(name) << int(kind) << status << data << expected;
    };
    const auto bad = ApiErrorKind::BadResponse;

    // By kind, when no response arrived.
    row("connection time-out", ApiErrorKind::ConnectionTimeout, kNoResponse, none, kTimeout);
    row("send time-out", ApiErrorKind::SendTimeout, kNoResponse, none, kTimeout);
    row("receive time-out", ApiErrorKind::ReceiveTimeout, kNoResponse, none, kTimeout);
    row("bad certificate", ApiErrorKind::BadCertificate, kNoResponse, none, QStringLiteral("شهادة الأمان غير صالحة."));
    row("cancelled", ApiErrorKind::Cancelled, kNoResponse, none, QStringLiteral("تم إلغاء الطلب."));
    row("connection error", ApiErrorKind::ConnectionError, kNoResponse, none, kNoNetwork);
    row("other", ApiErrorKind::Other, kNoResponse, none, kUnexpected);

    // By status, without a body.
    row("401", bad, 401, none, QStringLiteral("غير مصرح. يرجى تسجيل الدخول مرة أخرى."));
    row("403", bad, 403, none, kForbidden);
    row("404", bad, 404, none, QStringLiteral("الصفحة المطلوبة غير موجودة."));
    row("500", bad, 500, none, kServerError);
    // 502 gets the general line with its number, not the text of 500: server errors are not
    // grouped as a range.
    row("502", bad, 502, none, QStringLiteral("حدث خطأ (502)."));
    row("400", bad, 400, none, QStringLiteral("حدث خطأ (400)."));
    row("409", bad, 409, none, QStringLiteral("حدث خطأ (409)."));

    // The server's "detail" wins over the status.
    row("detail text", bad, 404, json(R"({"detail":"العضو غير موجود"})"), QStringLiteral("العضو غير موجود"));
    row("detail text on 500", bad, 500, json(R"({"detail":"Card already exists"})"), QStringLiteral("Card already exists"));
    row("permission with required", bad, 403,
        json(R"({"detail":{"error":"permission_denied","required":"cards_delete"}})"), kRequired + QStringLiteral("cards_delete"));
    row("permission without required", bad, 403, json(R"({"detail":{"error":"permission_denied"}})"), kRequired);
    // A null "required" counts as missing; the word "null" must not be appended.
    row("permission with null required", bad, 403,
        json(R"({"detail":{"error":"permission_denied","required":null}})"), kRequired);
    row("permission with a list required", bad, 403,
        json(R"({"detail":{"error":"permission_denied","required":["cards_add","cards_print"]}})"),
        kRequired + QStringLiteral("[cards_add, cards_print]"));
    // Only "permission_denied" gets the permission line; with error "x" the same status 403 shows
    // the whole object.
    row("other detail object", bad, 403, json(R"({"detail":{"error":"x","required":"y"}})"),
        QStringLiteral("{error: x, required: y}"));
    // QJsonObject keeps its keys sorted, so expected texts list them alphabetically. Strings lose
    // their quotes, 7 stays without a decimal point, and a nested null is written out.
    row("detail object of every kind", bad, 400,
        json(R"({"detail":{"code":7,"fields":["name",1.5,true],"nested":{"a":null},"ok":false}})"),
        QStringLiteral("{code: 7, fields: [name, 1.5, true], nested: {a: null}, ok: false}"));
    row("fractions as written", bad, 400, json(R"({"detail":{"max":0.1,"min":-2.5}})"),
        QStringLiteral("{max: 0.1, min: -2.5}"));
    // An empty object still counts as a detail, so "{}" is expected instead of the line for 400.
    row("empty detail object", bad, 400, json(R"({"detail":{}})"), QStringLiteral("{}"));
    // A list directly under "detail" is not printed, unlike one inside an object; the status
    // decides.
    row("detail list", bad, 422, json(R"({"detail":[{"loc":["body","card_number"],"msg":"field required"}]})"),
        QStringLiteral("حدث خطأ (422)."));
    row("detail number", bad, 400, json(R"({"detail":5})"), QStringLiteral("حدث خطأ (400)."));
    row("detail boolean", bad, 403, json(R"({"detail":true})"), kForbidden);
    row("detail null", bad, 500, json(R"({"detail":null})"), kServerError);
    row("no detail entry", bad, 500, json(R"({"message":"boom"})"), kServerError);

    // Bodies that are not a JSON object fall to the status.
    row("text body", bad, 500, QJsonValue(QStringLiteral("Internal Server Error")), kServerError);
    row("html body", bad, 502, QJsonValue(QStringLiteral("<html><body><h1>502 Bad Gateway</h1></body></html>")),
        QStringLiteral("حدث خطأ (502)."));
    // The list holds the string "detail", which must not be taken for an entry of that name.
    row("list body", bad, 404, QJsonValue(QJsonArray{QStringLiteral("detail")}), QStringLiteral("الصفحة المطلوبة غير موجودة."));
    row("number body", bad, 403, QJsonValue(3), kForbidden);
}

void TestErrorHandler::clientFailures()
{
    QFETCH(int, kind);
    QFETCH(int, status);
    QFETCH(QJsonValue, data);
    QFETCH(QString, expected);

    const ApiException error = failure(ApiErrorKind(kind), status, data);
    QCOMPARE(ErrorHandler::handle(error), expected);
    // The same failure caught as a pointer, as controllers catch it.
    QCOMPARE(ErrorHandler::handle(std::make_exception_ptr(error)), expected);
}

void TestErrorHandler::otherFailures()
{
    // A failure that is not the client's: its own description, unchanged.
    const QString parseText = QStringLiteral("تعذر قراءة بيانات العضو: الحقل \"id\" ليس رقمًا");
    QCOMPARE(ErrorHandler::handle(ParseError(parseText)), parseText);
    QCOMPARE(ErrorHandler::handle(std::make_exception_ptr(ParseError(parseText))), parseText);
    QCOMPARE(ErrorHandler::handle(std::runtime_error("store is locked")), QStringLiteral("store is locked"));
    QCOMPARE(ErrorHandler::handle(SecureStoreError("reading failed")), QStringLiteral("reading failed"));
    // Nothing at all, or something that is not an exception object, still gives a line.
    QCOMPARE(ErrorHandler::handle(std::exception_ptr()), kUnexpected);
    // An int has no what() to read, so this needs a catch for any type. The empty pointer above
    // must be caught before rethrowing, since std::rethrow_exception requires a non-null one.
    QCOMPARE(ErrorHandler::handle(std::make_exception_ptr(42)), kUnexpected);
}

// Runs with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestErrorHandler)
#include "test_error_handler.moc"
