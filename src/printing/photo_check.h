#pragma once

#include <QByteArray>
#include <QImageIOHandler>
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
    // "jpeg", "png", or the Qt image format name for other types.
    QByteArray format;
    // Pixels as stored in the file, before any EXIF turn. Invalid when the file gave none.
    QSize storedSize;
    // JPEG only: how the stored pixels must be turned to be upright (the EXIF orientation tag).
    QImageIOHandler::Transformations orientation = QImageIOHandler::TransformationNone;
    // A JPEG that a PDF can carry as it is (8-bit Huffman baseline, extended or progressive, grey
    // or colour) and whose structure, from its start to its end marker, is whole.
    bool embeddableJpeg = false;

    [[nodiscard]] bool ok() const { return verdict == Verdict::Ok; }
};

// JPEG: the marker segments from SOI through every scan to EOI, the frame header for the size,
// the EXIF orientation. PNG: the chunks from IHDR to IEND. Other types: only their header, through
// QImageReader; decoding them shows the rest.
[[nodiscard]] PhotoInspection inspectPhoto(const QByteArray &bytes);
