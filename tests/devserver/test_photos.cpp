// Member photos, thumbnails and uploads, against the real server.
#include "devserver_http.h"
#include "support/body_stream.h"
#include "support/image_bytes.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QTcpSocket>
#include <QTest>

namespace {

// Without autoTransform the pixels come as stored; with it the EXIF orientation is applied first.
// Bytes that cannot be decoded give a null image.
QImage decode(const QByteArray &bytes, bool autoTransform)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(autoTransform);
    return reader.read();
}

// The demo portraits have a dark band along their top edge.
bool darkAtTop(const QImage &image)
{
    // Compares two points in the middle column, 4 pixels in from each edge. A picture turned
    // upside down has its band at the wrong end, and an entirely black one fails on the second
    // condition.
    return qGray(image.pixel(image.width() / 2, 4)) < 80 && qGray(image.pixel(image.width() / 2, image.height() - 4)) > 60;
}

// One part of a multipart/form-data body with the boundary "XyZzy".
QByteArray formPart(const QByteArray &name, const QByteArray &content, const QByteArray &fileName = {})
{
    QByteArray part = "--XyZzy\r\nContent-Disposition: form-data; name=\"" + name + "\"";
    // Only a part with a file name gets a content type; the others are plain form fields.
    if (!fileName.isEmpty())
        part += "; filename=\"" + fileName + "\"\r\nContent-Type: image/png";
    // The empty line ends the part's headers. The closing line "--XyZzy--" is left to the caller,
    // so parts can be strung together without end.
    return part + "\r\n\r\n" + content + "\r\n";
}

// Frames data for chunked transfer, with the length in hexadecimal: 20 bytes are announced as
// "14". Empty data would give "0", which ends the whole body.
QByteArray chunk(const QByteArray &data)
{
    return QByteArray::number(data.size(), 16) + "\r\n" + data + "\r\n";
}

} // namespace

