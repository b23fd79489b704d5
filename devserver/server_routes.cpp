#include "http_helpers.h"
#include "multipart_body.h"
#include "server_context.h"

#include <QJsonDocument>

#include <cstdio>
#include <exception>
#include <functional>
#include <memory>

httplib::Server::Handler guardedRoute(RouteHandler handler)
{
    return [handler = std::move(handler)](const httplib::Request &req, httplib::Response &res) {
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

httplib::Server::Handler apiRoute(ServerContext &ctx, RouteHandler handler)
{
    return [&ctx, guarded = guardedRoute(std::move(handler))](const httplib::Request &req, httplib::Response &res) {
        if (ctx.options.enableControl && ctx.control.intercept(req, res))
            return;
        guarded(req, res);
    };
}

namespace {

// A request with a body: a declared length or chunks. Without either there is none (Qt sends an
// empty PUT so), and asking for one would wait for the client to close the connection.
bool hasBody(const httplib::Request &req)
{
    return req.has_header("Content-Length") || req.get_header_value("Transfer-Encoding") == "chunked";
}

// Reads the body as it came (chunked or not): every byte of it counts against kMaxRequestBytes,
// a multipart body's boundaries and part headers too. httplib splits a multipart body itself when
// it reads it, and shows a handler only the parts' contents; so for the moment of reading, the
// request it reads into (which is this one) is made to look like a plain body, and the parts are
// split afterwards, here (splitMultipart). Without `keep` the bytes are only counted.
struct RawBody {
    std::string bytes;
    bool read = false;
    bool tooLarge = false;
};

RawBody readRawBody(const httplib::Request &req, httplib::Response &res, const httplib::ContentReader &reader,
                    bool keep = true)
{
    RawBody body;
    size_t count = 0;
    auto &headers = const_cast<httplib::Request &>(req).headers; // NOLINT: httplib's own request object
    const auto type = headers.find("Content-Type");
    std::string declaredType;
    if (type != headers.end()) {
        declaredType = type->second;
        type->second = "application/octet-stream";
    }
    body.read = reader([&](const char *data, size_t length) {
        if (length > kMaxRequestBytes - count) {
            body.tooLarge = true;
            return false;
        }
        count += length;
        if (keep)
            body.bytes.append(data, length);
        return true;
    });
    if (type != headers.end())
        type->second = declaredType;
    // httplib itself refuses a declared length over the limit (413) before reading it.
    body.tooLarge = body.tooLarge || res.status == 413;
    return body;
}

// Makes the answer already in `res` the connection's last. This version of httplib offers a
// handler no way to close a kept-alive connection, and left open it would read the unread rest of
// a refused body as the next request. A content provider that reports a failure once the whole
// answer is written makes it close the connection right after the answer.
//
// With `thenDiscard`, the body that is still to come is read after the answer has gone out, and
// thrown away (within the limit), before the connection ends: a client still sending it would
// otherwise meet a reset connection, and lose the answer with it (an expired token's 401, which
// it answers by refreshing and sending again).
void closeAfterAnswer(httplib::Response &res, std::function<void()> thenDiscard = {})
{
    const auto body = std::make_shared<std::string>(std::move(res.body));
    std::string type = res.get_header_value("Content-Type");
    res.body.clear();
    res.headers.erase("Content-Type");
    res.headers.erase("Content-Length");
    res.set_header("Connection", "close");
    res.set_content_provider(body->size(), type.empty() ? "application/json" : type.c_str(),
                             [body, thenDiscard = std::move(thenDiscard)](size_t offset, size_t length,
                                                                          httplib::DataSink &sink) {
                                 sink.write(body->data() + offset, length);
                                 if (thenDiscard)
                                     thenDiscard();
                                 return false;
                             });
}

void answerAndClose(httplib::Response &res, int status, const QString &detail)
{
    sendDetail(res, status, detail);
    closeAfterAnswer(res);
}

} // namespace

httplib::Server::HandlerWithContentReader bodyRoute(httplib::Server::Handler handler, httplib::Server::Handler before)
{
    return [handler = std::move(handler), before = std::move(before)](
               const httplib::Request &req, httplib::Response &res, const httplib::ContentReader &reader) {
        if (before) {
            before(req, res);
            if (res.status != -1) {
                // Answered on what its head says, before any of the body was read; the body is
                // only drained after the answer. The reader and both objects live on while the
                // answer is written (they belong to httplib's handling of this request).
                std::function<void()> discard;
                if (hasBody(req))
                    discard = [&req, &res, reader] { (void)readRawBody(req, res, reader, false); };
                closeAfterAnswer(res, std::move(discard));
                return;
            }
        }
        httplib::Request full = req;
        if (hasBody(req)) {
            RawBody body = readRawBody(req, res, reader);
            if (body.tooLarge) {
                answerAndClose(res, 413, defaultDetailForStatus(413));
                return;
            }
            if (!body.read) {
                answerAndClose(res, 400, defaultDetailForStatus(400));
                return;
            }
            if (req.is_multipart_form_data()) {
                MultipartBody split =
                    splitMultipart(body.bytes, multipartBoundary(req.get_header_value("Content-Type")), kMaxMultipartParts);
                if (split.outcome == MultipartBody::Outcome::TooManyParts) {
                    // The rest of the body is read: the connection can serve the next request.
                    sendDetail(res, 413, defaultDetailForStatus(413));
                    return;
                }
                if (split.outcome != MultipartBody::Outcome::Parts) {
                    sendDetail(res, 400, defaultDetailForStatus(400));
                    return;
                }
                full.files = std::move(split.parts);
            } else {
                full.body = std::move(body.bytes);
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
