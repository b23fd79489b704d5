#include "core/network/http_client.h"

#include "core/network/capped_answer.h"

#include <QCoroNetworkReply>
#include <QCoroSignal>
#include <QCoreApplication>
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

#include <algorithm>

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
    // Every redirect is looked at before it is followed (see perform): the request carries the
    // bearer token, so it may only go on within its own origin.
    m_network.setRedirectPolicy(QNetworkRequest::UserVerifiedRedirectPolicy);
}

HttpClient::~HttpClient()
{
    cancelAll();
}

void HttpClient::cancelAll()
{
    // An abort signals the reply's end at once, but the waiting request hears of it through a
    // queued call on the reply. That call, and the one of a reply that had just finished, is
    // delivered here while the reply still exists, so the request and its caller resume now.
    // The replies are guarded before the first abort: a caller resumed by one may end another.
    QList<QPointer<QNetworkReply>> outstanding;
    for (QNetworkReply *reply : m_network.findChildren<QNetworkReply *>())
        outstanding.append(reply);
    for (const QPointer<QNetworkReply> &reply : outstanding) {
        if (reply && !reply->isFinished())
            reply->abort();
        if (reply)
            QCoreApplication::sendPostedEvents(reply, QEvent::MetaCall);
    }
}

void HttpClient::addInterceptor(std::shared_ptr<HttpInterceptor> interceptor)
{
    m_interceptors.push_back(std::move(interceptor));
}

