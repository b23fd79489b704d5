#include "items/live_card_preview_item.h"


#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QQuickWindow>
#include <QTextOption>

#include <cmath>

namespace {

// Texts are measured and drawn from one unhinted font at this pixel size and scaled, so the
// fractional sizes of the layout (a 10.07 px label, a name shrunk to fit) come out exactly.
constexpr double kReferencePx = 100;

const QColor kTextColor(0, 0, 0, 222);          // 87 % black
const QColor kCardOutline(0xE0, 0xE0, 0xE0);    // light grey
const QColor kPhotoFill(0xE0, 0xE0, 0xE0);
const QColor kPhotoOutline(0x9E, 0x9E, 0x9E);   // grey
const QColor kPhotoInk(0x9E, 0x9E, 0x9E);
constexpr double kCardRadius = 4;
constexpr double kPhotoRadius = 2;

QFont referenceFont(bool bold)
{
    QFont font = QGuiApplication::font();
    font.setPixelSize(int(kReferencePx));
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setKerning(true);
    font.setWeight(bold ? QFont::Bold : QFont::Normal);
    return font;
}

struct ReferenceFonts
{
    QFont normal = referenceFont(false);
    QFont bold = referenceFont(true);
    QFontMetricsF normalMetrics{normal};
    QFontMetricsF boldMetrics{bold};
};

const ReferenceFonts &referenceFonts()
{
    static const ReferenceFonts fonts;
    return fonts;
}

// The screen's paragraph direction is right to left; it orders the runs of a mixed text (the
// Arabic membership sample with its Latin prefix and digits), while the text stays flush with the
// left edge of its place.
void drawPreviewText(QPainter *p, const PreviewText &t, const QColor &colour)
{
    if (t.text.isEmpty() || t.scale <= 0 || t.sizePx <= 0)
        return;
    const ReferenceFonts &fonts = referenceFonts();
    const double factor = t.sizePx * t.scale / kReferencePx;
    p->save();
    p->translate(t.textRect.topLeft());
    p->scale(factor, factor);
    p->setFont(t.bold ? fonts.bold : fonts.normal);
    p->setPen(colour);
    QTextOption option(Qt::AlignLeft | Qt::AlignAbsolute | Qt::AlignTop);
    option.setTextDirection(Qt::RightToLeft);
    option.setWrapMode(QTextOption::NoWrap);
    const QFontMetricsF &metrics = t.bold ? fonts.boldMetrics : fonts.normalMetrics;
    // A little slack so no glyph is cut at the right edge; the text is flush left anyway.
    p->drawText(QRectF(0, 0, metrics.horizontalAdvance(t.text) + 4, metrics.height()), t.text, option);
    p->restore();
}

// A person as the placeholder shows it: a head and rounded shoulders inside `r`.
void drawPersonIcon(QPainter *p, const QRectF &r, const QColor &colour)
{
    if (r.width() <= 0)
        return;
    const double s = r.width();
    QPainterPath person;
    person.addEllipse(QPointF(r.x() + s * 0.5, r.y() + s * 0.33), s * 0.17, s * 0.17);
    QPainterPath shoulders;
    shoulders.addRoundedRect(QRectF(r.x() + s * 0.17, r.y() + s * 0.58, s * 0.66, s * 0.25), s * 0.12, s * 0.12);
    person = person.united(shoulders);
    p->fillPath(person, colour);
}

} // namespace

LiveCardPreviewItem::LiveCardPreviewItem(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    setFlag(ItemHasContents, true);
    connect(&m_renderer, &LiveCardRenderer::rendered, this, [this](const QImage &image, const QString &error) {
        m_realImage = image;
        setRenderError(error);
        update();
        Q_EMIT realCardRendered();
    });
}

PreviewTextMeasure LiveCardPreviewItem::textMeasure()
{
    return [](double sizePx, bool bold, const QString &text) {
        const ReferenceFonts &fonts = referenceFonts();
        const QFontMetricsF &metrics = bold ? fonts.boldMetrics : fonts.normalMetrics;
        const double factor = sizePx / kReferencePx;
        return QSizeF(metrics.horizontalAdvance(text) * factor, metrics.height() * factor);
    };
}

