// The program's command line as a technician meets it: --version and --help answer on a computer
// with no display at all (a terminal over SSH, a package check), before any window system starts.
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

class TestCommandLine : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void informationalOptionsNeedNoDisplay_data();
    void informationalOptionsNeedNoDisplay();
    void helpNamesTheLogFile();
    void windowSystemOptionsAreNotOurs_data();
    void windowSystemOptionsAreNotOurs();
};

void TestCommandLine::informationalOptionsNeedNoDisplay_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("expected");

    const QString version = QStringLiteral("tesseladmin " TESSEL_VERSION "\n");
    QTest::newRow("--version") << QStringList{QStringLiteral("--version")} << version;
    QTest::newRow("-v") << QStringList{QStringLiteral("-v")} << version;
    // The server options come with their environment variables and settings keys.
    QTest::newRow("--help") << QStringList{QStringLiteral("--help")} << QStringLiteral("TESSEL_API_BASE_URL");
    QTest::newRow("-h after a server option")
        << QStringList{QStringLiteral("--api-base-url"), QStringLiteral("http://127.0.0.1:1/api/v1"), QStringLiteral("-h")}
        << QStringLiteral("--ca-certificate");
}

namespace {

// This process's environment with no display of any kind, and a home of the test's own.
QProcessEnvironment withoutDisplay(const QTemporaryDir &home)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QString::fromLatin1(name));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path());
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
    return environment;
}

} // namespace

void TestCommandLine::informationalOptionsNeedNoDisplay()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, expected);

    QTemporaryDir home;
    QVERIFY(home.isValid());
    QProcessEnvironment environment = withoutDisplay(home);

    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(TESSEL_APP_PATH), arguments);
    QVERIFY2(program.waitForFinished(60000), "the program did not end");
    const QString output = QString::fromUtf8(program.readAllStandardOutput());
    const QString errors = QString::fromUtf8(program.readAllStandardError());
    QVERIFY2(program.exitStatus() == QProcess::NormalExit, qPrintable(errors));
    QCOMPARE(program.exitCode(), 0);
    if (expected.endsWith(QLatin1Char('\n')))
        QCOMPARE(output, expected);
    else
        QVERIFY2(output.contains(expected), qPrintable(output + errors));
}

// Where the technician finds the log, in the data folder the program would write it to; asking
// for help writes nothing there.
void TestCommandLine::helpNamesTheLogFile()
{
    QTemporaryDir home;
    QVERIFY(home.isValid());
    QProcessEnvironment environment = withoutDisplay(home);
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));

    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(TESSEL_APP_PATH), {QStringLiteral("--help")});
    QVERIFY2(program.waitForFinished(60000), "the program did not end");
    const QString output = QString::fromUtf8(program.readAllStandardOutput());
    QCOMPARE(program.exitCode(), 0);
    const QString log = home.filePath(QStringLiteral("data/Velmora/tesseladmin/tesseladmin.log"));
    QVERIFY2(output.contains(QLatin1Char('\n') + log + QLatin1Char('\n')), qPrintable(output));
    QVERIFY(!QFileInfo::exists(home.filePath(QStringLiteral("data"))));
}

void TestCommandLine::windowSystemOptionsAreNotOurs_data()
{
    QTest::addColumn<QStringList>("arguments");
    // Qt's own options of one dash, whose letters hold a "v" or an "h".
    QTest::newRow("-reverse") << QStringList{QStringLiteral("-reverse")};
    QTest::newRow("-qmljsdebugger") << QStringList{QStringLiteral("-qmljsdebugger=port:3768,services:DebugMessages")};
    QTest::newRow("-platformtheme") << QStringList{QStringLiteral("-platformtheme"), QStringLiteral("none")};
}

// Left to the window system, which has no display here: the program goes on to start it and
// fails there, instead of answering as if --version or --help had been asked.
void TestCommandLine::windowSystemOptionsAreNotOurs()
{
    QFETCH(QStringList, arguments);

    QTemporaryDir home;
    QVERIFY(home.isValid());
    QProcess program;
    program.setProcessEnvironment(withoutDisplay(home));
    program.start(QStringLiteral(TESSEL_APP_PATH), arguments);
    QVERIFY2(program.waitForFinished(60000), "the program did not end");
    const QString output = QString::fromUtf8(program.readAllStandardOutput());
    const QString errors = QString::fromUtf8(program.readAllStandardError());
    QVERIFY2(!output.contains(QStringLiteral("tesseladmin " TESSEL_VERSION)), qPrintable(output));
    QVERIFY2(!output.contains(QStringLiteral("Usage:")), qPrintable(output));
    QVERIFY2(errors.contains(QStringLiteral("platform plugin")), qPrintable(errors));
}

QTEST_GUILESS_MAIN(TestCommandLine)
#include "test_command_line.moc"
