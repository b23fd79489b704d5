// The test control endpoint under /__control/ (outside the API): only with --enable-control and
// only for loopback peers.
#include "http_helpers.h"
#include "server_context.h"

namespace {

bool isLoopback(const std::string &address)
{
    return address == "127.0.0.1" || address == "::1" || address == "::ffff:127.0.0.1";
}

// The returned handler owns the wrapped one but only refers to ctx, so ctx must outlive the
// server.
httplib::Server::Handler controlRoute(ServerContext &ctx, RouteHandler handler)
{
    return [&ctx, handler = std::move(handler)](const httplib::Request &req, httplib::Response &res) {
        // Checked on each request, because the routes are registered whether or not control is
        // enabled. The refusal uses the default 404 text and does not mention the switch.
        if (!ctx.options.enableControl || !isLoopback(req.remote_addr)) {
            sendDetail(res, 404, defaultDetailForStatus(404));
            return;
        }
        // Only HttpError is turned into an answer here; other exceptions pass on to the caller.
        try {
            handler(req, res);
        } catch (const HttpError &error) {
            sendJson(res, error.status(), QJsonObject{{QStringLiteral("detail"), error.detail()}});
        }
    };
}

// The fallback is returned for an absent or null field, but also after an error has been recorded.
// Callers must therefore call throwIfAny before they use the value.
int intField(const QJsonObject &body, const QString &key, int fallback, int minimum, int maximum,
             ValidationErrors &errors)
{
    const QJsonValue value = body.value(key);
    if (value.isUndefined() || value.isNull())
        return fallback;
    // The value must be a whole JSON number within the range: 2.5 becomes 2 when cast and no
    // longer matches, so it is refused. The bounds are ints, so the final cast to int fits.
    const double number = value.toDouble(-1e300);
    if (!value.isDouble() || number != double(qint64(number)) || number < minimum || number > maximum) {
        errors.add(QJsonArray{QStringLiteral("body"), key},
                   QStringLiteral("expected a whole number from %1 to %2").arg(minimum).arg(maximum),
                   QStringLiteral("type_error.integer"));
        return fallback;
    }
    return int(number);
}

const QJsonObject kOk{{QStringLiteral("ok"), true}};

} // namespace

void registerControlRoutes(httplib::Server &server, ServerContext &ctx)
{
    server.Post("/__control/reset", bodyRoute(controlRoute(ctx, [&ctx](const httplib::Request &, httplib::Response &res) {
                    ctx.control.reset();
                    sendJson(res, 200, kOk);
                })));
    server.Get("/__control/requests", controlRoute(ctx, [&ctx](const httplib::Request &, httplib::Response &res) {
                   sendJson(res, 200, ctx.control.counts());
               }));
    server.Post("/__control/fail", bodyRoute(controlRoute(ctx, [&ctx](const httplib::Request &req, httplib::Response &res) {
                    const QJsonObject body = jsonObjectBody(req);
                    ValidationErrors errors;
                    // The method may be left out, and addFault then gets an empty text. The path
                    // is required and must start with '/'.
                    const QJsonValue method = body.value(QStringLiteral("method"));
                    const QJsonValue path = body.value(QStringLiteral("path"));
                    if (!(method.isUndefined() || method.isNull() || method.isString()))
                        errors.add(QJsonArray{QStringLiteral("body"), QStringLiteral("method")},
                                   QStringLiteral("expected text"), QStringLiteral("type_error.str"));
                    if (!path.isString() || !path.toString().startsWith(QLatin1Char('/')))
                        errors.add(QJsonArray{QStringLiteral("body"), QStringLiteral("path")},
                                   QStringLiteral("expected an absolute path such as /api/v1/admin/auth/me"),
                                   QStringLiteral("value_error"));
                    // A body with nothing but a path gives a count of 1, a status of 500 and the
                    // "injected" detail.
                    const int count = intField(body, QStringLiteral("count"), 1, 1, 1000000, errors);
                    const int status = intField(body, QStringLiteral("status"), 500, 100, 599, errors);
                    errors.throwIfAny();
                    // Tests for the key and not for the value, so an explicit null is kept as the
                    // answer instead of being replaced by the default.
                    const QJsonValue answer = body.contains(QStringLiteral("body"))
                        ? body.value(QStringLiteral("body"))
                        : QJsonValue(QJsonObject{{QStringLiteral("detail"), QStringLiteral("injected")}});
                    // Upper case lets "get" in the request stand for GET.
                    ctx.control.addFault(method.toString().toUpper(), path.toString(), count, status, answer);
                    sendJson(res, 200, kOk);
                })));
    server.Post("/__control/latency", bodyRoute(controlRoute(ctx, [&ctx](const httplib::Request &req, httplib::Response &res) {
                    const QJsonObject body = jsonObjectBody(req);
                    ValidationErrors errors;
                    // Leaving out ms sets the latency to 0. An absent path reaches setLatency as
                    // an empty text.
                    const int ms = intField(body, QStringLiteral("ms"), 0, 0, 600000, errors);
                    const QJsonValue path = body.value(QStringLiteral("path"));
                    if (!(path.isUndefined() || path.isNull() || path.isString()))
                        errors.add(QJsonArray{QStringLiteral("body"), QStringLiteral("path")},
                                   QStringLiteral("expected text"), QStringLiteral("type_error.str"));
                    errors.throwIfAny();
                    ctx.control.setLatency(ms, path.toString());
                    sendJson(res, 200, kOk);
                })));
    server.Post("/__control/expire-tokens", bodyRoute(controlRoute(ctx, [&ctx](const httplib::Request &, httplib::Response &res) {
                    // The one control route that takes the database lock, as login and refresh do
                    // when they use the tokens.
                    auto lock = ctx.db.lock();
                    ctx.tokens.expireAllAccessTokens();
                    sendJson(res, 200, kOk);
                })));
}
