#include "core/network/http_client.h"

#include <QCoroNetworkReply>
#include <QCoroSignal>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHttpMultiPart>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeDatabase>
#include <QNetworkReply>
#include <QPointer>
#include <QSslConfiguration>
#include <QTimer>

QCoro::Task<void> HttpInterceptor::onRequest(ApiRequest &)
{
    co_return;
}

void HttpInterceptor::onResponse(const ApiRequest &, const ApiResponse &, qint64) { }

void HttpInterceptor::onFailure(const ApiException &, qint64) { }

QCoro::Task<std::optional<ApiResponse>> HttpInterceptor::onError(const ApiException &)
{
    co_return std::nullopt;
}

HttpClient::HttpClient(Options options, QObject *parent)
    : QObject(parent)
    , m_options(std::move(options))
{
    // Redirects are followed only to equally safe addresses (never from HTTPS to HTTP).
    m_network.setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
}

void HttpClient::addInterceptor(std::shared_ptr<HttpInterceptor> interceptor)
{
    m_interceptors.push_back(std::move(interceptor));
}

QUrl HttpClient::urlFor(const QString &path, const QUrlQuery &query) const
{
    QUrl url = m_options.baseUrl;
    QString base = url.path();
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    url.setPath(base + (path.startsWith(QLatin1Char('/')) ? path : QLatin1Char('/') + path));
    if (!query.isEmpty())
        url.setQuery(query);
    return url;
}

// The request is a named local before the wait: GCC 12 destroys a temporary that is built inside
// a co_await expression twice.
// These are plain functions handing the request to send(), not coroutines: GCC 12 destroys the
// temporaries of a braced initialiser holding a literal ("GET") twice inside a coroutine frame,
// which freed the method's bytes while the request still used them.
QCoro::Task<ApiResponse> HttpClient::get(QString path, QUrlQuery query, RequestOptions options)
{
    return send(ApiRequest{"GET", std::move(path), std::move(query), {}, std::move(options)});
}

QCoro::Task<ApiResponse> HttpClient::post(QString path, ApiBody body, RequestOptions options)
{
    return send(ApiRequest{"POST", std::move(path), {}, std::move(body), std::move(options)});
}

QCoro::Task<ApiResponse> HttpClient::put(QString path, ApiBody body, RequestOptions options)
{
    return send(ApiRequest{"PUT", std::move(path), {}, std::move(body), std::move(options)});
}

QCoro::Task<ApiResponse> HttpClient::del(QString path, RequestOptions options)
{
    return send(ApiRequest{"DELETE", std::move(path), {}, {}, std::move(options)});
}

QCoro::Task<ApiResponse> HttpClient::send(ApiRequest request)
{
    // The hooks keep a copy: an interceptor may be removed while a request is in flight.
    const auto interceptors = m_interceptors;
    for (const auto &interceptor : interceptors)
        co_await interceptor->onRequest(request);

    QElapsedTimer elapsed;
    elapsed.start();
    std::optional<ApiResponse> response;
    std::optional<ApiException> failure;
    try {
        response = co_await perform(request);
    } catch (const ApiException &e) {
        failure = e;
    }
    if (response) {
        for (const auto &interceptor : interceptors)
            interceptor->onResponse(request, *response, elapsed.elapsed());
        co_return std::move(*response);
    }

    for (const auto &interceptor : interceptors)
        interceptor->onFailure(*failure, elapsed.elapsed());
    for (const auto &interceptor : interceptors) {
        std::optional<ApiResponse> resolved = co_await interceptor->onError(*failure);
        if (resolved)
            co_return std::move(*resolved);
    }
    throw *failure;
}

namespace {

QByteArray contentTypeFor(const QString &fileName)
{
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    if (suffix.isEmpty())
        return "application/octet-stream";
    const QMimeType type = QMimeDatabase().mimeTypeForFile(fileName, QMimeDatabase::MatchExtension);
    if (!type.isValid() || type.isDefault())
        return "application/octet-stream";
    return type.name().toLatin1();
}

QJsonValue decodeBody(const QByteArray &bytes)
{
    if (bytes.trimmed().isEmpty())
        return QJsonValue(QJsonValue::Null);
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error == QJsonParseError::NoError) {
        if (document.isObject())
            return document.object();
        if (document.isArray())
            return document.array();
    }
    // JSON scalars at the top level, and everything that is not JSON, stay as text.
    const QJsonDocument wrapped = QJsonDocument::fromJson("[" + bytes + "]", &error);
    if (error.error == QJsonParseError::NoError && wrapped.array().size() == 1)
        return wrapped.array().first();
    return QString::fromUtf8(bytes);
}

ApiErrorKind kindOf(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::SslHandshakeFailedError:
    case QNetworkReply::InsecureRedirectError:
        return ApiErrorKind::BadCertificate;
    case QNetworkReply::OperationCanceledError:
        return ApiErrorKind::Cancelled;
    case QNetworkReply::TimeoutError:
        return ApiErrorKind::ConnectionTimeout;
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::BackgroundRequestNotAllowedError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
        return ApiErrorKind::ConnectionError;
    default:
        return ApiErrorKind::Other;
    }
}

} // namespace

