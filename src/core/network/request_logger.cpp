/*
 * Writes each request and its outcome to the network debug log, replacing values stored under
 * secret names with a mask. The hooks get addresses and time-outs from the client, so the log
 * shows what the client computes itself, and pass them through the masking helpers. Masking works
 * on copies, so the request that is sent and the response handed to the caller stay unchanged.
 */
#include "core/network/request_logger.h"

#include "core/utils/logging.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QUrlQuery>

namespace {

// The length is fixed, so the log does not show how long the hidden value was.
const QString kMask = QStringLiteral("***");

// The whole name must match, in any case: "Access_Token" is secret, "token_type" is not. New
// entries must be lower case, since the key is lowered before the lookup.
bool isSecretKey(const QString &key)
{
    static const QSet<QString> secrets{QStringLiteral("password"), QStringLiteral("refresh_token"),
                                       QStringLiteral("access_token"), QStringLiteral("token")};
    return secrets.contains(key.toLower());
}

QJsonValue masked(const QJsonValue &value)
{
    if (value.isObject()) {
        QJsonObject object = value.toObject();
        // A secret key hides its whole value, even an object or a list; other values are searched
        // further down. {"user": {"id": 7, "token": "a"}} becomes {"user": {"id": 7, "token":
        // "***"}}.
        for (auto it = object.begin(); it != object.end(); ++it)
            it.value() = isSecretKey(it.key()) ? QJsonValue(kMask) : masked(it.value());
        return object;
    }
    if (value.isArray()) {
        QJsonArray array;
        for (const auto &item : value.toArray())
            array.append(masked(item));
        return array;
    }
    return value;
}

QString maskedQuery(const QUrlQuery &query)
{
    QStringList parts;
    for (const auto &[key, value] : query.queryItems(QUrl::FullyDecoded))
        parts << key + QLatin1Char('=') + (isSecretKey(key) ? kMask : value);
    return QLatin1Char('{') + parts.join(QStringLiteral(", ")) + QLatin1Char('}');
}

// Keeps the scheme and hides the credentials: "Bearer abc" is logged as "Bearer ***". A value with
// no space, or with one at the very start, has no scheme to show and is masked whole.
QString maskedHeader(const QByteArray &name, const QByteArray &value)
{
    if (name.compare("Authorization", Qt::CaseInsensitive) == 0) {
        const qsizetype space = value.indexOf(' ');
        return QString::fromLatin1(name) + QStringLiteral(": ")
            + (space > 0 ? QString::fromLatin1(value.left(space)) + QLatin1Char(' ') + kMask : kMask);
    }
    return QString::fromLatin1(name) + QStringLiteral(": ") + QString::fromUtf8(value);
}

QString describeBody(const ApiBody &body)
{
    switch (body.kind) {
    case ApiBody::Kind::None:
        return QStringLiteral("(none)");
    case ApiBody::Kind::Json:
        return RequestLogger::maskedJson(body.json);
    case ApiBody::Kind::Form: {
        QStringList rows;
        for (const auto &[key, value] : body.fields)
            rows << key + QStringLiteral(": ") + (isSecretKey(key) ? kMask : value);
        return QLatin1Char('{') + rows.join(QStringLiteral(", ")) + QLatin1Char('}');
    }
    case ApiBody::Kind::Multipart: {
        QStringList rows;
        for (const auto &[key, value] : body.fields)
            rows << key + QStringLiteral(": ") + (isSecretKey(key) ? kMask : value);
        // Files are described by name, type and size, never by content. The type is blank when the
        // request left it empty, because the client derives it from the file name only while
        // building the body.
        for (const MultipartFile &file : body.files)
            rows << QStringLiteral("%1: file %2 (%3, %4 bytes)")
                        .arg(file.field, file.fileName, QString::fromLatin1(file.contentType))
                        .arg(file.data.size());
        return QStringLiteral("multipart {") + rows.join(QStringLiteral(", ")) + QLatin1Char('}');
    }
    case ApiBody::Kind::Raw:
        return QStringLiteral("%1 bytes").arg(body.raw.size());
    }
    return {};
}

QString describeExtra(const QVariantMap &extra)
{
    QStringList rows;
    for (auto it = extra.begin(); it != extra.end(); ++it)
        rows << it.key() + QStringLiteral(": ") + it.value().toString();
    return QLatin1Char('{') + rows.join(QStringLiteral(", ")) + QLatin1Char('}');
}

} // namespace

