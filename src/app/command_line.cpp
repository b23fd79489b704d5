#include "app/command_line.h"

#include "app/my_app.h"
#include "core/network/server_config.h"
#include "core/storage/settings_store.h"
#include "core/utils/log_file.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>

namespace {

QString describeSetting(const QString &what, const char *environment, const char *settingsKey, const QString &fallback)
{
    return QStringLiteral("%1\nEnvironment: %2. Settings key: %3. Default: %4.")
        .arg(what, QString::fromLatin1(environment), QString::fromLatin1(settingsKey), fallback);
}

// The program and where its settings and its log live, for --help.
void describeProgram(QCommandLineParser &parser)
{
    const QString store = QDir::toNativeSeparators(SettingsStore::instance().settings().fileName());
    const QString log = QDir::toNativeSeparators(LogFile::defaultPath());
    parser.setApplicationDescription(
        QStringLiteral("Velmora Tessel Admin: members, their cards and card printing for the club's membership-card office.\n"
                       "\n"
                       "Each server setting comes from the command line, else the environment, else the settings store\n"
                       "(%1).\n"
                       "Settings keys the program keeps itself: print_settings (the card layout, JSON) and\n"
                       "card_reader_port (the serial port of the card reader). The login tokens are kept in the\n"
                       "platform's protected store (service \"tesseladmin\"), never in the settings.\n"
                       "Diagnostics: QT_LOGGING_RULES by area, e.g. QT_LOGGING_RULES=\"tessel.network.debug=false\"\n"
                       "(areas tessel.network, tessel.auth, tessel.storage, tessel.print, tessel.serial, tessel.members,\n"
                       "tessel.app). Every line shown is also written to the log file\n"
                       "%2\n"
                       "(a new one at about 1 MiB; the four before it are kept as .1 to .4).")
            .arg(store, log));
}

void describeOptions(QCommandLineParser &parser)
{
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOption(QCommandLineOption(
        QStringLiteral("api-base-url"),
        describeSetting(QStringLiteral("The membership server's address, ending in /api/v1; https, or plain http only on "
                                       "this computer."),
                        ServerConfig::kBaseUrlEnv, ServerConfig::kBaseUrlKey, QString::fromLatin1(ServerConfig::kDefaultBaseUrl)),
        QStringLiteral("URL")));
    parser.addOption(QCommandLineOption(
        QStringLiteral("ca-certificate"),
        describeSetting(QStringLiteral("Extra CA certificates (PEM) to trust for the server, e.g. a self-signed one. TLS "
                                       "errors are never ignored."),
                        ServerConfig::kCaFileEnv, ServerConfig::kCaFileKey, QStringLiteral("none")),
        QStringLiteral("FILE")));
}

} // namespace

void processCommandLine(const QCoreApplication &application)
{
    QCommandLineParser parser;
    describeProgram(parser);
    describeOptions(parser);
    // Ends the process for --help, --version and a bad command line.
    parser.process(application);
}

void answerInformationalOptions(int &argc, char **argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    QCommandLineParser parser;
    describeOptions(parser);
    // The window system's own options (-platform, -style, ...) are unknown here; they and any
    // mistake are judged later, once the real application object has taken its own. Each is one
    // word, not a row of one-letter options: read as letters, Qt's -reverse held a "v" and
    // answered with the version.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    (void)parser.parse(arguments);
    // --help-all also lists the window system's options, so it waits for the real application.
    const bool help = parser.isSet(QStringLiteral("help"));
    if (!help && !parser.isSet(QStringLiteral("version")))
        return;
    // A window-less application object for the answer, which ends the process. It is made only
    // then: a second application object, even one gone again, leaves the real one without its
    // accessibility tree.
    QCoreApplication answering(argc, argv);
    MyApp::setIdentity(answering);
    if (help) {
        describeProgram(parser);
        parser.showHelp();
    }
    parser.showVersion();
}
