#include "core/network/api_client.h"

#include "core/network/request_logger.h"
#include "core/storage/keychain_store.h"
#include "core/utils/logging.h"

#include <QCoroSignal>
#include <QDateTime>
#include <QJsonObject>

#include <stdexcept>

namespace {
// Marks the one repeat that follows a refresh, so a server that keeps refusing cannot make us
// refresh without end.
const QString kRepeatedKey = QStringLiteral("tesselRepeatedAfterRefresh");

// Bodies are built outside the coroutines: GCC 12 miscompiles string literals in braced
// initialisers inside a coroutine frame.
ApiBody refreshBody(const QString &refreshToken)
{
    return ApiBody::fromJson(QJsonObject{{QStringLiteral("refresh_token"), refreshToken}});
}

ApiBody photoBody(QByteArray imageBytes, const QString &fileName)
{
    return ApiBody::multipart({MultipartFile{QStringLiteral("photo"), fileName, {}, std::move(imageBytes)}});
}

std::optional<QString> optionalText(const QJsonValue &value)
{
    return value.isString() ? std::optional<QString>(value.toString()) : std::nullopt;
}

QList<QPair<QByteArray, QByteArray>> defaultHeaders()
{
    return {{"Content-Type", "application/json"}, {"Accept", "application/json"}};
}

RequestOptions multipartOptions()
{
    RequestOptions options;
    options.headers = {{"Content-Type", "multipart/form-data"}};
    return options;
}
} // namespace

class ApiClient::PendingRefresh : public QObject
{
    Q_OBJECT
public:
    bool done = false;
    bool succeeded = false;
Q_SIGNALS:
    void finished();
};

// Sets the bearer token on every request and answers a 401 with one refresh and one repeat.
class ApiClient::TokenInterceptor final : public HttpInterceptor
{
public:
    explicit TokenInterceptor(ApiClient &api)
        : m_api(api)
    {
    }

    QCoro::Task<void> onRequest(ApiRequest &request) override
    {
        if (request.isNoAuth())
            co_return;
        // Read for every request: the token is never kept in memory.
        const auto token = co_await m_api.m_store->read(QString::fromLatin1(kAccessTokenKey));
        if (token && !token->isEmpty())
            request.setHeader("Authorization", "Bearer " + token->toUtf8());
    }

    QCoro::Task<std::optional<ApiResponse>> onError(const ApiException &failure) override
    {
        const ApiRequest &request = failure.request();
        if (failure.statusCode() != 401 || request.isNoAuth() || request.options.extra.contains(kRepeatedKey))
            co_return std::nullopt;
        try {
            const QByteArray sentWith = request.header("Authorization").value_or(QByteArray());
            const auto stored = co_await m_api.m_store->read(QString::fromLatin1(kAccessTokenKey));
            const bool newerTokenStored = stored && !stored->isEmpty() && !sentWith.isEmpty()
                && "Bearer " + stored->toUtf8() != sentWith;
            if (!newerTokenStored) {
                // Another request may be refreshing right now; its result serves this one too.
                const auto refreshToken = co_await m_api.m_store->read(QString::fromLatin1(kRefreshTokenKey));
                if (!refreshToken)
                    co_return std::nullopt;
                if (!co_await m_api.refreshAccessToken(*refreshToken))
                    co_return std::nullopt;
            }
            const auto token = co_await m_api.m_store->read(QString::fromLatin1(kAccessTokenKey));
            ApiRequest repeat = request;
            repeat.options.extra.insert(kRepeatedKey, true);
            if (token)
                repeat.setHeader("Authorization", "Bearer " + token->toUtf8());
            co_return co_await m_api.client().send(repeat);
        } catch (const std::exception &e) {
            qCDebug(lcNetwork) << "refresh and repeat failed; passing the first 401 on:" << e.what();
            co_return std::nullopt;
        }
    }

private:
    ApiClient &m_api;
};

ApiClient &ApiClient::instance()
{
    static ApiClient *client = new ApiClient(std::make_shared<KeychainStore>());
    return *client;
}

ApiClient::ApiClient(std::shared_ptr<SecureStore> store, QObject *parent)
    : QObject(parent)
    , m_store(std::move(store))
{
}

ApiClient::~ApiClient() = default;

QCoro::Task<void> ApiClient::init()
{
    co_await init(ServerConfig::current());
}

