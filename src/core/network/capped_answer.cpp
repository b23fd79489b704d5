#include "core/network/capped_answer.h"

#include <algorithm>
#include <utility>

CappedAnswer::CappedAnswer(QNetworkReply &reply, qint64 cap)
    : m_reply(&reply)
    , m_cap(cap)
{
    // Qt hands the size to the connection's thread only once that thread has the request: a
    // request without a body has it when the reply is made, one with a body on the next turn of
    // the event loop, and a size set before then stays with the reply alone (the connection would
    // read without bound). So the size is set now, and again on that next turn, which comes after
    // the request has started.
    reply.setReadBufferSize(kReadBufferBytes);
    QMetaObject::invokeMethod(
        &reply, [watched = m_reply] {
            if (watched)
                watched->setReadBufferSize(kReadBufferBytes);
        },
        Qt::QueuedConnection);
}

bool CappedAnswer::admitsAnnouncedLength()
{
    const QVariant announced = m_reply ? m_reply->header(QNetworkRequest::ContentLengthHeader) : QVariant();
    if (announced.isValid() && announced.toLongLong() > m_cap)
        refuse();
    return !m_tooLarge;
}

bool CappedAnswer::take()
{
    // An aborted reply is closed, and reading a closed device only draws Qt's warning.
    if (m_tooLarge || !m_reply || !m_reply->isOpen())
        return !m_tooLarge;
    const qint64 room = m_cap - m_bytes.size();
    // One byte past the cap is enough to know the answer is too large.
    const QByteArray bytes = m_reply->read(std::min(m_reply->bytesAvailable(), room + 1));
    if (bytes.size() > room) {
        refuse();
        return false;
    }
    m_bytes.append(bytes);
    return true;
}

void CappedAnswer::refuse()
{
    m_tooLarge = true;
    m_bytes = QByteArray();
}

QByteArray CappedAnswer::release()
{
    return std::exchange(m_bytes, QByteArray());
}
