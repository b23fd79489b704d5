#pragma once

#include "data/models/print_settings_model.h"
#include "printout/card_printer.h"

#include <QByteArray>
#include <QImage>
#include <QRectF>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <QCoroTask>

class QPrinter;

// What happens to a finished card document on its way to a printer: the read-back of its
// barcode, and a print path that needs no dialog (a queue chosen beforehand).

// The card's page in points, from the layout (72 / 2.54 points per centimetre).
[[nodiscard]] QSizeF cardPageSizePt(const PrintSettings &settings);

// The first page of `pdf` at `dpi` pixels per inch, drawn in whole dots as a printer lays them.
// Throws CardPdfError when the document cannot be read. The resolution is kept to 72..2400.
[[nodiscard]] QImage renderCardPage(const QByteArray &pdf, int dpi);

// The part of the card a scanner looks at: the barcode's box with half a centimetre around it
// (what lies next to the bars matters to a scanner too), within the page. In points from the
// page's top-left corner; empty when the box lies off the card.
[[nodiscard]] QRectF cardBarcodeRegionPt(const PrintSettings &settings);

// The barcode texts in a picture of the whole card (the preview's), reading only the barcode's
// region of `settings`: the rest of the card cannot hold the barcode and costs time to scan.
[[nodiscard]] QStringList decodeCardPicture(const QImage &page, const PrintSettings &settings);

// The most pixels the read-back draws (32 MB as ARGB): the largest barcode region the editor
// allows (8 x 3 cm with its margin, 9 x 4 cm) at 1200 dpi is 8.04 million. A printer of a higher
// resolution is read at the highest one within it.
inline constexpr qint64 kMaxReadBackPixels = 8'100'000;

// The resolution the read-back draws at for a printer of `printerDpi`: the printer's own, lowered
// only as far as kMaxReadBackPixels asks for a region of `regionPt`.
[[nodiscard]] double readBackDpi(const QSizeF &regionPt, int printerDpi);

// Only the barcode's region of the card (cardBarcodeRegionPt), drawn at readBackDpi() in whole
// dots as the printer lays them; the rest of the page is never drawn. Null when the region lies
// off the card. Throws CardPdfError when the document cannot be read.
[[nodiscard]] QImage renderBarcodeRegion(const QByteArray &pdf, const PrintSettings &settings, int printerDpi);

// Refuses a card whose barcode would not scan from a printer of `printerDpi` (the chosen
// printer's own resolution): draws the barcode's region, reads it and throws CardPdfError with
// BarcodeCheck::unreadableMessage() unless it reads back as exactly `cardNumber`. Call only when
// a barcode is drawn.
void verifyCardBarcode(const QByteArray &pdf, const PrintSettings &settings, const QString &cardNumber, int printerDpi);
// The same on a worker thread, so the window keeps answering while a printer's resolution is drawn.
QCoro::Task<void> verifyCardBarcodeAsync(QByteArray pdf, PrintSettings settings, QString cardNumber, int printerDpi);

// Prints `pdf` on the spooler's queue `printerName` as a job named `jobName`, with the same page
// set-up as the print dialog's path (the card's page, no margins). Throws CardPdfError when there
// is no such queue or the job cannot be made. For unattended printing and for tests; the admin
// prints through the dialog (printCardWithDialog).
void printCardOnPrinter(const QString &printerName, const QByteArray &pdf, const QString &jobName,
                        const QSizeF &pageSizePt);

// The same, in the shape of the dialog path (with its read-back at the queue's resolution), so a
// caller can swap one for the other.
QCoro::Task<void> printCardOnPrinterTask(QString printerName, QByteArray pdf, QString jobName, QSizeF pageSizePt,
                                         CardReadBack readBack = {});
