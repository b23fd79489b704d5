#pragma once

#include <QImage>
#include <QQuickItem>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

// A picture the program already holds (a QImage), stretched over the whole item, drawn from one
// texture of the picture's own size. Unlike a painted item it keeps no buffer of the item's size,
// so it can be made large (the crop view zoomed in) for nothing, and it reads no file: what it
// shows is exactly the picture it was given.
class PictureItem : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    /// The picture (a QImage); a null image draws nothing.
    Q_PROPERTY(QVariant image READ imageValue WRITE setImageValue NOTIFY imageChanged)

public:
    explicit PictureItem(QQuickItem *parent = nullptr);

    [[nodiscard]] QImage image() const { return m_image; }
    void setImage(const QImage &image);
    [[nodiscard]] QVariant imageValue() const { return QVariant::fromValue(m_image); }
    void setImageValue(const QVariant &image) { setImage(image.value<QImage>()); }

Q_SIGNALS:
    void imageChanged();

protected:
    QSGNode *updatePaintNode(QSGNode *oldNode, UpdatePaintNodeData *data) override;
    void releaseResources() override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

private:
    QImage m_image;
    bool m_textureDirty = false;
};
