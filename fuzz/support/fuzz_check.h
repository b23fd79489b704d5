#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <optional>

// What every fuzz target shares: a failed property aborts with a readable line (libFuzzer then
// saves the input as a crash file); answer bodies are read with HttpClient::decodeBody, as the
// client reads them.

[[noreturn]] void fuzzFail(const char *condition, const char *file, int line, const QString &detail);

// Checks a property that must hold for every input; `detail` says what was seen.
#define FUZZ_CHECK(condition, detail)                                                                                  \
    do {                                                                                                               \
        if (!(condition))                                                                                              \
            fuzzFail(#condition, __FILE__, __LINE__, (detail));                                                        \
    } while (false)

[[nodiscard]] inline QByteArray fuzzBytes(const uint8_t *data, size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
}

// A value written as JSON text and read back, as it would travel to the server and return.
// Fails the run when Qt cannot read its own writing.
[[nodiscard]] QJsonValue throughJsonText(const QJsonValue &value);

// The text form of a value for failure messages (shortened).
[[nodiscard]] QString describe(const QJsonValue &value);

// Creates the Qt application object once (offscreen), for the targets that need plugins
// (image formats) or a GUI context.
void ensureGuiApplication();
void ensureCoreApplication();

// Whether the text holds a UTF-16 code unit that is half of a surrogate pair without its other
// half. Qt's JSON reader keeps such a unit from a "\ud800" escape, but its writer cannot put it
// back into UTF-8 and writes U+FFFD instead, so such a text cannot survive a round trip through
// JSON text; the targets compare those records field by field through the same replacement.
[[nodiscard]] bool hasLoneSurrogate(const QString &text);
