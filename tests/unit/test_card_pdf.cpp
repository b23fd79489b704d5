// The card document read back with real PDF readers: the page size (pdfinfo), every text where
// the layout puts it (pdftotext -bbox), the embedded fonts (pdffonts), the barcode decoded with
// zbarimg from a 600 dpi rendering (pdftoppm), the photo's box and EXIF orientation in rendered
// pixels, and elements left out when they have nothing to show.
#include "controllers/print_settings_controller.h"
#include "core/storage/settings_store.h"
#include "framework/toast_center.h"
#include "printing/asset_path.h"
#include "printing/card_document.h"
#include "printing/card_font.h"
#include "printing/card_pdf_error.h"
#include "printing/card_pdf_writer.h"
#include "support/card_render.h"
#include "support/image_bytes.h"
#include "support/tool_run.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>
#include <QPainter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <QCoroTask>

#include <cstdio>
#include <cstdlib>
#include <utility>

// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>

namespace {

// One word as pdftotext reports it. The box is in PDF points with its origin at the page's top
// left and y growing downwards, so a layout position in cm times kPt can be compared with it
// directly.
struct Word
{
    QString text;
    QRectF box;
};

// `image` as a JPEG whose data is arithmetic-coded: a picture a PDF cannot carry as it is, so the
// card writer decodes it into the document.
QByteArray arithmeticJpeg(const QImage &image)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char *out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &out, &size);
    info.image_width = JDIMENSION(rgb.width());
    info.image_height = JDIMENSION(rgb.height());
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 95, TRUE);
    info.arith_code = TRUE;
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        auto *row = const_cast<JSAMPROW>(rgb.constScanLine(int(info.next_scanline)));
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    const QByteArray jpeg(reinterpret_cast<const char *>(out), qsizetype(size));
    std::free(out);
    return jpeg;
}

enum class JpegCoding { Huffman, Arithmetic };

// A JPEG of `image` with an EXIF orientation tag (1-8) written into an APP1 segment by hand, the
// way cameras store a photo taken with the phone turned.
QByteArray jpegWithOrientation(const QImage &image, int orientation, JpegCoding coding = JpegCoding::Huffman)
{
    QByteArray jpeg;
    if (coding == JpegCoding::Arithmetic) {
        jpeg = arithmeticJpeg(image);
    } else {
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "jpeg");
        writer.setQuality(95);
        writer.write(image);
    }
    if (orientation == 0)
        return jpeg;
    QByteArray exif("Exif\0\0", 6);
    exif += QByteArray("MM\0\x2A\0\0\0\x08", 8);                    // big-endian TIFF, IFD at 8
    exif += QByteArray("\0\x01", 2);                                 // one entry
    exif += QByteArray("\x01\x12\0\x03\0\0\0\x01", 8);               // Orientation, SHORT, count 1
    exif += char(0) + QByteArray(1, char(orientation)) + QByteArray(2, '\0');
    exif += QByteArray(4, '\0');                                     // no next IFD
    QByteArray segment("\xFF\xE1", 2);
    const int length = int(exif.size()) + 2;
    segment += char(length >> 8);
    segment += char(length & 0xFF);
    segment += exif;
    return jpeg.left(2) + segment + jpeg.mid(2);
}

// Four coloured quarters, so a turned or mirrored photo shows in which corner each colour lands.
QImage quarters(int w, int h)
{
    // A new QImage has undefined pixels, so the four rectangles must cover it completely. Taking w
    // - w / 2 for the right half does that for odd sizes too: a width of 201 splits into 100 and
    // 101.
    QImage image(w, h, QImage::Format_RGB32);
    QPainter p(&image);
    p.fillRect(0, 0, w / 2, h / 2, QColor(220, 20, 20));
    p.fillRect(w / 2, 0, w - w / 2, h / 2, QColor(20, 180, 20));
    p.fillRect(0, h / 2, w / 2, h - h / 2, QColor(20, 20, 220));
    p.fillRect(w / 2, h / 2, w - w / 2, h - h / 2, QColor(230, 210, 20));
    return image;
}

// Compares channel by channel, which leaves room for JPEG loss and the rasteriser's rounding. The
// default of 60 still keeps the colours of quarters() apart: red and yellow, for example, differ
// by 190 in green.
bool closeColour(QRgb a, QRgb b, int tolerance = 60)
{
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance
        && std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

// The fixed card that the expected texts are built on. With the name Qandil added by generate() it
// prints as "Zafir Qandil", "ID:Main-Men-Gold-05" (the power padded to two digits) and "Valid till
// : 05 / 2026", so a change here has to be carried into those tests.
CardPrintData sampleData(const QByteArray &photo)
{
    CardPrintData data;
    data.fName = QStringLiteral("Zafir");
    data.renewalDate = QStringLiteral("2026-05-31");
    data.power = 5;
    data.defaultGroupEn = QStringLiteral("Main");
    data.defaultGroupAr = QStringLiteral("رئيسي");
    data.categoryGroupEn = QStringLiteral("Men");
    data.categoryGroupAr = QStringLiteral("رجال");
    data.membershipGroupEn = QStringLiteral("Gold");
    data.membershipGroupAr = QStringLiteral("ذهبي");
    data.photoBytes = photo;
    return data;
}

// Points per centimetre, about 28.35: 72 points to the inch and 2.54 cm to the inch. The default
// card width of 8.585 cm becomes 243.3543 points.
constexpr double kPt = 72.0 / 2.54;

} // namespace

Q_DECLARE_METATYPE(JpegCoding)

class TestCardPdf : public QObject
{
    Q_OBJECT

private:
    // Holds the settings file and every PDF and PNG of the run, and is deleted with the test
    // object. It is declared before the controller, so the controller is destroyed first, while
    // the directory still exists.
    QTemporaryDir m_dir;
    std::unique_ptr<PrintSettingsController> m_controller;
    // A valid photo of 200 x 300 pixels without an EXIF tag, made once in initTestCase() for the
    // tests where the photo itself doesn't matter.
    QByteArray m_photo;
    // Numbers the saved files, so no document or rendering overwrites an earlier one.
    int m_files = 0;

