#include "framework/service_registry.h"

#include <algorithm>

ServiceRegistry &ServiceRegistry::instance()
{
    // Never destroyed: the process's instances live until the process ends, rather than being
    // closed after the application object and its event loop are gone.
    static auto *registry = new ServiceRegistry;
    return *registry;
}

ServiceRegistry::~ServiceRegistry()
{
    const auto order = m_order;
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        const auto found = m_entries.find(*it);
        if (found == m_entries.end())
            continue;
        const Entry entry = found->second;
        m_entries.erase(found);
        if (auto *controller = qobject_cast<Controller *>(entry.object.data()))
            controller->onClose();
        if (entry.owned)
            delete entry.object.data();
    }
}

QObject *ServiceRegistry::putObject(std::type_index type, std::unique_ptr<QObject> offered)
{
    if (QObject *existing = findObject(type))
        return existing; // the offered instance is dropped with its unique_ptr
    return insert(type, offered.release(), true);
}

QObject *ServiceRegistry::putUnownedObject(std::type_index type, QObject *object)
{
    if (QObject *existing = findObject(type))
        return existing;
    return insert(type, object, false);
}

QObject *ServiceRegistry::insert(std::type_index type, QObject *object, bool owned)
{
    Scope *scope = m_openScopes.empty() ? nullptr : m_openScopes.back();
    m_entries[type] = Entry{object, owned, scope};
    m_order.push_back(type);
    if (scope)
        scope->m_members.push_back(type);
    if (auto *controller = qobject_cast<Controller *>(object))
        controller->onInit();
    return object;
}

QObject *ServiceRegistry::findObject(std::type_index type) const
{
    const auto it = m_entries.find(type);
    return it == m_entries.end() ? nullptr : it->second.object.data();
}

bool ServiceRegistry::removeType(std::type_index type)
{
    const auto it = m_entries.find(type);
    if (it == m_entries.end())
        return false;
    Entry entry = it->second;
    m_entries.erase(it);
    std::erase(m_order, type);
    if (entry.scope)
        std::erase(entry.scope->m_members, type);
    if (auto *controller = qobject_cast<Controller *>(entry.object.data()))
        controller->onClose();
    if (entry.owned && entry.object)
        entry.object->deleteLater(); // screens may still hold it until they are torn down
    return true;
}

ServiceRegistry::Scope *ServiceRegistry::openScope()
{
    m_scopes.push_back(std::make_unique<Scope>());
    m_openScopes.push_back(m_scopes.back().get());
    return m_scopes.back().get();
}

void ServiceRegistry::closeScope(Scope *scope)
{
    std::erase(m_openScopes, scope);
}

void ServiceRegistry::disposeScope(Scope *scope)
{
    if (!scope)
        return;
    closeScope(scope);
    const auto members = scope->m_members;
    for (auto it = members.rbegin(); it != members.rend(); ++it)
        removeType(*it);
    std::erase_if(m_scopes, [scope](const auto &owned) { return owned.get() == scope; });
}

void ServiceRegistry::clear()
{
    const auto order = m_order;
    for (auto it = order.rbegin(); it != order.rend(); ++it)
        removeType(*it);
    // The scopes themselves stay until their owners dispose of them: a navigator may still hold
    // them, and they are empty now.
    m_openScopes.clear();
}
