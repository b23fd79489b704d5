/*
 * Lists, describes, opens, configures and closes serial ports through libserialport, and counts
 * the background readers still attached to them. readData confirms the port is listed, waits out
 * older readers of that name, reopens it, applies the default settings and starts a new reader as
 * a child of this object. When a worker has left, its reader calls back into readerFinished, which
 * performs a close that safeClose had put off and announces the release. The counts have no lock,
 * so these calls must stay on one thread.
 */
#include "reader/serial_port_helper.h"

#include "core/utils/logging.h"

#include <libserialport.h>

#include <cstdint>


namespace {
std::chrono::steady_clock::time_point steadyNow()
{
    return std::chrono::steady_clock::now();
}
} // namespace

ReaderClock SerialPortHelper::s_clock = &steadyNow;

SerialPortHelper::SerialPortHelper() = default;

SerialPortHelper::~SerialPortHelper()
{
    // While this object is still whole: the readers settle their ports against it.
    const auto readers = findChildren<SerialPortReader *>(Qt::FindDirectChildrenOnly);
    // The base class would delete the children too, but after m_busyPorts is gone, and a reader's
    // destructor may still call readerFinished, which uses it.
    qDeleteAll(readers);
}

SerialPortHelper &SerialPortHelper::instance()
{
    static SerialPortHelper helper;
    return helper;
}

QStringList SerialPortHelper::listPorts() const
{
    QStringList names;
    sp_port **ports = nullptr;
    if (sp_list_ports(&ports) != SP_OK || !ports) {
        qCWarning(lcSerial) << "listing the serial ports failed";
        return names;
    }
    // The array ends with a null pointer. The names are copied because freeing the list below also
    // frees the ports that own them.
    for (sp_port **port = ports; *port; ++port) {
        if (const char *name = sp_get_port_name(*port))
            names.append(QString::fromLocal8Bit(name));
    }
    sp_free_port_list(ports);
    return names;
}

PortDescription SerialPortHelper::getPortInfo(const QString &name) const
{
    const auto text = [](const char *value) {
        return value ? QString::fromLocal8Bit(value) : kNotAvailable;
    };
    sp_port *port = nullptr;
    if (sp_get_port_by_name(name.toLocal8Bit().constData(), &port) != SP_OK || !port) {
        return {{QStringLiteral("name"), name},
                {QStringLiteral("productName"), kNotAvailable},
                {QStringLiteral("description"), kNotAvailable},
                {QStringLiteral("manufacturer"), kNotAvailable},
                {QStringLiteral("serialNumber"), kNotAvailable},
                {QStringLiteral("productId"), kNotAvailable},
                {QStringLiteral("vendorId"), kNotAvailable},
                {QStringLiteral("address"), kNotAvailable}};
    }
    // The call fails for a port that is not a USB device, and both ids then read "N/A". Ids are
    // written in decimal: vendor 0x0403 shows as "1027".
    int vendorId = 0;
    int productId = 0;
    const bool usbIds = sp_get_port_usb_vid_pid(port, &vendorId, &productId) == SP_OK;
    PortDescription description{
        {QStringLiteral("name"), text(sp_get_port_name(port))},
        {QStringLiteral("productName"), text(sp_get_port_usb_product(port))},
        {QStringLiteral("description"), text(sp_get_port_description(port))},
        {QStringLiteral("manufacturer"), text(sp_get_port_usb_manufacturer(port))},
        {QStringLiteral("serialNumber"), text(sp_get_port_usb_serial(port))},
        {QStringLiteral("productId"), usbIds ? QString::number(productId) : kNotAvailable},
        {QStringLiteral("vendorId"), usbIds ? QString::number(vendorId) : kNotAvailable},
        {QStringLiteral("address"), QString::number(reinterpret_cast<std::uintptr_t>(port))},
    };
    sp_free_port(port);
    return description;
}

QVariantMap SerialPortHelper::toVariantMap(const PortDescription &description)
{
    QVariantMap map;
    // QVariantMap sorts by key, so the order of the description is lost: "address" comes first.
    for (const auto &[key, value] : description)
        map.insert(key, value);
    return map;
}

SerialPortConfig SerialPortHelper::createDefaultConfig()
{
    sp_port_config *raw = nullptr;
    if (const sp_return result = sp_new_config(&raw); result != SP_OK)
        throw SerialPortError::fromResult(result);
    // Owned from here on, so a throw from any setting below also frees the configuration.
    SerialPortConfig config(raw);
    const auto check = [](sp_return result) {
        if (result != SP_OK)
            throw SerialPortError::fromResult(result);
    };
    check(sp_set_config_baudrate(raw, 115200));
    check(sp_set_config_bits(raw, 8));
    check(sp_set_config_parity(raw, SP_PARITY_NONE));
    check(sp_set_config_stopbits(raw, 1));
    check(sp_set_config_xon_xoff(raw, SP_XONXOFF_DISABLED));
    check(sp_set_config_rts(raw, SP_RTS_ON));
    check(sp_set_config_cts(raw, SP_CTS_IGNORE));
    check(sp_set_config_dsr(raw, SP_DSR_IGNORE));
    check(sp_set_config_dtr(raw, SP_DTR_ON));
    return config;
}

