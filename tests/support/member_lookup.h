#pragma once

#include "core/network/api_client.h"
#include "data/models/member_model.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QUrlQuery>

// The search record of the one member the server finds for `query`, as the home screen's search
// hands it to the detail screen. Stops the test program if the query finds none or several.
inline MemberModel onlyMemberMatching(ApiClient &api, const QString &query)
{
    QUrlQuery parameters;
    parameters.addQueryItem(QStringLiteral("q"), query);
    const ApiResponse page = QCoro::waitFor(api.client().get(QStringLiteral("/users"), parameters));
    const QJsonArray items = page.data.toObject().value(QStringLiteral("items")).toArray();
    if (items.size() != 1)
        qFatal("the search should find exactly one member");
    return MemberModel::fromJson(items.first().toObject());
}
