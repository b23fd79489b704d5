// The print preview page in the real program window printing through the platform's print dialog
// to a real spooler: the admin presses the title bar's print button (or the preview's own print
// action), picks the cups-pdf queue of a private cupsd (scripts/with-cups.sh) in the dialog and
// prints. The spooled PDF is read back: the card's own page to half a point (the dialog's path
// names the card's size to the spooler after the dialog), one page, the barcode at 600 dpi, the
// photo, and the job named as the page says.
//
// Run outside scripts/with-cups.sh, the test starts itself again under it.
#include "app/app_routes.h"
#include "controllers/card_controller.h"
#include "controllers/card_print_preview_controller.h"
#include "framework/service_registry.h"
#include "framework/toast_center.h"
#include "items/card_pdf_preview_item.h"
#include "printing/card_layout.h"
#include "support/accessibility_check.h"
#include "support/app_harness.h"
#include "support/cups_spool.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QPrintDialog>
#include <QPrinterInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include <QCoroTask>

namespace {

const QString kCard = QStringLiteral("4100123456");

} // namespace

class TestPrintPreviewDialog : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();

    void printsTheCardThroughTheDialog_data();
    void printsTheCardThroughTheDialog();

private:
    [[nodiscard]] CardPdfPreviewItem *preview() const;

    AppHarness m_app;
    QTemporaryDir m_dir;
    CardPrintDataModel m_data;
};

void TestPrintPreviewDialog::initTestCase()
{
    QVERIFY2(!CupsSpool::queue().isEmpty(), "run under scripts/with-cups.sh, which provides the spooler and its queue");
    QVERIFY2(QPrinterInfo::availablePrinterNames().contains(CupsSpool::queue()),
             qPrintable(QPrinterInfo::availablePrinterNames().join(QStringLiteral(", "))));
    QVERIFY(m_dir.isValid());
    QVERIFY(m_app.startServer());
    QVERIFY(m_app.openWindow());
    m_app.window()->resize(1500, 980);
    QVERIFY(m_app.loginThroughScreen());
    auto *cards = ServiceRegistry::instance().find<CardController>();
    QVERIFY(cards);
    const std::optional<CardPrintDataModel> data = QCoro::waitFor(cards->fetchPrintData(1));
    QVERIFY(data);
    m_data = *data;
}

void TestPrintPreviewDialog::cleanup()
{
    if (m_app.currentRoute() == QString::fromLatin1(AppRoutes::CardPrintPreview))
        m_app.click(m_app.item(QStringLiteral("backButton")));
    QVERIFY(m_app.waitForRoute(QString::fromLatin1(AppRoutes::Home)));
}

CardPdfPreviewItem *TestPrintPreviewDialog::preview() const
{
    return qobject_cast<CardPdfPreviewItem *>(m_app.item(QStringLiteral("cardPreview")));
}

void TestPrintPreviewDialog::printsTheCardThroughTheDialog_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<bool>("namedAfterTheMember");
    QTest::addRow("title bar print button") << QStringLiteral("printButton") << true;
    QTest::addRow("preview's print action") << QStringLiteral("previewPrintAction") << false;
}

void TestPrintPreviewDialog::printsTheCardThroughTheDialog()
{
    QFETCH(QString, control);
    QFETCH(bool, namedAfterTheMember);

    AppRoutes::openCardPrintPreview({m_data, kCard, std::nullopt});
    QVERIFY(m_app.waitForItem(QStringLiteral("cardPrintPreviewScreen")));
    auto *controller = ServiceRegistry::instance().find<CardPrintPreviewController>();
    QVERIFY(controller);
    QVERIFY(QTest::qWaitFor([&] { return preview() && preview()->shownRevision() > 0 && !preview()->busy(); }, 20000));
    if (!controller->showBarcode()) {
        const int revision = preview()->shownRevision();
        m_app.click(m_app.item(QStringLiteral("barcodeOption")));
        QVERIFY(QTest::qWaitFor([&] { return preview()->shownRevision() > revision && !preview()->busy(); }, 20000));
    }
    QVERIFY(controller->showBarcode());
    TESSEL_VERIFY_CONTROLS_NAMED(m_app.window());

    QTRY_VERIFY_WITH_TIMEOUT(CupsSpool::idle(), 60000);
    const QStringList before = CupsSpool::spooledPdfs();
    const int jobsBefore = CupsSpool::jobCount();
    QSignalSpy toasts(&ToastCenter::instance(), &ToastCenter::toastRequested);

    m_app.click(m_app.item(control));
    QPrintDialog *dialog = nullptr;
    QVERIFY(QTest::qWaitFor([&] { return (dialog = qobject_cast<QPrintDialog *>(QApplication::activeModalWidget())); },
                            20000));
    QCOMPARE(dialog->windowModality(), Qt::WindowModal);
    QCOMPARE(dialog->windowHandle()->transientParent(), static_cast<QWindow *>(m_app.window()));
    // It speaks Arabic like the rest of the program: its buttons too, not Qt's English.
    auto *buttons = dialog->findChild<QDialogButtonBox *>();
    QVERIFY(buttons);
    for (QAbstractButton *button : buttons->buttons()) {
        const QString text = button->text();
        QVERIFY2(std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.script() == QChar::Script_Arabic; }),
                 qPrintable(text));
    }
    // The admin picks the card printer's queue and prints.
    auto *printers = dialog->findChild<QComboBox *>(QStringLiteral("printers"));
    QVERIFY(printers);
    const int index = printers->findText(CupsSpool::queue());
    QVERIFY2(index >= 0, qPrintable(CupsSpool::queue()));
    printers->setCurrentIndex(index);
    dialog->grab().save(QStringLiteral(TESSEL_ARTIFACTS_DIR "/print_preview_dialog_queue_%1.png").arg(control));
    QMetaObject::invokeMethod(dialog, "accept");
    QTRY_VERIFY(!QApplication::activeModalWidget());

    QTRY_VERIFY_WITH_TIMEOUT(CupsSpool::spooledPdfs().size() > before.size() && CupsSpool::idle(), 120000);
    QCOMPARE(CupsSpool::jobCount(), jobsBefore + 1);
    QCOMPARE(toasts.count(), 0);
    const QStringList added = CupsSpool::spooledSince(before);
    QCOMPARE(added.size(), 1);
    const QString spooled = CupsSpool::spoolDir().filePath(added.first());
    QFile::remove(QStringLiteral(TESSEL_ARTIFACTS_DIR "/spooled-from-dialog-%1.pdf").arg(control));
    QFile::copy(spooled, QStringLiteral(TESSEL_ARTIFACTS_DIR "/spooled-from-dialog-%1.pdf").arg(control));
    // cups-pdf names the file after the job: the member's card, or the preview's "Document".
    if (namedAfterTheMember)
        QVERIFY2(added.first().contains(QStringLiteral("_card")), qPrintable(added.first()));
    else
        QVERIFY2(added.first().startsWith(QStringLiteral("Document")), qPrintable(added.first()));

    // The page is the card, not the queue's paper; the barcode scans at 600 dpi, and the photo is
    // in the document.
    CupsSpool::checkSpooledCard(spooled, m_dir.filePath(control), QStringLiteral("CODE-128:") + kCard);
}

int main(int argc, char *argv[])
{
    CupsSpool::reexecUnderSpooler(argc, argv);
    prepareScreenTestEnvironment();
    QApplication application(argc, argv);
    TestPrintPreviewDialog test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_print_preview_dialog.moc"
