#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The names of the program's routes, in order: login, home, print settings, the print preview (a
// full page over the home screen opened with a member's print data and card), and the batch
// print of the print list's members. They are written here and nowhere else: the route table
// (app/app_routes.cpp) and the controllers that move between pages use these, QML reads them from
// the Routes singleton.
namespace AppRoutes {
inline constexpr auto Login = "/login";
inline constexpr auto Home = "/home";
inline constexpr auto PrintSettings = "/print-settings";
inline constexpr auto CardPrintPreview = "/card-print-preview";
inline constexpr auto BatchPrint = "/batch-print";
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
    Q_PROPERTY(QString cardPrintPreview READ cardPrintPreview CONSTANT)
    Q_PROPERTY(QString batchPrint READ batchPrint CONSTANT)

public:
    using QObject::QObject;

    [[nodiscard]] static QString login() { return QString::fromLatin1(AppRoutes::Login); }
    [[nodiscard]] static QString home() { return QString::fromLatin1(AppRoutes::Home); }
    [[nodiscard]] static QString printSettings() { return QString::fromLatin1(AppRoutes::PrintSettings); }
    [[nodiscard]] static QString cardPrintPreview() { return QString::fromLatin1(AppRoutes::CardPrintPreview); }
    [[nodiscard]] static QString batchPrint() { return QString::fromLatin1(AppRoutes::BatchPrint); }
};
