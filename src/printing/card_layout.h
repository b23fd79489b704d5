#pragma once

#include "data/models/print_settings_model.h"

#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// Points per centimetre of the PDF page (72 / 2.54).
inline constexpr double kPointsPerCm = 72.0 / 2.54;

[[nodiscard]] constexpr double cmToPt(double cm) { return cm * kPointsPerCm; }
[[nodiscard]] constexpr double ptToCm(double pt) { return pt / kPointsPerCm; }
[[nodiscard]] QRectF rectCmToPt(const QRectF &cm);
[[nodiscard]] QRectF rectPtToCm(const QRectF &pt);

enum class CardFontRole { Bold, Medium };

// Natural size in points of one unwrapped line of text in the given font and size.
using CardTextMeasure = std::function<QSizeF(CardFontRole role, double sizePt, const QString &text)>;

// One line of text on the card. `box` is the element's box; the text is drawn with its top-left
// corner at textRect.topLeft(), scaled by `scale` (1 or less) from `naturalSizePt`.
struct CardTextBox
{
    QString text;
    CardFontRole role = CardFontRole::Medium;
    double fontSizePt = 0;
    QSizeF naturalSizePt;
    double scale = 1;
    QRectF box;
    QRectF textRect;
};

// Every element of one card, in points from the page's top-left corner, in drawing order.
struct CardLayout
{
    QSizeF pageSizePt;
    QList<CardTextBox> nameLines;
    std::optional<CardTextBox> groupLine;
    std::optional<CardTextBox> renewalLine;
    QRectF photoBox;
    std::optional<QRectF> barcodeBox;
};

// What goes on the card once the texts are composed.
struct CardContent
{
    QStringList nameLines;
    QString groupId;
    QString renewal;
    bool drawBarcode = false;
};

// The name block's lines: the first name and the selected parts on one line while fewer than
// three parts are selected, else the first name alone and the parts on a second line.
[[nodiscard]] QStringList cardNameLines(const QString &firstName, const QStringList &selectedNames);

// The pure placement of every element: no drawing, only the settings, the texts and their
// natural sizes. The writer draws exactly these boxes.
[[nodiscard]] CardLayout layoutCard(const PrintSettings &settings, const CardContent &content,
                                    const CardTextMeasure &measure);

// The first element of `layout` with no part on its page, named as the admin knows it ("الاسم",
// "الصورة", ...); empty when every element drawn has some part on the card. Such an element is a
// layout mistake (a position beyond the card's edge), not a card to print without it.
[[nodiscard]] QString cardElementOutsidePage(const CardLayout &layout);

// Where an image of `imageSize` goes so that it covers `box`: scaled uniformly by the smallest
// factor at which both sides reach the box, centred on it (the overflow is clipped by the writer).
[[nodiscard]] QRectF coverRect(const QSizeF &imageSize, const QRectF &box);
