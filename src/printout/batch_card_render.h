#pragma once

#include "printing/card_pdf_writer.h"

#include <QImage>
#include <QString>

// One card of a batch drawn and checked away from the window: the card's document is made, its
// barcode (when drawn) read back at `readBackDpi`, and a small picture of it kept for the batch
// screen; the document itself is not kept (the batch writes all its cards again as one).
struct BatchCardRender
{
    // The whole card at kBatchPictureDpi; null when refused.
    QImage picture;
    // Why the card cannot be printed, in Arabic; empty when it can.
    QString refusal;
};

// A card drawn at 72 dpi is 243 x 153 pixels: enough to recognise it in a list row, and 200 of
// them hold 30 MB.
inline constexpr int kBatchPictureDpi = 72;

// Never throws: a card that cannot be made or read back comes back with its refusal.
[[nodiscard]] BatchCardRender renderBatchCard(const CardPdfJob &job, int readBackDpi);

// Reads back the barcode of every job that draws one at `printerDpi`; throws CardPdfError naming
// `names[i]` for the first that does not scan. For the chosen printer, just before a batch goes.
void verifyBatchBarcodes(const QList<CardPdfJob> &jobs, const QStringList &names, int printerDpi);
