#pragma once

#include <QByteArray>
#include <QImage>
#include <QImageIOHandler>
#include <QSize>
#include <QTransform>

// The member's photo as the card writer needs it. A JPEG keeps its bytes so the PDF can embed
// them unchanged (no second lossy pass); its pixels stay as stored and `orientation` says how to
// turn them upright. Any other image type is decoded and already upright.
struct PhotoSource
{
    bool isJpeg = false;
    QByteArray jpegBytes;
    // Pixels as stored in the file (not yet turned), premultiplied ARGB or RGB32. For a JPEG this
    // is a reduced decode: it proves the whole file reads, and is what cairo would fall back to;
    // the document itself carries the JPEG at its full size.
    QImage image;
    // The size of the picture as stored in the file, whatever size `image` was decoded at.
    QSize fullSize;
    QImageIOHandler::Transformations orientation = QImageIOHandler::TransformationNone;

    // Throws CardPdfError (Arabic) when the bytes are no image that can be read.
    [[nodiscard]] static PhotoSource fromBytes(const QByteArray &bytes);

    // The size once turned upright (width and height swap for the quarter turns).
    [[nodiscard]] QSize uprightSize() const;
    // Maps pixel coordinates of `image` to upright coordinates at the full size.
    [[nodiscard]] QTransform uprightTransform() const;
};
