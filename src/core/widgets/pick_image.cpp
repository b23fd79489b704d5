#include "core/widgets/pick_image.h"

#include "app/toast_center.h"
#include "core/utils/logging.h"

#include <QBuffer>
#include <QCoroFuture>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>

namespace PhotoCrop {

namespace {

// Formats the file dialog offers; anything else that Qt happens to read (a PDF, an SVG drawing,
// an icon) is not taken for a photo.
bool isPhotoFormat(const QByteArray &format)
{
    static const QList<QByteArray> formats{"jpeg", "jpg", "png", "bmp", "webp", "gif", "tif", "tiff"};
    return formats.contains(format.toLower());
}

int normalisedTurns(int quarterTurns)
{
    return ((quarterTurns % 4) + 4) % 4;
}

// A vector of the turned picture's frame back in the source's orientation (the inverse of
// turning it `quarterTurns` times clockwise).
QPointF unturn(QPointF v, int quarterTurns)
{
    switch (normalisedTurns(quarterTurns)) {
    case 1:
        return {v.y(), -v.x()};
    case 2:
        return {-v.x(), -v.y()};
    case 3:
        return {-v.y(), v.x()};
    default:
        return v;
    }
}

// The decoded picture of a file at the largest size accepted takes about 550 MiB, more than the
// reader's default limit; raised only as far as that.
void allowLargestPicture()
{
    const int neededMb = int(std::ceil(double(kMaxImageSide) * kMaxImageSide * 4 / (1024.0 * 1024.0))) + 16;
    if (QImageReader::allocationLimit() != 0 && QImageReader::allocationLimit() < neededMb)
        QImageReader::setAllocationLimit(neededMb);
}

} // namespace

QRectF sourceRect(QSize imageSize, int quarterTurns, double zoom, QPointF offset)
{
    const double shorter = std::min(imageSize.width(), imageSize.height());
    const double side = shorter / zoom;
    // The frame's centre seen from the picture's centre, in the turned picture, is the opposite of
    // the picture's move.
    const QPointF centre = QPointF(imageSize.width() / 2.0, imageSize.height() / 2.0)
        + unturn(-offset * side, quarterTurns);
    return {centre.x() - side / 2, centre.y() - side / 2, side, side};
}

int outputSide(QSize imageSize, double zoom)
{
    const double shorter = std::min(imageSize.width(), imageSize.height());
    return std::clamp(int(std::lround(shorter / zoom)), 1, kMaxImageSide);
}

QImage render(const QImage &source, int quarterTurns, double zoom, QPointF offset)
{
    if (source.isNull())
        return {};
    const QRectF frame = sourceRect(source.size(), quarterTurns, zoom, offset);
    const int side = outputSide(source.size(), zoom);
    QImage out(side, side, QImage::Format_RGB32);
    out.fill(Qt::white);
    QPainter painter(&out);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const double scale = side / frame.width();
    painter.translate(side / 2.0, side / 2.0);
    painter.scale(scale, scale);
    painter.rotate(90.0 * normalisedTurns(quarterTurns));
    painter.translate(-frame.center());
    painter.drawImage(QPointF(0, 0), source);
    painter.end();
    return out;
}

QByteArray encodePng(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    if (!writer.write(image))
        return {};
    return bytes;
}

LoadedImage loadImage(const QString &path)
{
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(true);
    if (!reader.canRead())
        return {{}, QStringLiteral("not an image: %1 (%2)").arg(path, reader.errorString())};
    if (!isPhotoFormat(reader.format()))
        return {{}, QStringLiteral("not a photo format: %1 (%2)").arg(path, QString::fromLatin1(reader.format()))};
    // Known from the header: a picture too large is refused before any memory goes to it.
    const QSize declared = reader.size();
    if (declared.isValid() && (declared.width() > kMaxImageSide || declared.height() > kMaxImageSide))
        return {{},
                QStringLiteral("image of %1 x %2 px is larger than %3 px on a side: %4")
                    .arg(declared.width())
                    .arg(declared.height())
                    .arg(kMaxImageSide)
                    .arg(path)};
    QImage image = reader.read();
    if (image.isNull())
        return {{}, QStringLiteral("damaged image: %1 (%2)").arg(path, reader.errorString())};
    if (image.width() > kMaxImageSide || image.height() > kMaxImageSide)
        return {{},
                QStringLiteral("image of %1 x %2 px is larger than %3 px on a side: %4")
                    .arg(image.width())
                    .arg(image.height())
                    .arg(kMaxImageSide)
                    .arg(path)};
    return {std::move(image), {}};
}

} // namespace PhotoCrop

PickImage::PickImage(QObject *parent)
    : QObject(parent)
{
    PhotoCrop::allowLargestPicture();
}

QStringList PickImage::nameFilters()
{
    return {QStringLiteral("Images (*.jpg *.jpeg *.png *.bmp *.webp *.gif *.tif *.tiff *.apng)")};
}

void PickImage::setImage(QImage image, QUrl url)
{
    m_image = std::move(image);
    m_imageUrl = std::move(url);
    Q_EMIT imageChanged();
}

void PickImage::setIsLoadingImage(bool value)
{
    if (m_isLoadingImage == value)
        return;
    m_isLoadingImage = value;
    Q_EMIT isLoadingImageChanged();
}

void PickImage::setIsUploading(bool value)
{
    if (m_isUploading == value)
        return;
    m_isUploading = value;
    Q_EMIT isUploadingChanged();
}

