// Time from the admin pressing Enter in the home screen's search field to the first frame that
// shows the result list, against the server stand-in on loopback (HTTPS, its own certificate),
// with the real screen and controllers. Also the part of it spent waiting for the server (Enter
// to the results arriving in the controller), so a slow frame can be told from a slow server,
// and the time until every row's round thumbnail has been fetched, cut and shown (each run
// under a new token, with the thumbnails of the last run forgotten).
//
// Run under a display (xvfb-run -a bench_home_search). Prints median and spread in milliseconds.
#include "controllers/auth_controller.h"
#include "controllers/home_controller.h"
#include "controllers/member_search_controller.h"
#include "controllers/version_check_controller.h"
#include "core/network/api_client.h"
#include "framework/icon_provider.h"
#include "framework/member_thumbnail_provider.h"
#include "framework/service_registry.h"
#include "framework/toast_center.h"
#include "support/devserver_process.h"
#include "support/memory_store.h"
#include "support/quick_items.h"
#include "support/stand_in_client.h"

#include <QApplication>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTest>

#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

Q_IMPORT_QML_PLUGIN(TesselPlugin)
Q_IMPORT_QML_PLUGIN(Tessel_CorePlugin)

namespace {

constexpr int kWarmUp = 3;
constexpr int kRuns = 40;

struct Stats
{
    double median, p10, p90, min, max, mean, stddev;
};

Stats stats(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const auto at = [&](double q) { return values[size_t(std::lround(q * double(values.size() - 1)))]; };
    double sum = 0;
    for (double v : values)
        sum += v;
    const double mean = sum / double(values.size());
    double squares = 0;
    for (double v : values)
        squares += (v - mean) * (v - mean);
    return {at(0.5), at(0.1), at(0.9), values.front(), values.back(), mean, std::sqrt(squares / double(values.size()))};
}

void print(const char *what, const Stats &s)
{
    std::printf("%-34s median %7.2f ms   p10 %7.2f   p90 %7.2f   min %7.2f   max %7.2f   mean %7.2f ± %.2f\n", what,
                s.median, s.p10, s.p90, s.min, s.max, s.mean, s.stddev);
}

} // namespace

