/*
 * Runs a development server as a child process for tests and talks to it over HTTP. start() makes
 * a fresh temporary directory, optionally a certificate in it, launches the program and reads its
 * standard output until a line names the address, which lands in m_baseUrl. The control and login
 * calls build a client from m_baseUrl and m_caFile, so they need a successful start() first and
 * send nothing without one. They block until the answer or a time-out. stop() ends the process but
 * leaves the directory, so the log can still be read.
 */
#include "support/devserver_process.h"

#include <httplib.h>

#include <QDebug>
#include <QDeadlineTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>

#ifdef Q_OS_LINUX
#include <csignal>
#include <sys/prctl.h>
#endif

namespace {

// Bounds two waits in turn, the launch of the process and then its address line, so together they
// can take up to about 120 s.
constexpr int kStartTimeoutMs = 60000; // a fail-after bound: a sanitizer build on a busy machine starts slowly

} // namespace

// Defaulted here and not in the header, because the unique_ptr members need the complete QProcess
// and QTemporaryDir types, which the header only declares.
DevServerProcess::DevServerProcess() = default;

DevServerProcess::~DevServerProcess()
{
    // Members are destroyed in reverse order, m_tempDir before m_process, so the server has to be
    // gone before its log directory is removed.
    stop();
}

void DevServerProcess::stop()
{
    if (m_process && m_process->state() != QProcess::NotRunning) {
        m_process->kill();
        // kill() does not wait for the process to end. This does, for at most 5 s, so that reset()
        // normally destroys a QProcess that has finished.
        m_process->waitForFinished(5000);
    }
    m_process.reset();
}

bool DevServerProcess::start()
{
    return start(Options{});
}

// Needs m_tempDir to exist already. m_caFile is set only on success, so a non-empty m_caFile means
// that the server was given a certificate.
bool DevServerProcess::makeCertificate()
{
    const QString cert = m_tempDir->filePath(QStringLiteral("cert.pem"));
    const QString key = m_tempDir->filePath(QStringLiteral("key.pem"));
    QProcess openssl;
    // With the channels merged, readAll() in the warning below also has what openssl wrote to
    // stderr.
    openssl.setProcessChannelMode(QProcess::MergedChannels);
    // -nodes leaves the key without a passphrase, which nobody could type in here. The address is
    // in subjectAltName because the client connects by IP address and checks the certificate
    // against it.
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                   QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                   QStringLiteral("-keyout"), key, QStringLiteral("-out"), cert, QStringLiteral("-days"),
                   QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"),
                   QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1")});
    // waitForFinished() is also false when the program could not be started, so a machine without
    // openssl ends here too.
    if (!openssl.waitForFinished(30000) || openssl.exitStatus() != QProcess::NormalExit || openssl.exitCode() != 0) {
        qWarning().noquote() << "DevServerProcess: openssl could not make a certificate:" << openssl.readAll();
        return false;
    }
    m_caFile = cert;
    return true;
}

bool DevServerProcess::start(const Options &options)
{
    // The earlier server must be gone before a new directory replaces the one that holds its log.
    // Clearing the address and the CA file keeps a failed start from leaving the old ones in use.
    stop();
    m_baseUrl.clear();
    m_caFile.clear();
    m_tempDir = std::make_unique<QTemporaryDir>();
    if (!m_tempDir->isValid())
        return false;

    // Port 0 lets the system pick a free port, so several servers can run side by side. The real
    // number is known only from the address line read below.
    QStringList arguments{QStringLiteral("--port"), QStringLiteral("0"),
                          QStringLiteral("--db"), QStringLiteral(":memory:"),
                          QStringLiteral("--enable-control"),
                          QStringLiteral("--access-ttl"), QString::number(options.accessTtlSeconds),
                          QStringLiteral("--seed"), QString::number(options.seed)};
    if (options.https) {
        if (!makeCertificate())
            return false;
        arguments << QStringLiteral("--cert") << m_caFile << QStringLiteral("--key")
                  << m_tempDir->filePath(QStringLiteral("key.pem"));
    } else {
        arguments << QStringLiteral("--http");
    }
    arguments << options.extraArguments;

    m_process = std::make_unique<QProcess>();
#ifdef Q_OS_LINUX
    // A test killed by a time-out never runs its destructors; the server must not outlive it.
    m_process->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
#endif
    // stderr goes to a file: a pipe nobody reads would fill up and stall the server.
    m_process->setStandardErrorFile(m_tempDir->filePath(QStringLiteral("devserver.log")));
    m_process->start(QStringLiteral(TESSEL_DEVSERVER_PATH), arguments);
    if (!m_process->waitForStarted(kStartTimeoutMs)) {
        qWarning() << "DevServerProcess: cannot start" << TESSEL_DEVSERVER_PATH << m_process->errorString();
        return false;
    }

    const QDeadlineTimer deadline(kStartTimeoutMs);
    QByteArray pending;
    while (!deadline.hasExpired()) {
        // A server that exits early ends the loop on the next pass instead of using up the whole
        // time-out. The wait below is kept to 100 ms so that this check and the deadline come
        // round often.
        if (m_process->state() == QProcess::NotRunning)
            break;
        m_process->waitForReadyRead(100);
        pending += m_process->readAllStandardOutput();
        const qsizetype newline = pending.indexOf('\n');
        if (newline < 0)
            continue;
        const QByteArray line = pending.left(newline).trimmed();
        static const QByteArray prefix("listening on ");
        if (line.startsWith(prefix)) {
            m_baseUrl = QUrl(QString::fromUtf8(line.mid(prefix.size())));
            return m_baseUrl.isValid();
        }
        pending.remove(0, newline + 1);
    }
    qWarning().noquote() << "DevServerProcess: the server did not report that it listens. Its log:\n" << serverLog();
    stop();
    return false;
}