void LiveCardPreviewItem::setSettings(const PrintSettings &settings)
{
    if (m_settings == settings)
        return;
    m_settings = settings;
    invalidate(true);
    Q_EMIT settingsChanged();
}

void LiveCardPreviewItem::setLanguage(const QString &language)
{
    if (m_language == language)
        return;
    m_language = language;
    invalidate(true);
    Q_EMIT languageChanged();
}

void LiveCardPreviewItem::setRealRendering(bool on)
{
    if (m_realRendering == on)
        return;
    m_realRendering = on;
    invalidate(true);
    Q_EMIT realRenderingChanged();
}

void LiveCardPreviewItem::setRenderScale(double scale)
{
    if (m_renderScale == scale)
        return;
    m_renderScale = scale;
    invalidate(true);
}

void LiveCardPreviewItem::invalidate(bool realViewToo)
{
    m_layoutDirty = true;
    m_realDirty = m_realDirty || realViewToo;
    polish();
    update();
}

void LiveCardPreviewItem::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size())
        invalidate(true);
}

void LiveCardPreviewItem::itemChange(ItemChange change, const ItemChangeData &value)
{
    QQuickPaintedItem::itemChange(change, value);
    if (change == ItemDevicePixelRatioHasChanged || change == ItemSceneChange)
        invalidate(true);
}

void LiveCardPreviewItem::updatePolish()
{
    prepareFrame();
}

void LiveCardPreviewItem::setRenderError(const QString &error)
{
    if (m_renderError == error)
        return;
    m_renderError = error;
    Q_EMIT renderErrorChanged();
}

void LiveCardPreviewItem::prepareFrame()
{
    if (m_layoutDirty) {
        const QRectF oldBox = m_layout.cardBox;
        m_layout = layoutLivePreview(m_settings, size(), m_language, textMeasure());
        m_layoutDirty = false;
        if (m_layout.barcode) {
            const PreviewBarcode &barcode = *m_layout.barcode;
            if (!m_barPainter || barcode.painter.shouldRepaint(*m_barPainter) || barcode.box.size() != m_barBoxSize) {
                m_barRects = barcode.painter.bars();
                m_barBoxSize = barcode.box.size();
            }
            m_barPainter = barcode.painter;
        } else {
            m_barPainter.reset();
            m_barRects.clear();
            m_barBoxSize = {};
        }
        if (oldBox != m_layout.cardBox)
            Q_EMIT cardBoxChanged();
    }

    if (m_realRendering && m_realDirty) {
        m_realDirty = false;
        double scale = m_renderScale;
        if (scale <= 0)
            scale = window() ? window()->effectiveDevicePixelRatio() : 1.0;
        const QSize pixels(int(std::ceil(m_layout.cardBox.width() * scale)),
                           int(std::ceil(m_layout.cardBox.height() * scale)));
        if (pixels.isEmpty()) {
            m_realImage = {};
            setRenderError({});
            return;
        }
        // Until the new card arrives the previous one stays on show, stretched to the new box.
        m_renderer.request(m_settings, m_language, pixels);
    }
}

void LiveCardPreviewItem::paintCardFrame(QPainter *p, double scale)
{
    const QRectF box = m_layout.cardBox;
    // Soft shadow, 2 px down, about 8 px of blur: a few widening rounded rectangles at low
    // opacity add up to 10 % black under the card and fade out around it. Drawn once per card
    // size; a drag that does not change the card's size only blits it.
    constexpr double kSpread = 4;
    const QSize pixels(int(std::ceil((box.width() + 2 * kSpread) * scale)),
                       int(std::ceil((box.height() + 2 * kSpread) * scale)));
    if (m_shadow.size() != pixels || m_shadowFor != box.size() || m_shadow.devicePixelRatio() != scale) {
        m_shadow = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        m_shadow.setDevicePixelRatio(scale);
        m_shadow.fill(Qt::transparent);
        QPainter sp(&m_shadow);
        sp.setRenderHint(QPainter::Antialiasing);
        sp.setPen(Qt::NoPen);
        sp.setBrush(QColor(0, 0, 0, 4));
        const QRectF local(QPointF(kSpread, kSpread), box.size());
        constexpr int kSteps = 8;
        for (int i = kSteps; i >= 1; --i) {
            const double grow = i * 0.5;
            sp.drawRoundedRect(local.adjusted(-grow, -grow, grow, grow), kCardRadius + grow, kCardRadius + grow);
        }
        m_shadowFor = box.size();
    }
    p->drawImage(box.topLeft() + QPointF(-kSpread, 2 - kSpread), m_shadow);
}

