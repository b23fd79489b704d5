#pragma once

#include "data/models/card_print_data_model.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

// Which of a member's cards is printed, and how its number is shown: pure functions of the print
// data's cards and the number the admin pressed (masked or not), for the print preview and the
// batch page alike.

// The card the print preview opened on, chosen once (CardChoice::choose) and fixed for the page.
struct ChosenCard
{
    // The card's number exactly as in the print data (it may hold "*"); none when the member has
    // no card.
    std::optional<QString> number;
    // The card listed under `number`: of several with that number, the one listed last.
    std::optional<CardPrintItem> card;
    // The number pressed when the server had masked it (it holds a "*"), else "": what the shown
    // number is masked like.
    QString maskPattern;

    // The number as shown, masked like the number pressed (CardChoice::maskedLike); "" without a card.
    [[nodiscard]] QString displayNumber() const;
    // The number without "*": what a barcode encodes; "" without a card.
    [[nodiscard]] QString cleanNumber() const;
    // The card's status as sent ("active", "disabled", ...); "" without a card.
    [[nodiscard]] QString status() const;
    [[nodiscard]] bool isActive() const;
    [[nodiscard]] bool isFrozen() const;
    // The status chip's text: "نشط" for an active card, "معطل" otherwise (also without a card).
    [[nodiscard]] QString chipText() const;
    // The status row's value: "نشط", "معطل", another status as sent, "غير معروف" without a card.
    [[nodiscard]] QString statusText() const;
    // The creation date as shown (2024/03/05); "" when the card has none.
    [[nodiscard]] QString createDateText() const;

    bool operator==(const ChosenCard &) const = default;
};

namespace CardChoice {

// The card a batch prints for a member: his newest card that is active and not frozen (by
// creation date; a card without one counts as the oldest, and of equal dates the one listed
// first wins). None when he has no such card.
[[nodiscard]] std::optional<CardPrintItem> newestPrintableCard(const QList<CardPrintItem> &cards);

// The parts of the second name a print starts with: only its last word, since the first name and
// the family name make the shortest name that still tells members apart.
[[nodiscard]] QStringList firstNameSelection(const QString &sName);

// The cards a number masked by the server ("4100****56") can stand for: those that begin with its
// visible beginning, in the order listed. Every card when the beginning itself is masked.
[[nodiscard]] QList<CardPrintItem> prefixMatches(const QList<CardPrintItem> &cards, const QString &masked);

// The card a print of the card pressed in the card list opens on: the pressed number when it is
// whole and listed; for a number the server masked, the one card its visible beginning matches,
// or among several the one created at `pressedCreateDate` (else the first of them); otherwise the
// first card listed. None when the member has no card.
[[nodiscard]] std::optional<QString> cardForPrint(const QList<CardPrintItem> &cards, const QString &pressed,
                                                  const std::optional<QString> &pressedCreateDate);

// The cards by number, each number once, in the order it first appears; a later card with the
// same number replaces the earlier one in its place.
[[nodiscard]] QList<std::pair<QString, CardPrintItem>> byNumber(const QList<CardPrintItem> &cards);

// The pattern a number pressed in the card list masks other numbers with: the pressed number
// itself when the server masked it (it holds a "*"), else "" (nothing is masked).
[[nodiscard]] QString maskPatternOf(const QString &pressed);

// The print preview's card for the number pressed (cardForPrint), its record (byNumber) and the
// pattern its number is shown with (maskPatternOf).
[[nodiscard]] ChosenCard choose(const QList<CardPrintItem> &cards, const QString &pressed,
                                const std::optional<QString> &pressedCreateDate);

// `number` as `pattern` (a number the server masked) hides it: a star hides the character at its
// own place, so a number ending in 56 under "4100****56" still ends in 56. The number as it is
// when there is no pattern.
[[nodiscard]] QString maskedLike(const QString &number, const QString &pattern);

// A card number as the card list shows it: the first four and the last two digits, stars between
// (a number of five or six shows its first two); four digits or fewer as they are.
[[nodiscard]] QString maskedForDisplay(const QString &cardNumber);

} // namespace CardChoice
