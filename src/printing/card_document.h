#pragma once

#include "data/models/card_print_data_model.h"
#include "data/models/print_settings_model.h"
#include "printing/card_pdf_writer.h"

#include <QStringList>

// The admin's choices for one print, as the preview holds them.
struct CardPrintRequest
{
    QString cardNumber;
    CardPrintData printData;
    bool showBarcode = false;
    bool showCategory = true;
    bool showDefault = true;
    bool showMembership = true;
    bool showPower = true;
    QStringList selectedNames;
};

// The membership number of the printed card, in `lang`.
[[nodiscard]] QString cardGroupId(const CardPrintData &data, const QString &lang, bool showCategory,
                                  bool showDefault, bool showMembership, bool showPower);

// Composes the texts of one card and the job the writer draws; the program and the command-line
// renderer both go through here, so they print the same card for the same input.
[[nodiscard]] CardPdfJob makeCardPdfJob(const CardPrintRequest &request, const PrintSettings &settings,
                                        const QString &lang, std::shared_ptr<const CardFont> boldFont,
                                        std::shared_ptr<const CardFont> mediumFont);
