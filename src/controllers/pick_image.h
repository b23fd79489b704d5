#pragma once

#include "framework/toast_center.h"

#include <QByteArray>
#include <QCoroTask>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QStringList>
#include <QUrl>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

// The square crop of a picked photo, as plain functions of the picture and the admin's rotation,
// zoom and drag, so that what the crop view shows and what is handed over are computed the same
// way and can be checked without a window.
//
// The view's model: the picture, turned by a number of quarter turns clockwise, is scaled so that
// at zoom 1 its shorter side exactly fills the square frame, and its centre sits at the frame's
// centre moved by `offset`, measured in frame sides (0.1 is a tenth of the frame to the right or
// down). Zoom and offset never depend on the view's pixel size.
namespace PhotoCrop {

// The largest rendered square, in pixels. A card photo is 2 to 3 cm wide: printed at 600 dpi it
// needs about 700 px, so 1024 loses nothing a card shows, and its PNG stays a few megabytes (a
// square at a phone photo's full 3000 px is 10 to 13 MiB, over what the server takes).
constexpr int kMaxOutputSide = 1024;
// The picture the crop view draws is the decoded picture scaled to at most this on a side: enough
// for any view, and within every graphics card's texture size.
constexpr int kMaxPreviewSide = 2048;
// A photo file larger than this is not read (a 50-megapixel PNG is about 150 MiB).
constexpr qint64 kMaxFileBytes = qint64{256} * 1024 * 1024;
constexpr double kZoomInStep = 1.18;
constexpr double kZoomOutStep = 0.85;
// Beyond these the picture is a speck in the frame or a few pixels across it.
constexpr double kMinZoom = 0.5;
constexpr double kMaxZoom = 10.0;

// The part of the source picture inside the frame, in the source's own pixel coordinates: a
// square whose side is the source's shorter side divided by the zoom. It may reach beyond the
// picture (zoomed out or dragged aside); that part is rendered white, as the view shows it.
[[nodiscard]] QRectF sourceRect(QSize imageSize, int quarterTurns, double zoom, QPointF offset);

// Side of the rendered square: one source pixel per output pixel, limited to kMaxOutputSide.
[[nodiscard]] int outputSide(QSize imageSize, double zoom);

// The frame's content as a square image, turned as the view shows it, on white.
[[nodiscard]] QImage render(const QImage &source, int quarterTurns, double zoom, QPointF offset);

[[nodiscard]] QByteArray encodePng(const QImage &image);

// A picture read from a file for cropping, or why it cannot be: no regular file (a named pipe is
// refused without waiting on it), not an image, a kind of file that is no photo, damaged, or
// larger than the photo limits (known from its header, before it is decoded). It is decoded
// once, with the orientation a camera wrote into the file applied; `preview` is that same picture
// scaled down for the crop view, so what the view shows is what is cropped.
struct LoadedImage
{
    QImage image;
    QImage preview;
    QString error;
};
[[nodiscard]] LoadedImage loadImage(const QString &path);

} // namespace PhotoCrop

// The photo picker's state: the picked picture, the admin's rotation, zoom and drag, and the
// approval that hands the cropped square over as PNG bytes. It knows nothing of members or the
// server; the caller decides what to do with the bytes.
//
// Empty (no picture) -> crop state (a picture) -> approving (isUploading) -> handed over -> empty.
class PickImage : public QObject
{
    Q_OBJECT
    // Each photo picker view makes its own, which goes with the view.
    QML_ELEMENT
    /// A picture has been picked: the crop state is shown; otherwise the empty state.
    Q_PROPERTY(bool hasImage READ hasImage NOTIFY imageChanged)
    /// The picked file's address.
    Q_PROPERTY(QUrl imageUrl READ imageUrl NOTIFY imageChanged)
    /// The picked picture as decoded, scaled down for the crop view (a QImage; null when none).
    Q_PROPERTY(QVariant previewImage READ previewImageValue NOTIFY imageChanged)
    /// Size of the picked picture in pixels, upright.
    Q_PROPERTY(QSize imageSize READ imageSize NOTIFY imageChanged)
    /// A picked file is being read.
    Q_PROPERTY(bool isLoadingImage READ isLoadingImage NOTIFY isLoadingImageChanged)
    /// An approval is being processed; approve and "تغيير الصورة" are disabled meanwhile.
    Q_PROPERTY(bool isUploading READ isUploading NOTIFY isUploadingChanged)
    /// After handing the crop over, wait for handOverFinished() before clearing: a failed
    /// upload keeps the picture and its framing, so the admin can approve again.
    Q_PROPERTY(bool waitsForHandOver READ waitsForHandOver WRITE setWaitsForHandOver NOTIFY waitsForHandOverChanged)
    /// Rotation in degrees clockwise: 0, 90, 180 or 270.
    Q_PROPERTY(int rotation READ rotation NOTIFY geometryChanged)
    /// Zoom; 1 fills the frame with the picture's shorter side.
    Q_PROPERTY(double zoom READ zoom NOTIFY geometryChanged)
    /// How far the picture's centre is moved from the frame's centre, in frame sides.
    Q_PROPERTY(QPointF offset READ offset NOTIFY geometryChanged)
    /// Filter of the open-file dialog: one group "Images".
    Q_PROPERTY(QStringList nameFilters READ nameFilters CONSTANT)
    /// Where a file that cannot be used is told; the view that makes the picker gives it.
    Q_PROPERTY(ToastCenter *toasts READ toasts WRITE setToasts NOTIFY toastsChanged REQUIRED)

public:
    // The view's form: `toasts` is set as the view makes it.
    explicit PickImage(QObject *parent = nullptr);
    explicit PickImage(ToastCenter &toasts, QObject *parent = nullptr);

