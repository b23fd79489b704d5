/*
 * Builds network access managers whose image requests carry the extra CA certificates and go
 * through a disk cache, and masks tokens in logged messages. The constructor fixes the
 * certificates and cache folder, and create() copies them into each new manager, which adjusts
 * every request just before it is sent. Masking is process-wide: the first factory or direct call
 * installs it, and it stays in front of the earlier message handler.
 */
#include "app/network_access_factory.h"

#include "core/network/server_config.h"

#include <QDir>
#include <QNetworkAccessManager>
#include <QNetworkDiskCache>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QSslConfiguration>
#include <QStandardPaths>
#include <QUrlQuery>

#include <atomic>
#include <cstdio>

namespace {

// Image views ask for every thumbnail with the cache preferred: each address names one picture
// (the detail view adds a time stamp when the photo changes), so a cached copy is always good,
// whatever caching headers the server sends or leaves out.
class CachingNetworkAccessManager : public QNetworkAccessManager
{
public:
    CachingNetworkAccessManager(QList<QSslCertificate> extraCaCertificates, QObject *parent)
        : QNetworkAccessManager(parent)
        , m_extraCaCertificates(std::move(extraCaCertificates))
    {
        setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    }

protected:
    QNetworkReply *createRequest(Operation op, const QNetworkRequest &original, QIODevice *data) override
    {
        QNetworkRequest request(original);
        // The extra certificates join the request's own set rather than replace it, so servers
        // with ordinary certificates still verify.
        if (!m_extraCaCertificates.isEmpty()) {
            QSslConfiguration ssl = request.sslConfiguration();
            ssl.addCaCertificates(m_extraCaCertificates);
            request.setSslConfiguration(ssl);
        }
        // Only a GET with exactly thumbnail=true prefers the cache; thumbnail=1 or a missing value
        // keeps the request's own cache setting.
        if (op == GetOperation && QUrlQuery(request.url()).queryItemValue(QStringLiteral("thumbnail")) == QLatin1String("true"))
            request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::PreferCache);
        return QNetworkAccessManager::createRequest(op, request, data);
    }

private:
    QList<QSslCertificate> m_extraCaCertificates;
};

QtMessageHandler s_previousHandler = nullptr;

void maskingHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    const QString safe = NetworkAccessFactory::maskTokens(message);
    if (s_previousHandler)
        s_previousHandler(type, context, safe);
    else
        fprintf(stderr, "%s\n", qPrintable(safe));
}

} // namespace

NetworkAccessFactory::NetworkAccessFactory(QList<QSslCertificate> extraCaCertificates, QString cacheDirectory)
    : m_extraCaCertificates(std::move(extraCaCertificates))
    , m_cacheDirectory(std::move(cacheDirectory))
{
    if (m_cacheDirectory.isEmpty())
        m_cacheDirectory = QDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation))
                               .filePath(QStringLiteral("images"));
    maskTokensInMessages();
}

NetworkAccessFactory::NetworkAccessFactory()
    : NetworkAccessFactory(ServerConfig::current().extraCaCertificates())
{
}

QNetworkAccessManager *NetworkAccessFactory::create(QObject *parent)
{
    auto *manager = new CachingNetworkAccessManager(m_extraCaCertificates, parent);
    // The manager is the cache's parent, so deleting the manager deletes the cache object, while
    // the files stay on disk.
    auto *cache = new QNetworkDiskCache(manager);
    cache->setCacheDirectory(m_cacheDirectory);
    cache->setMaximumCacheSize(kMaximumCacheBytes);
    manager->setCache(cache);
    return manager;
}

QString NetworkAccessFactory::maskTokens(const QString &message)
{
    // The value runs up to the next &, #, space or quote, so "?token=abc&size=2" becomes
    // "?token=***&size=2". The name must follow ? or &, and an empty value is left as it is.
    static const QRegularExpression token(QStringLiteral("([?&]token=)[^&#\\s\"']+"),
                                          QRegularExpression::CaseInsensitiveOption);
    if (!message.contains(QLatin1String("token="), Qt::CaseInsensitive))
        return message;
    QString safe = message;
    safe.replace(token, QStringLiteral("\\1***"));
    return safe;
}

void NetworkAccessFactory::maskTokensInMessages()
{
    static std::atomic_bool installed = false;
    // exchange lets only the first caller through. A second installation would return
    // maskingHandler as the previous handler, and it would then call itself without end.
    if (installed.exchange(true))
        return;
    s_previousHandler = qInstallMessageHandler(maskingHandler);
}
