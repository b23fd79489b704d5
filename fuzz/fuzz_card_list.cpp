// A member's card list (GET /cards?user_id=...) from arbitrary bytes: a ParseError, or cards that
// survive the round trip through JSON in the same order.
#include "controllers/card_controller.h"
#include "core/network/http_client.h"
#include "data/models/card_model.h"
#include "support/fuzz_check.h"
#include "support/record_json.h"
#include "support/round_trip.h"

#include <QJsonArray>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QJsonValue body = HttpClient::decodeBody(fuzzBytes(data, size));
    checkRecordRoundTrip(
        body,
        [](const QJsonValue &value) {
            const QList<CardModel> cards = CardController::parseCardList(value);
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
