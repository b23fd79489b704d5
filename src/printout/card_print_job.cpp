#include "printout/card_print_job.h"

#include "core/utils/logging.h"
#include "pictures/barcode_check.h"
#include "printing/card_layout.h"
#include "printing/card_pdf_error.h"
#include "printout/card_pdf_pages.h"
#include "printout/card_printer.h"

#include <QCoroFuture>
#include <QPdfDocument>
#include <QPrinter>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>

QSizeF cardPageSizePt(const PrintSettings &settings)
{
    return {settings.widthCm * kPointsPerCm, settings.heightCm * kPointsPerCm};
}

namespace {

constexpr int kMinDpi = 72;
constexpr int kMaxDpi = 2400;

// Half a centimetre around the bars: the quiet zone a scanner needs and whatever is printed there.
constexpr double kRegionMarginCm = 0.5;

double dotsPerPoint(int dpi)
{
    return std::clamp(dpi, kMinDpi, kMaxDpi) / 72.0;
}

QSize pixelsOf(const QSizeF &sizePt, double scale)
{
    return {std::max(1, int(std::lround(sizePt.width() * scale))), std::max(1, int(std::lround(sizePt.height() * scale)))};
}

// Whole dots, as a printer lays them: bars snap to the printer's grid instead of getting grey
// edges, which would tell the decoder more than a printed card tells a scanner.
QPdfDocumentRenderOptions printerDots()
{
    QPdfDocumentRenderOptions options;
    options.setRenderFlags(QPdfDocumentRenderOptions::RenderFlag::PathAliased);
    return options;
}

} // namespace

QImage renderCardPage(const QByteArray &pdf, int dpi)
{
    CardPdfPages card(pdf, QStringLiteral("تعذّر قراءة مستند البطاقة"));
    QImage image = card.document().render(0, pixelsOf(card.document().pagePointSize(0), dotsPerPoint(dpi)),
                                        printerDots());
    if (image.isNull())
        throw CardPdfError(QStringLiteral("تعذّر تجهيز صفحة البطاقة"));
    return image;
}

QRectF cardBarcodeRegionPt(const PrintSettings &settings)
{
    CardContent content;
    content.drawBarcode = true;
    const CardLayout layout = layoutCard(settings, content, [](CardFontRole, double, const QString &) { return QSizeF(); });
    if (!layout.barcodeBox)
        return {};
    const double margin = cmToPt(kRegionMarginCm);
    return layout.barcodeBox->normalized()
        .adjusted(-margin, -margin, margin, margin)
        .intersected(QRectF(QPointF(0, 0), layout.pageSizePt));
}

QStringList decodeCardPicture(const QImage &page, const PrintSettings &settings)
{
    const QSizeF pagePt = cardPageSizePt(settings);
    if (page.isNull() || pagePt.width() <= 0)
        return {};
    const double scale = page.width() / pagePt.width();
    const QRectF regionPt = cardBarcodeRegionPt(settings);
    const QRect region = QRectF(regionPt.topLeft() * scale, regionPt.size() * scale).toAlignedRect() & page.rect();
    if (region.isEmpty())
        return {};
    return BarcodeCheck::decodeBarcodes(page.copy(region));
}

double readBackDpi(const QSizeF &regionPt, int printerDpi)
{
    double dpi = std::clamp(printerDpi, kMinDpi, kMaxDpi);
    const double pixels = regionPt.width() * regionPt.height() * (dpi / 72.0) * (dpi / 72.0);
    if (pixels > double(kMaxReadBackPixels))
        dpi *= std::sqrt(double(kMaxReadBackPixels) / pixels);
    return dpi;
}

QImage renderBarcodeRegion(const QByteArray &pdf, const PrintSettings &settings, int printerDpi)
{
    CardPdfPages card(pdf, QStringLiteral("تعذّر قراءة مستند البطاقة"));
    const QRectF regionPt = cardBarcodeRegionPt(settings);
    if (regionPt.isEmpty())
        return {};
    const double scale = readBackDpi(regionPt.size(), printerDpi) / 72.0;
    // The whole page at that scale is only a frame of reference: the renderer is asked for the
    // region's pixels alone.
    const QSizeF pagePt = card.document().pagePointSize(0);
    const QSize pagePixels = pixelsOf(pagePt, scale);
    const QRect region = QRectF(regionPt.topLeft() * scale, regionPt.size() * scale).toAlignedRect()
        & QRect(QPoint(0, 0), pagePixels);
    if (region.isEmpty())
        return {};
    QPdfDocumentRenderOptions options = printerDots();
    options.setScaledSize(pagePixels);
    options.setScaledClipRect(region);
    QImage image = card.document().render(0, region.size(), options);
    if (image.isNull())
        throw CardPdfError(QStringLiteral("تعذّر تجهيز صفحة البطاقة"));
    return image;
}

void verifyCardBarcode(const QByteArray &pdf, const PrintSettings &settings, const QString &cardNumber, int printerDpi)
{
    const QStringList decoded = BarcodeCheck::decodeBarcodes(renderBarcodeRegion(pdf, settings, printerDpi));
    if (BarcodeCheck::readsAs(decoded, cardNumber))
        return;
    // The decoded texts are the card's own number or fragments of it: no secret.
    qCWarning(lcPrint).noquote() << "[CardPrint] barcode does not read back at" << printerDpi << "dpi; read:"
                                 << (decoded.isEmpty() ? QStringLiteral("nothing") : decoded.join(QStringLiteral(", ")));
    throw CardPdfError(BarcodeCheck::unreadableMessage());
}

QCoro::Task<void> verifyCardBarcodeAsync(QByteArray pdf, PrintSettings settings, QString cardNumber, int printerDpi)
{
    // The worker hands back the refusal's text rather than throwing across threads.
    const QString refusal = co_await QtConcurrent::run([pdf = std::move(pdf), settings = std::move(settings),
                                                        cardNumber = std::move(cardNumber), printerDpi]() -> QString {
        try {
            verifyCardBarcode(pdf, settings, cardNumber, printerDpi);
        } catch (const CardPdfError &error) {
            return error.message();
        }
        return {};
    });
    if (!refusal.isEmpty())
        throw CardPdfError(refusal);
}

void printCardOnPrinter(const QString &printerName, const QByteArray &pdf, const QString &jobName,
                        const QSizeF &pageSizePt)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setPrinterName(printerName);
    if (!printer.isValid() || printer.printerName() != printerName)
        throw CardPdfError(QStringLiteral("الطابعة غير موجودة: %1").arg(printerName));
    prepareCardPrinter(printer, jobName, pageSizePt);
    renderPdfToPrinter(pdf, printer);
    qCDebug(lcPrint) << "print job handed to" << printerName << jobName;
}

QCoro::Task<void> printCardOnPrinterTask(QString printerName, QByteArray pdf, QString jobName, QSizeF pageSizePt,
                                         CardReadBack readBack)
{
    if (readBack) {
        QPrinter printer(QPrinter::HighResolution);
        printer.setPrinterName(printerName);
        if (!printer.isValid() || printer.printerName() != printerName)
            throw CardPdfError(QStringLiteral("الطابعة غير موجودة: %1").arg(printerName));
        co_await readBack(printer.resolution());
    }
    printCardOnPrinter(printerName, pdf, jobName, pageSizePt);
}