    [[nodiscard]] ToastCenter *toasts() const { return m_toasts; }
    void setToasts(ToastCenter *toasts);

    [[nodiscard]] bool hasImage() const { return !m_image.isNull(); }
    [[nodiscard]] QUrl imageUrl() const { return m_imageUrl; }
    [[nodiscard]] QSize imageSize() const { return m_image.size(); }
    [[nodiscard]] const QImage &image() const { return m_image; }
    [[nodiscard]] const QImage &previewImage() const { return m_preview; }
    [[nodiscard]] QVariant previewImageValue() const { return QVariant::fromValue(m_preview); }
    [[nodiscard]] bool waitsForHandOver() const { return m_waitsForHandOver; }
    void setWaitsForHandOver(bool wait);
    [[nodiscard]] bool isLoadingImage() const { return m_isLoadingImage; }
    [[nodiscard]] bool isUploading() const { return m_isUploading; }
    [[nodiscard]] int quarterTurns() const { return m_quarterTurns; }
    [[nodiscard]] int rotation() const { return m_quarterTurns * 90; }
    [[nodiscard]] double zoom() const { return m_zoom; }
    [[nodiscard]] QPointF offset() const { return m_offset; }
    [[nodiscard]] static QStringList nameFilters();

    // The file the open-file dialog gave; an empty address (a cancelled dialog) changes nothing.
    // A file that cannot be used leaves the picker as it was and shows "تعذر فتح الصورة".
    Q_INVOKABLE void pickFile(const QUrl &file);
    // The same, ending when the file has been read: true when it replaced the picture.
    QCoro::Task<bool> load(QUrl file);
    // There is no camera service on a desktop: no picture, no message.
    Q_INVOKABLE void pickFromCamera();

    Q_INVOKABLE void rotateLeft();
    Q_INVOKABLE void rotateRight();
    Q_INVOKABLE void zoomIn();
    Q_INVOKABLE void zoomOut();
    // Zooms about the frame's centre (the toolbar's steps, the mouse wheel).
    Q_INVOKABLE void zoomBy(double factor);
    // The mouse wheel: each notch (120 units) up zooms in by one toolbar step, down out by one.
    Q_INVOKABLE void zoomByWheel(int angleDelta);
    // Moves the picture by a drag of (dx, dy) pixels in a view whose frame is `frameSidePx` wide.
    Q_INVOKABLE void dragBy(double dxPx, double dyPx, double frameSidePx);
    Q_INVOKABLE void reset();

    // Pixels of the view per source pixel, for a frame `frameSidePx` wide.
    Q_INVOKABLE double displayScale(double frameSidePx) const;

    // Renders the crop and hands it over once through `cropped`; presses while one approval is
    // being processed are ignored.
    Q_INVOKABLE void approve();
    // With waitsForHandOver: the receiver is done with the crop. Taken, the picker empties;
    // refused, it keeps the picture and its framing and the approve button is enabled again.
    Q_INVOKABLE void handOverFinished(bool taken);
    // The dialog closed: an approval still rendering hands nothing over.
    Q_INVOKABLE void close();

Q_SIGNALS:
    // PNG bytes of the square crop, once per approval.
    void cropped(const QByteArray &pngBytes);
    void imageChanged();
    void isLoadingImageChanged();
    void isUploadingChanged();
    void geometryChanged();
    void waitsForHandOverChanged();
    void toastsChanged();

private:
    QCoro::Task<void> cropAndDone();
    void setImage(QImage image, QImage preview, QUrl url);
    void setIsLoadingImage(bool value);
    void setIsUploading(bool value);
    void setGeometry(int quarterTurns, double zoom, QPointF offset);

    QPointer<ToastCenter> m_toasts;
    QImage m_image;
    QImage m_preview;
    QUrl m_imageUrl;
    bool m_waitsForHandOver = false;
    bool m_handingOver = false;
    bool m_isLoadingImage = false;
    bool m_isUploading = false;
    bool m_closed = false;
    int m_quarterTurns = 0;
    double m_zoom = 1.0;
    QPointF m_offset;
    // Picks are numbered; only the newest one may replace the picture.
    quint64 m_lastPick = 0;
};
