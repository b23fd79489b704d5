/*
 * Turns the process arguments into one filled ServerOptions, or into an exit code once a message
 * has been printed. Syntax comes first, then help and version, then stray arguments, and only then
 * are values read and range-checked, so a request for help is answered even beside a bad number.
 * Numbers go through readInt, which leaves the struct's default in place when an option is absent;
 * passwords go through settingOrEnvironment, which also looks at the environment.
 */
#include "server_options.h"

#include <QCommandLineParser>
#include <QDir>
#include <QStandardPaths>

#include <cstdio>

namespace {

// Only composes the path; neither the directory nor the file is created here.
QString defaultDbPath()
{
    const QString dataDir = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return QDir(dataDir).filePath(QStringLiteral("tesseladmin/devserver.sqlite"));
}

// The command line wins over the environment, and the environment over the demo default.
QString settingOrEnvironment(const QCommandLineParser &parser, const QString &option, const char *variable,
                             const QString &demoDefault)
{
    // An option given with an empty value counts as set, so it yields an empty string and not the
    // default.
    if (parser.isSet(option))
        return parser.value(option);
    const QByteArray fromEnvironment = qgetenv(variable);
    // An empty variable counts as unset and falls through to the default.
    if (!fromEnvironment.isEmpty())
        return QString::fromUtf8(fromEnvironment);
    return demoDefault;
}

// Returns false and fills error only for a bad value. An absent option is a success that leaves
// target untouched, so the caller must have put the default there beforehand.
bool readInt(const QCommandLineParser &parser, const QString &option, int minimum, int maximum, int &target,
             QString &error)
{
    if (!parser.isSet(option))
        return true;
    // A failed toInt returns 0, which lies within the range for port and seed. Without ok,
    // "--port=abc" would pass as port 0 and pick a free port.
    bool ok = false;
    const int value = parser.value(option).toInt(&ok);
    if (!ok || value < minimum || value > maximum) {
        error = QStringLiteral("--%1 needs a whole number from %2 to %3").arg(option).arg(minimum).arg(maximum);
        return false;
    }
    target = value;
    return true;
}

} // namespace

