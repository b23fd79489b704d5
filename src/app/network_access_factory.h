#pragma once

#include <QList>
#include <QQmlNetworkAccessManagerFactory>
#include <QSslCertificate>
#include <QString>

// The network access of the screens' image views: a disk cache, so a member's thumbnail is loaded
// from the server once, and the extra CA certificates of the server configuration, so images
// load from a server with its own certificate just as the backend client's requests do.
//
// The engine calls create() from its loader threads as well, so the factory only holds values
// fixed at construction.
class NetworkAccessFactory : public QQmlNetworkAccessManagerFactory
{
public:
    // `cacheDirectory` empty: "images" under the user's cache location.
    explicit NetworkAccessFactory(QList<QSslCertificate> extraCaCertificates, QString cacheDirectory = {});
    // From the process's server configuration.
    NetworkAccessFactory();

    QNetworkAccessManager *create(QObject *parent) override;

    [[nodiscard]] QString cacheDirectory() const { return m_cacheDirectory; }

    static constexpr qint64 kMaximumCacheBytes = 100LL * 1024 * 1024;

    // Thumbnail addresses carry the access token in their query, and Qt writes a failed image's
    // address into its warnings; this masks any "token=" value in every message of the process.
    static void maskTokensInMessages();
    [[nodiscard]] static QString maskTokens(const QString &message);

private:
    QList<QSslCertificate> m_extraCaCertificates;
    QString m_cacheDirectory;
};
