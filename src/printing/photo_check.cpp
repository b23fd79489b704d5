#include "printing/photo_check.h"

#include <cstring>

namespace {

using Verdict = PhotoInspection::Verdict;

class Bytes
{
public:
    explicit Bytes(const QByteArray &bytes)
        : m_data(reinterpret_cast<const uchar *>(bytes.constData()))
        , m_size(bytes.size())
    {
    }

    [[nodiscard]] qsizetype size() const { return m_size; }
    [[nodiscard]] bool has(qsizetype pos, qsizetype count) const { return pos >= 0 && count >= 0 && pos <= m_size - count; }
    [[nodiscard]] uchar at(qsizetype pos) const { return m_data[pos]; }
    [[nodiscard]] const uchar *ptr(qsizetype pos) const { return m_data + pos; }
    [[nodiscard]] quint16 be16(qsizetype pos) const { return quint16((m_data[pos] << 8) | m_data[pos + 1]); }
    [[nodiscard]] quint32 be32(qsizetype pos) const
    {
        return (quint32(m_data[pos]) << 24) | (quint32(m_data[pos + 1]) << 16) | (quint32(m_data[pos + 2]) << 8)
            | quint32(m_data[pos + 3]);
    }

private:
    const uchar *m_data;
    qsizetype m_size;
};

bool tooLarge(int width, int height)
{
    return photoTooLarge(width, height);
}

// The same reading of the EXIF orientation values that Qt's own JPEG reader applies.
PhotoTurns fromExifOrientation(int value)
{
    switch (value) {
    case 2: return PhotoTurn::Mirror;
    case 3: return PhotoTurn::Mirror | PhotoTurn::Flip; // half a turn
    case 4: return PhotoTurn::Flip;
    case 5: return PhotoTurn::Flip | PhotoTurn::Rotate90;
    case 6: return PhotoTurn::Rotate90;
    case 7: return PhotoTurn::Mirror | PhotoTurn::Rotate90;
    case 8: return PhotoTurn::Mirror | PhotoTurn::Flip | PhotoTurn::Rotate90; // three quarters
    default: return {};
    }
}

// The orientation tag (0x0112) of IFD0 in an APP1 "Exif" payload; 0 when there is none.
int exifOrientation(const Bytes &b, qsizetype start, qsizetype length)
{
    if (length < 6 + 8 || std::memcmp(b.ptr(start), "Exif\0\0", 6) != 0)
        return 0;
    const qsizetype tiff = start + 6;
    const qsizetype end = start + length;
    const bool little = b.at(tiff) == 'I' && b.at(tiff + 1) == 'I';
    if (!little && !(b.at(tiff) == 'M' && b.at(tiff + 1) == 'M'))
        return 0;
    const auto u16 = [&](qsizetype pos) { return little ? quint16(b.at(pos) | (b.at(pos + 1) << 8)) : b.be16(pos); };
    const auto u32 = [&](qsizetype pos) {
        return little ? quint32(b.at(pos)) | (quint32(b.at(pos + 1)) << 8) | (quint32(b.at(pos + 2)) << 16)
                            | (quint32(b.at(pos + 3)) << 24)
                      : b.be32(pos);
    };
    if (u16(tiff + 2) != 42)
        return 0;
    const quint32 ifdOffset = u32(tiff + 4);
    if (ifdOffset > quint32(end - tiff))
        return 0;
    const qsizetype ifd = tiff + qsizetype(ifdOffset);
    if (ifd + 2 > end)
        return 0;
    const int entries = u16(ifd);
    for (int i = 0; i < entries; ++i) {
        const qsizetype entry = ifd + 2 + qsizetype(i) * 12;
        if (entry + 12 > end)
            return 0;
        if (u16(entry) == 0x0112 && u16(entry + 2) == 3 && u32(entry + 4) >= 1)
            return u16(entry + 8);
    }
    return 0;
}

// Marker bytes that stand alone, with no length after them.
bool isStandaloneMarker(uchar marker)
{
    return marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7);
}

