// The photo check that runs before a card is drawn and before an upload is stored: what it makes
// of whole, cut, header-only and oversized files, without decoding them; and the card writer
// remembering the check only while the bytes stay the same.
#include "printing/card_pdf_error.h"
#include "printing/photo_check.h"
#include "printing/photo_source.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QTest>

namespace {

using Verdict = PhotoInspection::Verdict;

QByteArray encode(const QImage &image, const char *format, bool progressive = false)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setProgressiveScanWrite(progressive);
    writer.write(image);
    return bytes;
}

QImage picture(int w, int h, QImage::Format format = QImage::Format_RGB32)
{
    QImage image(w, h, format);
    image.fill(QColor(40, 90, 160));
    QPainter p(&image);
    p.fillRect(w / 4, h / 4, w / 2, h / 2, QColor(220, 200, 30));
    return image;
}

QByteArray fixture(const QString &name)
{
    QFile file(QStringLiteral(TESSEL_FIXTURES_DIR "/photos/") + name);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(name));
    return file.readAll();
}

} // namespace

Q_DECLARE_METATYPE(PhotoInspection::Verdict)

class TestCardPhoto : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void inspection_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<Verdict>("verdict");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("embeddable");

        const QByteArray jpeg = encode(picture(300, 200), "jpeg");
        const QByteArray png = encode(picture(64, 48), "png");
        QTest::newRow("jpeg") << jpeg << Verdict::Ok << QSize(300, 200) << true;
        QTest::newRow("progressive jpeg: every scan walked")
            << encode(picture(300, 200), "jpeg", true) << Verdict::Ok << QSize(300, 200) << true;
        QTest::newRow("grey jpeg") << encode(picture(50, 70, QImage::Format_Grayscale8), "jpeg") << Verdict::Ok
                                   << QSize(50, 70) << true;
        QByteArray heightLater = jpeg; // the height left to a DNL marker after the scan
        const qsizetype frame = heightLater.indexOf("\xFF\xC0");
        QVERIFY(frame > 0);
        heightLater[frame + 5] = 0;
        heightLater[frame + 6] = 0;
        QTest::newRow("jpeg with height 0") << heightLater << Verdict::NotAnImage << QSize() << false;
        QTest::newRow("jpeg with bytes after its end") << jpeg + QByteArray(100, '\0') << Verdict::Ok << QSize(300, 200) << true;
        QTest::newRow("jpeg without its end marker") << jpeg.chopped(2) << Verdict::Incomplete << QSize(300, 200) << false;
        QTest::newRow("jpeg cut in half") << fixture("cut-in-half.jpg") << Verdict::Incomplete << QSize(334, 417) << false;
        QTest::newRow("jpeg header only") << fixture("header-only.jpg") << Verdict::Incomplete << QSize(334, 417) << false;
        QTest::newRow("jpeg cut inside a header") << jpeg.left(40) << Verdict::Incomplete << QSize() << false;
        QTest::newRow("jpeg claiming 30000 px") << fixture("claims-30000px.jpg") << Verdict::TooLarge
                                                << QSize(30000, 30000) << false;
        QTest::newRow("jpeg marker soup") << QByteArray("\xFF\xD8\xFF\xE0\x00\x01garbage", 13) << Verdict::NotAnImage
                                          << QSize() << false;
        QTest::newRow("png") << png << Verdict::Ok << QSize(64, 48) << false;
        QTest::newRow("png cut in half") << fixture("cut-in-half.png") << Verdict::Incomplete << QSize(64, 64) << false;
        QTest::newRow("png claiming 30000 px") << fixture("claims-30000px.png") << Verdict::TooLarge
                                               << QSize(30000, 30000) << false;
        QTest::newRow("bmp") << encode(picture(20, 10), "bmp") << Verdict::Ok << QSize(20, 10) << false;
        QTest::newRow("svg without a size") << QByteArray("<svg xmlns=\"http://www.w\"/></svg>") << Verdict::NotAnImage
                                            << QSize() << false;
        QTest::newRow("text") << QByteArray("no image here") << Verdict::NotAnImage << QSize() << false;
        QTest::newRow("empty") << QByteArray() << Verdict::NotAnImage << QSize() << false;
    }

    void inspection()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(Verdict, verdict);
        QFETCH(QSize, size);
        QFETCH(bool, embeddable);
        const PhotoInspection result = inspectPhoto(bytes);
        QCOMPARE(result.verdict, verdict);
        if (size.isValid())
            QCOMPARE(result.storedSize, size);
        QCOMPARE(result.embeddableJpeg, embeddable);
    }

    void refusedPhotosSayWhy_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("needle");
        QTest::newRow("cut") << fixture("cut-in-half.jpg") << QStringLiteral("غير مكتملة");
        QTest::newRow("header only") << fixture("header-only.jpg") << QStringLiteral("غير مكتملة");
        QTest::newRow("too large") << fixture("claims-30000px.jpg") << QStringLiteral("30000 × 30000");
        QTest::newRow("png too large") << fixture("claims-30000px.png") << QStringLiteral("12000");
        QTest::newRow("not an image") << QByteArray("GIF89a?") << QStringLiteral("ليس صورة صالحة");
    }

    void refusedPhotosSayWhy()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, needle);
        // Asked twice: the remembered refusal says the same.
        for (int i = 0; i < 2; ++i) {
            try {
                (void)PhotoSource::fromBytes(bytes);
                QFAIL("the photo should be refused");
            } catch (const CardPdfError &error) {
                QVERIFY2(error.message().contains(needle), qPrintable(error.message()));
            }
        }
    }

    void checkIsRememberedOnlyForTheSameBytes()
    {
        const QByteArray good = encode(picture(300, 200), "jpeg");
        const auto first = PhotoSource::fromBytes(good);
        QVERIFY(first->isJpeg);
        QCOMPARE(first->fullSize, QSize(300, 200));
        // The same bytes, shared or copied, give the photo already checked.
        QCOMPARE(PhotoSource::fromBytes(good).get(), first.get());
        QCOMPARE(PhotoSource::fromBytes(QByteArray(good.constData(), good.size())).get(), first.get());

        // The same size with the end marker gone: checked anew, and refused.
        QByteArray damaged = good;
        damaged[damaged.size() - 1] = '\0';
        QVERIFY_THROWS_EXCEPTION(CardPdfError, (void)PhotoSource::fromBytes(damaged));

        // Bytes borrowed from a buffer that then changes are not mistaken for what they were.
        QByteArray buffer = good;
        buffer.detach();
        const QByteArray borrowed = QByteArray::fromRawData(buffer.constData(), buffer.size());
        QVERIFY(PhotoSource::fromBytes(borrowed)->isJpeg);
        buffer[buffer.size() - 1] = '\0';
        QVERIFY_THROWS_EXCEPTION(CardPdfError, (void)PhotoSource::fromBytes(borrowed));
        QVERIFY(PhotoSource::fromBytes(good)->isJpeg);
    }
};

QTEST_GUILESS_MAIN(TestCardPhoto)
#include "test_card_photo.moc"
