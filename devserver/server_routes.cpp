#include "http_helpers.h"
#include "server_context.h"

#include <QJsonDocument>

#include <cstdio>
#include <memory>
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

namespace {

// Answers and then ends the connection. This version of httplib offers a handler no way to close
// a kept-alive connection, and left open it would read the unread rest of a refused body as the
// next request. A content provider that reports a failure once the whole answer is written makes
// it close the connection right after the answer.
void answerAndClose(httplib::Response &res, int status, const QString &detail)
{
    const auto body = std::make_shared<std::string>(
        QJsonDocument(QJsonObject{{QStringLiteral("detail"), detail}}).toJson(QJsonDocument::Compact).toStdString());
    res.status = status;
    res.set_header("Connection", "close");
    res.set_content_provider(body->size(), "application/json",
                             [body](size_t offset, size_t length, httplib::DataSink &sink) {
                                 sink.write(body->data() + offset, length);
                                 return false;
                             });
}

} // namespace

httplib::Server::HandlerWithContentReader bodyRoute(httplib::Server::Handler handler)
{
    return [handler = std::move(handler)](const httplib::Request &req, httplib::Response &res,
                                          const httplib::ContentReader &reader) {
        httplib::Request full = req;
        // A request without a length and not in chunks has no body (Qt sends an empty PUT so);
        // asking for one would wait for the client to close the connection.
        if (req.has_header("Content-Length") || req.get_header_value("Transfer-Encoding") == "chunked") {
            size_t total = 0;
            bool tooLarge = false;
            const auto keep = [&](size_t length) {
                total += length;
                tooLarge = total > kMaxRequestBytes;
                return !tooLarge;
            };
            bool read = false;
            if (req.is_multipart_form_data()) {
                httplib::MultipartFormDataMap::iterator part = full.files.end();
                read = reader(
                    [&](const httplib::MultipartFormData &file) {
                        part = full.files.emplace(file.name, file);
                        return true;
                    },
                    [&](const char *data, size_t length) {
                        if (!keep(length) || part == full.files.end())
                            return false;
                        part->second.content.append(data, length);
                        return true;
                    });
            } else {
                read = reader([&](const char *data, size_t length) {
                    if (!keep(length))
                        return false;
                    full.body.append(data, length);
                    return true;
                });
            }
            // httplib itself refuses a declared length over the limit (413) before reading it.
            if (tooLarge || res.status == 413) {
                answerAndClose(res, 413, defaultDetailForStatus(413));
                return;
            }
            if (!read) {
                answerAndClose(res, 400, defaultDetailForStatus(400));
                return;
            }
        }
        handler(full, res);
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
    server.Post(".*", bodyRoute(notFound));
    server.Put(".*", bodyRoute(notFound));
    server.Patch(".*", bodyRoute(notFound));
    server.Delete(".*", bodyRoute(notFound));
    server.Options(".*", notFound);
}
