// The log file a technician reads where the program has no console. In this process the handler
// chain is the program's: a stand-in for the console first, the log file's writer in front of
// it, the token masking in front of both. Every test checks what reached the file against what
// reached the console. The search test runs a child process configured exactly as the program
// (MyApp::configureApplication) with QT_LOGGING_RULES from its environment, against the server
// stand-in, and reads its log file afterwards.
#include "app/my_app.h"
#include "controllers/auth_controller.h"
#include "controllers/member_search_controller.h"
#include "core/network/api_client.h"
#include "core/utils/log_file.h"
#include "core/utils/logging.h"
#include "framework/toast_center.h"
#include "support/devserver_process.h"
#include "support/secret_forms.h"
#include "support/stand_in_client.h"

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QMutex>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QUuid>

#include <memory>
#include <vector>

namespace {

// Set by the parent for the child of the search test: where the child writes the tokens it saw,
// and the admin's password.
constexpr auto kReportEnv = "TESSEL_LOG_SESSION_REPORT";
constexpr auto kPasswordEnv = "TESSEL_LOG_SESSION_PASSWORD";

struct ConsoleLine
{
    QtMsgType type;
    QString category;
    QString message;
};

QMutex s_consoleMutex;
QList<ConsoleLine> s_console;

// Where the program's console would be.
void console(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    QMutexLocker lock(&s_consoleMutex);
    s_console.append({type, QString::fromLatin1(context.category ? context.category : ""), message});
}

QList<ConsoleLine> consoleLines()
{
    QMutexLocker lock(&s_consoleMutex);
    return s_console;
}

QStringList messagesOnConsole()
{
    QStringList messages;
    for (const ConsoleLine &line : consoleLines())
        messages << line.message;
    return messages;
}

QStringList fileLines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// "2026-12-16 07:15:02.123 warning tessel.network: message"
const QRegularExpression kLine(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3} (debug|info|warning|critical) (\\S+): (.*)$"));

} // namespace

class TestLogFile : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void rotation_data();
    void rotation();
    void continuesAnEarlierFile_data();
    void continuesAnEarlierFile();
    void linesCarryTimeLevelAndCategory_data();
    void linesCarryTimeLevelAndCategory();
    void tokensMaskedAsOnTheConsole();
    void linesFromWorkerThreads();
    void unusableFileLeavesTheConsole_data();
    void unusableFileLeavesTheConsole();
    void keepsTheLastLinesInMemory();
    void searchRequestsInTheLogFile();
    // The search session itself; runs only as the child process of the test above.
    void searchSession();

private:
    [[nodiscard]] bool isChild() const { return qEnvironmentVariableIsSet(kReportEnv); }

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_path;
};

void TestLogFile::initTestCase()
{
    // The child is set up by the program's own start-up code, in the folders its parent gave it.
    if (isChild())
        return;
    // Nothing here may reach the user's own data folder.
    QStandardPaths::setTestModeEnabled(true);
    qInstallMessageHandler(console);
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // In the program's order: the file's writer over the console, the masking over both.
    LogFile::install(m_dir->filePath(QStringLiteral("first.log")));
    Logging::maskTokensInMessages();
    QVERIFY(LogFile::current());
}

void TestLogFile::init()
{
    if (isChild())
        return;
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_path = m_dir->filePath(QStringLiteral("tesseladmin.log"));
    LogFile::install(m_path);
    QMutexLocker lock(&s_consoleMutex);
    s_console.clear();
}

void TestLogFile::cleanup()
{
    QLoggingCategory::setFilterRules(QString());
}

void TestLogFile::rotation_data()
{
    QTest::addColumn<qint64>("maxBytes");
    QTest::addColumn<int>("lines");

    // Enough lines for the oldest files to have been dropped several times over.
    QTest::newRow("a small limit") << qint64(2000) << 300;
    QTest::newRow("the program's limit") << LogFile::kMaxBytes << 40000;
}

