#include "http_helpers.h"
#include "server_context.h"

#include <cstdio>
#include <exception>

httplib::Server::Handler apiRoute(ServerContext &ctx, RouteHandler handler)
{
    return [&ctx, handler = std::move(handler)](const httplib::Request &req, httplib::Response &res) {
        if (ctx.options.enableControl && ctx.control.intercept(req, res))
            return;
        try {
            handler(req, res);
        } catch (const HttpError &error) {
            sendJson(res, error.status(), QJsonObject{{QStringLiteral("detail"), error.detail()}});
        } catch (const std::exception &error) {
            // The transaction guard has rolled back by now; report without leaking internals.
            std::fprintf(stderr, "error in %s %s: %s\n", req.method.c_str(), req.path.c_str(), error.what());
            sendDetail(res, 500, defaultDetailForStatus(500));
        }
    };
}

void registerFallbackRoutes(httplib::Server &server, ServerContext &ctx)
{
    const auto notFound = [&ctx](const httplib::Request &req, httplib::Response &res) {
        // Unknown API paths are counted too: a test may want to see that a request was made.
        if (req.path.rfind("/api/v1/", 0) == 0) {
            apiRoute(ctx, [](const httplib::Request &, httplib::Response &r) {
                sendDetail(r, 404, defaultDetailForStatus(404));
            })(req, res);
            return;
        }
        sendDetail(res, 404, defaultDetailForStatus(404));
    };
    server.Get(".*", notFound);
    server.Post(".*", notFound);
    server.Put(".*", notFound);
    server.Patch(".*", notFound);
    server.Delete(".*", notFound);
    server.Options(".*", notFound);
}