QJsonValue HttpClient::decodeBody(const QByteArray &bytes)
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
QCoro::Task<ApiResponse> HttpClient::get(QString path, const QUrlQuery &query, RequestOptions options)
{
    return send(ApiRequest{"GET", std::move(path), query, {}, std::move(options)});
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

// Scheme, host and port, with the scheme's default port filled in.
bool sameOrigin(const QUrl &a, const QUrl &b)
{
    const auto defaultPort = [](const QUrl &url) {
        const QString scheme = url.scheme().toLower();
        return url.port(scheme == QLatin1String("https") ? 443 : scheme == QLatin1String("http") ? 80 : -1);
    };
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0
        && a.host().compare(b.host(), Qt::CaseInsensitive) == 0 && defaultPort(a) == defaultPort(b);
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

    // The watchers below capture this frame's locals; they hang on `watch`, which goes with the
    // frame, so a late signal of the reply (deleted later) cannot reach them.
    QObject watch;

    // Why the reply was aborted, when we aborted it: the failure is reported as that, not as the
    // "operation cancelled" that Qt reports for every abort.
    std::optional<ApiErrorKind> abortedAs;
    QString abortReason;
    const auto abortAs = [&](ApiErrorKind kind, QString reason) {
        if (abortedAs)
            return;
        abortedAs = kind;
        abortReason = std::move(reason);
        reply->abort();
    };

    // A redirect within the request's own origin is followed; one to another scheme, host or
    // port is refused as a connection error, before anything is sent there.
    const QUrl origin = networkRequest.url();
    QObject::connect(reply, &QNetworkReply::redirected, &watch, [&, reply](const QUrl &target) {
        const QUrl next = origin.resolved(target);
        if (sameOrigin(origin, next)) {
            Q_EMIT reply->redirectAllowed();
            return;
        }
        abortAs(ApiErrorKind::ConnectionError,
                QStringLiteral("refused a redirect to another origin (%1)")
                    .arg(next.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo)
                             .toString()));
    });

    // The answer is held in memory whole, so it is cut once it passes its cap, or at once when
    // its announced length does.
    CappedAnswer answer(*reply,
                        request.options.responseType == ResponseType::Bytes ? kBytesAnswerLimit : kJsonAnswerLimit);
    const auto refuseAsTooLarge = [&] {
        abortAs(ApiErrorKind::Other, QStringLiteral("the answer is larger than %1 bytes").arg(answer.cap()));
    };
    const auto checkAnnounced = [&] {
        if (!answer.admitsAnnouncedLength())
            refuseAsTooLarge();
    };
    const auto takeArrived = [&] {
        if (!answer.take())
            refuseAsTooLarge();
    };

    // Three clocks from the moment the request leaves: the connect time-out stops at the first
    // sign of a connection; the receive time-out starts over whenever the request goes out or
    // data arrives, so a slow but living download is not cut, and a server that accepts the
    // request and then says nothing is; the overall deadline never starts over, so a server that
    // sends a byte now and then cannot hold the request open for ever.
    const auto receiveTimeout = request.options.receiveTimeout.value_or(m_options.receiveTimeout);
    QTimer connectTimer;
    connectTimer.setSingleShot(true);
    QTimer receiveTimer;
    receiveTimer.setSingleShot(true);
    QTimer deadlineTimer;
    deadlineTimer.setSingleShot(true);
    QObject::connect(&connectTimer, &QTimer::timeout, &watch, [&] {
        abortAs(ApiErrorKind::ConnectionTimeout, QStringLiteral("no connection within the connect time-out"));
    });
    QObject::connect(&receiveTimer, &QTimer::timeout, &watch, [&] {
        abortAs(ApiErrorKind::ReceiveTimeout, QStringLiteral("no data within the receive time-out"));
    });
    QObject::connect(&deadlineTimer, &QTimer::timeout, &watch, [&] {
        abortAs(ApiErrorKind::ReceiveTimeout, QStringLiteral("the answer did not end within the overall deadline"));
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
    QObject::connect(reply, &QNetworkReply::metaDataChanged, &watch, checkAnnounced);
    QObject::connect(reply, &QNetworkReply::readyRead, &watch, takeArrived);
    connectTimer.start(m_options.connectTimeout);
    receiveTimer.start(receiveTimeout);
    deadlineTimer.start(receiveTimeout + m_options.deadlineMargin);

    if (!reply->isFinished())
        co_await qCoro(reply, &QNetworkReply::finished);
    connectTimer.stop();
    receiveTimer.stop();
    deadlineTimer.stop();
    takeArrived(); // whatever came with the end of the answer
    if (abortedAs)
        throw ApiException(*abortedAs, request, abortReason);

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QByteArray bytes = answer.release();
    std::optional<ApiResponse> response;
    if (status.isValid()) {
        response = ApiResponse{};
        response->statusCode = status.toInt();
        response->statusMessage = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
        response->bytes = bytes;
        response->data = request.options.responseType == ResponseType::Json ? decodeBody(bytes) : QJsonValue();
    }

    // A success status whose body broke off (the connection closed early) is no success: the
    // caller would take half a photo or half a list for the whole. Qt reports no error when the
    // connection closes short of the announced length, so the length is compared here (only for
    // a body that was not compressed, whose announced length is that of the bytes read).
    if (response && response->statusCode >= 200 && response->statusCode <= 299) {
        if (reply->error() != QNetworkReply::NoError)
            throw ApiException(kindOf(reply->error()), request, reply->errorString());
        const QByteArray encoding = reply->rawHeader("Content-Encoding").trimmed().toLower();
        const QVariant announced = reply->header(QNetworkRequest::ContentLengthHeader);
        if ((encoding.isEmpty() || encoding == "identity") && announced.isValid()
            && announced.toLongLong() != qint64(bytes.size()))
            throw ApiException(ApiErrorKind::ConnectionError, request,
                               QStringLiteral("the connection closed after %1 of %2 bytes")
                                   .arg(bytes.size())
                                   .arg(announced.toLongLong()));
        co_return std::move(*response);
    }
    if (response) {
        // Read before the response is moved into the failure: arguments have no order.
        const QString reason = QStringLiteral("HTTP %1 %2").arg(response->statusCode).arg(response->statusMessage);
        throw ApiException(ApiErrorKind::BadResponse, request, reason, std::move(response));
    }
    throw ApiException(kindOf(reply->error()), request, reply->errorString());
}
