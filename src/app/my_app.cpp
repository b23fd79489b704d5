#include "app/my_app.h"

#include "app/app_context.h"
#include "app/app_routes.h"
#include "app/initial_binding.h"
#include "app/network_access_factory.h"
#include "app/qml_types.h"
#include "app/service_registry.h"
#include "core/utils/logging.h"

#include <QFont>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickStyle>

void MyApp::configureApplication(QGuiApplication &application)
{
    application.setOrganizationName(QStringLiteral("Velmora"));
    application.setApplicationName(QStringLiteral("tesseladmin"));
    application.setApplicationDisplayName(QString::fromLatin1(kTitle));
    application.setApplicationVersion(AppContext::version());
    // Every screen, dialog and popup is laid out right to left.
    application.setLayoutDirection(Qt::RightToLeft);

    QQuickStyle::setStyle(QStringLiteral("Material"));
    // Light always, whatever the desktop prefers; compact controls.
    qputenv("QT_QUICK_CONTROLS_MATERIAL_THEME", "Light");
    qputenv("QT_QUICK_CONTROLS_MATERIAL_VARIANT", "Dense");

    // "GillSans" is the interface family; it resolves to fonts that cover Arabic.
    QFont::insertSubstitutions(QStringLiteral("GillSans"),
                               {QStringLiteral("Noto Sans Arabic UI"), QStringLiteral("Noto Sans Arabic"),
                                QStringLiteral("Noto Sans"), QStringLiteral("DejaVu Sans")});
    QFont font(QStringLiteral("GillSans"));
    font.setPointSizeF(10);
    application.setFont(font);
}

MyApp::MyApp(QQmlApplicationEngine &engine, QObject *parent)
    : QObject(parent)
    , m_engine(engine)
    , m_navigator(std::make_unique<Navigator>(AppRoutes::routes(), ServiceRegistry::instance()))
{
}

MyApp::~MyApp() = default;

bool MyApp::start()
{
    InitialBinding::dependencies(ServiceRegistry::instance());
    registerQmlTypes();

    // Where the screens' own module lives (Qt 6.4 does not look there by itself).
    m_engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    m_engine.setNetworkAccessManagerFactory(new NetworkAccessFactory);
    m_engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Tessel/qml/Main.qml")));
    if (m_engine.rootObjects().isEmpty()) {
        qCCritical(lcApp) << "the main window could not be loaded";
        return false;
    }
    m_navigator->replaceAll(QString::fromLatin1(AppRoutes::Login));
    return true;
}
