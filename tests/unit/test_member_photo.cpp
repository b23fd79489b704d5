#include "controllers/card_controller.h"
#include "controllers/member_detail_controller.h"
#include "controllers/pick_image.h"
#include "core/network/api_client.h"
#include "framework/toast_center.h"
#include "items/photo_view.h"
#include "support/member_lookup.h"
#include "support/stand_in_client.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>

#include <memory>

namespace {

bool near(const QColor &a, const QColor &b)
{
    return std::abs(a.red() - b.red()) < 24 && std::abs(a.green() - b.green()) < 24 && std::abs(a.blue() - b.blue()) < 24;
}

QColor centreOf(const QImage &image)
{
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

} // namespace

// The photo the detail screen's frame shows: loaded by the detail controller from its thumbnail
// address, against the real server stand-in; and how the frame covers itself with it.
class TestMemberPhoto : public QObject, private StandInClient
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void showsTheThumbnailOfItsAddress();
    void memberWithoutPhotoShowsThePlaceholder();
    void answerThatIsNoPictureShowsThePlaceholder();
    void uploadReloadsThePhoto();
    void uploadWithAnExpiredTokenIsSentAgainAfterARefresh();
    void photoOfReplacedMemberIsDropped();
    void coverRect_data();
    void coverRect();

private:
    MemberModel searchRecord(const QString &query);

    QString m_token;
    ToastCenter m_toasts{nullptr};
    std::unique_ptr<CardController> m_cards;
    std::unique_ptr<MemberDetailController> m_detail;
};

void TestMemberPhoto::initTestCase()
{
    QVERIFY(m_server.start());
    m_token = m_server.loginTokens(QStringLiteral("clerk"), QStringLiteral("clerk123")).first;
}

void TestMemberPhoto::init()
{
    m_server.reset();
    newClient(m_token);
    m_cards = std::make_unique<CardController>(*m_api);
    m_detail = std::make_unique<MemberDetailController>(*m_api, *m_cards, m_toasts);
}

void TestMemberPhoto::cleanup()
{
    m_server.reset();
    m_detail.reset();
    m_cards.reset();
    m_api.reset();
}

MemberModel TestMemberPhoto::searchRecord(const QString &query)
{
    return onlyMemberMatching(*m_api, query);
}

void TestMemberPhoto::showsTheThumbnailOfItsAddress()
{
    QSignalSpy changed(m_detail.get(), &MemberDetailController::photoChanged);
    QCoro::waitFor(m_detail->load(searchRecord(QStringLiteral("4100123456"))));
    QTRY_COMPARE(m_detail->photoState(), MemberDetailController::PhotoState::PhotoShown);
    QVERIFY(!m_detail->photo().isNull());

    // The same picture as the server's thumbnail at that address.
    const QUrl address = m_detail->photoUrl();
    const ApiResponse direct = QCoro::waitFor(
        m_api->client().get(QStringLiteral("/users/1/photo"), QUrlQuery(address)));
    QImage expected;
    QVERIFY(expected.loadFromData(direct.bytes));
    QCOMPARE(m_detail->photo().size(), expected.size());
    QVERIFY(near(centreOf(m_detail->photo()), centreOf(expected)));
    QVERIFY(changed.count() >= 1);
}

void TestMemberPhoto::memberWithoutPhotoShowsThePlaceholder()
{
    // Omar has no photo: the server answers 404, which is the placeholder, not a loading frame.
    QCoro::waitFor(m_detail->load(searchRecord(QStringLiteral("27708080101111"))));
    QTRY_COMPARE(m_detail->photoState(), MemberDetailController::PhotoState::PhotoMissing);
    QVERIFY(m_detail->photo().isNull());
    QCOMPARE(m_server.requestCount(QStringLiteral("GET /api/v1/users/4/photo")), 1);
}

void TestMemberPhoto::answerThatIsNoPictureShowsThePlaceholder()
{
    m_server.failNext(QStringLiteral("GET"), QStringLiteral("/api/v1/users/1/photo"), 200,
                      QJsonObject{{QStringLiteral("not"), QStringLiteral("a picture")}});
    QCoro::waitFor(m_detail->load(searchRecord(QStringLiteral("4100123456"))));
    QTRY_COMPARE(m_detail->photoState(), MemberDetailController::PhotoState::PhotoMissing);
    QVERIFY(m_detail->photo().isNull());
}

