// Login, token refresh and the logged-in admin's record.
#include "current_admin.h"
#include "http_helpers.h"
#include "password_hash.h"
#include "server_context.h"

namespace {

// Login and refresh answer with the same fields, so a client can handle both alike.
QJsonObject tokenAnswer(const TokenPair &pair)
{
    return QJsonObject{{QStringLiteral("access_token"), pair.accessToken},
                       {QStringLiteral("refresh_token"), pair.refreshToken},
                       {QStringLiteral("token_type"), QStringLiteral("bearer")}};
}

void login(ServerContext &ctx, const httplib::Request &req, httplib::Response &res)
{
    const QString username = formField(req, "username");
    const QString password = formField(req, "password");
    // Errors are collected before throwing, so one answer can name both fields. An empty value
    // counts as missing.
    ValidationErrors errors;
    if (username.isEmpty())
        errors.add(QJsonArray{QStringLiteral("body"), QStringLiteral("username")}, QStringLiteral("الحقل مطلوب"),
                   QStringLiteral("value_error.missing"));
    if (password.isEmpty())
        errors.add(QJsonArray{QStringLiteral("body"), QStringLiteral("password")}, QStringLiteral("الحقل مطلوب"),
                   QStringLiteral("value_error.missing"));
    errors.throwIfAny();

    std::int64_t adminId = 0;
    QString storedHash;
    {
        // The lock lives only in this block. An admin whose status is not 'active' finds no row,
        // keeps adminId at 0 and gets the same answer as an unknown name.
        auto lock = ctx.db.lock();
        Query query(ctx.db, "SELECT id, password_hash FROM admins WHERE username = ? AND status = 'active'",
                    {username});
        if (query.next()) {
            adminId = query.integer(0);
            storedHash = query.text(1);
        }
    }
    // An unknown user name costs the same hash as a wrong password, so answer times do not tell
    // which user names exist. The slow hash runs outside the database lock.
    static const QString unknownUserHash = hashPassword(QStringLiteral("no such admin"));
    // verifyPassword has to stay the first operand: with adminId == 0 in front, || would skip the
    // hash for unknown names. The second test is still needed, because the text behind
    // unknownUserHash would verify as a password.
    if (!verifyPassword(password, adminId == 0 ? unknownUserHash : storedHash) || adminId == 0)
        throw HttpError(401, QStringLiteral("اسم المستخدم أو كلمة المرور غير صحيحة"));

    // The lock was given up for the hashing, so it is taken again here before the tokens are
    // issued.
    auto lock = ctx.db.lock();
    Transaction transaction(ctx.db);
    const TokenPair pair = ctx.tokens.issue(adminId);
    transaction.commit();
    sendJson(res, 200, tokenAnswer(pair));
}

void refresh(ServerContext &ctx, const httplib::Request &req, httplib::Response &res)
{
    const QJsonObject body = jsonObjectBody(req);
    // A missing key reads as undefined. Undefined and null are reported as a missing field; a
    // number or an empty string is reported as a wrong type.
    const QJsonValue token = body.value(QStringLiteral("refresh_token"));
    if (!token.isString() || token.toString().isEmpty()) {
        ValidationErrors errors;
        errors.add(QJsonArray{QStringLiteral("body"), QStringLiteral("refresh_token")},
                   token.isUndefined() || token.isNull() ? QStringLiteral("الحقل مطلوب")
                                                         : QStringLiteral("يجب أن تكون القيمة نصًا غير فارغ"),
                   token.isUndefined() || token.isNull() ? QStringLiteral("value_error.missing")
                                                         : QStringLiteral("type_error.str"));
        errors.throwIfAny();
    }
    // The lock is held while the token is rotated, as it is for issuing in login. An empty result
    // means the token was not accepted, and the client gets a 401.
    auto lock = ctx.db.lock();
    const std::optional<TokenPair> pair = ctx.tokens.rotate(token.toString());
    if (!pair)
        throw HttpError(401, QStringLiteral("رمز التحديث غير صالح أو منتهي الصلاحية"));
    sendJson(res, 200, tokenAnswer(*pair));
}

} // namespace

void registerAuthRoutes(httplib::Server &server, ServerContext &ctx)
{
    // The two POST routes read a body and are wrapped in bodyRoute as well; the GET route below
    // has apiRoute alone.
    server.Post("/api/v1/admin/auth/login",
                bodyRoute(apiRoute(ctx, [&ctx](const httplib::Request &req, httplib::Response &res) { login(ctx, req, res); })));
    server.Post("/api/v1/admin/auth/refresh",
                bodyRoute(apiRoute(ctx, [&ctx](const httplib::Request &req, httplib::Response &res) { refresh(ctx, req, res); })));
    server.Get("/api/v1/admin/auth/me", apiRoute(ctx, [&ctx](const httplib::Request &req, httplib::Response &res) {
                   // requireAdmin is called with the database lock held, and the lock stays until
                   // the record has been turned into JSON.
                   auto lock = ctx.db.lock();
                   sendJson(res, 200, requireAdmin(ctx, req).toJson());
               }));
}
