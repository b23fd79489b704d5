/*
 * Translates the serial port library's result codes into exceptions with readable text.
 * LibraryError::of does the translation, and both lastError and fromResult build on it.
 */
#include "reader/serial_port_error.h"

#include <libserialport.h>

// m_what is filled last because toString() reads m_message; what() hands out a pointer into it, so
// the text lives as long as the exception.
SerialPortException::SerialPortException(QString message)
    : m_message(std::move(message))
    , m_what(toString().toUtf8())
{
}

QString SerialPortException::toString() const
{
    return QStringLiteral("SerialPortException: ") + m_message;
}

LibraryError LibraryError::of(int result)
{
    switch (result) {
    case SP_ERR_FAIL: {
        // The system's own words: UTF-8 on Linux, the ANSI code page on Windows.
        LibraryError error{{}, sp_last_error_code()};
        // The library allocates the text, so it is copied and handed back; without one the message
        // stays empty beside the code.
        if (char *text = sp_last_error_message()) {
            error.message = text;
            sp_free_error_message(text);
        }
        return error;
    }
    case SP_ERR_ARG:
        return {"Invalid arguments were passed to the serial port library", result};
    case SP_ERR_MEM:
        return {"The serial port library ran out of memory", result};
    case SP_ERR_SUPP:
        return {"The operation is not supported by this system or device", result};
    default:
        return {"Unknown serial port library error", result};
    }
}

SerialPortError::SerialPortError(QString message, int code)
    : m_message(std::move(message))
    , m_code(code)
    , m_what(toString().toUtf8())
{
}

SerialPortError::SerialPortError(const LibraryError &error)
    // Windows ends its messages with a line end.
    : SerialPortError(QString::fromLocal8Bit(error.message.data(), qsizetype(error.message.size())).trimmed(), error.code)
{
}

// SP_ERR_FAIL selects the branch that asks the system, so call this before another failing call
// replaces the error.
SerialPortError SerialPortError::lastError()
{
    return SerialPortError(LibraryError::of(SP_ERR_FAIL));
}

SerialPortError SerialPortError::fromResult(int result)
{
    return SerialPortError(LibraryError::of(result));
}

QString SerialPortError::toString() const
{
    return QStringLiteral("%1 (code %2)").arg(m_message).arg(m_code);
}
