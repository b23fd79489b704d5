#pragma once

#include <QImage>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

// A picture that covers the whole item (scaled with its aspect kept, cut at the edges), with
// rounded corners. For pictures the program already holds, such as a member's photo that his
// detail controller loaded.
class PhotoView : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    /// The picture; a null image draws nothing.
    Q_PROPERTY(QImage image READ image WRITE setImage NOTIFY imageChanged)
    /// Radius of the corners in pixels.
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY radiusChanged)

public:
    explicit PhotoView(QQuickItem *parent = nullptr);

    [[nodiscard]] QImage image() const { return m_image; }
    void setImage(const QImage &image);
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
