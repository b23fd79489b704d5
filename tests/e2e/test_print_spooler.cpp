// A card printed through a real print spooler: the preview controller's print path, without a
// dialog, to a cups-pdf queue of a private cupsd (scripts/with-cups.sh), and the spooled PDF read
// back with poppler and zbarimg. A card whose barcode would not scan never reaches the queue.
//
// Run outside scripts/with-cups.sh, the test starts itself again under it.
#include "controllers/card_print_preview_controller.h"
#include "controllers/print_settings_controller.h"
#include "core/network/api_client.h"
#include "core/storage/settings_store.h"
#include "framework/toast_center.h"
#include "printing/card_layout.h"
#include "printout/card_print_job.h"
#include "support/cups_spool.h"
#include "support/devserver_process.h"
#include "support/memory_store.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPrinterInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <QCoroTask>

#include <array>
#include <memory>

namespace {

using CupsSpool::queue;
using CupsSpool::spoolDir;
using CupsSpool::spooledPdfs;
using CupsSpool::jobCount;

bool spoolerIdle()
{
    return CupsSpool::idle();
}

// The mean colour of a rectangle, per channel.
std::array<double, 3> meanColour(const QImage &image, const QRect &rect)
{
    std::array<double, 3> sum{0, 0, 0};
    int n = 0;
    // QRect's bottom() and right() are the last row and column inside it, hence <= in both loops.
    // The rectangle must lie within the image, because pixel() is given no bounds check here.
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) {
            const QRgb p = image.pixel(x, y);
            sum[0] += qRed(p);
            sum[1] += qGreen(p);
            sum[2] += qBlue(p);
            ++n;
        }
    }
    // An empty rectangle leaves n at 0; dividing by at least 1 then gives 0, 0, 0 instead of a
    // division by zero.
    for (double &s : sum)
        s /= std::max(1, n);
    return sum;
}

// QFile::copy refuses to overwrite, so the artifact of an earlier run is removed first. Neither
// result is checked: the copy is for looking at afterwards and does not decide the test.
void keepArtifact(const QString &path, const QString &name)
{
    const QString target = QStringLiteral(TESSEL_ARTIFACTS_DIR "/") + name;
    QFile::remove(target);
    QFile::copy(path, target);
}

// Flattens a rendering onto opaque paper, so that transparent pixels count as white when colours
// are averaged. The temporary painter ends with its statement, before the image is returned.
QImage onWhite(const QImage &image)
{
    QImage paper(image.size(), QImage::Format_RGB32);
    paper.fill(Qt::white);
    QPainter(&paper).drawImage(0, 0, image);
    return paper;
}

} // namespace

// The server, the token store and the API client are set up once and shared by both tests, while
// the settings controller is rebuilt for each. Members are destroyed in reverse order, so the
// client goes before the server process it talks to. A preview controller is given references to
// the client and the settings, so each test keeps it as a local, gone before cleanup() resets the
// settings.
class TestPrintSpooler : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void cardReachesTheQueueAsTheCard();
    void unreadableBarcodeNeverReachesTheQueue();

private:
    std::unique_ptr<CardPrintPreviewController> preview(CardPrintDataModel data, const QString &cardNumber);
    CardPrintDataModel member(qint64 id);

    QTemporaryDir m_dir;
    DevServerProcess m_server;
    std::shared_ptr<MemoryStore> m_store;
    std::unique_ptr<ApiClient> m_api;
    std::unique_ptr<PrintSettingsController> m_settings;
};

