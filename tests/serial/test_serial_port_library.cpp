/*
 * Asks the helper, the controller and the command-line tool the same questions and compares their
 * answers. The tool runs as a child process and is judged by its exit code and its two output
 * streams. What the helper lists is the yardstick for the tool, so the listing test holds with no
 * ports as well as with several. The refusal tests need the path in missing to be absent from the
 * machine.
 */
#include "controllers/serial_port_controller.h"
#include "core/storage/settings_store.h"
#include "reader/serial_port_helper.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>


// The real libserialport on this machine, which has no card reader: listing works and agrees
// with tesseladmin-reader, and a port that is not there is refused with the program's own text,
// in the helper, the controller and the tool.
class TestSerialPortLibrary : public QObject
{
    Q_OBJECT

private:
    const QString missing = QStringLiteral("/dev/ttyTESSEL404");

    // Starts at exit code -1, which no test expects, so a tool that hung, crashed or never started
    // fails the first comparison.
    struct Result
    {
        int exitCode = -1;
        QString out;
        QString err;
    };

    static Result tool(const QStringList &arguments)
    {
        QProcess process;
        process.start(QStringLiteral(TESSEL_READER_TOOL_PATH), arguments);
        if (!process.waitForFinished(30'000)) {
            // Reached after 30 seconds or when the program could not start. kill only sends the
            // request, so the second wait lets the process end before the QProcess is destroyed.
            process.kill();
            process.waitForFinished();
            return {};
        }
        // The exit code means something only after a normal exit, so a crash is turned into -1.
        return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
                QString::fromUtf8(process.readAllStandardOutput()), QString::fromUtf8(process.readAllStandardError())};
    }

private Q_SLOTS:
    void listingAgreesWithTheTool()
    {
        const QStringList ports = SerialPortHelper::instance().listPorts();
        for (const QString &name : ports) {
            QVERIFY(!name.isEmpty());
            const QVariantMap info = SerialPortHelper::toVariantMap(SerialPortHelper::instance().getPortInfo(name));
            QCOMPARE(info.value("name").toString(), name);
            QCOMPARE(info.size(), 8);
            // A value the port does not have must still be filled with some text, never left
            // empty.
            for (auto it = info.cbegin(); it != info.cend(); ++it)
                QVERIFY2(!it.value().toString().isEmpty(), qPrintable(it.key()));
        }

        const Result listed = tool({"--list"});
        QCOMPARE(listed.exitCode, 0);
        QCOMPARE(listed.err, QString());
        QStringList names;
        for (const QString &line : listed.out.split(u'\n', Qt::SkipEmptyParts)) {
            // Empty fields are kept here, unlike empty lines above, so a missing value cannot
            // change the count of seven.
            const QStringList fields = line.split(u'\t');
            QCOMPARE(fields.size(), 7);
            names << fields.first();
        }
        QCOMPARE(names, ports);
    }

    void missingPortIsRefused()
    {
        try {
            (void)SerialPortHelper::instance().portByName(missing);
            QFAIL("a missing port was found");
        } catch (const SerialPortException &e) {
            QCOMPARE(e.toString(), "SerialPortException: Port /dev/ttyTESSEL404 does not exist");
        }
        // The layer below the helper reports a missing port as an empty result instead of
        // throwing.
        QVERIFY(!SerialPort::byName(missing));
    }

    void missingPortThroughTheController()
    {
        QTemporaryDir dir;
        // Settings go to a temporary file, chosen before the store is first used here, so the
        // user's own are left alone.
        SettingsStore::useFile(dir.filePath("settings.ini"));
        SettingsStore::instance().setText("card_reader_port", missing);
        SerialPortController controller(SerialPortHelper::instance(), SettingsStore::instance());
        controller.onInit();
        QCOMPARE(controller.selectedPortName(), QString()); // unplugged: not chosen, no message
        QCOMPARE(controller.error(), QString());
        // selectPort is a coroutine, and waitFor runs the event loop until its result is there.
        // Unlike the silent start above, a choice made by hand must leave a message.
        QVERIFY(!QCoro::waitFor(controller.selectPort(missing)));
        QCOMPARE(controller.error(), "المنفذ /dev/ttyTESSEL404 غير متاح");
        controller.onClose();
    }

    void missingPortThroughTheTool_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("device path") << missing;
        QTest::newRow("Windows name") << "COM3";
    }

    void missingPortThroughTheTool()
    {
        QFETCH(QString, name);
        const Result result = tool({"--port", name});
        QCOMPARE(result.exitCode, 1);
        QCOMPARE(result.out, QString());
        // The tool puts its own name before the exception's text. Trimming drops the line end.
        QCOMPARE(result.err.trimmed(), "tesseladmin-reader: SerialPortException: Port " + name + " does not exist");
    }

    void toolHelpAndUsage()
    {
        const Result help = tool({"--help"});
        QCOMPARE(help.exitCode, 0);
        QVERIFY(help.out.contains("--list"));
        QVERIFY(help.out.contains("--port <NAME>"));

        const Result nothing = tool({});
        // Wrong usage gives 2, which keeps it apart from a port that was refused, which gives 1.
        QCOMPARE(nothing.exitCode, 2);
        QVERIFY(nothing.err.contains("--list or --port"));
    }
};

QTEST_GUILESS_MAIN(TestSerialPortLibrary)
#include "test_serial_port_library.moc"
