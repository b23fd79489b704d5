#include "core/network/api_client.h"
#include "framework/member_thumbnail_provider.h"
#include "support/http_fixture.h"
#include "support/image_bytes.h"
#include "support/memory_store.h"
#include "support/stand_in_client.h"

#include <QCoroTask>
#include <QGuiApplication>
#include <QQuickTextureFactory>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QUrlQuery>

#include <memory>

namespace {

// What the engine's image loader does with an address of the provider: the id is everything
// after "image://member-thumbnail/".
QString imageId(const QUrl &address)
{
    return address.toString(QUrl::RemoveScheme | QUrl::RemoveAuthority).mid(1);
}

struct Loaded
{
    QImage image;
    QString error;
};

Loaded load(MemberThumbnailProvider &provider, const QUrl &address, QSize size = QSize(40, 40))
{
    std::unique_ptr<QQuickImageResponse> response(provider.requestImageResponse(imageId(address), size));
    QSignalSpy finished(response.get(), &QQuickImageResponse::finished);
    if (!finished.wait(20000))
        return {{}, QStringLiteral("no answer")};
    std::unique_ptr<QQuickTextureFactory> texture(response->textureFactory());
    return {texture ? texture->image() : QImage(), response->errorString()};
}

// A server on loopback that answers every request with a redirect to `target`.
class Redirector : public QTcpServer
{
public:
    explicit Redirector(QUrl target)
        : m_target(std::move(target))
    {
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    if (!socket->readAll().contains("\r\n\r\n"))
                        return;
                    socket->write("HTTP/1.1 302 Found\r\nLocation: " + m_target.toEncoded()
                                  + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                    socket->disconnectFromHost();
                });
            }
        });
    }

private:
    QUrl m_target;
};

} // namespace

// The round member thumbnails against the server stand-in over HTTPS with its own certificate.
class TestMemberThumbnails : public QObject, private StandInClient
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();

    void roundThumbnailOfAMemberWithAPhoto();
    void noPhotoDrawsNothing();
    void manyAtOnceAllArrive();
    void heldInMemoryUntilCleared();
    void tokenWithSpecialCharactersTravelsIntact();
    void redirectToAnotherOriginIsNotFollowed();
    void roundImageIsTransparentOutsideTheCircle();
    void onlyWholeJpegAndPngAreDrawn_data();
    void onlyWholeJpegAndPngAreDrawn();

private:
    std::unique_ptr<MemberThumbnailProvider> m_provider;
    QString m_token;
};

void TestMemberThumbnails::initTestCase()
{
    DevServerProcess::Options options;
    options.https = true;
    QVERIFY(m_server.start(options));
    m_token = m_server.loginTokens().first;
    newClient();
    m_provider = std::make_unique<MemberThumbnailProvider>(*m_api);
}

void TestMemberThumbnails::init()
{
    MemberThumbnailProvider::clearCache();
    m_server.reset();
}

void TestMemberThumbnails::roundThumbnailOfAMemberWithAPhoto()
{
    // Member 1 of the demo club has a photo.
    const Loaded loaded = load(*m_provider, MemberThumbnailProvider::address(1, m_token), QSize(64, 64));
    QVERIFY2(loaded.error.isEmpty(), qPrintable(loaded.error));
    QCOMPARE(loaded.image.size(), QSize(64, 64));
    // Round: the corners are clear, the middle is the photo.
    QCOMPARE(loaded.image.pixelColor(0, 0).alpha(), 0);
    QCOMPARE(loaded.image.pixelColor(63, 63).alpha(), 0);
    QCOMPARE(loaded.image.pixelColor(32, 32).alpha(), 255);
    QCOMPARE(m_server.requestCount(QStringLiteral("GET /api/v1/users/1/photo")), 1);
}

