/*
 * Folds a text to one spelling in a single pass over its UTF-16 units; stored text and query match
 * reliably only if both went through it.
 */
#include "search_text.h"

QString normaliseForSearch(const QString &text)
{
    QString result;
    result.reserve(text.size());
    for (const QChar ch : text) {
        const char16_t u = ch.unicode();
        if ((u >= 0x064B && u <= 0x0652) || u == 0x0670 || u == 0x0640)
            continue; // harakat, superscript alef, tatweel
        switch (u) {
        case 0x0622: // آ
        case 0x0623: // أ
        case 0x0625: // إ
        case 0x0671: // ٱ
            result.append(QChar(0x0627));
            break;
        case 0x0649: // ى
            result.append(QChar(0x064A));
            break;
        case 0x0629: // ة
            result.append(QChar(0x0647));
            break;
        default:
            result.append(ch.toLower());
        }
    }
    // Trims the ends and turns inner runs of whitespace into one space.
    return result.simplified();
}
