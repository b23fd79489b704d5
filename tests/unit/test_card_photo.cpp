// The photo check that runs before a card is drawn and before an upload is stored: what it makes
// of whole, cut, header-only and oversized files, without decoding them; and the card writer
// remembering the check only while the bytes stay the same.
#include "pictures/photo_decoder.h"
#include "pictures/picture_inspection.h"
#include "printing/card_pdf_error.h"
#include "printing/jpeg_reading.h"
#include "printing/photo_check.h"
#include "printing/photo_source.h"
#include "support/image_bytes.h"

#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QScopeGuard>
#include <QTest>

namespace {

using Verdict = PhotoInspection::Verdict;

QImage picture(int w, int h, QImage::Format format = QImage::Format_RGB32)
{
    QImage image(w, h, format);
    image.fill(QColor(40, 90, 160));
    QPainter p(&image);
    p.fillRect(w / 4, h / 4, w / 2, h / 2, QColor(220, 200, 30));
    return image;
}

// Smooth shading with detail in every row, so that a JPEG of it has a long scan to cut.
QImage photoLike(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < w; ++x)
            line[x] = qRgb((x * 255) / w, (y * 255) / h, ((x * 7) ^ (y * 3)) & 0xFF);
    }
    return image;
}

// A PNG whose header declares `width` x `height` with a few bytes of data: a decompression bomb
// of a few hundred bytes (a real one compresses 576 MB of pixels into about 435 KiB).
QByteArray pngBomb(quint32 width, quint32 height)
{
    return pngDeclaring(width, height, QByteArray(300, 'x'));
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

        const QByteArray jpeg = encoded(picture(300, 200), "jpeg");
        const QByteArray png = encoded(picture(64, 48), "png");
        QTest::newRow("jpeg") << jpeg << Verdict::Ok << QSize(300, 200) << true;
        QTest::newRow("progressive jpeg: every scan walked")
            << encoded(picture(300, 200), "jpeg", true) << Verdict::Ok << QSize(300, 200) << true;
        QTest::newRow("grey jpeg") << encoded(picture(50, 70, QImage::Format_Grayscale8), "jpeg") << Verdict::Ok
                                   << QSize(50, 70) << true;
        QByteArray heightLater = jpeg; // the height left to a DNL marker after the scan
        const qsizetype frame = heightLater.indexOf("\xFF\xC0");
        QVERIFY(frame > 0);
        heightLater[frame + 5] = 0;
        heightLater[frame + 6] = 0;
        QTest::newRow("jpeg with height 0") << heightLater << Verdict::NotAnImage << QSize() << false;
        QTest::newRow("jpeg with bytes after its end") << jpeg + QByteArray(100, '\0') << Verdict::Ok << QSize(300, 200) << true;
        QTest::newRow("jpeg without its end marker") << jpeg.chopped(2) << Verdict::Incomplete << QSize(300, 200) << false;
        QTest::newRow("jpeg cut in half") << photoFixture("cut-in-half.jpg") << Verdict::Incomplete << QSize(334, 417) << false;
        QTest::newRow("jpeg header only") << photoFixture("header-only.jpg") << Verdict::Incomplete << QSize(334, 417) << false;
        QTest::newRow("jpeg cut inside a header") << jpeg.left(40) << Verdict::Incomplete << QSize() << false;
        QTest::newRow("jpeg claiming 30000 px") << photoFixture("claims-30000px.jpg") << Verdict::TooLarge
                                                << QSize(30000, 30000) << false;
        QTest::newRow("jpeg marker soup") << QByteArray("\xFF\xD8\xFF\xE0\x00\x01garbage", 13) << Verdict::NotAnImage
                                          << QSize() << false;
        QTest::newRow("png") << png << Verdict::Ok << QSize(64, 48) << false;
        QTest::newRow("png cut in half") << photoFixture("cut-in-half.png") << Verdict::Incomplete << QSize(64, 64) << false;
        QTest::newRow("png claiming 30000 px") << photoFixture("claims-30000px.png") << Verdict::TooLarge
                                               << QSize(30000, 30000) << false;
        QTest::newRow("bmp") << encoded(picture(20, 10), "bmp") << Verdict::Ok << QSize(20, 10) << false;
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
        const PhotoInspection result = inspectPicture(bytes);
        QCOMPARE(result.verdict, verdict);
        if (size.isValid())
            QCOMPARE(result.storedSize, size);
        QCOMPARE(result.embeddableJpeg, embeddable);
    }

    void refusedPhotosSayWhy_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("needle");
        QTest::newRow("cut") << photoFixture("cut-in-half.jpg") << QStringLiteral("غير مكتملة");
        QTest::newRow("header only") << photoFixture("header-only.jpg") << QStringLiteral("غير مكتملة");
        QTest::newRow("too large") << photoFixture("claims-30000px.jpg") << QStringLiteral("30000 × 30000");
        QTest::newRow("png too large") << photoFixture("claims-30000px.png") << QStringLiteral("12000");
        QTest::newRow("bmp") << encoded(picture(20, 10), "bmp") << QStringLiteral("ليست JPEG ولا PNG");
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

    // Cut off, then given its end marker back: the structure is whole again, Qt's reader draws
    // the missing part grey and calls it a success, and only libjpeg's warning tells.
    void jpegWhoseDataEndsEarlyIsRefused_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        const QByteArray baseline = encoded(photoLike(334, 417), "jpeg");
        const QByteArray progressive = encoded(photoLike(334, 417), "jpeg", true);
        QTest::newRow("baseline, half") << baseline.left(baseline.size() / 2) + QByteArray("\xFF\xD9");
        QTest::newRow("baseline, three quarters") << baseline.left(baseline.size() * 3 / 4) + QByteArray("\xFF\xD9");
        QTest::newRow("progressive, half") << progressive.left(progressive.size() / 2) + QByteArray("\xFF\xD9");
    }

    void jpegWhoseDataEndsEarlyIsRefused()
    {
        QFETCH(QByteArray, bytes);
        QCOMPARE(inspectPhoto(bytes).verdict, Verdict::Ok);
        QVERIFY(!QImage::fromData(bytes, "JPEG").isNull());

        const JpegReading::Outcome verdict = JpegReading::verify(bytes);
        QVERIFY(!verdict.ok);
        QVERIFY2(verdict.error.contains(QStringLiteral("Premature end"), Qt::CaseInsensitive), qPrintable(verdict.error));
        QCOMPARE(PhotoDecoder::decode(bytes, PhotoDecoder::Formats::JpegAndPng).failure, PhotoDecoder::Failure::Damaged);
        try {
            (void)PhotoSource::fromBytes(bytes);
            QFAIL("a JPEG whose data ends early was taken");
        } catch (const CardPdfError &error) {
            QVERIFY2(error.message().contains(QStringLiteral("ناقصة أو تالفة")), qPrintable(error.message()));
        }
    }

    // The whole photo, and the same photo decoded straight at a fraction of its size, are read
    // the same way; its camera orientation is applied.
    void decodesWholeAndScaled_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QSize>("cover");
        QTest::addColumn<QSize>("fullSize");
        QTest::addColumn<QSize>("decoded");
        const QByteArray jpeg = encoded(photoLike(800, 600), "jpeg");
        QTest::newRow("JPEG, whole") << jpeg << QSize() << QSize(800, 600) << QSize(800, 600);
        QTest::newRow("JPEG, a quarter covers 160 x 120") << jpeg << QSize(160, 120) << QSize(800, 600) << QSize(200, 150);
        QTest::newRow("JPEG, an eighth covers 90 x 70") << jpeg << QSize(90, 70) << QSize(800, 600) << QSize(100, 75);
        QTest::newRow("grey JPEG") << encoded(picture(50, 70, QImage::Format_Grayscale8), "jpeg") << QSize()
                                   << QSize(50, 70) << QSize(50, 70);
        QTest::newRow("PNG, whole") << encoded(photoLike(64, 48), "png") << QSize() << QSize(64, 48) << QSize(64, 48);
    }

    void decodesWholeAndScaled()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QSize, cover);
        QFETCH(QSize, fullSize);
        QFETCH(QSize, decoded);
        const PhotoDecoder::Result result = PhotoDecoder::decode(bytes, PhotoDecoder::Formats::JpegAndPng, cover);
        QVERIFY2(result.ok(), qPrintable(result.error));
        QCOMPARE(result.fullSize, fullSize);
        QCOMPARE(result.image.size(), decoded);
        // The same picture as Qt's reader makes of it, at that size.
        const QImage reference = QImage::fromData(bytes).scaled(decoded, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        const QPoint probe(decoded.width() / 3, decoded.height() / 2);
        const QColor a = result.image.pixelColor(probe);
        const QColor b = reference.pixelColor(probe);
        QVERIFY2(std::abs(a.red() - b.red()) < 24 && std::abs(a.green() - b.green()) < 24 && std::abs(a.blue() - b.blue()) < 24,
                 qPrintable(a.name() + QLatin1Char(' ') + b.name()));
    }

    // Drawings, icons and other pictures that some Qt plugin reads are no camera's photo: the
    // server's photos must be JPEG or PNG.
    void onlyJpegAndPngAreServerPhotos_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("BMP") << encoded(picture(20, 10), "bmp");
        QTest::newRow("PPM") << encoded(picture(20, 10), "ppm");
        QTest::newRow("SVG with a size")
            << QByteArray("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"24\" height=\"30\"><rect width=\"24\" height=\"30\"/></svg>");
        QTest::newRow("XPM") << encoded(picture(8, 8), "xpm");
    }

    void onlyJpegAndPngAreServerPhotos()
    {
        QFETCH(QByteArray, bytes);
        QCOMPARE(PhotoDecoder::decode(bytes, PhotoDecoder::Formats::JpegAndPng).failure, PhotoDecoder::Failure::NotAllowed);
        try {
            (void)PhotoSource::fromBytes(bytes);
            QFAIL("a picture that is neither JPEG nor PNG was taken");
        } catch (const CardPdfError &error) {
            QVERIFY2(!error.message().isEmpty() && error.message().at(0).script() == QChar::Script_Arabic,
                     qPrintable(error.message()));
        }
    }

    // A picture's pixel count is held to the limit from its header: 12000 x 12000 passes the
    // side limit but is 144 megapixels. Nothing is decoded, so no memory goes to it.
    void pixelCountIsLimitedFromTheHeader_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("tooLarge");
        QTest::newRow("PNG declaring 12000 x 12000") << pngBomb(12000, 12000) << true;
        QTest::newRow("PNG declaring 10000 x 5001") << pngBomb(10000, 5001) << true;
        QTest::newRow("PNG declaring 10000 x 5000") << pngBomb(10000, 5000) << false;
        QTest::newRow("PNG declaring 12001 x 10") << pngBomb(12001, 10) << true;
    }

    void pixelCountIsLimitedFromTheHeader()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, tooLarge);
        const PhotoInspection inspection = inspectPhoto(bytes);
        QCOMPARE(inspection.verdict == Verdict::TooLarge, tooLarge);
        const PhotoDecoder::Result decoded = PhotoDecoder::decode(bytes, PhotoDecoder::Formats::PickerFormats);
        // The one under the limit is refused as damaged when its data is read: it never was a picture.
        QCOMPARE(decoded.failure, tooLarge ? PhotoDecoder::Failure::TooLarge : PhotoDecoder::Failure::Damaged);
        if (tooLarge) {
            try {
                (void)PhotoSource::fromBytes(bytes);
                QFAIL("a picture over the limit was taken");
            } catch (const CardPdfError &error) {
                QVERIFY2(error.message().contains(QStringLiteral("50 ميغابكسل")), qPrintable(error.message()));
            }
        }
    }

    // Each decode has its own limit, that of the pictures it accepts; Qt's process-wide one is
    // neither relied on nor changed. Here it is set low, as another part of a program might.
    void decodingKeepsToItsOwnLimit()
    {
        const int before = QImageReader::allocationLimit();
        QImageReader::setAllocationLimit(8);
        const auto restore = qScopeGuard([before] { QImageReader::setAllocationLimit(before); });
        const QByteArray jpeg = encoded(photoLike(2000, 1500), "jpeg"); // 11.4 MiB decoded
        QVERIFY(QImage::fromData(jpeg, "JPEG").isNull());
        const PhotoDecoder::Result decoded = PhotoDecoder::decode(jpeg, PhotoDecoder::Formats::PickerFormats);
        QVERIFY2(decoded.ok(), qPrintable(decoded.error));
        QCOMPARE(decoded.image.size(), QSize(2000, 1500));
        QCOMPARE(QImageReader::allocationLimit(), 8);
    }

    void checkIsRememberedOnlyForTheSameBytes()
    {
        const QByteArray good = encoded(picture(300, 200), "jpeg");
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
