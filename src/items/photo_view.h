#pragma once

#include <QImage>
#include <QQuickPaintedItem>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

// A picture that covers the whole item (scaled with its aspect kept, cut at the edges), with
// rounded corners. For pictures the program already holds, such as a member's photo that his
// detail controller loaded.
class PhotoView : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    /// The picture (a QImage); a null image draws nothing.
    Q_PROPERTY(QVariant image READ imageValue WRITE setImageValue NOTIFY imageChanged)
    /// Radius of the corners in pixels.
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY radiusChanged)

public:
    explicit PhotoView(QQuickItem *parent = nullptr);

    [[nodiscard]] QImage image() const { return m_image; }
    void setImage(const QImage &image);
    [[nodiscard]] QVariant imageValue() const { return QVariant::fromValue(m_image); }
    void setImageValue(const QVariant &image) { setImage(image.value<QImage>()); }
    [[nodiscard]] qreal radius() const { return m_radius; }
    void setRadius(qreal radius);

    void paint(QPainter *painter) override;

    // Where `imageSize` lands when it covers `area` centred: the part outside `area` is cut.
    [[nodiscard]] static QRectF coverRect(QSizeF imageSize, const QRectF &area);

Q_SIGNALS:
    void imageChanged();
    void radiusChanged();

private:
    QImage m_image;
    qreal m_radius = 0;
};
