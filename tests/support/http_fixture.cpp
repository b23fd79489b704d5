/*
 * Answers real HTTP requests on a loopback port with replies that a test scripts, and keeps a
 * record of what arrived. A request goes through Impl::serve() on one of the server's threads: it
 * becomes a RecordedRequest, is stored and matched to a handler by method and path, and the
 * handler's FixtureReply is sent whole or through stream(). The test reaches the handlers and
 * records through on(), requests() and clearRequests(), under the same mutex. The constructor
 * binds the port before it starts the thread; the destructor raises the stopping flag before it
 * stops and joins.
 */
#include "support/http_fixture.h"

#include <httplib.h>

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <atomic>
#include <mutex>
#include <thread>

namespace {
// serve() strips this and baseUrl() appends it, so tests and handlers say /users/7 for
// /api/v1/users/7.
const QString kApiPrefix = QStringLiteral("/api/v1");

QByteArray bytes(const std::string &text)
{
    // The explicit size keeps content with zero bytes in it whole.
    return QByteArray(text.data(), qsizetype(text.size()));
}
} // namespace

// Header names compare without regard to case, as in HTTP. The first match wins when a header is
// repeated, and nullopt tells a missing header from an empty one.
std::optional<QByteArray> RecordedRequest::header(const QByteArray &name) const
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return std::nullopt;
}

QJsonValue RecordedRequest::json() const
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    // Checked because a failed parse leaves an empty document, which would otherwise come out as
    // an empty array. An empty body counts as a failed parse too.
    if (error.error != QJsonParseError::NoError)
        return QJsonValue(QJsonValue::Null);
    return document.isObject() ? QJsonValue(document.object()) : QJsonValue(document.array());
}

// A value that is neither an object nor an array leaves the body empty, and serve() then sets no
// content: json(204, QJsonValue()) is a bare status.
FixtureReply FixtureReply::json(int status, const QJsonValue &value)
{
    FixtureReply reply;
    reply.status = status;
    if (value.isObject())
        reply.body = QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    else if (value.isArray())
        reply.body = QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    return reply;
}

FixtureReply FixtureReply::text(int status, const QByteArray &body, const QByteArray &contentType)
{
    FixtureReply reply;
    reply.status = status;
    reply.body = body;
    reply.contentType = contentType;
    return reply;
}

FixtureReply FixtureReply::redirect(int status, const QUrl &location)
{
    FixtureReply reply;
    reply.status = status;
    reply.headers.append({"Location", location.toEncoded()});
    return reply;
}

FixtureReply FixtureReply::streamed(Stream stream, const QByteArray &contentType)
{
    FixtureReply reply;
    reply.contentType = contentType;
    reply.stream = std::move(stream);
    return reply;
}

struct HttpFixture::Impl
{
    httplib::Server server;
    std::thread thread;
    int port = -1;
    // Set when the fixture goes: streamed answers stop, so the server's threads can end.
    std::atomic_bool stopping = false;

    mutable std::mutex mutex;
    QHash<QString, Handler> handlers; // key: "METHOD path"
    QList<RecordedRequest> recorded;

    // Upper case makes on("get", "/users") and a GET request meet at "GET /users". The path stays
    // case-sensitive.
    static QString key(const QByteArray &method, const QString &path)
    {
        return QString::fromLatin1(method.toUpper()) + QLatin1Char(' ') + path;
    }

    void serve(const httplib::Request &request, httplib::Response &response)
    {
        RecordedRequest record;
        record.method = bytes(request.method);
        QString path = QString::fromStdString(request.path);
        if (path.startsWith(kApiPrefix))
            path = path.mid(kApiPrefix.size());
        record.path = path;
        // From the address only: the server also puts the fields of a form body into params.
        if (const auto mark = request.target.find('?'); mark != std::string::npos)
            record.query = QUrlQuery(QString::fromStdString(request.target.substr(mark + 1)));
        for (const auto &[name, value] : request.headers)
            record.headers.append({bytes(name), bytes(value)});
        record.body = bytes(request.body);
        // Compares only the start of the value, so a charset parameter after the type does not
        // matter.
        if (request.get_header_value("Content-Type").find("application/x-www-form-urlencoded") == 0) {
            const QUrlQuery fromAddress = record.query;
            for (const auto &[name, value] : request.params) {
                const QString field = QString::fromStdString(name);
                // A name that the address carries too is left out, as params does not tell where a
                // value came from.
                if (!fromAddress.hasQueryItem(field))
                    record.formFields.append({field, QString::fromStdString(value)});
            }
        }
        for (const auto &[name, file] : request.files)
            record.parts.append({QString::fromStdString(file.name), QString::fromStdString(file.filename),
                                 bytes(file.content_type), bytes(file.content)});

        Handler handler;
        {
            // Recorded before the lookup's result is known, so requests answered 404 count too.
            // The handler is copied and runs unlocked: it can call on() or requests() without a
            // deadlock, slow replies can overlap, and on() may replace it meanwhile.
            std::lock_guard lock(mutex);
            recorded.append(record);
            handler = handlers.value(key(record.method, record.path));
        }
        if (!handler) {
            response.status = 404;
            response.set_content(R"({"detail":"Not Found"})", "application/json");
            return;
        }
        const FixtureReply reply = handler(record);
        if (reply.delay.count() > 0)
            std::this_thread::sleep_for(reply.delay);
        response.status = reply.status;
        for (const auto &[name, value] : reply.headers)
            response.set_header(name.toStdString(), value.toStdString());
        if (reply.stream) {
            stream(*reply.stream, reply.contentType, response);
            return;
        }
        if (!reply.body.isEmpty())
            response.set_content(reply.body.toStdString(), reply.contentType.toStdString());
    }

