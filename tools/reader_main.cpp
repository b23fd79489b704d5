// tesseladmin-reader: lets the office's technician check a card reader before anyone opens the
// program. Lists the serial ports, or reads one port with the program's own configuration and
// framing and prints each card number it reads, one a line, until interrupted.

#include "reader/card_number.h"
#include "reader/serial_port_helper.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QLoggingCategory>

#include <cstdio>

namespace {

constexpr auto kTool = "tesseladmin-reader: ";

void printLine(std::FILE *stream, const QString &line)
{
    std::fputs((line + u'\n').toUtf8().constData(), stream);
    std::fflush(stream); // one line at a time, also into a pipe
}

int listPorts(const SerialPortHelper &helper)
{
    for (const QString &name : helper.listPorts()) {
        QStringList fields;
        for (const auto &[key, value] : helper.getPortInfo(name)) {
            // The address of the library's temporary port object means nothing outside the program.
            if (key != QLatin1String("address"))
                fields.append(value);
        }
        printLine(stdout, fields.join(u'\t'));
    }
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tesseladmin-reader"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TESSEL_VERSION));
    // Diagnostics of the helper would mix with the numbers on the terminal.
    QLoggingCategory::setFilterRules(QStringLiteral("tessel.serial.debug=false\ntessel.serial.info=false"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Checks a serial card reader with the program's own settings (115200 baud, 8N1, RTS and DTR on).\n"
        "--list prints one port a line: name, product, description, manufacturer, serial number,\n"
        "product id, vendor id, separated by tabs, N/A where unknown.\n"
        "--port NAME prints the card number of each message the reader sends (a line, or what\n"
        "comes before a pause of 100 ms), one a line, until interrupted (Ctrl+C);\n"
        "reader errors go to standard error."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption listOption(QStringLiteral("list"), QStringLiteral("List the serial ports present."));
    const QCommandLineOption portOption(QStringLiteral("port"), QStringLiteral("Read card numbers from this port."),
                                        QStringLiteral("NAME"));
    parser.addOption(listOption);
    parser.addOption(portOption);
    parser.process(app);

    SerialPortHelper &helper = SerialPortHelper::instance();
    if (parser.isSet(listOption))
        return listPorts(helper);
    if (!parser.isSet(portOption)) {
        printLine(stderr, QString::fromLatin1(kTool) + QStringLiteral("give --list or --port NAME (see --help)"));
        return 2;
    }

    const QString name = parser.value(portOption);
    SerialPortReader *reader = nullptr;
    try {
        reader = helper.readData(helper.portByName(name));
    } catch (const SerialPortException &exception) {
        printLine(stderr, QString::fromLatin1(kTool) + exception.toString());
        return 1;
    } catch (const SerialPortError &error) {
        printLine(stderr, QString::fromLatin1(kTool) + QStringLiteral("cannot open %1: %2").arg(name, error.toString()));
        return 1;
    }

    QObject::connect(reader, &SerialPortReader::textReceived, [](const QString &message) {
        const QString number = extractCardNumber(message);
        if (number.size() >= kMinimumCardDigits)
            printLine(stdout, number);
        else if (!number.isEmpty())
            printLine(stderr, QString::fromLatin1(kTool) + QStringLiteral("ignored, fewer than 6 digits: ") + number);
    });
    const auto printError = [](const QString &message) { printLine(stderr, QString::fromLatin1(kTool) + message); };
    QObject::connect(reader, &SerialPortReader::decodingFailed, printError);
    QObject::connect(reader, &SerialPortReader::errorOccurred, printError);
    // The reader only ends by itself after a library error: nothing more will come.
    QObject::connect(reader, &SerialPortReader::finished, &app, [] { QCoreApplication::exit(1); });
    return QCoreApplication::exec();
}
