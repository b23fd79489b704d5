// A member's card print data (GET /cards/print/<id>) from arbitrary bytes: a ParseError or a
// record that survives the round trip through JSON; and the card texts made from it (membership
// number in both languages, renewal line) follow their rules for any record.
#include "support/fuzz_check.h"
#include "support/round_trip.h"

#include <QRegularExpression>

namespace {

void checkTexts(const CardPrintDataModel &model)
{
    for (const QString &lang : {QStringLiteral("en"), QStringLiteral("ar")}) {
        for (int mask = 0; mask < 16; ++mask) {
            const QString id = model.buildGroupId(lang, mask & 1, mask & 2, mask & 4, mask & 8);
            FUZZ_CHECK(id.isEmpty() || id.startsWith(QStringLiteral("ID:")), id);
        }
        // Nothing shown, nothing written.
        FUZZ_CHECK(model.buildGroupId(lang, false, false, false, false).isEmpty(), lang);
    }
    static const QRegularExpression renewal(
        QRegularExpression::anchoredPattern(QStringLiteral("Valid till : (0[1-9]|1[0-2]) / -?[0-9]+")));
    const QString line = CardTexts::renewalLine(model.renewalDate);
    FUZZ_CHECK(line.isEmpty() || renewal.match(line).hasMatch(), line);
    const CardPrintData print = CardPrintData::fromModel(model, {});
    FUZZ_CHECK(print.getDefaultGroup(QStringLiteral("ar")) == model.defaultGroupName(QStringLiteral("ar")), model.fName);
    FUZZ_CHECK(print.getMembershipGroup(QStringLiteral("en")) == model.membershipGroupName(QStringLiteral("en")),
               model.fName);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    checkObjectRecordRoundTrip<CardPrintDataModel>(data, size, QStringLiteral("print_data"), checkTexts);
    return 0;
}
