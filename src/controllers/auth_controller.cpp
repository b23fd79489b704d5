#include "controllers/auth_controller.h"

#include "app/app_routes.h"
#include "app/navigator.h"
#include "app/service_registry.h"
#include "controllers/card_controller.h"
#include "core/network/api_client.h"
#include "core/utils/json_reader.h"
#include "core/utils/logging.h"

#include <QJsonObject>
#include <QPointer>

namespace {

const QString kWrongCredentials = QStringLiteral("اسم المستخدم أو كلمة المرور غير صحيحة");
const QString kLoginFailed = QStringLiteral("حدث خطأ أثناء تسجيل الدخول");

ApiBody loginForm(const QString &username, const QString &password)
{
    return ApiBody::form({{QStringLiteral("username"), username}, {QStringLiteral("password"), password}});
}

// Built outside the coroutine: GCC 12 drops a conditional's temporary inside a co_await.
std::optional<QString> optionalText(const QJsonValue &value)
{
    return value.isString() ? std::optional<QString>(value.toString()) : std::nullopt;
}

void replaceAllRoutes(const char *route)
{
    if (Navigator *navigator = Navigator::current())
        navigator->replaceAll(QString::fromLatin1(route));
}

} // namespace

AuthController::AuthController(ApiClient &api, QObject *parent)
    : Controller(parent)
    , m_api(api)
{
}

AuthController::AuthController()
    : AuthController(ApiClient::instance())
{
}

void AuthController::onInit()
{
    // Nobody waits for the check: the login screen is usable while it runs.
    QCoro::connect(_checkAuth(), this, [] { });
}

void AuthController::setIsLoading(bool value)
{
    if (m_isLoading == value)
        return;
    m_isLoading = value;
    Q_EMIT isLoadingChanged();
}

void AuthController::setError(const QString &value)
{
    if (m_error == value)
        return;
    m_error = value;
    Q_EMIT errorChanged();
}

void AuthController::setIsAuthenticated(bool value)
{
    if (m_isAuthenticated == value)
        return;
    m_isAuthenticated = value;
    Q_EMIT isAuthenticatedChanged();
}

void AuthController::setAdmin(std::optional<AdminModel> admin)
{
    if (m_admin == admin)
        return;
    m_admin = std::move(admin);
    Q_EMIT adminChanged();
}

QCoro::Task<bool> AuthController::login(QString username, QString password)
{
    setIsLoading(true);
    setError(QString());
    try {
        const ApiResponse response =
            co_await m_api.client().post(QStringLiteral("/admin/auth/login"), loginForm(username, password));
        if (!response.data.isObject())
            throw ParseError(QStringLiteral("login answer is not an object"));
        const QJsonObject answer = response.data.toObject();
        const QJsonValue access = answer.value(QStringLiteral("access_token"));
        if (!access.isString())
            throw ParseError(QStringLiteral("login answer has no access token"));
        const QString accessToken = access.toString();
        const std::optional<QString> refreshToken = optionalText(answer.value(QStringLiteral("refresh_token")));
        co_await m_api.setTokens(accessToken, refreshToken);
    } catch (const std::exception &e) {
        const auto *api = dynamic_cast<const ApiException *>(&e);
        setError(api && api->statusCode() == 401 ? kWrongCredentials : kLoginFailed);
        qCInfo(lcAuth) << "login failed:" << e.what();
        setIsLoading(false);
        co_return false;
    }

    co_await _fetchMe();
    setIsAuthenticated(true);
    setIsLoading(false);
    replaceAllRoutes(AppRoutes::Home);
    co_return true;
}

QCoro::Task<void> AuthController::_fetchMe()
{
    QPointer<AuthController> self(this);
    try {
        const ApiResponse response = co_await m_api.client().get(QStringLiteral("/admin/auth/me"));
        if (!self)
            co_return;
        AdminModel admin = AdminModel::fromJson(JsonReader::requireObject(response.data, QStringLiteral("AdminModel")));
        setAdmin(admin);
        if (auto *cards = ServiceRegistry::instance().find<CardController>())
            cards->setAdmin(admin);
        setIsAuthenticated(true);
    } catch (const std::exception &e) {
        qCInfo(lcAuth) << "could not load the admin's record:" << e.what();
        if (self)
            setIsAuthenticated(false);
    }
}

QCoro::Task<void> AuthController::_checkAuth()
{
    // The check runs detached; the controller may be gone when a wait ends (tests tear the
    // registry down), so it looks before touching itself again.
    QPointer<AuthController> self(this);
    try {
        if (!co_await m_api.getAccessToken()) {
            const auto refreshToken = co_await m_api.getRefreshToken();
            if (!refreshToken || !co_await m_api.refreshAccessToken(*refreshToken)) {
                if (self)
                    Q_EMIT checkAuthFinished();
                co_return;
            }
        }
        if (!self)
            co_return;
        co_await _fetchMe();
        if (!self)
            co_return;
        if (m_isAuthenticated)
            replaceAllRoutes(AppRoutes::Home);
    } catch (const std::exception &e) {
        // A protected store that cannot be read means there is no stored login to use.
        qCInfo(lcAuth) << "stored login check failed:" << e.what();
    }
    if (self)
        Q_EMIT checkAuthFinished();
}

QCoro::Task<void> AuthController::logout()
{
    try {
        co_await m_api.clearTokens();
    } catch (const std::exception &e) {
        qCWarning(lcAuth) << "could not delete the stored tokens:" << e.what();
    }
    setAdmin(std::nullopt);
    if (auto *cards = ServiceRegistry::instance().find<CardController>())
        cards->setAdmin(std::nullopt);
    setIsAuthenticated(false);
    Q_EMIT loggedOut();
    replaceAllRoutes(AppRoutes::Login);
}

QCoro::QmlTask AuthController::loginAsync(const QString &username, const QString &password)
{
    return login(username, password);
}

QCoro::QmlTask AuthController::logoutAsync()
{
    return logout();
}
