#pragma once

#include "data/models/card_print_data_model.h"

#include <QMetaType>
#include <QString>

#include <optional>

// What the print preview opens for: the member's print data as the server gave it, the card as
// the detail list shows it (its number possibly masked) and that card's creation date, absent
// when the card has none.
struct CardPrintPreviewRequest
{
    CardPrintDataModel printData;
    QString cardNumber;
    std::optional<QString> createDate;
};

Q_DECLARE_METATYPE(CardPrintPreviewRequest)
