/*
 * Runs the port helper and its background readers on a scripted serial library and checks two
 * things: the signals that reach the test and the log of library calls. A test usually gets a port
 * object by name, starts a reader with readData, feeds bytes or failures in through FakeSerial,
 * then waits for a signal or a logged call before it compares. The helper is one shared instance
 * and the fake's state is global, so leftover readers must be finished before the fake is reset
 * for the next test. Time for the readers comes from the fake's clock, installed once before the
 * first test.
 */
#include "fake_serialport.h"
#include "reader/serial_port_helper.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <thread>

using namespace std::chrono_literals;

// The helper against the stand-in library: which library calls it makes with which values and on
// which thread, how the background reader hands chunks and errors over, and that a port is never
// closed or reopened while a reader is inside a wait on it.
class TestSerialPortHelper : public QObject
{
    Q_OBJECT

private:
    SerialPortHelper &helper = SerialPortHelper::instance();
    // Taken while the test object is built, so it is the id of the thread that runs the tests.
    // Logged calls are compared with it.
    std::thread::id mainThread = std::this_thread::get_id();
    const std::string reader = "/dev/ttyUSB0";

    // Finds readers as children of the helper, so it also stops those whose pointer a test has
    // dropped. Each is cancelled before it is waited for, because a reader on an open port goes on
    // waiting for bytes until told to stop.
    static void finishAllReaders()
    {
        for (SerialPortReader *r : SerialPortHelper::instance().findChildren<SerialPortReader *>()) {
            r->cancel();
            r->waitForWorker();
        }
        // Delivers pending deleteLater calls at once. Without it, finished readers would remain
        // children of the helper until an event loop ran, possibly in the middle of the next test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Each call gives a separate port object, even for the same device. An unknown name throws, so
    // the device must be plugged in first.
    std::shared_ptr<SerialPort> port(const std::string &name)
    {
        return helper.portByName(QString::fromStdString(name));
    }

    // Counts the calls logged since the last reset. The cast to int lets QCOMPARE take plain
    // literals, as it wants both sides of one type.
    static int count(const std::string &function) { return int(FakeSerial::calls(function).size()); }

private Q_SLOTS:
    // The reader sees time pass only in the device's pauses (FakeSerial::quiet).
    void initTestCase() { SerialPortHelper::setClock(&FakeSerial::now); }

    void init()
    {
        // Must come before the reset: a worker still running would write its last calls into the
        // fresh log and upset the counts of the next test.
        finishAllReaders();
        FakeSerial::reset();
        FakeSerial::plugIn({reader, "CP2102 USB to UART Bridge Controller", "CP2102 USB to UART", "Silicon Labs", "0001",
                            0x10c4, 0xea60});
    }

    void cleanup()
    {
        // Workers are stopped before the violations are read, so that a wrong call made while
        // shutting down is reported too. Qt Test runs this after a failed test as well.
        finishAllReaders();
        const auto violations = FakeSerial::violations();
        QVERIFY2(violations.empty(), violations.empty() ? "" : violations.front().c_str());
    }

    void listsPortsInLibraryOrderWithDescriptions()
    {
        FakeSerial::plugIn({.name = "/dev/ttyS0", .description = "ttyS0"});
        // Plug-in order, not alphabetical: a sorted list would put ttyS0 before ttyUSB0 and fail
        // here.
        QCOMPARE(helper.listPorts(), (QStringList{"/dev/ttyUSB0", "/dev/ttyS0"}));

        const PortDescription usb = helper.getPortInfo("/dev/ttyUSB0");
        QStringList keys;
        // The order of the keys is checked on the description itself, because a QVariantMap sorts
        // by key and would lose it.
        for (const auto &entry : usb)
            keys << entry.first;
        QCOMPARE(keys, (QStringList{"name", "productName", "description", "manufacturer", "serialNumber", "productId",
                                    "vendorId", "address"}));
        const QVariantMap map = SerialPortHelper::toVariantMap(usb);
        QCOMPARE(map["name"], "/dev/ttyUSB0");
        QCOMPARE(map["productName"], "CP2102 USB to UART");
        QCOMPARE(map["description"], "CP2102 USB to UART Bridge Controller");
        QCOMPARE(map["manufacturer"], "Silicon Labs");
        QCOMPARE(map["serialNumber"], "0001");
        // The ids are shown in decimal: 0xea60 given at plug-in becomes 60000, and the vendor's
        // 0x10c4 becomes 4292.
        QCOMPARE(map["productId"], "60000");
        QCOMPARE(map["vendorId"], "4292");
        bool numeric = false;
        // The address has no fixed value to compare with, so it only has to be a decimal number
        // above zero. The conversion sets numeric before the right side of && reads it.
        QVERIFY(map["address"].toString().toULongLong(&numeric) > 0 && numeric);

        // A native port has no USB values; an unknown name has nothing but its name.
        const QVariantMap native = SerialPortHelper::toVariantMap(helper.getPortInfo("/dev/ttyS0"));
        QCOMPARE(native["description"], "ttyS0");
        for (const char *key : {"productName", "manufacturer", "serialNumber", "productId", "vendorId"})
            QCOMPARE(native[key], "N/A");
        const QVariantMap unknown = SerialPortHelper::toVariantMap(helper.getPortInfo("COM9"));
        QCOMPARE(unknown["name"], "COM9");
        for (const char *key : {"productName", "description", "manufacturer", "serialNumber", "productId", "vendorId", "address"})
            QCOMPARE(unknown[key], "N/A");
    }

    void opensConfiguresAndWaitsWithTheProgramsValues()
    {
        const auto p = port(reader);
        // A cancelled reader deletes itself, so a plain pointer would dangle. The QPointer turns
        // null at that moment, which is what the test waits for below.
        QPointer<SerialPortReader> r = helper.readData(p);
        QVERIFY(p->isOpen());
        // A second wait shows that the loop goes round again after a wait that brought no bytes.
        QVERIFY(FakeSerial::waitForCalls("sp_wait", 2));
        r->cancel();
        QTRY_VERIFY(r.isNull()); // gone once its worker has left

        const auto calls = FakeSerial::calls();
        std::vector<std::string> sequence = FakeSerial::portCallSequence();
        // Keeps the calls up to the first wait, since how many follow depends on timing. A shorter
        // log would be padded with empty strings and still fail the comparison.
        sequence.resize(16);
        QCOMPARE(sequence, (std::vector<std::string>{
            "sp_open", "sp_new_config", "sp_set_config_baudrate", "sp_set_config_bits", "sp_set_config_parity",
            "sp_set_config_stopbits", "sp_set_config_xon_xoff", "sp_set_config_rts", "sp_set_config_cts",
            "sp_set_config_dsr", "sp_set_config_dtr", "sp_set_config", "sp_free_config", "sp_new_event_set",
            "sp_add_port_events", "sp_wait"}));

        // Gives the first logged call of a function. If there is none, an empty Call makes the
        // comparison fail, where front() on an empty list would be undefined.
        const auto only = [](const std::string &function) {
            const auto found = FakeSerial::calls(function);
            return found.empty() ? FakeSerial::Call{} : found.front();
        };
        QCOMPARE(only("sp_open").values, (std::vector<long long>{3}));
        // baud rate, data bits, parity, stop bits, XON/XOFF, RTS, CTS, DSR, DTR
        QCOMPARE(only("sp_set_config").values, (std::vector<long long>{115200, 8, 0, 1, 0, 1, 0, 0, 1}));
        QCOMPARE(only("sp_set_config").port, reader);
        QCOMPARE(only("sp_add_port_events").values, (std::vector<long long>{5}));
        // No bytes were sent, so no message was ever open and each wait has the usual length.
        for (const auto &wait : FakeSerial::calls("sp_wait"))
            QCOMPARE(wait.values, (std::vector<long long>{500}));

        // Opening and configuring on this thread, waiting and reading on the worker.
        for (const char *function : {"sp_open", "sp_new_config", "sp_set_config", "sp_free_config"})
            QCOMPARE(only(function).thread, mainThread);
        // The worker's id is not known beforehand, so it is taken from its first library call, and
        // all its other calls must match it.
        const std::thread::id worker = only("sp_new_event_set").thread;
        QVERIFY(worker != mainThread);
        for (const char *function : {"sp_add_port_events", "sp_wait", "sp_input_waiting", "sp_free_event_set"}) {
            for (const auto &call : FakeSerial::calls(function))
                QCOMPARE(call.thread, worker);
        }
        // One event set was made and must be released once, also when the reader is stopped from
        // outside.
        QCOMPARE(count("sp_free_event_set"), 1);
        QVERIFY(p->isOpen()); // stopping leaves the port open
    }

    void chunksArriveInOrderOnTheInterfaceThread()
    {
        SerialPortReader *r = helper.readData(port(reader));
        QStringList texts;
        bool allOnMainThread = true;
        connect(r, &SerialPortReader::textReceived, this, [&](const QString &text) {
            texts << text;
            allOnMainThread = allOnMainThread && QThread::currentThread() == thread();
        });
        // Joined into whole messages, each ended by a line end or by a pause of the device.
        const QStringList sent{"Card I", "D: 0012", "3456\r\n", "كرت ٣", "Card ID: 7654321"};
        for (const QString &chunk : sent)
            FakeSerial::send(reader, chunk.toStdString());
        // The last two chunks have no line end, so they join into one message, and only this pause
        // completes it.
        FakeSerial::quiet(reader);
        QTRY_COMPARE(texts, (QStringList{"Card ID: 00123456", "كرت ٣Card ID: 7654321"}));
        QVERIFY(allOnMainThread);
        // Each chunk read whole, exactly as many bytes as were waiting.
        const auto reads = FakeSerial::calls("sp_nonblocking_read");
        QCOMPARE(int(reads.size()), sent.size());
        // The library counts bytes, not characters: "كرت ٣" is 5 characters but 9 bytes in UTF-8.
        for (int i = 0; i < sent.size(); ++i)
            QCOMPARE(reads[size_t(i)].values.front(), sent[i].toUtf8().size());
    }

    void waitsNoLongerThanTheGapWhileAMessageIsOpen()
    {
        SerialPortReader *r = helper.readData(port(reader));
        QSignalSpy texts(r, &SerialPortReader::textReceived);
        // Makes sure the first wait began before any bytes arrived, so that the list of waits
        // starts with the usual 500.
        QVERIFY(FakeSerial::waitUntilInsideWait(reader));
        FakeSerial::send(reader, "Card ID: 12");
        QVERIFY(FakeSerial::waitForCalls("sp_nonblocking_read", 1));
        const size_t before = FakeSerial::calls("sp_wait").size();
        // The first wait after the read may already be in the count taken above. Two more
        // guarantee at least two waits with the message open. The fake clock stands still
        // meanwhile, so the message cannot time out.
        QVERIFY(FakeSerial::waitForCalls("sp_wait", before + 2));
        QCOMPARE(texts.size(), 0); // no line end and no pause yet: the message may go on
        // 150 ms is longer than the gap, so this pause ends the message without a line end.
        FakeSerial::quiet(reader, 150ms);
        QVERIFY(texts.wait(5000));
        QCOMPARE(texts.first().first().toString(), "Card ID: 12");

        // Waits of the gap while the message was open, the usual ones before and after it.
        const size_t ended = FakeSerial::calls("sp_wait").size();
        // One wait more than were logged when the text arrived, so the last entry belongs to the
        // time after the message was closed.
        QVERIFY(FakeSerial::waitForCalls("sp_wait", ended + 1));
        std::vector<long long> waits;
        for (const auto &wait : FakeSerial::calls("sp_wait"))
            waits.push_back(wait.values.front());
        const auto gap = std::chrono::milliseconds(StreamFraming::kQuietGap).count();
        QCOMPARE(waits.front(), 500);
        QCOMPARE(waits.back(), 500);
        QVERIFY(std::count(waits.begin(), waits.end(), gap) >= 2);
        // With the clock standing still, the rest of the gap does not shrink from wait to wait, so
        // only the two full lengths may appear.
        QVERIFY(std::all_of(waits.begin(), waits.end(), [&](long long ms) { return ms == 500 || ms == gap; }));
    }

    void readErrorEndsTheLoop()
    {
        SerialPortReader *r = helper.readData(port(reader));
        QSignalSpy texts(r, &SerialPortReader::textReceived);
        QSignalSpy errors(r, &SerialPortReader::errorOccurred);
        QSignalSpy finished(r, &SerialPortReader::finished);
        // One complete message and the start of another in the same chunk: the first must be
        // delivered although the error follows, the second must not.
        FakeSerial::send(reader, "Card ID: 1111111\r\nCard ID: 99");
        FakeSerial::failNextRead(reader, 5, "Input/output error");
        // A complete message behind the failure. If the loop went on after the error, it would
        // show up as a second text.
        FakeSerial::send(reader, "Card ID: 2222222\r\n");

        // Text and error must both have arrived by the time finished does, so the counts below are
        // final.
        QVERIFY(finished.wait(5000));
        // The message that was still open when the reading broke off is not delivered.
        QCOMPARE(texts.size(), 1);
        QCOMPARE(texts.first().first().toString(), "Card ID: 1111111");
        QCOMPARE(errors.size(), 1);
        QCOMPARE(errors.first().first().toString(), "Input/output error (code 5)");
        QVERIFY(!r->isRunning());
        QCOMPARE(count("sp_free_event_set"), 1);
        // Nothing is read after the error.
        const auto sequence = FakeSerial::portCallSequence();
        QCOMPARE(sequence.back(), "sp_free_event_set");
        // The one read fetched the first chunk. The chunk behind the error was never asked for.
        QCOMPARE(count("sp_nonblocking_read"), 1);
    }

    void undecodableMessageIsAnErrorAndReadingGoesOn_data()
    {
        QTest::addColumn<QByteArray>("bad");
        QTest::newRow("not UTF-8") << QByteArray("\xff\xfe\x01\r\n");
        QTest::newRow("latin-1 letter") << QByteArray("Card ID: caf\xe9\r\n");
        // D8 opens a two-byte character, and the carriage return after it is no valid second byte.
        QTest::newRow("character cut by the line end") << QByteArray("Card ID: \xd8\r\n");
    }

    void undecodableMessageIsAnErrorAndReadingGoesOn()
    {
        QFETCH(QByteArray, bad);
        SerialPortReader *r = helper.readData(port(reader));
        // One list for three signals, so the comparison also proves their order and that bad bytes
        // are reported through decodingFailed, not errorOccurred.
        QStringList events;
        connect(r, &SerialPortReader::textReceived, this, [&](const QString &text) { events << "text " + text; });
        connect(r, &SerialPortReader::decodingFailed, this, [&](const QString &error) { events << "undecodable " + error; });
        connect(r, &SerialPortReader::errorOccurred, this, [&](const QString &error) { events << "error " + error; });
        FakeSerial::send(reader, bad.toStdString());
        FakeSerial::send(reader, "Card ID: 3456789\r\n");
        QTRY_COMPARE(events, (QStringList{"undecodable البيانات المستلمة ليست نصًا صالحًا بترميز UTF-8",
                                          "text Card ID: 3456789"}));
        // A message that cannot be decoded costs only itself. A library error, in contrast, ends
        // the reader.
        QVERIFY(r->isRunning());
    }

    void portPulledOutWhileReading()
    {
        const auto p = port(reader);
        SerialPortReader *r = helper.readData(p);
        QSignalSpy errors(r, &SerialPortReader::errorOccurred);
        QSignalSpy finished(r, &SerialPortReader::finished);
        // The device must vanish during a wait, not before the first one, so the worker has to be
        // inside it already.
        QVERIFY(FakeSerial::waitUntilInsideWait(reader));
        FakeSerial::pullOut(reader);
        QVERIFY(finished.wait(5000));
        QCOMPARE(errors.size(), 1);
        QCOMPARE(errors.first().first().toString(), "Input/output error (code 5)");

        // Starting it again is refused before the library is asked to open it.
        const int opens = count("sp_open");
        try {
            helper.readData(p);
            // QFAIL leaves the test function, so the checks after the catch run only if the
            // exception came.
            QFAIL("a port that is gone was started");
        } catch (const SerialPortException &e) {
            QCOMPARE(e.toString(), "SerialPortException: Port /dev/ttyUSB0 does not exist");
        }
        QCOMPARE(count("sp_open"), opens);
        // Closing must still succeed for a device that is gone, and the port object must then
        // count as closed.
        QVERIFY(helper.safeClose(p));
        QVERIFY(!p->isOpen());
    }

    void unknownPortIsRefusedByName()
    {
        try {
            (void)helper.portByName("COM3");
            QFAIL("an unknown port was found");
        } catch (const SerialPortException &e) {
            // message() is the bare text, while what() and toString() put the type name in front.
            QCOMPARE(e.message(), "Port COM3 does not exist");
            QCOMPARE(QString::fromUtf8(e.what()), "SerialPortException: Port COM3 does not exist");
        }
        QCOMPARE(count("sp_open"), 0);
    }

    void openAndConfigureFailuresCarryTheLibraryError()
    {
        FakeSerial::failOpen(reader, 16, "Device or resource busy");
        const auto p = port(reader);
        try {
            helper.readData(p);
            QFAIL("a busy port was started");
        } catch (const SerialPortError &e) {
            QCOMPARE(e.code(), 16);
            QCOMPARE(e.toString(), "Device or resource busy (code 16)");
        }
        QVERIFY(!p->isOpen());

        // Code 0 switches the open failure off again, so the second try gets past opening and
        // fails at the configuration.
        FakeSerial::failOpen(reader, 0, {});
        FakeSerial::failConfig(reader, 22, "Invalid argument");
        try {
            helper.readData(p);
            QFAIL("a port that cannot be configured was started");
        } catch (const SerialPortError &e) {
            QCOMPARE(e.toString(), "Invalid argument (code 22)");
        }
        // The port had been opened when the configuration failed, so readData has to close it
        // before the exception leaves.
        QVERIFY(!p->isOpen()); // not left held by nobody
        // Both failures came before a worker made its first library call.
        QCOMPARE(count("sp_new_event_set"), 0);
    }

    void readingAnOpenPortReopensIt()
    {
        const auto p = port(reader);
        SerialPortReader *first = helper.readData(p);
        // A spy keeps its own record, so it can still be read at the end, when the first reader
        // may be gone.
        QSignalSpy firstTexts(first, &SerialPortReader::textReceived);
        QVERIFY(FakeSerial::waitUntilInsideWait(reader));
        // Blocks until the first worker has left its wait, then closes and opens afresh.
        SerialPortReader *second = helper.readData(p);
        QSignalSpy secondTexts(second, &SerialPortReader::textReceived);
        QVERIFY(p->isOpen());
        QCOMPARE(count("sp_open"), 2);
        // Exactly one close for two opens: the old session was ended and the new one is still
        // running.
        QCOMPARE(count("sp_close"), 1);
        FakeSerial::send(reader, "Card ID: 1234567\r\n");
        QVERIFY(secondTexts.wait(5000));
        QCOMPARE(firstTexts.size(), 0);
    }

    void closingDuringAWaitHappensOnceTheWaitEnds()
    {
        // Set before the reader starts, so that its very first wait is held and cancel cannot
        // bring it to an end.
        FakeSerial::holdWaits(true);
        const auto p = port(reader);
        QPointer<SerialPortReader> r = helper.readData(p);
        QVERIFY(FakeSerial::waitUntilInsideWait(reader));
        QVERIFY(helper.isPortBusy(QString::fromStdString(reader)));
        // Created before the close is asked for, so the signal cannot slip by unseen.
        QSignalSpy released(&helper, &SerialPortHelper::portReleased);

        r->cancel();
        // True here means the close was accepted, not done: it is put off until the worker has
        // left its wait.
        QVERIFY(helper.safeClose(p));
        // Runs the event loop for a while, so that a close made too early would have time to show
        // in the log.
        QTest::qWait(100);
        QCOMPARE(count("sp_close"), 0); // the worker is still inside sp_wait
        QVERIFY(p->isOpen());

        FakeSerial::holdWaits(false);
        QVERIFY(released.wait(5000));
        QCOMPARE(released.first().first().toString(), QString::fromStdString(reader));
        QCOMPARE(count("sp_close"), 1);
        QVERIFY(!p->isOpen());
        // The close came after the last library call of the worker.
        const auto sequence = FakeSerial::portCallSequence();
        const auto close = std::find(sequence.begin(), sequence.end(), "sp_close");
        // The search stops at the close, so it succeeds only if the worker had freed its event set
        // before that.
        QVERIFY(std::find(sequence.begin(), close, "sp_free_event_set") != close);
        QTRY_VERIFY(r.isNull()); // a cancelled reader goes once its worker has left
        QVERIFY(!helper.isPortBusy(QString::fromStdString(reader)));
    }

    void reopeningRightAfterAStopWaitsForTheOldWorker()
    {
        FakeSerial::holdWaits(true);
        const auto old = port(reader);
        SerialPortReader *stopped = helper.readData(old);
        QVERIFY(FakeSerial::waitUntilInsideWait(reader));
        stopped->cancel();
        helper.safeClose(old);

        // Another port object of the same device, as a second choice of the same port makes.
        std::thread release([] {
            std::this_thread::sleep_for(200ms);
            FakeSerial::holdWaits(false);
        });
        const auto fresh = port(reader);
        SerialPortReader *r = helper.readData(fresh);
        // Joined before the first check, because a failed check returns and destroying an unjoined
        // std::thread ends the program.
        release.join();
        QVERIFY(!old->isOpen());
        QVERIFY(fresh->isOpen());
        QSignalSpy texts(r, &SerialPortReader::textReceived);
        FakeSerial::send(reader, "Card ID: 7777777\r\n");
        QVERIFY(texts.wait(5000));
    }

    void safeClose()
    {
        // A null port counts as nothing to close and gives true.
        QVERIFY(helper.safeClose(nullptr));
        const auto p = port(reader);
        QVERIFY(helper.safeClose(p)); // never opened
        QCOMPARE(count("sp_close"), 0);
        helper.readData(p)->cancel();
        // Waits until the worker is out, so that the next close happens at once and can be counted
        // right after the call.
        QTRY_VERIFY(!helper.isPortBusy(QString::fromStdString(reader)));
        QVERIFY(helper.safeClose(p));
        QCOMPARE(count("sp_close"), 1);
        QVERIFY(!p->isOpen());
        QVERIFY(helper.safeClose(p)); // already closed
        QCOMPARE(count("sp_close"), 1);
    }

    void droppingAnOpenPortClosesIt()
    {
        {
            // The inner scope gives up the test's share of the port, leaving the reader as its
            // last holder.
            const auto p = port(reader);
            helper.readData(p)->cancel();
            QCOMPARE(FakeSerial::openPorts(), 1);
        }
        // The cancelled reader still holds the port until its worker has left.
        QTRY_COMPARE(FakeSerial::openPorts(), 0);
        QCOMPARE(count("sp_close"), 1);
        // Each port structure taken from the library by name must be given back, however many
        // lookups the helper made.
        QCOMPARE(count("sp_free_port"), count("sp_get_port_by_name"));
    }
};

// Provides the event loop that signals from the workers need, without a display.
QTEST_GUILESS_MAIN(TestSerialPortHelper)
#include "test_serial_port_helper.moc"
