// The ISO 8601 reader from arbitrary text. Read in a zone whose summer time starts at midnight
// (Cairo), so that the skipped-hour path is reached too. For every text:
//  - what is accepted is made only of the characters the grammar has (ASCII digits, never
//    Arabic-Indic ones, no line break);
//  - the date-time and the date readings agree: both or neither, and on the day;
//  - an accepted value, written again in the plain extended form, reads back as the same value.
#include "core/utils/iso_date.h"
#include "support/fuzz_check.h"

#include <QTimeZone>

#include <cstdlib>
#include <ctime>

namespace {

bool onlyGrammarCharacters(const QString &text)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        const bool allowed = (u >= '0' && u <= '9') || u == '+' || u == '-' || u == ':' || u == 'T' || u == 'Z'
            || u == 'z' || u == '.' || u == ',' || u == ' ';
        if (!allowed)
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    setenv("TZ", "Africa/Cairo", 1);
    tzset();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(fuzzBytes(data, size));
    const std::optional<QDateTime> when = parseIsoDateTime(text);
    const std::optional<QDate> day = parseIsoDate(text);

    if (!day) {
        FUZZ_CHECK(!when, QStringLiteral("a date-time without a date: %1").arg(text));
        return 0;
    }
    FUZZ_CHECK(onlyGrammarCharacters(text), text);
    FUZZ_CHECK(day->isValid(), text);
    if (!when)
        return 0; // a local time that cannot be placed at all (outside the zone's data)
    FUZZ_CHECK(when->isValid(), text);
    // A value with a zone comes back in UTC (as a time zone, not Qt::UTC), one without as local time.
    const bool zoned = when->timeSpec() != Qt::LocalTime;
    FUZZ_CHECK(!zoned || (when->timeSpec() == Qt::TimeZone && when->offsetFromUtc() == 0), text);
    // A zoned value is dated by UTC, a local one as written (a skipped hour only moves the time).
    FUZZ_CHECK(when->date() == *day, QStringLiteral("%1: %2 vs %3").arg(text, when->toString(Qt::ISODateWithMs),
                                                                        day->toString(Qt::ISODate)));

    // Written again and read back. QDateTime writes only four-digit years.
    if (when->date().year() < 1 || when->date().year() > 9999)
        return 0;
    const QString again =
        when->toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + (zoned ? QStringLiteral("Z") : QString());
    const std::optional<QDateTime> reread = parseIsoDateTime(again);
    FUZZ_CHECK(reread && *reread == *when && reread->timeSpec() == when->timeSpec(),
               QStringLiteral("%1 -> %2 -> %3").arg(text, again, reread ? reread->toString(Qt::ISODateWithMs) : QString()));
    const std::optional<QDate> rereadDay = parseIsoDate(when->date().toString(Qt::ISODate));
    FUZZ_CHECK(rereadDay == day, text);
    return 0;
}
