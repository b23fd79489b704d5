#include "core/utils/log_file.h"

#include "core/utils/logging.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <atomic>
#include <cstdio>

namespace {

QtMessageHandler s_consoleHandler = nullptr;
std::atomic<LogFile *> s_current = nullptr;
// A message logged while this thread is writing one (by Qt's own file code, say) goes to the
// console only: the file's lock is held, and the line would be written into itself.
thread_local bool t_writing = false;

void toConsole(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (s_consoleHandler)
        s_consoleHandler(type, context, message);
    else
        std::fprintf(stderr, "%s\n", qPrintable(message));
}

void fileHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    QString problem;
    LogFile *file = s_current.load();
    if (file && !t_writing) {
        t_writing = true;
        // The masking handler in front has masked the message already; masking again changes
        // nothing then, and keeps tokens out of the file should anything log around it.
        problem = file->write(type, context.category, Logging::maskTokens(message));
        t_writing = false;
    }
    toConsole(type, context, message);
    if (!problem.isEmpty()) {
        const QMessageLogContext own(__FILE__, __LINE__, Q_FUNC_INFO, lcApp().categoryName());
        toConsole(QtWarningMsg, own, problem);
    }
}

const char *levelName(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg:
        return "debug";
    case QtInfoMsg:
        return "info";
    case QtWarningMsg:
        return "warning";
    case QtCriticalMsg:
        return "critical";
    case QtFatalMsg:
        return "fatal";
    }
    return "?";
}

// Notepad on older Windows shows a file of bare line feeds as one line.
#ifdef Q_OS_WIN
constexpr char kNewline[] = "\r\n";
#else
constexpr char kNewline[] = "\n";
#endif

} // namespace

QString LogFile::defaultPath()
{
    QString name = QCoreApplication::applicationName();
    if (name.isEmpty())
        name = QStringLiteral("tesseladmin");
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation))
        .filePath(name + QStringLiteral(".log"));
}

void LogFile::install(const QString &path)
{
    static QMutex installing;
    QMutexLocker lock(&installing);
    if (LogFile *file = s_current.load()) {
        QMutexLocker fileLock(&file->m_mutex);
        file->m_file.close();
        file->m_path = path;
        file->m_failed = false;
        return;
    }
    // Never deleted: threads may log until the very end of the process, static destructors
    // included.
    s_current.store(new LogFile(path));
    s_consoleHandler = qInstallMessageHandler(fileHandler);
}

LogFile *LogFile::current()
{
    return s_current.load();
}

LogFile::LogFile(const QString &path, qint64 maxBytes, int filesKept)
    : m_path(path)
    , m_maxBytes(maxBytes)
    , m_filesKept(qMax(1, filesKept))
{
}

LogFile::~LogFile() = default;

QString LogFile::path() const
{
    QMutexLocker lock(&m_mutex);
    return m_path;
}

bool LogFile::isWriting() const
{
    QMutexLocker lock(&m_mutex);
    return !m_failed;
}

QStringList LogFile::recentLines() const
{
    QMutexLocker lock(&m_mutex);
    return QStringList(m_recent.begin(), m_recent.end());
}

QString LogFile::formatLine(QtMsgType type, const char *category, const QString &message)
{
    return QStringLiteral("%1 %2 %3: %4")
        .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")),
             QLatin1String(levelName(type)), QLatin1String(category && *category ? category : "default"), message);
}

QString LogFile::rotatedPath(const QString &path, int index)
{
    return index == 0 ? path : path + QLatin1Char('.') + QString::number(index);
}

QString LogFile::write(QtMsgType type, const char *category, const QString &message)
{
    const QString line = formatLine(type, category, message);
    QMutexLocker lock(&m_mutex);
    m_recent.push_back(line);
    while (m_recent.size() > std::size_t(kRecentLines))
        m_recent.pop_front();
    if (m_failed)
        return {};
    if (!m_file.isOpen() && !openLocked())
        return failLocked(QStringLiteral("cannot be opened (%1)").arg(m_file.errorString()));
    const QByteArray bytes = line.toUtf8() + kNewline;
    if (m_size > 0 && m_size + bytes.size() > m_maxBytes && !rotateLocked())
        return failLocked(QStringLiteral("cannot be started anew (%1)").arg(m_file.errorString()));
    if (m_file.write(bytes) != bytes.size())
        return failLocked(QStringLiteral("cannot be written (%1)").arg(m_file.errorString()));
    m_size += bytes.size();
    return {};
}

bool LogFile::openLocked()
{
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    m_file.setFileName(m_path);
    // Unbuffered: every line is on disk as soon as it is logged, the last ones before a crash
    // included.
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
        return false;
    m_size = m_file.size();
    return true;
}

bool LogFile::rotateLocked()
{
    m_file.close();
    // The oldest goes, each other moves one up, and the current one becomes ".1".
    QFile::remove(rotatedPath(m_path, m_filesKept - 1));
    for (int index = m_filesKept - 2; index >= 1; --index) {
        if (const QString from = rotatedPath(m_path, index); QFile::exists(from))
            QFile::rename(from, rotatedPath(m_path, index + 1));
    }
    const bool moved = !QFile::exists(m_path) || (m_filesKept > 1 && QFile::rename(m_path, rotatedPath(m_path, 1)));
    m_file.setFileName(m_path);
    // A current file that could not be moved (another copy of the program holds it open on
    // Windows, or one file only is kept) starts anew in place, so the size stays bounded.
    const QIODevice::OpenMode mode = QIODevice::WriteOnly | QIODevice::Unbuffered
        | (moved ? QIODevice::Append : QIODevice::Truncate);
    if (!m_file.open(mode))
        return false;
    m_size = m_file.size();
    return true;
}

QString LogFile::failLocked(const QString &what)
{
    m_failed = true;
    m_file.close();
    return QStringLiteral("the log file %1 %2; its lines go to the console only")
        .arg(QDir::toNativeSeparators(m_path), what);
}
