// The batch page's preparation of 200 members against the server stand-in on loopback: from the
// page's controller starting to every member ready or skipped (print data, card choice, photo,
// the card drawn and read back, its picture), the longest the interface thread went without
// turning its event loop meanwhile, and the process's resident memory before and after (the
// ready cards hold their photo bytes and a small picture, never decoded photos). Also the
// in-process cost of one card: drawn, read back at 300 dpi and pictured, as the batch does it.
//
// Run: bench_batch_prepare [runs]. Prints medians in milliseconds and memory in MiB.
#include "controllers/batch_print_controller.h"
#include "controllers/member_search_controller.h"
#include "controllers/print_settings_controller.h"
#include "core/network/api_client.h"
#include "core/storage/settings_store.h"
#include "data/models/card_choice.h"
#include "framework/toast_center.h"
#include "printout/batch_card_render.h"
#include "printing/card_document.h"
#include "printing/card_renderer.h"
#include "support/devserver_process.h"
#include "support/memory_store.h"
#include "support/resident_memory.h"
#include "support/stand_in_client.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <QCoroTask>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int kMembers = 200;

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double residentMiB()
{
    return double(residentBytes()) / (1024 * 1024);
}

QList<MemberModel> members(ApiClient &api)
{
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("q"), QString());
    query.addQueryItem(QStringLiteral("page"), QStringLiteral("1"));
    query.addQueryItem(QStringLiteral("size"), QString::number(kMembers));
    const ApiResponse answer = QCoro::waitFor(api.client().get(QStringLiteral("/users"), query));
    return MemberSearchController::parseSearchAnswer(answer.data);
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;

    QTemporaryDir dir;
    SettingsStore::useFile(dir.filePath(QStringLiteral("settings.ini")));
    DevServerProcess server;
    if (!server.start()) {
        std::fprintf(stderr, "the server stand-in did not start\n");
        return 1;
    }
    auto store = std::make_shared<MemoryStore>();
    store->values.insert(QStringLiteral("access_token"), server.loginTokens(QStringLiteral("printer"), QStringLiteral("printer123")).first);
    ApiClient api(store);
    connectClient(api, server.baseUrl());
    PrintSettingsController settings(SettingsStore::instance(), ToastCenter::instance());
    settings.onInit();
    const QList<MemberModel> list = members(api);
    std::printf("%lld members, barcode drawn and read back at %d dpi while preparing\n", qlonglong(list.size()),
                BatchPrintController::kPrepareReadBackDpi);

    std::vector<double> prepareMs, stallMs, growthMiB;
    int ready = 0;
    for (int run = 0; run < runs; ++run) {
        const double before = residentMiB();
        BatchPrintController batch(list, api, ToastCenter::instance(), settings, nullptr);
        batch.setShowBarcode(true);
        // The interface thread's pulse: a timer that should fire every millisecond.
        QElapsedTimer pulse;
        double longest = 0;
        QTimer beat;
        beat.setInterval(1);
        QObject::connect(&beat, &QTimer::timeout, [&] {
            longest = std::max(longest, double(pulse.nsecsElapsed()) / 1e6);
            pulse.restart();
        });
        QElapsedTimer clock;
        clock.start();
        pulse.start();
        beat.start();
        batch.onInit();
        while (batch.isPreparing())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        prepareMs.push_back(double(clock.nsecsElapsed()) / 1e6);
        beat.stop();
        stallMs.push_back(longest);
        growthMiB.push_back(residentMiB() - before);
        ready = batch.readyCount();
        std::printf("run %d: %.0f ms, %d ready, %d skipped, longest stall %.1f ms, memory +%.1f MiB\n", run + 1,
                    prepareMs.back(), batch.readyCount(), batch.skippedCount(), stallMs.back(), growthMiB.back());
    }
    std::printf("prepare %d members: median %.0f ms (%d ready); longest stall median %.1f ms, worst %.1f ms; "
                "memory growth median %.1f MiB\n",
                kMembers, median(prepareMs), ready, median(stallMs), *std::max_element(stallMs.begin(), stallMs.end()),
                median(growthMiB));

    // One card in process, as a batch row draws it: the document, its read-back, its picture.
    const ApiResponse answer = QCoro::waitFor(api.client().get(QStringLiteral("/cards/print/1")));
    const CardPrintDataModel data = CardPrintDataModel::fromJson(answer.data.toObject());
    RequestOptions bytes;
    bytes.responseType = ResponseType::Bytes;
    const QByteArray photo = QCoro::waitFor(api.client().get(QStringLiteral("/users/1/photo"), {}, bytes)).bytes;
    CardPrintRequest request;
    request.cardNumber = CardChoice::newestPrintableCard(data.cards)->cardNumber;
    request.printData = CardPrintData::fromModel(data, photo);
    request.showBarcode = true;
    request.selectedNames = CardChoice::firstNameSelection(data.sName);
    const CardPdfJob job = settings.renderer()->job(request, settings.settings(), settings.previewLanguage());
    std::vector<double> cardMs;
    for (int i = 0; i < 200; ++i) {
        QElapsedTimer clock;
        clock.start();
        const BatchCardRender drawn = renderBatchCard(job, BatchPrintController::kPrepareReadBackDpi);
        cardMs.push_back(double(clock.nsecsElapsed()) / 1e6);
        if (!drawn.refusal.isEmpty()) {
            std::fprintf(stderr, "card refused: %s\n", qPrintable(drawn.refusal));
            return 1;
        }
    }
    std::printf("one card in process (draw, read back, picture): median %.2f ms\n", median(cardMs));
    return 0;
}
