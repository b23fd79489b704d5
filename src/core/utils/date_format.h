#pragma once

#include <QString>

// A date the server sent, as the screens show it: year/month/day with two-digit month and day
// (2024/03/05). A value with "Z" or an offset shows the date of its UTC time, one without a zone
// the date as written. A text that is not a date is shown unchanged, so nothing the server sent
// is ever hidden.
[[nodiscard]] QString formatDisplayDate(const QString &text);
