/*
 * Every failure ends up as one sentence chosen by its dynamic type. An ApiException first yields
 * what the server put under "detail" and otherwise a fixed text picked by kind and status, a
 * ParseError yields its own message, and other standard exceptions yield what(). The exception_ptr
 * overload only recovers the object and passes it to the reference overload, so both give the same
 * text.
 */
#include "core/network/error_handler.h"

#include "core/network/api_exception.h"
#include "core/utils/parse_error.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QLocale>

#include <cmath>

namespace {

QString numberText(double number)
{
    // JSON numbers arrive as doubles, so a whole one is printed without exponent or fraction: 7.0
    // gives "7", while 2.5 goes on to the line below. The bound keeps the cast within qint64 and
    // in the range where doubles hold integers exactly.
    if (std::isfinite(number) && number == std::floor(number) && std::abs(number) < 1e15)
        return QString::number(qint64(number));
    // The shortest text that reads back as the same number, as the server wrote it (0.1, not
    // 0.10000000000000001).
    return QString::number(number, 'g', QLocale::FloatingPointShortest);
}

QString messageForKind(const ApiException &failure)
{
    switch (failure.kind()) {
    case ApiErrorKind::ConnectionTimeout:
    case ApiErrorKind::SendTimeout:
    case ApiErrorKind::ReceiveTimeout:
        return QStringLiteral("انتهت مهلة الاتصال. تحقق من الشبكة والخادم.");
    case ApiErrorKind::BadCertificate:
        return QStringLiteral("شهادة الأمان غير صالحة.");
    // The status counts only for this kind; a 422, for example, takes the default branch and shows
    // its number in brackets.
    case ApiErrorKind::BadResponse:
        switch (failure.statusCode()) {
        case 401: return QStringLiteral("غير مصرح. يرجى تسجيل الدخول مرة أخرى.");
        case 403: return QStringLiteral("ليس لديك صلاحية للوصول.");
        case 404: return QStringLiteral("الصفحة المطلوبة غير موجودة.");
        case 500: return QStringLiteral("خطأ في الخادم. حاول مرة أخرى لاحقًا.");
        default: return QStringLiteral("حدث خطأ (%1).").arg(failure.statusCode());
        }
    case ApiErrorKind::Cancelled:
        return QStringLiteral("تم إلغاء الطلب.");
    case ApiErrorKind::ConnectionError:
        return QStringLiteral("لا يوجد اتصال بالشبكة.");
    case ApiErrorKind::Other:
        break;
    }
    return QStringLiteral("حدث خطأ غير متوقع. تحقق من اتصالك.");
}

QString handleApiFailure(const ApiException &failure)
{
    // Time-outs and broken connections carry no response and skip this block. So does a "detail"
    // that is missing or a list, which leaves the choice to messageForKind.
    if (const auto &response = failure.response(); response && response->data.isObject()) {
        const QJsonValue detail = response->data.toObject().value(QStringLiteral("detail"));
        if (detail.isObject()) {
            const QJsonObject object = detail.toObject();
            if (object.value(QStringLiteral("error")) == QJsonValue(QStringLiteral("permission_denied"))) {
                const QJsonValue required = object.value(QStringLiteral("required"));
                // A list such as ["a", "b"] is appended as "[a, b]". Absent and null are tested
                // first because textOf would append the word "null".
                return QStringLiteral("ليس لديك صلاحية للوصول. الصلاحية المطلوبة: ")
                    + (required.isUndefined() || required.isNull() ? QString() : ErrorHandler::textOf(required));
            }
            return ErrorHandler::textOf(object);
        }
        if (detail.isString())
            return detail.toString();
    }
    return messageForKind(failure);
}

} // namespace

// Recursive, with strings left unquoted and keys in QJsonObject's sorted order: {"b": [1, null],
// "a": "x"} becomes "{a: x, b: [1, null]}".
QString ErrorHandler::textOf(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Double:
        return numberText(value.toDouble());
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Array: {
        QStringList items;
        for (const auto &item : value.toArray())
            items << textOf(item);
        return QLatin1Char('[') + items.join(QStringLiteral(", ")) + QLatin1Char(']');
    }
    case QJsonValue::Object: {
        QStringList entries;
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it)
            entries << it.key() + QStringLiteral(": ") + textOf(it.value());
        return QLatin1Char('{') + entries.join(QStringLiteral(", ")) + QLatin1Char('}');
    }
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        break;
    }
    return QStringLiteral("null");
}

QString ErrorHandler::handle(const std::exception &failure)
{
    if (const auto *api = dynamic_cast<const ApiException *>(&failure))
        return handleApiFailure(*api);
    if (const auto *parse = dynamic_cast<const ParseError *>(&failure))
        return parse->message();
    return QString::fromUtf8(failure.what());
}

QString ErrorHandler::handle(const std::exception_ptr &failure)
{
    // An exception_ptr does not expose its type, so it is rethrown and caught by reference, which
    // keeps the dynamic type for the casts in the other overload. A null pointer and a
    // non-standard exception both reach the general sentence below.
    try {
        if (failure)
            std::rethrow_exception(failure);
    } catch (const std::exception &e) {
        return handle(e);
    } catch (...) {
    }
    return QStringLiteral("حدث خطأ غير متوقع. تحقق من اتصالك.");
}
