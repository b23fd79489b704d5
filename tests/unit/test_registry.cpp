#include "framework/service_registry.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTest>

// The registry decides which controller instance every screen talks to and when controllers
// start and stop: first registration wins, hooks run once, scopes take their instances with them.
class TestRegistry : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void firstRegistrationWins();
    void onInitSeesItselfRegistered();
    void removeRunsCloseHook();
    void scopeRemovesOnlyWhatItRegistered();
    void unownedInstanceIsNotDeleted();
    void clearClosesEverythingNewestFirst();
    void registryTakesItsInstancesWithIt();
};

namespace {

QStringList s_events;

void flushDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

class Tracked : public Controller
{
public:
    explicit Tracked(QString name)
        : m_name(std::move(name))
    {
    }
    ~Tracked() override { s_events << QStringLiteral("delete ") + m_name; }
    void onInit() override { s_events << QStringLiteral("init ") + m_name; }
    void onClose() override { s_events << QStringLiteral("close ") + m_name; }
    [[nodiscard]] QString name() const { return m_name; }

private:
    QString m_name;
};

// Distinct types: the registry keys instances by type.
class Alpha final : public Tracked { public: using Tracked::Tracked; };
class Beta final : public Tracked { public: using Tracked::Tracked; };
class Gamma final : public Tracked { public: using Tracked::Tracked; };

class SelfFinding final : public Controller
{
public:
    explicit SelfFinding(ServiceRegistry &registry)
        : m_registry(registry)
    {
    }
    void onInit() override { foundInInit = m_registry.find<SelfFinding>(); }
    SelfFinding *foundInInit = nullptr;

private:
    ServiceRegistry &m_registry;
};

} // namespace

void TestRegistry::init()
{
    s_events.clear();
}

void TestRegistry::firstRegistrationWins()
{
    ServiceRegistry registry;
    Alpha *first = registry.put(std::make_unique<Alpha>(QStringLiteral("a1")));
    QVERIFY(first);
    Alpha *again = registry.put(std::make_unique<Alpha>(QStringLiteral("a2")));

    QCOMPARE(again, first);
    QCOMPARE(registry.find<Alpha>(), first);
    QCOMPARE(registry.find<Alpha>()->name(), QStringLiteral("a1"));
    // The offered instance is dropped without ever being started.
    QCOMPARE(s_events, QStringList({QStringLiteral("init a1"), QStringLiteral("delete a2")}));
    QCOMPARE(registry.find<Beta>(), nullptr);
}

void TestRegistry::onInitSeesItselfRegistered()
{
    // Start hooks may look up their own type (and screens may find the controller while it loads).
    ServiceRegistry registry;
    SelfFinding *registered = registry.put(std::make_unique<SelfFinding>(registry));
    QCOMPARE(registered->foundInInit, registered);
}

void TestRegistry::removeRunsCloseHook()
{
    ServiceRegistry registry;
    QPointer<Alpha> alpha = registry.put(std::make_unique<Alpha>(QStringLiteral("a1")));
    QVERIFY(registry.remove<Alpha>());
    QCOMPARE(registry.find<Alpha>(), nullptr);
    QCOMPARE(s_events, QStringList({QStringLiteral("init a1"), QStringLiteral("close a1")}));
    flushDeletes();
    QVERIFY(alpha.isNull());
    QVERIFY(!registry.remove<Alpha>());

    // Registering the type again starts a new instance.
    registry.put(std::make_unique<Alpha>(QStringLiteral("a2")));
    QCOMPARE(s_events.last(), QStringLiteral("init a2"));
}

void TestRegistry::scopeRemovesOnlyWhatItRegistered()
{
    ServiceRegistry registry;
    // Process-wide: registered before any route exists.
    Alpha *processWide = registry.put(std::make_unique<Alpha>(QStringLiteral("process")));

    ServiceRegistry::Scope *route = registry.openScope();
    QCOMPARE(registry.put(std::make_unique<Alpha>(QStringLiteral("offered"))), processWide);
    registry.put(std::make_unique<Beta>(QStringLiteral("b")));
    registry.put(std::make_unique<Gamma>(QStringLiteral("g")));
    registry.closeScope(route);
    QCOMPARE(route->members().size(), size_t(2));

    // Registered after the scope was closed: belongs to no route.
    ServiceRegistry::Scope *dialog = registry.openScope();
    registry.closeScope(dialog);
    s_events.clear();

    registry.disposeScope(route);
    flushDeletes();
    QCOMPARE(registry.find<Alpha>(), processWide);
    QCOMPARE(registry.find<Beta>(), nullptr);
    QCOMPARE(registry.find<Gamma>(), nullptr);
    // Newest first, and the process-wide instance is neither closed nor deleted.
    QCOMPARE(s_events, QStringList({QStringLiteral("close g"), QStringLiteral("close b"), QStringLiteral("delete g"),
                                    QStringLiteral("delete b")}));
    registry.disposeScope(dialog);
}

void TestRegistry::unownedInstanceIsNotDeleted()
{
    ServiceRegistry registry;
    Alpha singleton(QStringLiteral("single"));
    QCOMPARE(registry.putUnowned(&singleton), &singleton);
    QCOMPARE(registry.put(std::make_unique<Alpha>(QStringLiteral("offered"))), &singleton);
    QVERIFY(registry.remove<Alpha>());
    flushDeletes();
    QCOMPARE(s_events, QStringList({QStringLiteral("init single"), QStringLiteral("delete offered"),
                                    QStringLiteral("close single")}));
}

void TestRegistry::clearClosesEverythingNewestFirst()
{
    ServiceRegistry registry;
    registry.put(std::make_unique<Alpha>(QStringLiteral("a")));
    registry.put(std::make_unique<Beta>(QStringLiteral("b")));
    s_events.clear();
    registry.clear();
    QCOMPARE(s_events, QStringList({QStringLiteral("close b"), QStringLiteral("close a")}));
    QCOMPARE(registry.find<Alpha>(), nullptr);
    flushDeletes();
}

QTEST_GUILESS_MAIN(TestRegistry)
void TestRegistry::registryTakesItsInstancesWithIt()
{
    Beta unowned(QStringLiteral("b"));
    {
        ServiceRegistry registry;
        registry.put(std::make_unique<Alpha>(QStringLiteral("a")));
        registry.putUnowned(&unowned);
        registry.put(std::make_unique<Gamma>(QStringLiteral("g")));
    }
    // Closed newest first; what it owned is gone at once, what it did not own stays.
    QCOMPARE(s_events, QStringList({QStringLiteral("init a"), QStringLiteral("init b"), QStringLiteral("init g"),
                                    QStringLiteral("close g"), QStringLiteral("delete g"), QStringLiteral("close b"),
                                    QStringLiteral("close a"), QStringLiteral("delete a")}));
}

#include "test_registry.moc"
