#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>

#include <optional>

// The one reading of ISO 8601 dates and date-times used wherever the program reads a date that the
// server sent (expiry checks, creation dates, renewal dates), so that every screen agrees on what
// counts as a date.
//
// Accepted: a year of four to six digits with an optional sign, a two-digit month and day, each
// optionally after "-"; then optionally, after "T" or a space, a two-digit hour, optional minutes,
// optional seconds (each optionally after ":") and an optional fraction of a second after "." or
// ","; then, only after a time and optionally after a space, "Z"/"z" or an offset ±hh[[:]mm].
// Nothing may stand before or after. A day, month, hour, minute or second out of range makes the
// text unreadable rather than rolling over into the next month; only 24:00 is taken, as the end of
// the day.
//
// A text without a zone gives a local time as written (Qt::LocalTime); a text with a zone gives
// the same instant in UTC (the UTC time zone, Qt::TimeZone). A local time that the clocks skip at the start of summer time
// is moved forward by the length of the gap, as the wall clock itself does.
[[nodiscard]] std::optional<QDateTime> parseIsoDateTime(const QString &text);

// The calendar date the text stands for, as the screens and the card show it: the written date for
// a value without a zone, the UTC date for a value with one. Same acceptance as parseIsoDateTime.
[[nodiscard]] std::optional<QDate> parseIsoDate(const QString &text);
