/*
 * Lets parseIsoDate() pick the calendar date, then pads month and day only: 2024-03-05T23:30-02:00
 * gives 2024/03/06.
 */
#include "core/utils/date_format.h"

#include "core/utils/iso_date.h"

QString formatDisplayDate(const QString &text)
{
    const std::optional<QDate> date = parseIsoDate(text);
    if (!date)
        return text;
    const QLatin1Char zero('0');
    return QStringLiteral("%1/%2/%3")
        .arg(date->year())
        .arg(date->month(), 2, 10, zero)
        .arg(date->day(), 2, 10, zero);
}
