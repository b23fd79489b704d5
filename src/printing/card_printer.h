#pragma once

#include <QByteArray>
#include <QPageLayout>
#include <QSizeF>
#include <QString>

#include <QCoroTask>

class QPrinter;
class QWidget;

// The page of a card print job: exactly the card, in points, no margins, not turned.
[[nodiscard]] QPageLayout cardPageLayout(const QSizeF &pageSizePt);

// The print job's name: the member's first name followed by "_card.pdf".
[[nodiscard]] QString cardJobName(const QString &firstName);

// Renders every page of `pdf` with QtPdf onto `printer`, each filling the printer's full page at
// the printer's own resolution. Throws CardPdfError when the document cannot be read or printed.
void renderPdfToPrinter(const QByteArray &pdf, QPrinter &printer);

// Shows the platform print dialog for a card of `pageSizePt` and prints `pdf` when the admin
// accepts. Completes when the dialog has closed and the job (if any) has been handed over.
QCoro::Task<void> printCardWithDialog(QByteArray pdf, QString jobName, QSizeF pageSizePt, QWidget *parent = nullptr);
