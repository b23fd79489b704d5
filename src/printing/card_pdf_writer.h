#pragma once

#include "data/models/print_settings_model.h"
#include "printing/card_layout.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>

class CardFont;

// Everything the writer needs for one card; nothing is read from elsewhere while it draws.
struct CardPdfJob
{
    PrintSettings settings;
    CardContent content;
    // Encoded as Code 128 when content.drawBarcode is set.
    QString cardNumber;
    QByteArray photoBytes;
    std::shared_ptr<const CardFont> boldFont;
    std::shared_ptr<const CardFont> mediumFont;
};

// Draws one card as a one-page PDF whose page is exactly the card: cairo for the page, Pango for
// the text, the photo embedded as sent when it is a JPEG. Throws CardPdfError (Arabic) on any
// failure, before anything is returned; there is never a partial document. Refused before
// anything is drawn: a layout with a value outside the editor's range for it
// (checkLayoutRanges), an element with no part on the card, and a barcode of a number that is
// not all digits (cardNumberPrintProblem).
[[nodiscard]] QByteArray writeCardPdf(const CardPdfJob &job);

// Several cards as one PDF, a page per job in order, each page exactly its card, under the same
// rules: any refused card refuses the whole document. Only one card's photo is decoded at a time.
[[nodiscard]] QByteArray writeCardsPdf(const QList<CardPdfJob> &jobs);

// The layout the writer would draw for `job`, with the texts measured in the job's fonts. Throws
// CardPdfError, as the writer does, for a layout outside the editor's ranges.
[[nodiscard]] CardLayout measureCardLayout(const CardPdfJob &job);

// Why `cardNumber` cannot go into a card's barcode, in Arabic; empty when it can. Card numbers
// are digits (the reader's and the add dialog's alike): anything else is a number masked for
// display ("4100****56") or damaged on its way, and printed it would be another card's number.
[[nodiscard]] QString cardNumberPrintProblem(const QString &cardNumber);