    // The file object closes and flushes when the function returns, so the whole document is on
    // disk before a command line tool is started on the returned path.
    QString save(const QByteArray &pdf)
    {
        const QString path = m_dir.filePath(QStringLiteral("card-%1.pdf").arg(++m_files));
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(pdf);
        return path;
    }

    // Draws one card with whatever layout and language the controller holds at that moment.
    // Failures reach the caller as CardPdfError. The names come before the switches here but last
    // in renderCard(), and the category switch precedes the default group one, so positional
    // arguments need care.
    QByteArray generate(const QString &cardNumber, const CardPrintData &data, bool barcode,
                        const QStringList &names = {QStringLiteral("Qandil")}, bool category = true,
                        bool def = true, bool membership = true, bool power = true)
    {
        return renderCard(*m_controller, cardNumber, data, barcode, category, def, membership, power, names);
    }

    // Lists the page's words in the order pdftotext prints them, and the tests index into that
    // order. The words are cut out of its XML output with a pattern, so an escaped character such
    // as an ampersand would stay escaped. Output without any words gives an empty list.
    QList<Word> words(const QString &pdfPath)
    {
        const ToolRun result = runTool("pdftotext", {"-bbox", pdfPath, "-"});
        QList<Word> list;
        static const QRegularExpression word(
            R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re");
        for (auto it = word.globalMatch(QString::fromUtf8(result.out)); it.hasNext();) {
            const auto m = it.next();
            const double x0 = m.captured(1).toDouble(), y0 = m.captured(2).toDouble();
            list.append({m.captured(5), QRectF(QPointF(x0, y0), QPointF(m.captured(3).toDouble(), m.captured(4).toDouble()))});
        }
        return list;
    }

    // The sample card drawn with the settings as they stand: its PDF, or else the message it was
    // refused with.
    std::pair<QByteArray, QString> sampleCardOrFailure(bool barcode)
    {
        try {
            return {generate("123456", sampleData(m_photo), barcode), QString()};
        } catch (const CardPdfError &error) {
            return {QByteArray(), error.message()};
        }
    }

    QImage render(const QString &pdfPath, int dpi)
    {
        return renderedPdfPage(pdfPath, dpi, pdfPath + QStringLiteral("-r%1").arg(dpi));
    }

    // The barcode text zbarimg reads from a 600 dpi rendering; "" when it finds none.
    QString scan(const QString &pdfPath) { return scannedPdfBarcode(pdfPath, pdfPath + "-scan"); }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // The store is pointed at a file in the temporary directory before the controller is built
        // on it, so the layouts that the tests write don't land in the user's own settings.
        SettingsStore::useFile(m_dir.filePath("settings.ini"));
        m_controller = std::make_unique<PrintSettingsController>(SettingsStore::instance(), ToastCenter::instance());
        m_controller->onInit();
        // Cards are drawn with the controller's fonts, so nothing below is worth running without
        // them; a failure here makes Qt Test skip the remaining tests.
        QVERIFY(m_controller->fontsLoaded());
        m_photo = jpegWithOrientation(quarters(200, 300), 0);
    }

    void pageIsExactlyTheCard_data()
    {
        QTest::addColumn<double>("widthCm");
        QTest::addColumn<double>("heightCm");
        QTest::addColumn<QString>("mediaBox");
        // The expected box is cm x 72 / 2.54 to four decimals: 8.585 gives 243.3543 and 5.398
        // gives 153.0142. The last row swaps the two, so a page that is rotated or forced into
        // landscape would be noticed.
        QTest::newRow("default") << 8.585 << 5.398 << "243.3543 x 153.0142";
        QTest::newRow("larger") << 10.0 << 6.0 << "283.4646 x 170.0787";
        QTest::newRow("taller than wide") << 5.398 << 8.585 << "153.0142 x 243.3543";
    }

    void pageIsExactlyTheCard()
    {
        QFETCH(double, widthCm);
        QFETCH(double, heightCm);
        QFETCH(QString, mediaBox);
        m_controller->updateSettings({{"widthCm", widthCm}, {"heightCm", heightCm}});
        const QByteArray pdf = generate("123456", sampleData(m_photo), true);
        // The defaults come back before the first check, because a failing QVERIFY returns from
        // the function at once and would leave the changed size to the next row.
        m_controller->resetToDefaults();
        const QString path = save(pdf);

        const QString info = QString::fromUtf8(runTool("pdfinfo", {"-box", path}).out);
        QVERIFY2(info.contains(QRegularExpression("Pages:\\s+1\\n")), qPrintable(info));
        // A page turned by a rotation entry could still show the right size to a viewer, so the
        // rotation has to be 0 as well.
        QVERIFY2(info.contains(QRegularExpression("Page rot:\\s+0\\n")), qPrintable(info));
        const auto box = QRegularExpression(R"(MediaBox:\s+0\.00\s+0\.00\s+([\d.]+)\s+([\d.]+))").match(info);
        QVERIFY2(box.hasMatch(), qPrintable(info));
        // pdfinfo shows two decimals; the page dictionary itself holds the full value.
        const auto raw = QRegularExpression(R"(/MediaBox\s*\[\s*0\s+0\s+([\d.]+)\s+([\d.]+)\s*\])").match(QString::fromLatin1(pdf));
        QVERIFY(raw.hasMatch());
        // Four decimals catch a page size that was rounded to whole points or hundredths, which
        // pdfinfo's own 243.35 would hide.
        const QString exact = QStringLiteral("%1 x %2").arg(raw.captured(1).toDouble(), 0, 'f', 4).arg(raw.captured(2).toDouble(), 0, 'f', 4);
        QCOMPARE(exact, mediaBox);
        // Both sides go through the same two-decimal formatting, so trailing zeros and the digits
        // pdfinfo drops can't make equal sizes differ.
        QCOMPARE(QStringLiteral("%1 x %2").arg(box.captured(1).toDouble(), 0, 'f', 2).arg(box.captured(2).toDouble(), 0, 'f', 2),
                 QStringLiteral("%1 x %2").arg(widthCm * kPt, 0, 'f', 2).arg(heightCm * kPt, 0, 'f', 2));
        // The crop box may be absent. If it is reported, it has to start at the page's corner and
        // be as wide as the page, or viewers would show a cut card.
        QVERIFY(!info.contains("CropBox") || info.contains(QRegularExpression(R"(CropBox:\s+0\.00\s+0\.00\s+)" + box.captured(1))));
    }

