/*
 * Turns each request of a test into one blocking round trip and a plain value to compare. The verb
 * methods put the path behind the server's base path, add the bearer token if one is held, and
 * hand the library's result to one converter, so a request that got no answer comes back as status
 * -1 and not as a null result. The token is the only member these methods change: set by hand or
 * by a login, it goes with each later request, further logins included, until it is replaced or
 * emptied. JSON is parsed from the kept body when a test asks for it.
 */
#pragma once

// Small blocking HTTP client for the server's own tests: real requests over a real socket to
// the real binary, answers decoded for easy comparison.
#include "support/devserver_process.h"

#include <httplib.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

#include <QProcess>

#include <optional>
#include <string>

#ifdef Q_OS_LINUX
#include <csignal>
#include <sys/prctl.h>
#endif

// For tests that start the binary themselves: the server dies with the test, also when the test
// is killed by a time-out.
inline void stopWithTest(QProcess &process)
{
#ifdef Q_OS_LINUX
    // Has to be set before the process starts. The modifier runs in the child between fork and
    // exec, and the death signal survives the exec, so the kernel kills the server when the thread
    // that started it ends.
    process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
#else
    Q_UNUSED(process);
#endif
}

struct HttpReply {
    int status = -1; // -1: no answer at all
    QByteArray body;
    httplib::Headers headers;

    [[nodiscard]] QJsonValue json() const
    {
        const QJsonDocument document = QJsonDocument::fromJson(body);
        if (document.isObject())
            return document.object();
        if (document.isArray())
            return document.array();
        // Undefined, unlike a JSON null, marks a body that is neither an object nor a list, such
        // as an empty or malformed one.
        return QJsonValue(QJsonValue::Undefined);
    }
    [[nodiscard]] QJsonObject object() const { return json().toObject(); }
    [[nodiscard]] QJsonValue detail() const { return object().value(QStringLiteral("detail")); }
    [[nodiscard]] QString header(const char *name) const
    {
        // The library compares header names without regard to case. A missing header and an empty
        // one both come back as an empty string.
        const auto it = headers.find(name);
        return it == headers.end() ? QString() : QString::fromStdString(it->second);
    }
};

class DevServerHttp {
public:
    explicit DevServerHttp(const DevServerProcess &server)
        : m_base(server.baseUrl())
        , m_client(QStringLiteral("%1://%2:%3").arg(m_base.scheme(), m_base.host()).arg(m_base.port()).toStdString())
    {
        if (!server.caCertificateFile().isEmpty()) {
            m_client.set_ca_cert_path(server.caCertificateFile().toStdString());
            m_client.enable_server_certificate_verification(true);
        }
        m_client.set_read_timeout(30);
    }

    void setToken(const QString &token) { m_token = token; }

    HttpReply get(const QString &path) { return wrap(m_client.Get(api(path), headers())); }
    HttpReply del(const QString &path) { return wrap(m_client.Delete(api(path), headers())); }
    HttpReply put(const QString &path) { return wrap(m_client.Put(api(path), headers(), std::string(), "application/json")); }
    HttpReply postJson(const QString &path, const QJsonObject &body)
    {
        return postRaw(path, QJsonDocument(body).toJson(QJsonDocument::Compact), "application/json");
    }
    HttpReply postRaw(const QString &path, const QByteArray &body, const char *contentType)
    {
        return wrap(m_client.Post(api(path), headers(), body.toStdString(), contentType));
    }
    HttpReply postForm(const QString &path, const httplib::Params &form)
    {
        return wrap(m_client.Post(api(path), headers(), form));
    }
    HttpReply upload(const QString &path, const char *field, const QByteArray &bytes, const char *fileName,
                     const char *contentType)
    {
        const httplib::MultipartFormDataItems items{{field, bytes.toStdString(), fileName, contentType}};
        return wrap(m_client.Post(api(path), headers(), items));
    }
    HttpReply login(const QString &username, const QString &password)
    {
        return postForm(QStringLiteral("/admin/auth/login"),
                        {{"username", username.toStdString()}, {"password", password.toStdString()}});
    }
    // Logs in and keeps the access token for the following requests.
    bool loginAs(const QString &username, const QString &password)
    {
        const HttpReply reply = login(username, password);
        // Assigned even when the login fails: an answer without an access token empties the one
        // held before, so later requests go out without authorization.
        m_token = reply.object().value(QStringLiteral("access_token")).toString();
        return reply.status == 200 && !m_token.isEmpty();
    }

private:
    std::string api(const QString &path) const { return (m_base.path() + path).toStdString(); }
    httplib::Headers headers() const
    {
        httplib::Headers result;
        if (!m_token.isEmpty())
            result.emplace("Authorization", ("Bearer " + m_token).toStdString());
        return result;
    }
    static HttpReply wrap(const httplib::Result &result)
    {
        HttpReply reply;
        // False when no response arrived at all, and then the result must not be dereferenced. A
        // refusal such as 401 is still a response and is copied below.
        if (!result)
            return reply;
        reply.status = result->status;
        reply.body = QByteArray::fromStdString(result->body);
        reply.headers = result->headers;
        return reply;
    }

    // Declared before the client, whose initializer reads it: members are initialized in the order
    // of their declaration.
    QUrl m_base;
    httplib::Client m_client;
    QString m_token;
};
