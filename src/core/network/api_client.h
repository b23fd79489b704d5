#pragma once

#include "core/network/http_client.h"
#include "core/network/server_config.h"
#include "core/storage/secure_store.h"

#include <QObject>
#include <QPointer>

#include <memory>

// The program's one door to the membership server: the configured HTTP client, the tokens in the
// protected store, the token refresh and the photo upload.
class ApiClient : public QObject
{
    Q_OBJECT
public:
    static constexpr auto kAccessTokenKey = "access_token";
    static constexpr auto kRefreshTokenKey = "refresh_token";

    // The process-wide instance, on the platform's protected store.
    static ApiClient &instance();

    // Tests make their own, against their own server and store.
    explicit ApiClient(std::shared_ptr<SecureStore> store, QObject *parent = nullptr);
    ~ApiClient() override;

    // Builds the client from the process's ServerConfig. Runs once; a second call throws.
    QCoro::Task<void> init();
    QCoro::Task<void> init(const ServerConfig &config, std::chrono::milliseconds connectTimeout = std::chrono::seconds(15),
                           std::chrono::milliseconds receiveTimeout = std::chrono::seconds(15));
    [[nodiscard]] bool isInitialised() const { return m_client != nullptr; }

    // The HTTP client every request goes through. Using it before init() is a programming error.
    [[nodiscard]] HttpClient &client() const;

    QCoro::Task<bool> refreshAccessToken(QString refreshToken);
    QCoro::Task<void> setTokens(QString accessToken, std::optional<QString> refreshToken = std::nullopt);
    QCoro::Task<void> clearTokens();
    QCoro::Task<std::optional<QString>> getAccessToken();
    QCoro::Task<std::optional<QString>> getRefreshToken();

    // True only when the server answers exactly 200. Failures of the client give false; other
    // errors (a store that cannot be read) reach the caller.
    QCoro::Task<bool> uploadPhoto(qint64 memberId, QByteArray imageBytes, QString fileName);

    // The address of a member's photo thumbnail, which carries the token in its query because the
    // image view that loads it cannot send headers.
    [[nodiscard]] QUrl thumbnailUrl(qint64 memberId, const QString &accessToken) const;
    [[nodiscard]] QUrl baseUrl() const;

    [[nodiscard]] SecureStore &store() const { return *m_store; }

Q_SIGNALS:
    // The stored tokens were written or removed: whatever holds a copy (thumbnail addresses)
    // reads them again.
    void tokensChanged();

private:
    class TokenInterceptor;
    friend class TokenInterceptor;

    QCoro::Task<bool> performRefresh(QString refreshToken);

    std::shared_ptr<SecureStore> m_store;
    HttpClient *m_client = nullptr;
    ServerConfig m_config;

    // The refresh in flight, if any: requests refused meanwhile wait for it instead of starting
    // their own, which would spend the rotating refresh token twice.
    class PendingRefresh;
    QPointer<PendingRefresh> m_pendingRefresh;
};
