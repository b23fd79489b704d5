/*
 * Drives a Navigator and a ServiceRegistry with no screen loaded, and checks what each navigation
 * does to the route stack and to the controllers. Each test builds its own registry and navigator
 * over the same route table, then judges the outcome by signal spies, by registry lookups and by a
 * log that the test controllers write when they start and close. The registry is declared before
 * the navigator, so it is destroyed after it and is still there while the navigator goes. The log
 * is emptied before each test, while the serial counter runs on through the whole program.
 */
#include "framework/navigator.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <optional>

// The three named routes and the lifetimes they give controllers: push unless current, back never
// empties the stack, and controllers registered while a route was built go with that route.
class TestNavigator : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void pushUnlessCurrent();
    void pushedWithItsOwnBuildStep();
    void backNeverPopsTheLastRoute();
    void routeControllersGoWithTheirRoute();
    void replaceAllOfTheSameRouteGivesFreshControllers();
    void unknownRouteChangesNothing();
    void destroyingTheNavigatorClosesItsRoutes();
};

namespace {

// Filled in call order by the controllers' hooks, so the position of an entry shows what happened
// first.
QStringList s_events;
// Never reset, so a serial is not used twice and tells two instances of the same kind apart, even
// when one takes the other's memory address.
int s_serial = 0;

// Carries out pending deleteLater() calls for all objects. The tests run straight through without
// returning to an event loop, which would otherwise be what delivers these events.
void flushDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Base of the test controllers. The serial is taken on construction, but the log is written only
// from onInit() and onClose(): kind() is pure virtual and could not be called from this
// constructor.
class Tracked : public Controller
{
public:
    Tracked()
        : m_serial(++s_serial)
    {
    }
    // Gives entries such as "init home 4". The tests search for this exact wording, with the
    // serial when one instance matters and without it when any of the kind will do.
    void onInit() override { s_events << QStringLiteral("init %1 %2").arg(kind()).arg(m_serial); }
    void onClose() override { s_events << QStringLiteral("close %1 %2").arg(kind()).arg(m_serial); }
    [[nodiscard]] virtual QString kind() const = 0;
    [[nodiscard]] int serial() const { return m_serial; }

private:
    int m_serial;
};

// Stand-ins for the process-wide card controller and the home and settings screens' controllers.
class Cards final : public Tracked { public: QString kind() const override { return QStringLiteral("cards"); } };
class Search final : public Tracked { public: QString kind() const override { return QStringLiteral("search"); } };
class Home final : public Tracked { public: QString kind() const override { return QStringLiteral("home"); } };
class Settings final : public Tracked { public: QString kind() const override { return QStringLiteral("settings"); } };

// The table behind every navigator here. A build step registers the route's controllers and
// returns the properties that go out with the navigation signal; "/login" has no step and so
// registers nothing.
std::vector<RouteEntry> routes()
{
    return {
        {QStringLiteral("/login"), QUrl(QStringLiteral("qrc:/LoginScreen.qml")), nullptr},
        {QStringLiteral("/home"), QUrl(QStringLiteral("qrc:/HomeScreen.qml")),
         [](ServiceRegistry &registry) {
             registry.put(std::make_unique<Search>());
             // The argument is constructed even when it is not kept, so it still uses up a serial.
             // Serials therefore have gaps, and tests read them from the instance instead of
             // working them out.
             registry.put(std::make_unique<Cards>()); // kept only if none is registered
             Home *home = registry.put(std::make_unique<Home>());
             return QVariantMap{{QStringLiteral("homeSerial"), home->serial()}};
         }},
        {QStringLiteral("/print-settings"), QUrl(QStringLiteral("qrc:/PrintSettingsScreen.qml")),
         [](ServiceRegistry &registry) {
             registry.put(std::make_unique<Settings>());
             return QVariantMap();
         }},
    };
}

} // namespace

void TestNavigator::init()
{
    s_events.clear();
}

void TestNavigator::pushUnlessCurrent()
{
    ServiceRegistry registry;
    Navigator navigator(routes(), registry);
    navigator.replaceAll(QStringLiteral("/home"));
    // The spies are attached after "/home" is in place, so they count only what the pushes cause.
    QSignalSpy pushes(&navigator, &Navigator::pushRequested);
    QSignalSpy changes(&navigator, &Navigator::currentRouteChanged);

    navigator.push(QStringLiteral("/print-settings"));
    QCOMPARE(pushes.size(), 1);
    QCOMPARE(pushes.first().first().toUrl(), QUrl(QStringLiteral("qrc:/PrintSettingsScreen.qml")));
    QCOMPARE(navigator.currentRoute(), QStringLiteral("/print-settings"));

    navigator.push(QStringLiteral("/print-settings"));
    QCOMPARE(pushes.size(), 1);
    // One change for two pushes: the second names the route already on top and emits neither
    // signal.
    QCOMPARE(changes.size(), 1);
    QCOMPARE(navigator.routeNames(), QStringList({QStringLiteral("/home"), QStringLiteral("/print-settings")}));
    QCOMPARE(s_events.filter(QStringLiteral("init settings")).size(), 1);
}

