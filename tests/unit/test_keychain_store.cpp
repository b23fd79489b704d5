#include "core/storage/keychain_store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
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
    void privateKeyringGetsItsOwnRandomPassword();
    void privateKeyringFromTheOldBuiltInPasswordIsReplaced();
    void throwAwayKeyringLeavesNothingBehind();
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

// scripts/with-keyring.sh, run as scripts/run.sh and scripts/test.sh run it: in a D-Bus session
// of its own, around a shell command that uses the Secret Service through secret-tool.
struct KeyringRun
{
    int exitCode = -1;
    QString out;
    QString err;
};

KeyringRun withKeyring(const QProcessEnvironment &environment, const QString &command)
{
    const QString script = QDir::cleanPath(QStringLiteral(TESSEL_FIXTURES_DIR "/../../scripts/with-keyring.sh"));
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral("dbus-run-session"),
                  {QStringLiteral("--"), QStringLiteral("bash"), script, QStringLiteral("bash"), QStringLiteral("-c"), command});
    KeyringRun run;
    if (!process.waitForStarted(10000))
        return run;
    // A locked keyring would wait for a password prompt that never comes.
    if (!process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished();
        run.err = QStringLiteral("(the command did not end)");
        return run;
    }
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    run.err += QString::fromUtf8(process.readAllStandardError());
    return run;
}

// An environment for the script without the settings of the run around this test.
QProcessEnvironment keyringEnvironment(const QString &keyringDir)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("TESSEL_KEYRING_PASSWORD"));
    environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    if (keyringDir.isEmpty())
        environment.remove(QStringLiteral("TESSEL_KEYRING_DIR"));
    else
        environment.insert(QStringLiteral("TESSEL_KEYRING_DIR"), keyringDir);
    return environment;
}

const QString kStoreProbe = QStringLiteral("printf %s probe-secret | secret-tool store --label=probe tessel-probe k"
                                           " && secret-tool lookup tessel-probe k");
const QString kLookUpProbe = QStringLiteral("secret-tool lookup tessel-probe k || true");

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

void TestKeychainStore::privateKeyringGetsItsOwnRandomPassword()
{
    QTemporaryDir home;
    QVERIFY(home.isValid());
    const QString keyringDir = home.filePath(QStringLiteral("keyring"));
    const QProcessEnvironment environment = keyringEnvironment(keyringDir);

    const KeyringRun first = withKeyring(environment, kStoreProbe);
    QVERIFY2(first.exitCode == 0, qPrintable(first.err));
    QCOMPARE(first.out, QStringLiteral("probe-secret"));

    // A random password, kept beside the keyring for its owner only.
    QFile password(keyringDir + QStringLiteral("/keyring-password"));
    QVERIFY2(password.exists(), "no password file beside the keyring");
    QCOMPARE(password.permissions() & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser),
             QFile::ReadOwner | QFile::WriteOwner);
    QVERIFY(password.open(QIODevice::ReadOnly));
    const QByteArray secret = password.readAll();
    QVERIFY(secret.size() >= 20);
    QVERIFY(secret != "tesseladmin");
    QVERIFY(QFileInfo::exists(keyringDir + QStringLiteral("/keyrings/login.keyring")));

    // The next start unlocks the same keyring with it: what was stored is still there.
    const KeyringRun second = withKeyring(environment, kLookUpProbe);
    QVERIFY2(second.exitCode == 0, qPrintable(second.err));
    QCOMPARE(second.out, QStringLiteral("probe-secret"));

    // Another keyring gets another password.
    const QString otherDir = home.filePath(QStringLiteral("other"));
    QVERIFY2(withKeyring(keyringEnvironment(otherDir), kStoreProbe).exitCode == 0, "second keyring");
    QFile otherPassword(otherDir + QStringLiteral("/keyring-password"));
    QVERIFY(otherPassword.open(QIODevice::ReadOnly));
    QVERIFY(otherPassword.readAll() != secret);
}

void TestKeychainStore::privateKeyringFromTheOldBuiltInPasswordIsReplaced()
{
    QTemporaryDir home;
    QVERIFY(home.isValid());
    const QString keyringDir = home.filePath(QStringLiteral("keyring"));
    // A keyring as the scripts made it before: locked with a password anybody can read.
    QProcessEnvironment old = keyringEnvironment(keyringDir);
    old.insert(QStringLiteral("TESSEL_KEYRING_PASSWORD"), QStringLiteral("tesseladmin"));
    QVERIFY2(withKeyring(old, kStoreProbe).exitCode == 0, "making the old keyring");
    QVERIFY(!QFileInfo::exists(keyringDir + QStringLiteral("/keyring-password")));

    const KeyringRun replaced = withKeyring(keyringEnvironment(keyringDir), kLookUpProbe);
    QVERIFY2(replaced.exitCode == 0, qPrintable(replaced.err));
    QCOMPARE(replaced.out, QString()); // what the old keyring held is gone with it
    QVERIFY2(replaced.err.contains(QStringLiteral("old built-in password")), qPrintable(replaced.err));
    QVERIFY(QFileInfo::exists(keyringDir + QStringLiteral("/keyring-password")));
    // The known word no longer opens it.
    const KeyringRun withOldWord = withKeyring(old, kLookUpProbe);
    QCOMPARE(withOldWord.out, QString());
    // The new one does.
    const KeyringRun renewed = withKeyring(keyringEnvironment(keyringDir), kStoreProbe);
    QVERIFY2(renewed.exitCode == 0, qPrintable(renewed.err));
    QCOMPARE(renewed.out, QStringLiteral("probe-secret"));
}

void TestKeychainStore::throwAwayKeyringLeavesNothingBehind()
{
    // Without a keyring folder (test runs), the keyring lives in a temporary folder for the
    // command's lifetime, and nothing lands in the program's lasting keyring.
    QTemporaryDir root;
    QVERIFY(root.isValid());
    QProcessEnvironment environment = keyringEnvironment({});
    QVERIFY(QDir().mkpath(root.filePath(QStringLiteral("home"))));
    environment.insert(QStringLiteral("HOME"), root.filePath(QStringLiteral("home")));
    environment.remove(QStringLiteral("XDG_DATA_HOME"));
    const QString temporary = root.filePath(QStringLiteral("tmp"));
    QVERIFY(QDir().mkpath(temporary));
    environment.insert(QStringLiteral("TMPDIR"), temporary);

    const KeyringRun run = withKeyring(environment, kStoreProbe + QStringLiteral(" && ls \"$TMPDIR\""));
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    // The secret, then the keyring's folder while the command ran.
    QVERIFY2(run.out.startsWith(QStringLiteral("probe-secrettesseladmin-keyring.")), qPrintable(run.out));
    QCOMPARE(QDir(temporary).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
    QVERIFY(!QFileInfo::exists(root.filePath(QStringLiteral("home/.local/share/tesseladmin"))));

    // The command's exit status comes back unchanged.
    QCOMPARE(withKeyring(environment, QStringLiteral("exit 7")).exitCode, 7);
}

QTEST_GUILESS_MAIN(TestKeychainStore)
#include "test_keychain_store.moc"
