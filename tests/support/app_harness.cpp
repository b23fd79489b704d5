/*
 * Drives the program's real window from a test: a server process is started, the shared API client
 * is pointed at it, and windows are then opened, fed with mouse and key events, and closed again.
 * startServer() comes first, because it sets the configuration the client starts with. Both ways
 * of opening close the previous window beforehand, so the harness holds one engine and one app
 * object at a time. Item lookups start from window(), and the waiting methods repeat them while
 * events are processed.
 */
#include "support/app_harness.h"

#include "app/my_app.h"
#include "controllers/member_search_controller.h"
#include "core/network/api_client.h"
#include "core/network/server_config.h"
#include "core/storage/keychain_store.h"
#include "core/storage/settings_store.h"
#include "framework/navigator.h"
#include "framework/service_registry.h"
#include "support/accessibility_check.h"
#include "support/quick_items.h"

#include <QCoroTask>
#include <QDir>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <QtQml/qqmlextensionplugin.h>

// A statically linked QML plugin needs a reference from the executable, or the linker may drop it
// and its types.
Q_IMPORT_QML_PLUGIN(TesselPlugin)
Q_IMPORT_QML_PLUGIN(Tessel_CorePlugin)

void prepareScreenTestEnvironment()
{
    // The settings of a test run never touch the user's own.
    static QTemporaryDir settingsDir;
    // The folder is static because a QTemporaryDir deletes its folder when destroyed, and the path
    // must outlive this function.
    SettingsStore::useFile(settingsDir.filePath(QStringLiteral("settings.ini")));
    // Nor its cache folder, which a test reads back whole.
    static QTemporaryDir cacheDir;
    qputenv("XDG_CACHE_HOME", cacheDir.path().toLocal8Bit());
    // Nor its data folder, where the log file goes.
    static QTemporaryDir dataDir;
    qputenv("XDG_DATA_HOME", dataDir.path().toLocal8Bit());
    // The accessibility layer is on, as it is when a screen reader runs.
    qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    // Screen tests run side by side: each keeps its tokens under its own name in the keyring.
    KeychainStore::setDefaultService(QStringLiteral("tesseladmin-test-%1").arg(QCoreApplication::applicationPid()));
}

AppHarness::AppHarness() = default;

AppHarness::~AppHarness()
{
    // Done explicitly so that the registry is cleared and deferred deletions run while the server
    // process still exists.
    closeWindow();
}

bool AppHarness::startServer(const DevServerProcess::Options &options)
{
    m_server = std::make_unique<DevServerProcess>();
    if (!m_server->start(options))
        return false;
    ServerConfig config;
    config.apiBaseUrl = m_server->baseUrl();
    config.caCertificateFile = m_server->caCertificateFile();
    // Assigned before init(), so whatever init() reads from the current configuration already
    // names this server.
    ServerConfig::current() = config;
    if (!ApiClient::instance().isInitialised())
        QCoro::waitFor(ApiClient::instance().init());
    MyApp::configureApplication(*qGuiApp);
    AccessibilityCheck::activate();
    return true;
}

bool AppHarness::openWindow()
{
    closeWindow();
    // The old window is gone by now, so its screens are not running while the login is wiped.
    QCoro::waitFor(ApiClient::instance().clearTokens());
    return openWindowKeepingTokens() && waitForRoute(QStringLiteral("/login"));
}

bool AppHarness::openWindowKeepingTokens()
{
    closeWindow();
    m_engine = std::make_unique<QQmlApplicationEngine>();
    m_app = std::make_unique<MyApp>(*m_engine);
    if (!m_app->start())
        return false;
    QQuickWindow *w = window();
    if (!w)
        return false;
    w->show();
    w->requestActivate();
    return QTest::qWaitForWindowExposed(w);
}