void TestMemberThumbnails::noPhotoDrawsNothing()
{
    // Member 77 of the demo club has none: nothing to draw is no failure.
    const Loaded loaded = load(*m_provider, MemberThumbnailProvider::address(77, m_token));
    QVERIFY2(loaded.error.isEmpty(), qPrintable(loaded.error));
    QCOMPARE(loaded.image.pixelColor(20, 20).alpha(), 0);

    // A refused token is a failure, and its message does not carry the token.
    const Loaded refused = load(*m_provider, MemberThumbnailProvider::address(1, QStringLiteral("not-a-token")));
    QVERIFY(!refused.error.isEmpty());
    QVERIFY(refused.image.isNull());
    QVERIFY(!refused.error.contains(QStringLiteral("not-a-token")));
}

void TestMemberThumbnails::manyAtOnceAllArrive()
{
    // A page of results asks for its thumbnails all at once, the first ones on a new connection;
    // each one arrives.
    MemberThumbnailProvider fresh(*m_api);
    std::vector<std::unique_ptr<QQuickImageResponse>> responses;
    std::vector<std::unique_ptr<QSignalSpy>> spies;
    for (qint64 id = 1; id <= 50; ++id) {
        responses.emplace_back(
            fresh.requestImageResponse(imageId(MemberThumbnailProvider::address(id, m_token)), QSize(40, 40)));
        spies.push_back(std::make_unique<QSignalSpy>(responses.back().get(), &QQuickImageResponse::finished));
    }
    for (size_t i = 0; i < responses.size(); ++i) {
        QTRY_VERIFY_WITH_TIMEOUT(spies[i]->count() == 1, 60000);
        QVERIFY2(responses[i]->errorString().isEmpty(), qPrintable(responses[i]->errorString()));
    }
}

void TestMemberThumbnails::heldInMemoryUntilCleared()
{
    const QString path = QStringLiteral("GET /api/v1/users/1/photo");
    QVERIFY(load(*m_provider, MemberThumbnailProvider::address(1, m_token)).error.isEmpty());
    // Another token (a renewed one) finds the picture held.
    QVERIFY(load(*m_provider, MemberThumbnailProvider::address(1, m_token + QStringLiteral("x"))).error.isEmpty());
    QCOMPARE(m_server.requestCount(path), 1);

    // Logout clears them: the next session asks the server again.
    MemberThumbnailProvider::clearCache();
    QVERIFY(load(*m_provider, MemberThumbnailProvider::address(1, m_token)).error.isEmpty());
    QCOMPARE(m_server.requestCount(path), 2);
}

void TestMemberThumbnails::tokenWithSpecialCharactersTravelsIntact()
{
    // The token reaches the server as it was given, whatever characters it holds.
    const QString token = QStringLiteral("a+b/c=d&e%f?g#h");
    const QUrl address = MemberThumbnailProvider::address(1, token);
    QCOMPARE(address.scheme(), QStringLiteral("image"));
    QCOMPARE(address.host(), QStringLiteral("member-thumbnail"));

    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    ApiClient api(std::make_shared<MemoryStore>());
    connectClient(api, QUrl(QStringLiteral("http://127.0.0.1:%1/api/v1").arg(server.serverPort())));
    MemberThumbnailProvider provider(api);
    std::unique_ptr<QQuickImageResponse> response(provider.requestImageResponse(imageId(address), QSize(40, 40)));
    QTRY_VERIFY_WITH_TIMEOUT(server.hasPendingConnections(), 10000);
    QTcpSocket *socket = server.nextPendingConnection();
    QByteArray request;
    QTRY_VERIFY((request += socket->readAll()).contains("\r\n\r\n"));
    const QByteArray target = request.split(' ').value(1);
    QCOMPARE(QUrlQuery(QUrl::fromEncoded(target)).queryItemValue(QStringLiteral("token"), QUrl::FullyDecoded), token);
    socket->abort();
}

