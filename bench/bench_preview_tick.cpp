// From a tick in the print preview's options to the new card on screen, in the real program
// window on the server stand-in: the click on a name part's box, the controller's new document,
// the page rendered at 1000 px, and the frame that shows it swapped to the screen. Each step also
// reports where the time went:
//   document  click until the controller has the new PDF
//   picture   click until the page picture is ready for the screen
//   frame     click until the frame holding it is swapped (the figure that counts)
// The barcode is switched on, so every step also reads it back from the picture (on a worker,
// beside the frame).
//
// Run under a display (scripts/test.sh's Xvfb, or xvfb-run) with a keyring, like the screen tests:
//   dbus-run-session -- bash scripts/with-keyring.sh xvfb-run -a -s "-screen 0 1600x1000x24" \
//       build/bench/bench_preview_tick [steps]
#include "app/app_routes.h"
#include "controllers/card_controller.h"
#include "controllers/card_print_preview_controller.h"
#include "framework/navigator.h"
#include "framework/service_registry.h"
#include "items/card_pdf_preview_item.h"
#include "printout/card_print_job.h"
#include "support/app_harness.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QQuickWindow>
#include <QTest>
#include <QThread>

#include <QCoroTask>

#include <time.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

constexpr int kWarmUp = 5;
constexpr int kDefaultSteps = 60;

struct Figures
{
    double median = 0;
    double p90 = 0;
    double max = 0;
};

Figures summarise(std::vector<double> ms)
{
    std::sort(ms.begin(), ms.end());
    const auto at = [&](double q) { return ms[std::min(ms.size() - 1, size_t(q * double(ms.size())))]; };
    return {at(0.5), at(0.9), ms.back()};
}

void print(const char *what, const Figures &f)
{
    std::printf("  %-9s median %6.1f ms   p90 %6.1f ms   max %6.1f ms\n", what, f.median, f.p90, f.max);
}

