/*
 * Draws a QImage as one textured scene-graph node stretched over the item. setImage stores the
 * picture and marks the texture stale; updatePaintNode, run by the scene graph after update(),
 * uploads it only then, so a resize just changes the node's rectangle.
 */
#include "items/picture_item.h"

#include <QQuickWindow>
#include <QSGImageNode>

PictureItem::PictureItem(QQuickItem *parent)
    : QQuickItem(parent)
{
    setFlag(ItemHasContents, true);
}

void PictureItem::setImage(const QImage &image)
{
    // Cache keys compare identity, not pixels: an equal picture built separately is uploaded
    // again, while two null images match and emit nothing.
    if (m_image.cacheKey() == image.cacheKey())
        return;
    m_image = image;
    m_textureDirty = true;
    Q_EMIT imageChanged();
    update();
}

QSGNode *PictureItem::updatePaintNode(QSGNode *oldNode, UpdatePaintNodeData *)
{
    auto *node = static_cast<QSGImageNode *>(oldNode);
    if (m_image.isNull() || width() <= 0 || height() <= 0) {
        delete node;
        return nullptr;
    }
    if (!node) {
        node = window()->createImageNode();
        node->setOwnsTexture(true);
        // A new node has no texture yet, so the upload must run even for an unchanged picture.
        m_textureDirty = true;
    }
    if (m_textureDirty) {
        // The node owns its texture and deletes the one it replaces.
        node->setTexture(window()->createTextureFromImage(m_image));
        m_textureDirty = false;
    }
    node->setFiltering(smooth() ? QSGTexture::Linear : QSGTexture::Nearest);
    node->setMipmapFiltering(QSGTexture::None);
    node->setRect(boundingRect());
    node->setSourceRect(QRectF(QPointF(0, 0), m_image.size()));
    return node;
}

void PictureItem::releaseResources()
{
    // The window's scene graph is going; the next paint node makes its texture anew.
    m_textureDirty = true;
}

void PictureItem::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    // The node's rectangle is in item coordinates, so a plain move needs no update.
    if (newGeometry.size() != oldGeometry.size())
        update();
}
