#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrlQuery>
#include <QVariantMap>

#include <chrono>
#include <optional>

// What a request asks to get back: the decoded JSON answer, or the raw bytes (photos).
enum class ResponseType { Json, Bytes };

// One file of a multipart body. The parts are kept as data, not as a stream, so that a request
// refused with 401 can be sent again after the token refresh.
struct MultipartFile
{
    QString field;
    QString fileName;
    QByteArray contentType;
    QByteArray data;
};

struct ApiBody
{
    enum class Kind { None, Json, Form, Multipart, Raw };

    Kind kind = Kind::None;
    QJsonValue json;
    QList<QPair<QString, QString>> fields; // form fields, or the text fields of a multipart body
    QList<MultipartFile> files;
    QByteArray raw;

    static ApiBody fromJson(const QJsonValue &value);
    static ApiBody form(QList<QPair<QString, QString>> fields);
    static ApiBody multipart(QList<MultipartFile> files, QList<QPair<QString, QString>> fields = {});
    static ApiBody rawBytes(QByteArray bytes);

    [[nodiscard]] bool isEmpty() const { return kind == Kind::None; }
};

// Per-request options: extra values travel with the request to the hooks ("noAuth"), headers are
// added to the defaults, and the receive time-out may be longer than the client's default.
struct RequestOptions
{
    QVariantMap extra;
    QList<QPair<QByteArray, QByteArray>> headers;
    ResponseType responseType = ResponseType::Json;
    std::optional<std::chrono::milliseconds> receiveTimeout;

    static RequestOptions noAuth();
};

struct ApiRequest
{
    QByteArray method;
    QString path; // relative to the base address, e.g. "/users/7"
    QUrlQuery query;
    ApiBody body;
    RequestOptions options;

    // True only for the extra value "noAuth" holding the boolean true.
    [[nodiscard]] bool isNoAuth() const;
    [[nodiscard]] std::optional<QByteArray> header(const QByteArray &name) const;
    void setHeader(const QByteArray &name, const QByteArray &value);
};

struct ApiResponse
{
    int statusCode = 0;
    QString statusMessage;
    QJsonValue data; // decoded body: JSON when it parses as JSON, otherwise the text; null when empty
    QByteArray bytes; // the raw body
};
