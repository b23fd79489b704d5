// What a logged line costs now that each one is also written to the log file: the line on its
// own (formatted, kept in memory, written unbuffered, a rotation every 1 MiB), and a request-log
// line the way the program sends it, through the token masking and the file to a console that
// drops it. The request log writes about ten lines per request.
#include "core/utils/log_file.h"
#include "core/utils/logging.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QTemporaryDir>

namespace {

const QString kLine = QStringLiteral(
    "*** Request *** GET https://club.example/api/v1/users?q=%D9%85%D8%AD%D9%85%D8%AF&page=1&size=50");

void dropMessage(QtMsgType, const QMessageLogContext &, const QString &) { }

void BM_WriteLine(benchmark::State &state)
{
    QTemporaryDir dir;
    LogFile log(dir.filePath(QStringLiteral("bench.log")));
    for (auto _ : state)
        benchmark::DoNotOptimize(log.write(QtDebugMsg, "tessel.network", kLine));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_WriteLine);

void BM_LoggedThroughTheHandlers(benchmark::State &state)
{
    static QTemporaryDir dir;
    static const bool installed = [] {
        qInstallMessageHandler(dropMessage);
        LogFile::install(dir.filePath(QStringLiteral("program.log")));
        Logging::maskTokensInMessages();
        QLoggingCategory::setFilterRules(QStringLiteral("tessel.network.debug=true"));
        return true;
    }();
    benchmark::DoNotOptimize(installed);
    const QString withToken = kLine + QStringLiteral("&token=eyJhbGciOiJIUzI1NiJ9.abc.def");
    for (auto _ : state) {
        qCDebug(lcNetwork).noquote() << kLine;
        qCDebug(lcNetwork).noquote() << withToken;
    }
    state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_LoggedThroughTheHandlers);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
