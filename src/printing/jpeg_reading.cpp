#include "printing/jpeg_reading.h"

#include <QByteArrayAlgorithms>

#include <csetjmp>
#include <cstdio>

// jpeglib.h needs FILE and size_t declared first.
#include <jerror.h>
#include <jpeglib.h>

namespace JpegReading {

namespace {

struct JpegError
{
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

void jpegFail(j_common_ptr info)
{
    auto *error = reinterpret_cast<JpegError *>(info->err);
    (*info->err->format_message)(info, error->message);
    std::longjmp(error->jump, 1);
}

void jpegMessage(j_common_ptr info, int level)
{
    // Level -1 is a warning about the data. The two that say the data stopped before the picture
    // did ("premature end of data segment", "premature end of JPEG file") leave the rest of the
    // picture grey: the photo arrived cut off, which is a failure here. Other warnings (stray
    // bytes between markers) leave the picture whole.
    if (level >= 0)
        return;
    const int code = info->err->msg_code;
    if (code == JWRN_HIT_MARKER || code == JWRN_JPEG_EOF)
        jpegFail(info);
}

void jpegSilent(j_common_ptr) { }

// Everything the decode touches lives here, outside the function that calls setjmp: what that
// function changes after setjmp is undefined after the jump back.
struct JpegDecode
{
    jpeg_decompress_struct info{};
    JpegError error{};
    bool created = false;
};

void fail(JpegDecode *decode, const char *message)
{
    qstrncpy(decode->error.message, message, sizeof decode->error.message);
    jpeg_destroy_decompress(&decode->info);
    decode->created = false;
}

// Nothing with a destructor is made in here: a failure inside libjpeg jumps straight back to the
// setjmp below. With no `rowsFor`, each row goes to one scratch row of libjpeg's own memory.
bool readInto(JpegDecode *decode, const QByteArray *bytes, int denominator, const RowsFor *rowsFor)
{
    decode->info.err = jpeg_std_error(&decode->error.manager);
    decode->error.manager.error_exit = jpegFail;
    decode->error.manager.emit_message = jpegMessage;
    decode->error.manager.output_message = jpegSilent;
    decode->error.message[0] = '\0';
    if (setjmp(decode->error.jump)) {
        if (decode->created)
            jpeg_destroy_decompress(&decode->info);
        decode->created = false;
        return false;
    }
    jpeg_create_decompress(&decode->info);
    decode->created = true;
    jpeg_mem_src(&decode->info, reinterpret_cast<const unsigned char *>(bytes->constData()),
                 static_cast<unsigned long>(bytes->size()));
    jpeg_read_header(&decode->info, TRUE);
    decode->info.scale_num = 1;
    decode->info.scale_denom = unsigned(denominator);
    const bool cmyk = decode->info.jpeg_color_space == JCS_CMYK || decode->info.jpeg_color_space == JCS_YCCK;
    // Straight into the 0xffRRGGBB layout in memory order; four bytes a pixel either way.
    decode->info.out_color_space = cmyk ? JCS_CMYK : (Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? JCS_EXT_BGRX : JCS_EXT_XRGB);
    jpeg_start_decompress(&decode->info);
    if (decode->info.output_components != 4) {
        fail(decode, "unexpected colour layout");
        return false;
    }
    const unsigned width = decode->info.output_width;
    Rows rows;
    if (*rowsFor) {
        // The one allocation of the decode, of a size the caller's header check has bounded.
        rows = (*rowsFor)(int(width), int(decode->info.output_height));
    } else {
        JSAMPARRAY scratch = (*decode->info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&decode->info),
                                                                JPOOL_IMAGE, width * 4, 1);
        rows = Rows{scratch[0], 0};
    }
    if (!rows.first) {
        fail(decode, "not enough memory for the picture");
        return false;
    }
    while (decode->info.output_scanline < decode->info.output_height) {
        JSAMPROW row = rows.first + qsizetype(decode->info.output_scanline) * rows.stride;
        jpeg_read_scanlines(&decode->info, &row, 1);
        if (cmyk) {
            // Photoshop writes CMYK inverted (as Qt's own reader assumes).
            auto *pixel = reinterpret_cast<quint32 *>(row);
            const uchar *in = row;
            for (unsigned x = 0; x < width; ++x, in += 4) {
                const quint32 k = in[3];
                pixel[x] = 0xFF000000u | ((in[0] * k / 255) << 16) | ((in[1] * k / 255) << 8) | (in[2] * k / 255);
            }
        }
    }
    // Reads on to the end marker: a scan cut short shows here at the latest.
    jpeg_finish_decompress(&decode->info);
    jpeg_destroy_decompress(&decode->info);
    decode->created = false;
    return true;
}

} // namespace

Outcome read(const QByteArray &bytes, int denominator, const RowsFor &rowsFor)
{
    JpegDecode decode;
    Outcome outcome;
    outcome.ok = readInto(&decode, &bytes, denominator, &rowsFor);
    if (!outcome.ok)
        outcome.error = QString::fromLatin1(decode.error.message);
    return outcome;
}

Outcome verify(const QByteArray &bytes)
{
    return read(bytes, 8, {});
}

} // namespace JpegReading
