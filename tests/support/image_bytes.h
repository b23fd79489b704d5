#pragma once

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QSize>
#include <QString>

// Pictures as the bytes of an image file, for tests that hand the program a photo.

// `image` as a file of `format` ("JPEG", "png", ...) with the writer's defaults; a progressive
// JPEG when `progressive`.
QByteArray encoded(const QImage &image, const char *format, bool progressive = false);

// A picture of one colour, `size` pixels, as a file of `format` with the writer's defaults: a
// member photo where only its being a photo counts.
QByteArray plainPicture(QSize size, const QColor &colour, const char *format);

// One PNG chunk: length, type, data and its CRC-32.
QByteArray pngChunk(const QByteArray &type, const QByteArray &data);

// A PNG whose header declares a truecolour picture of `width` x `height` but whose only pixel
// chunk holds `pixelData`: a file that claims any size at all for a few bytes, as a decompression
// bomb does, and that a reader going on past the header finds damaged.
QByteArray pngDeclaring(quint32 width, quint32 height, const QByteArray &pixelData);

// The bytes of the damaged or oversized photo `name` kept under the tests' fixtures (photos/);
// a fixture that is missing stops the test program, since every case built on it would be void.
QByteArray photoFixture(const QString &name);
