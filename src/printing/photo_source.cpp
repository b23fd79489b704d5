#include "printing/photo_source.h"

#include "printing/card_pdf_error.h"
#include "printing/photo_check.h"

#include <QBuffer>
#include <QImageReader>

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

// Everything runs on the thread that asks, with no lock: each thread remembers its own photos.
thread_local std::deque<Remembered> t_remembered;

QString failureText(const PhotoInspection &inspection)
{
    switch (inspection.verdict) {
    case PhotoInspection::Verdict::Incomplete:
        return QStringLiteral("صورة العضو ناقصة أو تالفة: بيانات الملف غير مكتملة. اختر صورة أخرى للعضو");
    case PhotoInspection::Verdict::TooLarge:
        return QStringLiteral("صورة العضو كبيرة جدًا (%1 × %2 بكسل)؛ الحد الأقصى %3 بكسل لكل ضلع")
            .arg(inspection.storedSize.width())
            .arg(inspection.storedSize.height())
            .arg(kMaxPhotoSidePx);
    case PhotoInspection::Verdict::NotAnImage:
    case PhotoInspection::Verdict::Ok:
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

    auto photo = std::make_shared<PhotoSource>();
    if (inspection.embeddableJpeg) {
        // Whole from its first marker to its last, so the reader of the PDF decodes all of it;
        // decoding it here as well would only cost time.
        photo->isJpeg = true;
        photo->jpegBytes = bytes;
        photo->fullSize = inspection.storedSize;
        photo->orientation = inspection.orientation;
        return photo;
    }

    // Other types, and JPEGs a PDF cannot carry as they are: decoded into the document.
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QImage image = reader.read();
    if (image.isNull())
        throw CardPdfError(QStringLiteral("تعذّر قراءة صورة العضو: الملف ليس صورة صالحة (%1)").arg(reader.errorString()));
    photo->fullSize = image.size();
    // cairo reads ARGB32 premultiplied / RGB24 in the same byte order as these Qt formats.
    photo->image = image.hasAlphaChannel() ? image.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                                           : image.convertToFormat(QImage::Format_RGB32);
    return photo;
}

} // namespace

std::shared_ptr<const PhotoSource> PhotoSource::fromBytes(const QByteArray &bytes)
{
    for (auto it = t_remembered.begin(); it != t_remembered.end(); ++it) {
        if (it->bytes.size() != bytes.size() || !(it->bytes.isSharedWith(bytes) || it->bytes == bytes))
            continue;
        const Remembered found = *it;
        t_remembered.erase(it);
        t_remembered.push_front(found);
        if (found.failure)
            throw CardPdfError(*found.failure);
        return found.photo;
    }

    Remembered entry;
    // Bytes that only borrow someone else's buffer are copied: that buffer may change or go.
    entry.bytes = const_cast<QByteArray &>(bytes).data_ptr().isMutable() ? bytes : QByteArray(bytes.constData(), bytes.size());
    try {
        entry.photo = prepare(entry.bytes);
    } catch (const CardPdfError &failure) {
        entry.failure = failure.message();
    }
    t_remembered.push_front(entry);
    while (t_remembered.size() > kRememberedPhotos)
        t_remembered.pop_back();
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
