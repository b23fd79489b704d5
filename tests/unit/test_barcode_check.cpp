// The barcode read-back: real card documents rendered at the printer's resolution, decoded with
// the zbar library, and compared with what zbarimg (the command-line reader) makes of the same
// picture.
#include "controllers/print_settings_controller.h"
#include "core/storage/settings_store.h"
#include "printing/barcode_check.h"
#include "printing/card_pdf_error.h"
#include "printing/card_print_job.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <QCoroTask>

namespace {

QByteArray jpegPhoto()
{
    QImage photo(120, 140, QImage::Format_RGB32);
    photo.fill(QColor(30, 110, 160));
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    photo.save(&buffer, "JPEG");
    return jpeg;
}

QString zbarimg(const QImage &image, const QTemporaryDir &dir)
{
    // On white paper, as printed: a PNG with transparent paper reads as black to zbarimg.
    QImage paper(image.size(), QImage::Format_RGB32);
    paper.fill(Qt::white);
    QPainter(&paper).drawImage(0, 0, image);
    const QString path = dir.filePath(QStringLiteral("scan.png"));
    paper.save(path);
    QProcess process;
    process.start(QStringLiteral("zbarimg"), {QStringLiteral("-q"), QStringLiteral("--raw"), path});
    process.waitForFinished(60'000);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

} // namespace

class TestBarcodeCheck : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        SettingsStore::useFile(m_dir.filePath(QStringLiteral("settings.ini")));
        m_settings.onInit();
        QVERIFY(m_settings.fontsLoaded());
    }

    void cardReadsBack_data()
    {
        QTest::addColumn<QString>("cardNumber");
        QTest::addColumn<double>("barcodeWidthCm");
        QTest::addColumn<int>("dpi");
        QTest::addColumn<bool>("reads");

        QTest::newRow("default layout, 10 digits") << "4100123456" << 4.0 << 600 << true;
        QTest::newRow("13 digits in 4 cm") << "6221234567890" << 4.0 << 600 << true;
        QTest::newRow("letters and digits") << "AB12CD34" << 4.0 << 600 << true;
        QTest::newRow("13 digits in 1.5 cm at 300 dpi") << "6221234567890" << 1.5 << 300 << true;
        // A 13-digit Code 128 has 112 modules: in 1 cm each is 0.09 mm, about one dot of a
        // 300 dpi card printer, and no longer two bars apart.
        QTest::newRow("13 digits squeezed into 1 cm at 300 dpi") << "6221234567890" << 1.0 << 300 << false;
        QTest::newRow("13 digits squeezed into 1 cm at 400 dpi") << "6221234567890" << 1.0 << 400 << false;
        // At 600 dpi the same 1 cm still gets two dots a module and reads; 0.7 cm does not.
        QTest::newRow("13 digits in 1 cm at 600 dpi") << "6221234567890" << 1.0 << 600 << true;
        QTest::newRow("13 digits squeezed into 0.7 cm at 600 dpi") << "6221234567890" << 0.7 << 600 << false;
    }

    void cardReadsBack()
    {
        QFETCH(QString, cardNumber);
        QFETCH(double, barcodeWidthCm);
        QFETCH(int, dpi);
        QFETCH(bool, reads);

        m_settings.resetToDefaults();
        m_settings.updateSettings({{QStringLiteral("barcodeWidthCm"), barcodeWidthCm},
                                   {QStringLiteral("dpi"), dpi}});
        const QByteArray pdf = card(cardNumber);

        const QImage page = renderCardPage(pdf, dpi);
        // The page at the layout's resolution: 8.585 cm is 3.38 inches.
        QCOMPARE(page.width(), int(std::lround(8.585 / 2.54 * dpi)));
        const QStringList decoded = BarcodeCheck::decodeBarcodes(page);
        QCOMPARE(BarcodeCheck::readsAs(decoded, cardNumber), reads);
        // The library reads what the command-line reader reads from the same picture.
        QCOMPARE(decoded.join(QLatin1Char('\n')), zbarimg(page, m_dir));

        if (reads) {
            verifyCardBarcode(pdf, dpi, cardNumber);
            // A card made for one number does not pass for another.
            QVERIFY_THROWS_EXCEPTION(CardPdfError, verifyCardBarcode(pdf, dpi, cardNumber + QLatin1Char('0')));
        } else {
            try {
                verifyCardBarcode(pdf, dpi, cardNumber);
                QFAIL("an unreadable barcode passed the check");
            } catch (const CardPdfError &error) {
                QCOMPARE(error.message(),
                         QStringLiteral("الباركود غير مقروء: عدّل أبعاد الباركود في إعدادات الطباعة"));
            }
        }
    }

    void barsOnTransparentPaperRead()
    {
        // The card's bars are drawn on no background and the renderer keeps the page
        // transparent: that must read as black bars on white paper, not on transparent black.
        m_settings.resetToDefaults();
        const QImage page = renderCardPage(card(QStringLiteral("4100123456")), 600);
        QVERIFY(page.hasAlphaChannel());
        QCOMPARE(qAlpha(page.pixel(0, 0)), 0);
        QCOMPARE(BarcodeCheck::decodeBarcodes(page), QStringList{QStringLiteral("4100123456")});
    }

    void readsAs_data()
    {
        QTest::addColumn<QStringList>("decoded");
        QTest::addColumn<bool>("reads");
        QTest::newRow("exactly the number") << QStringList{"4100123456"} << true;
        QTest::newRow("nothing found") << QStringList{} << false;
        QTest::newRow("a shorter number") << QStringList{"410012345"} << false;
        QTest::newRow("the number and another") << QStringList{"4100123456", "99"} << false;
        QTest::newRow("the number twice") << QStringList{"4100123456", "4100123456"} << true;
    }

    void readsAs()
    {
        QFETCH(QStringList, decoded);
        QFETCH(bool, reads);
        QCOMPARE(BarcodeCheck::readsAs(decoded, QStringLiteral("4100123456")), reads);
    }

    void nothingToReadInBlankOrNullPictures()
    {
        QCOMPARE(BarcodeCheck::decodeBarcodes(QImage()), QStringList());
        QImage blank(800, 400, QImage::Format_RGB32);
        blank.fill(Qt::white);
        QCOMPARE(BarcodeCheck::decodeBarcodes(blank), QStringList());
    }

    void unreadableDocumentIsAFailure()
    {
        QVERIFY_THROWS_EXCEPTION(CardPdfError, renderCardPage("not a pdf", 600));
        QVERIFY_THROWS_EXCEPTION(CardPdfError, verifyCardBarcode("not a pdf", 600, QStringLiteral("1")));
    }

private:
    QByteArray card(const QString &cardNumber)
    {
        CardPrintData data;
        data.fName = QStringLiteral("Zafir");
        data.power = 5;
        data.defaultGroupEn = QStringLiteral("Main");
        data.renewalDate = QStringLiteral("2026-05-31");
        data.photoBytes = jpegPhoto();
        return QCoro::waitFor(m_settings.generateCardPdf(cardNumber, data, true, true, true, true, true,
                                                         {QStringLiteral("Qandil")}));
    }

    QTemporaryDir m_dir;
    PrintSettingsController m_settings;
};

QTEST_MAIN(TestBarcodeCheck)
#include "test_barcode_check.moc"
