/* The floor for tesseladmin-card: the same one-card PDF drawn with cairo, Pango and zint alone,
 * no Qt. Same page size, the same two font files, the photo embedded as its own JPEG bytes, the
 * name and the membership line as shaped text, the renewal date, a vector Code 128 of the card
 * number; no validation, no layout file, no read-back. Compare whole processes:
 *
 *   build-bench/bench/bare_card PHOTO.jpg "Member1 Qandil" 41000001 2026-05-31 bare.pdf FONTDIR [--no-system-fonts]
 *   build-bench/tools/tesseladmin-card --print-data DATA.json --photo PHOTO.jpg \
 *       --card-number 41000001 --barcode -o card.pdf
 *
 * (bench/card_vs_bare.sh makes the inputs and prints the command lines.) With --no-system-fonts it
 * first makes fontconfig's default configuration empty, as tesseladmin-card does: Pango then has no
 * system font configuration to read, which otherwise takes about half of this program's time. */
#include <stdio.h> /* before jpeglib.h, which uses FILE */
#include <stdlib.h>
#include <string.h>

#include <cairo-pdf.h>
#include <fontconfig/fontconfig.h>
#include <jpeglib.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>
#include <zint.h>

static const double kPointsPerCm = 72.0 / 2.54;

static unsigned char *readFile(const char *path, size_t *size)
{
    FILE *file = fopen(path, "rb");
    if (!file)
        return NULL;
    fseek(file, 0, SEEK_END);
    *size = (size_t)ftell(file);
    fseek(file, 0, SEEK_SET);
    unsigned char *bytes = malloc(*size);
    if (bytes && fread(bytes, 1, *size, file) != *size) {
        free(bytes);
        bytes = NULL;
    }
    fclose(file);
    return bytes;
}

/* Text at (x, y) in cm, its left edge there, at an absolute size in points. */
static void text(cairo_t *cr, PangoContext *context, const char *family, int bold, double sizePt, double xCm,
                 double yCm, const char *utf8)
{
    PangoLayout *layout = pango_layout_new(context);
    PangoFontDescription *description = pango_font_description_new();
    pango_font_description_set_family(description, family);
    pango_font_description_set_weight(description, bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_font_description_set_absolute_size(description, sizePt * PANGO_SCALE);
    pango_layout_set_font_description(layout, description);
    pango_layout_set_text(layout, utf8, -1);
    cairo_move_to(cr, xCm * kPointsPerCm, yCm * kPointsPerCm);
    pango_cairo_show_layout(cr, layout);
    pango_font_description_free(description);
    g_object_unref(layout);
}

int main(int argc, char **argv)
{
    if (argc != 7 && !(argc == 8 && strcmp(argv[7], "--no-system-fonts") == 0)) {
        fprintf(stderr, "usage: %s PHOTO.jpg NAME NUMBER RENEWAL OUT.pdf FONTDIR [--no-system-fonts]\n", argv[0]);
        return 2;
    }
    const double width = 8.585, height = 5.398;
    if (argc == 8) {
        FcConfig *empty = FcConfigCreate();
        FcConfigSetCurrent(empty);
        FcConfigDestroy(empty);
    }

    /* The card's two font files, and no others. */
    FcConfig *fonts = FcConfigCreate();
    char path[4096];
    snprintf(path, sizeof path, "%s/GillSans-Bold.ttf", argv[6]);
    FcConfigAppFontAddFile(fonts, (const FcChar8 *)path);
    snprintf(path, sizeof path, "%s/GillSans-Medium.ttf", argv[6]);
    FcConfigAppFontAddFile(fonts, (const FcChar8 *)path);
    PangoFontMap *fontMap = pango_cairo_font_map_new_for_font_type(CAIRO_FONT_TYPE_FT);
    pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(fontMap), fonts);
    PangoContext *context = pango_font_map_create_context(fontMap);

    cairo_surface_t *page = cairo_pdf_surface_create(argv[5], width * kPointsPerCm, height * kPointsPerCm);
    cairo_t *cr = cairo_create(page);

    /* The photo: its JPEG bytes go into the PDF as they are; only its size is read. */
    size_t photoSize = 0;
    unsigned char *photo = readFile(argv[1], &photoSize);
    if (!photo) {
        fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    struct jpeg_decompress_struct jpeg;
    struct jpeg_error_mgr errors;
    jpeg.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&jpeg);
    jpeg_mem_src(&jpeg, photo, (unsigned long)photoSize);
    jpeg_read_header(&jpeg, TRUE);
    const int photoWidth = (int)jpeg.image_width, photoHeight = (int)jpeg.image_height;
    jpeg_destroy_decompress(&jpeg);
    cairo_surface_t *picture = cairo_image_surface_create(CAIRO_FORMAT_RGB24, photoWidth, photoHeight);
    cairo_surface_set_mime_data(picture, CAIRO_MIME_TYPE_JPEG, photo, photoSize, free, photo);
    const double boxX = (width - 0.66 - 2.22) * kPointsPerCm, boxY = 0.65 * kPointsPerCm;
    const double boxW = 2.22 * kPointsPerCm, boxH = 2.46 * kPointsPerCm;
    const double scale = boxW / photoWidth > boxH / photoHeight ? boxW / photoWidth : boxH / photoHeight;
    cairo_save(cr);
    cairo_rectangle(cr, boxX, boxY, boxW, boxH);
    cairo_clip(cr);
    cairo_translate(cr, boxX + (boxW - photoWidth * scale) / 2, boxY + (boxH - photoHeight * scale) / 2);
    cairo_scale(cr, scale, scale);
    cairo_set_source_surface(cr, picture, 0, 0);
    cairo_paint(cr);
    cairo_restore(cr);

    cairo_set_source_rgb(cr, 0, 0, 0);
    text(cr, context, "Gill Sans", 1, 14, 0.4, 1.7, argv[2]);
    char line[256];
    snprintf(line, sizeof line, "Main - Gold - 12 - %s", argv[3]);
    text(cr, context, "Gill Sans", 0, 10, 0.5, 3.0, line);
    snprintf(line, sizeof line, "Renewal: %s", argv[4]);
    text(cr, context, "Gill Sans", 0, 11, 0.5, height - 0.3 - 0.45, line);

    /* Code 128 of the card number, as vector bars. */
    struct zint_symbol *symbol = ZBarcode_Create();
    symbol->symbology = BARCODE_CODE128;
    if (ZBarcode_Encode(symbol, (const unsigned char *)argv[3], (int)strlen(argv[3])) >= ZINT_ERROR) {
        fprintf(stderr, "zint: %s\n", symbol->errtxt);
        return 1;
    }
    const double barX = 0.3 * kPointsPerCm, barW = 4.0 * kPointsPerCm, barH = 0.8 * kPointsPerCm;
    const double barY = (height - 1.0 - 0.8) * kPointsPerCm, module = barW / symbol->width;
    for (int i = 0; i < symbol->width; ++i)
        if (symbol->encoded_data[0][i / 8] & (1 << (i % 8)))
            cairo_rectangle(cr, barX + i * module, barY, module, barH);
    cairo_fill(cr);
    ZBarcode_Delete(symbol);

    cairo_show_page(cr);
    cairo_destroy(cr);
    cairo_surface_finish(page);
    const int failed = cairo_surface_status(page) != CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(page);
    cairo_surface_destroy(picture);
    g_object_unref(context);
    g_object_unref(fontMap);
    FcConfigDestroy(fonts);
    return failed;
}
