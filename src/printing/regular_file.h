#pragma once

#include <QByteArray>
#include <QString>

// Reading a file someone picked or named, without trusting what it is. Only a regular file is
// read: a named pipe would block the reader until some other program writes to it (for ever, if
// none does), and a device such as /dev/zero never ends. The check is made on the opened file
// itself, which is opened without waiting, so nothing blocks even when the path names a pipe.
struct RegularFile
{
    enum class Status {
        Ok,
        CannotOpen, // missing, no access
        NotRegular, // a pipe, a device, a socket, a folder
        TooLarge,   // more than the caller's limit
        ReadFailed,
    };

    Status status = Status::CannotOpen;
    QByteArray bytes;
    // The system's reason, for the debug console.
    QString detail;

    [[nodiscard]] bool ok() const { return status == Status::Ok; }
};

// The whole of the regular file at `path`, when it holds at most `maxBytes`.
[[nodiscard]] RegularFile readRegularFile(const QString &path, qint64 maxBytes);
