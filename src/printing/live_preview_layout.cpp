#include "printing/live_preview_layout.h"

#include <cmath>

namespace {

// Module patterns of the imitation barcode, by digit. Not Code 128: the sketch only has to look
// like a barcode of the right size; the real one is in the PDF.
constexpr std::array<std::array<bool, 4>, 10> kDigitPatterns = {{
    {true, false, true, false},  // 0: 1010
    {true, true, false, false},  // 1: 1100
    {false, true, true, false},  // 2: 0110
    {true, false, false, true},  // 3: 1001
    {false, true, false, true},  // 4: 0101
    {false, false, true, true},  // 5: 0011
    {true, true, true, false},   // 6: 1110
    {true, false, true, true},   // 7: 1011
    {false, true, true, true},   // 8: 0111
    {true, true, false, true},   // 9: 1101
}};

// A text in a box `widthPx` wide at (left, top): shrunk to the width when wider, never enlarged,
// flush with the box's left edge and centred vertically in it (the box is as high as the text).
PreviewText fittedText(const QString &text, double sizePx, bool bold, double left, double top, double widthPx,
                       const PreviewTextMeasure &measure)
{
    PreviewText t;
    t.text = text;
    t.sizePx = sizePx;
    t.bold = bold;
    t.naturalSize = measure(sizePx, bold, text);
    const double width = std::max(0.0, widthPx);
    if (t.naturalSize.width() > width && t.naturalSize.width() > 0)
        t.scale = width / t.naturalSize.width();
    const QSizeF drawn = t.naturalSize * t.scale;
    t.box = QRectF(left, top, width, drawn.height());
    t.textRect = QRectF(QPointF(left, top + (t.box.height() - drawn.height()) / 2), drawn);
    return t;
}

} // namespace

std::array<bool, 4> previewBarcodePattern(QChar character)
{
    const char16_t u = character.unicode();
    const int digit = (u >= u'0' && u <= u'9') ? int(u - u'0') : 0;
    return kDigitPatterns[std::size_t(((digit % 10) + 10) % 10)];
}

std::vector<bool> PreviewBarcodePainter::modules() const
{
    std::vector<bool> sequence;
    sequence.reserve(std::size_t(1 + data.size() * 5));
    sequence.push_back(false);
    for (const QChar c : data) {
        const auto pattern = previewBarcodePattern(c);
        sequence.insert(sequence.end(), pattern.begin(), pattern.end());
        sequence.push_back(false);
    }
    return sequence;
}

QList<QRectF> PreviewBarcodePainter::bars() const
{
    QList<QRectF> rects;
    // x advances module by module from the start, as the painter walks it, so each bar lands
    // exactly where a drawn pattern would put it.
    double x = barWidth;
    for (const QChar c : data) {
        for (const bool bar : previewBarcodePattern(c)) {
            if (bar)
                rects.append(QRectF(QPointF(x, 0), QPointF(x + barWidth, barHeight)));
            x += barWidth;
        }
        x += barWidth;
    }
    return rects;
}

double PreviewBarcodePainter::patternWidth() const
{
    return barWidth * double(1 + data.size() * 5);
}

QString previewGroupIdText(const PrintSettings &settings, const QString &language)
{
    const bool arabic = language == QLatin1String("ar");
    QStringList parts;
    if (settings.showGroupDefault)
        parts << (arabic ? QStringLiteral("افتراضي") : QStringLiteral("Default"));
    if (settings.showGroupCategory)
        parts << (arabic ? QStringLiteral("فئة") : QStringLiteral("Category"));
    if (settings.showGroupMembership)
        parts << (arabic ? QStringLiteral("عضوية") : QStringLiteral("Membership"));
    if (settings.showGroupPower)
        parts << QStringLiteral("05");
    if (parts.isEmpty())
        return {};
    return QStringLiteral("ID:") + parts.join(QLatin1Char('-'));
}

QRectF previewCardBox(const PrintSettings &settings, const QSizeF &areaSize)
{
    const double W = areaSize.width();
    const double H = areaSize.height();
    // A stored layout can hold anything; a card without a positive size has no box to draw.
    if (!(settings.widthCm > 0) || !(settings.heightCm > 0) || !std::isfinite(settings.widthCm)
        || !std::isfinite(settings.heightCm) || !(W > 0) || !(H > 0))
        return {};
    const double aspect = settings.widthCm / settings.heightCm;
    const double h = W / aspect;
    const QSizeF size = h > H ? QSizeF(W * H / h, H) : QSizeF(W, h);
    return QRectF(QPointF((W - size.width()) / 2, (H - size.height()) / 2), size);
}

LivePreviewLayout layoutLivePreview(const PrintSettings &s, const QSizeF &areaSize, const QString &language,
                                    const PreviewTextMeasure &measure)
{
    LivePreviewLayout layout;
    layout.cardBox = previewCardBox(s, areaSize);
    const double boxHeight = layout.cardBox.height();

    // Photo: the right distance becomes a left one from the card's width at the sketch's scale,
    // not from the fitted box, so the photo keeps its place whatever the panel's size.
    const double photoWidth = previewPx(s.photoWidthCm);
    layout.photo.box = QRectF(previewPx(s.widthCm) - previewPx(s.photoRightCm) - photoWidth, previewPx(s.photoTopCm),
                              photoWidth, previewPx(s.photoHeightCm));
    const double iconSize = 0.3 * photoWidth;
    PreviewText &label = layout.photo.label;
    label.text = kPreviewPhotoLabel;
    label.sizePx = 0.12 * photoWidth;
    label.naturalSize = measure(label.sizePx, false, label.text);
    const double columnHeight = iconSize + 2 + label.naturalSize.height();
    const QPointF centre = layout.photo.box.center();
    const double columnTop = centre.y() - columnHeight / 2;
    layout.photo.iconRect = QRectF(centre.x() - iconSize / 2, columnTop, iconSize, iconSize);
    label.textRect = QRectF(QPointF(centre.x() - label.naturalSize.width() / 2, columnTop + iconSize + 2),
                            label.naturalSize);
    label.box = label.textRect;

    layout.name = fittedText(kPreviewSampleName, s.nameFontSize, true, previewPx(s.nameLeftCm), previewPx(s.nameTopCm),
                             previewPx(s.nameWidthCm), measure);
    layout.groupId = fittedText(previewGroupIdText(s, language), s.groupFontSize, false, previewPx(s.groupLeftCm),
                                previewPx(s.groupTopCm), previewPx(s.groupWidthCm), measure);

    PreviewText &renewal = layout.renewal;
    renewal.text = kPreviewSampleRenewal;
    renewal.sizePx = s.renewalFontSize;
    renewal.naturalSize = measure(renewal.sizePx, false, renewal.text);
    const double renewalBottom = boxHeight - previewPx(s.renewalBottomCm);
    renewal.textRect = QRectF(QPointF(previewPx(s.renewalLeftCm), renewalBottom - renewal.naturalSize.height()),
                              renewal.naturalSize);
    renewal.box = renewal.textRect;

    if (s.showBarcode) {
        PreviewBarcode barcode;
        const double width = previewPx(s.barcodeWidthCm);
        const double height = previewPx(s.barcodeHeightCm);
        barcode.box = QRectF(previewPx(s.barcodeLeftCm), boxHeight - previewPx(s.barcodeBottomCm) - height, width, height);
        barcode.painter.data = kPreviewBarcodeData;
        barcode.painter.barWidth = width / kPreviewModuleDivisor;
        barcode.painter.barHeight = height;
        layout.barcode = barcode;
    }
    return layout;
}
