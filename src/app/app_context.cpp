/*
 * Hands out the shared objects that screens reach through one instance: controllers are looked up
 * by type in the service registry on every call, while the navigator and toast center come from
 * their own classes. Nothing is cached or owned here.
 */
#include "app/app_context.h"

#include "app/navigator.h"
#include "app/service_registry.h"
#include "app/toast_center.h"
#include "controllers/auth_controller.h"
#include "controllers/card_controller.h"
#include "controllers/print_settings_controller.h"

AppContext &AppContext::instance()
{
    // Built on the first call, and thread-safe in C++11 and later.
    static AppContext context;
    return context;
}

Navigator *AppContext::navigator() const
{
    return Navigator::current();
}

AuthController *AppContext::auth() const
{
    return ServiceRegistry::instance().find<AuthController>();
}

CardController *AppContext::cards() const
{
    return ServiceRegistry::instance().find<CardController>();
}

PrintSettingsController *AppContext::printSettings() const
{
    return ServiceRegistry::instance().find<PrintSettingsController>();
}

ToastCenter *AppContext::toasts() const
{
    return &ToastCenter::instance();
}

QString AppContext::version()
{
    // The macro must expand to a string literal, because QStringLiteral works at compile time.
    return QStringLiteral(TESSEL_VERSION);
}

QString AppContext::buildNumber()
{
    return QStringLiteral(TESSEL_BUILD_NUMBER);
}
