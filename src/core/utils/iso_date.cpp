#include "core/utils/iso_date.h"

#include <QRegularExpression>
#include <QTimeZone>

namespace {

// [0-9] rather than \d: the server writes ASCII digits, and Arabic-Indic digits are no date here.
const QRegularExpression &isoPattern()
{
    // Anchored as a whole: a plain "$" would also let a trailing line break through.
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(QStringLiteral(
        "([+-]?[0-9]{4,6})-?([0-9]{2})-?([0-9]{2})"          // 1 year, 2 month, 3 day
        "(?:[T ]([0-9]{2})"                                   // 4 hour
        "(?::?([0-9]{2})"                                     // 5 minute
        "(?::?([0-9]{2})"                                     // 6 second
        "(?:[.,]([0-9]+))?)?)?"                               // 7 fraction
        "(?: ?(?:([zZ])|([+-])([0-9]{2})(?::?([0-9]{2}))?))?" // 8 Z, 9 sign, 10 hh, 11 mm
        ")?")));
    return pattern;
}

int capturedInt(const QRegularExpressionMatch &match, int group)
{
    return match.capturedView(group).toInt(); // an absent group reads as 0
}

// Milliseconds of a fraction of a second, rounded; may be 1000 for .9995 and above.
int fractionToMsecs(QStringView digits)
{
    QString nanos = digits.left(9).toString();
    nanos = nanos.leftJustified(9, QLatin1Char('0'));
    return int((nanos.toLongLong() + 500'000) / 1'000'000);
}

// The wall-clock value as written (held in a UTC QDateTime only for its plain arithmetic) and
// the zone offset when the text carries one.
struct IsoFields
{
    QDateTime wallClock;
    std::optional<qint64> offsetSecs;
};

std::optional<IsoFields> readFields(const QString &text)
{
    const QRegularExpressionMatch match = isoPattern().match(text);
    if (!match.hasMatch())
        return std::nullopt;

    // ISO years count a year 0 (1 BC); QDate has none, so years up to 0 move one down.
    int year = match.capturedView(1).toInt();
    if (year <= 0)
        year -= 1;
    QDate date(year, capturedInt(match, 2), capturedInt(match, 3));
    if (!date.isValid())
        return std::nullopt;

    const bool hasTime = match.hasCaptured(4);
    int hour = capturedInt(match, 4);
    const int minute = capturedInt(match, 5);
    const int second = capturedInt(match, 6);
    const int msecs = match.hasCaptured(7) ? fractionToMsecs(match.capturedView(7)) : 0;
    if (hasTime && hour == 24 && minute == 0 && second == 0 && msecs == 0) {
        hour = 0;
        date = date.addDays(1);
    }
    if (hour > 23 || minute > 59 || second > 59)
        return std::nullopt;

    IsoFields fields{QDateTime(date, QTime(hour, minute, second), QTimeZone::utc()).addMSecs(msecs), {}};
    if (match.hasCaptured(8)) {
        fields.offsetSecs = 0;
    } else if (match.hasCaptured(9)) {
        const int offsetHours = capturedInt(match, 10);
        const int offsetMinutes = capturedInt(match, 11);
        if (offsetHours > 23 || offsetMinutes > 59)
            return std::nullopt;
        const int sign = match.capturedView(9) == QLatin1String("-") ? -1 : 1;
        fields.offsetSecs = sign * (offsetHours * 3600 + offsetMinutes * 60);
    }
    return fields;
}

} // namespace

std::optional<QDateTime> parseIsoDateTime(const QString &text)
{
    const auto fields = readFields(text);
    if (!fields)
        return std::nullopt;
    if (fields->offsetSecs)
        return fields->wallClock.addSecs(-*fields->offsetSecs);

    const QDate date = fields->wallClock.date();
    const QTime time = fields->wallClock.time();
    const QDateTime local(date, time, Qt::LocalTime);
    if (local.isValid())
        return local;

    // A wall-clock time that the clocks skip when summer time starts. Where that happens at
    // midnight (Cairo, for one) every bare date of that day lands here; it must still read, or an
    // identity document expiring that day would never be flagged. Take the offset in force just
    // before the jump, which moves the value forward by the length of the gap.
    const QDateTime before(date.addDays(-1), time, Qt::LocalTime);
    if (!before.isValid())
        return std::nullopt;
    return QDateTime(date, time, QTimeZone::utc()).addSecs(-before.offsetFromUtc()).toLocalTime();
}

std::optional<QDate> parseIsoDate(const QString &text)
{
    // From the written fields rather than the local QDateTime, so a skipped wall-clock hour
    // cannot move the date.
    const auto fields = readFields(text);
    if (!fields)
        return std::nullopt;
    if (fields->offsetSecs)
        return fields->wallClock.addSecs(-*fields->offsetSecs).date();
    return fields->wallClock.date();
}
