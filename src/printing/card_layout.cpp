#include "printing/card_layout.h"

#include <algorithm>

QRectF rectCmToPt(const QRectF &cm)
{
    return {cmToPt(cm.x()), cmToPt(cm.y()), cmToPt(cm.width()), cmToPt(cm.height())};
}

QRectF rectPtToCm(const QRectF &pt)
{
    return {ptToCm(pt.x()), ptToCm(pt.y()), ptToCm(pt.width()), ptToCm(pt.height())};
}

QStringList cardNameLines(const QString &firstName, const QStringList &selectedNames)
{
    const QString parts = selectedNames.join(QLatin1Char(' '));
    if (selectedNames.size() < 3)
        return {firstName + QLatin1Char(' ') + parts};
    return {firstName, parts};
}

namespace {

// A line shrunk uniformly to `maxWidthPt` when wider, never enlarged.
double fitScale(double naturalWidth, double maxWidthPt)
{
    if (naturalWidth <= maxWidthPt || naturalWidth <= 0)
        return 1.0;
    return maxWidthPt / naturalWidth;
}

} // namespace

CardLayout layoutCard(const PrintSettings &s, const CardContent &content, const CardTextMeasure &measure)
{
    CardLayout layout;
    const double pageW = cmToPt(s.widthCm);
    const double pageH = cmToPt(s.heightCm);
    layout.pageSizePt = {pageW, pageH};

    // Name block: lines stacked from its top with no gap, each as large as it is drawn.
    double y = cmToPt(s.nameTopCm);
    const double nameLeft = cmToPt(s.nameLeftCm);
    const double nameWidth = cmToPt(s.nameWidthCm);
    for (const QString &text : content.nameLines) {
        CardTextBox line;
        line.text = text;
        line.role = CardFontRole::Bold;
        line.fontSizePt = s.nameFontSize;
        line.naturalSizePt = measure(line.role, line.fontSizePt, text);
        line.scale = fitScale(line.naturalSizePt.width(), nameWidth);
        line.box = QRectF(nameLeft, y, line.naturalSizePt.width() * line.scale,
                          line.naturalSizePt.height() * line.scale);
        line.textRect = line.box;
        y += line.box.height();
        layout.nameLines.append(line);
    }

    // Membership number: the box is always the full width W, and as high as the text would be
    // if it were scaled to exactly W; a narrower text keeps its size and sits centred vertically.
    if (!content.groupId.isEmpty()) {
        CardTextBox line;
        line.text = content.groupId;
        line.role = CardFontRole::Medium;
        line.fontSizePt = s.groupFontSize;
        line.naturalSizePt = measure(line.role, line.fontSizePt, content.groupId);
        const double boxW = cmToPt(s.groupWidthCm);
        const double w = line.naturalSizePt.width();
        const double h = line.naturalSizePt.height();
        const double boxH = w > 0 ? boxW * h / w : h;
        line.box = QRectF(cmToPt(s.groupLeftCm), cmToPt(s.groupTopCm), boxW, boxH);
        line.scale = fitScale(w, boxW);
        const double drawnH = h * line.scale;
        line.textRect = QRectF(line.box.left(), line.box.top() + (boxH - drawnH) / 2, w * line.scale, drawnH);
        layout.groupLine = line;
    }

    // Renewal line: natural size, bottom edge above the card's bottom edge; the page clip cuts it.
    if (!content.renewal.isEmpty()) {
        CardTextBox line;
        line.text = content.renewal;
        line.role = CardFontRole::Medium;
        line.fontSizePt = s.renewalFontSize;
        line.naturalSizePt = measure(line.role, line.fontSizePt, content.renewal);
        const QSizeF size = line.naturalSizePt;
        line.box = QRectF(cmToPt(s.renewalLeftCm), pageH - cmToPt(s.renewalBottomCm) - size.height(),
                          size.width(), size.height());
        line.textRect = line.box;
        layout.renewalLine = line;
    }

    // The photo is placed from the card's right edge.
    layout.photoBox = QRectF(pageW - cmToPt(s.photoRightCm) - cmToPt(s.photoWidthCm), cmToPt(s.photoTopCm),
                             cmToPt(s.photoWidthCm), cmToPt(s.photoHeightCm));

    if (content.drawBarcode) {
        const double barH = cmToPt(s.barcodeHeightCm);
        layout.barcodeBox = QRectF(cmToPt(s.barcodeLeftCm), pageH - cmToPt(s.barcodeBottomCm) - barH,
                                   cmToPt(s.barcodeWidthCm), barH);
    }
    return layout;
}

QString cardElementOutsidePage(const CardLayout &layout)
{
    const QRectF page(QPointF(0, 0), layout.pageSizePt);
    // intersects() is false for a box that only touches the page's edge: nothing of it shows.
    const auto outside = [&](const QRectF &box) { return !box.normalized().intersects(page); };
    for (const CardTextBox &line : layout.nameLines) {
        if (outside(line.box))
            return QStringLiteral("الاسم");
    }
    if (layout.groupLine && outside(layout.groupLine->box))
        return QStringLiteral("رقم العضوية");
    if (layout.renewalLine && outside(layout.renewalLine->box))
        return QStringLiteral("تاريخ التجديد");
    if (outside(layout.photoBox))
        return QStringLiteral("الصورة");
    if (layout.barcodeBox && outside(*layout.barcodeBox))
        return QStringLiteral("الباركود");
    return {};
}

QRectF coverRect(const QSizeF &imageSize, const QRectF &box)
{
    if (imageSize.isEmpty())
        return box;
    const double scale = std::max(box.width() / imageSize.width(), box.height() / imageSize.height());
    const QSizeF size = imageSize * scale;
    return QRectF(box.center().x() - size.width() / 2, box.center().y() - size.height() / 2, size.width(),
                  size.height());
}
