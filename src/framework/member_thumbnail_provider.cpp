#include "framework/member_thumbnail_provider.h"

#include "core/network/api_client.h"
#include "core/network/capped_answer.h"
#include "core/utils/logging.h"
#include "pictures/photo_decoder.h"

#include <QCache>
#include <QCoreApplication>
#include <QFutureWatcher>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QPointer>
#include <QQuickTextureFactory>
#include <QSslConfiguration>
#include <QThread>
#include <QTimer>
#include <QUrlQuery>
#include <QtConcurrent/QtConcurrentRun>

#include <deque>
#include <optional>
#include <utility>

#include <algorithm>
#include <cmath>

namespace {

// Room for some hundreds of round thumbnails at the sizes the screens draw them.
constexpr qint64 kCacheBytes = qint64{32} * 1024 * 1024;

// Held on the interface thread only: every response does its work there.
struct Cache
{
    QCache<QString, QImage> images{kCacheBytes};
    // Bumped by clearCache(): a load that began before it does not put its picture back.
    quint64 generation = 0;
};

Cache &cache()
{
    static Cache instance;
    return instance;
}

QString cacheKey(qint64 memberId, QSize size)
{
    return QStringLiteral("%1@%2x%3").arg(memberId).arg(size.width()).arg(size.height());
}

// The member id and token of an image id "17?token=...".
bool parseId(const QString &id, qint64 *memberId, QString *token)
{
    const qsizetype question = id.indexOf(QLatin1Char('?'));
    bool ok = false;
    *memberId = id.left(question).toLongLong(&ok);
    if (!ok || question < 0)
        return false;
    *token = QUrlQuery(id.mid(question + 1)).queryItemValue(QStringLiteral("token"), QUrl::FullyDecoded);
    return !token->isEmpty();
}

} // namespace

namespace {
class ThumbnailResponse;
}

// The network side of the provider, on the interface thread. At most a few thumbnails are
// fetched at once, the rest wait their turn: each one's time limits start when it is sent, so
// a long list does not time out the rows at its end, and rows scrolled away before their turn
// cost nothing.
class MemberThumbnailProvider::Loader
{
public:
    static constexpr int kAtOnce = 6;

    explicit Loader(ApiClient &api)
        : m_api(api)
    {
        m_network.setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
    }

    void enqueue(ThumbnailResponse *response);
    // A fetch has ended (or a waiting response was cancelled): the next one may go.
    void finished();

    // The backend client's time limits: the server is given its receive time-out between two
    // bytes, and that plus the deadline margin for the whole answer, so one that trickles a byte
    // now and then cannot hold a row's picture open for ever. Only once the client is set up.
    [[nodiscard]] std::chrono::milliseconds deadline() const
    {
        const HttpClient::Options &options = m_api.client().options();
        return options.receiveTimeout + options.deadlineMargin;
    }

    [[nodiscard]] QNetworkReply *get(qint64 memberId, const QString &token)
    {
        if (!m_api.isInitialised())
            return nullptr;
        QNetworkRequest request(m_api.thumbnailUrl(memberId, token));
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
        request.setTransferTimeout(int(m_api.client().options().receiveTimeout.count()));
        // HTTP/1.1: with HTTP/2 allowed, Qt 6.4 cancels the thumbnails asked for together on a
        // new connection to a server that answers in HTTP/1.1 ("Operation canceled").
        request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
        const QList<QSslCertificate> extra = m_api.client().options().extraCaCertificates;
        if (!extra.isEmpty()) {
            QSslConfiguration ssl = request.sslConfiguration();
            ssl.addCaCertificates(extra);
            request.setSslConfiguration(ssl);
        }
        return m_network.get(request);
    }

private:
    void startWaiting();

    ApiClient &m_api;
    QNetworkAccessManager m_network;
    std::deque<QPointer<ThumbnailResponse>> m_waiting;
    int m_running = 0;
};

namespace {

// One thumbnail asked for by the engine's image loader. Made on the loader's thread, it moves
// itself to the interface thread, where the network and the cache are, and answers from there.
class ThumbnailResponse final : public QQuickImageResponse
{
public:
    ThumbnailResponse(std::shared_ptr<MemberThumbnailProvider::Loader> loader, qint64 memberId, QString token,
                      QSize size)
        : m_loader(std::move(loader))
        , m_memberId(memberId)
        , m_token(std::move(token))
        , m_size(size)
    {
    }

    ~ThumbnailResponse() override
    {
        // Let go of a fetch still running, and of its place among those running.
        if (m_reply) {
            QObject::disconnect(m_reply, nullptr, this, nullptr);
            m_reply->abort();
            m_reply->deleteLater();
            m_loader->finished();
        }
    }

