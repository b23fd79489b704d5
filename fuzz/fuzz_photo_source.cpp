// The member photo check from arbitrary bytes: inspectPhoto (the structural walk that the card
// writer and the server stand-in share) and PhotoSource::fromBytes (what printing does with the
// downloaded photo). For every input:
//  - the inspection is consistent: a good photo has a size within the limit, only a JPEG has an
//    orientation or can be embedded as it is;
//  - fromBytes succeeds only for bytes the inspection passed, and otherwise fails with
//    CardPdfError in Arabic, the same way again for the same bytes;
//  - a JPEG keeps its bytes unchanged at the inspected size; anything else is decoded, upright,
//    in one of the two pixel formats cairo reads;
//  - the upright transform maps the source exactly onto the upright full size.
#include "printing/card_pdf_error.h"
#include "printing/photo_check.h"
#include "printing/photo_source.h"
#include "support/fuzz_check.h"

#include <algorithm>
#include <cmath>

namespace {

QString describe(const PhotoInspection &inspection)
{
    return QStringLiteral("verdict %1, format %2, stored %3x%4, orientation %5, embeddable %6")
        .arg(int(inspection.verdict))
        .arg(QString::fromLatin1(inspection.format))
        .arg(inspection.storedSize.width())
        .arg(inspection.storedSize.height())
        .arg(int(inspection.orientation))
        .arg(inspection.embeddableJpeg);
}

void checkInspection(const PhotoInspection &inspection)
{
    const QString seen = describe(inspection);
    const bool jpeg = inspection.format == "jpeg";
    FUZZ_CHECK(!inspection.embeddableJpeg || (jpeg && inspection.ok()), seen);
    FUZZ_CHECK(jpeg || inspection.orientation == QImageIOHandler::TransformationNone, seen);
    if (inspection.ok()) {
        FUZZ_CHECK(!inspection.format.isEmpty(), seen);
        FUZZ_CHECK(inspection.storedSize.isValid() && !inspection.storedSize.isEmpty(), seen);
        FUZZ_CHECK(!photoTooLarge(inspection.storedSize.width(), inspection.storedSize.height()), seen);
    }
    if (inspection.verdict == PhotoInspection::Verdict::TooLarge)
        FUZZ_CHECK(photoTooLarge(inspection.storedSize.width(), inspection.storedSize.height()), seen);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    ensureGuiApplication(); // the GIF, ICO and SVG readers are plugins
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = fuzzBytes(data, size);
    const PhotoInspection inspection = inspectPhoto(bytes);
    checkInspection(inspection);

    std::shared_ptr<const PhotoSource> photo;
    try {
        photo = PhotoSource::fromBytes(bytes);
    } catch (const CardPdfError &error) {
        FUZZ_CHECK(!error.message().isEmpty() && error.message().at(0).script() == QChar::Script_Arabic,
                   error.message());
        // Remembered: the same bytes fail the same way without a second look.
        QString again;
        try {
            (void)PhotoSource::fromBytes(QByteArray(bytes.constData(), bytes.size()));
        } catch (const CardPdfError &second) {
            again = second.message();
        }
        FUZZ_CHECK(again == error.message(), again);
        return 0;
    }
    FUZZ_CHECK(photo != nullptr, QString());
    FUZZ_CHECK(inspection.ok(), QStringLiteral("accepted what the inspection refused: ") + describe(inspection));
    FUZZ_CHECK(PhotoSource::fromBytes(QByteArray(bytes.constData(), bytes.size())) == photo, QString());

    const QString seen = QStringLiteral("jpeg %1, image %2x%3, full %4x%5, orientation %6; ")
                             .arg(photo->isJpeg)
                             .arg(photo->image.width())
                             .arg(photo->image.height())
                             .arg(photo->fullSize.width())
                             .arg(photo->fullSize.height())
                             .arg(int(photo->orientation))
        + describe(inspection);
    // Only the formats a camera and the crop produce reach a card.
    FUZZ_CHECK(inspection.format == "jpeg" || inspection.format == "png", seen);
    QSizeF source;
    if (photo->isJpeg) {
        FUZZ_CHECK(inspection.embeddableJpeg && photo->jpegBytes == bytes, seen);
        FUZZ_CHECK(photo->fullSize == inspection.storedSize && photo->orientation == inspection.orientation, seen);
        source = QSizeF(photo->fullSize);
    } else {
        FUZZ_CHECK(photo->jpegBytes.isEmpty() && !photo->image.isNull(), seen);
        FUZZ_CHECK(photo->image.format() == QImage::Format_RGB32
                       || photo->image.format() == QImage::Format_ARGB32_Premultiplied,
                   seen);
        FUZZ_CHECK(photo->fullSize == photo->image.size() && photo->orientation == QImageIOHandler::TransformationNone,
                   seen);
        source = QSizeF(photo->image.size());
    }
    FUZZ_CHECK(!photo->fullSize.isEmpty(), seen);

    const QSize upright = photo->uprightSize();
    const bool turned = photo->orientation.testFlag(QImageIOHandler::TransformationRotate90);
    FUZZ_CHECK(upright == (turned ? photo->fullSize.transposed() : photo->fullSize), seen);
    const QRectF mapped = photo->uprightTransform(source).mapRect(QRectF(QPointF(0, 0), source));
    const auto near = [](double a, double b) { return std::abs(a - b) <= 1e-6 * std::max(1.0, std::abs(b)); };
    FUZZ_CHECK(near(mapped.left(), 0) && near(mapped.top(), 0) && near(mapped.width(), upright.width())
                   && near(mapped.height(), upright.height()),
               seen + QStringLiteral(", mapped %1,%2 %3x%4").arg(mapped.left()).arg(mapped.top()).arg(mapped.width()).arg(mapped.height()));
    return 0;
}
