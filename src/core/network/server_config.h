#pragma once

#include <QSslCertificate>
#include <QString>
#include <QStringList>
#include <QUrl>

// Where the membership server is and which extra certificates to trust, resolved once at start:
// the command line wins over the environment, which wins over the settings store.
struct ServerConfig
{
    QUrl apiBaseUrl;
    QString caCertificateFile;

    static constexpr auto kDefaultBaseUrl = "https://127.0.0.1:8443/api/v1";
    static constexpr auto kBaseUrlKey = "api_base_url";
    static constexpr auto kCaFileKey = "ca_certificate_file";
    static constexpr auto kBaseUrlEnv = "TESSEL_API_BASE_URL";
    static constexpr auto kCaFileEnv = "TESSEL_CA_CERTIFICATE";

    // `arguments` as QCoreApplication::arguments(): --api-base-url URL, --ca-certificate FILE.
    static ServerConfig resolve(const QStringList &arguments);

    // Why the program must not start with this server address, or empty when it may. The
    // password and the tokens travel in every request, so plain http is accepted only for an
    // address on this computer (the server stand-in); anything else must be https.
    [[nodiscard]] QString addressProblem() const;

    // The certificates in caCertificateFile; empty when none is set or it cannot be read.
    [[nodiscard]] QList<QSslCertificate> extraCaCertificates() const;

    // The configuration of this process (set by main; the default until then).
    static ServerConfig &current();
};