    void textsWhereTheLayoutPutsThem()
    {
        const QByteArray pdf = generate("123456", sampleData(m_photo), false, {"Qandil"});
        const QList<Word> list = words(save(pdf));
        // Words are split at spaces, so the membership line is the single word 2, while the
        // renewal line takes 3 to 8: "Valid", "till", ":", "05", "/" and "2026".
        QCOMPARE(list.size(), 9); // Zafir Qandil | ID:Main-Men-Gold-05 | Valid till : 05 / 2026
        // A default-constructed PrintSettings equals the controller's layout as long as every
        // earlier test has restored it. The expected positions are computed from it and not
        // written as numbers, so they follow a change of the defaults.
        const PrintSettings s;
        const double tolerance = 0.05; // points

        // Name line: top-left at (nameLeftCm, nameTopCm), natural size (it fits in 4 cm).
        QCOMPARE(list[0].text, QStringLiteral("Zafir"));
        QCOMPARE(list[1].text, QStringLiteral("Qandil"));
        QVERIFY(std::abs(list[0].box.left() - s.nameLeftCm * kPt) < tolerance);
        QVERIFY2(std::abs(list[0].box.top() - s.nameTopCm * kPt) < tolerance, qPrintable(QString::number(list[0].box.top())));
        // Ending short of the block's right edge shows that the line was not stretched to the
        // width; only lines that are too long are scaled.
        QVERIFY(list[1].box.right() < (s.nameLeftCm + s.nameWidthCm) * kPt);
        QVERIFY(std::abs(list[0].box.height() - list[1].box.height()) < tolerance);

        // Membership line: left at groupLeftCm and centred vertically in a box W x W*h/w.
        const Word number = list[2];
        QCOMPARE(number.text, QStringLiteral("ID:Main-Men-Gold-05"));
        // The box keeps the text's proportions at full width, so it is taller than a line that
        // doesn't fill it, and the spare height is shared above and below. With W = 100, w = 80
        // and h = 8 the box is 10 high and the text starts 1 point below groupTopCm.
        const double W = s.groupWidthCm * kPt, w = number.box.width(), h = number.box.height();
        QVERIFY(w < W);
        QVERIFY(std::abs(number.box.left() - s.groupLeftCm * kPt) < tolerance);
        const double expectedTop = s.groupTopCm * kPt + (W * h / w - h) / 2;
        QVERIFY2(std::abs(number.box.top() - expectedTop) < tolerance,
                 qPrintable(QStringLiteral("top %1, expected %2").arg(number.box.top()).arg(expectedTop)));

        // Renewal line: bottom edge renewalBottomCm above the card's bottom edge.
        QCOMPARE(list[3].text, QStringLiteral("Valid"));
        QCOMPARE(list[8].text, QStringLiteral("2026"));
        QVERIFY(std::abs(list[3].box.left() - s.renewalLeftCm * kPt) < tolerance);
        // The layout measures this line from the bottom, while the word boxes count from the top,
        // hence heightCm minus renewalBottomCm.
        QVERIFY2(std::abs(list[3].box.bottom() - (s.heightCm - s.renewalBottomCm) * kPt) < tolerance,
                 qPrintable(QString::number(list[3].box.bottom())));
    }

    void longLinesAreScaledToTheirWidth()
    {
        // Three parts: two name lines; the second is far wider than 4 cm and must end exactly at
        // the block's right edge. A long membership number fills its box's width.
        CardPrintData data = sampleData(m_photo);
        data.defaultGroupEn = QStringLiteral("MainClubOfTheCityAndTheRiverside");
        // With "Zafir" in front, the name gives four words: word 0 is the first line, words 1 to 3
        // are the second, and the membership number follows as word 4.
        const QByteArray pdf = generate("123456", data, false, {"Abdelrahman", "Mohammedein", "Qandilawy"});
        const QList<Word> list = words(save(pdf));
        const PrintSettings s;
        // cairo writes glyph widths truncated to 1/1000 em, so a line's right end in the file can
        // fall up to about 0.1 % short of its measured width (0.13 pt on 4 cm).
        const double tolerance = 0.15;
        QCOMPARE(list[0].text, QStringLiteral("Zafir"));
        QCOMPARE(list[1].text, QStringLiteral("Abdelrahman"));
        QCOMPARE(list[3].text, QStringLiteral("Qandilawy"));
        const double firstLineHeight = list[0].box.height();
        // The second line starts right below the first and is flush left.
        QVERIFY(std::abs(list[1].box.top() - (s.nameTopCm * kPt + firstLineHeight)) < tolerance);
        QVERIFY(std::abs(list[1].box.left() - s.nameLeftCm * kPt) < tolerance);
        QVERIFY2(std::abs(list[3].box.right() - (s.nameLeftCm + s.nameWidthCm) * kPt) < tolerance,
                 qPrintable(QString::number(list[3].box.right())));
        // Scaled uniformly: the line is lower by the same factor it is narrower.
        const double scale = list[1].box.height() / firstLineHeight;
        // The height ratio of the two lines is the factor the second was scaled by, as both use
        // the same font. Below 0.9 it has clearly shrunk in height and was not just squeezed
        // sideways.
        QVERIFY(scale < 0.9);

        const Word number = list[4];
        QVERIFY(number.text.startsWith("ID:MainClub"));
        QVERIFY(std::abs(number.box.left() - s.groupLeftCm * kPt) < tolerance);
        QVERIFY(std::abs(number.box.right() - (s.groupLeftCm + s.groupWidthCm) * kPt) < tolerance);
        // A line that fills its width has the same height as its box, so the centring offset of
        // the shorter line is zero here and the text starts exactly at groupTopCm.
        QVERIFY(std::abs(number.box.top() - s.groupTopCm * kPt) < tolerance);
    }