std::shared_ptr<SerialPort> SerialPortHelper::portByName(const QString &name) const
{
    std::shared_ptr<SerialPort> port = listPorts().contains(name) ? SerialPort::byName(name) : nullptr;
    if (!port)
        throw SerialPortException(QStringLiteral("Port %1 does not exist").arg(name));
    return port;
}

SerialPortReader *SerialPortHelper::readData(const std::shared_ptr<SerialPort> &port)
{
    if (!port)
        throw SerialPortException(QStringLiteral("Port  does not exist"));
    const QString name = port->name();
    // A port that was unplugged since it was chosen is refused before the library touches it.
    if (!listPorts().contains(name))
        throw SerialPortException(QStringLiteral("Port %1 does not exist").arg(name));

    // The port may be closed and reopened only when no worker is inside a wait on it. The card
    // reader controller waits for portReleased() first; anyone else blocks here, at most for
    // one wait.
    waitForReadersOf(name);

    if (port->isOpen() && sp_close(port->m_port) != SP_OK)
        qCWarning(lcSerial) << "closing" << name << "before reopening it failed:" << SerialPortError::lastError().toString();
    // A close put off for an earlier reader must not hit the newly opened port when the new reader
    // leaves.
    port->m_closeWhenIdle = false;

    if (const sp_return result = sp_open(port->m_port, SP_MODE_READ_WRITE); result != SP_OK)
        throw SerialPortError::fromResult(result);
    try {
        const SerialPortConfig config = createDefaultConfig();
        if (const sp_return result = sp_set_config(port->m_port, config.get()); result != SP_OK)
            throw SerialPortError::fromResult(result);
    } catch (const SerialPortError &) {
        // Not left holding a port that nobody reads.
        sp_close(port->m_port);
        throw;
    }

    // Being a child lets waitForReadersOf and the destructor find the reader. The callback runs
    // once per reader, from its drain or its destructor, not on the worker thread.
    auto *reader = new SerialPortReader(
        port, kWaitMs, s_clock, [this](SerialPortReader &left) { readerFinished(&left); }, this);
    // Counted before the thread starts, so that safeClose puts off its close from the first moment
    // the worker could touch the port.
    readerStarted(reader);
    reader->start();
    return reader;
}

bool SerialPortHelper::safeClose(const std::shared_ptr<SerialPort> &port)
{
    // Nothing to close counts as success, so closing twice is harmless.
    if (!port || !port->isOpen())
        return true;
    if (port->m_runningReaders > 0) {
        // A worker may still be inside a wait on the port: the close happens when it has left.
        port->m_closeWhenIdle = true;
        return true;
    }
    if (sp_close(port->m_port) != SP_OK) {
        qCWarning(lcSerial) << "closing" << port->name() << "failed:" << SerialPortError::lastError().toString();
        return false;
    }
    return true;
}

void SerialPortHelper::readerStarted(SerialPortReader *reader)
{
    // Counted twice: the port's own count decides when a held-back close may run, while the count
    // by name covers several SerialPort objects made for the same name.
    ++reader->m_port->m_runningReaders;
    ++m_busyPorts[reader->m_port->name()];
}

void SerialPortHelper::readerFinished(SerialPortReader *reader)
{
    SerialPort &port = *reader->m_port;
    // The close comes before the signal, so a listener of portReleased can open the port again at
    // once. With two readers on the port the count goes 2, 1, 0 and the close waits for the second
    // to leave.
    if (--port.m_runningReaders == 0 && port.m_closeWhenIdle) {
        port.m_closeWhenIdle = false;
        if (port.isOpen() && sp_close(port.m_port) != SP_OK)
            qCWarning(lcSerial) << "closing" << port.name() << "failed:" << SerialPortError::lastError().toString();
    }
    const QString name = port.name();
    if (--m_busyPorts[name] <= 0) {
        m_busyPorts.remove(name);
        Q_EMIT portReleased(name);
    }
}

void SerialPortHelper::waitForReadersOf(const QString &name)
{
    if (!isPortBusy(name))
        return;
    qCInfo(lcSerial) << "waiting for the last reader of" << name << "to leave its wait";
    const auto readers = findChildren<SerialPortReader *>(Qt::FindDirectChildrenOnly);
    for (SerialPortReader *reader : readers) {
        if (reader->isRunning() && reader->port()->name() == name) {
            // cancel() comes first so that text still queued is dropped rather than delivered.
            // waitForWorker() then joins the thread and drains the mailbox, which runs
            // readerFinished before it returns. A cancelled reader is deleted through
            // deleteLater(), not inside this loop.
            reader->cancel();
            reader->waitForWorker();
        }
    }
}
