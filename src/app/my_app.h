#pragma once

#include <QObject>

#include <memory>

class Navigator;
class QCoreApplication;
class QGuiApplication;
class QQmlApplicationEngine;

// The root of the program: window-wide settings, the registry's start-up instances, the routes
// and the window itself. The program builds one; screen tests build one per test.
class MyApp : public QObject
{
    Q_OBJECT
public:
    // Application-wide settings that must precede the first window: the log file and the masking
    // of tokens in every logged line, style, density, direction, interface font. Call once, right
    // after the application object exists.
    static void configureApplication(QGuiApplication &application);
    // The names and version the settings store, --help and --version use; needs no window system.
    static void setIdentity(QCoreApplication &application);

    explicit MyApp(QQmlApplicationEngine &engine, QObject *parent = nullptr);
    ~MyApp() override;

    // Registers the start-up instances, loads the window and opens the initial route "/login".
    // False when the window could not be loaded.
    bool start();

    [[nodiscard]] Navigator &navigator() const { return *m_navigator; }
    [[nodiscard]] QQmlApplicationEngine &engine() const { return m_engine; }

private:
    QQmlApplicationEngine &m_engine;
    std::unique_ptr<Navigator> m_navigator;
};
