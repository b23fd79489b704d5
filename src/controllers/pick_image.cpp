#include "controllers/pick_image.h"

#include "core/utils/logging.h"
#include "framework/toast_center.h"
#include "pictures/photo_decoder.h"
#include "printing/regular_file.h"

#include <QBuffer>
#include <QCoroFuture>
#include <QImageWriter>
#include <QPainter>
#include <QPointer>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>

namespace PhotoCrop {

namespace {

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

// The picker's own workers: reading a file and decoding it, and rendering a crop. Not Qt's global
// pool, which the previews and the rest of the program share: a file that is slow to read (a
// network share gone quiet) may hold up the next pick, never anything else.
QThreadPool &pickerPool()
{
    static QThreadPool *pool = [] {
        auto *made = new QThreadPool;
        made->setMaxThreadCount(2);
        return made;
    }();
    return *pool;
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
    return std::clamp(int(std::lround(shorter / zoom)), 1, kMaxOutputSide);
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
    LoadedImage loaded;
    const RegularFile file = readRegularFile(path, kMaxFileBytes);
    switch (file.status) {
    case RegularFile::Status::Ok:
        break;
    case RegularFile::Status::NotRegular:
        loaded.error = QStringLiteral("not a regular file: %1").arg(path);
        return loaded;
    case RegularFile::Status::TooLarge:
        loaded.error = QStringLiteral("file larger than %1 MiB: %2").arg(kMaxFileBytes / (qint64{1024} * 1024)).arg(path);
        return loaded;
    case RegularFile::Status::CannotOpen:
    case RegularFile::Status::ReadFailed:
        loaded.error = QStringLiteral("cannot read %1 (%2)").arg(path, file.detail);
        return loaded;
    }

    PhotoDecoder::Result decoded = PhotoDecoder::decode(file.bytes, PhotoDecoder::Formats::PickerFormats);
    switch (decoded.failure) {
    case PhotoDecoder::Failure::None:
        break;
    case PhotoDecoder::Failure::NotAnImage:
        loaded.error = QStringLiteral("not an image: %1 (%2)").arg(path, decoded.error);
        return loaded;
    case PhotoDecoder::Failure::NotAllowed:
        loaded.error = QStringLiteral("not a photo format: %1 (%2)").arg(path, QString::fromLatin1(decoded.format));
        return loaded;
    case PhotoDecoder::Failure::TooLarge:
        loaded.error = decoded.error + QStringLiteral(": ") + path;
        return loaded;
    case PhotoDecoder::Failure::Damaged:
        loaded.error = QStringLiteral("damaged image: %1 (%2)").arg(path, decoded.error);
        return loaded;
    }
    loaded.image = std::move(decoded.image);
    // Scaled from the picture just decoded, never read from the file again: the file may have
    // changed meanwhile, and the view must show what will be cropped.
    loaded.preview = loaded.image.width() > kMaxPreviewSide || loaded.image.height() > kMaxPreviewSide
        ? loaded.image.scaled(kMaxPreviewSide, kMaxPreviewSide, Qt::KeepAspectRatio, Qt::SmoothTransformation)
        : loaded.image;
    return loaded;
}

} // namespace PhotoCrop

PickImage::PickImage(QObject *parent)
    : QObject(parent)
{
}

PickImage::PickImage(ToastCenter &toasts, QObject *parent)
    : QObject(parent)
    , m_toasts(&toasts)
{
}

void PickImage::setToasts(ToastCenter *toasts)
{
    if (m_toasts == toasts)
        return;
    m_toasts = toasts;
    Q_EMIT toastsChanged();
}

QStringList PickImage::nameFilters()
{
    return {QStringLiteral("Images (*.jpg *.jpeg *.png *.bmp *.webp *.gif *.tif *.tiff *.apng)")};
}

void PickImage::setImage(QImage image, QImage preview, QUrl url)
{
    m_image = std::move(image);
    m_preview = std::move(preview);
    m_imageUrl = std::move(url);
    Q_EMIT imageChanged();
}

void PickImage::setWaitsForHandOver(bool wait)
{
    if (m_waitsForHandOver == wait)
        return;
    m_waitsForHandOver = wait;
    Q_EMIT waitsForHandOverChanged();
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
        loaded = co_await QtConcurrent::run(&PhotoCrop::pickerPool(), &PhotoCrop::loadImage, file.toLocalFile());

    if (!self || pick != m_lastPick)
        co_return false;
    setIsLoadingImage(false);
    if (m_closed)
        co_return false;
    if (!loaded.error.isEmpty()) {
        qCWarning(lcMembers).noquote() << QStringLiteral("PickImage error: ") + loaded.error;
        if (m_toasts)
            m_toasts->show(QStringLiteral("خطأ"), QStringLiteral("تعذر فتح الصورة"), ToastCenter::Kind::Failure);
        else
            qCWarning(lcMembers) << "a photo that cannot be opened, and no toasts to say so in";
        co_return false;
    }
    // A new picture starts upright, unzoomed and centred.
    setGeometry(0, 1.0, {});
    setImage(std::move(loaded.image), std::move(loaded.preview), file);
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
    const QByteArray bytes = co_await QtConcurrent::run(&PhotoCrop::pickerPool(), [source, turns, zoom, offset] {
        return PhotoCrop::encodePng(PhotoCrop::render(source, turns, zoom, offset));
    });
    if (!self || m_closed)
        co_return;
    if (bytes.isEmpty()) {
        qCWarning(lcMembers).noquote() << QStringLiteral("PickImage error: the crop could not be rendered");
        setIsUploading(false);
        co_return;
    }
    if (m_waitsForHandOver) {
        // Approving stays on until the receiver says how it went (handOverFinished).
        m_handingOver = true;
        Q_EMIT cropped(bytes);
        co_return;
    }
    Q_EMIT cropped(bytes);
    if (!self)
        co_return;
    setImage({}, {}, {});
    setGeometry(0, 1.0, {});
    setIsUploading(false);
}

void PickImage::handOverFinished(bool taken)
{
    if (!m_handingOver)
        return;
    m_handingOver = false;
    if (taken) {
        setImage({}, {}, {});
        setGeometry(0, 1.0, {});
    }
    // Refused: the picture and its framing stay, and approving is possible again.
    setIsUploading(false);
}

void PickImage::close()
{
    m_closed = true;
    m_handingOver = false;
    ++m_lastPick;
    setIsLoadingImage(false);
    if (!m_image.isNull())
        setImage({}, {}, {});
}
