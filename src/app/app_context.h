#pragma once

#include <QObject>
#include <QString>

class AuthController;
class CardController;
class Navigator;
class PrintSettingsController;
class ToastCenter;

Q_MOC_INCLUDE("app/navigator.h")
Q_MOC_INCLUDE("app/toast_center.h")
Q_MOC_INCLUDE("controllers/auth_controller.h")
Q_MOC_INCLUDE("controllers/card_controller.h")
Q_MOC_INCLUDE("controllers/print_settings_controller.h")

// What every screen may reach: the navigator, the process-wide controllers and the program's own
// version. Exposed to QML as the singleton `App` of the module Tessel.Core.
class AppContext : public QObject
{
    Q_OBJECT
    /// The navigator of the window that is up.
    Q_PROPERTY(Navigator *navigator READ navigator CONSTANT)
    Q_PROPERTY(AuthController *auth READ auth CONSTANT)
    Q_PROPERTY(CardController *cards READ cards CONSTANT)
    Q_PROPERTY(PrintSettingsController *printSettings READ printSettings CONSTANT)
    Q_PROPERTY(ToastCenter *toasts READ toasts CONSTANT)
    /// The running version, e.g. "1.0.0".
    Q_PROPERTY(QString version READ version CONSTANT)
    /// The build number the build was given ("0" for local builds).
    Q_PROPERTY(QString buildNumber READ buildNumber CONSTANT)

public:
    static AppContext &instance();

    [[nodiscard]] Navigator *navigator() const;
    [[nodiscard]] AuthController *auth() const;
    [[nodiscard]] CardController *cards() const;
    [[nodiscard]] PrintSettingsController *printSettings() const;
    [[nodiscard]] ToastCenter *toasts() const;
    [[nodiscard]] static QString version();
    [[nodiscard]] static QString buildNumber();

private:
    AppContext() = default;
};
