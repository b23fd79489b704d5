#pragma once

#include <QByteArray>
#include <QImage>
#include <QImageIOHandler>
#include <QSize>
#include <QString>
#include <QTransform>

#include <memory>

// The member's photo as the card writer needs it. A JPEG keeps its bytes so the PDF can embed
// them unchanged (no second lossy pass, and no decoding here: the reader of the PDF decodes it);
// its pixels stay as stored and `orientation` says how to turn them upright. Any other image type
// is decoded once and already upright.
struct PhotoSource
{
    bool isJpeg = false;
    QByteArray jpegBytes;
    // Other image types only: the decoded, upright pixels, premultiplied ARGB or RGB32.
    QImage image;
    // The size of the picture as stored in the file.
    QSize fullSize;
    QImageIOHandler::Transformations orientation = QImageIOHandler::TransformationNone;

    // The photo checked and made ready for drawing. The check (JPEG or PNG, structure, size from
    // the header, then one full decode) is done once for given bytes, on any thread, and
    // remembered for the whole process while the same bytes come back: the preview checks its
    // photo on a worker when it arrives, then regenerates the card on every change with it.
    // Throws CardPdfError (Arabic) when the bytes are no JPEG or PNG, an incomplete or damaged
    // one, or one too large to print.
    [[nodiscard]] static std::shared_ptr<const PhotoSource> fromBytes(const QByteArray &bytes);
    // The same check, for a caller that only asks whether the photo can go on a card: "" when it
    // can, else why not (Arabic). The verdict is remembered with the bytes as above.
    [[nodiscard]] static QString refusalFor(const QByteArray &bytes);

    // The size once turned upright (width and height swap for the quarter turns).
    [[nodiscard]] QSize uprightSize() const;
    // Maps coordinates of a source image of `sourceSize` that stands for the stored picture to
    // upright coordinates at the full size.
    [[nodiscard]] QTransform uprightTransform(const QSizeF &sourceSize) const;
};
