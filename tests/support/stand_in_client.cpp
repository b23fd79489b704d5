/*
 * Fills a ServerConfig by hand and blocks on the client's init() coroutine, so a test goes on only
 * once the client is set up.
 */
#include "support/stand_in_client.h"

#include "core/network/server_config.h"

#include <QCoroTask>

void connectClient(ApiClient &api, const QUrl &baseUrl, const QString &caCertificateFile)
{
    ServerConfig config;
    config.apiBaseUrl = baseUrl;
    config.caCertificateFile = caCertificateFile;
    QCoro::waitFor(api.init(config));
}

void connectProgramClient(const QUrl &baseUrl)
{
    ServerConfig config;
    config.apiBaseUrl = baseUrl;
    // Set first, since init() below is given no config of its own.
    ServerConfig::current() = config;
    QCoro::waitFor(ApiClient::instance().init());
}

void StandInClient::newClient(const std::optional<QString> &accessToken)
{
    m_store = std::make_shared<MemoryStore>();
    // Stored before the client exists, so the token is there from its first read.
    if (accessToken)
        m_store->values.insert(QString::fromLatin1(ApiClient::kAccessTokenKey), *accessToken);
    m_api = std::make_unique<ApiClient>(m_store);
    connectClient(*m_api, m_server.baseUrl(), m_server.caCertificateFile());
}