ParsedOptions parseServerOptions(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Membership server stand-in for Velmora Tessel Admin.\n"
        "Serves the club API under /api/v1 on 127.0.0.1 only, stores everything in SQLite and fills an\n"
        "empty database with a deterministic demo club. Prints one line \"listening on URL\" once it\n"
        "accepts connections, URL being the API base address.\n"
        "Demo admins: admin (super), printer (cards_print only), clerk (add, disable, reactivate, photo)."));
    parser.addHelpOption();
    parser.addVersionOption();

    // An option with a third string, the value's name, requires a value; those without one are
    // plain flags. The defaults appear here only as help text and are not given to the parser, so
    // changing one means changing the text and the place that applies it.
    const QList<QCommandLineOption> options{
        {QStringLiteral("db"),
         QStringLiteral("SQLite database file, or :memory: for a throwaway database. Default: %1").arg(defaultDbPath()),
         QStringLiteral("PATH")},
        {QStringLiteral("port"), QStringLiteral("TCP port on 127.0.0.1; 0 picks a free port. Default: 8443."),
         QStringLiteral("PORT")},
        {QStringLiteral("http"), QStringLiteral("Serve plain HTTP instead of HTTPS (loopback tests).")},
        {QStringLiteral("cert"), QStringLiteral("PEM certificate for HTTPS (required unless --http)."),
         QStringLiteral("FILE")},
        {QStringLiteral("key"), QStringLiteral("PEM private key for HTTPS (required unless --http)."),
         QStringLiteral("FILE")},
        {QStringLiteral("access-ttl"), QStringLiteral("Lifetime of access tokens in seconds. Default: 900."),
         QStringLiteral("SECONDS")},
        {QStringLiteral("refresh-ttl"),
         QStringLiteral("Lifetime of refresh tokens in seconds. Default: 2592000 (30 days)."),
         QStringLiteral("SECONDS")},
        {QStringLiteral("seed"),
         QStringLiteral("Number of demo members generated into an empty database. Default: 300."),
         QStringLiteral("N")},
        {QStringLiteral("reset-db"),
         QStringLiteral("Delete all data in the database file first and generate the demo club again.")},
        {QStringLiteral("enable-control"),
         QStringLiteral("Enable the test control endpoint under /__control/ (loopback only).")},
        {QStringLiteral("admin-password"),
         QStringLiteral("Password of the demo admin \"admin\" (or TESSEL_DEMO_ADMIN_PASSWORD). Default: admin123."),
         QStringLiteral("PASSWORD")},
        {QStringLiteral("printer-password"),
         QStringLiteral("Password of the demo admin \"printer\" (or TESSEL_DEMO_PRINTER_PASSWORD). "
                        "Default: printer123."),
         QStringLiteral("PASSWORD")},
        {QStringLiteral("clerk-password"),
         QStringLiteral("Password of the demo admin \"clerk\" (or TESSEL_DEMO_CLERK_PASSWORD). Default: clerk123."),
         QStringLiteral("PASSWORD")},
        {QStringLiteral("published-version"),
         QStringLiteral("Version announced by /settings/card-printer-version. Default: 1.0.0."),
         QStringLiteral("VERSION")},
        {QStringLiteral("release-notes"), QStringLiteral("Release notes announced with the version."),
         QStringLiteral("TEXT")},
        {QStringLiteral("download-url"), QStringLiteral("Download address announced with the version."),
         QStringLiteral("URL")},
        {QStringLiteral("quiet"), QStringLiteral("Do not log one line per request on stderr.")},
    };
    parser.addOptions(options);

    // parse() reports failure to us, where process() would print and end the program itself. It
    // also leaves help and version to the checks below. The first argument is taken as the program
    // name and skipped.
    if (!parser.parse(arguments)) {
        std::fprintf(stderr, "%s\n\n%s", qPrintable(parser.errorText()), qPrintable(parser.helpText()));
        // Exit code 2 marks each usage error, 0 an answered help or version request.
        return {std::nullopt, 2};
    }
    if (parser.isSet(QStringLiteral("help"))) {
        std::fputs(qPrintable(parser.helpText()), stdout);
        return {std::nullopt, 0};
    }
    if (parser.isSet(QStringLiteral("version"))) {
        std::printf("tesseladmin-devserver %s\n", TESSEL_DEVSERVER_VERSION);
        return {std::nullopt, 0};
    }
    // Without this, a forgotten dash pair such as "port 9000" would be ignored and the server
    // would start on its default port.
    if (!parser.positionalArguments().isEmpty()) {
        std::fprintf(stderr, "unexpected argument: %s (see --help)\n", qPrintable(parser.positionalArguments().first()));
        return {std::nullopt, 2};
    }

    ServerOptions result;
    // The special name ":memory:" passes through unchanged like any path.
    result.dbPath = parser.isSet(QStringLiteral("db")) ? parser.value(QStringLiteral("db")) : defaultDbPath();
    result.plainHttp = parser.isSet(QStringLiteral("http"));
    result.certFile = parser.value(QStringLiteral("cert"));
    result.keyFile = parser.value(QStringLiteral("key"));
    result.resetDb = parser.isSet(QStringLiteral("reset-db"));
    result.enableControl = parser.isSet(QStringLiteral("enable-control"));
    result.quiet = parser.isSet(QStringLiteral("quiet"));

    QString error;
    // The chain stops at the first bad value, so only that one is reported. The largest limit,
    // 3650 days, is 315360000 seconds and still fits a 32-bit int.
    if (!readInt(parser, QStringLiteral("port"), 0, 65535, result.port, error)
        || !readInt(parser, QStringLiteral("access-ttl"), 1, 365 * 24 * 3600, result.accessTtlSeconds, error)
        || !readInt(parser, QStringLiteral("refresh-ttl"), 1, 3650 * 24 * 3600, result.refreshTtlSeconds, error)
        || !readInt(parser, QStringLiteral("seed"), 0, 100000, result.seedMembers, error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return {std::nullopt, 2};
    }
    // value() is empty for an option not given, so this catches a missing option as well as an
    // empty one. The files are not opened here. With --http both may be absent.
    if (!result.plainHttp && (result.certFile.isEmpty() || result.keyFile.isEmpty())) {
        std::fprintf(stderr, "HTTPS needs --cert and --key (or use --http for plain HTTP on loopback)\n");
        return {std::nullopt, 2};
    }

    result.adminPassword = settingOrEnvironment(parser, QStringLiteral("admin-password"), "TESSEL_DEMO_ADMIN_PASSWORD",
                                                QStringLiteral("admin123"));
    result.printerPassword = settingOrEnvironment(parser, QStringLiteral("printer-password"),
                                                  "TESSEL_DEMO_PRINTER_PASSWORD", QStringLiteral("printer123"));
    result.clerkPassword = settingOrEnvironment(parser, QStringLiteral("clerk-password"), "TESSEL_DEMO_CLERK_PASSWORD",
                                                QStringLiteral("clerk123"));
    // Testing isSet and not emptiness lets a caller announce an empty version, notes or address on
    // purpose.
    result.publishedVersion = parser.isSet(QStringLiteral("published-version"))
        ? parser.value(QStringLiteral("published-version"))
        : QStringLiteral("1.0.0");
    result.releaseNotes = parser.isSet(QStringLiteral("release-notes"))
        ? parser.value(QStringLiteral("release-notes"))
        : QStringLiteral("إصلاحات وتحسينات في الطباعة والبحث.");
    result.downloadUrl = parser.isSet(QStringLiteral("download-url"))
        ? parser.value(QStringLiteral("download-url"))
        : QStringLiteral("https://example.com/tesseladmin/download");
    // Exit code 0 also accompanies help and version, so the caller must look at whether options
    // holds a value to decide if the server should start.
    return {result, 0};
}
