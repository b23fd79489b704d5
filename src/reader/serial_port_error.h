#pragma once

#include <QByteArray>
#include <QString>

#include <exception>
#include <string>

// An error this program raises itself about a serial port (a port that is not there).
class SerialPortException : public std::exception
{
public:
    explicit SerialPortException(QString message);

    [[nodiscard]] const QString &message() const { return m_message; }
    // "SerialPortException: " and the message: what the reader error line shows.
    [[nodiscard]] QString toString() const;
    [[nodiscard]] const char *what() const noexcept override { return m_what.constData(); }

private:
    QString m_message;
    QByteArray m_what;
};

// A library error in plain values, so that the background reader can take it without touching
// anything shared with the interface thread.
struct LibraryError
{
    // What the library's result code means; for a failure of the system, the system's own
    // error and words.
    [[nodiscard]] static LibraryError of(int result);

    std::string message;
    int code = 0;
};

// An error of libserialport: its message and error code (the system's code where the system failed).
class SerialPortError : public std::exception
{
public:
    SerialPortError(QString message, int code);
    explicit SerialPortError(const LibraryError &error);

    // The library's last error on this thread (sp_last_error_code, sp_last_error_message).
    [[nodiscard]] static SerialPortError lastError();
    // The error behind a failed library call: the system's error where the system failed, else
    // what the library's own result code means.
    [[nodiscard]] static SerialPortError fromResult(int result);

    [[nodiscard]] const QString &message() const { return m_message; }
    [[nodiscard]] int code() const { return m_code; }
    // The message followed by the code, e.g. "Permission denied (code 13)".
    [[nodiscard]] QString toString() const;
    [[nodiscard]] const char *what() const noexcept override { return m_what.constData(); }

private:
    QString m_message;
    int m_code = 0;
    QByteArray m_what;
};
