// The card document with arbitrary print settings (every length and font size, including zero,
// negative, huge, infinite and NaN values, which a hand-edited settings store can hold) and
// arbitrary texts. For every input:
//  - the writer gives a PDF or throws CardPdfError with its Arabic message; nothing else;
//  - with settings in the layout editor's ranges (checkLayoutRanges), every element with some
//    part on the card and, when a barcode is drawn, a number of digits, it gives a PDF;
//  - the layout is measured only for settings in those ranges (otherwise CardPdfError with the
//    range problem), and then the placed texts never come out wider than their boxes, are never
//    enlarged or mirrored, and the photo box is placed from the card's right edge.
#include "printing/card_font.h"
#include "printing/card_pdf_error.h"
#include "printing/card_pdf_writer.h"
#include "printing/asset_path.h"
#include "printing/layout_validation.h"
#include "support/fuzz_check.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <QBuffer>
#include <QImage>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

std::shared_ptr<const CardFont> g_bold;
std::shared_ptr<const CardFont> g_medium;
QByteArray g_photo;

double nextLength(FuzzedDataProvider &input)
{
    switch (input.ConsumeIntegralInRange<int>(0, 7)) {
    case 0:
        return std::numeric_limits<double>::quiet_NaN();
    case 1:
        return input.ConsumeBool() ? std::numeric_limits<double>::infinity() : -std::numeric_limits<double>::infinity();
    case 2:
        return input.ConsumeFloatingPoint<double>(); // anything, 1e300 and 1e-300 included
    case 3:
        return 0.0;
    default:
        return input.ConsumeFloatingPointInRange<double>(-10.0, 20.0);
    }
}

QString nextText(FuzzedDataProvider &input, size_t maxBytes)
{
    return QString::fromUtf8(QByteArray::fromStdString(input.ConsumeRandomLengthString(maxBytes)));
}

void checkLayout(const CardLayout &layout, const PrintSettings &s, const CardContent &content)
{
    FUZZ_CHECK(layout.nameLines.size() == content.nameLines.size(), QString());
    const double nameWidth = cmToPt(s.nameWidthCm);
    for (const CardTextBox &line : layout.nameLines) {
        const QString seen = QStringLiteral("name line %1: scale %2, drawn width %3, box width %4")
                                 .arg(line.text)
                                 .arg(line.scale)
                                 .arg(line.textRect.width())
                                 .arg(nameWidth);
        FUZZ_CHECK(line.scale > 0 && line.scale <= 1, seen);
        FUZZ_CHECK(line.textRect.width() <= nameWidth * (1 + 1e-9) + 1e-9, seen);
    }
    if (layout.groupLine) {
        const CardTextBox &line = *layout.groupLine;
        const QString seen = QStringLiteral("group line %1: scale %2, drawn width %3, box width %4")
                                 .arg(line.text)
                                 .arg(line.scale)
                                 .arg(line.textRect.width())
                                 .arg(line.box.width());
        FUZZ_CHECK(line.scale > 0 && line.scale <= 1, seen);
        FUZZ_CHECK(line.textRect.width() <= line.box.width() * (1 + 1e-9) + 1e-9, seen);
    }
    const double pageW = cmToPt(s.widthCm);
    const double photoRight = pageW - cmToPt(s.photoRightCm);
    if (std::isfinite(photoRight) && std::isfinite(s.photoWidthCm) && std::abs(photoRight) < 1e12
        && std::abs(s.photoWidthCm) < 1e12) {
        const double slack = 1e-9 * std::max({1.0, std::abs(pageW), std::abs(photoRight), cmToPt(std::abs(s.photoWidthCm))});
        FUZZ_CHECK(std::abs(layout.photoBox.right() - photoRight) <= slack,
                   QStringLiteral("photo box right %1, expected %2").arg(layout.photoBox.right()).arg(photoRight));
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    ensureGuiApplication();
    g_bold = CardFont::load(resolveAssetPath(PrintSettings::boldFontPath()));
    g_medium = CardFont::load(resolveAssetPath(PrintSettings::mediumFontPath()));
    QImage image(24, 24, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QBuffer buffer(&g_photo);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "JPEG"))
        fuzzFail("image.save", __FILE__, __LINE__, QStringLiteral("no JPEG writer"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider input(data, size);
    PrintSettings s;
    for (double *length : {&s.widthCm, &s.heightCm, &s.photoWidthCm, &s.photoHeightCm, &s.nameWidthCm, &s.groupWidthCm,
                           &s.barcodeWidthCm, &s.barcodeHeightCm, &s.photoTopCm, &s.photoRightCm, &s.nameTopCm,
                           &s.nameLeftCm, &s.groupTopCm, &s.groupLeftCm, &s.renewalBottomCm, &s.renewalLeftCm,
                           &s.barcodeBottomCm, &s.barcodeLeftCm})
        *length = nextLength(input);
    for (double *fontSize : {&s.nameFontSize, &s.groupFontSize, &s.renewalFontSize})
        *fontSize = nextLength(input) * 2;
    s.dpi = input.ConsumeBool() ? input.ConsumeIntegral<int>() : input.ConsumeIntegralInRange<int>(100, 1300);
    s.defaultLanguage = nextText(input, 4);

    CardContent content;
    const int lines = input.ConsumeIntegralInRange<int>(0, 2);
    for (int i = 0; i < lines; ++i)
        content.nameLines << nextText(input, 60);
    content.groupId = nextText(input, 40);
    content.renewal = nextText(input, 40);
    content.drawBarcode = input.ConsumeBool();

    CardPdfJob job;
    job.settings = s;
    job.content = content;
    job.cardNumber = nextText(input, 24);
    job.photoBytes = g_photo;
    job.boldFont = g_bold;
    job.mediumFont = g_medium;

    // The layout is measured exactly when the writer would draw its sizes; nothing else reaches
    // Pango and cairo.
    const LayoutRangeProblem rangeProblem = checkLayoutRanges(s);
    bool onTheCard = false;
    try {
        const CardLayout layout = measureCardLayout(job);
        FUZZ_CHECK(rangeProblem.ok(), QStringLiteral("measured despite: %1").arg(rangeProblem.message));
        checkLayout(layout, s, content);
        onTheCard = cardElementOutsidePage(layout).isEmpty();
    } catch (const CardPdfError &error) {
        FUZZ_CHECK(!rangeProblem.ok() && error.message().contains(rangeProblem.message), error.message());
    }

    const bool acceptable = rangeProblem.ok() && onTheCard
        && (!content.drawBarcode || cardNumberPrintProblem(job.cardNumber).isEmpty());
    try {
        const QByteArray pdf = writeCardPdf(job);
        FUZZ_CHECK(acceptable, QStringLiteral("drew a card it should have refused"));
        FUZZ_CHECK(pdf.startsWith("%PDF-") && pdf.contains("%%EOF"), QString::number(pdf.size()));
    } catch (const CardPdfError &error) {
        FUZZ_CHECK(!acceptable, QStringLiteral("acceptable settings refused: %1").arg(error.message()));
        FUZZ_CHECK(!error.message().isEmpty(), QString());
    }
    return 0;
}
