#include "reader/serial_port.h"

#include "core/utils/logging.h"
#include "reader/serial_port_error.h"

#include <libserialport.h>

#include <cstdint>

void SerialPortConfigDeleter::operator()(sp_port_config *config) const
{
    sp_free_config(config);
}

SerialPort::SerialPort(sp_port *port, QString name)
    : m_port(port)
    , m_name(std::move(name))
{
}

std::shared_ptr<SerialPort> SerialPort::byName(const QString &name)
{
    sp_port *port = nullptr;
    if (sp_get_port_by_name(name.toLocal8Bit().constData(), &port) != SP_OK || !port)
        return nullptr;
    // The library's own spelling of the name, as the listing gives it.
    const char *libraryName = sp_get_port_name(port);
    return std::shared_ptr<SerialPort>(new SerialPort(port, libraryName ? QString::fromLocal8Bit(libraryName) : name));
}

SerialPort::~SerialPort()
{
    // Only reached once no reader holds the port any more, on the interface thread.
    if (isOpen() && sp_close(m_port) != SP_OK)
        qCWarning(lcSerial) << "closing" << m_name << "failed:" << SerialPortError::lastError().toString();
    sp_free_port(m_port);
}

bool SerialPort::isOpen() const
{
#ifdef _WIN32
    // The handle is a HANDLE there; INVALID_HANDLE_VALUE when the port is closed.
    void *const invalid = reinterpret_cast<void *>(static_cast<std::intptr_t>(-1));
    void *handle = invalid;
    if (sp_get_port_handle(m_port, &handle) != SP_OK)
        return false;
    return handle != invalid && handle != nullptr;
#else
    int fd = -1;
    if (sp_get_port_handle(m_port, &fd) != SP_OK)
        return false;
    return fd >= 0;
#endif
}
