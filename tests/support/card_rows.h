#pragma once

#include "data/models/card_print_data_model.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// A member's cards written as table rows, "number|createDate|status|frozen" per card: a missing
// or empty date part means no date, a fourth part "frozen" a frozen card.
QList<CardPrintItem> cardsFrom(const QStringList &rows);

// A table cell that may be empty: a null text stands for no value.
std::optional<QString> optionalText(const QString &text);
