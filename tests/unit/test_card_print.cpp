// The print path without a dialog: the job's page is the card with no margins, the job name, and
// the card document rendered through QtPdf onto a printer (a PDF printer here) still scans.
#include "controllers/print_settings_controller.h"
#include "core/storage/settings_store.h"
#include "framework/toast_center.h"
#include "printout/card_printer.h"
#include "support/card_render.h"
#include "support/image_bytes.h"
#include "support/tool_run.h"

#include <QImage>
#include <QImageReader>
#include <QApplication>
#include <QPrintDialog>
#include <QPrinter>
#include <QRasterWindow>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <QCoroTask>

namespace {

// A plain window that counts the presses it receives.
class ClickCounter : public QRasterWindow
{
public:
    // Starts at zero and is never reset, so the tests compare totals since the window was made.
    int clicks = 0;

protected:
    // A simulated click is a press and a release. Counting the press alone makes one click add
    // exactly one.
    void mousePressEvent(QMouseEvent *) override { ++clicks; }
};

// The dialog is looked up among the top-level widgets because the test gets only a job back from
// printCardWithDialog. Null means none is on screen yet, so callers poll until it appears.
QPrintDialog *openPrintDialog()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *dialog = qobject_cast<QPrintDialog *>(widget); dialog && dialog->isVisible())
            return dialog;
    }
    return nullptr;
}

} // namespace

class TestCardPrint : public QObject
{
    Q_OBJECT

    // A card with a barcode, from the default layout.
    QByteArray card(const QTemporaryDir &dir, const QString &number)
    {
        SettingsStore::useFile(dir.filePath("settings.ini"));
        PrintSettingsController controller(SettingsStore::instance(), ToastCenter::instance());
        controller.onInit();
        CardPrintData data;
        data.fName = QStringLiteral("Zafir");
        data.renewalDate = QStringLiteral("2026-05-31");
        data.photoBytes = plainPicture({100, 120}, Qt::darkCyan, "JPEG");
        return renderCard(controller, number, data, true);
    }

    // The smallest rectangle holding every pixel darker than light grey.
    static QRect inkBox(const QImage &image)
    {
        // A null rectangle united with another gives the other, so the first dark pixel starts the
        // box. A blank page returns it still null.
        QRect box;
        for (int y = 0; y < image.height(); ++y) {
            const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                // The dark cyan photo has a grey value of 84 and counts as ink; white paper at 255
                // does not.
                if (qGray(line[x]) < 200)
                    box |= QRect(x, y, 1, 1);
            }
        }
        return box;
    }

