#include "printing/photo_decoder.h"

#include "printing/photo_check.h"

#include <QBuffer>
#include <QImageReader>
#include <QTransform>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>

// jpeglib.h needs FILE and size_t declared first.
#include <jerror.h>
#include <jpeglib.h>

namespace PhotoDecoder {

namespace {

bool isJpeg(const QByteArray &bytes)
{
    return bytes.size() >= 3 && uchar(bytes[0]) == 0xFF && uchar(bytes[1]) == 0xD8 && uchar(bytes[2]) == 0xFF;
}

bool isPng(const QByteArray &bytes)
{
    return bytes.startsWith("\x89PNG\r\n\x1A\n");
}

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
QImage upright(QImage image, QImageIOHandler::Transformations orientation)
{
    const bool mirror = orientation.testFlag(QImageIOHandler::TransformationMirror);
    const bool flip = orientation.testFlag(QImageIOHandler::TransformationFlip);
    if (mirror || flip)
        image = std::move(image).mirrored(mirror, flip);
    if (orientation.testFlag(QImageIOHandler::TransformationRotate90))
        image = image.transformed(QTransform().rotate(90));
    return image;
}

// ---- JPEG through libjpeg ------------------------------------------------------------------------

struct JpegError
{
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

void jpegFail(j_common_ptr info)
{
    auto *error = reinterpret_cast<JpegError *>(info->err);
    (*info->err->format_message)(info, error->message);
    std::longjmp(error->jump, 1);
}

void jpegMessage(j_common_ptr info, int level)
{
    // Level -1 is a warning about the data. The two that say the data stopped before the picture
    // did ("premature end of data segment", "premature end of JPEG file") leave the rest of the
    // picture grey: the photo arrived cut off, which is a failure here. Other warnings (stray
    // bytes between markers) leave the picture whole.
    if (level >= 0)
        return;
    const int code = info->err->msg_code;
    if (code == JWRN_HIT_MARKER || code == JWRN_JPEG_EOF)
        jpegFail(info);
}

void jpegSilent(j_common_ptr) { }

// Everything the decode touches lives here, outside the function that calls setjmp: what that
// function changes after setjmp is undefined after the jump back.
struct JpegDecode
{
    jpeg_decompress_struct info{};
    JpegError error{};
    bool created = false;
};

// The picture of `bytes` scaled by 1/`denominator` (1, 2, 4 or 8) into `out`, or false with the
// reason in decode.error.message. Nothing with a destructor is made in here: a failure inside
// libjpeg jumps straight back to the setjmp below.
bool readJpeg(JpegDecode *decode, const QByteArray *bytes, int denominator, QImage *out)
{
    decode->info.err = jpeg_std_error(&decode->error.manager);
    decode->error.manager.error_exit = jpegFail;
    decode->error.manager.emit_message = jpegMessage;
    decode->error.manager.output_message = jpegSilent;
    decode->error.message[0] = '\0';
    if (setjmp(decode->error.jump)) {
        if (decode->created)
            jpeg_destroy_decompress(&decode->info);
        decode->created = false;
        return false;
    }
    jpeg_create_decompress(&decode->info);
    decode->created = true;
    jpeg_mem_src(&decode->info, reinterpret_cast<const unsigned char *>(bytes->constData()),
                 static_cast<unsigned long>(bytes->size()));
    jpeg_read_header(&decode->info, TRUE);
    decode->info.scale_num = 1;
    decode->info.scale_denom = unsigned(denominator);
    const bool cmyk = decode->info.jpeg_color_space == JCS_CMYK || decode->info.jpeg_color_space == JCS_YCCK;
    // Straight into the byte order of QImage::Format_RGB32; four bytes a pixel either way.
    decode->info.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRX;
    jpeg_start_decompress(&decode->info);
    if (decode->info.output_components != 4) {
        std::strcpy(decode->error.message, "unexpected colour layout");
        jpeg_destroy_decompress(&decode->info);
        decode->created = false;
        return false;
    }
    // The one allocation of the decode, of a size the header check has already bounded.
    *out = QImage(int(decode->info.output_width), int(decode->info.output_height), QImage::Format_RGB32);
    if (out->isNull()) {
        std::strcpy(decode->error.message, "not enough memory for the picture");
        jpeg_destroy_decompress(&decode->info);
        decode->created = false;
        return false;
    }
    while (decode->info.output_scanline < decode->info.output_height) {
        const int y = int(decode->info.output_scanline);
        JSAMPROW row = out->scanLine(y);
        jpeg_read_scanlines(&decode->info, &row, 1);
        if (cmyk) {
            // Photoshop writes CMYK inverted (as Qt's own reader assumes).
            auto *pixel = reinterpret_cast<QRgb *>(row);
            const uchar *in = row;
            for (unsigned x = 0; x < decode->info.output_width; ++x, in += 4) {
                const int k = in[3];
                pixel[x] = qRgb(in[0] * k / 255, in[1] * k / 255, in[2] * k / 255);
            }
        }
    }
    // Reads on to the end marker: a scan cut short shows here at the latest.
    jpeg_finish_decompress(&decode->info);
    jpeg_destroy_decompress(&decode->info);
    decode->created = false;
    return true;
}

Result decodeJpeg(const QByteArray &bytes, QSize cover, bool keepPixels)
{
    const PhotoInspection inspection = inspectPhoto(bytes);
    const QSize stored = inspection.storedSize;
    const QSize full = inspection.orientation.testFlag(QImageIOHandler::TransformationRotate90) ? stored.transposed()
                                                                                                : stored;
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
    if (!keepPixels) {
        denominator = 8;
    } else if (cover.isValid() && !cover.isEmpty()) {
        for (const int candidate : {8, 4, 2}) {
            if (full.width() / candidate >= cover.width() && full.height() / candidate >= cover.height()) {
                denominator = candidate;
                break;
            }
        }
    }
    JpegDecode decode;
    QImage image;
    if (!readJpeg(&decode, &bytes, denominator, &image))
        return failed(Failure::Damaged, QString::fromLatin1(decode.error.message), "jpeg", full);

    Result result;
    result.failure = Failure::None;
    result.format = "jpeg";
    result.fullSize = full;
    if (keepPixels)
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
    if (isPng(bytes)) {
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
        if (!isPng(bytes))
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
    if (isJpeg(bytes))
        return decodeJpeg(bytes, cover, true);
    return decodeWithQt(bytes, formats, cover);
}

Result verify(const QByteArray &bytes)
{
    if (isJpeg(bytes))
        return decodeJpeg(bytes, {}, false);
    Result result = decode(bytes, Formats::JpegAndPng);
    result.image = QImage();
    return result;
}

} // namespace PhotoDecoder
