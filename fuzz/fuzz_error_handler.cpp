// ErrorHandler::handle with every kind of client failure, any status and an arbitrary answer
// body (decoded as the HTTP client decodes it), and with the other failures a caller may pass
// on. It never throws, and the message is the one its rules give:
//  - a "detail" text is shown as it is;
//  - a "detail" object is either the permission message or the object's text form in braces;
//  - anything else gives the fixed Arabic message of the kind, or of the status for a refused
//    request ("حدث خطأ (N)." naming exactly that status).
#include "core/network/api_exception.h"
#include "core/network/error_handler.h"
#include "core/network/http_client.h"
#include "core/utils/parse_error.h"
#include "support/fuzz_check.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <QJsonObject>
#include <QSet>

namespace {

const QString kPermissionPrefix = QStringLiteral("ليس لديك صلاحية للوصول. الصلاحية المطلوبة: ");

const QSet<QString> &fixedMessages()
{
    static const QSet<QString> messages{
        QStringLiteral("انتهت مهلة الاتصال. تحقق من الشبكة والخادم."),
        QStringLiteral("شهادة الأمان غير صالحة."),
        QStringLiteral("غير مصرح. يرجى تسجيل الدخول مرة أخرى."),
        QStringLiteral("ليس لديك صلاحية للوصول."),
        QStringLiteral("الصفحة المطلوبة غير موجودة."),
        QStringLiteral("خطأ في الخادم. حاول مرة أخرى لاحقًا."),
        QStringLiteral("تم إلغاء الطلب."),
        QStringLiteral("لا يوجد اتصال بالشبكة."),
        QStringLiteral("حدث خطأ غير متوقع. تحقق من اتصالك."),
    };
    return messages;
}

void checkApiFailure(const ApiException &failure, const QString &message)
{
    const auto &response = failure.response();
    const QJsonValue detail = response && response->data.isObject()
        ? response->data.toObject().value(QStringLiteral("detail"))
        : QJsonValue(QJsonValue::Undefined);
    const QString context = QStringLiteral("kind %1, status %2, detail %3 -> %4")
                                .arg(int(failure.kind()))
                                .arg(failure.statusCode())
                                .arg(describe(detail), message);
    if (detail.isString()) {
        FUZZ_CHECK(message == detail.toString(), context);
        return;
    }
    if (detail.isObject()) {
        const QJsonObject object = detail.toObject();
        if (object.value(QStringLiteral("error")) == QJsonValue(QStringLiteral("permission_denied")))
            FUZZ_CHECK(message.startsWith(kPermissionPrefix), context);
        else
            FUZZ_CHECK(message.startsWith(QLatin1Char('{')) && message.endsWith(QLatin1Char('}')), context);
        return;
    }
    const int status = failure.statusCode();
    if (failure.kind() == ApiErrorKind::BadResponse && status != 401 && status != 403 && status != 404 && status != 500) {
        FUZZ_CHECK(message == QStringLiteral("حدث خطأ (%1).").arg(status), context);
        return;
    }
    FUZZ_CHECK(fixedMessages().contains(message), context);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider input(data, size);
    const auto kind = ApiErrorKind(input.ConsumeIntegralInRange<int>(0, int(ApiErrorKind::Other)));
    const bool withResponse = input.ConsumeBool();
    const int status = input.ConsumeBool() ? input.ConsumeIntegralInRange<int>(100, 599) : input.ConsumeIntegral<int>();
    const int other = input.ConsumeIntegralInRange<int>(0, 3);
    const QByteArray body = QByteArray::fromStdString(input.ConsumeRemainingBytesAsString());

    std::optional<ApiResponse> response;
    if (withResponse) {
        response = ApiResponse{};
        response->statusCode = status;
        response->bytes = body;
        response->data = HttpClient::decodeBody(body);
    }
    const ApiException failure(kind, ApiRequest{}, QStringLiteral("fuzzed"), response);

    const QString direct = ErrorHandler::handle(failure);
    checkApiFailure(failure, direct);
    FUZZ_CHECK(ErrorHandler::handle(std::make_exception_ptr(failure)) == direct, direct);

    // The text form of any JSON value, however nested.
    if (response)
        (void)ErrorHandler::textOf(response->data);

    // The failures that are not the client's: their own text, and a fixed message for what is
    // no std::exception at all.
    const QString text = QString::fromUtf8(body);
    switch (other) {
    case 0:
        FUZZ_CHECK(ErrorHandler::handle(std::make_exception_ptr(ParseError(text))) == text, text);
        break;
    case 1:
        FUZZ_CHECK(ErrorHandler::handle(std::make_exception_ptr(std::runtime_error(body.toStdString())))
                       == QString::fromUtf8(body.constData()),
                   text);
        break;
    case 2:
        FUZZ_CHECK(fixedMessages().contains(ErrorHandler::handle(std::make_exception_ptr(42))), text);
        break;
    default:
        FUZZ_CHECK(fixedMessages().contains(ErrorHandler::handle(std::exception_ptr())), text);
        break;
    }
    return 0;
}
