#pragma once

#include "data/models/print_settings_model.h"

#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <array>
#include <functional>
#include <optional>
#include <vector>

// The layout editor's live sketch of the card: where everything goes, with no drawing. The sketch
// has a scale of its own and fixed sample texts; it is not the PDF (see live_card_rendering.h for
// that). Positions of the elements are in logical pixels from the card box's top-left corner.

// Logical pixels per centimetre of the sketch. Deliberately this rounded value and not 96 / 2.54:
// the editor has always drawn at it, and admins judge their layouts by it.
inline constexpr double kPreviewPxPerCm = 37.795;
// The imitation barcode's module width is the box width over this, although 61 modules are drawn,
// so the bars run past the box on the right as they always have.
inline constexpr int kPreviewModuleDivisor = 49;
// The preview panel of the editor and the margin inside it; the card box gets what is left.
inline constexpr double kPreviewPanelWidthPx = 340;
inline constexpr double kPreviewPanelMarginPx = 16;

[[nodiscard]] constexpr double previewPx(double cm) { return cm * kPreviewPxPerCm; }

// Natural size in logical pixels of one unwrapped line of text at `sizePx`, bold or normal.
using PreviewTextMeasure = std::function<QSizeF(double sizePx, bool bold, const QString &text)>;

// One sample text. `box` is its element box (for the name and the membership number the box is
// the row's full width and as high as the drawn text); the text is drawn with its top-left corner
// at textRect.topLeft(), at `sizePx` × `scale` (scale 1 or less: shrunk to fit, never enlarged).
struct PreviewText
{
    QString text;
    double sizePx = 0;
    bool bold = false;
    QSizeF naturalSize;
    double scale = 1;
    QRectF box;
    QRectF textRect;
};

struct PreviewPhoto
{
    QRectF box;
    // Person icon and the word "صورة" below it, 2 px apart, centred in the box as one column.
    QRectF iconRect;
    PreviewText label;
};

// What the on-screen barcode painter is given: the digit text, one module's width and the bar
// height. Two painters compare by barWidth only (see shouldRepaint).
struct PreviewBarcodePainter
{
    QString data;
    double barWidth = 0;
    double barHeight = 0;

    // Whether a new painter must draw its bars again over what `previous` drew. Only the module
    // width counts; a change of height alone resizes the box, which redraws anyway. Two NaN widths
    // count as different.
    [[nodiscard]] bool shouldRepaint(const PreviewBarcodePainter &previous) const
    {
        return !(previous.barWidth == barWidth);
    }

    // The modules from the box's left edge: one empty module, then four per character, each group
    // followed by one empty module (the last one included). true = bar.
    [[nodiscard]] std::vector<bool> modules() const;
    // The filled rectangles in the barcode box's coordinates, one per bar module (adjacent bar
    // modules stay separate rectangles). Not clipped to the box.
    [[nodiscard]] QList<QRectF> bars() const;
    // Where the drawn pattern ends, from the box's left edge.
    [[nodiscard]] double patternWidth() const;
};

struct PreviewBarcode
{
    QRectF box;
    PreviewBarcodePainter painter;
};

// The sketch of one card.
struct LivePreviewLayout
{
    // The card box in the area's coordinates: the card's aspect fitted into the area and centred.
    // Empty when the card has no positive, finite size.
    QRectF cardBox;
    // The elements in drawing order (later on top), in card-box coordinates.
    PreviewPhoto photo;
    PreviewText name;
    PreviewText groupId;
    PreviewText renewal;
    std::optional<PreviewBarcode> barcode;
};

// The sample texts of the sketch.
inline const QString kPreviewSampleName = QStringLiteral("Zafir Qandil");
inline const QString kPreviewSampleRenewal = QStringLiteral("Valid till : 05 / 2026");
inline const QString kPreviewBarcodeData = QStringLiteral("123456789012");
inline const QString kPreviewPhotoLabel = QStringLiteral("صورة");

// The four-module pattern of one character: its digit value (0 for a non-digit) modulo 10.
[[nodiscard]] std::array<bool, 4> previewBarcodePattern(QChar character);

// The sample membership number in `language` ("ar", anything else is English) from the four
// component switches: "ID:" and the parts joined with "-", or "" when all are off.
[[nodiscard]] QString previewGroupIdText(const PrintSettings &settings, const QString &language);

// The card box for an area of `areaSize`, centred in it.
[[nodiscard]] QRectF previewCardBox(const PrintSettings &settings, const QSizeF &areaSize);

// The whole sketch for `settings` in an area of `areaSize` (the panel's size less its margins).
[[nodiscard]] LivePreviewLayout layoutLivePreview(const PrintSettings &settings, const QSizeF &areaSize,
                                                  const QString &language, const PreviewTextMeasure &measure);
