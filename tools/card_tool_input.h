#pragma once

#include <QByteArray>
#include <QJsonDocument>
#include <QString>

// What tesseladmin-card reads from the files it is named, and how a run ends when one is wrong.

// A failure that ends the run with a message and a non-zero exit (2: the command line itself).
struct ToolError
{
    QString message;
    int exitCode = 1;
};

// No input of a card comes near this, nor a list of a season's cards; a device or a runaway file
// would otherwise be read whole.
inline constexpr qint64 kMaxInputBytes = qint64{32} * 1024 * 1024;

// The file at `path`, `what` naming it in the message when it cannot be read or is too large.
[[nodiscard]] QByteArray readInputFile(const QString &path, const QString &what);

// The file at `path` as JSON of any shape; ToolError when it is not JSON.
[[nodiscard]] QJsonDocument readJsonFile(const QString &path, const QString &what);
