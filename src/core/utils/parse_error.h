#pragma once

#include <QString>

#include <stdexcept>

// A record that could not be read from JSON: a present value of the wrong kind, or an answer that
// is not the object it should be. Its text is what the admin is shown, so it is Arabic and names
// the record and the field for whoever reads it over the admin's shoulder.
class ParseError : public std::runtime_error
{
public:
    explicit ParseError(const QString &message)
        : std::runtime_error(message.toStdString())
        , m_message(message)
    {
    }

    [[nodiscard]] QString message() const { return m_message; }

private:
    QString m_message;
};
