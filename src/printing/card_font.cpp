#include "printing/card_font.h"

#include "core/utils/logging.h"
#include "printing/card_pdf_error.h"

#include <QFile>
#include <QFileInfo>

#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>

#include <memory>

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

    // An empty configuration: no system font directories, no substitution rules, only this file.
    // Adding the file reads the font once (its faces, names and characters); what is checked
    // below is read from that, not from a second reading of the file.
    const QByteArray path = QFile::encodeName(filePath);
    const auto *file = reinterpret_cast<const FcChar8 *>(path.constData());
    FcConfig *config = FcConfigCreate();
    if (!config)
        throw fail(QStringLiteral("تعذّر تسجيل الخط"));
    std::unique_ptr<FcConfig, decltype(&FcConfigDestroy)> owned(config, FcConfigDestroy);
    const FcFontSet *faces = FcConfigAppFontAddFile(config, file) ? FcConfigGetFonts(config, FcSetApplication) : nullptr;
    if (!faces || faces->nfont < 1)
        throw fail(QStringLiteral("الملف ليس خطًا يمكن قراءته"));
    FcChar8 *format = nullptr;
    FcChar8 *family = nullptr;
    const bool trueType = FcPatternGetString(faces->fonts[0], FC_FONTFORMAT, 0, &format) == FcResultMatch
        && qstrcmp(reinterpret_cast<const char *>(format), "TrueType") == 0;
    const bool named = FcPatternGetString(faces->fonts[0], FC_FAMILY, 0, &family) == FcResultMatch;
    const QString familyName = named ? QString::fromUtf8(reinterpret_cast<const char *>(family)) : QString();
    if (!trueType)
        throw fail(QStringLiteral("الملف ليس خط TrueType"));

    std::shared_ptr<CardFont> font(new CardFont);
    font->m_filePath = filePath;
    font->m_family = familyName;
    font->m_config = owned.release();
    qCDebug(lcPrint) << "card font loaded" << filePath << "family" << familyName;
    return font;
}

void CardFont::withoutSystemFonts()
{
    FcConfig *empty = FcConfigCreate();
    if (!empty)
        return;
    // The current configuration holds its own reference.
    FcConfigSetCurrent(empty);
    FcConfigDestroy(empty);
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
