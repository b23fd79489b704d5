#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>
#include <QUrlQuery>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

// One part of a multipart body as the server received it.
struct RecordedPart
{
    QString name;
    QString fileName;
    QByteArray contentType;
    QByteArray content;
};

// A request as it arrived at the fixture: what the client really put on the wire.
struct RecordedRequest
{
    QByteArray method;
    QString path; // relative to the fixture's base address, e.g. "/users/7"
    QUrlQuery query;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body; // empty for multipart bodies, whose parts are in `parts`
    QList<RecordedPart> parts;
    // The fields of a form body as the server decoded them.
    QList<QPair<QString, QString>> formFields;

    [[nodiscard]] std::optional<QByteArray> header(const QByteArray &name) const;
    [[nodiscard]] QJsonValue json() const; // the body decoded as JSON; null when it is not JSON
};

// What a scripted handler answers.
struct FixtureReply
{
    int status = 200;
    QByteArray body;
    QByteArray contentType = "application/json";
    // Held before answering, to make requests overlap or to outlast a time-out.
    std::chrono::milliseconds delay{0};
    // Extra response headers, e.g. a redirect's Location.
    QList<QPair<QByteArray, QByteArray>> headers;

    // A streamed answer in place of `body`: `chunk` sent again and again, `interval` apart, until
    // `totalBytes` have gone or the client hangs up. With `declareLength` the answer announces
    // its whole length first; otherwise it is chunked and the client learns its size only by
    // reading it.
    struct Stream
    {
        QByteArray chunk;
        qint64 totalBytes = 0;
        std::chrono::milliseconds interval{0};
        bool declareLength = false;
        // When not negative, the server hangs up after this many bytes, short of its promise.
        qint64 hangUpAfter = -1;
    };
    std::optional<Stream> stream;

    static FixtureReply json(int status, const QJsonValue &value);
    static FixtureReply text(int status, const QByteArray &body, const QByteArray &contentType = "text/plain");
    static FixtureReply redirect(int status, const QUrl &location);
    // The default type is one the server does not compress, so the bytes arrive as they are sent.
    static FixtureReply streamed(Stream stream, const QByteArray &contentType = "application/octet-stream");
};

// A small HTTP server on 127.0.0.1 (a free port) in its own thread, for testing the client over a
// real socket. Each test scripts the answers per method and path; every request is recorded with
// its headers and body. Paths without a handler are answered 404. Handlers run on the server's
// threads, so whatever they share with the test must be thread-safe.
class HttpFixture
{
public:
    using Handler = std::function<FixtureReply(const RecordedRequest &)>;

    HttpFixture();
    ~HttpFixture();
    HttpFixture(const HttpFixture &) = delete;
    HttpFixture &operator=(const HttpFixture &) = delete;

    // "http://127.0.0.1:<port>/api/v1"
    [[nodiscard]] QUrl baseUrl() const;
    [[nodiscard]] bool isListening() const;

    // Replaces the handler of `method` `path` (path relative to the base address, no query).
    void on(const QByteArray &method, const QString &path, Handler handler);

    [[nodiscard]] QList<RecordedRequest> requests() const;
    [[nodiscard]] QList<RecordedRequest> requests(const QByteArray &method, const QString &path) const;
    [[nodiscard]] int count(const QByteArray &method, const QString &path) const;
    void clearRequests();

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};
