#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

// Decoding photos that come from outside the program: a file the admin picked, the member photos
// the server sends. Every limit is applied from the file's header before a pixel is decoded (the
// pixel count of photo_check), and every decode is limited by what this one decode may allocate,
// never by changing Qt's process-wide image allocation limit.
//
// JPEG is decoded with libjpeg directly (printing/jpeg_reading), which refuses one whose data
// stops early. PNG and the other formats go through QImageReader, whose own limit stays as Qt
// set it.
namespace PhotoDecoder {

enum class Formats {
    // The formats a camera and the program's own crop produce: what the server's photos must be.
    JpegAndPng,
    // What the photo picker offers besides: BMP, WebP, GIF and TIFF as well.
    PickerFormats,
};

enum class Failure {
    None,
    NotAnImage,  // no image type recognised
    NotAllowed,  // an image of a type that is not taken here (an SVG drawing, a PDF, an icon)
    TooLarge,    // beyond photoTooLarge(), known from the header
    Damaged,     // broken or cut off; libjpeg's "premature end of data" is one of these
};

struct Result
{
    Failure failure = Failure::NotAnImage;
    // Upright (the camera's orientation applied), opaque pixels in RGB32 for a JPEG.
    QImage image;
    // The upright size of the whole picture, as its header gives it (also when it is refused for
    // its size); the image is smaller when it was decoded scaled.
    QSize fullSize;
    // The image type, as Qt names it ("jpeg", "png", ...).
    QByteArray format;
    // Why it failed, in English, for the debug console.
    QString error;

    [[nodiscard]] bool ok() const { return failure == Failure::None; }
};

// Decodes `bytes`. With `cover` empty the whole picture is decoded at its full size; otherwise no
// larger than needed to cover `cover` (a preview, a thumbnail): a JPEG is then decoded straight
// at a fraction of its size, which costs a fraction of the memory and time, yet reads every byte
// of its data, so a cut-off file still fails.
[[nodiscard]] Result decode(const QByteArray &bytes, Formats formats, QSize cover = {});

} // namespace PhotoDecoder