    void fontsAreTheCardFontsEmbedded()
    {
        CardPrintData data = sampleData(m_photo);
        m_controller->setLanguage("ar");
        const QByteArray pdf = generate("123456", data, false);
        // English is set again before any check can leave the function, because the other tests
        // expect the English group names.
        m_controller->setLanguage("en");
        const QString path = save(pdf);
        // The first two lines of pdffonts are the column titles and a dashed rule, so mid(2)
        // leaves one row per font.
        const QStringList rows = QString::fromUtf8(runTool("pdffonts", {path}).out).split('\n', Qt::SkipEmptyParts).mid(2);
        QVERIFY(!rows.isEmpty());
        QSet<QString> families;
        for (const QString &row : rows) {
            const QStringList columns = row.simplified().split(' ');
            // All three have to be yes: the font is in the file, cut down to the glyphs used, and
            // carries the map back to Unicode without which the card's text could not be read out.
            QVERIFY2(row.contains(QRegularExpression(R"(\byes\s+yes\s+yes\b)")), qPrintable(row)); // emb sub uni
            // A subset font is named like "ABCDEF+DejaVuSans-Bold"; the part after the plus is the
            // font. A name without a plus gives an empty string, which also fails the comparison
            // below.
            families.insert(columns[0].section('+', 1));
        }
        // The stand-in files are DejaVu Sans Bold and DejaVu Sans; nothing else may appear.
        QCOMPARE(families, (QSet<QString>{"DejaVuSans-Bold", "DejaVuSans"}));

        // The Arabic group names come out shaped and in reading order.
        const QString text = QString::fromUtf8(runTool("pdftotext", {path, "-"}).out);
        QVERIFY2(text.contains(QStringLiteral("رئيسي")) && text.contains(QStringLiteral("ذهبي")), qPrintable(text));
    }

    // Code 128 can pack digits in pairs, so even lengths, odd lengths and a lone digit may be
    // encoded differently. "0012345678" would lose its zeros if it were handled as a number, and
    // the twenty digits are more than 64 bits can hold.
    void barcodeScans_data()
    {
        QTest::addColumn<QString>("number");
        QTest::newRow("six digits") << "123456";
        QTest::newRow("odd digits") << "1234567";
        QTest::newRow("ten digits") << "0012345678";
        QTest::newRow("sixteen digits") << "4000123456789010";
        QTest::newRow("one digit") << "7";
        QTest::newRow("twenty digits") << "20240017998877665544";
    }

    void barcodeScans()
    {
        QFETCH(QString, number);
        const QString path = save(generate(number, sampleData(m_photo), true));
        // The prefix is part of the check: the digits have to be read from a Code 128 symbol and
        // not from some other kind of barcode.
        QCOMPARE(scan(path), QStringLiteral("CODE-128:") + number);
    }

    void barcodeSpansItsBox()
    {
        // At 600 dpi: the first bar starts at the box's left edge, the stop pattern's last bar
        // ends at its right edge, and bars run the full box height.
        const QString path = save(generate("1234567890", sampleData(m_photo), true));
        const QImage image = render(path, 600);
        QVERIFY(!image.isNull());
        const PrintSettings s;
        const double pxPerCm = 600 / 2.54;
        // The layout places the barcode from the card's bottom edge, while image rows count from
        // the top, so both edges are turned round here.
        const int top = int(std::lround((s.heightCm - s.barcodeBottomCm - s.barcodeHeightCm) * pxPerCm));
        const int bottom = int(std::lround((s.heightCm - s.barcodeBottomCm) * pxPerCm));
        const int row = (top + bottom) / 2;
        int first = -1, last = -1;
        // The search ends at 60 % of the card's width, about 5.15 cm, to keep clear of the photo
        // on the right. The photo's red and blue quarters have grey values below 128 and would
        // count as bars.
        for (int x = 0; x < int(s.widthCm * pxPerCm * 0.6); ++x) {
            if (qGray(image.pixel(x, row)) < 128) {
                if (first < 0)
                    first = x;
                last = x;
            }
        }
        QVERIFY(std::abs(first - s.barcodeLeftCm * pxPerCm) <= 2);
        // last is the index of a pixel, and the bar's right edge lies at the far side of it, hence
        // the + 1. Two pixels at 600 dpi are less than 0.1 mm.
        QVERIFY(std::abs(last + 1 - (s.barcodeLeftCm + s.barcodeWidthCm) * pxPerCm) <= 2);
        // The four probes sit in the third pixel row inside and outside the top and bottom edges,
        // so a half-covered row at the edge itself can't decide the result.
        QVERIFY(qGray(image.pixel(first + 1, top + 2)) < 128);
        QVERIFY(qGray(image.pixel(first + 1, bottom - 3)) < 128);
        QVERIFY(qGray(image.pixel(first + 1, top - 3)) > 128);
        QVERIFY(qGray(image.pixel(first + 1, bottom + 2)) > 128);
    }

    // Embedded as it is (the reader turns it) or decoded into the document (the writer turns it),
    // the photo stands upright.
    void photoCoversItsBoxUpright_data()
    {
        QTest::addColumn<int>("orientation");
        QTest::addColumn<JpegCoding>("coding");
        for (int o = 0; o <= 8; ++o)
            QTest::addRow("exif %d", o) << o << JpegCoding::Huffman;
        for (int o : {0, 3, 6, 7})
            QTest::addRow("exif %d, arithmetic coding", o) << o << JpegCoding::Arithmetic;
    }

    void photoCoversItsBoxUpright()
    {
        QFETCH(int, orientation);
        QFETCH(JpegCoding, coding);
        const QByteArray jpeg = jpegWithOrientation(quarters(200, 300), orientation, coding);
        const QString path = save(generate("", sampleData(jpeg), false));

        // A JPEG the PDF can carry is in the document byte for byte; the other is not.
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll().contains(jpeg), coding == JpegCoding::Huffman);

