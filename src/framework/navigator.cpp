/*
 * Keeps a stack of pages, each paired with the registry scope holding the controllers first
 * registered while it was built. Opening a route finds its entry, runs the build step inside a new
 * scope, records the page and then signals the view. An unknown name is logged and leaves the
 * stack as it was.
 */
#include "framework/navigator.h"

#include "core/utils/logging.h"

#include <QPointer>

namespace {
// The newest navigator wins; the pointer turns null by itself when that one is destroyed.
QPointer<Navigator> s_current;
}

Navigator *Navigator::current()
{
    return s_current.data();
}

Navigator::Navigator(std::vector<RouteEntry> routes, ServiceRegistry &registry, QObject *parent)
    : QObject(parent)
    , m_routes(std::move(routes))
    , m_registry(registry)
{
    s_current = this;
}

Navigator::~Navigator()
{
    for (auto it = m_pages.rbegin(); it != m_pages.rend(); ++it)
        m_registry.disposeScope(it->scope);
}

QString Navigator::currentRoute() const
{
    return m_pages.empty() ? QString() : m_pages.back().name;
}

QStringList Navigator::routeNames() const
{
    QStringList names;
    for (const Page &page : m_pages)
        names << page.name;
    return names;
}

const RouteEntry *Navigator::find(const QString &name) const
{
    // The returned pointer stays valid because m_routes is not changed after construction.
    for (const RouteEntry &route : m_routes) {
        if (route.name == name)
            return &route;
    }
    qCWarning(lcApp) << "no route named" << name;
    return nullptr;
}

QVariantMap Navigator::build(const RouteEntry &route, const RouteBuild &step, Page &page)
{
    page.name = route.name;
    page.scope = m_registry.openScope();
    QVariantMap properties;
    if (step)
        properties = step(m_registry);
    // This only stops collecting registrations; the controllers live until disposeScope().
    m_registry.closeScope(page.scope);
    return properties;
}

void Navigator::replaceAll(const QString &name)
{
    const RouteEntry *route = find(name);
    if (!route)
        return;
    // The old screens go first and then their controllers, so no screen is left showing a
    // controller that is gone. The old routes go before the new one is built, so the new screen
    // registers fresh controllers of its own even when it replaces a screen of the same kind.
    if (!m_pages.empty())
        Q_EMIT clearRequested();
    while (!m_pages.empty()) {
        m_registry.disposeScope(m_pages.back().scope);
        m_pages.pop_back();
    }
    Page page;
    const QVariantMap properties = build(*route, route->build, page);
    m_pages.push_back(page);
    Q_EMIT replaceAllRequested(route->screen, properties);
    Q_EMIT currentRouteChanged();
}

void Navigator::push(const QString &name)
{
    if (const RouteEntry *route = find(name))
        push(name, route->build);
}

void Navigator::push(const QString &name, const RouteBuild &step)
{
    // Compares names only, so a different step for the current route is ignored.
    if (currentRoute() == name)
        return;
    const RouteEntry *route = find(name);
    if (!route)
        return;
    // A type that a lower page registered is reused and stays in that page's scope, so closing
    // this page leaves it alive.
    Page page;
    const QVariantMap properties = build(*route, step, page);
    m_pages.push_back(page);
    Q_EMIT pushRequested(route->screen, properties);
    Q_EMIT currentRouteChanged();
}

void Navigator::back()
{
    if (m_pages.size() < 2)
        return;
    // Copied because pop_back() destroys the entry, while its scope is needed after
    // popRequested().
    const Page page = m_pages.back();
    m_pages.pop_back();
    Q_EMIT popRequested();
    m_registry.disposeScope(page.scope);
    Q_EMIT currentRouteChanged();
}