QCoro::Task<void> ApiClient::init(const ServerConfig &config, std::chrono::milliseconds connectTimeout,
                                  std::chrono::milliseconds receiveTimeout)
{
    if (m_client)
        throw std::logic_error("ApiClient is already initialised");
    m_config = config;
    HttpClient::Options options;
    options.baseUrl = config.apiBaseUrl;
    options.defaultHeaders = defaultHeaders();
    options.connectTimeout = connectTimeout;
    options.receiveTimeout = receiveTimeout;
    options.extraCaCertificates = config.extraCaCertificates();
    m_client = new HttpClient(std::move(options), this);
    m_client->addInterceptor(std::make_shared<TokenInterceptor>(*this));
    m_client->addInterceptor(std::make_shared<RequestLogger>(*m_client));
    co_return;
}

HttpClient &ApiClient::client() const
{
    if (!m_client)
        throw std::logic_error("ApiClient used before init()");
    return *m_client;
}

QUrl ApiClient::baseUrl() const
{
    return m_config.apiBaseUrl;
}

QUrl ApiClient::thumbnailUrl(qint64 memberId, const QString &accessToken) const
{
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("thumbnail"), QStringLiteral("true"));
    query.addQueryItem(QStringLiteral("token"), QString::fromLatin1(QUrl::toPercentEncoding(accessToken)));
    return client().urlFor(QStringLiteral("/users/%1/photo").arg(memberId), query);
}

QCoro::Task<bool> ApiClient::refreshAccessToken(QString refreshToken)
{
    if (QPointer<PendingRefresh> pending = m_pendingRefresh) {
        if (!pending->done)
            co_await qCoro(pending.data(), &PendingRefresh::finished);
        co_return pending && pending->succeeded;
    }
    auto *pending = new PendingRefresh;
    m_pendingRefresh = pending;
    const bool succeeded = co_await performRefresh(std::move(refreshToken));
    pending->done = true;
    pending->succeeded = succeeded;
    m_pendingRefresh = nullptr;
    Q_EMIT pending->finished();
    pending->deleteLater();
    co_return succeeded;
}

QCoro::Task<bool> ApiClient::performRefresh(QString refreshToken)
{
    try {
        const ApiResponse response = co_await client().post(
            QStringLiteral("/admin/auth/refresh"), refreshBody(refreshToken), RequestOptions::noAuth());
        if (!response.data.isObject())
            throw std::runtime_error("the refresh answer is not an object");
        const QJsonObject answer = response.data.toObject();
        const QJsonValue access = answer.value(QStringLiteral("access_token"));
        if (!access.isString())
            throw std::runtime_error("the refresh answer has no access token");
        // A named value, not a conditional expression in the co_await: GCC 12 dropped the refresh
        // token built by a ?: inside the awaited call, so a rotated refresh token was never stored.
        const std::optional<QString> refresh = optionalText(answer.value(QStringLiteral("refresh_token")));
        co_await setTokens(access.toString(), refresh);
        co_return true;
    } catch (const std::exception &e) {
        qCDebug(lcNetwork) << "token refresh failed:" << e.what();
    }
    try {
        // Only forget the tokens this refresh was about: if the stored refresh token changed
        // meanwhile, a newer login or refresh stored it and it stays.
        const auto stored = co_await getRefreshToken();
        if (!stored || *stored == refreshToken)
            co_await clearTokens();
    } catch (const std::exception &e) {
        qCWarning(lcNetwork) << "could not delete the tokens after a failed refresh:" << e.what();
    }
    co_return false;
}

QCoro::Task<void> ApiClient::setTokens(QString accessToken, std::optional<QString> refreshToken)
{
    co_await m_store->write(QString::fromLatin1(kAccessTokenKey), accessToken);
    if (refreshToken)
        co_await m_store->write(QString::fromLatin1(kRefreshTokenKey), *refreshToken);
    Q_EMIT tokensChanged();
}

QCoro::Task<void> ApiClient::clearTokens()
{
    co_await m_store->remove(QString::fromLatin1(kAccessTokenKey));
    co_await m_store->remove(QString::fromLatin1(kRefreshTokenKey));
    Q_EMIT tokensChanged();
}

QCoro::Task<std::optional<QString>> ApiClient::getAccessToken()
{
    co_return co_await m_store->read(QString::fromLatin1(kAccessTokenKey));
}

QCoro::Task<std::optional<QString>> ApiClient::getRefreshToken()
{
    co_return co_await m_store->read(QString::fromLatin1(kRefreshTokenKey));
}

QCoro::Task<bool> ApiClient::uploadPhoto(qint64 memberId, QByteArray imageBytes, QString fileName)
{
    try {
        const ApiResponse response = co_await client().post(QStringLiteral("/users/%1/photo").arg(memberId),
                                                            photoBody(std::move(imageBytes), fileName),
                                                            multipartOptions());
        co_return response.statusCode == 200;
    } catch (const ApiException &e) {
        qCDebug(lcNetwork) << "photo upload failed:" << e.what();
        co_return false;
    }
}

#include "api_client.moc"