void AppHarness::closeWindow()
{
    // The app was built on a reference to the engine, so it is destroyed first.
    m_app.reset();
    m_engine.reset();
    // The next window starts from a clean registry, as a new process would.
    ServiceRegistry::instance().clear();
    // Objects released with deleteLater() would otherwise linger until an event loop runs,
    // possibly into the next window's life.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

QQuickWindow *AppHarness::window() const
{
    if (!m_engine || m_engine->rootObjects().isEmpty())
        return nullptr;
    return qobject_cast<QQuickWindow *>(m_engine->rootObjects().first());
}

QString AppHarness::currentRoute() const
{
    return m_app ? m_app->navigator().currentRoute() : QString();
}

bool AppHarness::waitForRoute(const QString &route, int timeoutMs) const
{
    static const QHash<QString, QString> screens{{QStringLiteral("/login"), QStringLiteral("loginScreen")},
                                                 {QStringLiteral("/home"), QStringLiteral("homeScreen")},
                                                 {QStringLiteral("/print-settings"), QStringLiteral("printSettingsScreen")}};
    // The route alone is not enough: the screen's own item must also be found, so a caller can use
    // the screen straight away.
    return QTest::qWaitFor([&] { return currentRoute() == route && item(screens.value(route)); }, timeoutMs);
}

QQuickItem *AppHarness::item(const QString &objectName) const
{
    QQuickWindow *w = window();
    return w ? visibleNamed(w->contentItem(), objectName) : nullptr;
}

QQuickItem *AppHarness::waitForItem(const QString &objectName, int timeoutMs) const
{
    QQuickItem *found = nullptr;
    // Null when the wait runs out: the caller's check says what was missing.
    if (!QTest::qWaitFor([&] { return (found = item(objectName)) != nullptr; }, timeoutMs))
        return nullptr;
    return found;
}

void AppHarness::click(QQuickItem *target) const
{
    if (!target)
        return;
    // Mouse events take window coordinates: in an unscaled 200 by 40 item placed at (50, 300), the
    // local centre (100, 20) becomes (150, 320).
    const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
    QTest::mouseClick(window(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
}

void AppHarness::typeText(const QString &text) const
{
    // Key by key with its text, so Arabic reaches the field as it would from a keyboard layout.
    QQuickWindow *w = window();
    for (const QChar c : text) {
        // The key code is 0 because a text field inserts the event's text, not its key.
        // sendEvent() delivers at once, so the characters arrive in order.
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QGuiApplication::sendEvent(w, &press);
        QGuiApplication::sendEvent(w, &release);
    }
}

void AppHarness::pressKey(Qt::Key key, Qt::KeyboardModifiers modifiers) const
{
    QTest::keyClick(window(), key, modifiers);
}

bool AppHarness::searchMembers(const QString &text) const
{
    QQuickItem *field = waitForItem(QStringLiteral("searchField"));
    if (!field)
        return false;
    // Typing inserts at the cursor, so text left from an earlier search would mix with the new
    // one. The click then gives the field the focus that typeText() relies on.
    field->setProperty("text", QString());
    click(field);
    typeText(text);
    pressKey(Qt::Key_Return);
    return true;
}

QQuickItem *AppHarness::memberRow(const QString &displayName) const
{
    // A row that is not found is skipped and the scan goes on to the last index of a page.
    for (int i = 0; i < MemberSearchController::kPageSize; ++i) {
        QQuickItem *candidate = item(QStringLiteral("memberRow%1").arg(i));
        if (candidate && candidate->property("displayName").toString() == displayName)
            return candidate;
    }
    return nullptr;
}

QQuickItem *AppHarness::cardItem(const QString &number) const
{
    QQuickItem *list = item(QStringLiteral("cardsList"));
    // Unlike memberRow(), this stops at the first missing index, so cards must be numbered without
    // gaps; at most 200 are tried, and without a list none are.
    for (int i = 0; list && i < 200; ++i) {
        QQuickItem *candidate = visibleNamed(list, QStringLiteral("cardItem%1").arg(i));
        if (!candidate)
            break;
        if (candidate->property("cardNumber").toString() == number)
            return candidate;
    }
    return nullptr;
}

QString AppHarness::saveScreenshot(const QString &name) const
{
    const QString path = QDir(QStringLiteral(TESSEL_ARTIFACTS_DIR)).filePath(name + QStringLiteral(".png"));
    if (QQuickWindow *w = window())
        w->grabWindow().save(path);
    // The path is returned whether or not there was a window to grab.
    return path;
}

bool AppHarness::loginThroughScreen(const QString &username, const QString &password)
{
    if (!waitForRoute(QStringLiteral("/login")))
        return false;
    QQuickItem *user = waitForItem(QStringLiteral("usernameFieldInput"));
    if (!user)
        return false;
    click(user);
    typeText(username);
    // Tab must lead from the user name straight to the password field, since the password is typed
    // into whatever has the focus.
    pressKey(Qt::Key_Tab);
    typeText(password);
    pressKey(Qt::Key_Return);
    return waitForRoute(QStringLiteral("/home"));
}
