#pragma once

#include "reader/stream_framing.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <atomic>
#include <chrono>
#include <exception>
#include <memory>
#include <thread>
#include <utility>

struct sp_port;
struct sp_port_config;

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

// An error of libserialport: its message and error code (the system's code where the system failed).
class SerialPortError : public std::exception
{
public:
    SerialPortError(QString message, int code);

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

// The clock the background reader times the line's quiet with (StreamFraming::kQuietGap). Tests
// that play a stand-in of the library give one that moves only when the stand-in says so.
using ReaderClock = std::chrono::steady_clock::time_point (*)();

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
    friend class SerialPortReader;
    SerialPort(sp_port *port, QString name);

    sp_port *m_port = nullptr;
    QString m_name;
    // Readers whose worker has not left yet, and a close that waits for them (interface thread).
    int m_runningReaders = 0;
    bool m_closeWhenIdle = false;
};

// The running reading of one port: a worker thread that waits for data at most `waitMs` at a time
// and hands each chunk it reads to the interface thread as a message, in arrival order, together
// with word of the line going quiet. There the chunks are joined into the reader's messages
// (StreamFraming), each delivered whole. The worker shares nothing with the rest of the program
// but the port it reads and its mailbox.
class SerialPortReader : public QObject
{
    Q_OBJECT
public:
    ~SerialPortReader() override;

    [[nodiscard]] const std::shared_ptr<SerialPort> &port() const { return m_port; }
    // The worker has not left yet.
    [[nodiscard]] bool isRunning() const { return m_running; }

    // Stops the reading: nothing more is delivered, and the worker leaves at its next check,
    // at the latest when its current wait ends. The port stays open. The reader deletes itself
    // once its worker has left; do not delete it yourself.
    void cancel();

    // Blocks until the worker has left. Only for the end of the process and for a port that
    // must be reopened before its old reader has noticed its stop.
    void waitForWorker();

Q_SIGNALS:
    // One whole message of the reader, decoded, without its line end.
    void textReceived(const QString &text);
    // A message held bytes that are not UTF-8; it is dropped and the reading goes on.
    void decodingFailed(const QString &message);
    // The library error that ended the reading.
    void errorOccurred(const QString &message);
    // The worker has left (after a read error, or after cancel()).
    void finished();

private:
    friend class SerialPortHelper;

    struct Message;
    class Mailbox;

    SerialPortReader(std::shared_ptr<SerialPort> port, int waitMs, ReaderClock clock, QObject *parent);
    void start();
    // The worker. It touches only the port, its mailbox and its stop flag, and it checks the flag
    // between two library calls: a stop is noticed at the latest when the current wait ends.
    static void readLoop(sp_port *port, int waitMs, ReaderClock clock, Mailbox &mailbox, const std::atomic<bool> &stop);
    Q_INVOKABLE void drain();
    void deliver(const StreamFraming::Message &message);
    void workerFinished();

    std::shared_ptr<SerialPort> m_port;
    int m_waitMs;
    ReaderClock m_clock;
    StreamFraming m_framing; // interface thread only
    std::unique_ptr<Mailbox> m_mailbox;
    std::atomic<bool> m_stopRequested{false};
    std::thread m_thread;
    bool m_running = false;
    bool m_cancelled = false;
};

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
    friend class SerialPortReader;
    SerialPortHelper();
    void readerStarted(SerialPortReader *reader);
    void readerFinished(SerialPortReader *reader);
    void waitForReadersOf(const QString &name);

    QHash<QString, int> m_busyPorts;
    static ReaderClock s_clock;
};
