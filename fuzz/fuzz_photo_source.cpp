// The member photo check from arbitrary bytes: inspectPicture (the structural walk that the card
// writer and the server stand-in share, and the header of any other picture type) and
// PhotoSource::fromBytes (what printing does with the downloaded photo). For every input:
//  - the inspection is consistent: a good photo has a size within the limit, only a JPEG has an
//    orientation or can be embedded as it is;
//  - fromBytes succeeds only for bytes the inspection passed, and otherwise fails with
//    CardPdfError in Arabic, the same way again for the same bytes;
//  - a JPEG that can be embedded keeps its bytes unchanged; anything else is decoded whole, at
//    the inspected size; either keeps the inspected orientation;
//  - the upright transform maps the source exactly onto the upright full size.
#include "pictures/picture_inspection.h"
#include "printing/card_pdf_error.h"
#include "printing/photo_source.h"
#include "support/fuzz_check.h"

#include <QTransform>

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
        .arg(inspection.orientation.toInt())
        .arg(inspection.embeddableJpeg);
}

void checkInspection(const PhotoInspection &inspection)
{
    const QString seen = describe(inspection);
    const bool jpeg = inspection.format == "jpeg";
    FUZZ_CHECK(!inspection.embeddableJpeg || (jpeg && inspection.ok()), seen);
    FUZZ_CHECK(jpeg || !inspection.orientation, seen);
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
    const PhotoInspection inspection = inspectPicture(bytes);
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
                             .arg(photo->pixelSize().width())
                             .arg(photo->pixelSize().height())
                             .arg(photo->fullSize.width())
                             .arg(photo->fullSize.height())
                             .arg(photo->orientation.toInt())
        + describe(inspection);
    // Only the formats a camera and the crop produce reach a card.
    FUZZ_CHECK(inspection.format == "jpeg" || inspection.format == "png", seen);
    FUZZ_CHECK(photo->fullSize == inspection.storedSize && photo->orientation == inspection.orientation, seen);
    QSizeF source;
    if (photo->isJpeg) {
        FUZZ_CHECK(inspection.embeddableJpeg && photo->jpegBytes == bytes && !photo->pixels, seen);
        source = QSizeF(photo->fullSize);
    } else {
        FUZZ_CHECK(!inspection.embeddableJpeg && photo->jpegBytes.isEmpty() && photo->pixels, seen);
        FUZZ_CHECK(photo->pixelSize() == photo->fullSize, seen);
        source = QSizeF(photo->pixelSize());
    }
    FUZZ_CHECK(!photo->fullSize.isEmpty(), seen);

    const QSize upright = photo->uprightSize();
    const bool turned = photo->orientation.testFlag(PhotoTurn::Rotate90);
    FUZZ_CHECK(upright == (turned ? photo->fullSize.transposed() : photo->fullSize), seen);
    const Affine toUpright = photo->uprightTransform(source);
    const QRectF mapped = QTransform(toUpright.m11, toUpright.m12, toUpright.m21, toUpright.m22, toUpright.dx, toUpright.dy)
                              .mapRect(QRectF(QPointF(0, 0), source));
    const auto near = [](double a, double b) { return std::abs(a - b) <= 1e-6 * std::max(1.0, std::abs(b)); };
    FUZZ_CHECK(near(mapped.left(), 0) && near(mapped.top(), 0) && near(mapped.width(), upright.width())
                   && near(mapped.height(), upright.height()),
               seen + QStringLiteral(", mapped %1,%2 %3x%4").arg(mapped.left()).arg(mapped.top()).arg(mapped.width()).arg(mapped.height()));
    return 0;
}
