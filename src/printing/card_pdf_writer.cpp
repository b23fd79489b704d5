#include "printing/card_pdf_writer.h"

#include "core/utils/logging.h"
#include "printing/card_font.h"
#include "printing/card_pdf_error.h"
#include "printing/code128.h"
#include "printing/layout_validation.h"
#include "printing/photo_source.h"


#include <cairo-pdf.h>
#include <cairo.h>
#include <pango/pangocairo.h>

#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace {

template<typename T, void (*Free)(T *)>
struct Deleter
{
    void operator()(T *p) const
    {
        if (p)
            Free(p);
    }
};

void unrefObject(void *object)
{
    g_object_unref(object);
}

using CairoPtr = std::unique_ptr<cairo_t, Deleter<cairo_t, cairo_destroy>>;
using SurfacePtr = std::unique_ptr<cairo_surface_t, Deleter<cairo_surface_t, cairo_surface_destroy>>;
using PatternPtr = std::unique_ptr<cairo_pattern_t, Deleter<cairo_pattern_t, cairo_pattern_destroy>>;
using FontDescPtr = std::unique_ptr<PangoFontDescription, Deleter<PangoFontDescription, pango_font_description_free>>;
using FontOptionsPtr = std::unique_ptr<cairo_font_options_t, Deleter<cairo_font_options_t, cairo_font_options_destroy>>;
using GObjectPtr = std::unique_ptr<void, Deleter<void, unrefObject>>;

// Pango over one card font. Metrics are unhinted and glyph positions unrounded, so a text's width
// scales exactly with its size and the measured boxes are the drawn ones at any scale.
class TextFace
{
public:
    explicit TextFace(const CardFont &font)
        : m_fontMap(font.createFontMap())
        , m_family(font.family().toUtf8())
    {
        m_context.reset(pango_font_map_create_context(static_cast<PangoFontMap *>(m_fontMap.get())));
        auto *context = static_cast<PangoContext *>(m_context.get());
        FontOptionsPtr options(cairo_font_options_create());
        cairo_font_options_set_hint_style(options.get(), CAIRO_HINT_STYLE_NONE);
        cairo_font_options_set_hint_metrics(options.get(), CAIRO_HINT_METRICS_OFF);
        pango_cairo_context_set_font_options(context, options.get());
        pango_context_set_round_glyph_positions(context, FALSE);
        // The card is a left-to-right page; bidi still orders an Arabic group name inside it.
        pango_context_set_base_dir(context, PANGO_DIRECTION_LTR);
    }

    PangoLayout *layout(double sizePt, const QString &text)
    {
        const QString key = QString::number(sizePt, 'g', 17) + QLatin1Char('\n') + text;
        auto found = m_layouts.find(key);
        if (found != m_layouts.end())
            return static_cast<PangoLayout *>(found->second.get());
        PangoLayout *layout = pango_layout_new(static_cast<PangoContext *>(m_context.get()));
        pango_layout_set_auto_dir(layout, FALSE);
        FontDescPtr description(pango_font_description_new());
        pango_font_description_set_family(description.get(), m_family.constData());
        // User space of the PDF surface is in points, so an absolute size in user units is points.
        pango_font_description_set_absolute_size(description.get(), sizePt * PANGO_SCALE);
        pango_layout_set_font_description(layout, description.get());
        const QByteArray utf8 = text.toUtf8();
        pango_layout_set_text(layout, utf8.constData(), int(utf8.size()));
        m_layouts.emplace(key, GObjectPtr(layout));
        return layout;
    }

    QSizeF measure(double sizePt, const QString &text)
    {
        PangoRectangle logical;
        pango_layout_get_extents(layout(sizePt, text), nullptr, &logical);
        return {double(logical.width) / PANGO_SCALE, double(logical.height) / PANGO_SCALE};
    }

    // The shaped lines stay with the face; an editor dragging a size through many values must
    // not make them grow without end.
    TextFace &bounded()
    {
        if (m_layouts.size() > 256)
            m_layouts.clear();
        return *this;
    }

private:
    GObjectPtr m_fontMap;
    GObjectPtr m_context;
    QByteArray m_family;
    std::unordered_map<QString, GObjectPtr> m_layouts;
};

