#pragma once

#include "reader/serial_port.h"
#include "reader/serial_port_error.h"
#include "reader/serial_port_reader.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <memory>
#include <utility>

// Description of a port for the port selector, in this order: name, productName, description,
// manufacturer, serialNumber, productId, vendorId, address; "N/A" where the library has no value.
using PortDescription = QList<std::pair<QString, QString>>;

// The thin layer between the program and libserialport. One instance serves the whole program;
// call it from the interface thread only.
class SerialPortHelper : public QObject
{
    Q_OBJECT
public:
    static constexpr int kWaitMs = 500;
    static inline const QString kNotAvailable = QStringLiteral("N/A");

    static SerialPortHelper &instance();
    ~SerialPortHelper() override;

    // Names of the ports present, in the library's order; empty when the listing fails.
    [[nodiscard]] QStringList listPorts() const;
    [[nodiscard]] PortDescription getPortInfo(const QString &name) const;
    [[nodiscard]] static QVariantMap toVariantMap(const PortDescription &description);

    // 115200 baud, 8 data bits, no parity, 1 stop bit, no flow control, RTS and DTR on.
    // Throws SerialPortError when the library cannot make it.
    [[nodiscard]] static SerialPortConfig createDefaultConfig();

    // The port of that name if it is listed now; throws SerialPortException otherwise.
    [[nodiscard]] std::shared_ptr<SerialPort> portByName(const QString &name) const;

    // Opens `port` afresh (closing it first if it is open), configures it and starts its
    // background reader. Throws SerialPortException when the port is no longer listed and
    // SerialPortError when the library cannot open or configure it. The reader belongs to the
    // helper until cancel() is called on it.
    SerialPortReader *readData(const std::shared_ptr<SerialPort> &port);

    // Closes the port if it is open. While a reader of the port is still inside a wait the close
    // is done as soon as that reader has left, and this returns true. False when the library
    // reports an error while closing.
    bool safeClose(const std::shared_ptr<SerialPort> &port);

    // A reader of a port of that name has not left yet (its port may still be held open).
    [[nodiscard]] bool isPortBusy(const QString &name) const { return m_busyPorts.value(name) > 0; }

    // The clock of the readers started from now on; the steady clock unless a test gives another.
    static void setClock(ReaderClock clock) { s_clock = clock; }

Q_SIGNALS:
    // The last reader of a port of that name has left and any close it held back is done.
    void portReleased(const QString &name);

private:
    SerialPortHelper();
    void readerStarted(SerialPortReader *reader);
    void readerFinished(SerialPortReader *reader);
    void waitForReadersOf(const QString &name);

    QHash<QString, int> m_busyPorts;
    static ReaderClock s_clock;
};
