#pragma once

#include <QJsonValue>
#include <QString>

#include <exception>

// Turns any failure of a server operation into one line of Arabic for the admin: the server's own
// "detail" where it gives one, otherwise a fixed message for the kind of failure and the status.
class ErrorHandler
{
public:
    [[nodiscard]] static QString handle(const std::exception &failure);
    [[nodiscard]] static QString handle(const std::exception_ptr &failure);

    // The text form of a JSON value as it appears in messages: {key: value, ...}, [a, b], null.
    [[nodiscard]] static QString textOf(const QJsonValue &value);
};
