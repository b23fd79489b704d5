#include "app/my_app.h"

#include "app/app_routes.h"
#include "app/initial_binding.h"
#include "app/interface_look.h"
#include "app/theme.h"
#include "controllers/auth_controller.h"
#include "core/network/api_client.h"
#include "core/utils/log_file.h"
#include "core/utils/logging.h"
#include "framework/app_context.h"
#include "framework/icon_provider.h"
#include "framework/keyboard_activation.h"
#include "framework/member_thumbnail_provider.h"
#include "framework/password_field_accessibility.h"
#include "framework/picture_provider.h"
#include "framework/service_registry.h"
#include "framework/toast_center.h"

#include <QDir>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QStandardPaths>
#include <QTranslator>

namespace {

// Earlier versions kept member thumbnails in a disk cache under this folder, each file with the
// access token inside its address. Thumbnails are now held in memory only; the old files go.
void removeOldImageCache()
{
    QDir old(QDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation)).filePath(QStringLiteral("images")));
    if (old.exists() && !old.removeRecursively())
        qCWarning(lcApp) << "could not remove the old image cache" << old.path();
}

} // namespace

void MyApp::setIdentity(QCoreApplication &application)
{
    application.setOrganizationName(QStringLiteral("Velmora"));
    application.setApplicationName(QStringLiteral("tesseladmin"));
    application.setApplicationVersion(AppContext::version());
}

void MyApp::configureApplication(QGuiApplication &application)
{
    setIdentity(application);
    // Every line logged from here on goes to the log file too (the office's desktop has no
    // console), masked as on the console: the masking goes in front of the file's writer.
    LogFile::install();
    Logging::maskTokensInMessages();
    qCInfo(lcApp).noquote() << application.applicationName() << AppContext::version() + QLatin1Char('+') + AppContext::buildNumber()
                            << "started; log file" << QDir::toNativeSeparators(LogFile::current()->path());
    application.setApplicationDisplayName(Theme::appName());
    InterfaceLook::apply(application);
    installPasswordFieldAccessibility();
    // Qt's own texts in Arabic like the rest: the print dialog's, and the file dialog's where the
    // platform has none of its own.
    auto *qtTexts = new QTranslator(&application);
    if (qtTexts->load(QLocale(QLocale::Arabic), QStringLiteral("qt"), QStringLiteral("_"),
                      QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(qtTexts);
    else
        qCWarning(lcApp) << "Qt's Arabic texts are not installed; its own dialogs stay in English";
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
    Logging::maskTokensInMessages();
    removeOldImageCache();
    // A new window starts without the notices of an earlier one.
    ToastCenter::instance().clear();
    // Member photos belong to the session that loaded them.
    if (auto *auth = ServiceRegistry::instance().find<AuthController>())
        connect(auth, &AuthController::loggedOut, this, [] { MemberThumbnailProvider::clearCache(); });

    // Where the screens' own module lives (Qt 6.4 does not look there by itself).
    m_engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    m_engine.addImageProvider(QString::fromLatin1(MemberThumbnailProvider::kProviderId),
                              new MemberThumbnailProvider(ApiClient::instance()));
    m_engine.addImageProvider(QString::fromLatin1(IconProvider::kProviderId), new IconProvider);
    m_engine.addImageProvider(QString::fromLatin1(PictureProvider::kProviderId), new PictureProvider);
    m_engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Tessel/qml/Main.qml")));
    if (m_engine.rootObjects().isEmpty()) {
        qCCritical(lcApp) << "the main window could not be loaded";
        return false;
    }
    if (auto *window = qobject_cast<QQuickWindow *>(m_engine.rootObjects().constFirst()))
        KeyboardActivation::install(window);
    m_navigator->replaceAll(QString::fromLatin1(AppRoutes::Login));
    return true;
}
