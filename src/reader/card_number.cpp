/*
 * Finds the card number in a reader message by its label or, failing that, by gathering the digits
 * scattered through the text.
 */
#include "reader/card_number.h"

#include <QRegularExpression>

QString extractCardNumber(const QString &message)
{
    // Case-sensitive on purpose: it is the reader's own label. ASCII digits only.
    static const QRegularExpression labelled(QStringLiteral(R"(Card\s*ID[:\s]*([0-9]+))"));
    QString last;
    for (QRegularExpressionMatchIterator it = labelled.globalMatch(message); it.hasNext();)
        last = it.next().captured(1);
    if (!last.isEmpty())
        return last;

    // So "12-34 56" gives "123456", while "12345" gives "".
    QString digits;
    for (const QChar c : message) {
        if (c >= u'0' && c <= u'9')
            digits.append(c);
    }
    return digits.size() >= kMinimumCardDigits ? digits : QString();
}
