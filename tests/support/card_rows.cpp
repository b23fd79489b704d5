#include "support/card_rows.h"

QList<CardPrintItem> cardsFrom(const QStringList &rows)
{
    QList<CardPrintItem> cards;
    for (const QString &row : rows) {
        const QStringList parts = row.split(QLatin1Char('|'));
        CardPrintItem card;
        card.cardNumber = parts.value(0);
        if (parts.size() > 1 && !parts.at(1).isEmpty())
            card.createDate = parts.at(1);
        if (parts.size() > 2)
            card.status = parts.at(2);
        card.frozen = parts.value(3) == QStringLiteral("frozen");
        cards.append(card);
    }
    return cards;
}

std::optional<QString> optionalText(const QString &text)
{
    return text.isNull() ? std::nullopt : std::optional<QString>(text);
}
