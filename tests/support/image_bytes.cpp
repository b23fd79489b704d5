#include "support/image_bytes.h"

#include <QBuffer>
#include <QFile>
#include <QImageWriter>
#include <QtEndian>

QByteArray encoded(const QImage &image, const char *format, bool progressive)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setProgressiveScanWrite(progressive);
    writer.write(image);
    return bytes;
}

QByteArray plainPicture(QSize size, const QColor &colour, const char *format)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return encoded(image, format);
}

QByteArray pngChunk(const QByteArray &type, const QByteArray &data)
{
    // The CRC covers type and data but not the length, which counts the data alone: 13 bytes of
    // IHDR data make a chunk of 25 bytes.
    const QByteArray typeAndData = type + data;
    quint32 crc = 0xffffffffu;
    for (const char byte : typeAndData) {
        crc ^= quint8(byte);
        // 0u - (crc & 1u) is all ones when the low bit is set and zero otherwise, so the
        // polynomial applies without a branch.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    QByteArray chunk(4, '\0');
    qToBigEndian(quint32(data.size()), chunk.data());
    chunk.append(typeAndData);
    QByteArray crcBytes(4, '\0');
    qToBigEndian(crc ^ 0xffffffffu, crcBytes.data());
    return chunk + crcBytes;
}

QByteArray pngDeclaring(quint32 width, quint32 height, const QByteArray &pixelData)
{
    // The last three bytes stay zero: the standard compression and filter methods, no interlacing.
    QByteArray ihdr(13, '\0');
    qToBigEndian(width, ihdr.data());
    qToBigEndian(height, ihdr.data() + 4);
    ihdr[8] = 8; // bit depth
    ihdr[9] = 2; // truecolour
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", ihdr) + pngChunk("IDAT", pixelData)
        + pngChunk("IEND", {});
}

QByteArray photoFixture(const QString &name)
{
    QFile file(QStringLiteral(TESSEL_FIXTURES_DIR "/photos/") + name);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(name));
    return file.readAll();
}
