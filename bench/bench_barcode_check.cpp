// Cost of the barcode read-back that every print pays before the job is sent (the barcode's
// region of the card rendered at the chosen printer's resolution, decoded with zbar; on a worker
// thread), against rendering the whole page at that resolution, and of reading the barcode from
// the preview pane's own 1000 px picture.
#include "controllers/print_settings_controller.h"
#include "core/storage/settings_store.h"
#include "framework/toast_center.h"
#include "pictures/barcode_check.h"
#include "printout/card_print_job.h"
#include "support/card_render.h"
#include "support/image_bytes.h"

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QPdfDocument>
#include <QTemporaryDir>

#include <QCoroTask>

namespace {

QByteArray cardPdf()
{
    static const QByteArray pdf = [] {
        static QTemporaryDir dir;
        SettingsStore::useFile(dir.filePath(QStringLiteral("settings.ini")));
        static PrintSettingsController controller(SettingsStore::instance(), ToastCenter::instance());
        controller.onInit();
        CardPrintData data;
        data.fName = QStringLiteral("Zafir");
        data.renewalDate = QStringLiteral("2026-05-31");
        data.power = 5;
        data.defaultGroupEn = QStringLiteral("Main");
        data.photoBytes = plainPicture({600, 800}, QColor(200, 170, 120), "JPEG");
        return renderCard(controller, QStringLiteral("6221234567890"), data, true);
    }();
    return pdf;
}

// The printer's resolution in dots per inch: 300, 600 and 1200.
void BM_verifyRegion(benchmark::State &state)
{
    const QByteArray pdf = cardPdf();
    const int dpi = int(state.range(0));
    for (auto _ : state)
        verifyCardBarcode(pdf, PrintSettings{}, QStringLiteral("6221234567890"), dpi);
    const QImage region = renderBarcodeRegion(pdf, PrintSettings{}, dpi);
    state.counters["region_px"] = double(region.width()) * region.height();
}
BENCHMARK(BM_verifyRegion)->Arg(300)->Arg(600)->Arg(1200)->Unit(benchmark::kMillisecond)->Repetitions(10)->ReportAggregatesOnly(true);

void BM_renderAt600Dpi(benchmark::State &state)
{
    const QByteArray pdf = cardPdf();
    for (auto _ : state) {
        const QImage page = renderCardPage(pdf, 600);
        benchmark::DoNotOptimize(page.constBits());
    }
}
BENCHMARK(BM_renderAt600Dpi)->Unit(benchmark::kMillisecond)->Repetitions(10)->ReportAggregatesOnly(true);

void BM_decodePreview1000Px(benchmark::State &state)
{
    QBuffer buffer;
    buffer.setData(cardPdf());
    buffer.open(QIODevice::ReadOnly);
    QPdfDocument document;
    document.load(&buffer);
    const QImage preview = document.render(0, document.pagePointSize(0).scaled(1000, 1000, Qt::KeepAspectRatio).toSize());
    for (auto _ : state) {
        const QStringList texts = decodeCardPicture(preview, PrintSettings{});
        benchmark::DoNotOptimize(texts.size());
    }
}
BENCHMARK(BM_decodePreview1000Px)->Unit(benchmark::kMillisecond)->Repetitions(10)->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_LOGGING_RULES", "tessel.*.debug=false");
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
