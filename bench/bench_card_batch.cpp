// A season's batch drawn in the process, as the batch screen prepares it: 200 members, each with
// a photo of his own (a 480 x 600 JPEG of a few dozen kilobytes, like a server's) and his own card
// number, the default layout with the barcode on. Per card: the job composed (makeCardPdfJob), its
// one-page PDF written (writeCardPdf, the photo checked the first time its bytes are seen) and its
// barcode read back at 600 dpi (verifyCardBarcode); the median, the slowest and the total of each.
// Then the same 200 jobs as one document (writeCardsPdf). Prints figures and asserts nothing; run
// by hand: build/bench/bench_card_batch [CARDS].
#include "data/models/print_settings_model.h"
#include "pictures/barcode_check.h"
#include "printing/asset_path.h"
#include "printing/card_document.h"
#include "printing/card_font.h"
#include "printout/card_print_job.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QRandomGenerator>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Busy enough to compress like a face rather than a flat colour; every member's differs.
QByteArray memberPhoto(quint32 seed)
{
    QImage image(480, 600, QImage::Format_RGB32);
    QRandomGenerator random(seed);
    const int tint = int(random.bounded(256));
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int noise = int(random.bounded(24));
            line[x] = qRgb((x / 3 + tint + noise) & 255, (y / 4 + noise) & 255, ((x + y) / 5 + tint / 2 + noise) & 255);
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(85);
    writer.write(image);
    return bytes;
}

CardPrintRequest memberRequest(int index, const QByteArray &photo)
{
    CardPrintRequest request;
    request.cardNumber = QStringLiteral("41%1").arg(1'000'000 + index, 8, 10, QLatin1Char('0'));
    request.printData.fName = QStringLiteral("Member%1").arg(index);
    request.printData.renewalDate = QStringLiteral("2026-05-31");
    request.printData.power = index % 20;
    request.printData.defaultGroupEn = QStringLiteral("Main");
    request.printData.categoryGroupEn = QStringLiteral("Men");
    request.printData.membershipGroupEn = QStringLiteral("Gold");
    request.printData.photoBytes = photo;
    request.showBarcode = true;
    request.selectedNames = {QStringLiteral("Qandil")};
    return request;
}

struct Figures
{
    std::vector<double> ms;

    void add(qint64 ns) { ms.push_back(double(ns) / 1e6); }

    void print(const char *step) const
    {
        std::vector<double> sorted = ms;
        std::sort(sorted.begin(), sorted.end());
        double total = 0;
        for (const double value : sorted)
            total += value;
        std::printf("%-44s %9.2f %9.2f %9.2f %10.1f\n", step, sorted[sorted.size() / 2],
                    sorted[std::min(sorted.size() - 1, sorted.size() * 95 / 100)], sorted.back(), total);
    }
};

std::shared_ptr<const CardFont> cardFont(const QString &assetPath)
{
    const QString path = resolveAssetPath(assetPath);
    if (path.isEmpty()) {
        std::fprintf(stderr, "card font %s not found\n", qPrintable(assetPath));
        std::exit(1);
    }
    return CardFont::load(path);
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_LOGGING_RULES", "tessel.*.debug=false");
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const int cards = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : 200;

    const PrintSettings settings;
    const auto bold = cardFont(PrintSettings::boldFontPath());
    const auto medium = cardFont(PrintSettings::mediumFontPath());
    std::vector<CardPrintRequest> requests;
    qint64 photoBytes = 0;
    for (int i = 0; i < cards; ++i) {
        requests.push_back(memberRequest(i, memberPhoto(quint32(1000 + i))));
        photoBytes += requests.back().printData.photoBytes.size();
    }
    std::printf("%d cards, photos 480 x 600 JPEG, %.0f KB on average; default layout, barcode on\n", cards,
                double(photoBytes) / cards / 1024);

    // A first card outside the figures: the card fonts' faces are made once per process.
    {
        const CardPdfJob job = makeCardPdfJob(memberRequest(-1, memberPhoto(7)), settings, QStringLiteral("en"), bold, medium);
        verifyCardBarcode(writeCardPdf(job), settings, job.cardNumber, 600);
    }

    Figures compose;
    Figures write;
    Figures readBack;
    Figures whole;
    QList<CardPdfJob> jobs;
    QList<QByteArray> pdfs;
    qint64 pdfBytes = 0;
    QElapsedTimer timer;
    for (const CardPrintRequest &request : requests) {
        timer.start();
        CardPdfJob job = makeCardPdfJob(request, settings, QStringLiteral("en"), bold, medium);
        const qint64 composed = timer.nsecsElapsed();
        const QByteArray pdf = writeCardPdf(job);
        const qint64 written = timer.nsecsElapsed();
        verifyCardBarcode(pdf, settings, job.cardNumber, 600);
        const qint64 verified = timer.nsecsElapsed();
        compose.add(composed);
        write.add(written - composed);
        readBack.add(verified - written);
        whole.add(verified);
        pdfBytes += pdf.size();
        pdfs.append(pdf);
        jobs.append(std::move(job));
    }
    // Where the read-back's time goes, from the same documents once more: drawing the barcode's
    // region (QtPdf) and reading it (zbar).
    Figures drawRegion;
    Figures decode;
    for (qsizetype i = 0; i < pdfs.size(); ++i) {
        timer.start();
        const QImage region = renderBarcodeRegion(pdfs.at(i), settings, 600);
        const qint64 drawn = timer.nsecsElapsed();
        const QStringList texts = BarcodeCheck::decodeBarcodes(region);
        decode.add(timer.nsecsElapsed() - drawn);
        drawRegion.add(drawn);
        if (!BarcodeCheck::readsAs(texts, jobs.at(i).cardNumber))
            std::printf("card %lld does not read back\n", static_cast<long long>(i));
    }
    std::printf("\n%-44s %9s %9s %9s %10s\n", "per card (ms)", "median", "p95", "max", "total");
    compose.print("makeCardPdfJob");
    write.print("writeCardPdf (photo checked, one page)");
    readBack.print("verifyCardBarcode at 600 dpi");
    whole.print("the three together");
    drawRegion.print("  read-back: the region drawn at 600 dpi");
    decode.print("  read-back: zbar on the region");
    std::printf("one-card PDFs: %.0f KB on average\n", double(pdfBytes) / cards / 1024);

    // The same jobs again as one document: every photo is new to the writer's photo check once
    // more (it remembers only the last few), as it is for a batch printed after preparing.
    std::printf("\n%-44s %9s %9s %9s\n", "writeCardsPdf, all cards in one document", "run 1", "run 2", "run 3");
    double runsMs[3] = {};
    qint64 documentBytes = 0;
    for (double &ms : runsMs) {
        timer.start();
        const QByteArray document = writeCardsPdf(jobs);
        ms = double(timer.nsecsElapsed()) / 1e6;
        documentBytes = document.size();
    }
    std::printf("%-44s %9.1f %9.1f %9.1f\n", "ms", runsMs[0], runsMs[1], runsMs[2]);
    std::printf("document: %.1f MB, %.2f ms per card (median run)\n", double(documentBytes) / 1e6,
                std::max(std::min(runsMs[0], runsMs[1]), std::min(std::max(runsMs[0], runsMs[1]), runsMs[2])) / cards);
    return 0;
}
