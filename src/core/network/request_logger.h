#pragma once

#include "core/network/http_client.h"

// Writes every request, response and failure to the debug console (category tessel.network).
// Installed after the token hook, so it sees the Authorization header, which it never writes in
// clear; nor the "password", "access_token" and "refresh_token" fields, nor a "token" in an address.
class RequestLogger final : public HttpInterceptor
{
public:
    explicit RequestLogger(const HttpClient &client);

    QCoro::Task<void> onRequest(ApiRequest &request) override;
    void onResponse(const ApiRequest &request, const ApiResponse &response, qint64 elapsedMs) override;
    void onFailure(const ApiException &failure, qint64 elapsedMs) override;

    static QString maskedUrl(const QUrl &url);
    static QString maskedJson(const QJsonValue &value);

private:
    const HttpClient &m_client;
};
