#pragma once

#include "framework/service_registry.h"

#include <QObject>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

#include <functional>
#include <vector>

// The step that registers a screen's controllers and hands them to it as initial properties.
using RouteBuild = std::function<QVariantMap(ServiceRegistry &)>;

// One named route: the screen to show and its build step. A route opened for something (a
// member's card) has none of its own: its opener gives one that carries what it is opened for.
struct RouteEntry
{
    QString name;
    QUrl screen;
    RouteBuild build;
};

// The stack of named routes. The QML StackView follows the requests it emits; the navigator
// itself owns the route scopes, so controllers registered while a route was built are removed
// (and closed) with that route, always after its screen.
class Navigator : public QObject
{
    Q_OBJECT
    /// Name of the route on top of the stack; empty before the first route.
    Q_PROPERTY(QString currentRoute READ currentRoute NOTIFY currentRouteChanged)
    /// Names of every route on the stack, bottom first.
    Q_PROPERTY(QStringList routeNames READ routeNames NOTIFY currentRouteChanged)

public:
    explicit Navigator(std::vector<RouteEntry> routes, ServiceRegistry &registry, QObject *parent = nullptr);
    ~Navigator() override;

    // The navigator of the running window, for the controllers that change the session (login,
    // logout, the stored-login check at start-up); null while no window is up.
    [[nodiscard]] static Navigator *current();

    [[nodiscard]] QString currentRoute() const;
    [[nodiscard]] QStringList routeNames() const;

    // Opens `name` and removes every other route. Not for screens: only what changes the session
    // replaces the whole stack.
    void replaceAll(const QString &name);
    // Opens `name` on top, unless it is already the current route (an explicit choice of the admin).
    Q_INVOKABLE void push(const QString &name);
    // The same, built by `build` in place of the route's own step: a page opened for something
    // (the print preview of a member's card) gets it typed, inside the step, not as a map.
    void push(const QString &name, const RouteBuild &build);
    // Closes the topmost route (never the last one).
    Q_INVOKABLE void back();

Q_SIGNALS:
    void currentRouteChanged();
    // Every screen on the stack is to go now (their controllers follow).
    void clearRequested();
    // The stack is to hold only this screen, made with these properties.
    void replaceAllRequested(const QUrl &screen, const QVariantMap &properties);
    void pushRequested(const QUrl &screen, const QVariantMap &properties);
    void popRequested();

private:
    struct Page
    {
        QString name;
        ServiceRegistry::Scope *scope = nullptr;
    };

    [[nodiscard]] const RouteEntry *find(const QString &name) const;
    QVariantMap build(const RouteEntry &route, const RouteBuild &step, Page &page);

    std::vector<RouteEntry> m_routes;
    ServiceRegistry &m_registry;
    std::vector<Page> m_pages;
};
