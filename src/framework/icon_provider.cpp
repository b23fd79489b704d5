/*
 * Splits an image id into icon name and colour, rasterises the matching SVG resource and recolours
 * it. A bad name, an invalid colour or a failed read gives a null image and leaves the size output
 * untouched.
 */
#include "framework/icon_provider.h"

#include <QColor>
#include <QImageReader>
#include <QPainter>
#include <QRegularExpression>
#include <QUrlQuery>

namespace {
constexpr int kDefaultSide = 24;
}

IconProvider::IconProvider()
    : QQuickImageProvider(QQuickImageProvider::Image)
{
}

QImage IconProvider::requestImage(const QString &id, QSize *size, const QSize &requestedSize)
{
    // Without a question mark this is -1, and left(-1) returns the whole id as the name.
    const qsizetype question = id.indexOf(QLatin1Char('?'));
    const QString name = id.left(question);
    const QColor colour(question < 0 ? QStringLiteral("black")
                                     : QUrlQuery(id.mid(question + 1)).queryItemValue(QStringLiteral("color"), QUrl::FullyDecoded));
    // Only the program's own icons, by plain name.
    if (name.isEmpty() || !name.contains(QRegularExpression(QStringLiteral("^[a-z0-9_-]+$"))) || !colour.isValid())
        return {};

    QImageReader reader(QStringLiteral(":/qt/qml/Tessel/assets/icons/%1.svg").arg(name));
    // Each side falls back by itself: a request of 48 by 0 gives 48 by 24.
    const QSize side(requestedSize.width() > 0 ? requestedSize.width() : kDefaultSide,
                     requestedSize.height() > 0 ? requestedSize.height() : kDefaultSide);
    reader.setScaledSize(side);
    QImage icon = reader.read();
    if (icon.isNull())
        return {};
    icon = icon.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // The shape keeps its alpha; every drawn pixel takes the colour.
    QPainter painter(&icon);
    // SourceIn multiplies the fill by the alpha already there, so half-covered edge pixels stay
    // half-covered.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(icon.rect(), colour);
    painter.end();
    if (size)
        *size = icon.size();
    return icon;
}