// Faces stay ready between cards: making a font map starts fontconfig and HarfBuzz over the font
// file again (a thread and most of the time of a card), while the document itself is drawn anew
// every time. Pango objects belong to one thread, so each thread keeps its own, with no lock.
class FaceCache
{
public:
    TextFace &face(const std::shared_ptr<const CardFont> &font)
    {
        for (Entry &entry : m_faces) {
            if (entry.font == font)
                return entry.face->bounded();
        }
        // Bold and medium, and the pair loaded before a reset: a few are plenty. The oldest
        // goes first; its face is released before the font it was made from.
        if (m_faces.size() >= 4)
            m_faces.erase(m_faces.begin());
        m_faces.push_back({font, std::make_unique<TextFace>(*font)});
        return *m_faces.back().face;
    }

private:
    struct Entry
    {
        // Declared before the face so that the face (whose font map uses the font's
        // configuration) is destroyed first.
        std::shared_ptr<const CardFont> font;
        std::unique_ptr<TextFace> face;
    };
    std::vector<Entry> m_faces;
};

thread_local FaceCache t_faces;

struct TextFaces
{
    TextFaces(const CardPdfJob &job)
    {
        if (!job.boldFont || !job.mediumFont)
            throw CardPdfError(QStringLiteral("خطوط البطاقة غير محمّلة؛ تعذّر رسم النصوص"));
        bold = &t_faces.face(job.boldFont);
        medium = &t_faces.face(job.mediumFont);
    }

    TextFace &of(CardFontRole role) { return role == CardFontRole::Bold ? *bold : *medium; }

    CardTextMeasure measure()
    {
        return [this](CardFontRole role, double sizePt, const QString &text) { return of(role).measure(sizePt, text); };
    }

    TextFace *bold = nullptr;
    TextFace *medium = nullptr;
};

cairo_status_t appendToBytes(void *closure, const unsigned char *data, unsigned int length)
{
    static_cast<QByteArray *>(closure)->append(reinterpret_cast<const char *>(data), qsizetype(length));
    return CAIRO_STATUS_SUCCESS;
}

void drawText(cairo_t *cr, TextFaces &faces, const CardTextBox &line)
{
    PangoLayout *layout = faces.of(line.role).layout(line.fontSizePt, line.text);
    PangoRectangle logical;
    pango_layout_get_extents(layout, nullptr, &logical);
    qCDebug(lcPrint) << "text" << line.text << "natural" << line.naturalSizePt << "scale" << line.scale << "at"
                     << line.textRect << "logical x" << logical.x;
    cairo_save(cr);
    cairo_translate(cr, line.textRect.x(), line.textRect.y());
    cairo_scale(cr, line.scale, line.scale);
    cairo_move_to(cr, -double(logical.x) / PANGO_SCALE, -double(logical.y) / PANGO_SCALE);
    pango_cairo_show_layout(cr, layout);
    cairo_restore(cr);
}