// A page opened for something (the print preview of a card) is built by the step its opener
// gives, which holds what it is opened for as it is; the route's own step does not run.
void TestNavigator::pushedWithItsOwnBuildStep()
{
    ServiceRegistry registry;
    Navigator navigator(routes(), registry);
    navigator.replaceAll(QStringLiteral("/home"));
    QSignalSpy pushes(&navigator, &Navigator::pushRequested);
    struct Opened
    {
        qint64 memberId;
        std::optional<QString> createDate;
    };
    const Opened opened{42, std::nullopt};
    int steps = 0;
    // The counter is captured by reference so that the test sees each run; `opened` is copied into
    // the step.
    const RouteBuild step = [&steps, opened](ServiceRegistry &r) {
        ++steps;
        r.put(std::make_unique<Settings>());
        return QVariantMap{{QStringLiteral("memberId"), opened.memberId},
                           {QStringLiteral("dated"), opened.createDate.has_value()}};
    };

    navigator.push(QStringLiteral("/print-settings"), step);
    QCOMPARE(steps, 1);
    QCOMPARE(pushes.size(), 1);
    // The first signal argument is the screen's URL, the second the map the build step returned.
    // Here "dated" is false because createDate holds no value.
    const QVariantMap properties = pushes.first().at(1).toMap();
    QCOMPARE(properties, QVariantMap({{QStringLiteral("memberId"), qint64(42)}, {QStringLiteral("dated"), false}}));
    QCOMPARE(navigator.currentRoute(), QStringLiteral("/print-settings"));
    QCOMPARE(s_events.filter(QStringLiteral("init settings")).size(), 1);

    // Already open: the step does not run again.
    navigator.push(QStringLiteral("/print-settings"), step);
    QCOMPARE(steps, 1);
    QCOMPARE(pushes.size(), 1);

    // What the step registered belongs to the page.
    navigator.back();
    // Looked up before flushDeletes(), so the controller must be out of the registry as soon as
    // back() returns, not only once it has been deleted.
    QCOMPARE(registry.find<Settings>(), nullptr);
    QVERIFY(s_events.last().startsWith(QStringLiteral("close settings")));
    flushDeletes();
}

void TestNavigator::backNeverPopsTheLastRoute()
{
    ServiceRegistry registry;
    Navigator navigator(routes(), registry);
    QSignalSpy pops(&navigator, &Navigator::popRequested);

    // The stack is still empty here; the next call covers a stack of one. Neither may emit
    // popRequested.
    navigator.back(); // nothing to go back from
    QCOMPARE(pops.size(), 0);
    navigator.replaceAll(QStringLiteral("/home"));
    navigator.back();
    QCOMPARE(pops.size(), 0);
    QCOMPARE(navigator.routeNames(), QStringList({QStringLiteral("/home")}));

    navigator.push(QStringLiteral("/print-settings"));
    // Kept to check below that the very same instance survives, not merely that some Home is
    // registered.
    Home *home = registry.find<Home>();
    navigator.back();
    QCOMPARE(pops.size(), 1);
    QCOMPARE(navigator.routeNames(), QStringList({QStringLiteral("/home")}));
    // Going back closes the settings screen's controller and leaves the home screen's alone.
    QCOMPARE(registry.find<Settings>(), nullptr);
    QCOMPARE(registry.find<Home>(), home);
    QVERIFY(s_events.last().startsWith(QStringLiteral("close settings")));
    navigator.back();
    QCOMPARE(pops.size(), 1);
    flushDeletes();
}

