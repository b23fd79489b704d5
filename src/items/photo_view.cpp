/*
 * Setters store a changed picture or radius, notify and schedule a repaint; paint() then scales
 * the picture over the whole item through a rounded clip.
 */
#include "items/photo_view.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

PhotoView::PhotoView(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void PhotoView::setImage(const QImage &image)
{
    // QImage compares by content, so an equal copy causes no signal or repaint.
    if (m_image == image)
        return;
    m_image = image;
    Q_EMIT imageChanged();
    update();
}

void PhotoView::setRadius(qreal radius)
{
    if (qFuzzyCompare(m_radius, radius))
        return;
    m_radius = radius;
    Q_EMIT radiusChanged();
    update();
}

QRectF PhotoView::coverRect(QSizeF imageSize, const QRectF &area)
{
    if (imageSize.isEmpty() || area.isEmpty())
        return {};
    // The larger ratio leaves no gap: 400x200 in 100x100 takes 0.5, not 0.25, giving 200x100 with
    // 50 cut left and right.
    const qreal scale = std::max(area.width() / imageSize.width(), area.height() / imageSize.height());
    const QSizeF drawn = imageSize * scale;
    return {area.center() - QPointF(drawn.width() / 2, drawn.height() / 2), drawn};
}

void PhotoView::paint(QPainter *painter)
{
    if (m_image.isNull())
        return;
    const QRectF area = boundingRect();
    painter->setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    QPainterPath corners;
    corners.addRoundedRect(area, m_radius, m_radius);
    // This clip also cuts the overhang from coverRect().
    painter->setClipPath(corners);
    painter->drawImage(coverRect(m_image.size(), area), m_image);
}
