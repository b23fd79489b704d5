/*
 * Loads one TrueType file into a private fontconfig configuration and builds Pango font maps on
 * it. load first queries the file for its format and family name, then registers it; the resulting
 * CardFont owns the configuration until its destructor, and createFontMap gives it to each new
 * map.
 */
#include "printing/card_font.h"

#include "core/utils/logging.h"
#include "printing/card_pdf_error.h"

#include <QFile>
#include <QFileInfo>

#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>

CardFont::~CardFont()
{
    if (m_config)
        FcConfigDestroy(m_config);
}

std::shared_ptr<const CardFont> CardFont::load(const QString &filePath)
{
    const auto fail = [&](const QString &why) -> CardPdfError {
        return CardPdfError(QStringLiteral("تعذّر تحميل خط البطاقة %1: %2")
                                .arg(QFileInfo(filePath).fileName(), why));
    };
    if (filePath.isEmpty() || !QFileInfo(filePath).isFile())
        throw fail(QStringLiteral("الملف غير موجود"));

    // Must outlive `file`, which points into this buffer and is used again when the font is
    // registered.
    const QByteArray path = QFile::encodeName(filePath);
    const auto *file = reinterpret_cast<const FcChar8 *>(path.constData());
    int faces = 0;
    FcPattern *query = FcFreeTypeQuery(file, 0, nullptr, &faces);
    if (!query)
        throw fail(QStringLiteral("الملف ليس خطًا يمكن قراءته"));
    FcChar8 *format = nullptr;
    FcChar8 *family = nullptr;
    const bool trueType = FcPatternGetString(query, FC_FONTFORMAT, 0, &format) == FcResultMatch
        && qstrcmp(reinterpret_cast<const char *>(format), "TrueType") == 0;
    const bool named = FcPatternGetString(query, FC_FAMILY, 0, &family) == FcResultMatch;
    // Copied before the pattern is destroyed, since `family` points into it. A file without a
    // family name still loads, with an empty one.
    const QString familyName = named ? QString::fromUtf8(reinterpret_cast<const char *>(family)) : QString();
    FcPatternDestroy(query);
    if (!trueType)
        throw fail(QStringLiteral("الملف ليس خط TrueType"));

    // An empty configuration: no system font directories, no substitution rules, only this file.
    FcConfig *config = FcConfigCreate();
    // A failed add must free the configuration here, because no CardFont owns it yet.
    if (!config || !FcConfigAppFontAddFile(config, file)) {
        if (config)
            FcConfigDestroy(config);
        throw fail(QStringLiteral("تعذّر تسجيل الخط"));
    }

    std::shared_ptr<CardFont> font(new CardFont);
    font->m_filePath = filePath;
    font->m_family = familyName;
    font->m_config = config;
    qCDebug(lcPrint) << "card font loaded" << filePath << "family" << familyName;
    return font;
}

PangoFontMap *CardFont::createFontMap() const
{
    // The FreeType backend is requested explicitly because the cast below needs a fontconfig-based
    // map, which the platform's default need not be.
    PangoFontMap *map = pango_cairo_font_map_new_for_font_type(CAIRO_FONT_TYPE_FT);
    if (!map)
        throw CardPdfError(QStringLiteral("تعذّر تهيئة خط البطاقة %1").arg(QFileInfo(m_filePath).fileName()));
    pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(map), m_config);
    return map;
}
