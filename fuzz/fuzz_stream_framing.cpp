// The card reader's byte stream cut into messages (StreamFraming) from arbitrary bytes. The
// first byte chooses how the rest is cut into chunks, as the port might hand it over. Whatever
// the cut, the messages are the same as from the stream in one piece; a message's text holds no
// line end and is its bytes decoded; a message is refused as too long only past the bound.
#include "reader/stream_framing.h"
#include "support/fuzz_check.h"

#include <algorithm>

namespace {

QList<StreamFraming::Message> framed(const QList<QByteArray> &chunks)
{
    StreamFraming framing;
    QList<StreamFraming::Message> messages;
    for (const QByteArray &chunk : chunks)
        messages += framing.feed(chunk);
    if (const auto last = framing.endOfMessage())
        messages.append(*last);
    return messages;
}

QString describeMessages(const QList<StreamFraming::Message> &messages)
{
    QStringList kinds;
    for (const StreamFraming::Message &message : messages)
        kinds << QString::number(int(message.kind)) + u':' + message.text.left(40);
    return kinds.join(u'|');
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const QByteArray stream = fuzzBytes(data + 1, size - 1);
    // Chunk sizes from 1 to 16, in a sequence the first byte seeds.
    QList<QByteArray> chunks;
    unsigned state = data[0] | 1U;
    for (qsizetype at = 0; at < stream.size();) {
        state = state * 1103515245U + 12345U;
        const qsizetype length = std::min<qsizetype>(1 + (state >> 16) % 16, stream.size() - at);
        chunks.append(stream.mid(at, length));
        at += length;
    }

    const QList<StreamFraming::Message> whole = framed({stream});
    const QList<StreamFraming::Message> cut = framed(chunks);
    FUZZ_CHECK(whole == cut, describeMessages(whole) + QStringLiteral(" / ") + describeMessages(cut));

    qsizetype longestLine = 0;
    for (const QByteArray &line : stream.split('\n'))
        for (const QByteArray &part : line.split('\r'))
            longestLine = std::max(longestLine, part.size());
    bool tooLong = false;
    for (const StreamFraming::Message &message : whole) {
        FUZZ_CHECK(!message.text.contains(u'\r') && !message.text.contains(u'\n'), message.text.left(200));
        if (message.kind == StreamFraming::Message::Kind::Text) {
            FUZZ_CHECK(!message.text.isEmpty(), describeMessages(whole));
            FUZZ_CHECK(message.text.toUtf8().size() <= StreamFraming::kMaxMessageBytes, describeMessages(whole));
            FUZZ_CHECK(stream.contains(message.text.toUtf8()), message.text.left(200));
        }
        tooLong = tooLong || message.kind == StreamFraming::Message::Kind::TooLong;
    }
    FUZZ_CHECK(tooLong == (longestLine > StreamFraming::kMaxMessageBytes), describeMessages(whole));
    return 0;
}