    QQuickTextureFactory *textureFactory() const override
    {
        return m_image.isNull() ? nullptr : QQuickTextureFactory::textureFactoryForImage(m_image);
    }

    QString errorString() const override { return m_error; }

    // Called from the image loader's thread: the work is handed to the interface thread. The
    // engine still waits for finished() to let go of the response.
    void cancel() override
    {
        QMetaObject::invokeMethod(this, [this] {
            m_cancelled = true;
            if (m_reply)
                m_reply->abort();
            else
                finish({}, QStringLiteral("cancelled"));
        }, Qt::QueuedConnection);
    }

    void start()
    {
        if (m_cancelled || m_done)
            return;
        if (const QImage *held = cache().images.object(cacheKey(m_memberId, m_size))) {
            finish(*held, {});
            return;
        }
        m_generation = cache().generation;
        m_loader->enqueue(this);
    }

    [[nodiscard]] bool isWaiting() const { return !m_done && !m_cancelled; }

    // Its turn has come: false when it no longer needs sending.
    bool fetch()
    {
        if (!isWaiting())
            return false;
        m_reply = m_loader->get(m_memberId, m_token);
        if (!m_reply) {
            finish({}, QStringLiteral("the server connection is not set up"));
            return false;
        }
        m_answer.emplace(*m_reply, MemberThumbnailProvider::kMaximumBytes);
        QObject::connect(m_reply, &QNetworkReply::metaDataChanged, this, [this] {
            if (!m_answer->admitsAnnouncedLength())
                refuseAsTooLarge();
        });
        QObject::connect(m_reply, &QNetworkReply::readyRead, this, [this] { readAvailable(); });
        QObject::connect(m_reply, &QNetworkReply::finished, this, [this] { replyFinished(); });
        auto *deadline = new QTimer(this);
        deadline->setSingleShot(true);
        QObject::connect(deadline, &QTimer::timeout, this, [this] {
            if (m_reply)
                m_reply->abort();
        });
        deadline->start(m_loader->deadline());
        return true;
    }

private:
    // Moves what has arrived into the answer, refusing the answer once it passes the cap.
    void readAvailable()
    {
        if (m_reply && !m_answer->take())
            refuseAsTooLarge();
    }

    void refuseAsTooLarge()
    {
        if (m_reply)
            m_reply->abort();
    }

    void replyFinished()
    {
        readAvailable(); // whatever came with the end of the answer
        QNetworkReply *reply = m_reply;
        m_reply = nullptr;
        reply->deleteLater();
        m_loader->finished();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (status == 404 && !m_answer->tooLarge()) {
            // The member has no photo: nothing to draw, which is no failure (only the disc shows).
            finish(transparent(), {});
            return;
        }
        if (m_answer->tooLarge()) {
            fail(QStringLiteral("the answer is larger than %1 bytes").arg(MemberThumbnailProvider::kMaximumBytes));
            return;
        }
        if (reply->error() != QNetworkReply::NoError || status != 200) {
            fail(QStringLiteral("HTTP %1, network error %2").arg(status).arg(int(reply->error())));
            return;
        }
        // Decoded and cut round on a worker: a long list of rows arriving together must not
        // hold up the interface. The watcher goes with this response, and the result with it.
        auto *decoding = new QFutureWatcher<DecodedThumbnail>(this);
        QObject::connect(decoding, &QFutureWatcher<DecodedThumbnail>::finished, this, [this, decoding] {
            decoding->deleteLater();
            const DecodedThumbnail decoded = decoding->result();
            if (decoded.image.isNull()) {
                fail(QStringLiteral("the answer is not a picture that can be read (%1)").arg(decoded.error));
                return;
            }
            if (m_generation == cache().generation)
                cache().images.insert(cacheKey(m_memberId, m_size), new QImage(decoded.image), decoded.image.sizeInBytes());
            finish(decoded.image, {});
        });
        decoding->setFuture(QtConcurrent::run(&decode, m_answer->release(), m_size));
    }

    struct DecodedThumbnail
    {
        QImage image;
        QString error;
    };

    // JPEG and PNG only, whatever other image plugin would read the bytes, held to the photo
    // limits from the header, and decoded no larger than the circle needs (a JPEG straight at
    // a fraction of its size).
    static DecodedThumbnail decode(const QByteArray &bytes, QSize size)
    {
        const PhotoDecoder::Result decoded = PhotoDecoder::decode(bytes, PhotoDecoder::Formats::JpegAndPng, size);
        if (!decoded.ok())
            return {{}, decoded.error};
        return {MemberThumbnailProvider::roundImage(decoded.image, size), {}};
    }

