/*
 * Loads the bold and medium card fonts and turns a print request into a PDF job or finished PDF
 * bytes. A CardPdfError raised while loading is not passed on: its place is taken by a renderer
 * without fonts that keeps a message and throws it whenever a card is asked for. render goes
 * through job, so both share that check.
 */
#include "printing/card_renderer.h"

#include "core/utils/logging.h"
#include "printing/asset_path.h"
#include "printing/card_font.h"
#include "printing/card_pdf_error.h"

std::shared_ptr<const CardRenderer> CardRenderer::fromAssets()
{
    if (!cardFontsAvailable())
        return std::make_shared<const CardRenderer>(nullptr, nullptr, missingCardFontsMessage());
    try {
        return std::make_shared<const CardRenderer>(
            CardFont::load(resolveAssetPath(PrintSettings::boldFontPath())),
            CardFont::load(resolveAssetPath(PrintSettings::mediumFontPath())));
    } catch (const CardPdfError &failure) {
        qCWarning(lcPrint) << "card font not loaded:" << failure.message();
        return std::make_shared<const CardRenderer>(
            nullptr, nullptr, QStringLiteral("تعذّر تحميل خطوط البطاقة؛ لا يمكن إنشاء البطاقة بدونها"));
    }
}

// ready() runs while m_failure is being initialised, so both fonts must stay declared before it in
// the class.
CardRenderer::CardRenderer(std::shared_ptr<const CardFont> boldFont, std::shared_ptr<const CardFont> mediumFont,
                           QString failure)
    : m_boldFont(std::move(boldFont))
    , m_mediumFont(std::move(mediumFont))
    , m_failure(ready() ? QString()
                        : failure.isEmpty() ? QStringLiteral("خطوط البطاقة غير محمّلة؛ تعذّر رسم النصوص") : std::move(failure))
{
}

CardPdfJob CardRenderer::job(const CardPrintRequest &request, const PrintSettings &layout, const QString &lang) const
{
    if (!ready())
        throw CardPdfError(m_failure);
    return makeCardPdfJob(request, layout, lang, m_boldFont, m_mediumFont);
}

QByteArray CardRenderer::render(const CardPrintRequest &request, const PrintSettings &layout, const QString &lang) const
{
    return writeCardPdf(job(request, layout, lang));
}