class TestPhotos : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(m_server.start());
        m_access = m_server.loginTokens().first;
        QVERIFY(!m_access.isEmpty());
    }

    // storedSize is the size before turning. Orientation 6 needs a quarter turn, so 600 x 480 is
    // shown as 480 x 600; orientation 3 is a half turn and leaves the size alone.
    void photoIsJpegWithItsOrientation_data()
    {
        QTest::addColumn<int>("memberId");
        QTest::addColumn<QSize>("storedSize");
        QTest::newRow("upright") << 1 << QSize(480, 600);
        QTest::newRow("EXIF orientation 6") << 2 << QSize(600, 480);
        QTest::newRow("EXIF orientation 3") << 3 << QSize(480, 600);
    }

    void photoIsJpegWithItsOrientation()
    {
        QFETCH(int, memberId);
        QFETCH(QSize, storedSize);
        DevServerHttp http(m_server);
        http.setToken(m_access);
        const HttpReply reply = http.get(QStringLiteral("/users/%1/photo").arg(memberId));
        QCOMPARE(reply.status, 200);
        QCOMPARE(reply.header("Content-Type"), QStringLiteral("image/jpeg"));
        // Every JPEG file starts with these three bytes, so the content is checked and not just
        // the header that announces it.
        QVERIFY(reply.body.startsWith("\xFF\xD8\xFF"));
        QCOMPARE(decode(reply.body, false).size(), storedSize);
        const QImage upright = decode(reply.body, true);
        QCOMPARE(upright.size(), QSize(480, 600));
        // For orientation 3 the size is the same with or without the turn, so only the position of
        // the band reveals a wrong one.
        QVERIFY(darkAtTop(upright));
        // A second request gets the cached photo, byte for byte.
        QCOMPARE(http.get(QStringLiteral("/users/%1/photo").arg(memberId)).body, reply.body);
    }

    void thumbnailTakesTheTokenFromTheQuery()
    {
        DevServerHttp http(m_server); // no Authorization header
        // The token is part of the URL here, which suits image views that can load an address but
        // cannot add a header.
        const HttpReply reply = http.get("/users/2/photo?thumbnail=true&token=" + m_access);
        QCOMPARE(reply.status, 200);
        // Decoded without applying EXIF, so the checks below see what a view ignoring the
        // orientation would show.
        const QImage thumbnail = decode(reply.body, false);
        QVERIFY(!thumbnail.isNull());
        QVERIFY(thumbnail.width() <= 200 && thumbnail.height() <= 200);
        QVERIFY(thumbnail.height() > thumbnail.width()); // turned upright for views that ignore EXIF
        QVERIFY(darkAtTop(thumbnail));
        QCOMPARE(http.get("/users/2/photo?thumbnail=true&token=wrong").status, 401);
        QCOMPARE(http.get("/users/2/photo?thumbnail=true").status, 401);
        // Only the thumbnail: the full photo, and every other request, want the header.
        for (const QString &path : {QStringLiteral("/users/2/photo?token="), QStringLiteral("/users/2/photo?thumbnail=false&token="),
                                    QStringLiteral("/admin/auth/me?token="), QStringLiteral("/users/2?token=")})
            QCOMPARE(http.get(path + m_access).status, 401);
    }

    // A known member without a photo and a member who does not exist both give 404 with a readable
    // detail.
    void missingPhotos_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("member without photo") << "/users/4/photo";
        QTest::newRow("unknown member") << "/users/424242/photo";
    }

    void missingPhotos()
    {
        QFETCH(QString, path);
        DevServerHttp http(m_server);
        http.setToken(m_access);
        const HttpReply reply = http.get(path);
        QCOMPARE(reply.status, 404);
        QVERIFY(!reply.detail().toString().isEmpty());
    }

    void uploadReplacesThePhoto()
    {
        DevServerHttp http(m_server);
        QVERIFY(http.loginAs("clerk", "clerk123"));
        QImage square(300, 300, QImage::Format_ARGB32);
        square.fill(QColor(200, 30, 30));
        // PNG bytes under a JPEG name and type: the server has to go by the content, as the
        // declared type is wrong.
        const HttpReply upload = http.upload("/users/5/photo", "photo", encoded(square, "PNG"), "photo_5.jpg", "image/jpeg");
        QCOMPARE(upload.status, 200);

        const HttpReply photo = http.get("/users/5/photo");
        QCOMPARE(photo.status, 200);
        QVERIFY(photo.body.startsWith("\xFF\xD8\xFF")); // stored as JPEG whatever came in
        const QImage stored = decode(photo.body, true);
        QCOMPARE(stored.size(), QSize(300, 300));
        // JPEG is lossy, so the red of (200, 30, 30) is only checked roughly.
        QVERIFY(qRed(stored.pixel(150, 150)) > 150 && qGreen(stored.pixel(150, 150)) < 80);
        // The 300 x 300 upload shrinks to 200 x 200. A thumbnail left over from the earlier photo
        // would show up here.
        const QImage thumbnail = decode(http.get("/users/5/photo?thumbnail=true&token=" + m_access).body, false);
        QCOMPARE(thumbnail.size(), QSize(200, 200));

        // JPEG uploads are kept byte for byte.
        const QByteArray jpeg = encoded(square, "JPEG");
        QCOMPARE(http.upload("/users/5/photo", "photo", jpeg, "photo_5.jpg", "image/jpeg").status, 200);
        // Encoding the picture a second time would change its bytes, so equality shows that the
        // upload was stored as it came.
        QCOMPARE(http.get("/users/5/photo").body, jpeg);
    }

    void uploadRefusals_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("field");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("status");
        const QByteArray png = plainPicture({20, 20}, Qt::blue, "PNG");
        QTest::newRow("printer may not") << "printer" << "/users/6/photo" << QByteArray("photo") << png << 403;
        QTest::newRow("unknown member") << "admin" << "/users/999999/photo" << QByteArray("photo") << png << 404;
        QTest::newRow("wrong part name") << "admin" << "/users/6/photo" << QByteArray("file") << png << 422;
        QTest::newRow("not an image") << "admin" << "/users/6/photo" << QByteArray("photo") << QByteArray("hello") << 422;
        QTest::newRow("over 10 MiB") << "admin" << "/users/6/photo" << QByteArray("photo")
                                     << QByteArray(11 * 1024 * 1024, 'x') << 413;
        for (const char *name : {"cut-in-half.jpg", "header-only.jpg", "claims-30000px.jpg", "cut-in-half.png",
                                 "claims-30000px.png"}) {
            QTest::addRow("%s", name) << "admin" << "/users/6/photo" << QByteArray("photo")
                                      << photoFixture(QLatin1String(name)) << 422;
        }
    }

    void uploadRefusals()
    {
        QFETCH(QString, user);
        QFETCH(QString, path);
        QFETCH(QByteArray, field);
        QFETCH(QByteArray, bytes);
        QFETCH(int, status);
        DevServerHttp http(m_server);
        // Each demo account used in the rows has its name followed by "123" as its password.
        QVERIFY(http.loginAs(user, user + "123"));
        // Taken before the attempt and compared at the end. It is always member 6, even in the row
        // that uploads to an unknown member, so a stray write there is noticed as well.
        const HttpReply before = http.get("/users/6/photo");
        const HttpReply reply = http.upload(path, field.constData(), bytes, "photo.jpg", "image/jpeg");
        QCOMPARE(reply.status, status);
        QVERIFY(!reply.detail().isUndefined());
        // A missing right is answered with an object naming that right, so a client can tell which
        // one is lacking.
        if (status == 403)
            QCOMPARE(reply.detail().toObject(),
                     (QJsonObject{{"error", "permission_denied"}, {"required", "members_photo"}}));
        QCOMPARE(http.get("/users/6/photo").body, before.body); // nothing changed
        QVERIFY(m_server.isRunning());
    }

    // An upload as a stranger or a hostile client sends it, in chunks over a plain socket: the
    // token and the right are checked before any of the body is read, every byte of the body
    // counts against the server's limit (the boundaries and part headers too), and the number of
    // parts is bounded.
    void uploadIsCheckedFirstAndBoundedWhileRead_data()
    {
        QTest::addColumn<QString>("user");  // whose token: "" none, "stranger" a made-up one
        QTest::addColumn<int>("parts");     // -1: no body yet; 0: empty parts without end
        QTest::addColumn<int>("status");
        // With -1 only the headers are sent. A server that waited for the body before checking the
        // token would never answer these three rows.
        QTest::newRow("no token, no body yet") << "" << -1 << 401;
        QTest::newRow("a made-up token, no body yet") << "stranger" << -1 << 401;
        QTest::newRow("no right to upload, no body yet") << "printer" << -1 << 403;
        QTest::newRow("empty parts without end") << "admin" << 0 << 413;
        // Together with the next row this pins the limit: eight parts pass and nine do not,
        // although both bodies are small.
        QTest::newRow("nine parts") << "admin" << 9 << 413;
        QTest::newRow("the photo among eight parts") << "admin" << 8 << 200;
    }

    void uploadIsCheckedFirstAndBoundedWhileRead()
    {
        QFETCH(QString, user);
        QFETCH(int, parts);
        QFETCH(int, status);
        // An empty token means that no Authorization header is sent at all; the made-up one is
        // sent but belongs to nobody.
        QString token = user == "stranger" ? QStringLiteral("made-up-token") : QString();
        if (user == "admin" || user == "printer")
            token = m_server.loginTokens(user, user + "123").first;

        QTcpSocket socket;
        socket.connectToHost(m_server.baseUrl().host(), quint16(m_server.baseUrl().port()));
        QVERIFY(socket.waitForConnected(5000));
        // Chunked transfer announces no total length, so the server cannot refuse by
        // Content-Length and has to count while it reads.
        QByteArray head = "POST /api/v1/users/6/photo HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                          "Content-Type: multipart/form-data; boundary=XyZzy\r\nTransfer-Encoding: chunked\r\n";
        if (!token.isEmpty())
            head += "Authorization: Bearer " + token.toLatin1() + "\r\n";
        // The extra line break ends the headers. From here on the server can answer, though no
        // byte of the body has been sent.
        socket.write(head + "\r\n");

        // Empty parts, 64 KiB of them a chunk; a finished body ends with the photo and the closing line.
        QByteArray emptyParts;
        // Whole parts are added until 64 KiB is reached, so the block ends slightly above that and
        // never in the middle of a part.
        while (emptyParts.size() < 64 * 1024)
            emptyParts += formPart("x", {});
        QImage square(40, 40, QImage::Format_RGB32);
        square.fill(Qt::darkGreen);
        QByteArray finished;
        // Starts at 1 because the photo is the last part: for 8 this makes seven text fields plus
        // the photo.
        for (int i = 1; i < parts; ++i)
            finished += formPart("x" + QByteArray::number(i), "text");
        finished += formPart("photo", encoded(square, "PNG"), "photo_6.jpg") + "--XyZzy--\r\n";
        // The chunk of length 0 ends the body properly, so these rows are judged on the number of
        // parts and not on a broken transfer.
        if (parts > 0)
            socket.write(chunk(finished) + "0\r\n\r\n");

        qint64 sent = 0;
        // A ceiling of 64 MiB, so the test comes to an end even if the server never refuses.
        const qint64 endless = qint64(64) * 1024 * 1024;
        // Only the endless row has more to send. In the others the callback returns nothing, as
        // their body is already written or deliberately held back.
        const QByteArray answer = answerWhileSending(socket, 2 * emptyParts.size(), [&]() -> QByteArray {
            if (parts != 0 || sent >= endless)
                return {};
            sent += emptyParts.size();
            return chunk(emptyParts);
        });
        // "HTTP/1.1 413 ..." split at the spaces has the code in second place. If no answer came,
        // the split gives a single empty piece and the size check below fails before it is read.
        const QList<QByteArray> statusLine = answer.left(answer.indexOf("\r\n")).split(' ');
        QVERIFY2(statusLine.size() >= 2, answer.left(200).constData());
        QCOMPARE(statusLine[1].toInt(), status);
        // Some data is still on its way when the server refuses, so the bound is a generous half
        // of the ceiling, 32 MiB.
        if (parts == 0) // refused once the limit was passed, long before the client stopped
            QVERIFY2(sent < endless / 2, qPrintable(QString::number(sent)));
        // The rest of the body was never read. On a connection kept open, those bytes would be
        // taken for the next request.
        if (parts <= 0)
            QVERIFY(answer.toLower().contains("connection: close"));
        QVERIFY(m_server.isRunning());
        // A fresh connection without a token still gets an answer, so the broken-off upload did
        // not block the server for others.
        QCOMPARE(DevServerHttp(m_server).get("/settings/card-printer-version").status, 200);
    }

private:
    DevServerProcess m_server;
    // Access token of the default login, fetched once. Tests that need a certain account's rights
    // log in themselves instead.
    QString m_access;
};

QTEST_GUILESS_MAIN(TestPhotos)
#include "test_photos.moc"