    [[nodiscard]] QImage transparent() const
    {
        QImage empty(m_size.isValid() && !m_size.isEmpty() ? m_size : QSize(1, 1), QImage::Format_ARGB32_Premultiplied);
        empty.fill(Qt::transparent);
        return empty;
    }

    void fail(const QString &why)
    {
        if (!m_cancelled)
            qCInfo(lcMembers) << "thumbnail of member" << m_memberId << "not shown:" << why;
        finish({}, QStringLiteral("thumbnail of member %1 not loaded: %2").arg(m_memberId).arg(why));
    }

    void finish(const QImage &image, const QString &error)
    {
        if (m_done)
            return;
        m_done = true;
        m_image = image;
        m_error = error;
        Q_EMIT finished();
    }

    std::shared_ptr<MemberThumbnailProvider::Loader> m_loader;
    qint64 m_memberId;
    QString m_token;
    QSize m_size;
    QPointer<QNetworkReply> m_reply;
    // Set up with the reply, and left behind it until the answer is decoded.
    std::optional<CappedAnswer> m_answer;
    quint64 m_generation = 0;
    bool m_cancelled = false;
    bool m_done = false;
    QImage m_image;
    QString m_error;
};

} // namespace

void MemberThumbnailProvider::Loader::enqueue(ThumbnailResponse *response)
{
    m_waiting.emplace_back(response);
    startWaiting();
}

void MemberThumbnailProvider::Loader::finished()
{
    --m_running;
    startWaiting();
}

void MemberThumbnailProvider::Loader::startWaiting()
{
    while (m_running < kAtOnce && !m_waiting.empty()) {
        QPointer<ThumbnailResponse> next = m_waiting.front();
        m_waiting.pop_front();
        if (next && next->fetch())
            ++m_running;
    }
}

MemberThumbnailProvider::MemberThumbnailProvider(ApiClient &api)
    : m_loader(std::make_shared<Loader>(api))
{
}

MemberThumbnailProvider::~MemberThumbnailProvider() = default;

QUrl MemberThumbnailProvider::address(qint64 memberId, const QString &accessToken, int revision)
{
    QUrl url;
    url.setScheme(QStringLiteral("image"));
    url.setHost(QString::fromLatin1(kProviderId));
    url.setPath(QLatin1Char('/') + QString::number(memberId));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("token"), QString::fromLatin1(QUrl::toPercentEncoding(accessToken)));
    if (revision > 0)
        query.addQueryItem(QStringLiteral("v"), QString::number(revision));
    url.setQuery(query);
    return url;
}

QQuickImageResponse *MemberThumbnailProvider::requestImageResponse(const QString &id, const QSize &requestedSize)
{
    qint64 memberId = 0;
    QString token;
    const bool valid = parseId(id, &memberId, &token);
    auto *response = new ThumbnailResponse(m_loader, memberId, token, requestedSize);
    response->moveToThread(QCoreApplication::instance()->thread());
    QMetaObject::invokeMethod(response, [response, valid] {
        if (valid)
            response->start();
        else
            response->cancel();
    }, Qt::QueuedConnection);
    return response;
}

void MemberThumbnailProvider::clearCache()
{
    Q_ASSERT(QThread::currentThread() == QCoreApplication::instance()->thread());
    cache().images.clear();
    ++cache().generation;
}

void MemberThumbnailProvider::forget(qint64 memberId)
{
    Q_ASSERT(QThread::currentThread() == QCoreApplication::instance()->thread());
    const QString prefix = QString::number(memberId) + QLatin1Char('@');
    const auto keys = cache().images.keys();
    for (const QString &key : keys)
        if (key.startsWith(prefix))
            cache().images.remove(key);
}

QImage MemberThumbnailProvider::roundImage(const QImage &photo, QSize size)
{
    if (photo.isNull())
        return {};
    if (!size.isValid() || size.isEmpty()) {
        const int side = std::min(photo.width(), photo.height());
        size = QSize(side, side);
    }
    QImage round(size, QImage::Format_ARGB32_Premultiplied);
    round.fill(Qt::transparent);
    QPainter painter(&round);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    // The circle first, then the photo only where the circle is, so its edge stays smooth.
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    painter.drawEllipse(QRectF(QPointF(0, 0), QSizeF(size)));
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    const double scale = std::max(double(size.width()) / photo.width(), double(size.height()) / photo.height());
    const QSizeF drawn(photo.width() * scale, photo.height() * scale);
    painter.drawImage(QRectF(QPointF((size.width() - drawn.width()) / 2, (size.height() - drawn.height()) / 2), drawn),
                      photo);
    painter.end();
    return round;
}