void LiveCardPreviewItem::paintSketch(QPainter *lp) const
{
    // Photo placeholder.
    lp->setPen(QPen(kPhotoOutline, 0.5));
    lp->setBrush(kPhotoFill);
    lp->drawRoundedRect(m_layout.photo.box, kPhotoRadius, kPhotoRadius);
    drawPersonIcon(lp, m_layout.photo.iconRect, kPhotoInk);
    drawPreviewText(lp, m_layout.photo.label, kPhotoInk);

    drawPreviewText(lp, m_layout.name, kTextColor);
    drawPreviewText(lp, m_layout.groupId, kTextColor);
    drawPreviewText(lp, m_layout.renewal, kTextColor);

    if (m_layout.barcode) {
        // Bars are not clipped to their box; only the card's outline cuts them.
        const QPointF origin = m_layout.barcode->box.topLeft();
        for (const QRectF &bar : m_barRects)
            lp->fillRect(bar.translated(origin), Qt::black);
    }
}

void LiveCardPreviewItem::paint(QPainter *painter)
{
    const QRectF box = m_layout.cardBox;
    if (box.isEmpty())
        return;
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::TextAntialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    // The card is drawn into a layer of its own and cut to its rounded outline with anti-aliased
    // edges (a clip path on the raster engine would leave the corners jagged).
    const double scale = std::max(1.0, std::abs(painter->deviceTransform().m11()));
    paintCardFrame(painter, scale);
    const QSize pixels(int(std::ceil(box.width() * scale)), int(std::ceil(box.height() * scale)));
    if (m_layer.size() != pixels)
        m_layer = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    m_layer.setDevicePixelRatio(scale);
    m_layer.fill(Qt::white);
    {
        QPainter lp(&m_layer);
        lp.setRenderHint(QPainter::Antialiasing);
        lp.setRenderHint(QPainter::TextAntialiasing);
        lp.setRenderHint(QPainter::SmoothPixmapTransform);
        if (m_realRendering) {
            if (!m_realImage.isNull())
                lp.drawImage(QRectF(QPointF(0, 0), box.size()), m_realImage);
        } else {
            paintSketch(&lp);
        }
        const QRectF local(QPointF(0, 0), box.size());
        QPainterPath outside;
        outside.setFillRule(Qt::OddEvenFill);
        outside.addRect(local.adjusted(-1, -1, 1, 1));
        outside.addRoundedRect(local, kCardRadius, kCardRadius);
        lp.setCompositionMode(QPainter::CompositionMode_DestinationOut);
        lp.fillPath(outside, Qt::black);
    }
    painter->drawImage(box.topLeft(), m_layer);

    painter->setPen(QPen(kCardOutline, 1));
    painter->setBrush(Qt::NoBrush);
    painter->drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), kCardRadius - 0.5, kCardRadius - 0.5);

    if (m_realRendering && !m_renderError.isEmpty()) {
        // The reason stands where the card would be, as the print preview does with a failure.
        QFont font = QGuiApplication::font();
        font.setPixelSize(13);
        painter->setFont(font);
        painter->setPen(QColor(0xC6, 0x28, 0x28));
        QTextOption option(Qt::AlignCenter);
        option.setTextDirection(Qt::RightToLeft);
        option.setWrapMode(QTextOption::WordWrap);
        painter->drawText(box.adjusted(8, 8, -8, -8), m_renderError, option);
    }
}
