#include "printing/photo_source.h"

#include "printing/card_pdf_error.h"
#include "printing/photo_check.h"
#include "printing/photo_decoder.h"

#include <QMutex>
#include <QMutexLocker>

#include <deque>
#include <optional>

namespace {

// Enough for the photo on screen plus one being fetched; a decoded non-JPEG photo can be large.
constexpr size_t kRememberedPhotos = 3;

struct Remembered
{
    // Holding the bytes keeps them alive and shared: while the caller's copy shares this block,
    // nobody can have changed them (a write would have detached the caller's copy first).
    QByteArray bytes;
    std::shared_ptr<const PhotoSource> photo;
    std::optional<QString> failure;
};

// One memory for the whole process: the print preview checks a photo on a worker when it
// arrives, and the card is then drawn with that verdict on the interface thread. The lock is
// held only to look up and to insert, never while a photo is decoded.
QMutex g_rememberedLock;
std::deque<Remembered> g_remembered;

QString tooLargeText(QSize size)
{
    return QStringLiteral("صورة العضو كبيرة جدًا (%1 × %2 بكسل)؛ الحد الأقصى %3 بكسل لكل ضلع و%4 ميغابكسل")
        .arg(size.width())
        .arg(size.height())
        .arg(kMaxPhotoSidePx)
        .arg(kMaxPhotoPixels / 1'000'000);
}

QString failureText(const PhotoInspection &inspection)
{
    switch (inspection.verdict) {
    case PhotoInspection::Verdict::Incomplete:
        return QStringLiteral("صورة العضو ناقصة أو تالفة: بيانات الملف غير مكتملة. اختر صورة أخرى للعضو");
    case PhotoInspection::Verdict::TooLarge:
        return tooLargeText(inspection.storedSize);
    case PhotoInspection::Verdict::NotAnImage:
    case PhotoInspection::Verdict::Ok:
        break;
    }
    return QStringLiteral("تعذّر قراءة صورة العضو: الملف ليس صورة صالحة");
}

QString failureText(const PhotoDecoder::Result &decoded)
{
    switch (decoded.failure) {
    case PhotoDecoder::Failure::TooLarge:
        return tooLargeText(decoded.fullSize);
    case PhotoDecoder::Failure::Damaged:
        // libjpeg's own words ("premature end of data segment") tell the technician what broke.
        return QStringLiteral("صورة العضو ناقصة أو تالفة (%1). اختر صورة أخرى للعضو").arg(decoded.error);
    case PhotoDecoder::Failure::NotAllowed:
        return QStringLiteral("صورة العضو ليست JPEG ولا PNG؛ لا تُطبع إلا صور بهذين النوعين");
    case PhotoDecoder::Failure::NotAnImage:
    case PhotoDecoder::Failure::None:
        break;
    }
    return QStringLiteral("تعذّر قراءة صورة العضو: الملف ليس صورة صالحة");
}

std::shared_ptr<const PhotoSource> prepare(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        throw CardPdfError(QStringLiteral("لا توجد صورة للعضو لطباعتها على البطاقة"));
    const PhotoInspection inspection = inspectPhoto(bytes);
    if (!inspection.ok())
        throw CardPdfError(failureText(inspection));
    // The formats a camera and the program's crop produce. Anything else another image plugin
    // happens to read (a drawing, a PDF page, an icon) is not a member's photo.
    if (inspection.format != "jpeg" && inspection.format != "png") {
        PhotoDecoder::Result refused;
        refused.failure = PhotoDecoder::Failure::NotAllowed;
        throw CardPdfError(failureText(refused));
    }

    auto photo = std::make_shared<PhotoSource>();
    if (inspection.embeddableJpeg) {
        // The PDF carries these bytes as they are, and its reader decodes them. Decoded once here
        // all the same (at an eighth of the size, the pixels thrown away): a JPEG whose data
        // stops early still has a whole structure once end-marker bytes are put after it, and
        // would print with a grey lower half.
        const PhotoDecoder::Result verdict = PhotoDecoder::verify(bytes);
        if (!verdict.ok())
            throw CardPdfError(failureText(verdict));
        photo->isJpeg = true;
        photo->jpegBytes = bytes;
        photo->fullSize = inspection.storedSize;
        photo->orientation = inspection.orientation;
        return photo;
    }

    // PNG, and JPEGs a PDF cannot carry as they are: decoded into the document, upright.
    PhotoDecoder::Result decoded = PhotoDecoder::decode(bytes, PhotoDecoder::Formats::JpegAndPng);
    if (!decoded.ok())
        throw CardPdfError(failureText(decoded));
    const QImage &image = decoded.image;
    photo->fullSize = image.size();
    // cairo reads ARGB32 premultiplied / RGB24 in the same byte order as these Qt formats.
    photo->image = image.hasAlphaChannel() ? image.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                                           : image.convertToFormat(QImage::Format_RGB32);
    return photo;
}

} // namespace

std::shared_ptr<const PhotoSource> PhotoSource::fromBytes(const QByteArray &bytes)
{
    {
        QMutexLocker lock(&g_rememberedLock);
        for (auto it = g_remembered.begin(); it != g_remembered.end(); ++it) {
            if (it->bytes.size() != bytes.size() || !(it->bytes.isSharedWith(bytes) || it->bytes == bytes))
                continue;
            const Remembered found = *it;
            g_remembered.erase(it);
            g_remembered.push_front(found);
            lock.unlock();
            if (found.failure)
                throw CardPdfError(*found.failure);
            return found.photo;
        }
    }

    Remembered entry;
    // Bytes that only borrow someone else's buffer are copied: that buffer may change or go.
    entry.bytes = const_cast<QByteArray &>(bytes).data_ptr().isMutable() ? bytes : QByteArray(bytes.constData(), bytes.size());
    try {
        entry.photo = prepare(entry.bytes);
    } catch (const CardPdfError &failure) {
        entry.failure = failure.message();
    }
    {
        QMutexLocker lock(&g_rememberedLock);
        g_remembered.push_front(entry);
        while (g_remembered.size() > kRememberedPhotos)
            g_remembered.pop_back();
    }
    if (entry.failure)
        throw CardPdfError(*entry.failure);
    return entry.photo;
}

QSize PhotoSource::uprightSize() const
{
    return orientation.testFlag(QImageIOHandler::TransformationRotate90) ? fullSize.transposed() : fullSize;
}

QTransform PhotoSource::uprightTransform(const QSizeF &sourceSize) const
{
    const qreal w = fullSize.width();
    const qreal h = fullSize.height();
    // From the source to the file's full size, separately per axis.
    QTransform t = QTransform::fromScale(w / sourceSize.width(), h / sourceSize.height());
    // The same order Qt turns a decoded image in: mirror and flip first, then a quarter turn clockwise.
    if (orientation.testFlag(QImageIOHandler::TransformationMirror))
        t *= QTransform(-1, 0, 0, 1, w, 0);
    if (orientation.testFlag(QImageIOHandler::TransformationFlip))
        t *= QTransform(1, 0, 0, -1, 0, h);
    if (orientation.testFlag(QImageIOHandler::TransformationRotate90))
        t *= QTransform(0, 1, -1, 0, h, 0); // (x, y) -> (h - y, x)
    return t;
}

QString PhotoSource::refusalFor(const QByteArray &bytes)
{
    try {
        (void)fromBytes(bytes);
    } catch (const CardPdfError &error) {
        return error.message();
    }
    return {};
}