private Q_SLOTS:
    // Runs once before the first test, and the limit holds for the whole process. A4 at 600 dpi is
    // about 4961 x 7016 pixels, which at four bytes each is some 133 MiB.
    void initTestCase()
    {
        // A whole A4 page rendered at 600 dpi to read its barcode is larger than Qt's default.
        QImageReader::setAllocationLimit(512);
    }

    void jobName_data()
    {
        QTest::addColumn<QString>("firstName");
        QTest::addColumn<QString>("jobName");
        QTest::newRow("latin") << "Zafir" << "Zafir_card.pdf";
        QTest::newRow("arabic") << "ظافر" << "ظافر_card.pdf";
        // An empty name is no error: the suffix alone is the job name.
        QTest::newRow("empty") << "" << "_card.pdf";
    }

    void jobName()
    {
        QFETCH(QString, firstName);
        QFETCH(QString, jobName);
        QCOMPARE(cardJobName(firstName), jobName);
    }

    void pageLayoutIsTheCard()
    {
        // The card is 8.585 x 5.398 cm, which gives about 243.354 x 153.014 points.
        const QSizeF card(8.585 * 72 / 2.54, 5.398 * 72 / 2.54);
        const QPageLayout layout = cardPageLayout(card);
        // Portrait although the card is wider than tall: the page size already has the long side
        // as its width, and Landscape would swap the two.
        QCOMPARE(layout.orientation(), QPageLayout::Portrait);
        QCOMPARE(layout.margins(), QMarginsF(0, 0, 0, 0));
        // The definition size keeps fractions, whereas a size in whole points would lose the
        // 0.354. The tight tolerance fails on any such rounding.
        QVERIFY(std::abs(layout.pageSize().definitionSize().width() - card.width()) < 1e-9);
        QVERIFY(std::abs(layout.pageSize().definitionSize().height() - card.height()) < 1e-9);
        QCOMPARE(layout.pageSize().definitionUnits(), QPageSize::Point);
    }

    void printedCardScans()
    {
        QTemporaryDir dir;
        const QByteArray pdf = card(dir, "20240017");
        QVERIFY(!pdf.isEmpty());

        const QString out = dir.filePath("printed.pdf");
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(out);
        printer.setDocName(cardJobName(QStringLiteral("Zafir")));
        printer.setFullPage(true);
        printer.setPageLayout(cardPageLayout(QSizeF(8.585 * 72 / 2.54, 5.398 * 72 / 2.54)));
        renderPdfToPrinter(pdf, printer);

        const QString info = QString::fromUtf8(runTool("pdfinfo", {out}).out);
        // Qt's own PDF printer keeps whole points; the card printer gets the exact size.
        QVERIFY2(info.contains(QRegularExpression("Page size:\\s+243(\\.\\d+)? x 153(\\.\\d+)? pts")), qPrintable(info));
        QVERIFY2(info.contains("Title:           Zafir_card.pdf"), qPrintable(info));
        QCOMPARE(scannedPdfBarcode(out, dir.filePath("printed")), QStringLiteral("CODE-128:20240017"));
    }

    void printsAtActualSizeFromTheTopLeft_data()
    {
        QTest::addColumn<QSizeF>("paperMm");
        QTest::addColumn<double>("marginMm");
        QTest::addColumn<int>("dpi");
        QTest::addColumn<bool>("shrinks");

        const QSizeF card(85.85, 53.98);
        // Qt's PDF printer keeps whole points, so card-sized paper comes out a fraction of a point
        // smaller than the card, and the card is shrunk by as much.
        QTest::newRow("card-sized paper, 1200 dpi") << card << 0.0 << 1200 << false;
        QTest::newRow("A4, 600 dpi") << QSizeF(210, 297) << 0.0 << 600 << false;
        QTest::newRow("A4 with 10 mm margins, 300 dpi") << QSizeF(210, 297) << 10.0 << 300 << false;
        // Landscape paper is given as a wide size, since the layout built in the test is always
        // Portrait.
        QTest::newRow("A4 landscape") << QSizeF(297, 210) << 0.0 << 600 << false;
        // The width would allow 50 / 85.85 = 0.58 and the height 30 / 53.98 = 0.56; the smaller
        // one decides.
        QTest::newRow("paper smaller than the card") << QSizeF(50, 30) << 0.0 << 600 << true;
    }

    void printsAtActualSizeFromTheTopLeft()
    {
        QFETCH(QSizeF, paperMm);
        QFETCH(double, marginMm);
        QFETCH(int, dpi);
        QFETCH(bool, shrinks);
        QTemporaryDir dir;
        const QByteArray pdf = card(dir, "20240017");
        const QString cardPath = dir.filePath("card.pdf");
        QFile cardFile(cardPath);
        QVERIFY(cardFile.open(QIODevice::WriteOnly) && cardFile.write(pdf) == pdf.size());
        cardFile.close();

        const QString out = dir.filePath("printed.pdf");
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(out);
        printer.setResolution(dpi);
        printer.setFullPage(true);
        printer.setPageLayout(QPageLayout(QPageSize(paperMm, QPageSize::Millimeter, {}, QPageSize::ExactMatch),
                                          QPageLayout::Portrait, QMarginsF(marginMm, marginMm, marginMm, marginMm),
                                          QPageLayout::Millimeter));
        renderPdfToPrinter(pdf, printer);

        // The page is the paper chosen, not the card.
        const QString info = QString::fromUtf8(runTool("pdfinfo", {out}).out);
        const auto size = QRegularExpression(R"(Page size:\s+([\d.]+) x ([\d.]+) pts)").match(info);
        QVERIFY2(size.hasMatch(), qPrintable(info));
        const QSizeF paperPt(size.captured(1).toDouble(), size.captured(2).toDouble());
        QVERIFY(std::abs(paperPt.width() - paperMm.width() * 72 / 25.4) < 1.0);
        QVERIFY(std::abs(paperPt.height() - paperMm.height() * 72 / 25.4) < 1.0);
        // Actual size unless the printable area is smaller; then shrunk alike across and down.
        const QSizeF cardPt = QSizeF(8.585, 5.398) * (72 / 2.54);
        const double marginPt = marginMm * 72 / 25.4;
        const double scale = std::min({1.0, (paperPt.width() - 2 * marginPt) / cardPt.width(),
                                       (paperPt.height() - 2 * marginPt) / cardPt.height()});
        QCOMPARE(scale < 0.99, shrinks);

        // One picture: the card alone, at the printer's resolution (shrunk by `scale`), the same
        // resolution across and down.
        const QStringList images = QString::fromUtf8(runTool("pdfimages", {"-list", out}).out).split('\n', Qt::SkipEmptyParts).mid(2);
        QVERIFY2(images.size() == 1, qPrintable(images.join("\n")));
        const QStringList columns = images.first().simplified().split(' ');
        const int width = columns[3].toInt(), height = columns[4].toInt();
        const double xPpi = columns[12].toDouble(), yPpi = columns[13].toDouble();
        const QSizeF cardPx = QSizeF(8.585, 5.398) / 2.54 * dpi * scale;
        QVERIFY2(std::abs(width - cardPx.width()) <= 1 && std::abs(height - cardPx.height()) <= 1, qPrintable(images.first()));
        QVERIFY2(std::abs(xPpi - dpi) <= 1 && std::abs(yPpi - dpi) <= 1, qPrintable(images.first()));

        // Where the ink lands, against the card itself rendered at the same size: the same box,
        // moved to the printable area's corner.
        const int renderDpi = 100;
        const QImage paper = renderedPdfPage(out, renderDpi, dir.filePath("printed"));
        paper.save(QStringLiteral(TESSEL_ARTIFACTS_DIR "/card-print-%1.png")
                       .arg(QString::fromLatin1(QTest::currentDataTag()).replace(QRegularExpression("[^A-Za-z0-9]+"), "-")));
        const QRect printed = inkBox(paper);
        const QRect expected = inkBox(renderedPdfPage(cardPath, renderDpi * scale, dir.filePath("card")))
                                   .translated(QPoint(int(std::lround(marginMm / 25.4 * renderDpi)),
                                                      int(std::lround(marginMm / 25.4 * renderDpi))));
        QVERIFY2(std::abs(printed.left() - expected.left()) <= 2 && std::abs(printed.top() - expected.top()) <= 2
                     && std::abs(printed.right() - expected.right()) <= 2
                     && std::abs(printed.bottom() - expected.bottom()) <= 2,
                 qPrintable(QStringLiteral("ink at %1,%2 %3x%4, expected %5,%6 %7x%8")
                                .arg(printed.x()).arg(printed.y()).arg(printed.width()).arg(printed.height())
                                .arg(expected.x()).arg(expected.y()).arg(expected.width()).arg(expected.height())));

        // And the barcode on the paper still reads.
        QCOMPARE(scannedPdfBarcode(out, dir.filePath("scan")), QStringLiteral("CODE-128:20240017"));
    }

    void dialogBlocksTheWindowItWasOpenedFrom()
    {
        ClickCounter main;
        ClickCounter other;
        for (ClickCounter *window : {&main, &other}) {
            window->resize(300, 200);
            window->show();
            QVERIFY(QTest::qWaitForWindowExposed(window));
        }

        QTemporaryDir dir;
        // The call returns while the dialog is still open, and `job` becomes ready only once
        // printing has ended or been cancelled.
        auto job = printCardWithDialog(card(dir, "20240017"), "Zafir_card.pdf", QSizeF(243.35, 153.01), &main);
        QPrintDialog *dialog = nullptr;
        // Runs the event loop and repeats the search until the dialog is visible, so the pointer
        // is set when this passes.
        QTRY_VERIFY((dialog = openPrintDialog()) != nullptr);

        // While it is open the program's window takes no clicks (no logout, no second print);
        // a window it was not opened from still does.
        QTest::mouseClick(&main, Qt::LeftButton, {}, QPoint(50, 50));
        // The click on the other window also proves that simulated clicks arrive, so a zero count
        // on the first means it was blocked.
        QTest::mouseClick(&other, Qt::LeftButton, {}, QPoint(50, 50));
        QCOMPARE(main.clicks, 0);
        QCOMPARE(other.clicks, 1);
        QCOMPARE(dialog->windowModality(), Qt::WindowModal);
        // Window modality blocks the windows a dialog is transient for, so this link decides which
        // one stops taking clicks.
        QCOMPARE(dialog->windowHandle()->transientParent(), &main);

        dialog->reject();
        // Waiting for the job lets it finish before the window is clicked again and before the
        // locals it was given go away.
        QTRY_VERIFY(job.isReady());
        QTest::mouseClick(&main, Qt::LeftButton, {}, QPoint(50, 50));
        QCOMPARE(main.clicks, 1);
    }

    void dialogWithoutAWindowBlocksTheProgram()
    {
        ClickCounter window;
        window.resize(300, 200);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTemporaryDir dir;
        auto job = printCardWithDialog(card(dir, "20240017"), "Zafir_card.pdf", QSizeF(243.35, 153.01), nullptr);
        QPrintDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = openPrintDialog()) != nullptr);
        // With no window to attach to, the dialog has to block the whole application, including a
        // window it knows nothing of.
        QCOMPARE(dialog->windowModality(), Qt::ApplicationModal);
        QTest::mouseClick(&window, Qt::LeftButton, {}, QPoint(50, 50));
        QCOMPARE(window.clicks, 0);
        dialog->reject();
        QTRY_VERIFY(job.isReady());
    }

    void unreadableDocumentFails()
    {
        QTemporaryDir dir;
        QPrinter printer;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(dir.filePath("never.pdf"));
        // Bytes that are no PDF must raise an exception, so that a caller cannot take a blank page
        // for a printed card.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, renderPdfToPrinter("not a pdf", printer));
    }
};

// The print dialog is a widget and needs the full QApplication that this macro creates.
QTEST_MAIN(TestCardPrint)
#include "test_card_print.moc"
