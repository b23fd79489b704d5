#pragma once

#include <QJsonObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <httplib.h>

#include <cstdint>

struct ServerContext;

// The six permission names the desktop program checks.
inline const QStringList &permissionNames()
{
    static const QStringList names{QStringLiteral("cards_add"),     QStringLiteral("cards_print"),
                                   QStringLiteral("cards_delete"),  QStringLiteral("cards_disable"),
                                   QStringLiteral("cards_reactivate"), QStringLiteral("members_photo")};
    return names;
}

struct AdminRecord {
    std::int64_t id = 0;
    QString username;
    QString fName;
    QString sName;
    bool isSuper = false;
    QSet<QString> permissions;
    QString status;

    [[nodiscard]] bool has(const QString &permission) const { return isSuper || permissions.contains(permission); }
    [[nodiscard]] QJsonObject toJson() const;
};

enum class TokenSource { HeaderOnly, HeaderOrQuery };

// The admin behind the request's bearer token; throws HttpError(401) when there is none.
// Caller holds the database lock.
AdminRecord requireAdmin(ServerContext &ctx, const httplib::Request &req, TokenSource source = TokenSource::HeaderOnly);
// Throws HttpError(403) with {"error": "permission_denied", "required": name}.
void requirePermission(const AdminRecord &admin, const QString &permission);
