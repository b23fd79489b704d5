#pragma once

#include "core/network/api_exception.h"
#include "core/network/api_request.h"

#include <QCoroTask>
#include <QNetworkAccessManager>
#include <QObject>
#include <QSslCertificate>
#include <QUrl>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

// Sees every request before it is sent and every outcome. A hook may change the request (the
// token), and an error hook may answer a failure with a response of its own (refresh and repeat).
class HttpInterceptor
{
public:
    virtual ~HttpInterceptor() = default;

    virtual QCoro::Task<void> onRequest(ApiRequest &request);
    virtual void onResponse(const ApiRequest &request, const ApiResponse &response, qint64 elapsedMs);
    virtual void onFailure(const ApiException &failure, qint64 elapsedMs);
    // Returning a response resolves the failed call with it; nullopt passes the failure on.
    virtual QCoro::Task<std::optional<ApiResponse>> onError(const ApiException &failure);
};

// The HTTP client every server request goes through: a base address, default headers, connect
// and receive time-outs, an overall deadline, caps on the size of answers, interceptors, JSON
// decoding. Failures are thrown as ApiException.
//
// Redirects are followed only within the base address's origin (scheme, host and port): the
// bearer token must never reach another server.
class HttpClient : public QObject
{
    Q_OBJECT
public:
    struct Options
    {
        QUrl baseUrl;
        QList<QPair<QByteArray, QByteArray>> defaultHeaders;
        std::chrono::milliseconds connectTimeout{15000};
        std::chrono::milliseconds receiveTimeout{15000};
        // Added to a request's receive time-out to give its overall deadline: a server that
        // trickles a byte now and then restarts the receive clock but cannot hold a request
        // open past this.
        std::chrono::milliseconds deadlineMargin{30000};
        QList<QSslCertificate> extraCaCertificates;
    };

    // The largest answer read into memory, by what the request asks for: records and lists are
    // far smaller, and a photo is stored by the server at a few hundred kilobytes.
    static constexpr qint64 kJsonAnswerLimit = qint64{8} * 1024 * 1024;
    static constexpr qint64 kBytesAnswerLimit = qint64{16} * 1024 * 1024;

    explicit HttpClient(Options options, QObject *parent = nullptr);
    // Ends the requests still out (see cancelAll).
    ~HttpClient() override;
    HttpClient(const HttpClient &) = delete;
    HttpClient &operator=(const HttpClient &) = delete;

    // Ends every request still out as cancelled, at once: their callers resume with the failure
    // now. A client that goes away calls it first, while what those callers may still touch on
    // their way out exists; a request whose reply were simply deleted would wait for ever.
    void cancelAll();

    void addInterceptor(std::shared_ptr<HttpInterceptor> interceptor);

    QCoro::Task<ApiResponse> send(ApiRequest request);

    QCoro::Task<ApiResponse> get(QString path, const QUrlQuery &query = {}, RequestOptions options = {});
    QCoro::Task<ApiResponse> post(QString path, ApiBody body = {}, RequestOptions options = {});
    QCoro::Task<ApiResponse> put(QString path, ApiBody body = {}, RequestOptions options = {});
    QCoro::Task<ApiResponse> del(QString path, RequestOptions options = {});

    // An answer body as callers see it in ApiResponse::data: an object or a list, a JSON scalar,
    // or the text itself when it is no JSON at all; null for an empty body.
    [[nodiscard]] static QJsonValue decodeBody(const QByteArray &bytes);

    [[nodiscard]] const Options &options() const { return m_options; }
    [[nodiscard]] QUrl urlFor(const QString &path, const QUrlQuery &query = {}) const;

private:
    QCoro::Task<ApiResponse> perform(const ApiRequest &request);

    Options m_options;
    QNetworkAccessManager m_network;
    std::vector<std::shared_ptr<HttpInterceptor>> m_interceptors;
};
