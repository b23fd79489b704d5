#include "controllers/auth_controller.h"

#include "controllers/card_controller.h"
#include "core/network/api_client.h"
#include "core/utils/json_reader.h"
#include "core/utils/logging.h"
#include "framework/navigator.h"
#include "framework/route_names.h"
#include "framework/toast_center.h"

#include <QJsonObject>
#include <QPointer>

namespace {

const QString kWrongCredentials = QStringLiteral("اسم المستخدم أو كلمة المرور غير صحيحة");
const QString kLoginFailed = QStringLiteral("حدث خطأ أثناء تسجيل الدخول");
const QString kErrorTitle = QStringLiteral("خطأ");
const QString kTokensNotDeleted =
    QStringLiteral("تعذر حذف بيانات الدخول المحفوظة. قد يفتح البرنامج على هذا الحاسوب دون كلمة المرور.");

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

AuthController::AuthController(ApiClient &api, ToastCenter &toasts, CardController *cards, QObject *parent)
    : Controller(parent)
    , m_api(api)
    , m_toasts(toasts)
    , m_cards(cards)
{
}


void AuthController::onInit()
{
    // Nobody waits for the check: the login screen is usable while it runs.
    QCoro::connect(checkAuth(), this, [] { });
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
    if (m_isLoading) {
        qCInfo(lcAuth) << "a login is already running; this one is ignored";
        co_return false;
    }
    // The window may close while the server answers, taking the controller with it: every wait
    // is followed by a look before the controller is touched again.
    QPointer<AuthController> self(this);
    setIsLoading(true);
    setError(QString());
    quint64 session = 0;
    try {
        const ApiResponse response =
            co_await m_api.client().post(QStringLiteral("/admin/auth/login"), loginForm(username, password));
        if (!self)
            co_return false;
        if (!response.data.isObject())
            throw ParseError(QStringLiteral("login answer is not an object"));
        const QJsonObject answer = response.data.toObject();
        const QJsonValue access = answer.value(QStringLiteral("access_token"));
        if (!access.isString())
            throw ParseError(QStringLiteral("login answer has no access token"));
        const QString accessToken = access.toString();
        const std::optional<QString> refreshToken = optionalText(answer.value(QStringLiteral("refresh_token")));
        // A new session: whatever the previous one still has in flight (a refresh, the start-up
        // check) is now out of date and changes nothing when it ends.
        session = m_api.beginSession();
        co_await m_api.setTokens(accessToken, refreshToken);
    } catch (const std::exception &e) {
        if (!self)
            co_return false;
        const auto *api = dynamic_cast<const ApiException *>(&e);
        setError(api && api->statusCode() == 401 ? kWrongCredentials : kLoginFailed);
        qCInfo(lcAuth) << "login failed:" << e.what();
        setIsLoading(false);
        co_return false;
    }

    if (!self)
        co_return false;
    co_await fetchMe();
    if (!self)
        co_return false;
    setIsLoading(false);
    if (m_api.sessionGeneration() != session) {
        // Logged out (or in again) while this login was storing its tokens: that one wins.
        qCInfo(lcAuth) << "a newer login or logout overtook this login";
        co_return false;
    }
    setIsAuthenticated(true);
    replaceAllRoutes(AppRoutes::Home);
    co_return true;
}

QCoro::Task<void> AuthController::fetchMe()
{
    QPointer<AuthController> self(this);
    const quint64 session = m_api.sessionGeneration();
    const auto current = [&] { return self && m_api.sessionGeneration() == session; };
    try {
        const ApiResponse response = co_await m_api.client().get(QStringLiteral("/admin/auth/me"));
        if (!current()) {
            qCInfo(lcAuth) << "the admin's record came after a login or logout; it is dropped";
            co_return;
        }
        AdminModel admin = AdminModel::fromJson(JsonReader::requireObject(response.data, QStringLiteral("AdminModel")));
        setAdmin(admin);
        if (m_cards)
            m_cards->setAdmin(admin);
        setIsAuthenticated(true);
    } catch (const std::exception &e) {
        qCInfo(lcAuth) << "could not load the admin's record:" << e.what();
        if (current())
            setIsAuthenticated(false);
    }
}

QCoro::Task<void> AuthController::checkAuth()
{
    // The check runs detached; the controller may be gone when a wait ends (tests tear the
    // registry down), so it looks before touching itself again. A login or logout while it runs
    // makes it moot: it then changes nothing.
    QPointer<AuthController> self(this);
    const quint64 session = m_api.sessionGeneration();
    const auto current = [&] { return self && m_api.sessionGeneration() == session; };
    try {
        const bool haveAccessToken = (co_await m_api.getAccessToken()).has_value();
        if (!self)
            co_return;
        if (!haveAccessToken) {
            const auto refreshToken = co_await m_api.getRefreshToken();
            if (!self)
                co_return;
            if (!refreshToken || !current() || !co_await m_api.refreshAccessToken(*refreshToken)) {
                if (self)
                    Q_EMIT checkAuthFinished();
                co_return;
            }
        }
        if (current())
            co_await fetchMe();
        if (!self)
            co_return;
        if (current() && m_isAuthenticated)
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
    // A new session first: a refresh or record fetch still running for the old one must not
    // store its tokens or its record after the deletion below.
    m_api.beginSession();
    QPointer<AuthController> self(this);
    bool tokensDeleted = true;
    try {
        co_await m_api.clearTokens();
    } catch (const std::exception &e) {
        qCWarning(lcAuth) << "logout could not delete the stored tokens:" << e.what();
        tokensDeleted = false;
    }
    if (!self)
        co_return;
    setAdmin(std::nullopt);
    if (m_cards)
        m_cards->setAdmin(std::nullopt);
    setIsAuthenticated(false);
    Q_EMIT loggedOut();
    replaceAllRoutes(AppRoutes::Login);
    // The screen is logged out either way; the admin must know that the stored login may still
    // open the program on this computer.
    if (!tokensDeleted)
        m_toasts.failure(kErrorTitle, kTokensNotDeleted);
}

QCoro::QmlTask AuthController::loginAsync(const QString &username, const QString &password)
{
    return login(username, password);
}

QCoro::QmlTask AuthController::logoutAsync()
{
    return logout();
}
