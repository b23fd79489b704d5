// A search answer (GET /users?q=...) from arbitrary bytes: a ParseError, or a page of members
// that survives the round trip through JSON in the same order.
#include "controllers/member_search_controller.h"
#include "core/network/http_client.h"
#include "support/fuzz_check.h"
#include "support/record_json.h"
#include "support/round_trip.h"

#include <QJsonArray>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QJsonValue body = HttpClient::decodeBody(fuzzBytes(data, size));
    checkRecordRoundTrip(
        body, [](const QJsonValue &value) { return MemberSearchController::parseSearchAnswer(value); },
        [](const QList<MemberModel> &members) {
            QJsonArray items;
            for (const MemberModel &member : members)
                items.append(RecordJson::write(member));
            return QJsonValue(QJsonObject{{QStringLiteral("items"), items}});
        },
        [](const QList<MemberModel> &a, const QList<MemberModel> &b) { return a == b; });
    return 0;
}