int main(int argc, char *argv[])
{
    // Render on the interface thread, so "the frame was swapped" is seen where it happens.
    qputenv("QSG_RENDER_LOOP", "basic");
    QApplication application(argc, argv);
    application.setLayoutDirection(Qt::RightToLeft);
    QQuickStyle::setStyle(QStringLiteral("Material"));

    DevServerProcess server;
    DevServerProcess::Options options;
    options.https = true;
    if (!server.start(options)) {
        std::fprintf(stderr, "the server stand-in did not start\n");
        return 1;
    }
    auto store = std::make_shared<MemoryStore>();
    store->values.insert(QStringLiteral("access_token"), server.loginTokens().first);
    ApiClient api(store);
    connectClient(api, server.baseUrl(), server.caCertificateFile());

    // The process-wide controller the screen reaches as a singleton.
    ServiceRegistry::instance().put(std::make_unique<AuthController>(api, ToastCenter::instance(), nullptr));
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    engine.addImageProvider(QString::fromLatin1(MemberThumbnailProvider::kProviderId), new MemberThumbnailProvider(api));
    engine.addImageProvider(QString::fromLatin1(IconProvider::kProviderId), new IconProvider);

    MemberSearchController search(api);
    search.onInit();
    HomeController home;
    VersionCheckController version(api, ToastCenter::instance(), VersionCheckController::buildVersionInfo());
    version.onInit();

    QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/qt/qml/Tessel/qml/views/home/HomeScreen.qml")));
    std::unique_ptr<QObject> object(component.createWithInitialProperties(
        {{QStringLiteral("search"), QVariant::fromValue(&search)},
         {QStringLiteral("home"), QVariant::fromValue(&home)},
         {QStringLiteral("version"), QVariant::fromValue(&version)},
         {QStringLiteral("adminName"), QStringLiteral("admin")}}));
    auto *screen = qobject_cast<QQuickItem *>(object.get());
    if (!screen) {
        std::fprintf(stderr, "the home screen did not load: %s\n", qPrintable(component.errorString()));
        return 1;
    }
    QQuickWindow window;
    window.resize(1280, 800);
    screen->setParentItem(window.contentItem());
    screen->setSize(window.size());
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return 1;
    if (!QTest::qWaitFor([&] { return search.token().has_value(); }, 5000))
        return 1;

    QQuickItem *field = screen->findChild<QQuickItem *>(QStringLiteral("searchField"));
    if (!field)
        return 1;
    field->forceActiveFocus();

    const QStringList queries{QStringLiteral("محمد"), QStringLiteral("أحمد"), QStringLiteral("علي"), QStringLiteral("حسن")};
    std::vector<double> drawn, answered, thumbnails;
    QElapsedTimer clock;
    bool armed = false;
    double answeredAt = -1;
    double drawnAt = -1;
    QObject::connect(&search, &MemberSearchController::isLoadingChanged, [&] {
        if (armed && !search.isLoading())
            answeredAt = double(clock.nsecsElapsed()) / 1e6;
    });
    QObject::connect(&window, &QQuickWindow::frameSwapped, [&] {
        if (!armed || answeredAt < 0)
            return;
        auto *list = screen->findChild<QQuickItem *>(QStringLiteral("memberList"));
        if (list && list->isVisible() && list->property("count").toInt() == search.members().size()
            && !search.members().isEmpty()) {
            drawnAt = double(clock.nsecsElapsed()) / 1e6;
            armed = false;
        }
    });

    // Every photo of the rows made so far has finished, either way.
    const auto thumbnailsSettled = [&] {
        const auto photos = screen->findChildren<QQuickItem *>(QStringLiteral("avatarPhoto"));
        return !photos.isEmpty() && std::all_of(photos.begin(), photos.end(), imageSettled);
    };

    int rows = 0;
    for (int run = 0; run < kWarmUp + kRuns; ++run) {
        // A new session each run: new thumbnail addresses, and nothing held from the last one.
        const QString token = server.loginTokens().first;
        QCoro::waitFor(api.setTokens(token));
        if (!QTest::qWaitFor([&] { return search.token() == token; }, 5000))
            return 1;
        MemberThumbnailProvider::clearCache();
        field->setProperty("text", queries.at(run % queries.size()));
        QTest::qWait(30); // let the field's own redraw pass
        answeredAt = drawnAt = -1;
        armed = true;
        clock.start();
        QTest::keyClick(&window, Qt::Key_Return);
        if (!QTest::qWaitFor([&] { return drawnAt >= 0; }, 10000)) {
            std::fprintf(stderr, "run %d: the list was not drawn (%s)\n", run, qPrintable(search.error()));
            return 1;
        }
        if (!QTest::qWaitFor(thumbnailsSettled, 30000)) {
            std::fprintf(stderr, "run %d: the thumbnails did not all arrive\n", run);
            return 1;
        }
        const double settledAt = double(clock.nsecsElapsed()) / 1e6;
        rows = int(search.members().size());
        if (run >= kWarmUp) {
            drawn.push_back(drawnAt);
            answered.push_back(answeredAt);
            thumbnails.push_back(settledAt);
        }
    }

    std::printf("%d runs after %d warm-up, up to %d rows per page, queries alternating over %lld names\n", kRuns,
                kWarmUp, rows, static_cast<long long>(queries.size()));
    print("Enter -> list drawn", stats(drawn));
    print("Enter -> results in controller", stats(answered));
    std::vector<double> drawing(drawn.size());
    for (size_t i = 0; i < drawn.size(); ++i)
        drawing[i] = drawn[i] - answered[i];
    print("results -> list drawn", stats(drawing));
    print("Enter -> every thumbnail shown", stats(thumbnails));
    return 0;
}
