// The barcode read-back: real card documents rendered at the printer's resolution, decoded with
// the zbar library, and compared with what zbarimg (the command-line reader) makes of the same
// picture.
#include "controllers/print_settings_controller.h"
#include "core/storage/settings_store.h"
#include "framework/toast_center.h"
#include "pictures/barcode_check.h"
#include "printing/card_pdf_error.h"
#include "printout/card_print_job.h"
#include "support/card_render.h"
#include "support/image_bytes.h"
#include "support/tool_run.h"

#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <QVariantMap>

#include <QCoroTask>

namespace {

QByteArray jpegPhoto()
{
    return plainPicture({120, 140}, QColor(30, 110, 160), "JPEG");
}

QString zbarimg(const QImage &image, const QTemporaryDir &dir)
{
    // On white paper, as printed: a PNG with transparent paper reads as black to zbarimg.
    QImage paper(image.size(), QImage::Format_RGB32);
    paper.fill(Qt::white);
    QPainter(&paper).drawImage(0, 0, image);
    const QString path = dir.filePath(QStringLiteral("scan.png"));
    paper.save(path);
    return QString::fromUtf8(runTool(QStringLiteral("zbarimg"), {QStringLiteral("-q"), QStringLiteral("--raw"), path}).out)
        .trimmed();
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
        QTest::newRow("8 digits") << "20240017" << 4.0 << 600 << true;
        QTest::newRow("13 digits in 2 cm at 300 dpi") << "6221234567890" << 2.0 << 300 << true;
        // A 13-digit Code 128 has 112 modules: in 1 cm each is 0.09 mm, about one dot of a
        // 300 dpi card printer, and no longer two bars apart.
        QTest::newRow("13 digits squeezed into 1 cm at 300 dpi") << "6221234567890" << 1.0 << 300 << false;
        QTest::newRow("13 digits squeezed into 1 cm at 400 dpi") << "6221234567890" << 1.0 << 400 << false;
        // At 600 dpi the same 1 cm still gets two dots a module and reads; 0.7 cm does not.
        QTest::newRow("13 digits in 1 cm at 600 dpi") << "6221234567890" << 1.0 << 600 << true;
        // 1 cm is the narrowest the editor allows; 30 digits do not fit it even at 600 dpi.
        QTest::newRow("30 digits squeezed into 1 cm at 600 dpi") << "622123456789012345678901234567" << 1.0 << 600 << false;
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

        // The check reads only the barcode's region of the page, and reads the same there.
        const PrintSettings &layout = m_settings.settings();
        QCOMPARE(decodeCardPicture(page, layout), decoded);

        // The read-back draws that region alone, at the printer's resolution, and reads the same.
        const QImage region = renderBarcodeRegion(pdf, layout, dpi);
        const QRectF regionPt = cardBarcodeRegionPt(layout);
        QVERIFY2(std::abs(region.width() - regionPt.width() * dpi / 72.0) <= 2, qPrintable(QString::number(region.width())));
        QVERIFY2(std::abs(region.height() - regionPt.height() * dpi / 72.0) <= 2, qPrintable(QString::number(region.height())));
        QCOMPARE(BarcodeCheck::decodeBarcodes(region), decoded);

        if (reads) {
            verifyCardBarcode(pdf, layout, cardNumber, dpi);
            // A card made for one number does not pass for another.
            QVERIFY_THROWS_EXCEPTION(CardPdfError, verifyCardBarcode(pdf, layout, cardNumber + QLatin1Char('0'), dpi));
        } else {
            try {
                verifyCardBarcode(pdf, layout, cardNumber, dpi);
                QFAIL("an unreadable barcode passed the check");
            } catch (const CardPdfError &error) {
                QCOMPARE(error.message(),
                         QStringLiteral("الباركود غير مقروء: عدّل أبعاد الباركود في إعدادات الطباعة"));
            }
        }
    }

    void regionOfTheBarcode_data()
    {
        QTest::addColumn<QVariantMap>("changes");
        QTest::addColumn<QRectF>("regionCm");

        // Left 0.3, bottom 1.0, 4 x 0.8 on a card of 8.585 x 5.398, half a centimetre around,
        // cut at the card's left edge.
        QTest::newRow("default layout") << QVariantMap{} << QRectF(0, 3.098, 4.8, 1.8);
        QTest::newRow("barcode in the middle")
            << QVariantMap{{"barcodeLeftCm", 2.0}, {"barcodeBottomCm", 2.0}, {"barcodeWidthCm", 3.0}}
            << QRectF(1.5, 2.098, 4.0, 1.8);
        QTest::newRow("barcode running off the card's right edge")
            << QVariantMap{{"barcodeLeftCm", 6.0}, {"barcodeWidthCm", 5.0}} << QRectF(5.5, 3.098, 3.085, 1.8);
        QTest::newRow("barcode off the card") << QVariantMap{{"barcodeLeftCm", 20.0}} << QRectF();
    }

