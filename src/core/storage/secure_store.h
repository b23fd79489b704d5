#pragma once

#include <QCoroTask>
#include <QString>

#include <optional>
#include <stdexcept>

// A store that failed to read, write or delete. Reading a key that is not there is no failure.
class SecureStoreError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The protected key-value store of the user's account, where the tokens live. Every operation is
// asynchronous because the platform's store may ask the desktop (a keyring prompt, a D-Bus call).
class SecureStore
{
public:
    virtual ~SecureStore() = default;

    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    virtual QCoro::Task<void> write(QString key, QString value) = 0;
    virtual QCoro::Task<void> remove(QString key) = 0;
};
