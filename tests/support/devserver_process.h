#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <memory>

class QProcess;
class QTemporaryDir;

// Starts the real tesseladmin-devserver (TESSEL_DEVSERVER_PATH) on 127.0.0.1 with --port 0,
// --db :memory:, --enable-control, waits for its "listening on URL" line (fail after ~15 s),
// and stops it (kill + wait) in the destructor.
class DevServerProcess {
public:
    struct Options {
        bool https = false;          // when true: makes a throwaway self-signed cert for 127.0.0.1 (openssl CLI) in a temp dir
        int accessTtlSeconds = 900;
        int seed = 300;
        QStringList extraArguments;  // e.g. {"--published-version", "9.9.9"}
    };
    DevServerProcess();
    ~DevServerProcess();
    DevServerProcess(const DevServerProcess &) = delete;
    DevServerProcess &operator=(const DevServerProcess &) = delete;

    bool start();                            // with default Options
    bool start(const Options &options);
    [[nodiscard]] QUrl baseUrl() const;      // ".../api/v1"
    [[nodiscard]] QString caCertificateFile() const;   // PEM of the throwaway cert (https only)
    // Control endpoint, synchronous (blocking cpp-httplib client; safe to call from a QtTest slot between awaits):
    QJsonObject requestCounts();             // GET /__control/requests
    int requestCount(const QString &methodAndPath); // e.g. "POST /api/v1/admin/auth/refresh"; 0 when absent
    void reset();
    void failNext(const QString &method, const QString &path, int status, const QJsonValue &body = {}, int count = 1);
    void setLatency(int ms, const QString &path = {});
    void expireAccessTokens();
    // Convenience for tests: logs in with the HTTP API directly and returns {access_token, refresh_token}.
    QPair<QString, QString> loginTokens(const QString &username = "admin", const QString &password = "admin123");

    // Additions for the server's own tests.
    [[nodiscard]] bool isRunning() const;
    [[nodiscard]] QString serverLog() const;   // what the server wrote to stderr so far
    // Sends a JSON (or empty) body to a /__control/ path; the status, or -1 without an answer.
    int controlPost(const QString &path, const QJsonObject &body);

private:
    bool makeCertificate();
    void stop();

    std::unique_ptr<QProcess> m_process;
    std::unique_ptr<QTemporaryDir> m_tempDir;
    QUrl m_baseUrl;
    QString m_caFile;
};
