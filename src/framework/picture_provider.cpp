#include "framework/picture_provider.h"

#include "framework/asset_name.h"

#include <QImageReader>

PictureProvider::PictureProvider()
    : QQuickImageProvider(QQuickImageProvider::Image)
{
}

QImage PictureProvider::requestImage(const QString &id, QSize *size, const QSize &requestedSize)
{
    // Only the program's own pictures, by plain name.
    if (!isPlainAssetName(id))
        return {};
    QImageReader reader(QStringLiteral(":/qt/qml/Tessel/assets/icons/%1.png").arg(id), "png");
    reader.setAutoDetectImageFormat(false);
    if (requestedSize.isValid() && !requestedSize.isEmpty())
        reader.setScaledSize(reader.size().scaled(requestedSize, Qt::KeepAspectRatio));
    QImage picture = reader.read();
    if (size)
        *size = picture.size();
    return picture;
}
