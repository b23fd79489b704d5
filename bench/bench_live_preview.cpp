// Time per slider step in the layout editor, from the value change to the preview redrawn: the
// controller applies the new value, stores it and announces it; the preview item takes the new
// layout, prepares its frame and paints it into an image (QQuickPaintedItem::paint into a QImage
// stands in for the window's texture). Each step moves the photo's top by one slider stop, back
// and forth, like a drag.
//
// - sketch: the whole step on the user-interface thread.
// - real card: the sample card's PDF is written and rendered back with QtPdf on a worker; the
//   figure is the wait from the change until the new card is painted (each step waits for its
//   card), and separately the time the user-interface thread itself spends per step.
//
// The store no longer forces a flush on every change: QSettings takes the value at once and
// writes the file back from the event loop. That write-back is timed on its own after each step
// ("written back"), as the event loop pays it between two steps of a drag. It is measured in two
// places: a file on the build's disk and the same file on tmpfs (/dev/shm), closer to the
// registry the program uses on Windows.
//
// Prints per-step median, 95th percentile and maximum in milliseconds. A drag at 60 steps per
// second needs the sketch's median under 8 ms. Run: build/bench/bench_live_preview
#include "controllers/print_settings_controller.h"
#include "core/storage/settings_store.h"
#include "framework/toast_center.h"
#include "items/live_card_preview_item.h"
#include "printing/layout_editor_rows.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

constexpr int kWarmUp = 10;
constexpr int kSketchSteps = 400;
constexpr int kRealSteps = 60;

struct Figures
{
    double median = 0;
    double p95 = 0;
    double max = 0;
};

Figures summarise(std::vector<double> ms)
{
    std::sort(ms.begin(), ms.end());
    return {ms[ms.size() / 2], ms[std::min(ms.size() - 1, ms.size() * 95 / 100)], ms.back()};
}

struct Result
{
    Figures step;      // change to preview painted
    Figures uiOnly;    // of that, time on the user-interface thread
    Figures writeBack; // the store's file written back after the step
};

Result measure(PrintSettingsController &controller, bool realView, double pixelRatio, int steps)
{
    LiveCardPreviewItem item;
    // The panel is 340 px wide with a 16 px margin; a typical window leaves it about 560 px high.
    item.setSize({kPreviewPanelWidthPx - 2 * kPreviewPanelMarginPx, 560});
    item.setRealRendering(realView);
    item.setRenderScale(pixelRatio);
    item.setLanguage(controller.previewLanguage());
    item.setSettings(controller.settings());
    QObject::connect(&controller, &PrintSettingsController::settingsChanged, &item,
                     [&] { item.setSettings(controller.settings()); });

    QImage frame(QSize(int(item.width() * pixelRatio), int(item.height() * pixelRatio)),
                 QImage::Format_ARGB32_Premultiplied);
    frame.setDevicePixelRatio(pixelRatio);
    const auto paint = [&] {
        frame.fill(Qt::transparent);
        QPainter painter(&frame);
        item.paint(&painter);
    };
    const auto waitForCard = [&] {
        QEventLoop loop;
        QObject::connect(&item, &LiveCardPreviewItem::realCardRendered, &loop, &QEventLoop::quit);
        QTimer::singleShot(30'000, &loop, &QEventLoop::quit);
        loop.exec();
    };
    if (realView) {
        item.prepareFrame();
        waitForCard();
    }

    const LayoutSettingRow row = *layoutSettingRow(QStringLiteral("photoTopCm"));
    std::vector<double> total, ui, writeBack;
    int stop = int(std::round((controller.settings().photoTopCm - row.min) / row.step()));
    int direction = 1;
    controller.beginChange();
    for (int i = 0; i < kWarmUp + steps; ++i) {
        if (stop + direction < 0 || stop + direction > row.divisions())
            direction = -direction;
        stop += direction;
        QElapsedTimer timer;
        timer.start();
        controller.updateSettings(settingChange(row, sliderValue(row, sliderStop(row, stop))));
        item.prepareFrame();
        double uiMs = double(timer.nsecsElapsed()) / 1e6;
        if (realView) {
            waitForCard();
            QElapsedTimer paintTimer;
            paintTimer.start();
            paint();
            uiMs += double(paintTimer.nsecsElapsed()) / 1e6;
        } else {
            paint();
            uiMs = double(timer.nsecsElapsed()) / 1e6;
        }
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        QElapsedTimer syncTimer;
        syncTimer.start();
        SettingsStore::instance().sync();
        const double syncMs = double(syncTimer.nsecsElapsed()) / 1e6;
        if (i >= kWarmUp) {
            total.push_back(ms);
            ui.push_back(uiMs);
            writeBack.push_back(syncMs);
        }
    }
    controller.endChange();
    if (realView && !item.renderError().isEmpty())
        std::fprintf(stderr, "real view failed: %s\n", qPrintable(item.renderError()));
    QObject::disconnect(&controller, nullptr, &item, nullptr);
    return {summarise(total), summarise(ui), summarise(writeBack)};
}

void report(const char *what, const Figures &f)
{
    std::printf("%-52s %9.2f %9.2f %9.2f\n", what, f.median, f.p95, f.max);
}

void runWithStoreAt(const QString &iniPath, const char *storeName)
{
    SettingsStore::useFile(iniPath);
    PrintSettingsController controller(SettingsStore::instance(), ToastCenter::instance());
    controller.onInit();
    controller.updateSettings({{QStringLiteral("showBarcode"), true}});

    std::printf("\nsettings store: %s\n", storeName);
    std::printf("%-52s %9s %9s %9s\n", "slider step to preview painted", "median", "p95", "max");
    char line[160];
    for (const double ratio : {1.0, 2.0}) {
        const Result sketch = measure(controller, false, ratio, kSketchSteps);
        std::snprintf(line, sizeof line, "sketch, pixel ratio %.0f (ms)", ratio);
        report(line, sketch.step);
        if (ratio == 1.0)
            report("settings file written back after a step (ms)", sketch.writeBack);
    }
    for (const double ratio : {1.0, 2.0}) {
        const Result real = measure(controller, true, ratio, kRealSteps);
        std::snprintf(line, sizeof line, "real card, pixel ratio %.0f, until painted (ms)", ratio);
        report(line, real.step);
        std::snprintf(line, sizeof line, "real card, pixel ratio %.0f, user-interface thread (ms)", ratio);
        report(line, real.uiOnly);
    }
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_LOGGING_RULES", "tessel.*.debug=false");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);

    QTemporaryDir onDisk(QDir::currentPath() + QStringLiteral("/bench_live_preview-XXXXXX"));
    runWithStoreAt(onDisk.filePath(QStringLiteral("settings.ini")), "file on the build's disk");
    if (QDir(QStringLiteral("/dev/shm")).exists()) {
        QTemporaryDir inMemory(QStringLiteral("/dev/shm/bench_live_preview-XXXXXX"));
        runWithStoreAt(inMemory.filePath(QStringLiteral("settings.ini")), "file on tmpfs");
    }
    return 0;
}
