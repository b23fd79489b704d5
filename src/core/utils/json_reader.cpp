#include "core/utils/json_reader.h"

#include <cmath>

JsonReader::JsonReader(const QJsonObject &object, QString recordName)
    : m_object(object)
    , m_recordName(std::move(recordName))
{
}

QJsonObject JsonReader::requireObject(const QJsonValue &value, const QString &recordName)
{
    if (!value.isObject())
        throw ParseError(QStringLiteral("بيانات غير صالحة من الخادم (%1): المتوقع كائن JSON").arg(recordName));
    return value.toObject();
}

QJsonValue JsonReader::present(const QString &key) const
{
    const QJsonValue value = m_object.value(key);
    // Folds a missing key into null, so callers test isNull() alone; an undefined value would
    // otherwise reach their kind checks and throw.
    return value.isUndefined() ? QJsonValue(QJsonValue::Null) : value;
}

std::optional<QJsonValue> JsonReader::presentOfKind(const QString &key, bool (QJsonValue::*isKind)() const,
                                                    const QString &kind) const
{
    const QJsonValue value = present(key);
    if (value.isNull())
        return std::nullopt;
    if (!(value.*isKind)())
        fail(key, kind);
    return value;
}

bool JsonReader::has(const QString &key) const
{
    // 0, false and "" count as held, and the kind is not checked.
    return !present(key).isNull();
}

void JsonReader::fail(const QString &key, const QString &expected) const
{
    throw ParseError(QStringLiteral("بيانات غير صالحة من الخادم (%1.%2): المتوقع %3")
                         .arg(m_recordName, key, expected));
}

std::optional<qint64> JsonReader::toInteger(const QJsonValue &value)
{
    if (!value.isDouble())
        return std::nullopt;
    // Qt keeps integers that fit in 64 bits exactly; a fraction or a huge double is no integer.
    const qint64 asInteger = value.toInteger(std::numeric_limits<qint64>::min());
    // The minimum doubles as the "not an integer" mark, so the double decides: 7.5 comes back as
    // the minimum, differs from it and is refused, while a real -9223372036854775808 equals it and
    // is kept.
    if (asInteger != std::numeric_limits<qint64>::min() || value.toDouble() == double(asInteger))
        return asInteger;
    return std::nullopt;
}

std::optional<qint64> JsonReader::optionalInteger(const QString &key) const
{
    const QJsonValue value = present(key);
    if (value.isNull())
        return std::nullopt;
    const auto integer = toInteger(value);
    if (!integer)
        fail(key, QStringLiteral("عدد صحيح"));
    return integer;
}

std::optional<double> JsonReader::optionalReal(const QString &key) const
{
    const std::optional<QJsonValue> value = presentOfKind(key, &QJsonValue::isDouble, QStringLiteral("عدد"));
    return value ? std::optional<double>(value->toDouble()) : std::nullopt;
}

std::optional<bool> JsonReader::optionalBoolean(const QString &key) const
{
    const std::optional<QJsonValue> value = presentOfKind(key, &QJsonValue::isBool, QStringLiteral("قيمة منطقية"));
    return value ? std::optional<bool>(value->toBool()) : std::nullopt;
}

std::optional<QString> JsonReader::optionalText(const QString &key) const
{
    const std::optional<QJsonValue> value = presentOfKind(key, &QJsonValue::isString, QStringLiteral("نص"));
    return value ? std::optional<QString>(value->toString()) : std::nullopt;
}

std::optional<QJsonObject> JsonReader::optionalObject(const QString &key) const
{
    const std::optional<QJsonValue> value = presentOfKind(key, &QJsonValue::isObject, QStringLiteral("كائن"));
    return value ? std::optional<QJsonObject>(value->toObject()) : std::nullopt;
}

qint64 JsonReader::integer(const QString &key, qint64 fallback) const
{
    // With a fallback of 5, a missing key or null gives 5, 0 stays 0, and "7" or 7.5 throws.
    return optionalInteger(key).value_or(fallback);
}

double JsonReader::real(const QString &key, double fallback) const
{
    return optionalReal(key).value_or(fallback);
}

bool JsonReader::boolean(const QString &key, bool fallback) const
{
    return optionalBoolean(key).value_or(fallback);
}

QString JsonReader::text(const QString &key, const QString &fallback) const
{
    return optionalText(key).value_or(fallback);
}

QJsonObject JsonReader::object(const QString &key) const
{
    // A missing key and {} look alike here; optionalObject() tells them apart.
    return optionalObject(key).value_or(QJsonObject{});
}

QJsonArray JsonReader::array(const QString &key) const
{
    const std::optional<QJsonValue> value = presentOfKind(key, &QJsonValue::isArray, QStringLiteral("قائمة"));
    return value ? value->toArray() : QJsonArray();
}