        // What the photo looks like upright, as any viewer turns it by its EXIF tag.
        QBuffer buffer;
        buffer.setData(jpeg);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer, "jpeg");
        reader.setAutoTransform(true);
        const QImage upright = reader.read();
        QVERIFY(!upright.isNull());

        const int dpi = 200;
        const QImage page = render(path, dpi);
        const double pxPerPt = dpi / 72.0;
        const PrintSettings s;
        const QRectF box((s.widthCm - s.photoRightCm - s.photoWidthCm) * kPt, s.photoTopCm * kPt, s.photoWidthCm * kPt,
                         s.photoHeightCm * kPt);
        const QRectF cover = coverRect(upright.size(), box);
        for (double fx : {0.2, 0.8}) {
            for (double fy : {0.2, 0.8}) {
                const QPointF onPage(box.left() + fx * box.width(), box.top() + fy * box.height());
                const QPoint inImage(int((onPage.x() - cover.left()) / cover.width() * upright.width()),
                                     int((onPage.y() - cover.top()) / cover.height() * upright.height()));
                const QRgb expected = upright.pixel(inImage);
                const QRgb actual = page.pixel(int(onPage.x() * pxPerPt), int(onPage.y() * pxPerPt));
                QVERIFY2(closeColour(actual, expected),
                         qPrintable(QStringLiteral("at %1,%2: %3 instead of %4").arg(fx).arg(fy)
                                        .arg(QColor(actual).name(), QColor(expected).name())));
            }
        }
        // Clipped to the box: just outside it the card is white.
        for (const QPointF &outside : {QPointF(box.left() - 2, box.center().y()), QPointF(box.right() + 2, box.center().y()),
                                       QPointF(box.center().x(), box.top() - 2), QPointF(box.center().x(), box.bottom() + 2)}) {
            QVERIFY(closeColour(page.pixel(int(outside.x() * pxPerPt), int(outside.y() * pxPerPt)), qRgb(255, 255, 255), 10));
        }
    }

    void progressiveJpegIsEmbeddedWhole()
    {
        // Several scans, each walked by the photo check; the document carries the file unchanged
        // and a reader draws the whole picture from it.
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "jpeg");
        writer.setProgressiveScanWrite(true);
        writer.setQuality(95);
        QVERIFY(writer.write(quarters(200, 300)));
        const QString path = save(generate("", sampleData(jpeg), false));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.readAll().contains(jpeg));
        const QImage page = render(path, 100);
        const PrintSettings s;
        const double px = 100 / 2.54;
        const double left = s.widthCm - s.photoRightCm - s.photoWidthCm;
        // Probes 0.3 cm inside two opposite corners: red at the top left and yellow at the bottom
        // right. A picture that broke off part way down would miss the second.
        QVERIFY(closeColour(page.pixel(int((left + 0.3) * px), int((s.photoTopCm + 0.3) * px)), qRgb(220, 20, 20), 30));
        QVERIFY(closeColour(page.pixel(int((left + s.photoWidthCm - 0.3) * px), int((s.photoTopCm + s.photoHeightCm - 0.3) * px)),
                            qRgb(230, 210, 20), 30));
    }

    void otherImageTypesAreDrawnToo()
    {
        const QByteArray png = encoded(quarters(200, 300), "PNG");
        const QImage page = render(save(generate("", sampleData(png), false)), 100);
        const PrintSettings s;
        const QPointF topLeftQuarter(((s.widthCm - s.photoRightCm - s.photoWidthCm) + 0.3) * 100 / 2.54,
                                     (s.photoTopCm + 0.3) * 100 / 2.54);
        // PNG keeps the colours exactly, so the tolerance is smaller than for the JPEG photos.
        // Unlike those tests, this one asks only for the right picture on the page and not for the
        // file's own bytes inside the document.
        QVERIFY(closeColour(page.pixel(topLeftQuarter.toPoint()), qRgb(220, 20, 20), 20));
    }

    void elementsWithNothingToShowAreLeftOut_data()
    {
        QTest::addColumn<QString>("cardNumber");
        QTest::addColumn<bool>("barcode");
        // One column drives the category, default group, membership and power switches together,
        // so the membership line is either complete or has nothing to show.
        QTest::addColumn<bool>("groups");
        QTest::addColumn<QVariant>("renewal");
        QTest::addColumn<QString>("expectedText");
        QTest::addColumn<QString>("expectedScan");

        QTest::newRow("everything") << "123456" << true << true << QVariant("2026-05-31")
                                    << "Zafir Qandil ID:Main-Men-Gold-05 Valid till : 05 / 2026" << "CODE-128:123456";
        // "No number" means the membership line. The card number is still given, and the barcode
        // made from it stays on the card.
        QTest::newRow("switches off: no number") << "123456" << true << false << QVariant("2026-05-31")
                                                 << "Zafir Qandil Valid till : 05 / 2026" << "CODE-128:123456";
        QTest::newRow("no renewal date") << "123456" << false << true << QVariant()
                                         << "Zafir Qandil ID:Main-Men-Gold-05" << "";
        // A date that can't be read drops the renewal line just as a missing one does; the card is
        // still printed.
        QTest::newRow("unreadable renewal date") << "123456" << false << true << QVariant("31/05/2026")
                                                 << "Zafir Qandil ID:Main-Men-Gold-05" << "";
        QTest::newRow("barcode on, no number") << "" << true << true << QVariant("2026-05-31")
                                               << "Zafir Qandil ID:Main-Men-Gold-05 Valid till : 05 / 2026" << "";
        QTest::newRow("barcode off") << "123456" << false << false << QVariant() << "Zafir Qandil" << "";
    }

    void elementsWithNothingToShowAreLeftOut()
    {
        QFETCH(QString, cardNumber);
        QFETCH(bool, barcode);
        QFETCH(bool, groups);
        QFETCH(QVariant, renewal);
        QFETCH(QString, expectedText);
        QFETCH(QString, expectedScan);
        CardPrintData data = sampleData(m_photo);
        // An invalid QVariant becomes an empty optional, so the row without a date tests an absent
        // value and not an empty text.
        data.renewalDate = renewal.isValid() ? std::optional(renewal.toString()) : std::nullopt;
        const QString path = save(generate(cardNumber, data, barcode, {"Qandil"}, groups, groups, groups, groups));
        // Line breaks and repeated spaces become single spaces, which lets one string check both
        // which texts are on the card and their order.
        const QString text = QString::fromUtf8(runTool("pdftotext", {path, "-"}).out).simplified();
        QCOMPARE(text, expectedText);
        QCOMPARE(scan(path), expectedScan);
    }

    void badInputFailsWithAMessage_data()
    {
        QTest::addColumn<QByteArray>("photo"); // "good": a valid photo
        QTest::addColumn<QString>("cardNumber");
        QTest::addColumn<QString>("needle");
        QTest::newRow("photo is text") << QByteArray("this is not an image") << "123456" << "صورة";
        QTest::newRow("photo is a cut JPEG header") << QByteArray("\xFF\xD8\xFF\xE0\x00\x10JFIF", 10) << "123456" << "صورة";
        QTest::newRow("no photo") << QByteArray() << "123456" << "صورة";
        QTest::newRow("JPEG cut in half") << photoFixture("cut-in-half.jpg") << "123456" << "غير مكتملة";
        QTest::newRow("JPEG header without image data") << photoFixture("header-only.jpg") << "123456" << "غير مكتملة";
        QTest::newRow("tiny JPEG claiming 30000 x 30000") << photoFixture("claims-30000px.jpg") << "123456" << "12000";
        QTest::newRow("PNG cut in half") << photoFixture("cut-in-half.png") << "123456" << "غير مكتملة";
        QTest::newRow("PNG claiming 30000 x 30000") << photoFixture("claims-30000px.png") << "123456" << "12000";
        QTest::newRow("arabic digits") << QByteArray("good") << QStringLiteral("١٢٣٤٥٦") << "Code 128";
        QTest::newRow("accented letter") << QByteArray("good") << QStringLiteral("12Ä34") << "Code 128";
        // Card numbers are digits; anything else is a number masked for display or damaged on its
        // way, and printed it would be another card's barcode.
        QTest::newRow("masked number") << QByteArray("good") << QStringLiteral("4100****56") << "ليس أرقامًا فقط";
        QTest::newRow("letters and digits") << QByteArray("good") << QStringLiteral("AB12cd34") << "ليس أرقامًا فقط";
        QTest::newRow("punctuation") << QByteArray("good") << QStringLiteral("CARD-0042/b") << "ليس أرقامًا فقط";
        QTest::newRow("a space") << QByteArray("good") << QStringLiteral("4100 123456") << "ليس أرقامًا فقط";
    }

    void badInputFailsWithAMessage()
    {
        QFETCH(QByteArray, photo);
        QFETCH(QString, cardNumber);
        QFETCH(QString, needle);
        // The word "good" in a row is replaced by m_photo, so only the card number can be the
        // reason for the failure. In the other rows the number is valid and the photo is at fault.
        const bool goodPhoto = photo == "good";
        try {
            (void)generate(cardNumber, sampleData(goodPhoto ? m_photo : photo), true);
            // Reached only if generate() returned normally. Any exception other than CardPdfError
            // is not caught here and fails the test too.
            QFAIL("generation should fail");
        } catch (const CardPdfError &error) {
            QVERIFY2(error.message().contains(needle), qPrintable(error.message()));
            // At least one Arabic letter is required, because needles such as "Code 128" and
            // "12000" alone would also match an English message.
            QVERIFY(error.message().contains(QRegularExpression("[\\x{0600}-\\x{06FF}]")));
        }
        // A number the barcode cannot carry still prints when the barcode is off.
        if (goodPhoto)
            QVERIFY(!generate(cardNumber, sampleData(m_photo), false).isEmpty());
    }

    // A batch is one document, a card-sized page per card in order; each page has its own photo
    // even though only one card's decoded photo is kept at a time, and one bad card refuses all.
    void severalCardsMakeOnePagePerCard()
    {
        const auto pngOf = [](QRgb colour) { return plainPicture({120, 160}, QColor(colour), "PNG"); };
        const PrintSettings settings;
        const auto fontAt = [](const QString &asset) { return CardFont::load(resolveAssetPath(asset)); };
        const std::shared_ptr<const CardFont> bold = fontAt(PrintSettings::boldFontPath());
        const std::shared_ptr<const CardFont> medium = fontAt(PrintSettings::mediumFontPath());
        const QList<std::pair<QString, QByteArray>> cards = {
            {"1000001", pngOf(qRgb(220, 20, 20))}, {"1000002", m_photo}, {"1000003", pngOf(qRgb(20, 20, 220))}};
        QList<CardPdfJob> jobs;
        for (const auto &[number, photo] : cards) {
            CardPrintRequest request;
            request.cardNumber = number;
            request.printData = sampleData(photo);
            request.showBarcode = true;
            jobs.append(makeCardPdfJob(request, settings, QStringLiteral("en"), bold, medium));
        }
        const QString path = save(writeCardsPdf(jobs));

        const QString info = QString::fromUtf8(runTool("pdfinfo", {"-f", "1", "-l", "3", path}).out);
        QVERIFY2(info.contains(QRegularExpression("Pages:\\s+3\\n")), qPrintable(info));
        QCOMPARE(info.count(QStringLiteral("243.354 x 153.014 pts")), 3);
        const QPointF photoPoint(((settings.widthCm - settings.photoRightCm - settings.photoWidthCm) + 0.5) * 100 / 2.54,
                                 (settings.photoTopCm + 0.5) * 100 / 2.54);
        for (int page = 1; page <= 3; ++page) {
            const QString prefix = path + QStringLiteral("-p%1").arg(page);
            QCOMPARE(scannedPdfBarcode(path, prefix, page), QStringLiteral("CODE-128:") + cards.at(page - 1).first);
            const QImage image = QImage(prefix + ".png").scaledToWidth(int(std::lround(settings.widthCm * 100 / 2.54)));
            if (page != 2) {
                const QImage photo = QImage::fromData(cards.at(page - 1).second);
                QVERIFY2(closeColour(image.pixel(photoPoint.toPoint()), photo.pixel(0, 0), 30), qPrintable(prefix));
            }
        }

        jobs[1].cardNumber = QStringLiteral("4100****56");
        QVERIFY_THROWS_EXCEPTION(CardPdfError, (void)writeCardsPdf(jobs));
        QVERIFY_THROWS_EXCEPTION(CardPdfError, (void)writeCardsPdf({}));
    }

    void layoutOutOfRangeIsRefused_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<double>("value");
        QTest::addColumn<bool>("barcode");
        QTest::addColumn<QString>("needle"); // empty: the card is drawn
        QTest::addColumn<QString>("range");  // the range the message names

        // The layout editor's ranges, the same for every field whether its element is drawn.
        QTest::newRow("page width 1e-300") << "widthCm" << 1e-300 << false << "عرض الكرت" << "5.0 - 15.0";
        QTest::newRow("page width 60 cm") << "widthCm" << 60.0 << false << "عرض الكرت" << "5.0 - 15.0";
        QTest::newRow("page height under 3 cm") << "heightCm" << 2.9 << false << "ارتفاع الكرت" << "3.0 - 10.0";
        QTest::newRow("photo width 0") << "photoWidthCm" << 0.0 << false << "عرض الصورة" << "1.0 - 5.0";
        QTest::newRow("photo height negative") << "photoHeightCm" << -2.0 << false << "ارتفاع الصورة" << "1.0 - 5.0";
        QTest::newRow("name far left") << "nameLeftCm" << -1e30 << false << "مسافة الاسم من اليسار" << "0.0 - 5.0";
        QTest::newRow("name far right") << "nameLeftCm" << 100000.0 << false << "مسافة الاسم من اليسار" << "0.0 - 5.0";
        QTest::newRow("name width 0.01 cm") << "nameWidthCm" << 0.01 << false << "عرض الاسم" << "1.0 - 6.0";
        QTest::newRow("name font 1 pt") << "nameFontSize" << 1.0 << false << "حجم خط الاسم" << "8.0 - 24.0";
        QTest::newRow("name font 1e12") << "nameFontSize" << 1e12 << false << "حجم خط الاسم" << "8.0 - 24.0";
        QTest::newRow("number font 0.5") << "groupFontSize" << 0.5 << false << "حجم خط رقم العضوية" << "6.0 - 20.0";
        QTest::newRow("number width 200 cm") << "groupWidthCm" << 200.0 << false << "عرض رقم العضوية" << "1.0 - 6.0";
        QTest::newRow("renewal font 21") << "renewalFontSize" << 21.0 << false << "حجم خط تاريخ التجديد" << "6.0 - 20.0";
        QTest::newRow("barcode height 0.05 cm, barcode on") << "barcodeHeightCm" << 0.05 << true << "ارتفاع الباركود" << "0.1 - 3.0";
        QTest::newRow("barcode width 0, barcode off") << "barcodeWidthCm" << 0.0 << false << "عرض الباركود" << "1.0 - 8.0";
        // The dpi is a whole number, so its range is written without decimals, unlike the others.
        QTest::newRow("dpi 100") << "dpi" << 100.0 << false << "دقة الطباعة" << "150 - 1200";
        // Each end of a range is in it.
        QTest::newRow("name font 8 pt") << "nameFontSize" << 8.0 << false << "" << "";
        QTest::newRow("number font 20 pt") << "groupFontSize" << 20.0 << false << "" << "";
        QTest::newRow("page 10 cm high") << "heightCm" << 10.0 << false << "" << "";
        QTest::newRow("page 15 cm wide") << "widthCm" << 15.0 << false << "" << "";
        QTest::newRow("barcode 8 cm wide") << "barcodeWidthCm" << 8.0 << true << "" << "";
        QTest::newRow("dpi 1200") << "dpi" << 1200.0 << true << "" << "";
    }

    void layoutOutOfRangeIsRefused()
    {
        QFETCH(QString, field);
        QFETCH(double, value);
        QFETCH(bool, barcode);
        QFETCH(QString, needle);
        QFETCH(QString, range);
        m_controller->updateSettings({{field, field == QLatin1String("dpi") ? QVariant(int(value)) : QVariant(value)}});
        const auto restore = qScopeGuard([this] { m_controller->resetToDefaults(); });
        const auto [pdf, failure] = sampleCardOrFailure(barcode);
        if (needle.isEmpty()) {
            QVERIFY2(failure.isEmpty(), qPrintable(failure));
            QVERIFY(QString::fromUtf8(runTool("pdfinfo", {save(pdf)}).out).contains(QRegularExpression("Pages:\\s+1\\n")));
        } else {
            QVERIFY2(failure.contains(needle) && failure.contains(field) && failure.contains(range), qPrintable(failure));
            QVERIFY(failure.contains(QString::number(value, 'g', 6)));
            QVERIFY(pdf.isEmpty());
        }
        // The layout itself is kept as it was stored; only drawing from it is refused.
        QCOMPARE(m_controller->settings().toJson().value(field).toDouble(), value);
        const std::optional<QString> stored = SettingsStore::instance().text("print_settings");
        QVERIFY(stored);
        QCOMPARE(QJsonDocument::fromJson(stored->toUtf8()).object().value(field).toDouble(), value);
    }

    void elementOffTheCardIsRefused_data()
    {
        QTest::addColumn<QVariantMap>("changes");
        QTest::addColumn<QString>("element"); // empty: the card is drawn

        // Values each within the editor's range, together putting an element beyond the card.
        QTest::newRow("name right of a 5 cm card") << QVariantMap{{"widthCm", 5.0}, {"nameLeftCm", 5.0}} << "الاسم";
        QTest::newRow("name below a 3 cm card") << QVariantMap{{"heightCm", 3.0}, {"nameTopCm", 4.0}} << "الاسم";
        QTest::newRow("number right of the card") << QVariantMap{{"widthCm", 5.0}, {"groupLeftCm", 5.0}} << "رقم العضوية";
        QTest::newRow("renewal right of the card") << QVariantMap{{"widthCm", 5.0}, {"renewalLeftCm", 5.0}} << "تاريخ التجديد";
        // The photo's left edge comes out at 5 - 5 - 2 = -2 cm and its right edge at 0, so it just
        // touches the card's left edge from outside.
        QTest::newRow("photo left of the card")
            << QVariantMap{{"widthCm", 5.0}, {"photoRightCm", 5.0}, {"photoWidthCm", 2.0}} << "الصورة";
        // groupTopCm is set to 2 cm so that the membership line starts on the 3 cm card and the
        // photo is the element to be refused. The barcode row below does the same.
        QTest::newRow("photo below the card")
            << QVariantMap{{"heightCm", 3.0}, {"groupTopCm", 2.0}, {"photoTopCm", 3.0}} << "الصورة";
        QTest::newRow("barcode right of the card") << QVariantMap{{"widthCm", 5.0}, {"barcodeLeftCm", 5.0}} << "الباركود";
        // The bars would run from 3.0 to 3.5 cm above the bottom edge of a card 3 cm high, so they
        // begin where the card ends.
        QTest::newRow("barcode above a 3 cm card")
            << QVariantMap{{"heightCm", 3.0}, {"groupTopCm", 2.0}, {"barcodeBottomCm", 3.0}, {"barcodeHeightCm", 0.5}}
            << "الباركود";
        // Partly on the card is drawn, cut at its edge.
        QTest::newRow("name running off the right edge") << QVariantMap{{"widthCm", 5.0}, {"nameLeftCm", 4.9}} << "";
        QTest::newRow("barcode half off the card") << QVariantMap{{"widthCm", 5.0}, {"barcodeLeftCm", 3.0}} << "";
    }

    void elementOffTheCardIsRefused()
    {
        QFETCH(QVariantMap, changes);
        QFETCH(QString, element);
        m_controller->updateSettings(changes);
        const auto restore = qScopeGuard([this] { m_controller->resetToDefaults(); });
        const auto [pdf, failure] = sampleCardOrFailure(true);
        if (element.isEmpty()) {
            QVERIFY2(failure.isEmpty(), qPrintable(failure));
            QVERIFY(pdf.startsWith("%PDF"));
            return;
        }
        QVERIFY(pdf.isEmpty());
        QVERIFY2(failure.contains(element + QStringLiteral(" يقع كله خارج الكرت")), qPrintable(failure));
    }

    void absurdPositionFailsWithAMessage()
    {
        // A hand-edited store can hold any position; one that cairo cannot place puts its drawing
        // context in error. The card is refused in Arabic, and nothing drawn after it leaks
        // (the sanitizer run checks that).
        m_controller->updateSettings({{"nameTopCm", 1e307}});
        const auto restore = qScopeGuard([this] { m_controller->resetToDefaults(); });
        const auto [pdf, failure] = sampleCardOrFailure(true);
        QVERIFY(pdf.isEmpty());
        QVERIFY2(!failure.isEmpty() && failure.at(0).script() == QChar::Script_Arabic, qPrintable(failure));
    }

    void photoCoversTextAndBarcodeCoversAll()
    {
        // Name and barcode moved onto the photo: the photo hides the name, the bars lie on top.
        m_controller->updateSettings({{"nameTopCm", 1.0}, {"nameLeftCm", 5.0}, {"barcodeLeftCm", 5.0},
                                      {"barcodeBottomCm", 2.5}, {"barcodeWidthCm", 2.9}, {"barcodeHeightCm", 0.8}});
        // A photo in one green, so whatever else shows inside its box must come from the name or
        // the barcode.
        QImage plain(200, 300, QImage::Format_RGB32);
        plain.fill(QColor(20, 180, 20));
        // Wide letters make the name line run from 5.0 cm well across the photo, so the area
        // searched below would hold dark pixels if the text were drawn last.
        const QString path = save(generate("42", sampleData(jpegWithOrientation(plain, 0)), true, {"WWWWWW"}));
        m_controller->resetToDefaults();
        const QImage page = render(path, 300);
        const double px = 300 / 2.54;
        // No dark text pixel anywhere on the name's line inside the photo.
        for (int x = int(5.85 * px); x < int(7.8 * px); ++x) {
            for (int y = int(1.05 * px); y < int(1.5 * px); ++y)
                QVERIFY2(closeColour(page.pixel(x, y), qRgb(20, 180, 20)), qPrintable(QStringLiteral("%1,%2").arg(x).arg(y)));
        }
        // Along the barcode's middle row: black bars and green spaces, nothing white.
        const int row = int((5.398 - 2.5 - 0.4) * px);
        int black = 0, green = 0;
        // The barcode starts at 5.0 cm, but counting begins at 5.72 cm to stay over the photo, and
        // it ends with the barcode at 7.9 cm. That gives 258 pixels in the row.
        for (int x = int(5.72 * px); x < int(7.9 * px); ++x) {
            const QRgb c = page.pixel(x, row);
            // Each comparison adds 0 or 1. The photo's green has a grey value of 100, so it stays
            // above the limit of 60 and is not counted as a bar.
            black += qGray(c) < 60;
            green += closeColour(c, qRgb(20, 180, 20));
        }
        // Both counts are needed: without black the photo would have covered the bars, and without
        // green the barcode would have brought its own background over the photo.
        QVERIFY(black > 50 && green > 50);
    }
};

// Runs with a QCoreApplication and therefore without a display. QImage and the painter on it work
// without a window system as long as the test draws no text with them itself.
QTEST_GUILESS_MAIN(TestCardPdf)
#include "test_card_pdf.moc"
