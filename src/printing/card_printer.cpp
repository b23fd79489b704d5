#include "printing/card_printer.h"

#include "core/utils/logging.h"
#include "printing/card_pdf_error.h"
#include "printing/card_print_job.h"

#include <QBuffer>
#include <QPainter>
#include <QPdfDocument>
#include <QPrintDialog>
#include <QPrinter>
#include <QPointer>

#include <QCoroSignal>

#include <cmath>

QPageLayout cardPageLayout(const QSizeF &pageSizePt)
{
    // Portrait with the card's own width and height: a wide card stays wide, a tall one tall.
    const QPageSize size(pageSizePt, QPageSize::Point, QStringLiteral("Card"), QPageSize::ExactMatch);
    return QPageLayout(size, QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Point);
}

QString cardJobName(const QString &firstName)
{
    return firstName + QStringLiteral("_card.pdf");
}

void renderPdfToPrinter(const QByteArray &pdf, QPrinter &printer)
{
    QBuffer buffer;
    buffer.setData(pdf);
    buffer.open(QIODevice::ReadOnly);
    QPdfDocument document;
    document.load(&buffer);
    if (document.status() != QPdfDocument::Status::Ready || document.pageCount() < 1)
        throw CardPdfError(QStringLiteral("تعذّر قراءة مستند البطاقة للطباعة"));

    QPainter painter;
    if (!painter.begin(&printer))
        throw CardPdfError(QStringLiteral("تعذّر بدء الطباعة على الطابعة المختارة"));
    const QRectF target = printer.pageLayout().fullRectPixels(printer.resolution());
    for (int page = 0; page < document.pageCount(); ++page) {
        if (page > 0)
            printer.newPage();
        // Rendered at the printer's resolution so text and bars stay sharp on paper.
        const QSize pixels(int(std::lround(target.width())), int(std::lround(target.height())));
        const QImage image = document.render(page, pixels);
        if (image.isNull()) {
            painter.end();
            throw CardPdfError(QStringLiteral("تعذّر تجهيز صفحة البطاقة للطباعة"));
        }
        painter.drawImage(target, image);
    }
    if (!painter.end())
        throw CardPdfError(QStringLiteral("تعذّر إتمام مهمة الطباعة"));
}

QCoro::Task<void> printCardWithDialog(QByteArray pdf, QString jobName, QSizeF pageSizePt, QWidget *parent)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(jobName);
    printer.setFullPage(true);
    // Asked before the dialog opens so it starts from the card's format, not the printer's own.
    printer.setPageLayout(cardPageLayout(pageSizePt));

    QPointer<QPrintDialog> dialog = new QPrintDialog(&printer, parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    dialog->setWindowTitle(QStringLiteral("طباعة البطاقة"));
    dialog->setLayoutDirection(Qt::RightToLeft);
    dialog->open();
    const int result = co_await qCoro(dialog.data(), &QDialog::finished);
    if (dialog)
        dialog->deleteLater();
    if (result != QDialog::Accepted) {
        qCDebug(lcPrint) << "print dialog closed without printing" << jobName;
        co_return;
    }
    // The dialog hands its own spooler options over (paper, margins); the card's exact page is
    // named again after it, so the spooler neither rounds it nor puts it on the queue's paper.
    prepareCardPrinter(printer, jobName, pageSizePt);
    renderPdfToPrinter(pdf, printer);
    qCDebug(lcPrint) << "print job handed over" << jobName;
}
