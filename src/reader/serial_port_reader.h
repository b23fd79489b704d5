#pragma once

#include "reader/stream_framing.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

class SerialPort;
struct sp_port;

// The clock the background reader times the line's quiet with (StreamFraming::kQuietGap). Tests
// that play a stand-in of the library give one that moves only when the stand-in says so.
using ReaderClock = std::chrono::steady_clock::time_point (*)();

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

    // Told on the interface thread, once, that the worker has left: before finished() is
    // emitted, or when the reader is deleted before that.
    using WorkerLeft = std::function<void(SerialPortReader &)>;

    struct Message;
    class Mailbox;

    SerialPortReader(std::shared_ptr<SerialPort> port, int waitMs, ReaderClock clock, WorkerLeft workerLeft,
                     QObject *parent);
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
    WorkerLeft m_workerLeft;
    StreamFraming m_framing; // interface thread only
    std::unique_ptr<Mailbox> m_mailbox;
    std::atomic<bool> m_stopRequested{false};
    std::thread m_thread;
    bool m_running = false;
    bool m_cancelled = false;
};