    void regionOfTheBarcode()
    {
        QFETCH(QVariantMap, changes);
        QFETCH(QRectF, regionCm);
        m_settings.resetToDefaults();
        m_settings.updateSettings(changes);
        const QRectF regionPt = cardBarcodeRegionPt(m_settings.settings());
        const double ptPerCm = 72 / 2.54;
        QCOMPARE(regionPt.isEmpty(), regionCm.isEmpty());
        if (regionCm.isEmpty())
            return;
        QVERIFY2(std::abs(regionPt.left() / ptPerCm - regionCm.left()) < 1e-6, qPrintable(QString::number(regionPt.left() / ptPerCm)));
        QVERIFY2(std::abs(regionPt.top() / ptPerCm - regionCm.top()) < 1e-6, qPrintable(QString::number(regionPt.top() / ptPerCm)));
        QVERIFY2(std::abs(regionPt.width() / ptPerCm - regionCm.width()) < 1e-6, qPrintable(QString::number(regionPt.width() / ptPerCm)));
        QVERIFY2(std::abs(regionPt.height() / ptPerCm - regionCm.height()) < 1e-6, qPrintable(QString::number(regionPt.height() / ptPerCm)));
    }

    void barcodeOffTheCardIsRefused()
    {
        // No card is drawn with its barcode beyond the card's edge, so there is none to read back.
        m_settings.resetToDefaults();
        m_settings.updateSettings({{QStringLiteral("widthCm"), 5.0}, {QStringLiteral("barcodeLeftCm"), 5.0}});
        QVERIFY_THROWS_EXCEPTION(CardPdfError, verifyCardBarcode(card(QStringLiteral("4100123456")), m_settings.settings(),
                                                                 QStringLiteral("4100123456"), 600));
    }

    void readBackKeepsToItsPixelCap_data()
    {
        QTest::addColumn<int>("printerDpi");
        QTest::addColumn<double>("readAtDpi");
        // The widest and tallest barcode the editor allows (8 x 3 cm, a region of 9 x 4 cm): at
        // 1200 dpi it is still read at the printer's own resolution; a 2400 or 4800 dpi printer
        // is read at the highest resolution within the cap.
        QTest::newRow("600 dpi") << 600 << 600.0;
        QTest::newRow("1200 dpi") << 1200 << 1200.0;
        QTest::newRow("2400 dpi") << 2400 << 0.0;
        QTest::newRow("4800 dpi") << 4800 << 0.0;
    }

    void readBackKeepsToItsPixelCap()
    {
        QFETCH(int, printerDpi);
        QFETCH(double, readAtDpi);
        m_settings.resetToDefaults();
        m_settings.updateSettings({{QStringLiteral("barcodeWidthCm"), 8.0}, {QStringLiteral("barcodeHeightCm"), 3.0},
                                   {QStringLiteral("barcodeLeftCm"), 0.5}, {QStringLiteral("barcodeBottomCm"), 0.5},
                                   {QStringLiteral("widthCm"), 10.0}, {QStringLiteral("heightCm"), 6.0}});
        const PrintSettings layout = m_settings.settings();
        const QRectF regionPt = cardBarcodeRegionPt(layout);
        QVERIFY(std::abs(regionPt.width() - 9 * 72 / 2.54) < 1e-6 && std::abs(regionPt.height() - 4 * 72 / 2.54) < 1e-6);
        const double dpi = readBackDpi(regionPt.size(), printerDpi);
        if (readAtDpi > 0)
            QCOMPARE(dpi, readAtDpi);
        else
            QVERIFY2(dpi < printerDpi && dpi > 1100, qPrintable(QString::number(dpi)));

        const QByteArray pdf = card(QStringLiteral("4100123456"));
        const QImage region = renderBarcodeRegion(pdf, layout, printerDpi);
        QVERIFY2(qint64(region.width()) * region.height() <= kMaxReadBackPixels + region.width() + region.height(),
                 qPrintable(QStringLiteral("%1 x %2").arg(region.width()).arg(region.height())));
        verifyCardBarcode(pdf, layout, QStringLiteral("4100123456"), printerDpi);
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
        QVERIFY_THROWS_EXCEPTION(CardPdfError, (void)renderCardPage("not a pdf", 600));
        QVERIFY_THROWS_EXCEPTION(CardPdfError, verifyCardBarcode("not a pdf", PrintSettings{}, QStringLiteral("1"), 600));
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
        return renderCard(m_settings, cardNumber, data, true);
    }

    QTemporaryDir m_dir;
    PrintSettingsController m_settings{SettingsStore::instance(), ToastCenter::instance()};
};

QTEST_MAIN(TestBarcodeCheck)
#include "test_barcode_check.moc"
