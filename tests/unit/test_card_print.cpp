// The print path without a dialog: the job's page is the card with no margins, the job name, and
// the card document rendered through QtPdf onto a printer (a PDF printer here) still scans.
#include "controllers/print_settings_controller.h"
#include "core/storage/settings_store.h"
#include "printing/card_printer.h"

#include <QBuffer>
#include <QImage>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <QCoroTask>

namespace {

QByteArray runTool(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(60'000);
    return process.readAllStandardOutput();
}

} // namespace

class TestCardPrint : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void jobName_data()
    {
        QTest::addColumn<QString>("firstName");
        QTest::addColumn<QString>("jobName");
        QTest::newRow("latin") << "Zafir" << "Zafir_card.pdf";
        QTest::newRow("arabic") << "ظافر" << "ظافر_card.pdf";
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
        const QSizeF card(8.585 * 72 / 2.54, 5.398 * 72 / 2.54);
        const QPageLayout layout = cardPageLayout(card);
        QCOMPARE(layout.orientation(), QPageLayout::Portrait);
        QCOMPARE(layout.margins(), QMarginsF(0, 0, 0, 0));
        QVERIFY(std::abs(layout.pageSize().definitionSize().width() - card.width()) < 1e-9);
        QVERIFY(std::abs(layout.pageSize().definitionSize().height() - card.height()) < 1e-9);
        QCOMPARE(layout.pageSize().definitionUnits(), QPageSize::Point);
    }

    void printedCardScans()
    {
        QTemporaryDir dir;
        SettingsStore::useFile(dir.filePath("settings.ini"));
        PrintSettingsController controller;
        controller.onInit();

        QImage photo(100, 120, QImage::Format_RGB32);
        photo.fill(Qt::darkCyan);
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        photo.save(&buffer, "JPEG");
        CardPrintData data;
        data.fName = QStringLiteral("Zafir");
        data.photoBytes = jpeg;
        const QByteArray pdf = QCoro::waitFor(
            controller.generateCardPdf("20240017", data, true, true, true, true, true, {"Qandil"}));
        QVERIFY(!pdf.isEmpty());

        const QString out = dir.filePath("printed.pdf");
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(out);
        printer.setDocName(cardJobName(data.fName));
        printer.setFullPage(true);
        printer.setPageLayout(cardPageLayout(QSizeF(8.585 * 72 / 2.54, 5.398 * 72 / 2.54)));
        renderPdfToPrinter(pdf, printer);

        const QString info = QString::fromUtf8(runTool("pdfinfo", {out}));
        // Qt's own PDF printer keeps whole points; the card printer gets the exact size.
        QVERIFY2(info.contains(QRegularExpression("Page size:\\s+243(\\.\\d+)? x 153(\\.\\d+)? pts")), qPrintable(info));
        QVERIFY2(info.contains("Title:           Zafir_card.pdf"), qPrintable(info));
        runTool("pdftoppm", {"-r", "600", "-png", "-singlefile", out, dir.filePath("printed")});
        QCOMPARE(QString::fromUtf8(runTool("zbarimg", {"-q", dir.filePath("printed.png")})).trimmed(),
                 QStringLiteral("CODE-128:20240017"));
    }

    void unreadableDocumentFails()
    {
        QTemporaryDir dir;
        QPrinter printer;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(dir.filePath("never.pdf"));
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, renderPdfToPrinter("not a pdf", printer));
    }
};

QTEST_MAIN(TestCardPrint)
#include "test_card_print.moc"
