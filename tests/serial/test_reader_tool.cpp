#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

// tesseladmin-reader as the technician runs it, built against the libserialport stand-in and
// fed by a scripted reader: what it lists, which numbers it prints, what goes to standard error
// and how it ends.
class TestReaderTool : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;

    struct Result
    {
        // Stays -1 when the script could not be written, the program ran out of time or it
        // crashed, so such a run never matches the 0 or 1 a test expects.
        int exitCode = -1;
        QString out;
        QString err;
    };

    Result run(const QStringList &arguments, const QByteArray &script)
    {
        const QString path = m_dir.filePath("script.tsv");
        QFile file(path);
        // The file name is the same for each run; without truncation the tail of a longer old
        // script would follow the new one.
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return {};
        file.write(script);
        // Closed before the start, so that no part of the script is still buffered when the child
        // reads it.
        file.close();

        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("TESSEL_FAKE_SERIAL_SCRIPT", path);
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(TESSEL_FAKE_READER_TOOL_PATH), arguments);
        // A minute is three times the 20 seconds the script player waits on one step.
        if (!process.waitForFinished(60'000)) {
            process.kill();
            process.waitForFinished();
            return {};
        }
        return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
                QString::fromUtf8(process.readAllStandardOutput()), QString::fromUtf8(process.readAllStandardError())};
    }

    // The player reads ids as decimal, so 1027 is 0x0403 and 24577 is 0x6001. COM1 gives only a
    // name and a description; its other fields become empty or -1.
    static QByteArray plugged()
    {
        return "plug\tCOM3\tUSB Serial Device (COM3)\tCard Reader\tVelmora\tVR-0042\t1027\t24577\n"
               "plug\tCOM1\tCommunications Port (COM1)\n";
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void listsPortsWithTheirDescriptions()
    {
        const Result result = run({"--list"}, plugged());
        QCOMPARE(result.exitCode, 0);
        QCOMPARE(result.err, QString());
        // The listing puts the product id before the vendor id, the reverse of the script's order,
        // and N/A where a port gave nothing.
        QCOMPARE(result.out, "COM3\tCard Reader\tUSB Serial Device (COM3)\tVelmora\tVR-0042\t24577\t1027\n"
                             "COM1\tN/A\tCommunications Port (COM1)\tN/A\tN/A\tN/A\tN/A\n");
    }

    void printsTheNumbersReadUntilTheReaderIsPulledOut()
    {
        // The program's own framing: one line per message, whatever chunks it came in.
        const Result result = run({"--port", "COM3"}, plugged() +
                                  "send\tCOM3\tCard ID: 0012345678\\r\\n\n"
                                  "send\tCOM3\tCard I\n"                // a message split over two chunks
                                  "send\tCOM3\tD: 7654321\\r\\n\n"
                                  "send\tCOM3\tCard ID: 001234\n"       // split inside the digits
                                  "send\tCOM3\t56\\r\\n\n"
                                  "send\tCOM3\t\\xd9\\x83\\xd8\n"      // split inside a character
                                  "send\tCOM3\t\\xb1\\xd8\\xaa 4455667\\r\\n\n"
                                  "send\tCOM3\tCard ID: 1111111 Card ID: 2222222\\r\\n\n"
                                  "send\tCOM3\t\\xff\\xfe garbage\\r\\n\n"
                                  "send\tCOM3\tCard ID: 12345\\r\\n\n"
                                  "send\tCOM3\t12-34-56\n"              // no line end: the pause ends it
                                  "quiet\tCOM3\t150\n"
                                  "pullout\tCOM3\n");
        // The last number, 123456, comes from 12-34-56, which has no line end: only the 150 ms of
        // quiet close that message.
        QCOMPARE(result.out, "0012345678\n7654321\n00123456\n4455667\n2222222\n123456\n");
        QCOMPARE(result.err, "tesseladmin-reader: البيانات المستلمة ليست نصًا صالحًا بترميز UTF-8\n"
                             "tesseladmin-reader: ignored, fewer than 6 digits: 12345\n"
                             "tesseladmin-reader: Input/output error (code 5)\n");
        // The pull-out ends the program with a read error. Without it the program would go on
        // reading until run() gave up.
        QCOMPARE(result.exitCode, 1);
    }

    void portHeldByAnotherProgram()
    {
        const Result result = run({"--port", "COM3"}, plugged() + "failopen\tCOM3\t5\tAccess is denied.\n");
        QCOMPARE(result.exitCode, 1);
        QCOMPARE(result.out, QString());
        QCOMPARE(result.err, "tesseladmin-reader: cannot open COM3: Access is denied. (code 5)\n");
    }

    void portThatIsNotThere()
    {
        // With no send, quiet or pullout steps the player starts no thread, so the program has to
        // end by itself.
        const Result result = run({"--port", "COM4"}, plugged());
        QCOMPARE(result.exitCode, 1);
        QCOMPARE(result.err, "tesseladmin-reader: SerialPortException: Port COM4 does not exist\n");
    }
};

QTEST_GUILESS_MAIN(TestReaderTool)
#include "test_reader_tool.moc"
