#pragma once

#include "core/network/http_client.h"

#include <QList>
#include <QPair>
#include <QString>

#include <optional>

// Remembers the last request as it went out, after the token hook. It keeps deep copies, so what it
// recorded never shares data with the client's own request objects.
class RequestSpy : public HttpInterceptor
{
public:
    struct Seen
    {
        QString path;
        QList<QPair<QString, QString>> query;
        std::optional<QByteArray> authorization;
    };

    void onResponse(const ApiRequest &request, const ApiResponse &, qint64) override { remember(request); }
    void onFailure(const ApiException &failure, qint64) override { remember(failure.request()); }

    Seen last;

private:
    static QString deep(const QString &text) { return QString(text.constData(), text.size()); }

    void remember(const ApiRequest &request)
    {
        Seen seen;
        seen.path = deep(request.path);
        for (const auto &[key, value] : request.query.queryItems(QUrl::FullyEncoded))
            seen.query.append({deep(key), deep(value)});
        if (const auto header = request.header("Authorization"))
            seen.authorization = QByteArray(header->constData(), header->size());
        last = seen;
    }
};
