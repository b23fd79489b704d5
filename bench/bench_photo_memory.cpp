// Peak memory of what an office really picks, measured rather than asserted: a 12-megapixel
// phone photo (4000 x 3000 JPEG) picked, cropped and encoded by the photo picker, the
// decompression bomb (a small PNG declaring 12000 x 12000) refused by it, and tesseladmin-card
// given each as the member's photo. Prints the peak resident memory (VmHWM, MiB) of each step
// and the time it took; run by hand: build/bench/bench_photo_memory.
#include "controllers/pick_image.h"
#include "support/image_bytes.h"
#include "support/resident_memory.h"

#include <QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageWriter>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <sys/resource.h>
#include <sys/wait.h>

#include <cstdio>

namespace {

double mebibytes(qint64 bytes)
{
    return double(bytes) / (1024 * 1024);
}

void report(const char *step, double ms)
{
    std::printf("%-58s peak %6.0f MiB   now %6.0f MiB   %7.0f ms\n", step, mebibytes(peakResidentBytes()), mebibytes(residentBytes()), ms);
    std::fflush(stdout);
}

// The phone photo is made in a process of its own, so that its 48 MB of pixels are not counted.
int makePhoto(const QString &path)
{
    QImage photo(4000, 3000, QImage::Format_RGB32);
    for (int y = 0; y < photo.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(photo.scanLine(y));
        // Red and green are slow ramps, red from 40 to 219 across the width, while the XOR makes
        // blue jump between neighbouring pixels, so the JPEG has detail to encode.
        for (int x = 0; x < photo.width(); ++x)
            line[x] = qRgb(40 + (x * 180) / 4000, 60 + (y * 150) / 3000, ((x * 13) ^ (y * 7)) & 0xFF);
    }
    QImageWriter writer(path, "jpeg");
    writer.setQuality(90);
    // This becomes the exit status of the child process, which the parent checks before it goes
    // on.
    return writer.write(photo) ? 0 : 1;
}

// tesseladmin-card with `photo`: its exit status and its peak resident memory.
void runCardTool(const char *step, const QTemporaryDir &dir, const QString &photo)
{
    QFile data(dir.filePath(QStringLiteral("data.json")));
    data.open(QIODevice::WriteOnly);
    data.write(R"({"user_id": 7, "f_name": "Zafir", "s_name": "Noor", "power": 5, "renewal_date": "2026-05-31",
                   "cards": [{"id": 1, "card_number": "1234567890", "status": "active"}]})");
    // Closed before the fork, so that the JSON is on disk when the tool opens it.
    data.close();
    QElapsedTimer timer;
    timer.start();
    const pid_t child = fork();
    if (child == 0) {
        const QByteArray tool = QByteArrayLiteral(TESSEL_CARD_TOOL_PATH);
        const QByteArray dataPath = data.fileName().toLocal8Bit();
        const QByteArray photoPath = photo.toLocal8Bit();
        const QByteArray out = dir.filePath(QStringLiteral("card.pdf")).toLocal8Bit();
        // Keeps the tool's own messages out of the printed table.
        std::freopen("/dev/null", "w", stderr);
        execl(tool.constData(), tool.constData(), "--print-data", dataPath.constData(), "--photo",
              photoPath.constData(), "--card-number", "1234567890", "--barcode", "-o", out.constData(), nullptr);
        // Reached only when execl fails. _exit skips the destructors and exit handlers copied from
        // the parent, and 127 is the shell's customary status for a command that could not be run.
        _exit(127);
    }
    int status = 0;
    struct rusage usage{};
    // wait4 returns the usage of this one child, whereas getrusage for children would give the
    // largest among those already collected, the photo maker included. Linux counts ru_maxrss in
    // KiB, hence the division by 1024 below.
    wait4(child, &status, 0, &usage);
    std::printf("%-58s peak %6.0f MiB   exit %d             %7lld ms\n", step, double(usage.ru_maxrss) / 1024,
                WIFEXITED(status) ? WEXITSTATUS(status) : -1, timer.elapsed());
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 3 && qstrcmp(argv[1], "--make-photo") == 0)
        return makePhoto(QString::fromLocal8Bit(argv[2]));
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QTemporaryDir dir;
    const QString phone = dir.filePath(QStringLiteral("IMG_0412.jpg"));
    if (QProcess::execute(QCoreApplication::applicationFilePath(), {QStringLiteral("--make-photo"), phone}) != 0)
        return 1;
    const QString bomb = dir.filePath(QStringLiteral("bomb.png"));
    {
        QFile file(bomb);
        file.open(QIODevice::WriteOnly);
        file.write(pngDeclaring(12000, 12000, QByteArray(64, 'x')));
    }
    std::printf("phone photo: %lld bytes; bomb: %lld bytes\n", QFileInfo(phone).size(), QFileInfo(bomb).size());

    resetPeakResident();
    report("start (offscreen application)", 0);
    PickImage picker;
    QElapsedTimer timer;

    resetPeakResident();
    timer.start();
    const bool bombTaken = QCoro::waitFor(picker.load(QUrl::fromLocalFile(bomb)));
    report(bombTaken ? "bomb PNG 12000 x 12000: TAKEN" : "bomb PNG 12000 x 12000 refused by the picker", timer.elapsed());

    resetPeakResident();
    timer.restart();
    if (!QCoro::waitFor(picker.load(QUrl::fromLocalFile(phone))))
        return 1;
    report("phone photo 4000 x 3000 picked (decoded once, preview made)", timer.elapsed());

    resetPeakResident();
    timer.restart();
    QSignalSpy cropped(&picker, &PickImage::cropped);
    picker.approve();
    if (cropped.isEmpty() && !cropped.wait(60000))
        return 1;
    const QImage square = QImage::fromData(cropped.first().first().toByteArray(), "PNG");
    report(qPrintable(QStringLiteral("approved: %1 x %2 PNG of %3 bytes")
                          .arg(square.width())
                          .arg(square.height())
                          .arg(cropped.first().first().toByteArray().size())),
           timer.elapsed());

    runCardTool("tesseladmin-card with the bomb PNG as the photo", dir, bomb);
    runCardTool("tesseladmin-card with the phone photo", dir, phone);
    return 0;
}
