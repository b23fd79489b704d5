/*
 * Builds request bodies and reads or changes the options a request carries. Each body factory sets
 * the kind together with the fields that go with it. The no-auth mark lives in the extra values,
 * so its writer and reader must share one key.
 */
#include "core/network/api_request.h"

ApiBody ApiBody::fromJson(const QJsonValue &value)
{
    ApiBody body;
    body.kind = Kind::Json;
    body.json = value;
    return body;
}

ApiBody ApiBody::form(QList<QPair<QString, QString>> fields)
{
    ApiBody body;
    body.kind = Kind::Form;
    body.fields = std::move(fields);
    return body;
}

ApiBody ApiBody::multipart(QList<MultipartFile> files, QList<QPair<QString, QString>> fields)
{
    ApiBody body;
    body.kind = Kind::Multipart;
    body.files = std::move(files);
    body.fields = std::move(fields);
    return body;
}

ApiBody ApiBody::rawBytes(QByteArray bytes)
{
    ApiBody body;
    body.kind = Kind::Raw;
    body.raw = std::move(bytes);
    return body;
}

RequestOptions RequestOptions::noAuth()
{
    RequestOptions options;
    options.extra.insert(QStringLiteral("noAuth"), true);
    return options;
}

bool ApiRequest::isNoAuth() const
{
    const QVariant value = options.extra.value(QStringLiteral("noAuth"));
    // Only a real bool counts: the string "true" or a missing key gives false.
    return value.typeId() == QMetaType::Bool && value.toBool();
}

std::optional<QByteArray> ApiRequest::header(const QByteArray &name) const
{
    // The first match wins; a header present but empty gives an empty value, not nullopt.
    for (const auto &[key, value] : options.headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return std::nullopt;
}

void ApiRequest::setHeader(const QByteArray &name, const QByteArray &value)
{
    auto &headers = options.headers;
    // Removing every spelling first means that setting "authorization" over "Authorization" leaves
    // one entry.
    headers.removeIf([&](const auto &pair) { return pair.first.compare(name, Qt::CaseInsensitive) == 0; });
    headers.append({name, value});
}