void drawPhoto(cairo_t *cr, const PhotoSource &photo, const QRectF &box)
{
    SurfacePtr surface;
    if (photo.isJpeg) {
        // The PDF carries the JPEG as sent (DCTDecode), so the surface's own pixels are never
        // used: one pixel stands for the whole picture and the JPEG fills its extent.
        surface.reset(cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1, 1));
        auto *copy = new QByteArray(photo.jpegBytes);
        cairo_surface_set_mime_data(surface.get(), CAIRO_MIME_TYPE_JPEG,
                                    reinterpret_cast<const unsigned char *>(copy->constData()),
                                    (unsigned long)copy->size(),
                                    [](void *data) { delete static_cast<QByteArray *>(data); }, copy);
    } else {
        // A surface of its own over the remembered pixels, which cairo only reads.
        cairo_surface_t *pixels = photo.pixels.get();
        surface.reset(cairo_image_surface_create_for_data(
            cairo_image_surface_get_data(pixels), cairo_image_surface_get_format(pixels),
            cairo_image_surface_get_width(pixels), cairo_image_surface_get_height(pixels),
            cairo_image_surface_get_stride(pixels)));
    }
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
        throw CardPdfError(QStringLiteral("تعذّر تجهيز صورة العضو للطباعة"));
    const QSizeF sourceSize(cairo_image_surface_get_width(surface.get()), cairo_image_surface_get_height(surface.get()));

    // source pixels -> upright pixels -> covering rectangle on the page
    const QSizeF upright = photo.uprightSize();
    const QRectF target = coverRect(upright, box);
    const Affine toPage = photo.uprightTransform(sourceSize)
                              .then(Affine::scale(target.width() / upright.width(), target.height() / upright.height()))
                              .then(Affine::translate(target.x(), target.y()));
    cairo_matrix_t matrix;
    cairo_matrix_init(&matrix, toPage.m11, toPage.m12, toPage.m21, toPage.m22, toPage.dx, toPage.dy);

    cairo_save(cr);
    cairo_rectangle(cr, box.x(), box.y(), box.width(), box.height());
    cairo_clip(cr);
    cairo_transform(cr, &matrix);
    // A pattern of our own rather than cairo_get_source(): on a context already in error (a text
    // placed at an absurd position) that returns a fresh error pattern nobody frees.
    PatternPtr pattern(cairo_pattern_create_for_surface(surface.get()));
    cairo_pattern_set_extend(pattern.get(), CAIRO_EXTEND_NONE);
    cairo_set_source(cr, pattern.get());
    cairo_paint(cr);
    cairo_restore(cr);
    // The PDF surface keeps a snapshot of what it needs; the decoded pixels may go once the page
    // is done, which the caller guarantees by finishing the surface while the PhotoSource lives.
}

void drawBarcode(cairo_t *cr, const std::vector<bool> &modules, const QRectF &box)
{
    // Modules spread evenly over the whole box; each run of bar modules is one rectangle so that
    // neighbouring bars leave no hairline seam between them.
    const double moduleWidth = box.width() / double(modules.size());
    size_t i = 0;
    while (i < modules.size()) {
        if (!modules[i]) {
            ++i;
            continue;
        }
        size_t end = i;
        while (end < modules.size() && modules[end])
            ++end;
        cairo_rectangle(cr, box.x() + double(i) * moduleWidth, box.y(), double(end - i) * moduleWidth, box.height());
        i = end;
    }
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_fill(cr);
}

QString cairoFailure(cairo_status_t status)
{
    return QStringLiteral("تعذّر إنشاء ملف البطاقة (PDF): %1").arg(QString::fromUtf8(cairo_status_to_string(status)));
}

// Pango and cairo are only ever asked for sizes the editor can set: a negative size is an
// assertion inside Pango, a huge one an error path inside cairo, and a huge page a huge picture
// wherever the card is shown or read back.
void refuseOutOfRange(const PrintSettings &settings)
{
    if (const LayoutRangeProblem problem = checkLayoutRanges(settings); !problem.ok())
        throw CardPdfError(QStringLiteral("لا يمكن رسم البطاقة: %1. عدّل القيمة في إعدادات الطباعة").arg(problem.message));
}

} // namespace

QString cardNumberPrintProblem(const QString &cardNumber)
{
    if (cardNumber.isEmpty())
        return QStringLiteral("لا يوجد رقم بطاقة لترميزه في الباركود");
    for (const QChar c : cardNumber) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
            // Kept left to right inside the sentence, as it is printed.
            return QStringLiteral("لا يمكن طباعة الكرت: رقمه \u202A%1\u202C ليس أرقامًا فقط (0-9)، وباركود Code 128 "
                                  "لا يُطبع إلا برقم الكرت الصحيح كاملًا")
                .arg(cardNumber);
        }
    }
    return {};
}

CardLayout measureCardLayout(const CardPdfJob &job)
{
    refuseOutOfRange(job.settings);
    TextFaces faces(job);
    return layoutCard(job.settings, job.content, faces.measure());
}

