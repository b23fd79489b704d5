/*
 * Reads values out of HTTP requests and writes JSON answers. Input problems collect in a
 * ValidationErrors, which throws them together as one HttpError 422; an unusable path id throws a
 * 404 at once. The readers never touch the response, so whoever catches the HttpError has to send
 * it. Error texts leave through sendDetail, which wraps them for sendJson.
 */
#include "http_helpers.h"

#include <QJsonDocument>
#include <QUrlQuery>

void sendJson(httplib::Response &res, int status, const QJsonValue &body)
{
    // A scalar such as 5 is serialized as [5]; mid(1) drops the opening bracket and chopped(1) the
    // closing one, leaving 5.
    QByteArray bytes;
    if (body.isObject())
        bytes = QJsonDocument(body.toObject()).toJson(QJsonDocument::Compact);
    else if (body.isArray())
        bytes = QJsonDocument(body.toArray()).toJson(QJsonDocument::Compact);
    else // QJsonDocument cannot hold a bare scalar; wrap and strip to get its JSON text
        bytes = QJsonDocument(QJsonArray{body}).toJson(QJsonDocument::Compact).mid(1).chopped(1);
    res.status = status;
    res.set_content(bytes.constData(), size_t(bytes.size()), "application/json");
}

void sendDetail(httplib::Response &res, int status, const QString &detail)
{
    sendJson(res, status, QJsonObject{{QStringLiteral("detail"), detail}});
}

QString defaultDetailForStatus(int status)
{
    switch (status) {
    case 400:
        return QStringLiteral("طلب غير صالح");
    case 404:
        return QStringLiteral("المسار المطلوب غير موجود");
    case 405:
        return QStringLiteral("الطريقة غير مسموح بها لهذا المسار");
    case 413:
        return QStringLiteral("حجم الطلب أكبر من الحد المسموح به");
    case 414:
        return QStringLiteral("عنوان الطلب طويل جدًا");
    default:
        // Codes without their own case share two texts: 503 reads as an internal server error, 409
        // as a bad request.
        return status >= 500 ? QStringLiteral("خطأ داخلي في الخادم") : QStringLiteral("طلب غير صالح");
    }
}

void ValidationErrors::add(const QJsonArray &location, const QString &message, const QString &type)
{
    m_problems.append(QJsonObject{{QStringLiteral("loc"), location},
                                  {QStringLiteral("msg"), message},
                                  {QStringLiteral("type"), type}});
}

// Call it after the last check, so that the client sees all problems in one answer. It returns
// normally when nothing was added.
void ValidationErrors::throwIfAny() const
{
    if (!m_problems.isEmpty())
        throw HttpError(422, m_problems);
}

QJsonObject jsonObjectBody(const httplib::Request &req)
{
    QJsonParseError error{};
    // fromRawData borrows the bytes of req.body without copying, which works because req outlives
    // the parsing.
    const QJsonDocument document =
        QJsonDocument::fromJson(QByteArray::fromRawData(req.body.data(), qsizetype(req.body.size())), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        ValidationErrors errors;
        errors.add(QJsonArray{QStringLiteral("body")},
                   error.error != QJsonParseError::NoError ? QStringLiteral("الجسم ليس JSON صالحًا")
                                                           : QStringLiteral("يجب أن يكون الجسم كائن JSON"),
                   QStringLiteral("value_error.jsondecode"));
        // Always throws here, since a problem was just added; the return below is reached only
        // with a JSON object.
        errors.throwIfAny();
    }
    return document.object();
}

QString queryText(const httplib::Request &req, const std::string &name)
{
    return req.has_param(name) ? QString::fromStdString(req.get_param_value(name)) : QString();
}

// A bad value does not throw here: it is recorded in errors and the fallback returned, so the
// caller must run throwIfAny before using the result. With limits 1 to 100, " 20 " gives 20, while
// "0", "abc" and an empty value are recorded. The fallback itself is not range-checked.
std::int64_t queryInteger(const httplib::Request &req, const std::string &name, std::int64_t fallback,
                          std::int64_t minimum, std::int64_t maximum, ValidationErrors &errors)
{
    if (!req.has_param(name))
        return fallback;
    bool ok = false;
    const std::int64_t value = QString::fromStdString(req.get_param_value(name)).trimmed().toLongLong(&ok);
    if (!ok || value < minimum || value > maximum) {
        errors.add(QJsonArray{QStringLiteral("query"), QString::fromStdString(name)},
                   QStringLiteral("يجب أن تكون القيمة عددًا صحيحًا من %1 إلى %2").arg(minimum).arg(maximum),
                   QStringLiteral("value_error.number"));
        return fallback;
    }
    return value;
}

QString formField(const httplib::Request &req, const std::string &name)
{
    const std::string contentType = req.get_header_value("Content-Type");
    // A prefix test, so "application/json; charset=utf-8" matches too. Broken JSON or a non-string
    // value yields an empty string.
    if (contentType.rfind("application/json", 0) == 0) {
        const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(req.body));
        return document.object().value(QString::fromStdString(name)).toString();
    }
    // Never from the query: a password there ends up in logs and browser histories.
    // Form bodies: '+' is a space there, percent escapes are UTF-8.
    QByteArray body = QByteArray::fromStdString(req.body);
    // Must come before percent decoding, or an escaped plus would be lost: "a+b%2Bc" has to become
    // "a b+c".
    body.replace('+', ' ');
    const QUrlQuery form(QString::fromLatin1(body));
    return form.queryItemValue(QString::fromStdString(name), QUrl::FullyDecoded);
}

std::int64_t pathId(const httplib::Request &req, int group, const QString &notFoundDetail)
{
    bool ok = false;
    // Group 0 is the whole match, so captures count from 1.
    const std::int64_t id = QString::fromStdString(req.matches[group].str()).toLongLong(&ok);
    if (!ok)
        throw HttpError(404, notFoundDetail);
    return id;
}
