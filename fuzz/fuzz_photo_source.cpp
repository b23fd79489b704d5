// The member photo check (PhotoSource::fromBytes, what printing does with the downloaded photo)
// from arbitrary bytes: either CardPdfError with its Arabic message, or a decoded picture in one
// of the two pixel formats cairo reads, whose upright transform maps the decoded pixels exactly
// onto the upright full size, and which keeps the JPEG bytes unchanged exactly for a JPEG.
#include "printing/card_pdf_error.h"
#include "printing/photo_source.h"
#include "support/fuzz_check.h"

#include <cmath>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    ensureGuiApplication(); // the JPEG, GIF, ICO and SVG readers are plugins
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = fuzzBytes(data, size);
    PhotoSource photo;
    try {
        photo = PhotoSource::fromBytes(bytes);
    } catch (const CardPdfError &error) {
        FUZZ_CHECK(!error.message().isEmpty() && error.message().at(0).script() == QChar::Script_Arabic,
                   error.message());
        return 0;
    }
    const QString seen = QStringLiteral("jpeg %1, image %2x%3, full %4x%5, orientation %6")
                             .arg(photo.isJpeg)
                             .arg(photo.image.width())
                             .arg(photo.image.height())
                             .arg(photo.fullSize.width())
                             .arg(photo.fullSize.height())
                             .arg(int(photo.orientation));
    FUZZ_CHECK(!photo.image.isNull(), seen);
    FUZZ_CHECK(photo.image.format() == QImage::Format_RGB32 || photo.image.format() == QImage::Format_ARGB32_Premultiplied,
               seen);
    FUZZ_CHECK(!photo.fullSize.isEmpty(), seen);
    FUZZ_CHECK(photo.isJpeg ? photo.jpegBytes == bytes : photo.jpegBytes.isEmpty(), seen);
    FUZZ_CHECK(photo.isJpeg || photo.orientation == QImageIOHandler::TransformationNone, seen);

    const QSize upright = photo.uprightSize();
    const bool turned = photo.orientation.testFlag(QImageIOHandler::TransformationRotate90);
    FUZZ_CHECK(upright == (turned ? photo.fullSize.transposed() : photo.fullSize), seen);
    const QRectF mapped = photo.uprightTransform().mapRect(QRectF(QPointF(0, 0), QSizeF(photo.image.size())));
    const auto near = [](double a, double b) { return std::abs(a - b) <= 1e-6 * std::max(1.0, std::abs(b)); };
    FUZZ_CHECK(near(mapped.left(), 0) && near(mapped.top(), 0) && near(mapped.width(), upright.width())
                   && near(mapped.height(), upright.height()),
               seen + QStringLiteral(", mapped %1,%2 %3x%4").arg(mapped.left()).arg(mapped.top()).arg(mapped.width()).arg(mapped.height()));
    return 0;
}
