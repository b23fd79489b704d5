#include "reader/serial_port_helper.h"

#include "core/utils/logging.h"

#include <libserialport.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

// ---------------------------------------------------------------------------------------------
// Errors

SerialPortException::SerialPortException(QString message)
    : m_message(std::move(message))
    , m_what(toString().toUtf8())
{
}

QString SerialPortException::toString() const
{
    return QStringLiteral("SerialPortException: ") + m_message;
}

SerialPortError::SerialPortError(QString message, int code)
    : m_message(std::move(message))
    , m_code(code)
    , m_what(toString().toUtf8())
{
}

namespace {

// A library error in plain values, so the worker can take it without touching anything shared.
struct LibraryError
{
    std::string message;
    int code = 0;
};

LibraryError libraryError(int result)
{
    switch (result) {
    case SP_ERR_FAIL: {
        // The system's own words: UTF-8 on Linux, the ANSI code page on Windows.
        LibraryError error{{}, sp_last_error_code()};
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

SerialPortError toSerialPortError(const LibraryError &error)
{
    // Windows ends its messages with a line end.
    return {QString::fromLocal8Bit(error.message.data(), qsizetype(error.message.size())).trimmed(), error.code};
}

} // namespace

SerialPortError SerialPortError::lastError()
{
    return toSerialPortError(libraryError(SP_ERR_FAIL));
}

SerialPortError SerialPortError::fromResult(int result)
{
    return toSerialPortError(libraryError(result));
}

QString SerialPortError::toString() const
{
    return QStringLiteral("%1 (code %2)").arg(m_message).arg(m_code);
}

void SerialPortConfigDeleter::operator()(sp_port_config *config) const
{
    sp_free_config(config);
}

// ---------------------------------------------------------------------------------------------
// Port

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

// ---------------------------------------------------------------------------------------------
// Reader

struct SerialPortReader::Message
{
    // Quiet: the line has been quiet for the gap that ends a message without a line end.
    enum class Kind { Chunk, Quiet, Error, Finished };
    Kind kind = Kind::Chunk;
    std::string bytes; // chunk
    LibraryError error; // error
    Message *next = nullptr;
};

// What the worker sends to the interface thread. Lock-free: the worker pushes onto an atomic
// list and, when the list was empty, asks the interface thread to drain it; the interface thread
// takes the whole list at once. The release/acquire pair orders the messages' contents.
class SerialPortReader::Mailbox
{
public:
    explicit Mailbox(QObject *receiver)
        : m_receiver(receiver)
    {
    }

    ~Mailbox()
    {
        take(); // frees what was never drained
    }

    void post(std::unique_ptr<Message> message)
    {
        Message *node = message.release();
        Message *head = m_head.load(std::memory_order_relaxed);
        do {
            node->next = head;
        } while (!m_head.compare_exchange_weak(head, node, std::memory_order_release, std::memory_order_relaxed));
        // `node` may be drained and freed from here on; only the old head is looked at.
        if (!head)
            QMetaObject::invokeMethod(m_receiver, "drain", Qt::QueuedConnection);
    }

    // Oldest first.
    std::vector<std::unique_ptr<Message>> take()
    {
        Message *node = m_head.exchange(nullptr, std::memory_order_acquire);
        std::vector<std::unique_ptr<Message>> messages;
        for (; node; node = node->next)
            messages.emplace_back(node);
        std::reverse(messages.begin(), messages.end());
        return messages;
    }

private:
    QObject *m_receiver;
    std::atomic<Message *> m_head{nullptr};
};

SerialPortReader::SerialPortReader(std::shared_ptr<SerialPort> port, int waitMs, ReaderClock clock, QObject *parent)
    : QObject(parent)
    , m_port(std::move(port))
    , m_waitMs(waitMs)
    , m_clock(clock)
    , m_mailbox(std::make_unique<Mailbox>(this))
{
}

SerialPortReader::~SerialPortReader()
{
    m_stopRequested.store(true);
    if (m_thread.joinable())
        m_thread.join();
    if (m_running) // deleted before its finish was delivered: settle the port here
        workerFinished();
}

void SerialPortReader::start()
{
    m_running = true;
    m_thread = std::thread(&SerialPortReader::readLoop, m_port->handle(), m_waitMs, m_clock, std::ref(*m_mailbox),
                           std::cref(m_stopRequested));
}

void SerialPortReader::cancel()
{
    if (m_cancelled)
        return;
    m_cancelled = true;
    m_stopRequested.store(true);
    if (!m_running)
        deleteLater();
}

void SerialPortReader::waitForWorker()
{
    m_stopRequested.store(true);
    if (m_thread.joinable())
        m_thread.join();
    drain(); // delivers what is left, finish included
}

void SerialPortReader::drain()
{
    for (const auto &message : m_mailbox->take()) {
        switch (message->kind) {
        case Message::Kind::Chunk:
            if (!m_cancelled) {
                for (const StreamFraming::Message &framed : m_framing.feed(
                         QByteArrayView(message->bytes.data(), qsizetype(message->bytes.size()))))
                    deliver(framed);
            }
            break;
        case Message::Kind::Quiet:
            if (!m_cancelled) {
                if (const std::optional<StreamFraming::Message> framed = m_framing.endOfMessage())
                    deliver(*framed);
            }
            break;
        case Message::Kind::Error:
            if (!m_cancelled) {
                const QString text = toSerialPortError(message->error).toString();
                qCInfo(lcSerial) << "reading" << m_port->name() << "failed:" << text;
                Q_EMIT errorOccurred(text);
            }
            break;
        case Message::Kind::Finished:
            if (m_thread.joinable())
                m_thread.join(); // it has posted its last message; this returns at once
            workerFinished();
            Q_EMIT finished();
            if (m_cancelled)
                deleteLater();
            break;
        }
    }
}

void SerialPortReader::deliver(const StreamFraming::Message &message)
{
    if (m_cancelled) // by a listener of the message before, in the same chunk
        return;
    switch (message.kind) {
    case StreamFraming::Message::Kind::Text:
        Q_EMIT textReceived(message.text);
        break;
    case StreamFraming::Message::Kind::Undecodable:
        qCDebug(lcSerial) << "undecodable message from" << m_port->name();
        Q_EMIT decodingFailed(QStringLiteral("البيانات المستلمة ليست نصًا صالحًا بترميز UTF-8"));
        break;
    case StreamFraming::Message::Kind::TooLong:
        qCInfo(lcSerial) << "dropped a message of more than" << StreamFraming::kMaxMessageBytes << "bytes from"
                         << m_port->name();
        break;
    }
}

void SerialPortReader::workerFinished()
{
    if (!m_running)
        return;
    m_running = false;
    if (auto *helper = qobject_cast<SerialPortHelper *>(parent()))
        helper->readerFinished(this);
}

// ---------------------------------------------------------------------------------------------
// Helper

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
    for (const auto &[key, value] : description)
        map.insert(key, value);
    return map;
}

SerialPortConfig SerialPortHelper::createDefaultConfig()
{
    sp_port_config *raw = nullptr;
    if (const sp_return result = sp_new_config(&raw); result != SP_OK)
        throw SerialPortError::fromResult(result);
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

    auto *reader = new SerialPortReader(port, kWaitMs, s_clock, this);
    readerStarted(reader);
    reader->start();
    return reader;
}

bool SerialPortHelper::safeClose(const std::shared_ptr<SerialPort> &port)
{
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
    ++reader->m_port->m_runningReaders;
    ++m_busyPorts[reader->m_port->name()];
}

void SerialPortHelper::readerFinished(SerialPortReader *reader)
{
    SerialPort &port = *reader->m_port;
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
            reader->cancel();
            reader->waitForWorker();
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Worker

void SerialPortReader::readLoop(sp_port *port, int waitMs, ReaderClock clock, Mailbox &mailbox,
                                const std::atomic<bool> &stop)
{
    const auto postError = [&mailbox](int result) {
        auto message = std::make_unique<Message>();
        message->kind = Message::Kind::Error;
        message->error = libraryError(result);
        mailbox.post(std::move(message));
    };

    sp_event_set *events = nullptr;
    if (const sp_return result = sp_new_event_set(&events); result != SP_OK) {
        postError(result);
    } else if (const sp_return added = sp_add_port_events(events, port, sp_event(SP_EVENT_RX_READY | SP_EVENT_ERROR));
               added != SP_OK) {
        postError(added);
    } else {
        std::vector<char> buffer;
        QuietGap quiet;
        while (!stop.load()) {
            // While a message may still be open the wait ends with its gap, to tell it is over.
            const auto wait = quiet.nextWait(clock(), std::chrono::milliseconds(waitMs));
            // A failing wait would otherwise turn this loop into a busy one.
            if (const sp_return waited = sp_wait(events, unsigned(wait.count())); waited != SP_OK) {
                postError(waited);
                break;
            }
            if (stop.load())
                break;
            // Taken before the port is asked: if it is empty then, it was empty this long.
            const auto checkedAt = clock();
            const int waiting = sp_input_waiting(port);
            if (waiting < 0) {
                postError(waiting);
                break;
            }
            if (stop.load())
                continue;
            if (waiting == 0) {
                if (quiet.portEmptyAt(checkedAt)) {
                    auto gap = std::make_unique<Message>();
                    gap->kind = Message::Kind::Quiet;
                    mailbox.post(std::move(gap));
                }
                continue;
            }
            buffer.resize(size_t(waiting));
            const int read = sp_nonblocking_read(port, buffer.data(), size_t(waiting));
            if (read < 0) {
                postError(read);
                break;
            }
            if (read > 0) {
                quiet.bytesRead(clock());
                auto chunk = std::make_unique<Message>();
                chunk->bytes.assign(buffer.data(), size_t(read));
                mailbox.post(std::move(chunk));
            }
        }
    }
    if (events)
        sp_free_event_set(events);
    auto finished = std::make_unique<Message>();
    finished->kind = Message::Kind::Finished;
    mailbox.post(std::move(finished));
}
