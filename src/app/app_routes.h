#pragma once

#include "app/navigator.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <vector>

// The three named routes of the program, in order: login, home, print settings. Their names are
// written here and nowhere else; QML reads them from the Routes singleton.
namespace AppRoutes {
inline constexpr auto Login = "/login";
inline constexpr auto Home = "/home";
inline constexpr auto PrintSettings = "/print-settings";

const std::vector<RouteEntry> &routes();
}

// The route names for the screens: Navigator.push(Routes.printSettings).
class RouteNames : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(Routes)
    QML_SINGLETON
    Q_PROPERTY(QString login READ login CONSTANT)
    Q_PROPERTY(QString home READ home CONSTANT)
    Q_PROPERTY(QString printSettings READ printSettings CONSTANT)

public:
    using QObject::QObject;

    [[nodiscard]] static QString login() { return QString::fromLatin1(AppRoutes::Login); }
    [[nodiscard]] static QString home() { return QString::fromLatin1(AppRoutes::Home); }
    [[nodiscard]] static QString printSettings() { return QString::fromLatin1(AppRoutes::PrintSettings); }
};
