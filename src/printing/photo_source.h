#pragma once

#include "printing/photo_check.h"

#include <QByteArray>
#include <QSize>
#include <QString>

#include <memory>

// cairo's image type, declared here so this header needs no cairo: only the card writer draws.
typedef struct _cairo_surface cairo_surface_t; // NOLINT(bugprone-reserved-identifier)

// An affine map of the plane in the convention QTransform and cairo share: (x, y) goes to
// (m11 x + m21 y + dx, m12 x + m22 y + dy).
struct Affine
{
    double m11 = 1, m12 = 0, m21 = 0, m22 = 1, dx = 0, dy = 0;

    [[nodiscard]] static Affine scale(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }
    [[nodiscard]] static Affine translate(double x, double y) { return {1, 0, 0, 1, x, y}; }
    // This map, then `next`.
    [[nodiscard]] Affine then(const Affine &next) const
    {
        return {m11 * next.m11 + m12 * next.m21, m11 * next.m12 + m12 * next.m22,
                m21 * next.m11 + m22 * next.m21, m21 * next.m12 + m22 * next.m22,
                dx * next.m11 + dy * next.m21 + next.dx, dx * next.m12 + dy * next.m22 + next.dy};
    }
};

// The member's photo as the card writer needs it. A JPEG keeps its bytes so the PDF can embed
// them unchanged (no second lossy pass, and no decoding here: the reader of the PDF decodes it).
// Any other photo is decoded once. Either way the pixels stay as stored and `orientation` says
// how to turn them upright.
struct PhotoSource
{
    bool isJpeg = false;
    QByteArray jpegBytes;
    // Other photos only: the decoded pixels as cairo reads them (RGB24, or premultiplied ARGB32
    // for a PNG with transparency). Never drawn from directly: a surface cairo draws from keeps
    // notes in it, and the same photo may be drawn on two threads at once.
    std::shared_ptr<cairo_surface_t> pixels;
    // The size of the picture as stored in the file.
    QSize fullSize;
    PhotoTurns orientation;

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

    // The size of the decoded pixels (empty for a JPEG, whose pixels are the PDF reader's).
    [[nodiscard]] QSize pixelSize() const;
    // The size once turned upright (width and height swap for the quarter turns).
    [[nodiscard]] QSize uprightSize() const;
    // Maps coordinates of a source image of `sourceSize` that stands for the stored picture to
    // upright coordinates at the full size.
    [[nodiscard]] Affine uprightTransform(const QSizeF &sourceSize) const;
};
