#pragma once

#include "data/models/admin_model.h"
#include "framework/controller.h"

#include <QCoroQmlTask>
#include <QCoroTask>
#include <QPointer>

#include <optional>

class ApiClient;
class CardController;
class ToastCenter;

// Logs the admin in and out, checks a stored login at start-up and loads the admin's record,
// which it hands to the card controller for the permission checks.
class AuthController : public Controller
{
    Q_OBJECT
    /// A login request is in progress.
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    /// Message of the last failed login; empty when there is none.
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)
    /// The admin is logged in.
    Q_PROPERTY(bool isAuthenticated READ isAuthenticated NOTIFY isAuthenticatedChanged)
    /// The logged-in admin's user name; empty without a record.
    Q_PROPERTY(QString adminUsername READ adminUsername NOTIFY adminChanged)

public:
    // The admin's record goes to `cards` for its permission checks (none: nowhere); a logout that
    // leaves tokens behind says so in `toasts`.
    AuthController(ApiClient &api, ToastCenter &toasts, CardController *cards, QObject *parent = nullptr);

    void onInit() override;

    [[nodiscard]] bool isLoading() const { return m_isLoading; }
    [[nodiscard]] QString error() const { return m_error; }
    [[nodiscard]] bool isAuthenticated() const { return m_isAuthenticated; }
    [[nodiscard]] const std::optional<AdminModel> &admin() const { return m_admin; }
    [[nodiscard]] QString adminUsername() const { return m_admin ? m_admin->username : QString(); }

    // True when the login succeeded. `username` comes trimmed from the screen. A login asked for
    // while another one runs is ignored and gives false (Enter pressed twice).
    QCoro::Task<bool> login(QString username, QString password);
    // Always ends logged out on screen. When the stored tokens cannot all be deleted the admin
    // is told so with a failure toast.
    QCoro::Task<void> logout();

    // For the screens: the same operations as tasks QML can wait on with .then().
    Q_INVOKABLE QCoro::QmlTask loginAsync(const QString &username, const QString &password);
    Q_INVOKABLE QCoro::QmlTask logoutAsync();

Q_SIGNALS:
    // The admin logged out: what was kept for his session (cached member photos) goes now.
    void loggedOut();
    void isLoadingChanged();
    void errorChanged();
    void isAuthenticatedChanged();
    void adminChanged();
    // The start-up check has ended, either way (tests and the first screen wait for it).
    void checkAuthFinished();

private:
    friend class TestAuthController;
    friend class TestHostileAnswers;

    // Start-up check of the stored login; replaces the routes with "/home" when it is valid.
    QCoro::Task<void> checkAuth();
    // Loads the admin's record; never fails outward. Changes nothing when a login or logout
    // came while it ran.
    QCoro::Task<void> fetchMe();

    void setIsLoading(bool value);
    void setError(const QString &value);
    void setIsAuthenticated(bool value);
    void setAdmin(std::optional<AdminModel> admin);

    ApiClient &m_api;
    ToastCenter &m_toasts;
    QPointer<CardController> m_cards;
    bool m_isLoading = false;
    QString m_error;
    bool m_isAuthenticated = false;
    std::optional<AdminModel> m_admin;
};
