/*
 * Works out where the server is and which extra certificates to load. resolve() passes each
 * setting through firstOf(), which asks the command line, the environment and the settings store
 * in turn and treats an empty value as unset. It replaces only an address that is invalid or has
 * no scheme; whether the program may use the address is decided by addressProblem(), so call that
 * before connecting. current() holds the one changeable configuration of the process.
 */
#include "core/network/server_config.h"

#include "core/storage/settings_store.h"
#include "core/utils/logging.h"

#include <QHostAddress>

namespace {

QString optionValue(const QStringList &arguments, const QString &name)
{
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        if (argument == name && i + 1 < arguments.size())
            return arguments.at(i + 1);
        // With --api-base-url=X the name has 14 characters, so mid(15) yields X; nothing after "="
        // gives an empty text, which firstOf() passes over.
        if (argument.startsWith(name + QLatin1Char('=')))
            return argument.mid(name.size() + 1);
    }
    return {};
}

QString firstOf(const QString &commandLine, const char *environment, const char *settingsKey)
{
    if (!commandLine.isEmpty())
        return commandLine;
    QString fromEnvironment = qEnvironmentVariable(environment);
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    return SettingsStore::instance().text(QString::fromLatin1(settingsKey)).value_or(QString());
}

} // namespace

ServerConfig ServerConfig::resolve(const QStringList &arguments)
{
    ServerConfig config;
    const QString base = firstOf(optionValue(arguments, QStringLiteral("--api-base-url")), kBaseUrlEnv, kBaseUrlKey);
    config.apiBaseUrl = QUrl(base.isEmpty() ? QString::fromLatin1(kDefaultBaseUrl) : base);
    // "example.org/api" parses as a relative address without a scheme and gives way to the
    // default. "localhost:8443" gets through, its scheme read as "localhost", and addressProblem()
    // turns it down.
    if (!config.apiBaseUrl.isValid() || config.apiBaseUrl.scheme().isEmpty()) {
        qCWarning(lcNetwork) << "ignoring an invalid server address; using" << kDefaultBaseUrl;
        config.apiBaseUrl = QUrl(QString::fromLatin1(kDefaultBaseUrl));
    }
    config.caCertificateFile = firstOf(optionValue(arguments, QStringLiteral("--ca-certificate")), kCaFileEnv, kCaFileKey);
    return config;
}

QString ServerConfig::addressProblem() const
{
    const QString scheme = apiBaseUrl.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return {};
    // Keeps a user name and password written into the address out of the message.
    const QString address = apiBaseUrl.toString(QUrl::RemoveUserInfo);
    if (scheme != QLatin1String("http"))
        return QStringLiteral("the server address %1 is not an https address").arg(address);
    // Only a literal loopback address or the name "localhost", which never leaves the computer;
    // a name that merely resolves to 127.0.0.1 today may not tomorrow.
    const QString host = apiBaseUrl.host().toLower();
    // Parses numeric addresses only, without a name lookup: a host name gives a null address,
    // "::1" a loopback one.
    const QHostAddress literal(host);
    if (host == QLatin1String("localhost") || (!literal.isNull() && literal.isLoopback()))
        return {};
    return QStringLiteral("the server address %1 uses plain http, which would send the password and the tokens "
                          "unencrypted; use an https address (plain http is accepted only for 127.0.0.1, ::1 "
                          "and localhost)")
        .arg(address);
}

QList<QSslCertificate> ServerConfig::extraCaCertificates() const
{
    if (caCertificateFile.isEmpty())
        return {};
    auto certificates = QSslCertificate::fromPath(caCertificateFile, QSsl::Pem);
    if (certificates.isEmpty())
        qCWarning(lcNetwork) << "no certificate could be read from" << caCertificateFile;
    return certificates;
}

ServerConfig &ServerConfig::current()
{
    // Built on first use; callers get a reference, so assigning to it changes what later calls
    // see.
    static ServerConfig config = [] {
        ServerConfig defaults;
        defaults.apiBaseUrl = QUrl(QString::fromLatin1(kDefaultBaseUrl));
        return defaults;
    }();
    return config;
}
