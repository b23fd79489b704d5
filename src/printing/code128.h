#pragma once

#include <QString>

#include <vector>

// Code 128 modules of one card number: start symbol, data in whichever of the sets A, B and C
// the encoder finds shortest, check symbol and stop pattern; no quiet zone, no text. true = bar.
// Throws CardPdfError (Arabic) for an empty number or characters Code 128 cannot carry.
[[nodiscard]] std::vector<bool> encodeCode128(const QString &text);
