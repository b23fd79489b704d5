// Cost of the photo picker's work off the interface thread for a typical phone photo
// (4000 x 3000): reading the file, and rendering the square crop and encoding it as PNG when the
// admin approves. Both run in a worker while the window stays responsive; this says how long the
// admin waits and how many bytes the upload then carries.
#include "controllers/pick_image.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImageWriter>
#include <QPainter>
#include <QRadialGradient>
#include <QTemporaryDir>

namespace {

// Smooth shading with some detail, closer to a photo than a flat colour, which would compress
// to nothing.
QImage photoLike(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    QRadialGradient gradient(width * 0.4, height * 0.4, width * 0.7);
    gradient.setColorAt(0, QColor(240, 210, 180));
    gradient.setColorAt(1, QColor(40, 60, 90));
    painter.fillRect(image.rect(), gradient);
    for (int y = 0; y < height; y += 3)
        for (int x = (y * 7) % 5; x < width; x += 5)
            image.setPixel(x, y, image.pixel(x, y) ^ 0x030507);
    return image;
}

const QImage &photo()
{
    static const QImage image = photoLike(4000, 3000);
    return image;
}

void BM_LoadJpeg(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("photo.jpg"));
    QImageWriter writer(path, "jpeg");
    writer.setQuality(90);
    writer.write(photo());
    for (auto _ : state) {
        const PhotoCrop::LoadedImage loaded = PhotoCrop::loadImage(path);
        benchmark::DoNotOptimize(loaded.image.constBits());
    }
}
BENCHMARK(BM_LoadJpeg)->Unit(benchmark::kMillisecond);

void BM_RenderAndEncode(benchmark::State &state)
{
    const int turns = int(state.range(0));
    qint64 bytes = 0;
    for (auto _ : state) {
        const QByteArray png = PhotoCrop::encodePng(PhotoCrop::render(photo(), turns, 1.0, QPointF(0.05, -0.02)));
        bytes = png.size();
        benchmark::DoNotOptimize(png.constData());
    }
    state.counters["png_bytes"] = double(bytes);
}
BENCHMARK(BM_RenderAndEncode)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
