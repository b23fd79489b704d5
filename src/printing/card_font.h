#pragma once

#include <QString>

#include <memory>

// fontconfig's and Pango's own struct tags, declared here so this header needs neither library.
typedef struct _FcConfig FcConfig;         // NOLINT(bugprone-reserved-identifier)
typedef struct _PangoFontMap PangoFontMap; // NOLINT(bugprone-reserved-identifier)

// One card font file, loaded into a fontconfig configuration of its own. The configuration holds
// this file and nothing else, so text drawn with it can never come out in some system font that
// happens to be installed: a glyph the file lacks stays missing instead of silently changing face.
class CardFont
{
public:
    ~CardFont();
    CardFont(const CardFont &) = delete;
    CardFont &operator=(const CardFont &) = delete;

    // Throws CardPdfError when the file cannot be read or is not a TrueType font.
    [[nodiscard]] static std::shared_ptr<const CardFont> load(const QString &filePath);

    [[nodiscard]] QString filePath() const { return m_filePath; }
    // The family name written in the file; what Pango is asked for.
    [[nodiscard]] QString family() const { return m_family; }
    // A new Pango font map over this font alone; the caller owns the reference (g_object_unref).
    [[nodiscard]] PangoFontMap *createFontMap() const;

    // For a process that draws nothing but cards (the card tool), before its first card: the
    // system's font configuration is never read. Pango reads it once per process all the same,
    // in case system fonts are asked for, and that takes longer than drawing the card; an empty
    // default configuration leaves it nothing to read. Never in the program, whose screens draw
    // their text in system fonts.
    static void withoutSystemFonts();

private:
    CardFont() = default;

    QString m_filePath;
    QString m_family;
    FcConfig *m_config = nullptr;
};
