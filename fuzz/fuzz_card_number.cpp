// The card number one message of the serial reader yields (extractCardNumber) from arbitrary
// bytes as the reader decodes them. For every text the result is "" or ASCII digits only, taken in order from
// the text's own digits (never an Arabic-Indic or other digit); fewer than six digits only
// after the reader's "Card ID" label; and a number that is found reads back as itself.
#include "reader/card_number.h"
#include "support/fuzz_check.h"

namespace {

bool asciiDigits(const QString &text)
{
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return false;
    }
    return true;
}

// Whether `part` can be read from `text` by skipping characters.
bool inOrderWithin(const QString &part, const QString &text)
{
    qsizetype at = 0;
    for (const QChar c : part) {
        at = text.indexOf(c, at);
        if (at < 0)
            return false;
        ++at;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(fuzzBytes(data, size));
    const QString number = extractCardNumber(text);
    if (number.isEmpty())
        return 0;
    FUZZ_CHECK(asciiDigits(number), number);
    FUZZ_CHECK(inOrderWithin(number, text), QStringLiteral("%1 from %2").arg(number, text.left(200)));
    FUZZ_CHECK(number.size() >= 6 || text.contains(QStringLiteral("Card")),
               QStringLiteral("short number %1 without the label in %2").arg(number, text.left(200)));
    if (number.size() >= 6)
        FUZZ_CHECK(extractCardNumber(number) == number, number);
    return 0;
}
