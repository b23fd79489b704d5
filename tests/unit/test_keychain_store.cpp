#include "core/storage/keychain_store.h"

#include <QTest>
#include <QUuid>

// The tokens live in the platform's protected store; here the real Secret Service of a private
// D-Bus session (scripts/test.sh runs the tests with an unlocked gnome-keyring).
class TestKeychainStore : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void roundTrip();
    void servicesDoNotShareValues();
};

namespace {

// Each run has its own service name, so runs never see each other's (or the admin's) entries.
QString uniqueService()
{
    return QStringLiteral("tesseladmin-test-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

struct Result
{
    std::optional<QString> value;
    QString error;
};

QCoro::Task<Result> readCatching(KeychainStore &store, QString key)
{
    Result result;
    try {
        result.value = co_await store.read(std::move(key));
    } catch (const std::exception &e) {
        result.error = QString::fromUtf8(e.what());
    }
    co_return result;
}

QCoro::Task<QString> writeCatching(KeychainStore &store, QString key, QString value)
{
    try {
        co_await store.write(std::move(key), std::move(value));
    } catch (const std::exception &e) {
        co_return QString::fromUtf8(e.what());
    }
    co_return QString();
}

QCoro::Task<QString> removeCatching(KeychainStore &store, QString key)
{
    try {
        co_await store.remove(std::move(key));
    } catch (const std::exception &e) {
        co_return QString::fromUtf8(e.what());
    }
    co_return QString();
}

std::optional<QString> read(KeychainStore &store, const QString &key)
{
    const Result result = QCoro::waitFor(readCatching(store, key));
    if (!result.error.isEmpty())
        qWarning().noquote() << "read failed:" << result.error;
    return result.value;
}

} // namespace

void TestKeychainStore::initTestCase()
{
    QVERIFY2(!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"),
             "needs a D-Bus session with a Secret Service: run under "
             "dbus-run-session -- bash scripts/with-keyring.sh");
}

void TestKeychainStore::roundTrip()
{
    const QString service = uniqueService();
    KeychainStore store(service);
    const QString key = QStringLiteral("access_token");

    const Result missing = QCoro::waitFor(readCatching(store, key));
    QVERIFY2(missing.error.isEmpty(), qPrintable(missing.error));
    QCOMPARE(missing.value, std::nullopt);

    // A JWT-sized value with Arabic and characters that quoting could break.
    const QString first = QStringLiteral("eyJhbGciOiJIUzI1NiJ9.") + QString(600, QLatin1Char('x'))
        + QStringLiteral(".سر \"quoted\" \\ end");
    QCOMPARE(QCoro::waitFor(writeCatching(store, key, first)), QString());
    QCOMPARE(read(store, key), first);

    QCOMPARE(QCoro::waitFor(writeCatching(store, key, QStringLiteral("second"))), QString());
    QCOMPARE(read(store, key), QStringLiteral("second"));

    QCOMPARE(QCoro::waitFor(removeCatching(store, key)), QString());
    QCOMPARE(read(store, key), std::nullopt);
    // Deleting what is not there is no failure: logout after a failed refresh does exactly that.
    QCOMPARE(QCoro::waitFor(removeCatching(store, key)), QString());

    // A fresh handle on the same service sees what was written: the value is stored, not cached.
    QCOMPARE(QCoro::waitFor(writeCatching(store, QStringLiteral("refresh_token"), QStringLiteral("r1"))), QString());
    KeychainStore again(service);
    QCOMPARE(read(again, QStringLiteral("refresh_token")), QStringLiteral("r1"));
    QCOMPARE(QCoro::waitFor(removeCatching(again, QStringLiteral("refresh_token"))), QString());
}

void TestKeychainStore::servicesDoNotShareValues()
{
    KeychainStore one(uniqueService());
    KeychainStore other(uniqueService());
    QCOMPARE(QCoro::waitFor(writeCatching(one, QStringLiteral("access_token"), QStringLiteral("one"))), QString());
    QCOMPARE(read(other, QStringLiteral("access_token")), std::nullopt);
    QCOMPARE(read(one, QStringLiteral("access_token")), QStringLiteral("one"));
    QCOMPARE(QCoro::waitFor(removeCatching(one, QStringLiteral("access_token"))), QString());
}

QTEST_GUILESS_MAIN(TestKeychainStore)
#include "test_keychain_store.moc"
