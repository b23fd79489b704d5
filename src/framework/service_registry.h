#pragma once

#include "framework/controller.h"

#include <QObject>
#include <QPointer>

#include <memory>
#include <typeindex>
#include <unordered_map>
#include <vector>

// Instances that live in the registry, looked up by type.
//
// Registering a type that is already registered keeps the existing instance and drops the offered
// one, so a screen can "register" a controller that start-up already made and get that one back.
// While a scope is open (a route or a dialog being built), instances registered for the first
// time belong to it, and closing the scope removes them again, running their close hooks.
class ServiceRegistry
{
public:
    class Scope;

    static ServiceRegistry &instance();

    ServiceRegistry() = default;
    // Whatever is still registered goes with the registry: close hooks newest first, and what it
    // owns is deleted at once.
    ~ServiceRegistry();
    ServiceRegistry(const ServiceRegistry &) = delete;
    ServiceRegistry &operator=(const ServiceRegistry &) = delete;

    // Registers `offered` unless an instance of T is there; returns the registered instance.
    // The registry owns what it keeps; an instance that is dropped is deleted.
    template<typename T>
    T *put(std::unique_ptr<T> offered)
    {
        return static_cast<T *>(putObject(std::type_index(typeid(T)), std::move(offered)));
    }

    template<typename T>
    T *put()
    {
        if (T *existing = find<T>())
            return existing;
        return put<T>(std::make_unique<T>());
    }

    // Registers an instance that the registry must not delete (a process-wide singleton).
    template<typename T>
    T *putUnowned(T *object)
    {
        return static_cast<T *>(putUnownedObject(std::type_index(typeid(T)), object));
    }

    template<typename T>
    [[nodiscard]] T *find() const
    {
        return static_cast<T *>(findObject(std::type_index(typeid(T))));
    }

    template<typename T>
    bool remove()
    {
        return removeType(std::type_index(typeid(T)));
    }

    [[nodiscard]] bool isRegistered(std::type_index type) const { return m_entries.contains(type); }

    // Opens a scope: first registrations until the matching closeScope() belong to it.
    Scope *openScope();
    void closeScope(Scope *scope);
    // Removes every instance that belongs to `scope`, newest first, and forgets the scope.
    void disposeScope(Scope *scope);

    // Removes everything (tests, and the end of the process).
    void clear();

private:
    struct Entry
    {
        QPointer<QObject> object;
        bool owned = true;
        Scope *scope = nullptr;
    };

    QObject *putObject(std::type_index type, std::unique_ptr<QObject> offered);
    QObject *putUnownedObject(std::type_index type, QObject *object);
    QObject *insert(std::type_index type, QObject *object, bool owned);
    [[nodiscard]] QObject *findObject(std::type_index type) const;
    bool removeType(std::type_index type);

    std::unordered_map<std::type_index, Entry> m_entries;
    std::vector<std::type_index> m_order;
    std::vector<std::unique_ptr<Scope>> m_scopes;
    std::vector<Scope *> m_openScopes;
};

class ServiceRegistry::Scope
{
public:
    [[nodiscard]] const std::vector<std::type_index> &members() const { return m_members; }

private:
    friend class ServiceRegistry;
    std::vector<std::type_index> m_members;
};
