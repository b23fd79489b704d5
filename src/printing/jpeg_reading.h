#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <functional>

// Reading a JPEG's pixels with libjpeg, for the card writer (a photo a PDF cannot carry as it is,
// and the check that a photo's data is whole) and for the screens' pictures. Qt's own reader
// draws a JPEG whose data stops early in grey and calls it a success (libjpeg only warns); here
// that warning is a failure, since a photo that arrived half must not pass for a whole one.
namespace JpegReading {

// Where decoded rows go: the first of `height` rows of four bytes a pixel, `stride` bytes apart.
struct Rows
{
    uchar *first = nullptr;
    qsizetype stride = 0;
};
// Asked once, with the size the picture is decoded at; a null `first` ends the read (no memory).
using RowsFor = std::function<Rows(int width, int height)>;

struct Outcome
{
    bool ok = false;
    // libjpeg's own words for what broke ("Premature end of JPEG file"), for the technician.
    QString error;
};

// Reads every byte of the data of `bytes`, decoded at 1/`denominator` (1, 2, 4 or 8) of its
// stored size (not turned upright), into opaque pixels of the native-endian 32-bit 0xffRRGGBB
// layout that Qt's RGB32 and cairo's RGB24 share; CMYK is turned into RGB. The caller has walked
// the file's structure and bounded its size before.
[[nodiscard]] Outcome read(const QByteArray &bytes, int denominator, const RowsFor &rowsFor);

// Only whether the data decodes whole: read at an eighth of the size, the pixels thrown away.
[[nodiscard]] Outcome verify(const QByteArray &bytes);

} // namespace JpegReading
