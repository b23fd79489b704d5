#pragma once

#include "data/models/print_settings_model.h"

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QSizeF>
#include <QString>

#include <QCoroTask>

class QPrinter;

// What happens to a finished card document on its way to a printer: the read-back of its
// barcode, and a print path that needs no dialog (a queue chosen beforehand).

// The card's page in points, from the layout (72 / 2.54 points per centimetre).
[[nodiscard]] QSizeF cardPageSizePt(const PrintSettings &settings);

// The first page of `pdf` at `dpi` pixels per inch. Throws CardPdfError when the document cannot
// be read. The resolution is kept to 72..2400 so a damaged stored layout cannot ask for a
// picture of gigabytes.
[[nodiscard]] QImage renderCardPage(const QByteArray &pdf, int dpi);

// Refuses a card whose barcode would not scan: renders the page at `dpi` (the printer's
// resolution from the layout) and throws CardPdfError with BarcodeCheck::unreadableMessage()
// unless the barcode reads back as exactly `cardNumber`. Call only when a barcode is drawn.
void verifyCardBarcode(const QByteArray &pdf, int dpi, const QString &cardNumber);

// Sets up a printer for one card job: the job's name, the card's page with no margins, and, where
// the printer is a CUPS queue, the card's size named to the spooler to a thousandth of a point
// (left to itself CUPS turns a custom page into whole points: a card of 243.35 x 153.01 pt came
// out 243 x 152). Call it after a print dialog has been accepted, since the dialog sets its own
// spooler options.
void prepareCardPrinter(QPrinter &printer, const QString &jobName, const QSizeF &pageSizePt);

// Prints `pdf` on the spooler's queue `printerName` as a job named `jobName`, with the same page
// set-up as the print dialog's path (the card's page, no margins). Throws CardPdfError when there
// is no such queue or the job cannot be made. For unattended printing and for tests; the admin
// prints through the dialog (printCardWithDialog).
void printCardOnPrinter(const QString &printerName, const QByteArray &pdf, const QString &jobName,
                        const QSizeF &pageSizePt);

// The same, in the shape of the dialog path, so a caller can swap one for the other.
QCoro::Task<void> printCardOnPrinterTask(QString printerName, QByteArray pdf, QString jobName, QSizeF pageSizePt);
