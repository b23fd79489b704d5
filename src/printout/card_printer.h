#pragma once

#include <QByteArray>
#include <QPageLayout>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <QCoroTask>

#include <functional>

class QPrinter;
class QWindow;

// A last check of the card on the printer the admin chose, before anything is sent to it: given
// that printer's resolution in dots per inch, it completes, or throws CardPdfError to refuse the
// job (the barcode read-back, verifyCardBarcodeAsync). Empty: nothing to check.
using CardReadBack = std::function<QCoro::Task<void>(int printerDpi)>;

// The page of a card print job: exactly the card, in points, no margins, not turned.
[[nodiscard]] QPageLayout cardPageLayout(const QSizeF &pageSizePt);

// The print job's name: the member's first name followed by "_card.pdf".
[[nodiscard]] QString cardJobName(const QString &firstName);

// Sets up a printer for one card job: the job's name, the card's page with no margins, and, where
// the printer is a CUPS queue, the card's size named to the spooler to a thousandth of a point
// (left to itself CUPS turns a custom page into whole points: a card of 243.35 x 153.01 pt came
// out 243 x 152). Call it after a print dialog has been accepted, since the dialog sets its own
// spooler options.
void prepareCardPrinter(QPrinter &printer, const QString &jobName, const QSizeF &pageSizePt);

// Where the printer can print, in the painter's device pixels: the paper less the job's margins
// and the printer's own unprintable edges.
[[nodiscard]] QRectF printableArea(const QPrinter &printer);

// Where a card of `cardSizePt` lands on `printer`, in the painter's device pixels: at its actual
// size from the top-left corner of the printable area, shrunk uniformly only when it does not fit.
[[nodiscard]] QRectF cardRectOnPrinter(const QSizeF &cardSizePt, const QPrinter &printer);

// Renders every page of `pdf` with QtPdf onto `printer`, each at cardRectOnPrinter and at the
// printer's own resolution; only the card's area is rasterised, whatever the paper. Throws
// CardPdfError when the document cannot be read or printed.
void renderPdfToPrinter(const QByteArray &pdf, QPrinter &printer);

// Shows the platform print dialog for a card of `pageSizePt`, window-modal to `window` (the
// program's window; application-modal when none is given), and prints `pdf` when the admin
// accepts, once `readBack` (if any) has passed at the chosen printer's resolution. Completes when
// the dialog has closed and the job (if any) has been handed over.
// `title` names the dialog ("طباعة البطاقة" for one card).
QCoro::Task<void> printCardWithDialog(QByteArray pdf, QString jobName, QSizeF pageSizePt, QWindow *window,
                                      CardReadBack readBack = {}, QString title = {});
