#pragma once

#include "control_state.h"
#include "database.h"
#include "server_options.h"
#include "token_store.h"

#include <httplib.h>

#include <functional>

// What every route needs: the options, the database and its tokens, the control state.
struct ServerContext {
    explicit ServerContext(ServerOptions serverOptions)
        : options(std::move(serverOptions))
        , tokens(db, options.accessTtlSeconds, options.refreshTtlSeconds)
    {
    }

    ServerOptions options;
    Database db;
    TokenStore tokens;
    ControlState control;
};

using RouteHandler = std::function<void(const httplib::Request &, httplib::Response &)>;

// Wraps an API handler: control-endpoint interception (counting, latency, faults) first, then the
// handler, with HttpError and any other exception turned into a JSON answer.
httplib::Server::Handler apiRoute(ServerContext &ctx, RouteHandler handler);
// The same without the interception, for the part of a request that comes after it.
httplib::Server::Handler guardedRoute(RouteHandler handler);

// Wraps a handler for a request that may carry a body (POST, PUT, PATCH, DELETE): reads the body
// itself, at most kMaxRequestBytes whether it comes with a length or in chunks, counting every
// byte (a multipart body's boundaries and part headers too), and answers 413 and ends the
// connection as soon as it grows past that, without reading the rest. A multipart body of more
// than kMaxMultipartParts parts is refused with 413. The handler sees the body in req.body, or
// the uploaded parts in req.files.
// `before`, when given, sees the request first, with nothing of its body read (its token, the
// admin's rights): when it answers, that answer is final, and the connection ends after it.
httplib::Server::HandlerWithContentReader bodyRoute(httplib::Server::Handler handler,
                                                    httplib::Server::Handler before = {});

inline constexpr size_t kMaxRequestBytes = size_t{16} * 1024 * 1024;
// No form of this server has more than two fields.
inline constexpr size_t kMaxMultipartParts = 8;
inline constexpr const char *kApiPrefix = "/api/v1";

void registerAuthRoutes(httplib::Server &server, ServerContext &ctx);
void registerMemberRoutes(httplib::Server &server, ServerContext &ctx);
void registerCardRoutes(httplib::Server &server, ServerContext &ctx);
void registerSettingsRoutes(httplib::Server &server, ServerContext &ctx);
void registerControlRoutes(httplib::Server &server, ServerContext &ctx);
// Catch-all handlers answering 404 in JSON; registered last.
void registerFallbackRoutes(httplib::Server &server, ServerContext &ctx);
