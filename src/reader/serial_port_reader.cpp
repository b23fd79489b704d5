#include "reader/serial_port_reader.h"

#include "core/utils/logging.h"
#include "reader/serial_port.h"
#include "reader/serial_port_error.h"

#include <libserialport.h>

#include <algorithm>
#include <string>
#include <vector>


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

SerialPortReader::SerialPortReader(std::shared_ptr<SerialPort> port, int waitMs, ReaderClock clock,
                                   WorkerLeft workerLeft, QObject *parent)
    : QObject(parent)
    , m_port(std::move(port))
    , m_waitMs(waitMs)
    , m_clock(clock)
    , m_workerLeft(std::move(workerLeft))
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
                const QString text = SerialPortError(message->error).toString();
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
    if (m_workerLeft)
        m_workerLeft(*this);
}


void SerialPortReader::readLoop(sp_port *port, int waitMs, ReaderClock clock, Mailbox &mailbox,
                                const std::atomic<bool> &stop)
{
    const auto postError = [&mailbox](int result) {
        auto message = std::make_unique<Message>();
        message->kind = Message::Kind::Error;
        message->error = LibraryError::of(result);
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