void TestMemberPhoto::uploadReloadsThePhoto()
{
    QCoro::waitFor(m_detail->load(searchRecord(QStringLiteral("5200112233"))));
    QTRY_COMPARE(m_detail->photoState(), MemberDetailController::PhotoState::PhotoShown);
    const QColor blue(20, 60, 200);
    QVERIFY(!near(centreOf(m_detail->photo()), blue));

    QImage square(300, 300, QImage::Format_RGB32);
    square.fill(blue);
    QSignalSpy changed(m_detail.get(), &MemberDetailController::photoChanged);
    QVERIFY(QCoro::waitFor(m_detail->uploadPhoto(PhotoCrop::encodePng(square))));
    // The frame goes back to loading, then shows the server's new picture.
    QTRY_COMPARE(m_detail->photoState(), MemberDetailController::PhotoState::PhotoShown);
    QVERIFY(changed.count() >= 2);
    QVERIFY2(near(centreOf(m_detail->photo()), blue), qPrintable(centreOf(m_detail->photo()).name()));
}

void TestMemberPhoto::uploadWithAnExpiredTokenIsSentAgainAfterARefresh()
{
    // The stand-in refuses an upload on its token before it reads the body, and ends the
    // connection while the program is still sending megabytes: the program still hears the 401,
    // refreshes its tokens and sends the photo again.
    const auto [access, refresh] = m_server.loginTokens(QStringLiteral("clerk"), QStringLiteral("clerk123"));
    m_store->values.insert(QString::fromLatin1(ApiClient::kAccessTokenKey), access);
    m_store->values.insert(QString::fromLatin1(ApiClient::kRefreshTokenKey), refresh);
    QCoro::waitFor(m_detail->load(searchRecord(QStringLiteral("5200112233"))));
    QImage noise(1400, 1400, QImage::Format_RGB32);
    quint32 seed = 7;
    for (int y = 0; y < noise.height(); ++y) {
        auto *line = reinterpret_cast<quint32 *>(noise.scanLine(y));
        for (int x = 0; x < noise.width(); ++x)
            line[x] = 0xff000000U | ((seed = seed * 1664525U + 1013904223U) >> 8);
    }
    const QByteArray png = PhotoCrop::encodePng(noise);
    QVERIFY2(png.size() > 4 * 1024 * 1024, qPrintable(QString::number(png.size())));
    m_server.expireAccessTokens();
    m_server.reset();

    QVERIFY(QCoro::waitFor(m_detail->uploadPhoto(png)));
    QCOMPARE(m_server.requestCount(QStringLiteral("POST /api/v1/users/2/photo")), 2);
    QCOMPARE(m_server.requestCount(QStringLiteral("POST /api/v1/admin/auth/refresh")), 1);
    // Every token of the stand-in was expired: the other tests get a new one.
    m_token = m_server.loginTokens(QStringLiteral("clerk"), QStringLiteral("clerk123")).first;
}

void TestMemberPhoto::photoOfReplacedMemberIsDropped()
{
    // Mohamed's picture is held back; Sara is opened meanwhile and hers is what stays.
    m_server.setLatency(1500, QStringLiteral("/api/v1/users/1/photo"));
    m_detail->open(searchRecord(QStringLiteral("4100123456")));
    QTRY_VERIFY(!m_detail->photoUrl().isEmpty());
    QCoro::waitFor(m_detail->load(searchRecord(QStringLiteral("6300445566"))));
    QTRY_COMPARE(m_detail->photoState(), MemberDetailController::PhotoState::PhotoShown);
    const QImage sara = m_detail->photo();
    QTRY_COMPARE_WITH_TIMEOUT(m_server.requestCount(QStringLiteral("GET /api/v1/users/1/photo")), 1, 5000);
    QTest::qWait(1800);
    QCOMPARE(m_detail->memberId(), 3);
    QCOMPARE(m_detail->photo(), sara);
}

void TestMemberPhoto::coverRect_data()
{
    QTest::addColumn<QSizeF>("image");
    QTest::addColumn<QRectF>("area");
    QTest::addColumn<QRectF>("expected");

    // The 80 x 100 frame: a wide picture is cut at its sides, a tall one at top and bottom.
    QTest::newRow("wide") << QSizeF(200, 100) << QRectF(0, 0, 80, 100) << QRectF(-60, 0, 200, 100);
    QTest::newRow("tall") << QSizeF(100, 400) << QRectF(0, 0, 80, 100) << QRectF(0, -110, 80, 320);
    QTest::newRow("same shape") << QSizeF(40, 50) << QRectF(10, 20, 80, 100) << QRectF(10, 20, 80, 100);
    QTest::newRow("empty picture") << QSizeF(0, 0) << QRectF(0, 0, 80, 100) << QRectF();
}

void TestMemberPhoto::coverRect()
{
    QFETCH(QSizeF, image);
    QFETCH(QRectF, area);
    QFETCH(QRectF, expected);
    QCOMPARE(PhotoView::coverRect(image, area), expected);
}

QTEST_MAIN(TestMemberPhoto)
#include "test_member_photo.moc"
