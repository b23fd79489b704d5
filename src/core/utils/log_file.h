#pragma once

#include <QFile>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <deque>

class QMessageLogContext;

// The program's diagnostic lines in a file, for the office's desktop where there is no console to
// read them: every line that reaches Qt's message handler (info and above of every category, the
// debug lines of the categories switched on), with its time, level and category. The file is
// rotated at about 1 MiB and five files are kept (tesseladmin.log, tesseladmin.log.1 ... .4, the
// highest the oldest). The last lines are kept in memory as well, for the diagnostics the
// technician copies.
//
// Installed once for the process, in front of the console's handler and behind the token masking
// (Logging::maskTokensInMessages, installed after it), so the file holds what the console shows.
// A file that cannot be opened or written costs one warning on the console; the console keeps
// every line and the memory keeps the last ones.
class LogFile
{
public:
    static constexpr qint64 kMaxBytes = qint64(1024) * 1024;
    static constexpr int kFilesKept = 5;
    static constexpr int kRecentLines = 200;

    // `<data folder>/<application name>.log`, the data folder being the platform's per-user,
    // per-computer one for the application (QStandardPaths::AppLocalDataLocation). Needs only the
    // organisation and application names (MyApp::setIdentity), no application object.
    [[nodiscard]] static QString defaultPath();

    // Sends every message of the process to the file at `path` as well as to the handler that was
    // there. The first call installs the handler; a later one moves the writing to another file.
    // Call before Logging::maskTokensInMessages.
    static void install(const QString &path = defaultPath());
    // The process's file, or null before install().
    [[nodiscard]] static LogFile *current();

    // A file of its own, not installed (tests of rotation). Opens `path` (appending) on the first
    // line written.
    explicit LogFile(const QString &path, qint64 maxBytes = kMaxBytes, int filesKept = kFilesKept);
    ~LogFile();
    LogFile(const LogFile &) = delete;
    LogFile &operator=(const LogFile &) = delete;

    // Writes one message as a line; safe from any thread. Returns why the file has just become
    // unusable (to be said once on the console), or empty.
    QString write(QtMsgType type, const char *category, const QString &message);

    [[nodiscard]] QString path() const;
    // False once the file could not be opened or written; lines then go to memory only.
    [[nodiscard]] bool isWriting() const;
    // The last kRecentLines lines, oldest first, as written to the file.
    [[nodiscard]] QStringList recentLines() const;

    // One line of the file: "2026-12-16 07:15:02.123 warning tessel.network: message".
    [[nodiscard]] static QString formatLine(QtMsgType type, const char *category, const QString &message);
    // The name of the `index`th older file (0 is the current one).
    [[nodiscard]] static QString rotatedPath(const QString &path, int index);

private:
    bool openLocked();
    bool rotateLocked();
    QString failLocked(const QString &what);

    mutable QMutex m_mutex;
    QString m_path;
    qint64 m_maxBytes;
    int m_filesKept;
    QFile m_file;
    qint64 m_size = 0;
    bool m_failed = false;
    std::deque<QString> m_recent;
};
