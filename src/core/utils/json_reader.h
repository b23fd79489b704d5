#pragma once

#include "core/utils/parse_error.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

// Strict reading of one JSON object into a record: a missing key or null gives the field's
// default, a present value of another kind throws ParseError, keys nobody asks for are ignored.
class JsonReader
{
public:
    JsonReader(const QJsonObject &object, QString recordName);

    // The value must be an object; anything else fails the parse of `recordName`.
    static QJsonObject requireObject(const QJsonValue &value, const QString &recordName);

    [[nodiscard]] qint64 integer(const QString &key, qint64 fallback = 0) const;
    [[nodiscard]] double real(const QString &key, double fallback = 0) const;
    [[nodiscard]] bool boolean(const QString &key, bool fallback = false) const;
    [[nodiscard]] QString text(const QString &key, const QString &fallback = {}) const;
    [[nodiscard]] QJsonObject object(const QString &key) const;
    [[nodiscard]] QJsonArray array(const QString &key) const;

    [[nodiscard]] std::optional<qint64> optionalInteger(const QString &key) const;
    [[nodiscard]] std::optional<double> optionalReal(const QString &key) const;
    [[nodiscard]] std::optional<bool> optionalBoolean(const QString &key) const;
    [[nodiscard]] std::optional<QString> optionalText(const QString &key) const;
    [[nodiscard]] std::optional<QJsonObject> optionalObject(const QString &key) const;

    // Whether the key holds a value other than null.
    [[nodiscard]] bool has(const QString &key) const;
    [[nodiscard]] const QJsonObject &json() const { return m_object; }

    // A JSON number that is a whole number within 64 bits; anything else is not an integer.
    static std::optional<qint64> toInteger(const QJsonValue &value);

    [[noreturn]] void fail(const QString &key, const QString &expected) const;

private:
    [[nodiscard]] QJsonValue present(const QString &key) const;
    // The value under `key`, or nothing when it is null or missing; a value that `isKind` refuses
    // fails the parse, naming the `kind` that was expected.
    [[nodiscard]] std::optional<QJsonValue> presentOfKind(const QString &key, bool (QJsonValue::*isKind)() const,
                                                          const QString &kind) const;

    QJsonObject m_object;
    QString m_recordName;
};