// Frame headers: C0-CF but DHT (C4), JPG (C8) and DAC (CC).
bool isFrameMarker(uchar marker)
{
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// Walks the entropy-coded data of one scan from `pos` to the marker that ends it. Inside scan
// data an 0xFF is always followed by 0x00 (a stuffed byte), a restart marker or more 0xFF fill;
// anything else is the next marker. Returns its position, or -1 when the data runs out first.
qsizetype endOfScan(const Bytes &b, qsizetype pos)
{
    while (pos < b.size()) {
        const void *found = std::memchr(b.ptr(pos), 0xFF, size_t(b.size() - pos));
        if (!found)
            return -1;
        qsizetype ff = static_cast<const uchar *>(found) - b.ptr(0);
        qsizetype next = ff + 1;
        while (next < b.size() && b.at(next) == 0xFF)
            ++next;
        if (next >= b.size())
            return -1;
        const uchar marker = b.at(next);
        if (marker != 0x00 && !(marker >= 0xD0 && marker <= 0xD7))
            return next - 1; // position of the 0xFF right before the marker byte
        pos = next + 1;
    }
    return -1;
}

PhotoInspection inspectJpeg(const QByteArray &bytes)
{
    PhotoInspection result;
    result.format = "jpeg";
    const Bytes b(bytes);
    bool frameSeen = false;
    bool embeddableFrame = false;
    bool scanDataSeen = false;
    qsizetype pos = 2; // after SOI
    for (;;) {
        // Every segment starts with 0xFF (possibly several, as fill) and the marker byte.
        if (!b.has(pos, 1)) {
            result.verdict = Verdict::Incomplete;
            return result;
        }
        if (b.at(pos) != 0xFF) {
            result.verdict = Verdict::NotAnImage;
            return result;
        }
        while (b.has(pos, 1) && b.at(pos) == 0xFF)
            ++pos;
        if (!b.has(pos, 1)) {
            result.verdict = Verdict::Incomplete;
            return result;
        }
        const uchar marker = b.at(pos++);
        if (marker == 0xD9) { // EOI
            if (!scanDataSeen) {
                result.verdict = Verdict::Incomplete; // a header with no picture in it
                return result;
            }
            result.verdict = Verdict::Ok;
            result.embeddableJpeg = embeddableFrame;
            return result;
        }
        if (marker == 0xD8 || marker == 0x00) {
            result.verdict = Verdict::NotAnImage;
            return result;
        }
        if (isStandaloneMarker(marker))
            continue;
        if (!b.has(pos, 2)) {
            result.verdict = Verdict::Incomplete;
            return result;
        }
        const qsizetype length = b.be16(pos);
        if (length < 2) {
            result.verdict = Verdict::NotAnImage;
            return result;
        }
        if (!b.has(pos, length)) {
            result.verdict = Verdict::Incomplete;
            return result;
        }
        const qsizetype payload = pos + 2;
        const qsizetype payloadLength = length - 2;
        if (isFrameMarker(marker) && !frameSeen) {
            if (payloadLength < 6) {
                result.verdict = Verdict::NotAnImage;
                return result;
            }
            const int precision = b.at(payload);
            const int height = b.be16(payload + 1);
            const int width = b.be16(payload + 3);
            const int components = b.at(payload + 5);
            if (tooLarge(width, height)) {
                result.storedSize = QSize(width, height);
                result.verdict = Verdict::TooLarge;
                return result;
            }
            // A height of 0 would be given later by a DNL marker, which libjpeg does not read and
            // PDF readers do not all follow: such a file can be drawn nowhere here.
            if (width == 0 || height == 0) {
                result.verdict = Verdict::NotAnImage;
                return result;
            }
            frameSeen = true;
            result.storedSize = QSize(width, height);
            embeddableFrame = (marker == 0xC0 || marker == 0xC1 || marker == 0xC2) && precision == 8
                && (components == 1 || components == 3);
        } else if (marker == 0xE1 && !result.orientation) {
            result.orientation = fromExifOrientation(exifOrientation(b, payload, payloadLength));
        }
        pos += length;
        if (marker == 0xDA) { // SOS: the scan's data follows its header
            if (!frameSeen) {
                result.verdict = Verdict::NotAnImage;
                return result;
            }
            const qsizetype end = endOfScan(b, pos);
            if (end < 0) {
                result.verdict = Verdict::Incomplete;
                return result;
            }
            scanDataSeen = scanDataSeen || end > pos;
            pos = end;
        }
    }
}

PhotoInspection inspectPng(const QByteArray &bytes)
{
    PhotoInspection result;
    result.format = "png";
    const Bytes b(bytes);
    qsizetype pos = 8; // after the signature
    bool headerSeen = false;
    bool dataSeen = false;
    for (;;) {
        if (!b.has(pos, 8)) {
            result.verdict = Verdict::Incomplete;
            return result;
        }
        const quint32 length = b.be32(pos);
        const QByteArray type(reinterpret_cast<const char *>(b.ptr(pos + 4)), 4);
        if (length > 0x7FFFFFFFu) {
            result.verdict = Verdict::NotAnImage;
            return result;
        }
        if (!b.has(pos + 8, qsizetype(length) + 4)) { // data and CRC
            result.verdict = Verdict::Incomplete;
            return result;
        }
        if (!headerSeen) {
            if (type != "IHDR" || length < 13) {
                result.verdict = Verdict::NotAnImage;
                return result;
            }
            const quint32 width = b.be32(pos + 8);
            const quint32 height = b.be32(pos + 12);
            // PNG allows at most 2^31 - 1 on a side: larger is a broken header, not a large picture.
            if (width > 0x7FFFFFFFu || height > 0x7FFFFFFFu) {
                result.verdict = Verdict::NotAnImage;
                return result;
            }
            if (photoTooLarge(width, height)) {
                result.storedSize = QSize(int(width), int(height));
                result.verdict = Verdict::TooLarge;
                return result;
            }
            if (width == 0 || height == 0) {
                result.verdict = Verdict::NotAnImage;
                return result;
            }
            result.storedSize = QSize(int(width), int(height));
            headerSeen = true;
        } else if (type == "IDAT") {
            dataSeen = dataSeen || length > 0;
        } else if (type == "IEND") {
            result.verdict = dataSeen ? Verdict::Ok : Verdict::Incomplete;
            return result;
        }
        pos += 8 + qsizetype(length) + 4;
    }
}

} // namespace

bool startsAsJpeg(const QByteArray &bytes)
{
    return bytes.size() >= 3 && uchar(bytes[0]) == 0xFF && uchar(bytes[1]) == 0xD8 && uchar(bytes[2]) == 0xFF;
}

bool startsAsPng(const QByteArray &bytes)
{
    return bytes.startsWith("\x89PNG\r\n\x1A\n");
}

PhotoInspection inspectPhoto(const QByteArray &bytes)
{
    if (startsAsJpeg(bytes))
        return inspectJpeg(bytes);
    if (startsAsPng(bytes))
        return inspectPng(bytes);
    return {};
}
