#pragma once

#include "core/storage/secure_store.h"

#include <QHash>

// The protected store for controller and client tests: in memory, and able to fail on demand so a
// test can show what happens when the platform's store cannot be read or refuses a write (a
// locked or missing keyring).
class MemoryStore : public SecureStore
{
public:
    QCoro::Task<std::optional<QString>> read(QString key) override
    {
        if (failReads)
            throw SecureStoreError("the store cannot be read");
        ++reads;
        const auto it = values.constFind(key);
        co_return it == values.constEnd() ? std::nullopt : std::optional<QString>(*it);
    }

    QCoro::Task<void> write(QString key, QString value) override
    {
        if (failWrites)
            throw SecureStoreError("the store refuses writes");
        values.insert(key, value);
        co_return;
    }

    QCoro::Task<void> remove(QString key) override
    {
        values.remove(key);
        co_return;
    }

    // The stored value, or nothing, without going through a task.
    [[nodiscard]] std::optional<QString> value(const QString &key) const
    {
        const auto it = values.constFind(key);
        return it == values.constEnd() ? std::nullopt : std::optional<QString>(*it);
    }

    QHash<QString, QString> values;
    bool failReads = false;
    bool failWrites = false;
    int reads = 0;
};