void PickImage::setGeometry(int quarterTurns, double zoom, QPointF offset)
{
    quarterTurns = ((quarterTurns % 4) + 4) % 4;
    if (quarterTurns == m_quarterTurns && zoom == m_zoom && offset == m_offset)
        return;
    m_quarterTurns = quarterTurns;
    m_zoom = zoom;
    m_offset = offset;
    Q_EMIT geometryChanged();
}

void PickImage::pickFile(const QUrl &file)
{
    QCoro::connect(load(file), this, [](bool) { });
}

QCoro::Task<bool> PickImage::load(QUrl file)
{
    // A cancelled dialog, or a change of picture while an approval is being processed.
    if (file.isEmpty() || m_isUploading || m_closed)
        co_return false;
    const quint64 pick = ++m_lastPick;
    QPointer<PickImage> self(this);
    setIsLoadingImage(true);

    PhotoCrop::LoadedImage loaded;
    if (!file.isLocalFile())
        loaded.error = QStringLiteral("not a local file: %1").arg(file.toDisplayString());
    else
        // Read off the interface thread: a large photo takes a while to decode. The worker shares
        // nothing with the rest; it gets a path and gives back a picture.
        loaded = co_await QtConcurrent::run(&PhotoCrop::loadImage, file.toLocalFile());

    if (!self || pick != m_lastPick)
        co_return false;
    setIsLoadingImage(false);
    if (m_closed)
        co_return false;
    if (!loaded.error.isEmpty()) {
        qCWarning(lcMembers).noquote() << QStringLiteral("PickImage error: ") + loaded.error;
        ToastCenter::instance().show(QStringLiteral("خطأ"), QStringLiteral("تعذر فتح الصورة"),
                                     ToastCenter::Kind::Failure);
        co_return false;
    }
    // A new picture starts upright, unzoomed and centred.
    setGeometry(0, 1.0, {});
    setImage(std::move(loaded.image), file);
    co_return true;
}

void PickImage::pickFromCamera()
{
    qCDebug(lcMembers) << "no camera capture on this platform";
}

void PickImage::rotateLeft()
{
    setGeometry(m_quarterTurns - 1, m_zoom, m_offset);
}

void PickImage::rotateRight()
{
    setGeometry(m_quarterTurns + 1, m_zoom, m_offset);
}

void PickImage::zoomIn()
{
    zoomBy(PhotoCrop::kZoomInStep);
}

void PickImage::zoomOut()
{
    zoomBy(PhotoCrop::kZoomOutStep);
}

void PickImage::zoomBy(double factor)
{
    if (!(factor > 0) || !std::isfinite(factor))
        return;
    const double zoom = std::clamp(m_zoom * factor, PhotoCrop::kMinZoom, PhotoCrop::kMaxZoom);
    // About the frame's centre: the picture's distance from it grows and shrinks with the zoom.
    setGeometry(m_quarterTurns, zoom, m_offset * (zoom / m_zoom));
}

void PickImage::zoomByWheel(int angleDelta)
{
    if (angleDelta == 0)
        return;
    const double notches = std::abs(angleDelta) / 120.0;
    zoomBy(std::pow(angleDelta > 0 ? PhotoCrop::kZoomInStep : PhotoCrop::kZoomOutStep, notches));
}

void PickImage::dragBy(double dxPx, double dyPx, double frameSidePx)
{
    if (!(frameSidePx > 0) || !std::isfinite(dxPx) || !std::isfinite(dyPx))
        return;
    setGeometry(m_quarterTurns, m_zoom, m_offset + QPointF(dxPx, dyPx) / frameSidePx);
}

void PickImage::reset()
{
    setGeometry(0, 1.0, {});
}

double PickImage::displayScale(double frameSidePx) const
{
    if (m_image.isNull())
        return 0;
    return frameSidePx / std::min(m_image.width(), m_image.height()) * m_zoom;
}

void PickImage::approve()
{
    // Nothing to crop yet (or any more: a double click whose first approval has already handed the
    // crop over); the admin may approve again once a picture is there.
    if (m_isUploading || m_closed || m_image.isNull())
        return;
    QCoro::connect(cropAndDone(), this, [] { });
}

QCoro::Task<void> PickImage::cropAndDone()
{
    setIsUploading(true);
    QPointer<PickImage> self(this);
    const QImage source = m_image;
    const int turns = m_quarterTurns;
    const double zoom = m_zoom;
    const QPointF offset = m_offset;
    // Rendering and encoding a large photo takes seconds; the window stays responsive meanwhile.
    const QByteArray bytes = co_await QtConcurrent::run([source, turns, zoom, offset] {
        return PhotoCrop::encodePng(PhotoCrop::render(source, turns, zoom, offset));
    });
    if (!self || m_closed)
        co_return;
    if (bytes.isEmpty()) {
        qCWarning(lcMembers).noquote() << QStringLiteral("PickImage error: the crop could not be rendered");
        setIsUploading(false);
        co_return;
    }
    Q_EMIT cropped(bytes);
    if (!self)
        co_return;
    setImage({}, {});
    setGeometry(0, 1.0, {});
    setIsUploading(false);
}

void PickImage::close()
{
    m_closed = true;
    ++m_lastPick;
    setIsLoadingImage(false);
    if (!m_image.isNull())
        setImage({}, {});
}