void TestMemberThumbnails::redirectToAnotherOriginIsNotFollowed()
{
    // The token in the address must not reach another server (another port is another origin).
    QTcpServer elsewhere;
    QVERIFY(elsewhere.listen(QHostAddress::LocalHost));
    Redirector server(QUrl(QStringLiteral("http://127.0.0.1:%1/photo.jpg").arg(elsewhere.serverPort())));
    QVERIFY(server.listen(QHostAddress::LocalHost));
    ApiClient api(std::make_shared<MemoryStore>());
    connectClient(api, QUrl(QStringLiteral("http://127.0.0.1:%1/api/v1").arg(server.serverPort())));
    MemberThumbnailProvider provider(api);

    const Loaded loaded = load(provider, MemberThumbnailProvider::address(1, m_token));
    QVERIFY(!loaded.error.isEmpty());
    QVERIFY(loaded.image.isNull());
    QTest::qWait(200);
    QVERIFY(!elsewhere.hasPendingConnections());
}

void TestMemberThumbnails::roundImageIsTransparentOutsideTheCircle()
{
    // A wide photo is cut to cover the circle, not squeezed into it.
    QImage photo(200, 100, QImage::Format_RGB32);
    photo.fill(Qt::red);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 50; ++x)
            photo.setPixelColor(x, y, Qt::blue);
    const QImage round = MemberThumbnailProvider::roundImage(photo, QSize(50, 50));
    QCOMPARE(round.size(), QSize(50, 50));
    QCOMPARE(round.pixelColor(25, 25), QColor(Qt::red));
    // The blue left quarter of the photo lies outside the centred square.
    QCOMPARE(round.pixelColor(3, 25).blue(), 0);
    QCOMPARE(round.pixelColor(1, 1).alpha(), 0);
    QCOMPARE(round.pixelColor(48, 48).alpha(), 0);
    // Without a size: a circle as wide as the photo's shorter side.
    QCOMPARE(MemberThumbnailProvider::roundImage(photo, QSize()).size(), QSize(100, 100));
}

void TestMemberThumbnails::onlyWholeJpegAndPngAreDrawn_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<bool>("drawn");

    QImage photo(300, 400, QImage::Format_RGB32);
    for (int y = 0; y < photo.height(); ++y)
        for (int x = 0; x < photo.width(); ++x)
            photo.setPixel(x, y, qRgb(x % 256, y % 256, (x * y) % 256));
    const QByteArray jpeg = encoded(photo, "jpeg");
    QTest::newRow("JPEG") << jpeg << true;
    QTest::newRow("PNG") << encoded(photo, "png") << true;
    // Read by some Qt image plugin, yet no photo the server should hold.
    QTest::newRow("BMP") << encoded(photo, "bmp") << false;
    QTest::newRow("SVG") << QByteArray("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"30\" height=\"40\"><rect width=\"30\" height=\"40\"/></svg>")
                         << false;
    // Its data stops half way; the end marker put back makes Qt draw it with a grey half.
    QTest::newRow("JPEG cut off") << jpeg.left(jpeg.size() / 2) + QByteArray("\xFF\xD9") << false;
}

void TestMemberThumbnails::onlyWholeJpegAndPngAreDrawn()
{
    QFETCH(QByteArray, answer);
    QFETCH(bool, drawn);
    HttpFixture server;
    server.on("GET", QStringLiteral("/users/9/photo"), [answer](const RecordedRequest &) {
        return FixtureReply::text(200, answer, "image/jpeg");
    });
    ApiClient api(std::make_shared<MemoryStore>());
    connectClient(api, server.baseUrl());
    MemberThumbnailProvider provider(api);

    const Loaded loaded = load(provider, MemberThumbnailProvider::address(9, QStringLiteral("token")), QSize(40, 40));
    QCOMPARE(server.count("GET", QStringLiteral("/users/9/photo")), 1);
    if (drawn) {
        QVERIFY2(loaded.error.isEmpty(), qPrintable(loaded.error));
        QCOMPARE(loaded.image.size(), QSize(40, 40));
        QCOMPARE(loaded.image.pixelColor(20, 20).alpha(), 255);
    } else {
        QVERIFY(loaded.image.isNull());
        QVERIFY(loaded.error.contains(QStringLiteral("not a picture that can be read")));
    }
}

QTEST_MAIN(TestMemberThumbnails)
#include "test_member_thumbnails.moc"
