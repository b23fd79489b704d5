#pragma once

#include "data/models/card_print_data_model.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

class PrintSettingsController;

// One card drawn as the print preview draws it: the settings' current layout and language, through
// their card renderer, with the preview's choices spelled out. Throws CardPdfError.
[[nodiscard]] QByteArray renderCard(PrintSettingsController &settings, const QString &cardNumber,
                                    const CardPrintData &data, bool barcode, bool category = true, bool def = true,
                                    bool membership = true, bool power = true,
                                    const QStringList &names = {QStringLiteral("Qandil")});
