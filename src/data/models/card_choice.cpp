#include "data/models/card_choice.h"

#include "core/utils/date_format.h"

#include <algorithm>

QString ChosenCard::displayNumber() const
{
    return number ? CardChoice::maskedLike(*number, maskPattern) : QString();
}

QString ChosenCard::cleanNumber() const
{
    if (!number)
        return {};
    QString clean = *number;
    clean.remove(QLatin1Char('*'));
    return clean;
}

QString ChosenCard::status() const
{
    return card ? card->status : QString();
}

bool ChosenCard::isActive() const
{
    return status() == QStringLiteral("active");
}

bool ChosenCard::isFrozen() const
{
    return card && card->frozen;
}

QString ChosenCard::chipText() const
{
    return isActive() ? QStringLiteral("نشط") : QStringLiteral("معطل");
}

QString ChosenCard::statusText() const
{
    if (!number)
        return QStringLiteral("غير معروف");
    QString sent = status();
    if (sent == QStringLiteral("active"))
        return QStringLiteral("نشط");
    if (sent == QStringLiteral("disabled"))
        return QStringLiteral("معطل");
    return sent;
}

QString ChosenCard::createDateText() const
{
    return card && card->createDate ? formatDisplayDate(*card->createDate) : QString();
}

std::optional<CardPrintItem> CardChoice::newestPrintableCard(const QList<CardPrintItem> &cards)
{
    std::optional<CardPrintItem> chosen;
    for (const CardPrintItem &card : cards) {
        if (card.status != QLatin1String("active") || card.frozen)
            continue;
        // ISO dates compare as text; no date sorts before any date.
        if (!chosen || card.createDate.value_or(QString()) > chosen->createDate.value_or(QString()))
            chosen = card;
    }
    return chosen;
}

QStringList CardChoice::firstNameSelection(const QString &sName)
{
    const QStringList parts = sName.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    return parts.isEmpty() ? QStringList() : QStringList{parts.constLast()};
}

QString CardChoice::maskedForDisplay(const QString &cardNumber)
{
    const qsizetype length = cardNumber.size();
    if (length <= 4)
        return cardNumber;
    if (length <= 6)
        return cardNumber.left(2) + QString(length - 2, QLatin1Char('*'));
    return cardNumber.left(4) + QString(length - 6, QLatin1Char('*')) + cardNumber.right(2);
}

QList<CardPrintItem> CardChoice::prefixMatches(const QList<CardPrintItem> &cards, const QString &masked)
{
    const QString prefix = masked.left(masked.indexOf(QLatin1Char('*')));
    QList<CardPrintItem> matches;
    for (const CardPrintItem &card : cards) {
        if (card.cardNumber.startsWith(prefix))
            matches.append(card);
    }
    return matches;
}

std::optional<QString> CardChoice::cardForPrint(const QList<CardPrintItem> &cards, const QString &pressed,
                                                const std::optional<QString> &pressedCreateDate)
{
    if (cards.isEmpty())
        return std::nullopt;
    if (!pressed.contains(QLatin1Char('*'))) {
        const bool listed = std::any_of(cards.cbegin(), cards.cend(),
                                        [&](const CardPrintItem &card) { return card.cardNumber == pressed; });
        return listed ? pressed : cards.constFirst().cardNumber;
    }
    const QList<CardPrintItem> matches = prefixMatches(cards, pressed);
    if (matches.isEmpty())
        return cards.constFirst().cardNumber;
    // Several cards share the visible beginning: the creation date pressed tells them apart.
    if (pressedCreateDate) {
        for (const CardPrintItem &card : matches) {
            if (card.createDate == pressedCreateDate)
                return card.cardNumber;
        }
    }
    return matches.constFirst().cardNumber;
}

QString CardChoice::maskedLike(const QString &number, const QString &pattern)
{
    if (pattern.isEmpty())
        return number;
    // Taking the next unused character instead of the one at the star's place would show
    // 4100123456 under the pattern 4100****56 as 4100****12: a number that ends in 56 on the card
    // list would read as one ending in 12.
    const qsizetype length = std::min(pattern.size(), number.size());
    QString result;
    result.reserve(length);
    for (qsizetype j = 0; j < length; ++j)
        result += pattern.at(j) == QLatin1Char('*') ? QLatin1Char('*') : number.at(j);
    return result;
}

QList<std::pair<QString, CardPrintItem>> CardChoice::byNumber(const QList<CardPrintItem> &cards)
{
    QList<std::pair<QString, CardPrintItem>> listed;
    for (const CardPrintItem &card : cards) {
        const auto existing = std::find_if(listed.begin(), listed.end(),
                                           [&](const auto &entry) { return entry.first == card.cardNumber; });
        if (existing != listed.end())
            existing->second = card;
        else
            listed.append({card.cardNumber, card});
    }
    return listed;
}

QString CardChoice::maskPatternOf(const QString &pressed)
{
    return pressed.contains(QLatin1Char('*')) ? pressed : QString();
}

ChosenCard CardChoice::choose(const QList<CardPrintItem> &cards, const QString &pressed,
                              const std::optional<QString> &pressedCreateDate)
{
    ChosenCard chosen;
    chosen.maskPattern = maskPatternOf(pressed);
    chosen.number = cardForPrint(cards, pressed, pressedCreateDate);
    if (chosen.number) {
        for (const auto &entry : byNumber(cards)) {
            if (entry.first == *chosen.number)
                chosen.card = entry.second;
        }
    }
    return chosen;
}
