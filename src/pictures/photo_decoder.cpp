#include "pictures/photo_decoder.h"

#include "printing/jpeg_reading.h"
#include "printing/photo_check.h"

#include <QBuffer>
#include <QImageReader>
#include <QTransform>

#include <algorithm>

namespace PhotoDecoder {

namespace {

Result failed(Failure failure, QString error, QByteArray format = {}, QSize fullSize = {})
{
    Result result;
    result.failure = failure;
    result.error = std::move(error);
    result.format = std::move(format);
    result.fullSize = fullSize;
    return result;
}

QString tooLargeText(QSize size)
{
    return QStringLiteral("image of %1 x %2 px is larger than %3 px on a side or %4 megapixels")
        .arg(size.width())
        .arg(size.height())
        .arg(kMaxPhotoSidePx)
        .arg(kMaxPhotoPixels / 1'000'000);
}

// Mirror and flip first, then a quarter turn clockwise: the order Qt's readers turn a picture in.
QImage upright(QImage image, PhotoTurns orientation)
{
    const bool mirror = orientation.testFlag(PhotoTurn::Mirror);
    const bool flip = orientation.testFlag(PhotoTurn::Flip);
    if (mirror || flip)
        image = std::move(image).mirrored(mirror, flip);
    if (orientation.testFlag(PhotoTurn::Rotate90))
        image = image.transformed(QTransform().rotate(90));
    return image;
}

// ---- JPEG through libjpeg ------------------------------------------------------------------------

Result decodeJpeg(const QByteArray &bytes, QSize cover)
{
    const PhotoInspection inspection = inspectPhoto(bytes);
    const QSize stored = inspection.storedSize;
    const QSize full = inspection.orientation.testFlag(PhotoTurn::Rotate90) ? stored.transposed() : stored;
    switch (inspection.verdict) {
    case PhotoInspection::Verdict::Ok:
        break;
    case PhotoInspection::Verdict::TooLarge:
        return failed(Failure::TooLarge, tooLargeText(stored), "jpeg", full);
    case PhotoInspection::Verdict::Incomplete:
        return failed(Failure::Damaged, QStringLiteral("the JPEG data stops before its end"), "jpeg", full);
    case PhotoInspection::Verdict::NotAnImage:
        return failed(Failure::Damaged, QStringLiteral("the JPEG structure is broken"), "jpeg", full);
    }

    // The largest reduction libjpeg offers that still covers what is wanted.
    int denominator = 1;
    if (cover.isValid() && !cover.isEmpty()) {
        for (const int candidate : {8, 4, 2}) {
            if (full.width() / candidate >= cover.width() && full.height() / candidate >= cover.height()) {
                denominator = candidate;
                break;
            }
        }
    }
    QImage image;
    const JpegReading::Outcome read = JpegReading::read(bytes, denominator, [&image](int width, int height) {
        image = QImage(width, height, QImage::Format_RGB32);
        return JpegReading::Rows{image.isNull() ? nullptr : image.bits(), image.bytesPerLine()};
    });
    if (!read.ok)
        return failed(Failure::Damaged, read.error, "jpeg", full);

    Result result;
    result.failure = Failure::None;
    result.format = "jpeg";
    result.fullSize = full;
    result.image = upright(std::move(image), inspection.orientation);
    return result;
}

// ---- Everything else through QImageReader --------------------------------------------------------

bool pickerFormat(const QByteArray &format)
{
    static const QList<QByteArray> formats{"png", "bmp", "webp", "gif", "tif", "tiff"};
    return formats.contains(format.toLower());
}

Result decodeWithQt(const QByteArray &bytes, Formats formats, QSize cover)
{
    if (startsAsPng(bytes)) {
        // The chunks walked first: a cut-off file or a header declaring a huge picture is refused
        // before the PNG reader allocates anything for it.
        const PhotoInspection inspection = inspectPhoto(bytes);
        if (inspection.verdict == PhotoInspection::Verdict::TooLarge)
            return failed(Failure::TooLarge, tooLargeText(inspection.storedSize), "png", inspection.storedSize);
        if (inspection.verdict == PhotoInspection::Verdict::Incomplete)
            return failed(Failure::Damaged, QStringLiteral("the PNG data stops before its end"), "png");
        if (inspection.verdict == PhotoInspection::Verdict::NotAnImage)
            return failed(Failure::Damaged, QStringLiteral("the PNG structure is broken"), "png");
    }
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    if (formats == Formats::JpegAndPng) {
        // Only the PNG reader, whatever other plugin would also take these bytes.
        if (!startsAsPng(bytes))
            return failed(Failure::NotAllowed, QStringLiteral("neither JPEG nor PNG"));
        reader.setFormat("png");
        reader.setDecideFormatFromContent(false);
    } else {
        reader.setDecideFormatFromContent(true);
    }
    if (!reader.canRead())
        return failed(Failure::NotAnImage, QStringLiteral("not an image (%1)").arg(reader.errorString()));
    const QByteArray format = reader.format();
    if (!pickerFormat(format))
        return failed(Failure::NotAllowed, QStringLiteral("not a photo format (%1)").arg(QString::fromLatin1(format)), format);
    // The size from the header, before anything is decoded; a header without one is refused,
    // since its picture could not be held to the limit first.
    const QSize declared = reader.size();
    if (!declared.isValid() || declared.isEmpty())
        return failed(Failure::Damaged, QStringLiteral("the header gives no size"), format);
    if (photoTooLarge(declared.width(), declared.height()))
        return failed(Failure::TooLarge, tooLargeText(declared), format, declared);
    reader.setAutoTransform(true);
    if (cover.isValid() && !cover.isEmpty()) {
        const double scale = std::max(double(cover.width()) / declared.width(), double(cover.height()) / declared.height());
        if (scale < 1)
            reader.setScaledSize(QSize(std::max(1, qRound(declared.width() * scale)), std::max(1, qRound(declared.height() * scale))));
    }
    QImage image = reader.read();
    if (image.isNull())
        return failed(Failure::Damaged, QStringLiteral("damaged (%1)").arg(reader.errorString()), format, declared);
    if (photoTooLarge(image.width(), image.height()))
        return failed(Failure::TooLarge, tooLargeText(image.size()), format, image.size());
    Result result;
    result.failure = Failure::None;
    result.format = format;
    result.fullSize = cover.isEmpty() ? image.size() : declared;
    result.image = std::move(image);
    return result;
}

} // namespace

Result decode(const QByteArray &bytes, Formats formats, QSize cover)
{
    if (bytes.isEmpty())
        return failed(Failure::NotAnImage, QStringLiteral("no bytes"));
    if (startsAsJpeg(bytes))
        return decodeJpeg(bytes, cover);
    return decodeWithQt(bytes, formats, cover);
}

} // namespace PhotoDecoder
