/*
 * Alternates between writing and reading on one socket, so an answer that comes before the body is
 * finished is still caught.
 */
#include "support/body_stream.h"

#include <QElapsedTimer>
#include <QTcpSocket>

QByteArray answerWhileSending(QTcpSocket &socket, qint64 room, const std::function<QByteArray()> &nextPiece)
{
    QByteArray answer;
    QElapsedTimer timer;
    timer.start();
    while (!answer.contains("\r\n\r\n") && timer.elapsed() < 30000) {
        if (socket.bytesToWrite() < room && socket.state() == QAbstractSocket::ConnectedState) {
            const QByteArray piece = nextPiece();
            if (!piece.isEmpty())
                socket.write(piece);
        }
        // This short wait also pushes out pending writes, and keeps the loop from spinning while
        // nothing arrives.
        socket.waitForReadyRead(20);
        answer += socket.readAll();
        if (socket.state() != QAbstractSocket::ConnectedState && socket.bytesAvailable() == 0)
            break;
    }
    return answer;
}
