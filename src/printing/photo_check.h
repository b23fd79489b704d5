#pragma once

#include <QByteArray>
#include <QFlags>
#include <QSize>

// The largest photo side, in pixels, that a card (or an upload) accepts. A card photo is about
// 2.5 cm; even at 1200 dpi that needs under 200 px, so anything larger than this is a mistake or a
// file built to exhaust memory when decoded.
inline constexpr int kMaxPhotoSidePx = 12000;
// The most pixels a photo may have, whatever its shape: the full-size picture of a 48-megapixel
// phone camera passes; a small file that declares 12000 x 12000 (144 megapixels, over half a
// gigabyte once decoded) does not. Known from the header, before anything is decoded.
inline constexpr qint64 kMaxPhotoPixels = 50'000'000;

// Whether a picture of `width` x `height` is beyond the limits above.
[[nodiscard]] constexpr bool photoTooLarge(qint64 width, qint64 height)
{
    return width > kMaxPhotoSidePx || height > kMaxPhotoSidePx || width * height > kMaxPhotoPixels;
}

// How a photo's stored pixels are turned upright, as its camera's EXIF orientation tag says:
// mirrored left to right and flipped top to bottom first, then turned a quarter clockwise (the
// order Qt's image readers turn a picture in, and the values of their QImageIOHandler flags).
enum class PhotoTurn : quint8 {
    Mirror = 1,
    Flip = 2,
    Rotate90 = 4,
};
Q_DECLARE_FLAGS(PhotoTurns, PhotoTurn)
Q_DECLARE_OPERATORS_FOR_FLAGS(PhotoTurns)

// What the bytes of a photo are, found by walking the file's structure only: no pixel is decoded.
// Used by the card writer and by the server stand-in for uploads, so both refuse the same files.
struct PhotoInspection
{
    enum class Verdict {
        Ok,
        NotAnImage, // no image type recognised, or its structure is broken
        Incomplete, // the file stops before its image data ends (cut off, header only)
        TooLarge,   // a side longer than kMaxPhotoSidePx, or more than kMaxPhotoPixels
    };

    Verdict verdict = Verdict::NotAnImage;
    // "jpeg", "png", or (from inspectPicture) the Qt image format name of another type.
    QByteArray format;
    // Pixels as stored in the file, before any EXIF turn. Invalid when the file gave none.
    QSize storedSize;
    // JPEG only: how the stored pixels must be turned to be upright (the EXIF orientation tag).
    PhotoTurns orientation;
    // A JPEG that a PDF can carry as it is (8-bit Huffman baseline, extended or progressive, grey
    // or colour) and whose structure, from its start to its end marker, is whole.
    bool embeddableJpeg = false;

    [[nodiscard]] bool ok() const { return verdict == Verdict::Ok; }
};

// JPEG: the marker segments from SOI through every scan to EOI, the frame header for the size,
// the EXIF orientation. PNG: the chunks from IHDR to IEND. Anything else is NotAnImage here, with
// no format: the server's photos are JPEG or PNG, and telling other types apart takes Qt's image
// readers (inspectPicture, in pictures/, for the pictures an admin picks).
[[nodiscard]] PhotoInspection inspectPhoto(const QByteArray &bytes);

// The two photo types by their first bytes alone.
[[nodiscard]] bool startsAsJpeg(const QByteArray &bytes);
[[nodiscard]] bool startsAsPng(const QByteArray &bytes);
