#pragma once

#include "data/models/card_print_data_model.h"

#include <QString>

#include <optional>

// What the print preview opens for: the member's print data as the server gave it, the card as
// the detail list shows it (its number possibly masked) and that card's creation date, absent
// when the card has none. The date stays the server's text: it picks the card among those a
// masked number can stand for by exact equality, and one that is no date is shown unchanged.
struct CardPrintPreviewRequest
{
    CardPrintDataModel printData;
    QString cardNumber;
    std::optional<QString> createDate;
};
