#pragma once

#include "support/devserver_process.h"

#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QString>

#include <memory>

class MyApp;

// Runs the real program's window in a screen test: the process-wide API client pointed at a
// server stand-in, settings in a throw-away file, the real protected store (scripts/test.sh
// provides a Secret Service), and the real QML screens.
//
// The API client is initialised once per process, so one test program talks to one server.
class AppHarness
{
public:
    AppHarness();
    ~AppHarness();

    // Starts the server stand-in (unless given one already running) and prepares the client.
    // Call once, in initTestCase().
    bool startServer(const DevServerProcess::Options &options = {});
    [[nodiscard]] DevServerProcess &server() { return *m_server; }

    // Forgets stored tokens, then builds a new window with MyApp (routes, initial binding).
    bool openWindow();
    // As openWindow, but the stored tokens stay: a restart of the program. Does not wait for a
    // route, since a stored login may replace the login screen at once.
    bool openWindowKeepingTokens();
    void closeWindow();

    [[nodiscard]] QQuickWindow *window() const;
    [[nodiscard]] QString currentRoute() const;
    // Waits until the navigator shows `route` (and its screen item exists).
    bool waitForRoute(const QString &route, int timeoutMs = 15000) const;

    // The first item below the window's content with this objectName, or null.
    [[nodiscard]] QQuickItem *item(const QString &objectName) const;
    [[nodiscard]] QQuickItem *waitForItem(const QString &objectName, int timeoutMs = 10000) const;

    // Mouse click in the middle of the item; keyboard input goes to the focused item.
    void click(QQuickItem *item) const;
    void typeText(const QString &text) const;
    void pressKey(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) const;

    // The home screen's search: the field emptied, the text typed, Enter pressed. False when
    // there is no search field.
    bool searchMembers(const QString &text) const;
    // The result row showing this member's name, or null.
    [[nodiscard]] QQuickItem *memberRow(const QString &displayName) const;
    // The member detail's card item showing this card number (masked, as the list shows it), or null.
    [[nodiscard]] QQuickItem *cardItem(const QString &number) const;

    // Grabs the window into TESSEL_ARTIFACTS_DIR/<name>.png; returns the path.
    QString saveScreenshot(const QString &name) const;

    // Logs in through the login screen and waits for the home screen.
    bool loginThroughScreen(const QString &username = QStringLiteral("admin"),
                            const QString &password = QStringLiteral("admin123"));

private:
    std::unique_ptr<DevServerProcess> m_server;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    std::unique_ptr<MyApp> m_app;
    QString m_settingsDir;
};

// Every screen test calls this before QApplication exists (QTEST_MAIN with a custom main):
// sets the style and direction exactly as the program does.
void prepareScreenTestEnvironment();
