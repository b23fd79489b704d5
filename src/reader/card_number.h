#pragma once

#include <QString>

// A number read is taken only with at least this many digits: fewer is a misread or noise.
inline constexpr int kMinimumCardDigits = 6;

// The card number in one whole message of the reader: the digits after the last "Card ID" label
// (with any colons and spaces between), otherwise all digits of the message when there are at
// least six, otherwise "". A message that holds two reads gives the later one: it is the card
// that was presented last.
[[nodiscard]] QString extractCardNumber(const QString &message);
