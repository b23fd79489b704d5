#include "framework/icon_provider.h"

#include "framework/asset_name.h"

#include <QColor>
#include <QPainter>
#include <QSvgRenderer>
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
    const qsizetype question = id.indexOf(QLatin1Char('?'));
    const QString name = id.left(question);
    const QColor colour(question < 0 ? QStringLiteral("black")
                                     : QUrlQuery(id.mid(question + 1)).queryItemValue(QStringLiteral("color"), QUrl::FullyDecoded));
    // Only the program's own icons, by plain name.
    if (!isPlainAssetName(name) || !colour.isValid())
        return {};

    // Drawn by Qt SVG itself rather than through an image reader, which would first look
    // through every image format plugin installed to find the one for SVG (at start-up, for
    // the login screen's first icon).
    QSvgRenderer svg(QStringLiteral(":/qt/qml/Tessel/assets/icons/%1.svg").arg(name));
    if (!svg.isValid())
        return {};
    const QSize side(requestedSize.width() > 0 ? requestedSize.width() : kDefaultSide,
                     requestedSize.height() > 0 ? requestedSize.height() : kDefaultSide);
    QImage icon(side, QImage::Format_ARGB32_Premultiplied);
    icon.fill(Qt::transparent);
    QPainter painter(&icon);
    svg.render(&painter, QRectF(QPointF(0, 0), side));
    // The shape keeps its alpha; every drawn pixel takes the colour.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(icon.rect(), colour);
    painter.end();
    if (size)
        *size = icon.size();
    return icon;
}
