#pragma once

#include "core/network/http_client.h"

#include <algorithm>

// Counts the requests of a client that are on their way (sent, neither answered nor failed yet),
// and the most there ever were at once.
class InFlight : public HttpInterceptor
{
public:
    QCoro::Task<void> onRequest(ApiRequest &) override
    {
        most = std::max(most, ++now);
        co_return;
    }
    void onResponse(const ApiRequest &, const ApiResponse &, qint64) override { --now; }
    void onFailure(const ApiException &, qint64) override { --now; }

    int now = 0;
    int most = 0;
};
