// Cost of one card document as the preview and the print path ask for it: the default layout,
// a 1 MB JPEG photo and the barcode on, through the card renderer (as the preview calls it) on the
// calling thread (the document is made anew every time; the photo's check is remembered for the
// same bytes). Also the photo check alone and the command-line renderer as a whole process.
#include "controllers/print_settings_controller.h"
#include "core/storage/settings_store.h"
#include "framework/toast_center.h"
#include "printing/jpeg_reading.h"
#include "printing/photo_check.h"
#include "support/card_render.h"

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <QCoroTask>

namespace {

// A photo like a phone camera's: busy enough that JPEG at quality 92 lands near 1 MB.
QByteArray megabyteJpeg()
{
    static const QByteArray bytes = [] {
        QImage image(1500, 2000, QImage::Format_RGB32);
        QRandomGenerator random(42);
        for (int y = 0; y < image.height(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                const int noise = int(random.bounded(48));
                line[x] = qRgb((x / 6 + noise) & 255, (y / 8 + noise) & 255, ((x + y) / 10 + noise) & 255);
            }
        }
        QByteArray data;
        for (int quality = 92; quality > 10; quality -= 4) {
            data.clear();
            QBuffer buffer(&data);
            buffer.open(QIODevice::WriteOnly);
            QImageWriter writer(&buffer, "jpeg");
            writer.setQuality(quality);
            writer.write(image);
            if (data.size() <= 1'100'000)
                break;
        }
        return data;
    }();
    return bytes;
}

CardPrintData sampleData()
{
    CardPrintData data;
    data.fName = QStringLiteral("Zafir");
    data.renewalDate = QStringLiteral("2026-05-31");
    data.power = 5;
    data.defaultGroupEn = QStringLiteral("Main");
    data.categoryGroupEn = QStringLiteral("Men");
    data.membershipGroupEn = QStringLiteral("Gold");
    data.photoBytes = megabyteJpeg();
    return data;
}

PrintSettingsController &controller()
{
    static QTemporaryDir dir;
    static PrintSettingsController *instance = [] {
        SettingsStore::useFile(dir.filePath(QStringLiteral("settings.ini")));
        auto *c = new PrintSettingsController(SettingsStore::instance(), ToastCenter::instance());
        c->onInit();
        return c;
    }();
    return *instance;
}

void BM_renderCard(benchmark::State &state)
{
    PrintSettingsController &c = controller();
    const CardPrintData data = sampleData();
    qint64 size = 0;
    for (auto _ : state) {
        const QByteArray pdf = renderCard(c, QStringLiteral("1234567890"), data, true);
        size = pdf.size();
        benchmark::DoNotOptimize(pdf.constData());
    }
    state.counters["pdf_bytes"] = double(size);
    state.counters["photo_bytes"] = double(data.photoBytes.size());
}
BENCHMARK(BM_renderCard)->Unit(benchmark::kMillisecond)->Repetitions(10)->ReportAggregatesOnly(true);

// The structural check a photo gets the first time its bytes are seen (markers to the end, no
// pixel decoded); later cards with the same bytes reuse its result.
void BM_inspectPhoto(benchmark::State &state)
{
    const QByteArray photo = megabyteJpeg();
    for (auto _ : state) {
        const PhotoInspection inspection = inspectPhoto(photo);
        benchmark::DoNotOptimize(inspection.verdict);
    }
}
BENCHMARK(BM_inspectPhoto)->Unit(benchmark::kMicrosecond)->Repetitions(10)->ReportAggregatesOnly(true);

// The full decode a photo gets once when it arrives (on a worker, before the first card): the
// JPEG read at an eighth of its size, every byte of its data decoded, the pixels thrown away.
void BM_verifyPhoto(benchmark::State &state)
{
    const QByteArray photo = megabyteJpeg();
    for (auto _ : state) {
        const JpegReading::Outcome verdict = JpegReading::verify(photo);
        benchmark::DoNotOptimize(verdict.ok);
    }
}
BENCHMARK(BM_verifyPhoto)->Unit(benchmark::kMillisecond)->Repetitions(10)->ReportAggregatesOnly(true);

// The renderer as a process: start-up, font loading, generation and writing the file.
void BM_cardToolProcess(benchmark::State &state)
{
    static QTemporaryDir dir;
    const QString photo = dir.filePath(QStringLiteral("photo.jpg"));
    const QString data = dir.filePath(QStringLiteral("data.json"));
    const QString out = dir.filePath(QStringLiteral("out.pdf"));
    {
        QFile f(photo);
        f.open(QIODevice::WriteOnly);
        f.write(megabyteJpeg());
        QFile d(data);
        d.open(QIODevice::WriteOnly);
        d.write(R"({"user_id":7,"f_name":"Zafir","s_name":"Qandil","power":5,"renewal_date":"2026-05-31",
                    "group_hierarchy":[{"name":"Main","type":"default"},{"name":"Men","type":"category"},
                    {"name":"Gold","type":"membership"}]})");
    }
    const QStringList arguments{QStringLiteral("--print-data"), data, QStringLiteral("--photo"), photo,
                                QStringLiteral("--card-number"), QStringLiteral("1234567890"),
                                QStringLiteral("--barcode"), QStringLiteral("-o"), out};
    for (auto _ : state) {
        QProcess process;
        process.start(QStringLiteral(TESSEL_CARD_TOOL_PATH), arguments);
        if (!process.waitForFinished(30'000) || process.exitCode() != 0) {
            state.SkipWithError("tesseladmin-card failed");
            break;
        }
    }
    state.counters["pdf_bytes"] = double(QFile(out).size());
}
BENCHMARK(BM_cardToolProcess)->Unit(benchmark::kMillisecond)->Repetitions(5)->Iterations(3)->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_LOGGING_RULES", "tessel.*.debug=false");
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
