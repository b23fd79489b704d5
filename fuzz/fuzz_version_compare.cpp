// The version comparison from arbitrary pairs and triples of texts. For every input:
//  - a readable version is made of ASCII digits, dots and one plus sign (up to a second plus);
//  - written again as A.B.C+N it reads as the same version;
//  - between readable versions "newer" is a strict order: never newer than itself, never both
//    ways, transitive, and two versions that are neither are the same version;
//  - when either text is unreadable, any difference counts as newer and equal texts as not.
#include "core/utils/version_compare.h"
#include "support/fuzz_check.h"

#include <fuzzer/FuzzedDataProvider.h>

namespace {

QString nextText(FuzzedDataProvider &input)
{
    return QString::fromUtf8(QByteArray::fromStdString(input.ConsumeRandomLengthString(64)));
}

QString written(const ParsedVersion &v)
{
    return QStringLiteral("%1.%2.%3+%4").arg(v.numbers[0]).arg(v.numbers[1]).arg(v.numbers[2]).arg(v.buildNumber);
}

void checkOne(const QString &text)
{
    FUZZ_CHECK(!isNewerVersion(text, text), text);
    const auto version = parseVersion(text);
    if (!version)
        return;
    // Up to a second "+" (after which anything is ignored, as the format allows).
    const QString read = text.section(QLatin1Char('+'), 0, 1);
    for (const QChar c : read)
        FUZZ_CHECK((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('.') || c == QLatin1Char('+'), text);
    FUZZ_CHECK(parseVersion(written(*version)) == version, text + QStringLiteral(" -> ") + written(*version));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider input(data, size);
    const QString a = nextText(input);
    const QString b = nextText(input);
    const QString c = nextText(input);
    for (const QString &text : {a, b, c})
        checkOne(text);

    const auto pa = parseVersion(a);
    const auto pb = parseVersion(b);
    const bool ab = isNewerVersion(a, b);
    const bool ba = isNewerVersion(b, a);
    if (!pa || !pb) {
        FUZZ_CHECK(ab == (a != b) && ba == (a != b), QStringLiteral("%1 | %2").arg(a, b));
        return 0;
    }
    FUZZ_CHECK(!(ab && ba), QStringLiteral("%1 | %2").arg(a, b));
    if (!ab && !ba)
        FUZZ_CHECK(*pa == *pb, QStringLiteral("%1 | %2").arg(a, b));
    const auto pc = parseVersion(c);
    if (pc && ab && isNewerVersion(b, c))
        FUZZ_CHECK(isNewerVersion(a, c), QStringLiteral("%1 > %2 > %3").arg(a, b, c));
    return 0;
}
