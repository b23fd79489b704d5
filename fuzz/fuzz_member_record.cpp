// A member's full record (GET /users/<id>, and each element of a search answer) from arbitrary
// bytes: a ParseError or a record that survives the round trip through JSON; and whatever the
// record, its derived values (full name, primary phone, data-quality chips) can be computed.
#include "support/fuzz_check.h"
#include "support/round_trip.h"

#include <QDateTime>
#include <QTimeZone>

namespace {

void checkDerived(const MemberModel &member)
{
    FUZZ_CHECK(member.fullName() == member.fName() + QLatin1Char(' ') + member.sName(), member.fullName());
    FUZZ_CHECK(member.primaryPhone().has_value() == !member.phones().isEmpty(), member.fullName());
    // The chips are the fixed constants, each at most once, whatever the dates hold.
    const QDateTime now(QDate(2024, 6, 1), QTime(12, 0), QTimeZone::utc());
    const QList<DataQualityIssue> issues = member.dataQualityIssues(now);
    const QList<DataQualityIssue> &all = DataQualityIssue::all();
    for (qsizetype i = 0; i < issues.size(); ++i) {
        FUZZ_CHECK(all.contains(issues.at(i)), issues.at(i).message());
        FUZZ_CHECK(issues.indexOf(issues.at(i)) == i, QStringLiteral("chip twice: %1").arg(issues.at(i).message()));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    checkObjectRecordRoundTrip<MemberModel>(data, size, QStringLiteral("member"), checkDerived);
    return 0;
}
