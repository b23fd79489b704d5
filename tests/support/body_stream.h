#pragma once

#include <QByteArray>

#include <functional>

class QTcpSocket;

// Sends a request's body over `socket` piece by piece while reading the answer, for tests of how a
// server bounds what it reads: `nextPiece` is asked for more whenever fewer than `room` bytes wait
// to go out (an empty piece: nothing more to send), until the answer's head has arrived, the server
// has hung up, or 30 s have passed. Returns what the server answered by then.
QByteArray answerWhileSending(QTcpSocket &socket, qint64 room, const std::function<QByteArray()> &nextPiece);