void TestPrintSpooler::initTestCase()
{
    // A failed check in initTestCase() keeps QtTest from running the test functions, so a missing
    // spooler shows up here with its reason and not as a time-out later.
    QVERIFY2(!queue().isEmpty() && !qEnvironmentVariable("CUPS_SERVER").isEmpty(),
             "run under scripts/with-cups.sh, which provides the spooler and its queue");
    QVERIFY2(QPrinterInfo::availablePrinterNames().contains(queue()),
             qPrintable(QStringLiteral("the queue %1 is not among the printers Qt sees: %2")
                            .arg(queue(), QPrinterInfo::availablePrinterNames().join(QStringLiteral(", ")))));
    QVERIFY(m_dir.isValid());
    QVERIFY(m_server.start());
    m_store = std::make_shared<MemoryStore>();
    // The token is put in the store before the client is built on it and initialised.
    m_store->values.insert(QStringLiteral("access_token"), m_server.loginTokens(QStringLiteral("printer"), QStringLiteral("printer123")).first);
    m_api = std::make_unique<ApiClient>(m_store);
    ServerConfig config;
    config.apiBaseUrl = m_server.baseUrl();
    QCoro::waitFor(m_api->init(config));
}

void TestPrintSpooler::init()
{
    // The settings file is removed before the store is pointed at it, so the 1 cm barcode that one
    // test sets cannot carry over into another test or depend on their order.
    QFile::remove(m_dir.filePath(QStringLiteral("settings.ini")));
    SettingsStore::useFile(m_dir.filePath(QStringLiteral("settings.ini")));
    m_settings = std::make_unique<PrintSettingsController>(SettingsStore::instance(), ToastCenter::instance());
    m_settings->onInit();
    QVERIFY(m_settings->fontsLoaded());
}

void TestPrintSpooler::cleanup()
{
    m_settings.reset();
}

CardPrintDataModel TestPrintSpooler::member(qint64 id)
{
    // waitFor() runs an event loop until the reply is in, so callers get a finished model from a
    // plain function call.
    const ApiResponse response = QCoro::waitFor(m_api->client().get(QStringLiteral("/cards/print/%1").arg(id)));
    return CardPrintDataModel::fromJson(response.data.toObject());
}

std::unique_ptr<CardPrintPreviewController> TestPrintSpooler::preview(CardPrintDataModel data, const QString &cardNumber)
{
    auto controller = std::make_unique<CardPrintPreviewController>(std::move(data), cardNumber, std::nullopt, *m_api,
                                                                   *m_settings, ToastCenter::instance());
    // The dialog's place is taken by the test's queue; everything before it is the program's.
    const QString printer = queue();
    controller->output().setJobSender([printer](QByteArray pdf, QString jobName, QSizeF pageSizePt, CardReadBack readBack) {
        return printCardOnPrinterTask(printer, std::move(pdf), std::move(jobName), pageSizePt, std::move(readBack));
    });
    controller->onInit();
    if (!QTest::qWaitFor([&] { return !controller->isLoading() && controller->document().revision() > 0; }, 20000))
        qWarning() << "the preview did not load";
    return controller;
}

