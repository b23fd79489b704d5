/*
 * Reads a card from JSON through JsonReader, with recordName identifying the record to the reader;
 * a card sent without a status counts as active.
 */
#include "data/models/card_model.h"

#include "core/utils/json_reader.h"

CardModel CardModel::fromJson(const QJsonObject &json, const QString &recordName)
{
    const JsonReader reader(json, recordName);
    CardModel card;
    card.m_id = reader.integer(QStringLiteral("id"));
    card.m_cardNumber = reader.text(QStringLiteral("card_number"));
    card.m_status = reader.text(QStringLiteral("status"), QStringLiteral("active"));
    card.m_frozen = reader.boolean(QStringLiteral("frozen"));
    card.m_createDate = reader.optionalText(QStringLiteral("create_date"));
    return card;
}

QVariant CardModel::createDateValue() const
{
    // An invalid QVariant, unlike an empty string, reaches QML as undefined.
    return m_createDate ? QVariant(*m_createDate) : QVariant();
}
