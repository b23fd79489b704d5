#include "printout/card_printer.h"

#include "core/utils/logging.h"
#include "printing/card_pdf_error.h"
#include "printout/card_pdf_pages.h"
#include "printout/dialog_over_window.h"

#include <QPainter>
#include <QPdfDocument>
#include <QPrintDialog>
#include <QPrintEngine>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPointer>
#include <QWindow>


#include <algorithm>
#include <cmath>

namespace {

#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
// Qt's CUPS print engine keeps the options it hands to the spooler under this key (PPK_CupsOptions
// in Qt's private CUPS support), as a flat list: name, value, name, value...
constexpr auto kCupsOptionsKey = QPrintEngine::PrintEnginePropertyKey(0xfe00);

void nameExactCupsPageSize(QPrinter &printer, const QSizeF &pageSizePt)
{
    if (printer.outputFormat() != QPrinter::NativeFormat || !printer.printEngine())
        return;
    if (!QPrinterInfo(printer).supportsCustomPageSizes())
        return;
    QStringList options = printer.printEngine()->property(kCupsOptionsKey).toStringList();
    for (qsizetype i = 0; i + 1 < options.size();) {
        if (options.at(i) == QLatin1String("PageSize"))
            options.remove(i, 2);
        else
            i += 2;
    }
    options << QStringLiteral("PageSize")
            << QStringLiteral("Custom.%1x%2").arg(pageSizePt.width(), 0, 'f', 3).arg(pageSizePt.height(), 0, 'f', 3);
    printer.printEngine()->setProperty(kCupsOptionsKey, options);
}
#endif

} // namespace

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

QRectF printableArea(const QPrinter &printer)
{
    const int dpi = printer.resolution();
    const QPageLayout layout = printer.pageLayout();
    // The paper less the larger of the job's margins and the ones the printer cannot print on.
    QPageLayout minimum = layout;
    minimum.setMode(QPageLayout::FullPageMode);
    minimum.setMargins(layout.minimumMargins());
    const QMargins job = layout.marginsPixels(dpi);
    const QMargins hardware = minimum.marginsPixels(dpi);
    const QMargins margins(std::max(job.left(), hardware.left()), std::max(job.top(), hardware.top()),
                           std::max(job.right(), hardware.right()), std::max(job.bottom(), hardware.bottom()));
    QRectF area = QRectF(layout.fullRectPixels(dpi)).marginsRemoved(QMarginsF(margins));
    // Painting starts at the paper's corner for a full-page job, else at the paint rectangle's.
    if (!printer.fullPage())
        area.translate(-QPointF(layout.paintRectPixels(dpi).topLeft()));
    return area;
}

QRectF cardRectOnPrinter(const QSizeF &cardSizePt, const QPrinter &printer)
{
    const QRectF area = printableArea(printer);
    const QSizeF card = cardSizePt * (printer.resolution() / 72.0);
    if (card.isEmpty() || area.isEmpty())
        return {};
    // Actual size; shrunk, never stretched, only when the paper is smaller than the card.
    const double scale = std::min({1.0, area.width() / card.width(), area.height() / card.height()});
    return QRectF(area.topLeft(), card * scale);
}

void prepareCardPrinter(QPrinter &printer, const QString &jobName, const QSizeF &pageSizePt)
{
    printer.setDocName(jobName);
    printer.setFullPage(true);
    if (!printer.setPageLayout(cardPageLayout(pageSizePt)))
        qCWarning(lcPrint) << "the printer did not take the card's page" << pageSizePt << "on" << printer.printerName();
#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
    nameExactCupsPageSize(printer, pageSizePt);
#endif
}

void renderPdfToPrinter(const QByteArray &pdf, QPrinter &printer)
{
    CardPdfPages pages(pdf, QStringLiteral("تعذّر قراءة مستند البطاقة للطباعة"));
    QPdfDocument &document = pages.document();

    QPainter painter;
    if (!painter.begin(&printer))
        throw CardPdfError(QStringLiteral("تعذّر بدء الطباعة على الطابعة المختارة"));
    for (int page = 0; page < document.pageCount(); ++page) {
        if (page > 0)
            printer.newPage();
        const QRectF target = cardRectOnPrinter(document.pagePointSize(page), printer);
        // Only the card itself is rendered, at the printer's resolution so text and bars stay
        // sharp; the rest of the paper stays blank. Drawn pixel for pixel, with no scaling.
        const QSize pixels(int(std::lround(target.width())), int(std::lround(target.height())));
        QImage image = pixels.isEmpty() ? QImage() : document.render(page, pixels);
        if (image.isNull()) {
            painter.end();
            throw CardPdfError(QStringLiteral("تعذّر تجهيز صفحة البطاقة للطباعة"));
        }
        // The page renders transparent where nothing is drawn; put white behind it in place, so
        // the job carries plain opaque pixels (no soft mask for the driver to flatten) and no
        // second copy of a large image is made.
        if (image.hasAlphaChannel()) {
            image.convertTo(QImage::Format_ARGB32_Premultiplied);
            QPainter flatten(&image);
            flatten.setCompositionMode(QPainter::CompositionMode_DestinationOver);
            flatten.fillRect(image.rect(), Qt::white);
            flatten.end();
            image.reinterpretAsFormat(QImage::Format_RGB32);
        }
        painter.drawImage(QRectF(target.topLeft(), QSizeF(pixels)), image);
    }
    if (!painter.end())
        throw CardPdfError(QStringLiteral("تعذّر إتمام مهمة الطباعة"));
}

QCoro::Task<void> printCardWithDialog(QByteArray pdf, QString jobName, QSizeF pageSizePt, QWindow *window,
                                      CardReadBack readBack, QString title)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(jobName);
    printer.setFullPage(true);
    // Asked before the dialog opens so it starts from the card's format, not the printer's own.
    printer.setPageLayout(cardPageLayout(pageSizePt));

    // Blocks the program's window while open: no logout and no second print behind the dialog's
    // back.
    QPointer<QPrintDialog> dialog = new QPrintDialog(&printer);
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    dialog->setWindowTitle(title.isEmpty() ? QStringLiteral("طباعة البطاقة") : title);
    dialog->setLayoutDirection(Qt::RightToLeft);
    const int result = co_await showOverWindow(dialog.data(), window);
    if (dialog)
        dialog->deleteLater();
    if (result != QDialog::Accepted) {
        qCDebug(lcPrint) << "print dialog closed without printing" << jobName;
        co_return;
    }
    // The dialog hands its own spooler options over (paper, margins); the card's exact page is
    // named again after it, so the spooler neither rounds it nor puts it on the queue's paper.
    prepareCardPrinter(printer, jobName, pageSizePt);
    // Only now is the printer known, and with it the dots the card will be printed in.
    if (readBack)
        co_await readBack(printer.resolution());
    renderPdfToPrinter(pdf, printer);
    qCDebug(lcPrint) << "print job handed over" << jobName;
}