void TestNavigator::routeControllersGoWithTheirRoute()
{
    ServiceRegistry registry;
    // Start-up registers the process-wide controller before any route exists.
    Cards *cards = registry.put(std::make_unique<Cards>());
    Navigator navigator(routes(), registry);
    navigator.replaceAll(QStringLiteral("/login"));
    navigator.replaceAll(QStringLiteral("/home"));
    QVERIFY(registry.find<Home>());
    QVERIFY(registry.find<Search>());
    QCOMPARE(registry.find<Cards>(), cards);
    // Read now because the log check after logout needs the number when the instance is gone.
    const int home = registry.find<Home>()->serial();

    // Logout.
    s_events.clear();
    navigator.replaceAll(QStringLiteral("/login"));
    flushDeletes();
    QCOMPARE(registry.find<Home>(), nullptr);
    QCOMPARE(registry.find<Search>(), nullptr);
    QCOMPARE(registry.find<Cards>(), cards);
    // The two entries are the closing of Home and Search. "/login" has no build step, so no "init"
    // entry joins them.
    QCOMPARE(s_events.size(), 2);
    QVERIFY(s_events.contains(QStringLiteral("close home %1").arg(home)));
    QVERIFY(!s_events.join(QLatin1Char(' ')).contains(QStringLiteral("close cards")));
    QCOMPARE(navigator.routeNames(), QStringList({QStringLiteral("/login")}));
    flushDeletes();
}

void TestNavigator::replaceAllOfTheSameRouteGivesFreshControllers()
{
    ServiceRegistry registry;
    registry.put(std::make_unique<Cards>());
    Navigator navigator(routes(), registry);
    QSignalSpy replaces(&navigator, &Navigator::replaceAllRequested);

    navigator.replaceAll(QStringLiteral("/home"));
    // Remembered as a number because the first instance will be deleted. Had the counter stood at
    // 0, Cards would take 1, the route's Search, Cards and Home 2 to 4, Settings 5 and the second
    // round 6 to 8: firstHome is 4 and secondHome 8.
    const int firstHome = registry.find<Home>()->serial();
    navigator.push(QStringLiteral("/print-settings"));
    // Connected after the first replaceAll(), so the marker comes from the second one only. The
    // lambda runs during the emission, which puts the marker in its true place among the
    // controllers' entries.
    connect(&navigator, &Navigator::clearRequested, this, [] { s_events << QStringLiteral("screens cleared"); });
    navigator.replaceAll(QStringLiteral("/home"));
    flushDeletes();

    const int secondHome = registry.find<Home>()->serial();
    QVERIFY(secondHome != firstHome);
    QCOMPARE(navigator.routeNames(), QStringList({QStringLiteral("/home")}));
    QCOMPARE(registry.find<Settings>(), nullptr);
    QCOMPARE(replaces.size(), 2);
    // The screen is handed the new controller, not the closed one.
    QCOMPARE(replaces.last().at(1).toMap().value(QStringLiteral("homeSerial")).toInt(), secondHome);
    // The old instances were closed before the new ones started.
    const qsizetype closed = s_events.indexOf(QStringLiteral("close home %1").arg(firstHome));
    const qsizetype started = s_events.indexOf(QStringLiteral("init home %1").arg(secondHome));
    // indexOf() gives -1 for a missing entry, and any found position is greater than that, so the
    // order check alone would pass without a close.
    QVERIFY(closed >= 0);
    QVERIFY(started > closed);
    // The old screens were told to go before their controllers closed: no screen is left
    // showing a controller that is gone.
    const qsizetype cleared = s_events.indexOf(QStringLiteral("screens cleared"));
    // Needed for the same reason: a missing marker, at -1, would count as earlier than the close.
    QVERIFY(cleared >= 0);
    QVERIFY(cleared < closed);
    flushDeletes();
}

void TestNavigator::unknownRouteChangesNothing()
{
    ServiceRegistry registry;
    Navigator navigator(routes(), registry);
    navigator.replaceAll(QStringLiteral("/login"));
    QSignalSpy changes(&navigator, &Navigator::currentRouteChanged);
    // Each ignoreMessage() covers a single warning and fails the test if it does not come, hence
    // one before each call.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("no route named")));
    navigator.replaceAll(QStringLiteral("/nowhere"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("no route named")));
    navigator.push(QStringLiteral("/nowhere"));
    QCOMPARE(changes.size(), 0);
    QCOMPARE(navigator.routeNames(), QStringList({QStringLiteral("/login")}));
}

void TestNavigator::destroyingTheNavigatorClosesItsRoutes()
{
    ServiceRegistry registry;
    Cards *cards = registry.put(std::make_unique<Cards>());
    {
        // The inner block ends the navigator's life while the registry lives on to be asked what
        // is left.
        Navigator navigator(routes(), registry);
        navigator.replaceAll(QStringLiteral("/home"));
        navigator.push(QStringLiteral("/print-settings"));
    }
    flushDeletes();
    QCOMPARE(registry.find<Home>(), nullptr);
    QCOMPARE(registry.find<Settings>(), nullptr);
    QCOMPARE(registry.find<Cards>(), cards);
    registry.clear();
    flushDeletes();
}

// No GUI application is needed, as the screen URLs are only compared and never loaded.
QTEST_GUILESS_MAIN(TestNavigator)
#include "test_navigator.moc"
