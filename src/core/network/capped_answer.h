#pragma once

#include <QByteArray>
#include <QNetworkReply>
#include <QPointer>
#include <QtGlobal>

// An answer taken out of its reply as it arrives and counted at each read. The reply is told to
// hold little unread (Qt then stops reading the connection until it is read), so however far
// the network runs ahead of the thread that reads, no more than the cap and one read buffer are
// ever held, on a quiet machine or a busy one.
class CappedAnswer
{
public:
    // What a reply may hold unread before Qt stops reading its connection.
    static constexpr qint64 kReadBufferBytes = qint64{64} * 1024;

    // Bounds the reply's unread bytes; called before its first data arrives.
    explicit CappedAnswer(QNetworkReply &reply, qint64 cap);

    // False when the length the reply announces passes the cap already: the answer counts as too
    // large then.
    bool admitsAnnouncedLength();
    // Moves what has arrived into the answer. False once the answer has passed the cap: what was
    // read is dropped then, and nothing more is taken.
    bool take();

    [[nodiscard]] bool tooLarge() const { return m_tooLarge; }
    [[nodiscard]] qint64 cap() const { return m_cap; }
    // The answer read so far, which this then no longer holds.
    [[nodiscard]] QByteArray release();

private:
    void refuse();

    // Watched, not owned: the answer read may outlive its reply.
    QPointer<QNetworkReply> m_reply;
    qint64 m_cap;
    QByteArray m_bytes;
    bool m_tooLarge = false;
};
