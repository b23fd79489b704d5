#pragma once

#include "data/models/print_settings_model.h"
#include "printing/card_document.h"
#include "printing/card_pdf_writer.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>

class CardFont;

// The one place a print request becomes a card document: it holds the two card fonts and draws
// every card the program makes (the print preview, printing, saving, the batch page, the card
// tool), so that they all print the same card for the same request, layout and language.
// Immutable once made, so it can be shared with worker threads.
class CardRenderer
{
public:
    // The fonts from the program's assets. Never throws: a renderer whose fonts could not be
    // loaded refuses every card with the reason (which files are missing and where they belong,
    // or that a file would not load).
    [[nodiscard]] static std::shared_ptr<const CardRenderer> fromAssets();

    CardRenderer(std::shared_ptr<const CardFont> boldFont, std::shared_ptr<const CardFont> mediumFont,
                 QString failure = {});

    // Both fonts are here: cards can be drawn.
    [[nodiscard]] bool ready() const { return m_boldFont && m_mediumFont; }
    // Why not, in Arabic; empty when ready.
    [[nodiscard]] QString failure() const { return m_failure; }

    // One card's texts composed and ready for the writer. Throws CardPdfError when not ready.
    [[nodiscard]] CardPdfJob job(const CardPrintRequest &request, const PrintSettings &layout, const QString &lang) const;
    // One card as a one-page PDF (writeCardPdf). Throws CardPdfError.
    [[nodiscard]] QByteArray render(const CardPrintRequest &request, const PrintSettings &layout,
                                    const QString &lang) const;

private:
    std::shared_ptr<const CardFont> m_boldFont;
    std::shared_ptr<const CardFont> m_mediumFont;
    QString m_failure;
};