    void stream(const FixtureReply::Stream &stream, const QByteArray &contentType, httplib::Response &response)
    {
        // The provider runs after serve() has returned and its reply is gone, so the lambda holds
        // its own copy of the stream, and the count sits behind a shared_ptr that copies of the
        // lambda have in common.
        auto sent = std::make_shared<qint64>(0);
        const auto provide = [this, stream, sent](size_t, httplib::DataSink &sink) {
            // Checked between chunks, so the cut falls at the end of one: with 1000-byte chunks,
            // 5000 in total and hangUpAfter 1500, the connection ends after 2000 bytes. It comes
            // before the check of the total, so a chunked answer whose limit equals totalBytes is
            // cut off, not properly ended.
            if (stream.hangUpAfter >= 0 && *sent >= stream.hangUpAfter)
                return false;
            if (stopping || *sent >= stream.totalBytes) {
                sink.done();
                return true;
            }
            // The first chunk goes out at once; the interval lies between chunks.
            if (*sent > 0 && stream.interval.count() > 0) {
                // Wait in small steps, so a fixture that goes does not wait for a slow stream.
                const auto until = std::chrono::steady_clock::now() + stream.interval;
                while (!stopping && std::chrono::steady_clock::now() < until)
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            // The last chunk is cut to fit: 2500 bytes in chunks of 1000 go out as 1000, 1000 and
            // 500.
            const qint64 size = std::min<qint64>(stream.chunk.size(), stream.totalBytes - *sent);
            if (!sink.write(stream.chunk.constData(), size_t(size)))
                return false; // the client hung up
            *sent += size;
            return true;
        };
        // The provider with a length takes one more argument, the bytes still to come, which is
        // ignored because provide keeps its own count in sent.
        if (stream.declareLength)
            response.set_content_provider(size_t(stream.totalBytes), contentType.toStdString(),
                                          [provide](size_t offset, size_t, httplib::DataSink &sink) {
                                              return provide(offset, sink);
                                          });
        else
            response.set_chunked_content_provider(contentType.toStdString(), provide);
    }
};

HttpFixture::HttpFixture()
    : m_impl(std::make_unique<Impl>())
{
    // The raw pointer stays valid because the destructor joins the server's thread before m_impl
    // is released.
    const auto serve = [impl = m_impl.get()](const httplib::Request &request, httplib::Response &response) {
        impl->serve(request, response);
    };
    m_impl->server.Get(".*", serve);
    m_impl->server.Post(".*", serve);
    m_impl->server.Put(".*", serve);
    m_impl->server.Delete(".*", serve);
    m_impl->server.Patch(".*", serve);
    // Bound here and not in the thread, so baseUrl() is right as soon as the constructor returns.
    // After a failure no thread is started and isListening() is false.
    m_impl->port = m_impl->server.bind_to_any_port("127.0.0.1");
    if (m_impl->port <= 0)
        return;
    m_impl->thread = std::thread([impl = m_impl.get()] { impl->server.listen_after_bind(); });
    // stop() does nothing to a server that is not running yet, so a fixture destroyed right away
    // would wait for its thread forever.
    for (int i = 0; i < 5000 && !m_impl->server.is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

HttpFixture::~HttpFixture()
{
    // Streams watch this flag, so it is set before the server stops. The join then waits for
    // requests in progress, including a reply's full delay, which does not watch the flag.
    m_impl->stopping = true;
    m_impl->server.stop();
    if (m_impl->thread.joinable())
        m_impl->thread.join();
}

QUrl HttpFixture::baseUrl() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_impl->port).arg(kApiPrefix));
}

bool HttpFixture::isListening() const
{
    return m_impl->port > 0;
}

void HttpFixture::on(const QByteArray &method, const QString &path, Handler handler)
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->handlers.insert(Impl::key(method, path), std::move(handler));
}

QList<RecordedRequest> HttpFixture::requests() const
{
    std::lock_guard lock(m_impl->mutex);
    return m_impl->recorded;
}

QList<RecordedRequest> HttpFixture::requests(const QByteArray &method, const QString &path) const
{
    QList<RecordedRequest> matching;
    // Filters a copy taken by the other overload, which locks for itself. Holding the mutex here
    // as well would deadlock, as std::mutex is not recursive.
    for (const RecordedRequest &request : requests()) {
        if (request.method.compare(method, Qt::CaseInsensitive) == 0 && request.path == path)
            matching.append(request);
    }
    return matching;
}

int HttpFixture::count(const QByteArray &method, const QString &path) const
{
    return int(requests(method, path).size());
}

void HttpFixture::clearRequests()
{
    std::lock_guard lock(m_impl->mutex);
    // The handlers stay, so a test can count afresh from this point with the same script.
    m_impl->recorded.clear();
}