// HttpClient cannot be copied, so this refers to the caller's client, which must still exist
// whenever a hook runs.
RequestLogger::RequestLogger(const HttpClient &client)
    : m_client(client)
{
}

QString RequestLogger::maskedUrl(const QUrl &url)
{
    QUrl copy = url;
    if (copy.hasQuery()) {
        QUrlQuery query(copy);
        QUrlQuery safe;
        // Items are read and added back in encoded form. Decoding first would change some of them:
        // "%2541" would become "%41" and then be read as "A".
        for (const auto &[key, value] : query.queryItems(QUrl::FullyEncoded))
            safe.addQueryItem(key, isSecretKey(key) ? kMask : value);
        copy.setQuery(safe);
    }
    // Removes the password of a "user:password@host" address; the user name stays.
    copy.setPassword({});
    return copy.toString(QUrl::PrettyDecoded);
}

// QJsonDocument holds only an object or a list at the top, so a scalar goes through QVariant
// instead: a string appears without quotes, and null as empty text.
QString RequestLogger::maskedJson(const QJsonValue &value)
{
    const QJsonValue safe = masked(value);
    if (safe.isObject())
        return QString::fromUtf8(QJsonDocument(safe.toObject()).toJson(QJsonDocument::Compact));
    if (safe.isArray())
        return QString::fromUtf8(QJsonDocument(safe.toArray()).toJson(QJsonDocument::Compact));
    return safe.toVariant().toString();
}

// The client runs these hooks in the order they were added, so changes made by an interceptor
// added after this one do not appear in the log.
QCoro::Task<void> RequestLogger::onRequest(ApiRequest &request)
{
    const auto &options = m_client.options();
    const QUrl url = m_client.urlFor(request.path, request.query);
    QStringList headers;
    // A default header is left out when the request carries its own, because the client sets the
    // defaults first and the request's value then replaces them.
    for (const auto &[name, value] : options.defaultHeaders)
        if (!request.header(name))
            headers << maskedHeader(name, value);
    for (const auto &[name, value] : request.options.headers)
        headers << maskedHeader(name, value);
    // Same choice as in the client: the request's own time-out if set, otherwise the default. With
    // the default 15000 ms and a margin of 30000 ms, the deadline logged below is 45000 ms.
    const auto receive = request.options.receiveTimeout.value_or(options.receiveTimeout);

    qCDebug(lcNetwork).noquote() << "*** Request ***" << QString::fromLatin1(request.method) << maskedUrl(url);
    qCDebug(lcNetwork).noquote() << "queryParameters:" << maskedQuery(request.query);
    qCDebug(lcNetwork).noquote() << "headers:" << headers.join(QStringLiteral("; "));
    qCDebug(lcNetwork).noquote() << "responseType:" << (request.options.responseType == ResponseType::Bytes ? "bytes" : "json")
                                 << "followRedirects: same origin only"
                                 << "connectTimeout:" << options.connectTimeout.count() << "ms"
                                 << "receiveTimeout:" << receive.count() << "ms"
                                 << "deadline:" << (receive + options.deadlineMargin).count() << "ms";
    qCDebug(lcNetwork).noquote() << "extra:" << describeExtra(request.options.extra);
    if (request.method != "GET")
        qCDebug(lcNetwork).noquote() << "data:" << describeBody(request.body);
    co_return;
}

// The time covers only the exchange with the server, as the client starts its clock after the
// onRequest hooks have finished.
void RequestLogger::onResponse(const ApiRequest &request, const ApiResponse &response, qint64 elapsedMs)
{
    qCDebug(lcNetwork).noquote() << "*** Response ***" << response.statusCode << elapsedMs << "ms"
                                 << maskedUrl(m_client.urlFor(request.path, request.query));
}

// Called before the error hooks run, so a failure that one of them later resolves is logged too.
void RequestLogger::onFailure(const ApiException &failure, qint64 elapsedMs)
{
    const QString url = maskedUrl(m_client.urlFor(failure.request().path, failure.request().query));
    if (const auto &response = failure.response()) {
        // Data is null for an empty body and for a request that asked for raw bytes, so a failed
        // photo download logs no body.
        const QString body =
            response->data.isNull() ? QString() : maskedJson(response->data);
        qCDebug(lcNetwork).noquote() << "*** Failure ***" << response->statusCode << response->statusMessage
                                     << elapsedMs << "ms" << url << "body:" << body;
    } else {
        qCDebug(lcNetwork).noquote() << "*** Failure ***" << toString(failure.kind()) << failure.message()
                                     << elapsedMs << "ms" << url;
    }
}
