/*
 * Reads typed fields out of one JSON object. Each optional reader fetches its value through
 * present(), returns nothing for null and calls fail() for another kind, which throws with the
 * record name and the key. The readers with a fallback build on these, so the fallback stands in
 * for an absent or null value but never hides a wrong one. array() makes the same checks itself.
 */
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
    const QJsonValue value = present(key);
    if (value.isNull())
        return std::nullopt;
    // Whole numbers pass too: JSON has one number kind, so 3 reads as 3.0.
    if (!value.isDouble())
        fail(key, QStringLiteral("عدد"));
    return value.toDouble();
}

std::optional<bool> JsonReader::optionalBoolean(const QString &key) const
{
    const QJsonValue value = present(key);
    if (value.isNull())
        return std::nullopt;
    if (!value.isBool())
        fail(key, QStringLiteral("قيمة منطقية"));
    return value.toBool();
}

std::optional<QString> JsonReader::optionalText(const QString &key) const
{
    const QJsonValue value = present(key);
    if (value.isNull())
        return std::nullopt;
    if (!value.isString())
        fail(key, QStringLiteral("نص"));
    return value.toString();
}

std::optional<QJsonObject> JsonReader::optionalObject(const QString &key) const
{
    const QJsonValue value = present(key);
    if (value.isNull())
        return std::nullopt;
    if (!value.isObject())
        fail(key, QStringLiteral("كائن"));
    return value.toObject();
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
    const QJsonValue value = present(key);
    if (value.isNull())
        return {};
    // Checks the list itself, not its elements, whose kinds are left to the caller.
    if (!value.isArray())
        fail(key, QStringLiteral("قائمة"));
    return value.toArray();
}
