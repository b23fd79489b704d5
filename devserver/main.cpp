// tesseladmin-devserver: the membership server stand-in. See README.md next to this file.
#include "demo_data.h"
#include "http_helpers.h"
#include "schema.h"
#include "server_context.h"
#include "server_options.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>

#include <csignal>
#include <cstdio>
#include <memory>

namespace {

httplib::Server *g_server = nullptr;

void stopOnSignal(int)
{
    if (g_server)
        g_server->stop();
}

} // namespace

int main(int argc, char *argv[])
{
    // The server draws demo photos (text included) but never shows a window.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("tesseladmin-devserver"));
    QGuiApplication::setApplicationVersion(QStringLiteral(TESSEL_DEVSERVER_VERSION));

    ParsedOptions parsed = parseServerOptions(QGuiApplication::arguments());
    if (!parsed.options)
        return parsed.exitCode;
    ServerContext ctx(*parsed.options);

    try {
        if (ctx.options.dbPath != QStringLiteral(":memory:"))
            QDir().mkpath(QFileInfo(ctx.options.dbPath).absolutePath());
        ctx.db.open(ctx.options.dbPath);
        auto lock = ctx.db.lock();
        createSchema(ctx.db, ctx.options.resetDb);
        QElapsedTimer timer;
        timer.start();
        const bool seeded = seedDemoDataIfEmpty(ctx.db, ctx.options.seedMembers);
        if (seeded && !ctx.options.quiet)
            std::fprintf(stderr, "demo club generated (%d members) in %lld ms\n", ctx.options.seedMembers,
                         static_cast<long long>(timer.elapsed()));
        setDemoAdminPasswords(ctx.db, ctx.options);
    } catch (const std::exception &error) {
        std::fprintf(stderr, "cannot prepare the database %s: %s\n", qPrintable(ctx.options.dbPath), error.what());
        return 1;
    }

    std::unique_ptr<httplib::Server> server;
    if (ctx.options.plainHttp) {
        server = std::make_unique<httplib::Server>();
    } else {
        auto tls = std::make_unique<httplib::SSLServer>(QFile::encodeName(ctx.options.certFile).constData(),
                                                        QFile::encodeName(ctx.options.keyFile).constData());
        if (!tls->is_valid()) {
            std::fprintf(stderr, "cannot load the certificate %s or the key %s\n", qPrintable(ctx.options.certFile),
                         qPrintable(ctx.options.keyFile));
            return 1;
        }
        server = std::move(tls);
    }

    // Requests with injected latency sleep in their worker thread, so keep plenty of workers.
    server->new_task_queue = [] { return new httplib::ThreadPool(32); };
    server->set_payload_max_length(kMaxRequestBytes);
    // httplib's default SO_REUSEPORT would let a second server share the port silently (and
    // answer half the requests from another database); SO_REUSEADDR alone only allows a quick
    // restart.
    server->set_socket_options([](socket_t sock) {
        // httplib.h brings the platform's socket header; Windows wants the value as char data.
        const int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char *>(&yes), sizeof(yes));
    });
    server->set_error_handler(httplib::Server::HandlerWithResponse(
        [](const httplib::Request &, httplib::Response &res) {
            // Statuses httplib sets itself (413, 414, 400) come without a body; give them one.
            // An answer already made (a body, or one written by a provider) is left alone.
            if (!res.body.empty() || res.has_header("Content-Type"))
                return httplib::Server::HandlerResponse::Unhandled;
            sendDetail(res, res.status, defaultDetailForStatus(res.status));
            return httplib::Server::HandlerResponse::Handled;
        }));
    server->set_exception_handler([](const httplib::Request &, httplib::Response &res, const std::exception_ptr &) {
        sendDetail(res, 500, defaultDetailForStatus(500));
    });
    if (!ctx.options.quiet) {
        // Path only: queries may carry an access token (photo thumbnails).
        server->set_logger([](const httplib::Request &req, const httplib::Response &res) {
            std::fprintf(stderr, "%s %s -> %d\n", req.method.c_str(), req.path.c_str(), res.status);
        });
    }

    registerAuthRoutes(*server, ctx);
    registerMemberRoutes(*server, ctx);
    registerCardRoutes(*server, ctx);
    registerSettingsRoutes(*server, ctx);
    registerControlRoutes(*server, ctx);
    registerFallbackRoutes(*server, ctx);

    int port = ctx.options.port;
    if (port == 0) {
        port = server->bind_to_any_port("127.0.0.1");
    } else if (!server->bind_to_port("127.0.0.1", port)) {
        port = -1;
    }
    if (port <= 0) {
        std::fprintf(stderr, "cannot listen on 127.0.0.1:%d\n", ctx.options.port);
        return 1;
    }

    g_server = server.get();
    std::signal(SIGINT, stopOnSignal);
    std::signal(SIGTERM, stopOnSignal);

    std::printf("listening on %s://127.0.0.1:%d%s\n", ctx.options.plainHttp ? "http" : "https", port, kApiPrefix);
    std::fflush(stdout);
    const bool ok = server->listen_after_bind();
    g_server = nullptr;
    return ok ? 0 : 1;
}