// Each file ends just below the limit, five are kept (the current one and four older ones), the
// oldest lines are gone, and nothing in between is lost or doubled.
void TestLogFile::rotation()
{
    QFETCH(qint64, maxBytes);
    QFETCH(int, lines);
    const QString padding(150, QLatin1Char('x'));
    {
        LogFile log(m_path, maxBytes, LogFile::kFilesKept);
        for (int i = 0; i < lines; ++i)
            QVERIFY(log.write(QtInfoMsg, "tessel.app", QStringLiteral("line %1 %2").arg(i, 6, 10, QLatin1Char('0')).arg(padding)).isEmpty());
        QVERIFY(log.isWriting());
    }

    const QStringList files = QDir(m_dir->path()).entryList(QDir::Files, QDir::Name);
    QCOMPARE(files, (QStringList{QStringLiteral("tesseladmin.log"), QStringLiteral("tesseladmin.log.1"),
                                 QStringLiteral("tesseladmin.log.2"), QStringLiteral("tesseladmin.log.3"),
                                 QStringLiteral("tesseladmin.log.4")}));
    const qint64 lineBytes = QFileInfo(m_path + QStringLiteral(".1")).size() / fileLines(m_path + QStringLiteral(".1")).size();
    QList<int> numbers;
    for (int index = LogFile::kFilesKept - 1; index >= 0; --index) {
        const QString path = LogFile::rotatedPath(m_path, index);
        const qint64 size = QFileInfo(path).size();
        QVERIFY2(size <= maxBytes, qPrintable(QStringLiteral("%1: %2 bytes").arg(path).arg(size)));
        // A file was started anew only when the next line would not have fitted.
        if (index > 0)
            QVERIFY2(size > maxBytes - lineBytes, qPrintable(QStringLiteral("%1: %2 bytes").arg(path).arg(size)));
        for (const QString &line : fileLines(path)) {
            const QRegularExpressionMatch match = kLine.match(line);
            QVERIFY2(match.hasMatch(), qPrintable(line));
            numbers << match.captured(3).section(QLatin1Char(' '), 1, 1).toInt();
        }
    }
    // Oldest first, one after the other, ending with the last line written.
    QCOMPARE(numbers.last(), lines - 1);
    QVERIFY2(numbers.first() > 0, "the oldest lines were kept");
    for (int i = 1; i < numbers.size(); ++i)
        QCOMPARE(numbers.at(i), numbers.at(i - 1) + 1);
}

void TestLogFile::continuesAnEarlierFile_data()
{
    QTest::addColumn<int>("earlierBytes");
    QTest::addColumn<bool>("startsAnew");

    QTest::newRow("room left") << 500 << false;
    QTest::newRow("full") << 1990 << true;
}

// A new session writes on after the last one's lines, and a full file is moved aside first.
void TestLogFile::continuesAnEarlierFile()
{
    QFETCH(int, earlierBytes);
    QFETCH(bool, startsAnew);
    {
        QFile earlier(m_path);
        QVERIFY(earlier.open(QIODevice::WriteOnly));
        earlier.write(QByteArray(earlierBytes - 1, 'e') + '\n');
    }
    LogFile log(m_path, 2000, LogFile::kFilesKept);
    QVERIFY(log.write(QtInfoMsg, "tessel.app", QStringLiteral("the new session")).isEmpty());

    const QStringList current = fileLines(m_path);
    QVERIFY(current.last().endsWith(QStringLiteral("info tessel.app: the new session")));
    QCOMPARE(current.size(), startsAnew ? 1 : 2);
    QCOMPARE(QFile::exists(m_path + QStringLiteral(".1")), startsAnew);
    if (startsAnew)
        QCOMPARE(QFileInfo(m_path + QStringLiteral(".1")).size(), qint64(earlierBytes));
}

void TestLogFile::linesCarryTimeLevelAndCategory_data()
{
    QTest::addColumn<QString>("rules");
    QTest::addColumn<int>("what");
    QTest::addColumn<QString>("expected"); // level and category; empty when the line is not logged

    QTest::newRow("info of an area") << QString() << 0 << QStringLiteral("info tessel.print");
    QTest::newRow("debug of an area switched off") << QString() << 1 << QString();
    QTest::newRow("debug of an area switched on") << QStringLiteral("tessel.network.debug=true") << 1
                                                  << QStringLiteral("debug tessel.network");
    QTest::newRow("warning without an area") << QString() << 2 << QStringLiteral("warning default");
    QTest::newRow("critical") << QString() << 3 << QStringLiteral("critical tessel.storage");
}

