#include "printing/photo_source.h"

#include "printing/card_pdf_error.h"
#include "printing/jpeg_reading.h"
#include "printing/photo_check.h"

#include <QMutex>
#include <QMutexLocker>

#include <cairo.h>

#include <cstring>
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

QString notAnImageText()
{
    return QStringLiteral("تعذّر قراءة صورة العضو: الملف ليس صورة صالحة");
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
    return notAnImageText();
}

QString damagedText(const QString &why)
{
    // libjpeg's own words ("premature end of data segment") tell the technician what broke.
    return QStringLiteral("صورة العضو ناقصة أو تالفة (%1). اختر صورة أخرى للعضو").arg(why);
}

// Whether bytes that are neither JPEG nor PNG begin as a picture of another type does, with at
// least the header that gives its size. Only the message depends on it: such a file is refused
// for its type, anything else as no picture at all.
bool looksLikeOtherPicture(const QByteArray &bytes)
{
    struct Signature
    {
        QByteArrayView start;
        qsizetype header; // the bytes up to and with the picture's size
    };
    static constexpr Signature kSignatures[] = {
        {"BM", 26},                                  // Windows bitmap
        {"GIF87a", 13},        {"GIF89a", 13},
        {{"II*\0", 4}, 8},     {{"MM\0*", 4}, 8},    // TIFF, either byte order
        {{"\0\0\1\0", 4}, 22},                       // Windows icon
        {"icns", 8},           {"/* XPM */", 10},
    };
    for (const Signature &signature : kSignatures) {
        if (bytes.size() >= signature.header && QByteArrayView(bytes).startsWith(signature.start))
            return true;
    }
    if (bytes.size() >= 16 && bytes.startsWith("RIFF") && bytes.mid(8, 4) == "WEBP")
        return true;
    // P1 to P7, the portable bitmaps, grey and colour maps, then white space.
    if (bytes.size() >= 3 && bytes[0] == 'P' && bytes[1] >= '1' && bytes[1] <= '7' && QChar(bytes[2]).isSpace())
        return true;
    const QByteArray start = bytes.left(4096).trimmed();
    return (start.startsWith("<svg") || start.startsWith("<?xml")) && start.contains("<svg");
}

// A PNG's bytes, handed to cairo's reader in the pieces it asks for.
struct PngStream
{
    const QByteArray *bytes;
    qsizetype position = 0;
};

cairo_status_t readPngBytes(void *closure, unsigned char *data, unsigned int length)
{
    auto *stream = static_cast<PngStream *>(closure);
    if (stream->bytes->size() - stream->position < qsizetype(length))
        return CAIRO_STATUS_READ_ERROR;
    std::memcpy(data, stream->bytes->constData() + stream->position, length);
    stream->position += length;
    return CAIRO_STATUS_SUCCESS;
}

std::shared_ptr<cairo_surface_t> owned(cairo_surface_t *surface)
{
    return {surface, cairo_surface_destroy};
}

// PNG, and JPEGs a PDF cannot carry as they are (12-bit, arithmetic coding, CMYK): decoded
// into the document. Their size is within the limit, known from the structure walk.
std::shared_ptr<cairo_surface_t> decodePixels(const QByteArray &bytes, const PhotoInspection &inspection)
{
    if (inspection.format == "png") {
        PngStream stream{&bytes};
        auto surface = owned(cairo_image_surface_create_from_png_stream(readPngBytes, &stream));
        if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
            throw CardPdfError(damagedText(QString::fromUtf8(cairo_status_to_string(cairo_surface_status(surface.get())))));
        return surface;
    }
    std::shared_ptr<cairo_surface_t> surface;
    const JpegReading::Outcome read = JpegReading::read(bytes, 1, [&surface](int width, int height) {
        surface = owned(cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height));
        if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
            return JpegReading::Rows{};
        return JpegReading::Rows{cairo_image_surface_get_data(surface.get()), cairo_image_surface_get_stride(surface.get())};
    });
    if (!read.ok)
        throw CardPdfError(damagedText(read.error));
    cairo_surface_mark_dirty(surface.get());
    return surface;
}

std::shared_ptr<const PhotoSource> prepare(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        throw CardPdfError(QStringLiteral("لا توجد صورة للعضو لطباعتها على البطاقة"));
    // The formats a camera and the program's crop produce. Anything else an image reader would
    // take (a drawing, a PDF page, an icon) is not a member's photo.
    if (!startsAsJpeg(bytes) && !startsAsPng(bytes)) {
        if (looksLikeOtherPicture(bytes))
            throw CardPdfError(QStringLiteral("صورة العضو ليست JPEG ولا PNG؛ لا تُطبع إلا صور بهذين النوعين"));
        throw CardPdfError(notAnImageText());
    }
    const PhotoInspection inspection = inspectPhoto(bytes);
    if (!inspection.ok())
        throw CardPdfError(failureText(inspection));

    auto photo = std::make_shared<PhotoSource>();
    photo->fullSize = inspection.storedSize;
    photo->orientation = inspection.orientation;
    if (inspection.embeddableJpeg) {
        // The PDF carries these bytes as they are, and its reader decodes them. Decoded once here
        // all the same (at an eighth of the size, the pixels thrown away): a JPEG whose data
        // stops early still has a whole structure once end-marker bytes are put after it, and
        // would print with a grey lower half.
        const JpegReading::Outcome verdict = JpegReading::verify(bytes);
        if (!verdict.ok)
            throw CardPdfError(damagedText(verdict.error));
        photo->isJpeg = true;
        photo->jpegBytes = bytes;
        return photo;
    }
    photo->pixels = decodePixels(bytes, inspection);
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

QSize PhotoSource::pixelSize() const
{
    if (!pixels)
        return {};
    return {cairo_image_surface_get_width(pixels.get()), cairo_image_surface_get_height(pixels.get())};
}

QSize PhotoSource::uprightSize() const
{
    return orientation.testFlag(PhotoTurn::Rotate90) ? fullSize.transposed() : fullSize;
}

Affine PhotoSource::uprightTransform(const QSizeF &sourceSize) const
{
    const double w = fullSize.width();
    const double h = fullSize.height();
    // From the source to the file's full size, separately per axis.
    Affine t = Affine::scale(w / sourceSize.width(), h / sourceSize.height());
    // The same order Qt turns a decoded image in: mirror and flip first, then a quarter turn clockwise.
    if (orientation.testFlag(PhotoTurn::Mirror))
        t = t.then({-1, 0, 0, 1, w, 0});
    if (orientation.testFlag(PhotoTurn::Flip))
        t = t.then({1, 0, 0, -1, 0, h});
    if (orientation.testFlag(PhotoTurn::Rotate90))
        t = t.then({0, 1, -1, 0, h, 0}); // (x, y) -> (h - y, x)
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
