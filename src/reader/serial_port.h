#pragma once

#include <QString>

#include <memory>

struct sp_port;
struct sp_port_config;

struct SerialPortConfigDeleter
{
    void operator()(sp_port_config *config) const;
};
using SerialPortConfig = std::unique_ptr<sp_port_config, SerialPortConfigDeleter>;

// One serial port as the library knows it, identified by its system name ("COM3" on Windows).
// It is opened, configured and closed only on the interface thread; a background reader only
// waits and reads on it. Dropping the last reference closes the port if it is still open.
class SerialPort
{
public:
    // The port of that name, or nullptr when the library does not know it.
    [[nodiscard]] static std::shared_ptr<SerialPort> byName(const QString &name);

    ~SerialPort();
    SerialPort(const SerialPort &) = delete;
    SerialPort &operator=(const SerialPort &) = delete;

    [[nodiscard]] const QString &name() const { return m_name; }
    // The library holds an open handle for the port.
    [[nodiscard]] bool isOpen() const;
    [[nodiscard]] sp_port *handle() const { return m_port; }

private:
    friend class SerialPortHelper;
    SerialPort(sp_port *port, QString name);

    sp_port *m_port = nullptr;
    QString m_name;
    // Readers whose worker has not left yet, and a close that waits for them (interface thread).
    int m_runningReaders = 0;
    bool m_closeWhenIdle = false;
};
