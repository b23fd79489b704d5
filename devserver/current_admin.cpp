/*
 * Turns a request's token into an admin record and checks that record's rights. requireAdmin
 * resolves the token to an id and then reads the row afresh, so a changed status or permission
 * takes effect on the next request. requirePermission works on that record alone, without the
 * database. Refusals leave as HttpError exceptions.
 */
#include "current_admin.h"

#include "http_helpers.h"
#include "server_context.h"

#include <QJsonObject>

namespace {

const QString kUnauthorized = QStringLiteral("غير مصرح. يرجى تسجيل الدخول مرة أخرى.");

QString bearerToken(const httplib::Request &req)
{
    const QString header = QString::fromStdString(req.get_header_value("Authorization")).trimmed();
    // The scheme is matched in any letter case, and 7 is its length with the space. A header
    // holding just the scheme loses that space to trimming, fails the match and yields an empty
    // token.
    if (!header.startsWith(QLatin1String("bearer "), Qt::CaseInsensitive))
        return {};
    return header.mid(7).trimmed();
}

} // namespace

QJsonObject AdminRecord::toJson() const
{
    QJsonObject granted;
    // Lists each known name as true or false instead of leaving out those not granted; a super
    // admin gets true throughout.
    for (const QString &name : permissionNames())
        granted.insert(name, isSuper || permissions.contains(name));
    return QJsonObject{{QStringLiteral("id"), qint64(id)},
                       {QStringLiteral("username"), username},
                       {QStringLiteral("f_name"), fName},
                       {QStringLiteral("s_name"), sName},
                       {QStringLiteral("is_super"), isSuper},
                       {QStringLiteral("permissions"), granted},
                       {QStringLiteral("status"), status}};
}

AdminRecord requireAdmin(ServerContext &ctx, const httplib::Request &req, TokenSource source)
{
    QString token = bearerToken(req);
    if (token.isEmpty() && source == TokenSource::HeaderOrQuery)
        token = QString::fromStdString(req.get_param_value("token"));
    const std::optional<std::int64_t> adminId = ctx.tokens.adminForAccessToken(token);
    if (!adminId)
        throw HttpError(401, kUnauthorized);
    Query query(ctx.db, "SELECT id, username, f_name, s_name, is_super, permissions, status FROM admins WHERE id = ?",
                {*adminId});
    // A missing or inactive account gets the same 401 as an unknown token, so the reply does not
    // tell the cases apart.
    if (!query.next() || query.text(6) != QLatin1String("active"))
        throw HttpError(401, kUnauthorized);
    AdminRecord admin;
    admin.id = query.integer(0);
    admin.username = query.text(1);
    admin.fName = query.text(2);
    admin.sName = query.text(3);
    admin.isSuper = query.integer(4) != 0;
    const QStringList granted = query.text(5).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    admin.permissions = QSet<QString>(granted.begin(), granted.end());
    admin.status = query.text(6);
    return admin;
}

void requirePermission(const AdminRecord &admin, const QString &permission)
{
    if (!admin.has(permission))
        throw HttpError(403, QJsonObject{{QStringLiteral("error"), QStringLiteral("permission_denied")},
                                         {QStringLiteral("required"), permission}});
}
