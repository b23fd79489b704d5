#pragma once

#include "data/models/print_settings_model.h"

#include <QString>

#include <optional>

// A card layout shared as a file: the stored form of the layout (the 29 keys, in their order), so
// another desk can import it and `tesseladmin-card --layout` can print with it.

// Files larger than this are not a layout (one is under a kilobyte, however it is indented);
// nothing bigger is read into memory.
inline constexpr qint64 kLayoutFileMaxBytes = qint64{1024} * 1024;

// Writes `settings` to `path`, replacing the file only once it is complete. "" on success, else
// the reason in Arabic.
[[nodiscard]] QString writeLayoutFile(const PrintSettings &settings, const QString &path);

struct LayoutFileRead
{
    std::optional<PrintSettings> settings;
    // Why the file is no layout (Arabic), when `settings` is empty.
    QString error;
};

// Reads a layout file with the stored layout's rules (a missing key or null keeps that key's
// default, a value of the wrong kind fails the whole file), and refuses a JSON object that holds
// none of the layout's keys: that is some other file, not a layout made of defaults. Only a
// regular file is read (a named pipe or a device is refused without waiting on it), and a layout
// with a value outside the editor's range for it is refused whole (checkLayoutRanges).
[[nodiscard]] LayoutFileRead readLayoutFile(const QString &path);
