/*
 * Turns version texts into numbers and compares them by value, so 1.10.0 ranks above 1.9.5, which
 * a text comparison would reverse. isNewerVersion parses both sides with parseVersion, which
 * passes every dotted part and the build part through wholeNumber.
 */
#include "core/utils/version_compare.h"

#include <QStringList>

namespace {

std::optional<quint64> wholeNumber(QStringView part)
{
    if (part.isEmpty())
        return std::nullopt;
    for (const QChar c : part) {
        // toULongLong alone would also take surrounding spaces, so " 7" has to be stopped here.
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    }
    bool ok = false;
    const quint64 value = part.toULongLong(&ok); // fails only on overflow here
    return ok ? std::optional(value) : std::nullopt;
}

} // namespace

std::optional<ParsedVersion> parseVersion(const QString &text)
{
    const QStringList pieces = text.split(QLatin1Char('+'));
    const QStringList parts = pieces.constFirst().split(QLatin1Char('.'));

    ParsedVersion version;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const auto number = wholeNumber(parts.at(i));
        if (!number)
            return std::nullopt;
        if (i < qsizetype(version.numbers.size()))
            version.numbers[size_t(i)] = *number;
    }
    if (pieces.size() > 1) {
        const auto build = wholeNumber(pieces.at(1));
        if (!build)
            return std::nullopt;
        version.buildNumber = *build;
    }
    return version;
}

bool isNewerVersion(const QString &candidate, const QString &reference)
{
    const auto newer = parseVersion(candidate);
    const auto older = parseVersion(reference);
    if (!newer || !older)
        return candidate != reference;
    for (size_t i = 0; i < newer->numbers.size(); ++i) {
        // The first difference decides: 2.0.0+1 is newer than 1.9.9+50, whatever the builds.
        if (newer->numbers[i] != older->numbers[i])
            return newer->numbers[i] > older->numbers[i];
    }
    return newer->buildNumber > older->buildNumber;
}