namespace {

// One card's page, checked whole before anything of it is drawn: everything that can fail on bad
// input fails here.
struct PreparedCard
{
    explicit PreparedCard(const CardPdfJob &job)
        : faces(checked(job))
    {
        if (job.content.drawBarcode)
            modules = encodeCode128(job.cardNumber);
        photo = PhotoSource::fromBytes(job.photoBytes);
        layout = layoutCard(job.settings, job.content, faces.measure());
        if (const QString element = cardElementOutsidePage(layout); !element.isEmpty()) {
            throw CardPdfError(QStringLiteral("لا يمكن رسم البطاقة: %1 يقع كله خارج الكرت. عدّل موضعه في إعدادات الطباعة")
                                   .arg(element));
        }
    }

    // The layout's ranges and the barcode's number, before any font or photo is touched.
    static const CardPdfJob &checked(const CardPdfJob &job)
    {
        refuseOutOfRange(job.settings);
        if (job.content.drawBarcode) {
            if (const QString problem = cardNumberPrintProblem(job.cardNumber); !problem.isEmpty())
                throw CardPdfError(problem);
        }
        return job;
    }

    TextFaces faces;
    std::vector<bool> modules;
    std::shared_ptr<const PhotoSource> photo;
    CardLayout layout;
};

void drawCard(cairo_surface_t *surface, PreparedCard &card)
{
    const CardLayout &layout = card.layout;
    cairo_pdf_surface_set_size(surface, layout.pageSizePt.width(), layout.pageSizePt.height());
    CairoPtr cr(cairo_create(surface));
    cairo_rectangle(cr.get(), 0, 0, layout.pageSizePt.width(), layout.pageSizePt.height());
    cairo_clip(cr.get());
    cairo_set_source_rgb(cr.get(), 0, 0, 0);
    for (const CardTextBox &line : layout.nameLines)
        drawText(cr.get(), card.faces, line);
    if (layout.groupLine)
        drawText(cr.get(), card.faces, *layout.groupLine);
    if (layout.renewalLine)
        drawText(cr.get(), card.faces, *layout.renewalLine);
    drawPhoto(cr.get(), *card.photo, layout.photoBox);
    if (layout.barcodeBox)
        drawBarcode(cr.get(), card.modules, *layout.barcodeBox);
    // The page is written out here, photo included: its pixels may go once this returns.
    cairo_show_page(cr.get());
    if (cairo_status(cr.get()) != CAIRO_STATUS_SUCCESS)
        throw CardPdfError(cairoFailure(cairo_status(cr.get())));
}

} // namespace

QByteArray writeCardPdf(const CardPdfJob &job)
{
    return writeCardsPdf({job});
}

QByteArray writeCardsPdf(const QList<CardPdfJob> &jobs)
{
    if (jobs.isEmpty())
        throw CardPdfError(QStringLiteral("لا توجد بطاقات لرسمها"));
    // The first card is checked before the document exists, so a single card's refusal leaves
    // nothing behind; a later card's refusal drops the whole document.
    std::optional<PreparedCard> card(std::in_place, jobs.constFirst());

    QByteArray bytes;
    // The embedded photos are most of the document; growing the buffer step by step would copy
    // them again and again.
    qsizetype expected = 0;
    for (const CardPdfJob &job : jobs)
        expected += job.photoBytes.size() + qsizetype{64} * 1024;
    bytes.reserve(expected);
    const QSizeF firstPage = card->layout.pageSizePt;
    SurfacePtr surface(cairo_pdf_surface_create_for_stream(appendToBytes, &bytes, firstPage.width(), firstPage.height()));
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
        throw CardPdfError(cairoFailure(cairo_surface_status(surface.get())));
    cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_CREATOR, "Velmora Tessel Admin");
    for (qsizetype i = 0; i < jobs.size(); ++i) {
        // One card's decoded photo at a time, however long the batch.
        if (i > 0)
            card.emplace(jobs.at(i));
        drawCard(surface.get(), *card);
    }
    card.reset();
    cairo_surface_finish(surface.get());
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
        throw CardPdfError(cairoFailure(cairo_surface_status(surface.get())));
    qCDebug(lcPrint) << "card PDF written:" << jobs.size() << "page(s)," << bytes.size() << "bytes";
    return bytes;
}
