#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <chrono>
#include <optional>

// The card reader's bytes cut into messages, one per card presented.
//
// A reader ends its message with CR, LF or both, or with nothing at all, and the port hands the
// bytes over in whatever pieces had arrived when a wait ended: a message may come in several
// chunks, a chunk may hold several messages, and a character of several bytes may be split
// between two chunks. So the bytes of a message are held until it ends, at a line end or once the
// line has been quiet for kQuietGap (see QuietGap), and only then decoded, as a whole: a number
// is never taken from half a message, and only bytes that are truly not UTF-8 are refused.
class StreamFraming
{
public:
    // A reader that sends no line end is only told apart by the pause after its message. 100 ms
    // lies far above the pauses inside one message (at 115200 baud a 30-byte message takes 3 ms,
    // and a USB serial adapter passes on what it holds at least every 16 ms) and far below the
    // time between two cards (a second or more); and the clerk does not notice it.
    static constexpr std::chrono::milliseconds kQuietGap{100};
    // Far more than a card reader ever sends in one message. More bytes without an end are line
    // noise, and held without a bound they would take the memory.
    static constexpr qsizetype kMaxMessageBytes = 4096;

    struct Message
    {
        enum class Kind {
            Text,        // a whole message, decoded
            Undecodable, // its bytes are not UTF-8
            TooLong,     // over kMaxMessageBytes; its bytes were let go
        };
        Kind kind = Kind::Text;
        QString text;

        friend bool operator==(const Message &, const Message &) = default;
    };

    // Takes the next chunk and gives the messages its line ends complete, oldest first. An empty
    // line gives nothing; what follows the last line end is held for the next chunk.
    [[nodiscard]] QList<Message> feed(QByteArrayView chunk);
    // The line has been quiet for kQuietGap: whatever is held is a whole message.
    [[nodiscard]] std::optional<Message> endOfMessage();
    [[nodiscard]] bool isHolding() const { return !m_held.isEmpty() || m_tooLong; }

private:
    void hold(QByteArrayView bytes);

    QByteArray m_held;
    bool m_tooLong = false;
};

// Tells the background reader when a message without a line end is over: when the port has been
// found empty a full kQuietGap after the last bytes were read. Only emptiness seen after the gap
// counts, so a reader thread that was kept waiting on a busy computer may join two messages (the
// later read then wins) but never cuts one in two. It works on the times it is given, so that it
// is checked without a clock.
class QuietGap
{
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    // Bytes were read at `at`.
    void bytesRead(TimePoint at) { m_lastBytes = at; }
    // How long the next wait for data may last: `longest`, but while a message may be open not
    // beyond the end of its gap. Never 0, which the library takes as "no limit".
    [[nodiscard]] std::chrono::milliseconds nextWait(TimePoint now, std::chrono::milliseconds longest) const;
    // The port was found empty, when asked at `checkedAt` or later. True once, when that ends
    // the gap after the last bytes.
    [[nodiscard]] bool portEmptyAt(TimePoint checkedAt);

private:
    std::optional<TimePoint> m_lastBytes;
};
