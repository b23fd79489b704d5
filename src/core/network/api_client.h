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
                           std::chrono::milliseconds receiveTimeout = std::chrono::seconds(15),
                           std::chrono::milliseconds deadlineMargin = std::chrono::seconds(30));
    [[nodiscard]] bool isInitialised() const { return m_client != nullptr; }

    // The HTTP client every request goes through. Using it before init() is a programming error.
    [[nodiscard]] HttpClient &client() const;

    // The stored session's generation. Every login and logout begins a new one; a refresh, a
    // start-up check or a record fetch that began under an older one changes nothing when it
    // ends, so a late answer can neither bring back the tokens of a logout nor overwrite those
    // of a newer login.
    [[nodiscard]] quint64 sessionGeneration() const { return m_sessionGeneration; }
    // Starts a new generation and returns it. Called by login (as it stores its tokens) and by
    // logout (before it deletes them).
    quint64 beginSession();

    // False also when a login or logout came while the refresh ran: its tokens are then thrown
    // away, and the tokens stored meanwhile stay.
    QCoro::Task<bool> refreshAccessToken(QString refreshToken);
    QCoro::Task<void> setTokens(QString accessToken, std::optional<QString> refreshToken = std::nullopt);
    // Tries to delete both tokens, even when the first deletion fails; throws the first failure
    // after trying both.
    QCoro::Task<void> clearTokens();
    QCoro::Task<std::optional<QString>> getAccessToken();
    QCoro::Task<std::optional<QString>> getRefreshToken();

    // True only when the server answers exactly 200. Failures of the client give false; other
    // errors (a store that cannot be read) reach the caller.
    QCoro::Task<bool> uploadPhoto(qint64 memberId, QByteArray imageBytes, QString fileName);
    // The same upload for a caller that tells the admin why it failed: the server's answer, or
    // the client's failure (ApiException) thrown as it is.
    QCoro::Task<ApiResponse> postPhoto(qint64 memberId, QByteArray imageBytes, QString fileName);

    // The address of a member's photo thumbnail, which carries the token in its query because the
    // image view that loads it cannot send headers.
    [[nodiscard]] QUrl thumbnailUrl(qint64 memberId, const QString &accessToken) const;
    [[nodiscard]] QUrl baseUrl() const;

    [[nodiscard]] SecureStore &store() const { return *m_store; }

Q_SIGNALS:
    // The stored tokens were written or removed, even in part (a write or deletion that failed
    // half way): whatever holds a copy (thumbnail addresses) reads them again.
    void tokensChanged();

private:
    class TokenInterceptor;
    friend class TokenInterceptor;
    class StoreQueue;

    QCoro::Task<bool> performRefresh(QString refreshToken);
    // Store changes of one session generation; they do nothing (and return false) once another
    // generation has begun. `onlyIfRefreshTokenIs` limits the deletion to a session whose refresh
    // token is still that one.
    QCoro::Task<bool> storeTokens(quint64 generation, QString accessToken, std::optional<QString> refreshToken);
    QCoro::Task<bool> removeTokens(quint64 generation, std::optional<QString> onlyIfRefreshTokenIs = std::nullopt);

    std::shared_ptr<SecureStore> m_store;
    HttpClient *m_client = nullptr;
    ServerConfig m_config;

    // The refresh in flight, if any: requests refused meanwhile wait for it instead of starting
    // their own, which would spend the rotating refresh token twice.
    class PendingRefresh;
    QPointer<PendingRefresh> m_pendingRefresh;

    quint64 m_sessionGeneration = 0;
    // Token writes and deletions run one after another, each whole: a logout's deletion cannot
    // fall between the two writes of a refresh, whatever order the platform's store keeps.
    std::shared_ptr<StoreQueue> m_storeQueue;
};
