/*
 * Turns the admin's choices for one card into a job for the writer: the texts are composed here,
 * while settings, photo bytes and fonts are passed along unchanged.
 */
#include "printing/card_document.h"

QString cardGroupId(const CardPrintData &data, const QString &lang, bool showCategory, bool showDefault,
                    bool showMembership, bool showPower)
{
    // The texts go default before category, but the flags go category before default; all four
    // flags are bools, so a swap compiles silently.
    return CardTexts::composeGroupId(data.getDefaultGroup(lang), data.getCategoryGroup(lang),
                                     data.getMembershipGroup(lang), data.power, showCategory, showDefault,
                                     showMembership, showPower);
}

CardPdfJob makeCardPdfJob(const CardPrintRequest &request, const PrintSettings &settings, const QString &lang,
                          std::shared_ptr<const CardFont> boldFont, std::shared_ptr<const CardFont> mediumFont)
{
    CardPdfJob job;
    job.settings = settings;
    job.content.nameLines = cardNameLines(request.printData.fName, request.selectedNames);
    job.content.groupId = cardGroupId(request.printData, lang, request.showCategory, request.showDefault,
                                      request.showMembership, request.showPower);
    job.content.renewal = CardTexts::renewalLine(request.printData.renewalDate);
    // With an empty card number the barcode is dropped even when asked for, and renderBatchCard
    // then skips the read-back.
    job.content.drawBarcode = request.showBarcode && !request.cardNumber.isEmpty();
    job.cardNumber = request.cardNumber;
    job.photoBytes = request.printData.photoBytes;
    job.boldFont = std::move(boldFont);
    job.mediumFont = std::move(mediumFont);
    return job;
}