QUrl DevServerProcess::baseUrl() const
{
    return m_baseUrl;
}

QString DevServerProcess::caCertificateFile() const
{
    return m_caFile;
}

bool DevServerProcess::isRunning() const
{
    return m_process && m_process->state() == QProcess::Running;
}

// Reads the file anew on each call. It works after the server has ended, until the next start() or
// the destructor replaces or removes the directory, and gives an empty string when there is no log
// to open.
QString DevServerProcess::serverLog() const
{
    if (!m_tempDir)
        return {};
    QFile log(m_tempDir->filePath(QStringLiteral("devserver.log")));
    return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
}

namespace {

std::unique_ptr<httplib::Client> makeClient(const QUrl &baseUrl, const QString &caFile)
{
    const std::string origin =
        QStringLiteral("%1://%2:%3").arg(baseUrl.scheme(), baseUrl.host()).arg(baseUrl.port()).toStdString();
    auto client = std::make_unique<httplib::Client>(origin);
    // The self-signed certificate is its own authority, so it has to be named here for the
    // verification to succeed.
    if (!caFile.isEmpty()) {
        client->set_ca_cert_path(caFile.toStdString());
        client->enable_server_certificate_verification(true);
    }
    client->set_connection_timeout(5);
    client->set_read_timeout(15);
    return client;
}

// Text that is not JSON gives an empty array value, and toObject() on that gives an empty object,
// so the callers need no separate branch for it.
QJsonValue parsedJson(const std::string &body)
{
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(body));
    return document.isObject() ? QJsonValue(document.object()) : QJsonValue(document.array());
}

} // namespace

// Gives -1 for an invalid base URL or no answer, otherwise the status. The void functions below
// drop this number, so a request that the server refuses shows there only as a warning.
int DevServerProcess::controlPost(const QString &path, const QJsonObject &body)
{
    if (!m_baseUrl.isValid())
        return -1;
    auto client = makeClient(m_baseUrl, m_caFile);
    const QByteArray json = QJsonDocument(body).toJson(QJsonDocument::Compact);
    const auto result = client->Post(path.toStdString(), json.toStdString(), "application/json");
    if (!result) {
        qWarning() << "DevServerProcess: control request failed:" << path << httplib::to_string(result.error()).c_str();
        return -1;
    }
    if (result->status != 200)
        qWarning() << "DevServerProcess: control request" << path << "answered" << result->status
                   << result->body.c_str();
    return result->status;
}

QJsonObject DevServerProcess::requestCounts()
{
    if (!m_baseUrl.isValid())
        return {};
    auto client = makeClient(m_baseUrl, m_caFile);
    const auto result = client->Get("/__control/requests");
    if (!result || result->status != 200) {
        qWarning() << "DevServerProcess: cannot read the request counts";
        return {};
    }
    return parsedJson(result->body).toObject();
}

// The result is 0 for an absent key and also when the counts could not be read.
int DevServerProcess::requestCount(const QString &methodAndPath)
{
    return requestCounts().value(methodAndPath).toInt(0);
}

void DevServerProcess::reset()
{
    controlPost(QStringLiteral("/__control/reset"), {});
}

void DevServerProcess::failNext(const QString &method, const QString &path, int status, const QJsonValue &body,
                                int count)
{
    QJsonObject request{{QStringLiteral("path"), path}, {QStringLiteral("status"), status},
                        {QStringLiteral("count"), count}};
    if (!method.isEmpty())
        request.insert(QStringLiteral("method"), method);
    // No body (the default argument is a null value) lets the server answer {"detail": "injected"}.
    if (!body.isUndefined() && !body.isNull())
        request.insert(QStringLiteral("body"), body);
    controlPost(QStringLiteral("/__control/fail"), request);
}

void DevServerProcess::setLatency(int ms, const QString &path)
{
    QJsonObject request{{QStringLiteral("ms"), ms}};
    if (!path.isEmpty())
        request.insert(QStringLiteral("path"), path);
    controlPost(QStringLiteral("/__control/latency"), request);
}

void DevServerProcess::expireAccessTokens()
{
    controlPost(QStringLiteral("/__control/expire-tokens"), {});
}

QPair<QString, QString> DevServerProcess::loginTokens(const QString &username, const QString &password)
{
    if (!m_baseUrl.isValid())
        return {};
    auto client = makeClient(m_baseUrl, m_caFile);
    const httplib::Params form{{"username", username.toStdString()}, {"password", password.toStdString()}};
    // The base URL's path is put in front here because makeClient() drops it. Params go out as a
    // form body, not as JSON.
    const auto result = client->Post((m_baseUrl.path() + QStringLiteral("/admin/auth/login")).toStdString(), form);
    if (!result || result->status != 200) {
        qWarning() << "DevServerProcess: login as" << username << "failed";
        return {};
    }
    const QJsonObject answer = parsedJson(result->body).toObject();
    // A token that the answer lacks comes back as an empty string, the same as both do after a
    // failed login.
    return {answer.value(QStringLiteral("access_token")).toString(),
            answer.value(QStringLiteral("refresh_token")).toString()};
}