QCoro::Task<ApiResponse> HttpClient::perform(const ApiRequest &request)
{
    QNetworkRequest networkRequest(urlFor(request.path, request.query));
    for (const auto &[name, value] : m_options.defaultHeaders)
        networkRequest.setRawHeader(name, value);

    QByteArray payload;
    std::unique_ptr<QHttpMultiPart> multipart;
    switch (request.body.kind) {
    case ApiBody::Kind::None:
        break;
    case ApiBody::Kind::Json:
        payload = request.body.json.isObject()
            ? QJsonDocument(request.body.json.toObject()).toJson(QJsonDocument::Compact)
            : QJsonDocument(request.body.json.toArray()).toJson(QJsonDocument::Compact);
        networkRequest.setRawHeader("Content-Type", "application/json");
        break;
    case ApiBody::Kind::Form: {
        QUrlQuery form;
        for (const auto &[key, value] : request.body.fields)
            form.addQueryItem(QString::fromLatin1(QUrl::toPercentEncoding(key)),
                              QString::fromLatin1(QUrl::toPercentEncoding(value)));
        payload = form.query(QUrl::FullyEncoded).toLatin1();
        networkRequest.setRawHeader("Content-Type", "application/x-www-form-urlencoded");
        break;
    }
    case ApiBody::Kind::Multipart: {
        multipart = std::make_unique<QHttpMultiPart>(QHttpMultiPart::FormDataType);
        for (const auto &[key, value] : request.body.fields) {
            QHttpPart part;
            part.setHeader(QNetworkRequest::ContentDispositionHeader,
                           QStringLiteral("form-data; name=\"%1\"").arg(key));
            part.setBody(value.toUtf8());
            multipart->append(part);
        }
        for (const MultipartFile &file : request.body.files) {
            QHttpPart part;
            part.setHeader(QNetworkRequest::ContentDispositionHeader,
                           QStringLiteral("form-data; name=\"%1\"; filename=\"%2\"").arg(file.field, file.fileName));
            part.setRawHeader("Content-Type", file.contentType.isEmpty() ? contentTypeFor(file.fileName) : file.contentType);
            part.setBody(file.data);
            multipart->append(part);
        }
        break;
    }
    case ApiBody::Kind::Raw:
        payload = request.body.raw;
        break;
    }

    for (const auto &[name, value] : request.options.headers) {
        // The multipart writer sets its own content type with the boundary.
        if (multipart && name.compare("Content-Type", Qt::CaseInsensitive) == 0)
            continue;
        networkRequest.setRawHeader(name, value);
    }
    if (multipart)
        networkRequest.setHeader(QNetworkRequest::ContentTypeHeader,
                                 QByteArray("multipart/form-data; boundary=") + multipart->boundary());

    if (!m_options.extraCaCertificates.isEmpty()) {
        QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
        ssl.addCaCertificates(m_options.extraCaCertificates);
        networkRequest.setSslConfiguration(ssl);
    }

    QNetworkReply *reply = multipart
        ? m_network.sendCustomRequest(networkRequest, request.method, multipart.get())
        : m_network.sendCustomRequest(networkRequest, request.method, payload);
    // The coroutine resumes inside the reply's own finished signal, so the reply (and the
    // multipart body it reads from) is deleted later, never in the middle of that emission.
    const auto deleteLater = [](QNetworkReply *r) { r->deleteLater(); };
    std::unique_ptr<QNetworkReply, decltype(deleteLater)> replyOwner(reply, deleteLater);
    if (multipart)
        multipart.release()->setParent(reply);

    // Two clocks from the moment the request leaves: the connect time-out stops at the first sign
    // of a connection; the receive time-out starts over whenever the request goes out or data
    // arrives, so a slow but living download is not cut, and a server that accepts the request
    // and then says nothing is.
    std::optional<ApiErrorKind> timedOut;
    const auto receiveTimeout = request.options.receiveTimeout.value_or(m_options.receiveTimeout);
    QTimer connectTimer;
    connectTimer.setSingleShot(true);
    QTimer receiveTimer;
    receiveTimer.setSingleShot(true);
    QObject::connect(&connectTimer, &QTimer::timeout, reply, [&] {
        timedOut = ApiErrorKind::ConnectionTimeout;
        reply->abort();
    });
    QObject::connect(&receiveTimer, &QTimer::timeout, reply, [&] {
        timedOut = ApiErrorKind::ReceiveTimeout;
        reply->abort();
    });
    const auto activity = [&] {
        connectTimer.stop();
        receiveTimer.start(receiveTimeout);
    };
    QObject::connect(reply, &QNetworkReply::requestSent, &receiveTimer, activity);
    QObject::connect(reply, &QNetworkReply::encrypted, &receiveTimer, activity);
    QObject::connect(reply, &QNetworkReply::uploadProgress, &receiveTimer, activity);
    QObject::connect(reply, &QNetworkReply::metaDataChanged, &receiveTimer, activity);
    QObject::connect(reply, &QNetworkReply::readyRead, &receiveTimer, activity);
    connectTimer.start(m_options.connectTimeout);
    receiveTimer.start(receiveTimeout);

    if (!reply->isFinished())
        co_await qCoro(reply, &QNetworkReply::finished);
    connectTimer.stop();
    receiveTimer.stop();

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QByteArray bytes = reply->readAll();
    std::optional<ApiResponse> response;
    if (status.isValid()) {
        response = ApiResponse{};
        response->statusCode = status.toInt();
        response->statusMessage = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
        response->bytes = bytes;
        response->data = request.options.responseType == ResponseType::Json ? decodeBody(bytes) : QJsonValue();
    }

    if (timedOut)
        throw ApiException(*timedOut, request, reply->errorString());
    if (response && response->statusCode >= 200 && response->statusCode <= 299)
        co_return std::move(*response);
    if (response)
        throw ApiException(ApiErrorKind::BadResponse, request,
                           QStringLiteral("HTTP %1 %2").arg(response->statusCode).arg(response->statusMessage),
                           std::move(response));
    throw ApiException(kindOf(reply->error()), request, reply->errorString());
}