// The file gets exactly what the console gets, each line with its time, level and category.
void TestLogFile::linesCarryTimeLevelAndCategory()
{
    QFETCH(QString, rules);
    QFETCH(int, what);
    QFETCH(QString, expected);
    QLoggingCategory::setFilterRules(rules);
    const QString message = QStringLiteral("message ") + QUuid::createUuid().toString(QUuid::Id128);
    switch (what) {
    case 0:
        qCInfo(lcPrint).noquote() << message;
        break;
    case 1:
        qCDebug(lcNetwork).noquote() << message;
        break;
    case 2:
        qWarning().noquote() << message;
        break;
    case 3:
        qCCritical(lcStorage).noquote() << message;
        break;
    }

    const QStringList lines = fileLines(m_path);
    QCOMPARE(messagesOnConsole().contains(message), !expected.isEmpty());
    if (expected.isEmpty()) {
        QVERIFY2(lines.isEmpty(), qPrintable(lines.join(QLatin1Char('\n'))));
        return;
    }
    QCOMPARE(lines.size(), 1);
    const QRegularExpressionMatch match = kLine.match(lines.first());
    QVERIFY2(match.hasMatch(), qPrintable(lines.first()));
    QCOMPARE(match.captured(1) + QLatin1Char(' ') + match.captured(2), expected);
    QCOMPARE(match.captured(3), message);
}

// A thumbnail address with the access token, as Qt's image loader writes it into its own
// warning: the file holds the masked address the console shows, never the token.
void TestLogFile::tokensMaskedAsOnTheConsole()
{
    const QString token = QStringLiteral("eyJhbGciOi.SECRET+tok/en=");
    const QUrl address(QStringLiteral("http://127.0.0.1:8000/api/v1/users/7/photo?size=64"));
    QUrl withToken = address;
    withToken.setQuery(QStringLiteral("size=64&token=") + QString::fromLatin1(QUrl::toPercentEncoding(token)));
    qCWarning(lcNetwork).noquote() << "QML Image: Error transferring" << withToken.toString(QUrl::FullyEncoded);
    qWarning().noquote() << QStringLiteral("QNetworkReply: %1/users/8/photo?token=%2 failed").arg(address.adjusted(QUrl::RemovePath | QUrl::RemoveQuery).toString(), token);

    const QList<ConsoleLine> shown = consoleLines();
    const QStringList lines = fileLines(m_path);
    QCOMPARE(shown.size(), 2);
    QCOMPARE(lines.size(), 2);
    for (int i = 0; i < 2; ++i) {
        QVERIFY2(lines.at(i).endsWith(QStringLiteral(": ") + shown.at(i).message), qPrintable(lines.at(i)));
        QVERIFY2(lines.at(i).contains(QStringLiteral("token=***")), qPrintable(lines.at(i)));
        for (const QString &form : secretForms(token)) {
            QVERIFY2(!lines.at(i).contains(form), qPrintable(lines.at(i)));
            QVERIFY2(!LogFile::current()->recentLines().join(QLatin1Char('\n')).contains(form), qPrintable(form));
        }
    }
    QVERIFY(lines.first().contains(QStringLiteral("/users/7/photo?size=64&token=***")));
}

// Workers log too (the card reader's thread, the print job's): every line arrives whole, none is
// lost, none is written twice, and the console has each of them.
void TestLogFile::linesFromWorkerThreads()
{
    constexpr int kWorkers = 4;
    constexpr int kLinesEach = 300;
    std::vector<std::unique_ptr<QThread>> workers;
    for (int worker = 0; worker < kWorkers; ++worker) {
        workers.emplace_back(QThread::create([worker] {
            for (int i = 0; i < kLinesEach; ++i)
                qCInfo(lcSerial).noquote() << QStringLiteral("worker %1 line %2").arg(worker).arg(i);
        }));
    }
    for (auto &worker : workers)
        worker->start();
    for (auto &worker : workers)
        QVERIFY(worker->wait());

    const QStringList lines = fileLines(m_path);
    QCOMPARE(lines.size(), kWorkers * kLinesEach);
    QSet<QString> seen;
    for (const QString &line : lines) {
        const QRegularExpressionMatch match = kLine.match(line);
        QVERIFY2(match.hasMatch() && match.captured(2) == QLatin1String("tessel.serial"), qPrintable(line));
        QVERIFY2(!seen.contains(match.captured(3)), qPrintable(line));
        seen.insert(match.captured(3));
    }
    QCOMPARE(consoleLines().size(), kWorkers * kLinesEach);
}

