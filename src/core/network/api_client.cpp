#include "core/network/api_client.h"

#include "core/network/request_logger.h"
#include "core/storage/keychain_store.h"
#include "core/utils/logging.h"

#include <QCoroSignal>
#include <QDateTime>
#include <QJsonObject>

#include <coroutine>
#include <deque>
#include <exception>
#include <stdexcept>

namespace {
// Marks the one repeat that follows a refresh, so a server that keeps refusing cannot make us
// refresh without end.
const QString kRepeatedKey = QStringLiteral("tesselRepeatedAfterRefresh");
// The session generation a request was sent under.
const QString kSessionKey = QStringLiteral("tesselSession");

// Runs a function when the scope ends, however it ends.
template<typename F>
class ScopeExit
{
public:
    explicit ScopeExit(F f)
        : m_f(std::move(f))
    {
    }
    ~ScopeExit() { m_f(); }
    ScopeExit(const ScopeExit &) = delete;
    ScopeExit &operator=(const ScopeExit &) = delete;

private:
    F m_f;
};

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

// First come, first served, for coroutines on the one interface thread: the token writes and
// deletions of the client wait here for each other.
class ApiClient::StoreQueue : public QObject
{
public:
    struct Awaiter
    {
        StoreQueue &queue;
        bool await_ready() noexcept
        {
            if (queue.m_locked)
                return false;
            queue.m_locked = true;
            return true;
        }
        void await_suspend(std::coroutine_handle<> waiting) { queue.m_waiting.push_back(waiting); }
        void await_resume() noexcept { }
    };

    // Held for one whole change of the store; released when it goes out of scope. It keeps the
    // queue alive: the client may be gone by the time a slow store answers.
    class Turn
    {
    public:
        explicit Turn(std::shared_ptr<StoreQueue> queue)
            : m_queue(std::move(queue))
        {
        }
        ~Turn() { m_queue->release(); }
        Turn(const Turn &) = delete;
        Turn &operator=(const Turn &) = delete;

    private:
        std::shared_ptr<StoreQueue> m_queue;
    };

    Awaiter acquire() { return Awaiter{*this}; }

private:
    void release()
    {
        if (m_waiting.empty()) {
            m_locked = false;
            return;
        }
        // The turn passes straight to the next in line, which goes on from the event loop, not
        // inside the coroutine that lets go (it may be unwinding an exception).
        const std::coroutine_handle<> next = m_waiting.front();
        m_waiting.pop_front();
        QMetaObject::invokeMethod(this, [next] { next.resume(); }, Qt::QueuedConnection);
    }

