/*
 * Packs the card's data and the caller's display choices into one request and hands it to the
 * settings controller's own renderer, with the layout and language read at call time, so earlier
 * settings changes take effect.
 */
#include "support/card_render.h"

#include "controllers/print_settings_controller.h"
#include "printing/card_document.h"
#include "printing/card_renderer.h"

QByteArray renderCard(PrintSettingsController &settings, const QString &cardNumber, const CardPrintData &data,
                      bool barcode, bool category, bool def, bool membership, bool power, const QStringList &names)
{
    CardPrintRequest request;
    request.cardNumber = cardNumber;
    request.printData = data;
    request.showBarcode = barcode;
    request.showCategory = category;
    request.showDefault = def;
    request.showMembership = membership;
    request.showPower = power;
    request.selectedNames = names;
    return settings.renderer()->render(request, settings.settings(), settings.previewLanguage());
}