void TestLogFile::unusableFileLeavesTheConsole_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("folder is a file") << QStringLiteral("blocked");
    QTest::newRow("disk full") << QStringLiteral("full");
}

// A file that cannot be opened or written: the console keeps every line, says once why the file
// has none, and the lines are still kept in memory.
void TestLogFile::unusableFileLeavesTheConsole()
{
    QFETCH(QString, kind);
    QString path;
    if (kind == QLatin1String("blocked")) {
        // A regular file where the log's folder should be; no rights can make that writable, not
        // even root's.
        QFile blocker(m_dir->filePath(QStringLiteral("blocker")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        path = m_dir->filePath(QStringLiteral("blocker/tesseladmin.log"));
    } else {
        if (!QFileInfo::exists(QStringLiteral("/dev/full")))
            QSKIP("this system has no /dev/full");
        // Opens, but every write fails as on a full disk.
        path = QStringLiteral("/dev/full");
    }
    LogFile::install(path);
    qCInfo(lcApp) << "first line";
    qCWarning(lcPrint) << "second line";
    qCInfo(lcApp) << "third line";

    const QList<ConsoleLine> shown = consoleLines();
    QStringList messages;
    int complaints = 0;
    for (const ConsoleLine &line : shown) {
        messages << line.message;
        if (line.message.contains(QDir::toNativeSeparators(path))) {
            ++complaints;
            QCOMPARE(line.type, QtWarningMsg);
            QCOMPARE(line.category, QStringLiteral("tessel.app"));
        }
    }
    QCOMPARE(complaints, 1);
    for (const char *text : {"first line", "second line", "third line"})
        QVERIFY2(messages.contains(QString::fromLatin1(text)), qPrintable(messages.join(QLatin1Char('\n'))));
    // The complaint follows the line that found the file unusable.
    QCOMPARE(shown.at(0).message, QStringLiteral("first line"));
    QVERIFY(shown.at(1).message.contains(QStringLiteral("console only")));
    QVERIFY(!LogFile::current()->isWriting());
    const QString recent = LogFile::current()->recentLines().join(QLatin1Char('\n'));
    QVERIFY(recent.contains(QStringLiteral("second line")) && recent.contains(QStringLiteral("third line")));
}

void TestLogFile::keepsTheLastLinesInMemory()
{
    for (int i = 0; i < LogFile::kRecentLines + 50; ++i)
        qCInfo(lcMembers).noquote() << QStringLiteral("line %1").arg(i);
    const QStringList recent = LogFile::current()->recentLines();
    QCOMPARE(recent.size(), LogFile::kRecentLines);
    QVERIFY2(recent.first().endsWith(QStringLiteral("info tessel.members: line 50")), qPrintable(recent.first()));
    QVERIFY2(recent.last().endsWith(QStringLiteral("line 249")), qPrintable(recent.last()));
    // As written to the file.
    QCOMPARE(recent, fileLines(m_path).mid(50));
}

// The technician switches the request log on; after a search the log file holds the search's
// request and answer, and no token or password, raw or percent-encoded.
void TestLogFile::searchRequestsInTheLogFile()
{
    if (isChild())
        QSKIP("the child runs only the session");
    QTemporaryDir root;
    QTemporaryDir reportDir;
    QVERIFY(root.isValid() && reportDir.isValid());
    const QString report = reportDir.filePath(QStringLiteral("tokens.json"));
    const QString password = QStringLiteral("pw+") + QUuid::createUuid().toString(QUuid::Id128) + QStringLiteral("&x");

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *variable : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "HOME"}) {
        const QString folder = QDir(root.path()).filePath(QString::fromLatin1(variable).toLower());
        QVERIFY(QDir().mkpath(folder));
        environment.insert(QString::fromLatin1(variable), folder);
    }
    environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("tessel.network.debug=true"));
    environment.insert(QString::fromLatin1(kReportEnv), report);
    environment.insert(QString::fromLatin1(kPasswordEnv), password);

    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("searchSession"), QStringLiteral("-maxwarnings"), QStringLiteral("0")});
    QVERIFY(child.waitForStarted());
    if (!child.waitForFinished(240000))
        child.kill();
    child.waitForFinished();
    const QString output = QString::fromUtf8(child.readAll());
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, qPrintable(output.right(4000)));

    QFile tokensFile(report);
    QVERIFY(tokensFile.open(QIODevice::ReadOnly));
    const QJsonObject seen = QJsonDocument::fromJson(tokensFile.readAll()).object();
    QStringList secrets{password};
    for (const QJsonValue &token : seen.value(QStringLiteral("tokens")).toArray())
        secrets << token.toString();
    QCOMPARE(secrets.size(), 3);

    const QString path = QDir(root.path()).filePath(QStringLiteral("xdg_data_home/Velmora/tesseladmin/tesseladmin.log"));
    QFile logFile(path);
    QVERIFY2(logFile.open(QIODevice::ReadOnly), qPrintable(path));
    const QString log = QString::fromUtf8(logFile.readAll());
    // The search's request with its query, and the answer.
    QVERIFY2(log.contains(QRegularExpression(QStringLiteral("debug tessel\\.network: \\*\\*\\* Request \\*\\*\\* GET \\S+/api/v1/users\\?q="))),
             qPrintable(log));
    QVERIFY2(log.contains(QRegularExpression(QStringLiteral("debug tessel\\.network: \\*\\*\\* Response \\*\\*\\* 200 .*/api/v1/users"))),
             qPrintable(log));
    QVERIFY(log.contains(QStringLiteral("/admin/auth/login")));
    // The thumbnail address the child logged as Qt's image loader would, masked.
    QVERIFY2(log.contains(QStringLiteral("token=***")), qPrintable(log));
    for (const QString &secret : std::as_const(secrets)) {
        for (const QString &form : secretForms(secret))
            QVERIFY2(!log.contains(form), qPrintable(QStringLiteral("%1 in the log file:\n%2").arg(form, log)));
    }
}

