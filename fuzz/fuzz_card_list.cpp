// A member's card list (GET /cards?user_id=...) from arbitrary bytes: a ParseError, or cards that
// survive the round trip through JSON in the same order.
//
// The card controller's own reading of this answer is being written; until it is public this
// target reads the answer by the same rule (an object's "items", otherwise the body itself, a
// list of objects each read by CardModel::fromJson). Once CardController exposes its reader,
// call it here instead of readCardList.
#include "core/utils/json_reader.h"
#include "data/models/card_model.h"
#include "support/fuzz_check.h"
#include "support/record_json.h"
#include "support/round_trip.h"

#include <QJsonArray>

namespace {

QList<CardModel> readCardList(const QJsonValue &body)
{
    const QString recordName = QStringLiteral("cards");
    QJsonValue list = body;
    if (body.isObject() && body.toObject().contains(QStringLiteral("items")))
        list = body.toObject().value(QStringLiteral("items"));
    if (!list.isArray())
        throw ParseError(QStringLiteral("بيانات غير صالحة من الخادم (%1): المتوقع قائمة").arg(recordName));
    const QJsonArray array = list.toArray();
    QList<CardModel> cards;
    for (qsizetype i = 0; i < array.size(); ++i) {
        const QString name = QStringLiteral("%1[%2]").arg(recordName).arg(i);
        cards.append(CardModel::fromJson(JsonReader::requireObject(array.at(i), name), name));
    }
    return cards;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QJsonValue body = decodeAnswerBody(fuzzBytes(data, size));
    checkRecordRoundTrip(
        body,
        [](const QJsonValue &value) {
            const QList<CardModel> cards = readCardList(value);
            for (const CardModel &card : cards) {
                // The two flags are exact comparisons: never both, and only for those two words.
                FUZZ_CHECK(!(card.isActive() && card.isDisabled()), card.status());
                FUZZ_CHECK(card.isActive() == (card.status() == QLatin1String("active")), card.status());
                FUZZ_CHECK(card.createDateValue().isValid() == card.createDate().has_value(), card.cardNumber());
            }
            return cards;
        },
        [](const QList<CardModel> &cards) {
            QJsonArray items;
            for (const CardModel &card : cards)
                items.append(RecordJson::write(card));
            // Written in the other accepted shape, so both shapes are read every time.
            return QJsonValue(QJsonObject{{QStringLiteral("items"), items}});
        },
        [](const QList<CardModel> &a, const QList<CardModel> &b) { return a == b; });
    return 0;
}
