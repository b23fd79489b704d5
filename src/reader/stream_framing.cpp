#include "reader/stream_framing.h"

#include <QStringDecoder>

#include <algorithm>

QList<StreamFraming::Message> StreamFraming::feed(QByteArrayView chunk)
{
    QList<Message> messages;
    qsizetype start = 0;
    for (;;) {
        const auto end = std::find_if(chunk.begin() + start, chunk.end(), [](char c) { return c == '\r' || c == '\n'; });
        const qsizetype at = end - chunk.begin();
        hold(chunk.sliced(start, at - start));
        if (end == chunk.end())
            return messages;
        // CR LF ends one message: the empty one between the two gives nothing.
        if (std::optional<Message> message = endOfMessage())
            messages.append(std::move(*message));
        start = at + 1;
    }
}

std::optional<StreamFraming::Message> StreamFraming::endOfMessage()
{
    if (m_tooLong) {
        m_tooLong = false;
        return Message{Message::Kind::TooLong, {}};
    }
    if (m_held.isEmpty())
        return std::nullopt;
    // Strict and stateless: the message is whole, so a sequence cut at its end is an error too.
    QStringDecoder decoder(QStringConverter::Utf8,
                           QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    QString text = decoder.decode(m_held);
    m_held.clear();
    if (decoder.hasError())
        return Message{Message::Kind::Undecodable, {}};
    return Message{Message::Kind::Text, std::move(text)};
}

void StreamFraming::hold(QByteArrayView bytes)
{
    if (m_tooLong || bytes.isEmpty())
        return;
    if (m_held.size() + bytes.size() > kMaxMessageBytes) {
        // The rest of this message is dropped as it comes, up to its end.
        m_tooLong = true;
        m_held = QByteArray();
        return;
    }
    m_held.append(bytes);
}

std::chrono::milliseconds QuietGap::nextWait(TimePoint now, std::chrono::milliseconds longest) const
{
    if (!m_lastBytes)
        return longest;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(*m_lastBytes + StreamFraming::kQuietGap - now);
    return std::clamp(left, std::chrono::milliseconds(1), longest);
}

bool QuietGap::portEmptyAt(TimePoint checkedAt)
{
    if (!m_lastBytes || checkedAt - *m_lastBytes < StreamFraming::kQuietGap)
        return false;
    m_lastBytes.reset();
    return true;
}