// Processor time, to tell work apart from waiting for the processor: this machine's two cores are
// often shared with other jobs, and wall-clock figures then grow with their load.
double cpuMs(clockid_t clock)
{
    timespec t{};
    clock_gettime(clock, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

double loadAverage()
{
    double load[1] = {0};
    return getloadavg(load, 1) == 1 ? load[0] : -1;
}

using Clock = std::chrono::steady_clock;
double msSince(Clock::time_point start, Clock::time_point end)
{
    return std::chrono::duration<double, std::milli>(end - start).count();
}

} // namespace

int main(int argc, char *argv[])
{
    prepareScreenTestEnvironment();
    QApplication application(argc, argv);
    const int steps = argc > 1 ? std::max(10, atoi(argv[1])) : kDefaultSteps;

    AppHarness app;
    DevServerProcess::Options options;
    options.seed = 20;
    if (!app.startServer(options) || !app.openWindow()) {
        std::fprintf(stderr, "could not start the server stand-in or the window\n");
        return 1;
    }
    app.window()->resize(1500, 980);
    if (!app.loginThroughScreen()) {
        std::fprintf(stderr, "could not log in\n");
        return 1;
    }

    auto *cards = ServiceRegistry::instance().find<CardController>();
    const std::optional<CardPrintDataModel> data = QCoro::waitFor(cards->fetchPrintData(1));
    if (!data) {
        std::fprintf(stderr, "no print data\n");
        return 1;
    }
    AppRoutes::openCardPrintPreview({*data, QStringLiteral("4100123456"), std::nullopt});
    auto *page = qobject_cast<CardPdfPreviewItem *>(app.waitForItem(QStringLiteral("cardPreview"), 20000));
    auto *controller = ServiceRegistry::instance().find<CardPrintPreviewController>();
    if (!page || !controller || !QTest::qWaitFor([&] { return page->shownRevision() > 0 && !page->busy(); }, 20000)) {
        std::fprintf(stderr, "the preview did not show a page\n");
        return 1;
    }
    controller->toggleBarcode(true);
    if (!QTest::qWaitFor([&] { return page->shownRevision() == controller->document().revision() && !page->busy(); }, 20000)) {
        std::fprintf(stderr, "the preview did not show the card with its barcode\n");
        return 1;
    }

    QQuickWindow *window = app.window();
    // A page at rest draws nothing: frames while idle would compete with every tick for the
    // processor (and burn it for nothing the rest of the time).
    int idleFrames = 0;
    {
        QTest::qWait(1000); // the barcode box's tick animation ends
        const auto counting = QObject::connect(window, &QQuickWindow::frameSwapped, page, [&] { ++idleFrames; });
        QTest::qWait(1000);
        QObject::disconnect(counting);
    }
    // The revision whose picture the scene graph took at the last sync, and when the frame that
    // drew it was swapped. Both are written on the render thread.
    std::atomic<int> syncedRevision{0};
    std::atomic<int> swappedRevision{0};
    std::atomic<Clock::rep> swappedAt{0};
    QObject::connect(
        window, &QQuickWindow::afterSynchronizing, page,
        [&] { syncedRevision = page->shownRevision(); }, Qt::DirectConnection);
    QObject::connect(
        window, &QQuickWindow::frameSwapped, page,
        [&] {
            const int revision = syncedRevision.load();
            if (revision != swappedRevision.load()) {
                swappedAt = Clock::now().time_since_epoch().count();
                swappedRevision = revision;
            }
        },
        Qt::DirectConnection);

    Clock::time_point clicked;
    Clock::time_point documentAt;
    Clock::time_point pictureAt;
    QObject::connect(&controller->document(), &CardPrintPreviewDocument::pdfChanged, page, [&] { documentAt = Clock::now(); });
    QObject::connect(page, &CardPdfPreviewItem::shownChanged, page, [&] { pictureAt = Clock::now(); });


    QQuickItem *box = app.item(QStringLiteral("namePart0"));
    const QPoint centre = box->mapToScene(QPointF(box->width() / 2, box->height() / 2)).toPoint();
    const qreal pageWidth = page->pageRect().width();

    std::vector<double> document;
    std::vector<double> picture;
    std::vector<double> frame;
    std::vector<double> frameCpu;
    for (int i = 0; i < kWarmUp + steps; ++i) {
        const int before = controller->document().revision();
        const double cpuBefore = cpuMs(CLOCK_PROCESS_CPUTIME_ID);
        clicked = Clock::now();
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centre);
        const bool done = QTest::qWaitFor(
            [&] {
                const int revision = controller->document().revision();
                return revision > before && page->shownRevision() == revision && swappedRevision.load() == revision;
            },
            10000);
        if (!done) {
            std::fprintf(stderr, "step %d: the new page was not drawn\n", i);
            return 1;
        }
        const double cpuSpent = cpuMs(CLOCK_PROCESS_CPUTIME_ID) - cpuBefore;
        if (i < kWarmUp)
            continue;
        frameCpu.push_back(cpuSpent);
        document.push_back(msSince(clicked, documentAt));
        picture.push_back(msSince(clicked, pictureAt));
        frame.push_back(msSince(clicked, Clock::time_point(Clock::duration(swappedAt.load()))));
        // The admin's next tick comes after he has looked at the card.
        QTest::qWait(30);
    }

    std::printf("Tick in the options to the new card on screen, page %.0f px wide at device pixel ratio %.1f "
                "(%d x %d px), barcode on, %d steps:\n",
                pageWidth, window->effectiveDevicePixelRatio(), page->shownPixels().width(),
                page->shownPixels().height(), steps);
    std::printf("  frames drawn in an idle second before: %d\n", idleFrames);
    print("document", summarise(document));
    print("picture", summarise(picture));
    print("frame", summarise(frame));
    // All threads' processor time for the step (the barcode read runs beside the frame, so this
    // is more than the step costs an idle machine, never less).
    print("cpu", summarise(frameCpu));
    std::printf("  load average at the end: %.1f on %d cores\n", loadAverage(), QThread::idealThreadCount());

    // The worker's two parts, one after the other on this thread with the window idle, for the
    // same document: what a step costs without the scene graph competing for the processor.
    std::vector<double> render;
    std::vector<double> renderCpu;
    std::vector<double> decode;
    const QSize pixels = page->shownPixels();
    for (int i = 0; i < 30; ++i) {
        QElapsedTimer timer;
        timer.start();
        const double cpuBefore = cpuMs(CLOCK_THREAD_CPUTIME_ID);
        const QImage image = CardPdfPreviewItem::renderPicture(controller->document().pdf(), pixels);
        render.push_back(double(timer.nsecsElapsed()) / 1e6);
        renderCpu.push_back(cpuMs(CLOCK_THREAD_CPUTIME_ID) - cpuBefore);
        timer.restart();
        const QStringList read = decodeCardPicture(image, controller->document().layout());
        decode.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::printf("The picture's parts alone:\n");
    print("render", summarise(render));
    print("  its cpu", summarise(renderCpu));
    print("barcode", summarise(decode));
    return 0;
}