void TestPrintSpooler::cardReachesTheQueueAsTheCard()
{
    const CardPrintDataModel data = member(1);
    const auto controller = preview(data, QStringLiteral("4100123456"));
    QVERIFY(controller->hasPhoto());
    const int revision = controller->document().revision();
    controller->toggleBarcode(true);
    QTRY_VERIFY(controller->document().revision() > revision);
    const QByteArray shown = controller->document().pdf();

    const QStringList before = spooledPdfs();
    const int jobsBefore = jobCount();
    QSignalSpy toasts(&ToastCenter::instance(), &ToastCenter::toastRequested);
    QCoro::waitFor(controller->output().printCard());
    QCOMPARE(toasts.count(), 0);

    QTRY_VERIFY_WITH_TIMEOUT(spooledPdfs().size() > before.size() && spoolerIdle(), 120000);
    QCOMPARE(jobCount(), jobsBefore + 1);
    const QStringList added = CupsSpool::spooledSince(before);
    QCOMPARE(added.size(), 1);
    const QString spooled = spoolDir().filePath(added.first());
    keepArtifact(spooled, QStringLiteral("spooled-card.pdf"));

    // The page is the card, its barcode scans from a 600 dpi rendering of what was spooled, and
    // the document holds the photo.
    const QString png = m_dir.filePath(QStringLiteral("spooled"));
    CupsSpool::checkSpooledCard(spooled, png, QStringLiteral("CODE-128:4100123456"));
    if (QTest::currentTestFailed())
        return;
    keepArtifact(png + QStringLiteral(".png"), QStringLiteral("spooled-card-600dpi.png"));

    // Where the card has the photo the spooled page shows what the preview shows.
    const QImage printed(png + QStringLiteral(".png"));
    const QImage expected = onWhite(renderCardPage(shown, 600));
    QVERIFY(!printed.isNull());
    QVERIFY2(std::abs(printed.width() - expected.width()) <= 2 && std::abs(printed.height() - expected.height()) <= 2,
             qPrintable(QStringLiteral("%1x%2 printed, %3x%4 expected")
                            .arg(printed.width()).arg(printed.height()).arg(expected.width()).arg(expected.height())));
    const double dotsPerCm = 600 / 2.54;
    const QRectF photoCm(8.585 - 0.66 - 2.22, 0.65, 2.22, 2.46);
    // The middle of the box, away from its edges.
    const QRect inner(QPointF((photoCm.left() + 0.3) * dotsPerCm, (photoCm.top() + 0.3) * dotsPerCm).toPoint(),
                      QPointF((photoCm.right() - 0.3) * dotsPerCm, (photoCm.bottom() - 0.3) * dotsPerCm).toPoint());
    const auto printedColour = meanColour(printed, inner);
    const auto expectedColour = meanColour(expected, inner);
    QVERIFY2(std::abs(expectedColour[0] - 255) + std::abs(expectedColour[1] - 255) + std::abs(expectedColour[2] - 255) > 60,
             "the member's photo is too close to white paper to tell it apart");
    for (int c = 0; c < 3; ++c)
        QVERIFY2(std::abs(printedColour[c] - expectedColour[c]) < 10,
                 qPrintable(QStringLiteral("photo area channel %1: printed %2, preview %3")
                                .arg(c).arg(printedColour[c]).arg(expectedColour[c])));
}

void TestPrintSpooler::unreadableBarcodeNeverReachesTheQueue()
{
    // The bars are read back at the queue's own resolution, whatever the layout's dpi says: an
    // 80-digit number in the narrowest barcode the editor allows (1 cm) leaves each bar under a
    // printer dot even at 1200 dpi.
    m_settings->updateSettings({{QStringLiteral("barcodeWidthCm"), 1.0}, {QStringLiteral("dpi"), 300},
                                {QStringLiteral("showBarcode"), true}});
    QCOMPARE(m_settings->settings().barcodeWidthCm, 1.0);
    CardPrintDataModel data = member(1);
    CardPrintItem card;
    card.cardNumber = QStringLiteral("6221234567890").repeated(6) + QStringLiteral("12");
    data.cards = {card};
    const auto controller = preview(data, card.cardNumber);
    QVERIFY(controller->hasPhoto());
    QVERIFY(controller->showBarcode());

    QTRY_VERIFY_WITH_TIMEOUT(spoolerIdle(), 60000);
    const QStringList before = spooledPdfs();
    const int jobsBefore = jobCount();
    QSignalSpy toasts(&ToastCenter::instance(), &ToastCenter::toastRequested);
    QCoro::waitFor(controller->output().printCard());

    QCOMPARE(toasts.count(), 1);
    QCOMPARE(toasts.at(0).at(0).toString(), QStringLiteral("خطأ"));
    QCOMPARE(toasts.at(0).at(1).toString(),
             QStringLiteral("الباركود غير مقروء: عدّل أبعاد الباركود في إعدادات الطباعة"));
    QCOMPARE(toasts.at(0).at(2).value<ToastCenter::Kind>(), ToastCenter::Kind::Failure);
    // Give a job that slipped through time to show, then look.
    QTest::qWait(2000);
    QCOMPARE(jobCount(), jobsBefore);
    QCOMPARE(spooledPdfs(), before);
}

int main(int argc, char *argv[])
{
    // Not under the spooler script: start again under it, with the same arguments.
    CupsSpool::reexecUnderSpooler(argc, argv);
    QApplication app(argc, argv);
    TestPrintSpooler test;
    // The number of failed tests becomes the exit code, so 0 means that all passed.
    return QTest::qExec(&test, argc, argv);
}

#include "test_print_spooler.moc"
