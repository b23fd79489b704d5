/*
 * Builds a phone record from one JSON object, passing "active" as the fallback for status, the
 * same default the member has.
 */
#include "data/models/phone_model.h"

#include "core/utils/json_reader.h"

PhoneModel PhoneModel::fromJson(const QJsonObject &json, const QString &recordName)
{
    const JsonReader reader(json, recordName);
    PhoneModel phone;
    phone.m_id = reader.integer(QStringLiteral("id"));
    phone.m_phone = reader.text(QStringLiteral("phone"));
    phone.m_status = reader.text(QStringLiteral("status"), QStringLiteral("active"));
    return phone;
}