    bool m_locked = false;
    std::deque<std::coroutine_handle<>> m_waiting;
};

class ApiClient::PendingRefresh : public QObject
{
    Q_OBJECT
public:
    bool done = false;
    bool succeeded = false;
    quint64 generation = 0;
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
        if (!request.options.extra.contains(kSessionKey))
            request.options.extra.insert(kSessionKey, m_api.m_sessionGeneration);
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
        // Sent for a session that has ended since (logout, or another admin's login): it is
        // neither refreshed nor repeated with the newer session's token.
        if (request.options.extra.value(kSessionKey).toULongLong() != m_api.m_sessionGeneration)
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
    , m_storeQueue(std::make_shared<StoreQueue>())
{
}

ApiClient::~ApiClient()
{
    // Requests still out end here, while the token hooks they pass through on their way out
    // still have this client to look at.
    if (m_client)
        m_client->cancelAll();
}

QCoro::Task<void> ApiClient::init()
{
    co_await init(ServerConfig::current());
}

QCoro::Task<void> ApiClient::init(const ServerConfig &config, std::chrono::milliseconds connectTimeout,
                                  std::chrono::milliseconds receiveTimeout, std::chrono::milliseconds deadlineMargin)
{
    if (m_client)
        throw std::logic_error("ApiClient is already initialised");
    m_config = config;
    HttpClient::Options options;
    options.baseUrl = config.apiBaseUrl;
    options.defaultHeaders = defaultHeaders();
    options.connectTimeout = connectTimeout;
    options.receiveTimeout = receiveTimeout;
    options.deadlineMargin = deadlineMargin;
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
    // A refresh of an older session is no use to this one: its tokens will be dropped.
    if (QPointer<PendingRefresh> pending = m_pendingRefresh; pending && pending->generation == m_sessionGeneration) {
        if (!pending->done)
            co_await qCoro(pending.data(), &PendingRefresh::finished);
        co_return pending && pending->succeeded;
    }
    auto *pending = new PendingRefresh;
    pending->generation = m_sessionGeneration;
    m_pendingRefresh = pending;
    QPointer<ApiClient> self(this);
    const bool succeeded = co_await performRefresh(std::move(refreshToken));
    pending->done = true;
    pending->succeeded = succeeded;
    if (self && m_pendingRefresh == pending)
        m_pendingRefresh = nullptr;
    Q_EMIT pending->finished();
    pending->deleteLater();
    co_return succeeded;
}

quint64 ApiClient::beginSession()
{
    return ++m_sessionGeneration;
}

QCoro::Task<bool> ApiClient::performRefresh(QString refreshToken)
{
    // The answer belongs to the session that asked for it; a login or logout meanwhile makes it
    // worthless, whichever way it went.
    const quint64 generation = m_sessionGeneration;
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
        const bool stored = co_await storeTokens(generation, access.toString(), refresh);
        if (!stored)
            qCInfo(lcNetwork) << "a refresh answered after a login or logout; its tokens are dropped";
        co_return stored;
    } catch (const std::exception &e) {
        qCDebug(lcNetwork) << "token refresh failed:" << e.what();
    }
    try {
        // Only forget the tokens this refresh was about: if the stored refresh token changed
        // meanwhile, a newer login or refresh stored it and it stays.
        co_await removeTokens(generation, refreshToken);
    } catch (const std::exception &e) {
        qCWarning(lcNetwork) << "could not delete the tokens after a failed refresh:" << e.what();
    }
    co_return false;
}

QCoro::Task<void> ApiClient::setTokens(QString accessToken, std::optional<QString> refreshToken)
{
    co_await storeTokens(m_sessionGeneration, std::move(accessToken), std::move(refreshToken));
}

QCoro::Task<void> ApiClient::clearTokens()
{
    co_await removeTokens(m_sessionGeneration);
}

QCoro::Task<bool> ApiClient::storeTokens(quint64 generation, QString accessToken, std::optional<QString> refreshToken)
{
    QPointer<ApiClient> self(this);
    const std::shared_ptr<SecureStore> store = m_store;
    const std::shared_ptr<StoreQueue> queue = m_storeQueue;
    co_await queue->acquire();
    StoreQueue::Turn turn(queue);
    if (!self || generation != m_sessionGeneration)
        co_return false;
    // Announced even when the second write fails: the first has changed the store already.
    bool written = false;
    const ScopeExit announce([&] {
        if (written && self)
            Q_EMIT tokensChanged();
    });
    co_await store->write(QString::fromLatin1(kAccessTokenKey), accessToken);
    written = true;
    if (refreshToken)
        co_await store->write(QString::fromLatin1(kRefreshTokenKey), *refreshToken);
    co_return true;
}

QCoro::Task<bool> ApiClient::removeTokens(quint64 generation, std::optional<QString> onlyIfRefreshTokenIs)
{
    QPointer<ApiClient> self(this);
    const std::shared_ptr<SecureStore> store = m_store;
    const std::shared_ptr<StoreQueue> queue = m_storeQueue;
    co_await queue->acquire();
    StoreQueue::Turn turn(queue);
    if (!self || generation != m_sessionGeneration)
        co_return false;
    if (onlyIfRefreshTokenIs) {
        const auto stored = co_await store->read(QString::fromLatin1(kRefreshTokenKey));
        if (stored && *stored != *onlyIfRefreshTokenIs)
            co_return false;
    }
    // Both deletions are tried whatever the first one does: stopping at a failure would leave
    // the refresh token, a login that outlives its logout.
    std::exception_ptr firstFailure;
    for (const char *key : {kAccessTokenKey, kRefreshTokenKey}) {
        try {
            co_await store->remove(QString::fromLatin1(key));
        } catch (const std::exception &e) {
            qCWarning(lcNetwork) << "could not delete" << key << "from the protected store:" << e.what();
            if (!firstFailure)
                firstFailure = std::current_exception();
        }
    }
    if (self)
        Q_EMIT tokensChanged();
    if (firstFailure)
        std::rethrow_exception(firstFailure);
    co_return true;
}

QCoro::Task<std::optional<QString>> ApiClient::getAccessToken()
{
    co_return co_await m_store->read(QString::fromLatin1(kAccessTokenKey));
}

QCoro::Task<std::optional<QString>> ApiClient::getRefreshToken()
{
    co_return co_await m_store->read(QString::fromLatin1(kRefreshTokenKey));
}

QCoro::Task<ApiResponse> ApiClient::postPhoto(qint64 memberId, QByteArray imageBytes, QString fileName)
{
    co_return co_await client().post(QStringLiteral("/users/%1/photo").arg(memberId),
                                     photoBody(std::move(imageBytes), fileName), multipartOptions());
}

QCoro::Task<bool> ApiClient::uploadPhoto(qint64 memberId, QByteArray imageBytes, QString fileName)
{
    try {
        const ApiResponse response = co_await postPhoto(memberId, std::move(imageBytes), std::move(fileName));
        co_return response.statusCode == 200;
    } catch (const ApiException &e) {
        qCDebug(lcNetwork) << "photo upload failed:" << e.what();
        co_return false;
    }
}

#include "api_client.moc"
