#pragma once

#include <QString>

#include <array>
#include <optional>

// A version text of the form A.B.C+N as the program and the server write it.
struct ParsedVersion
{
    quint64 buildNumber = 0;
    std::array<quint64, 3> numbers{};

    friend bool operator==(const ParsedVersion &, const ParsedVersion &) = default;
};

// Reads "A.B.C+N": fewer than three dotted numbers are padded with 0, more are cut to the first
// three (but must still be numbers), a missing build part is build 0, pieces after a second "+"
// are ignored. Every part must be a whole decimal number of ASCII digits; anything else, an empty
// part included, makes the text unreadable.
[[nodiscard]] std::optional<ParsedVersion> parseVersion(const QString &text);

// Whether `candidate` is newer than `reference`: the three numbers decide in order, then the build
// number. When either text is unreadable, any difference between the texts counts as newer, so an
// odd published version still reaches the admin instead of being silently ignored.
[[nodiscard]] bool isNewerVersion(const QString &candidate, const QString &reference);
