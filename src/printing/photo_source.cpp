#include "printing/photo_source.h"

#include "printing/card_pdf_error.h"

#include <QBuffer>
#include <QImageReader>

namespace {

bool looksLikeJpeg(const QByteArray &bytes)
{
    return bytes.size() > 3 && uchar(bytes[0]) == 0xFF && uchar(bytes[1]) == 0xD8 && uchar(bytes[2]) == 0xFF;
}

} // namespace

PhotoSource PhotoSource::fromBytes(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        throw CardPdfError(QStringLiteral("لا توجد صورة للعضو لطباعتها على البطاقة"));

    PhotoSource photo;
    photo.isJpeg = looksLikeJpeg(bytes);
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, photo.isJpeg ? QByteArray("jpeg") : QByteArray());
    // A JPEG is embedded as stored, so its pixels must stay as stored too and the turn is done
    // when drawing; other types are decoded into the document and may be turned right away.
    reader.setAutoTransform(!photo.isJpeg);
    if (photo.isJpeg) {
        photo.orientation = reader.transformation();
        photo.fullSize = reader.size();
        // libjpeg decodes at an eighth of the size almost for free and still reads every byte of
        // the image data, so a damaged file fails here as it would at full size.
        if (photo.fullSize.isValid())
            reader.setScaledSize(QSize((photo.fullSize.width() + 7) / 8, (photo.fullSize.height() + 7) / 8));
    }
    QImage image = reader.read();
    if (image.isNull())
        throw CardPdfError(QStringLiteral("تعذّر قراءة صورة العضو: الملف ليس صورة صالحة (%1)").arg(reader.errorString()));
    if (photo.isJpeg)
        photo.jpegBytes = bytes;
    if (!photo.isJpeg || !photo.fullSize.isValid())
        photo.fullSize = image.size();
    // cairo reads ARGB32 premultiplied / RGB24 in the same byte order as these Qt formats.
    photo.image = image.hasAlphaChannel() ? image.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                                          : image.convertToFormat(QImage::Format_RGB32);
    return photo;
}

QSize PhotoSource::uprightSize() const
{
    return orientation.testFlag(QImageIOHandler::TransformationRotate90) ? fullSize.transposed() : fullSize;
}

QTransform PhotoSource::uprightTransform() const
{
    const qreal w = fullSize.width();
    const qreal h = fullSize.height();
    // From the decoded pixels to the file's full size (separately per axis: the reduced decode
    // rounds each side up, and the embedded JPEG fills the whole image extent).
    QTransform t = QTransform::fromScale(w / image.width(), h / image.height());
    // The same order Qt turns a decoded image in: mirror and flip first, then a quarter turn clockwise.
    if (orientation.testFlag(QImageIOHandler::TransformationMirror))
        t *= QTransform(-1, 0, 0, 1, w, 0);
    if (orientation.testFlag(QImageIOHandler::TransformationFlip))
        t *= QTransform(1, 0, 0, -1, 0, h);
    if (orientation.testFlag(QImageIOHandler::TransformationRotate90))
        t *= QTransform(0, 1, -1, 0, h, 0); // (x, y) -> (h - y, x)
    return t;
}
