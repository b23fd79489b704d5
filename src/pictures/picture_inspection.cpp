#include "pictures/picture_inspection.h"

#include <QBuffer>
#include <QImageReader>

PhotoInspection inspectPicture(const QByteArray &bytes)
{
    if (bytes.isEmpty() || startsAsJpeg(bytes) || startsAsPng(bytes))
        return inspectPhoto(bytes);
    PhotoInspection result;
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    if (!reader.canRead())
        return result; // NotAnImage
    result.format = reader.format();
    result.storedSize = reader.size();
    // A picture whose header gives no size (an SVG without width, height or view box) cannot be
    // held to the size limit before it is decoded, and has nothing to draw anyway.
    if (!result.storedSize.isValid() || result.storedSize.isEmpty())
        result.verdict = PhotoInspection::Verdict::NotAnImage;
    else if (photoTooLarge(result.storedSize.width(), result.storedSize.height()))
        result.verdict = PhotoInspection::Verdict::TooLarge;
    else
        result.verdict = PhotoInspection::Verdict::Ok;
    return result;
}