void TestLogFile::searchSession()
{
    if (!isChild())
        QSKIP("runs as the child of searchRequestsInTheLogFile");
    // Configured as the program is: the log file and the masking, in the data folder the
    // environment names, with the logging rules of the environment.
    MyApp::configureApplication(*qGuiApp);
    QVERIFY(LogFile::current());
    const QString password = qEnvironmentVariable(kPasswordEnv);

    DevServerProcess server;
    DevServerProcess::Options options;
    options.extraArguments = {QStringLiteral("--admin-password"), password};
    QVERIFY(server.start(options));
    connectProgramClient(server.baseUrl());

    AuthController auth(ApiClient::instance(), ToastCenter::instance(), nullptr);
    QVERIFY(QCoro::waitFor(auth.login(QStringLiteral("admin"), password)));
    MemberSearchController search(ApiClient::instance());
    QCoro::waitFor(search.search(QStringLiteral("محمد")));
    QVERIFY2(search.error().isEmpty(), qPrintable(search.error()));
    QVERIFY(!search.members().isEmpty());

    const std::optional<QString> access = QCoro::waitFor(ApiClient::instance().getAccessToken());
    const std::optional<QString> refresh = QCoro::waitFor(ApiClient::instance().getRefreshToken());
    QVERIFY(access && refresh);
    // As Qt's image loader reports a thumbnail it could not load: the whole address.
    qCWarning(lcNetwork).noquote() << "QML Image: Error transferring"
                                   << ApiClient::instance().thumbnailUrl(search.members().first().id(), *access).toString();

    QCoro::waitFor(auth.logout());
    QFile out(qEnvironmentVariable(kReportEnv));
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(QJsonDocument(QJsonObject{{QStringLiteral("tokens"), QJsonArray{*access, *refresh}}}).toJson());
}

int main(int argc, char *argv[])
{
    QGuiApplication application(argc, argv);
    TestLogFile test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_log_file.moc"
