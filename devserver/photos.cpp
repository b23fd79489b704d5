/*
 * Draws placeholder portraits, makes thumbnails and brings uploads into JPEG form.
 * drawDemoPortrait paints upright, turns the pixels and lets withExifOrientation add the matching
 * tag; makeThumbnail goes the other way and applies the tag through readUpright. Failed decoding
 * shows as an empty result rather than an exception. The paint mutex is taken by drawDemoPortrait
 * alone.
 */
#include "photos.h"

#include <QBuffer>
#include <QFont>
#include <QImage>
#include <QImageReader>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QTransform>

#include <mutex>

namespace {

// Text drawing shares the font machinery between threads; one portrait at a time is plenty.
std::mutex g_paintMutex;

QByteArray encodeJpeg(const QImage &image, int quality)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.convertToFormat(QImage::Format_RGB32).save(&buffer, "JPEG", quality);
    return bytes;
}

QImage readUpright(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Without this the reader returns the pixels as stored and ignores the EXIF orientation.
    reader.setAutoTransform(true);
    return reader.read();
}

} // namespace

QByteArray withExifOrientation(const QByteArray &jpeg, int orientation)
{
    // Bytes that do not start with the JPEG marker FF D8 come back unchanged.
    if (jpeg.size() < 4 || quint8(jpeg[0]) != 0xFF || quint8(jpeg[1]) != 0xD8)
        return jpeg;
    // Big-endian TIFF with one IFD entry: tag 0x0112 (Orientation), type SHORT, count 1.
    static const char header[] = {'\xFF', '\xE1', 0x00, 0x22, 'E', 'x', 'i', 'f', 0x00, 0x00,
                                  'M', 'M', 0x00, 0x2A, 0x00, 0x00, 0x00, 0x08,
                                  0x00, 0x01,
                                  0x01, 0x12, 0x00, 0x03, 0x00, 0x00, 0x00, 0x01};
    // The length field 0x0022 is 34: it counts itself and what follows, but not the two marker
    // bytes. The 28 header bytes plus the 8 appended below make 36, so adding or removing bytes
    // means changing that field.
    QByteArray segment(header, sizeof(header));
    // A SHORT sits at the front of the four-byte value field, and two zero bytes fill the rest.
    segment.append(char(0x00)).append(char(orientation)).append(2, char(0x00));
    segment.append(4, char(0x00)); // no next IFD
    // Position 2 is right behind the start marker. If an APP0 segment follows, its length counts
    // from byte 4, so a length of 16 puts the new segment at 20.
    qsizetype insertAt = 2;
    if (quint8(jpeg[2]) == 0xFF && quint8(jpeg[3]) == 0xE0 && jpeg.size() > 6)
        insertAt = 4 + ((quint8(jpeg[4]) << 8) | quint8(jpeg[5]));
    QByteArray result = jpeg;
    result.insert(insertAt, segment);
    return result;
}

QByteArray drawDemoPortrait(std::int64_t memberId, const QString &initials, int exifOrientation)
{
    std::lock_guard guard(g_paintMutex);
    QImage image(480, 600, QImage::Format_RGB32);
    // The hue follows from the id, so a member keeps his colour. Id 8 gives 376 % 360 = 16.
    const QColor base = QColor::fromHsv(int((memberId * 47) % 360), 110, 215);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient background(0, 0, 0, 600);
    background.setColorAt(0, base.lighter(125));
    background.setColorAt(1, base.darker(115));
    painter.fillRect(image.rect(), background);
    // A dark band along the top edge makes a wrongly turned photo obvious at a glance.
    painter.fillRect(QRect(0, 0, 480, 56), QColor(30, 40, 60));
    painter.setPen(Qt::white);
    QFont small(QStringLiteral("DejaVu Sans"));
    small.setPixelSize(26);
    small.setBold(true);
    painter.setFont(small);
    painter.drawText(QRect(0, 0, 480, 56), Qt::AlignCenter, QStringLiteral("VELMORA TESSEL"));
    // Head and shoulders.
    const QColor figure = base.darker(170);
    painter.setPen(Qt::NoPen);
    painter.setBrush(figure);
    painter.drawEllipse(QPointF(240, 250), 95, 110);
    QPainterPath shoulders;
    shoulders.moveTo(60, 600);
    shoulders.cubicTo(70, 420, 410, 420, 420, 600);
    shoulders.closeSubpath();
    painter.drawPath(shoulders);
    QFont large(QStringLiteral("DejaVu Sans"));
    large.setPixelSize(88);
    large.setBold(true);
    painter.setFont(large);
    painter.setPen(Qt::white);
    painter.drawText(QRect(0, 470, 480, 110), Qt::AlignCenter, initials);
    // Painting has to end before the image is encoded or turned.
    painter.end();

    // The pixels are turned opposite to what the viewer will do. For 6 and 8 the stored image is
    // 600 x 480.
    QTransform stored;
    switch (exifOrientation) {
    case 3: stored.rotate(180); break;
    case 6: stored.rotate(-90); break; // viewer turns it 90 degrees clockwise back
    case 8: stored.rotate(90); break;
    default: break;
    }
    const QByteArray jpeg = encodeJpeg(stored.isIdentity() ? image : image.transformed(stored), 88);
    return exifOrientation == 1 || exifOrientation == 0 ? jpeg : withExifOrientation(jpeg, exifOrientation);
}

QByteArray makeThumbnail(const QByteArray &imageBytes)
{
    const QImage upright = readUpright(imageBytes);
    if (upright.isNull())
        return {};
    // The longer side becomes 200: 480 x 600 gives 160 x 200, and smaller images are enlarged.
    return encodeJpeg(upright.scaled(200, 200, Qt::KeepAspectRatio, Qt::SmoothTransformation), 82);
}

QByteArray storedPhotoFromUpload(const QByteArray &uploaded)
{
    // Decoding comes before the JPEG test, so a JPEG signature alone is not enough to be accepted.
    const QImage image = QImage::fromData(uploaded);
    if (image.isNull())
        return {};
    // Returning the original bytes avoids another lossy encoding and keeps the EXIF tag that
    // makeThumbnail needs.
    if (uploaded.startsWith("\xFF\xD8\xFF"))
        return uploaded;
    QImage flat(image.size(), QImage::Format_RGB32);
    flat.fill(Qt::white); // transparent PNG areas become white, not black
    QPainter painter(&flat);
    painter.drawImage(0, 0, image);
    painter.end();
    return encodeJpeg(flat, 92);
}
