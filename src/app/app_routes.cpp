#include "app/app_routes.h"

#include "app/service_registry.h"
#include "controllers/auth_controller.h"
#include "controllers/card_controller.h"
#include "controllers/home_controller.h"

namespace {

QUrl screen(const char *file)
{
    return QUrl(QStringLiteral("qrc:/qt/qml/Tessel/qml/views/") + QString::fromLatin1(file));
}

// Creating the home screen registers its own controllers; they belong to the "/home" route and
// go with it at logout, so the next login starts with an empty list and a fresh version check.
QVariantMap buildHome(ServiceRegistry &registry)
{
    auto *auth = registry.find<AuthController>();
    auto *cards = registry.put<CardController>(std::make_unique<CardController>());
    auto *home = registry.put<HomeController>(std::make_unique<HomeController>());
    return {
        {QStringLiteral("auth"), QVariant::fromValue(auth)},
        {QStringLiteral("cards"), QVariant::fromValue(cards)},
        {QStringLiteral("home"), QVariant::fromValue(home)},
    };
}

} // namespace

namespace AppRoutes {

const std::vector<RouteEntry> &routes()
{
    static const std::vector<RouteEntry> table{
        {QString::fromLatin1(Login), screen("auth/LoginScreen.qml"), {}},
        {QString::fromLatin1(Home), screen("home/HomeScreen.qml"), buildHome},
        {QString::fromLatin1(PrintSettings), screen("card/PrintSettingsScreen.qml"), {}},
    };
    return table;
}

} // namespace AppRoutes
