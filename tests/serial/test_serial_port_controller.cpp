#include "controllers/serial_port_controller.h"
#include "core/storage/settings_store.h"
#include "fake_serialport.h"
#include "reader/serial_port_helper.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

// The card-reader controller against the stand-in library: the remembered port, card numbers
// from the reader, every reader message, and choosing, stopping and closing while the worker may
// still be inside a wait.
class TestSerialPortController : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    // A member and not a local, so that cleanup can still close it when a failed check has left
    // the test early.
    std::unique_ptr<SerialPortController> m_controller;
    const std::string usb0 = "/dev/ttyUSB0";
    const std::string usb1 = "/dev/ttyUSB1";

    // onInit is called by hand, as no registry is involved here. Stored port, devices and failures
    // must be set up before this call, because a stored port that is present is started within it.
    // The reference holds until the controller is reset or made anew.
    SerialPortController &make()
    {
        m_controller = std::make_unique<SerialPortController>(SerialPortHelper::instance(), SettingsStore::instance());
        m_controller->onInit();
        return *m_controller;
    }

    static void store(const QString &name) { SettingsStore::instance().setText("card_reader_port", name); }
    static std::optional<QString> stored() { return SettingsStore::instance().text("card_reader_port"); }
    static int count(const std::string &function) { return int(FakeSerial::calls(function).size()); }
    // True means that the choice was accepted, not that reading has begun: when opening fails, or
    // the same port is still held by an old worker, it gives true while isListening is false.
    static bool select(SerialPortController &c, const QString &name) { return QCoro::waitFor(c.selectPort(name)); }

    // Readers are children of the helper and not of the controller, so they can still exist after
    // the controller is gone. Each is cancelled before its worker is waited for; a worker that was
    // not cancelled would go on reading and the wait might not end.
    static void finishAllReaders()
    {
        for (SerialPortReader *r : SerialPortHelper::instance().findChildren<SerialPortReader *>()) {
            r->cancel();
            r->waitForWorker();
        }
        // Destroys the readers given to deleteLater now, before cleanup counts the open ports.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // The reader sees time pass only in the device's pauses (FakeSerial::quiet).
        SerialPortHelper::setClock(&FakeSerial::now);
    }

    void init()
    {
        QFile::remove(m_dir.filePath("settings.ini"));
        SettingsStore::useFile(m_dir.filePath("settings.ini"));
        // Reset comes before plugging in, so that each test starts with just these two ports and a
        // call log of its own.
        FakeSerial::reset();
        FakeSerial::plugIn({usb0, "USB serial 0", "Card reader", "Velmora", "A0", 0x0403, 0x6001});
        FakeSerial::plugIn({usb1, "USB serial 1", "Card reader", "Velmora", "A1", 0x0403, 0x6001});
    }

    void cleanup()
    {
        // Null when a test failed before make(). A test may also have called onClose itself and
        // left the controller here, so onClose has to bear a second call.
        if (m_controller)
            m_controller->onClose();
        m_controller.reset();
        finishAllReaders();
        // Read after the workers have ended, so that misuse of the library while closing counts
        // too.
        const auto violations = FakeSerial::violations();
        QVERIFY2(violations.empty(), violations.empty() ? "" : violations.front().c_str());
        QCOMPARE(FakeSerial::openPorts(), 0);
    }

    void nothingStoredSelectsNothing()
    {
        SerialPortController &c = make();
        QCOMPARE(c.availablePorts(), (QStringList{"/dev/ttyUSB0", "/dev/ttyUSB1"}));
        QCOMPARE(c.selectedPortName(), QString());
        QVERIFY(!c.isListening());
        QCOMPARE(c.error(), QString());
        // Listing the ports has to do without opening one.
        QCOMPARE(count("sp_open"), 0);
        QVERIFY(!stored());
    }

    void storedPortThatIsPresentIsReadWithoutAsking()
    {
        store("/dev/ttyUSB1");
        SerialPortController &c = make();
        QCOMPARE(c.selectedPortName(), "/dev/ttyUSB1");
        QVERIFY(c.isListening());
        QCOMPARE(c.error(), QString());
        QCOMPARE(stored(), "/dev/ttyUSB1");
        QCOMPARE(c.savedPortName(), "/dev/ttyUSB1");

        FakeSerial::send(usb1, "Card ID: 0012345678\r\n");
        // The number comes from the worker by way of the event loop, which this macro keeps
        // running while it polls.
        QTRY_COMPARE(c.cardNumber(), "0012345678");
    }

    void storedPortThatIsAbsentIsLeftAlone()
    {
        store("COM7");
        SerialPortController &c = make();
        QCOMPARE(c.selectedPortName(), QString());
        QVERIFY(!c.isListening());
        QCOMPARE(c.error(), QString()); // an unplugged reader is no error
        QCOMPARE(count("sp_open"), 0);
        // The name stays stored, so the reader can be picked up again by a later controller once
        // it is plugged in.
        QCOMPARE(stored(), "COM7");
    }

    void cardNumbersFromTheReader()
    {
        store("/dev/ttyUSB0");
        SerialPortController &c = make();
        QSignalSpy changes(&c, &SerialPortController::cardNumberChanged);

        FakeSerial::send(usb0, "Card ID: 1234567\r\n");
        QTRY_COMPARE(c.cardNumber(), "1234567");
        FakeSerial::send(usb0, "Card ID: 12345\r\n"); // too short: ignored
        FakeSerial::send(usb0, "noise\r\n");
        FakeSerial::send(usb0, "Card ID: 1234567\r\n"); // the same card again: no change
        FakeSerial::send(usb0, "Card ID: 7654321\r\n");
        QTRY_COMPARE(c.cardNumber(), "7654321");
        // Five messages, two changes: 1234567 and 7654321. Messages are handled in order, so once
        // the last number shows, the short one, the noise and the repeat have been dealt with and
        // gave none.
        QCOMPARE(changes.size(), 2);

        c.clearCardNumber();
        QCOMPARE(c.cardNumber(), QString());
        QCOMPARE(changes.size(), 3);
    }

    // How the reader's messages reach the port in pieces, and the one number each gives. The last
    // read, 9999999, only shows that nothing came in between.
    void cardNumberFromSplitChunks_data()
    {
        QTest::addColumn<QList<QByteArray>>("chunks"); // a null entry: the device pauses
        QTest::addColumn<QString>("number");
        // Default-constructed and therefore null. An empty array that is not null would be sent as
        // a chunk instead.
        const QByteArray pause;
        // The 1 of R1 follows in the same message and must not be added to the number.
        QTest::newRow("split inside the label") << QList<QByteArray>{"Card I", "D: 00123456 R1\r\n"} << "00123456";
        // The first chunk alone, 001234, has six digits and would pass as a number, so nothing may
        // be taken before the message ends.
        QTest::newRow("split inside the digits") << QList<QByteArray>{"Card ID: 001234", "56\r\n"} << "00123456";
        // كرت, its ر (D8 B1) split between the chunks.
        QTest::newRow("split inside a multi-byte character")
            << QList<QByteArray>{"\xd9\x83\xd8", "\xb1\xd8\xaa Card ID: 7654321\r\n"} << "7654321";
        QTest::newRow("two reads in one message") << QList<QByteArray>{"Card ID: 1111111 Card ID: 2222222\r\n"}
                                                  << "2222222";
        // The chunks join without a gap to "Card ID: 1111111Card ID: 2222222", and the later label
        // still wins.
        QTest::newRow("two reads in one message over two chunks")
            << QList<QByteArray>{"Card ID: 1111111", "Card ID: 2222222", pause} << "2222222";
        // 33 and 44556 join to 3344556 once the pause ends the message.
        QTest::newRow("no line end, then a pause") << QList<QByteArray>{"Card ID: 33", "44556", pause} << "3344556";
    }

    void cardNumberFromSplitChunks()
    {
        QFETCH(QList<QByteArray>, chunks);
        QFETCH(QString, number);
        store("/dev/ttyUSB0");
        SerialPortController &c = make();
        QVERIFY(c.isListening());
        QStringList numbers;
        // Collects each change, so a wrong number that is shown briefly and then replaced is
        // caught as well.
        connect(&c, &SerialPortController::cardNumberChanged, this, [&] { numbers << c.cardNumber(); });

        for (const QByteArray &chunk : chunks) {
            if (chunk.isNull())
                FakeSerial::quiet(usb0);
            else
                FakeSerial::send(usb0, chunk.toStdString());
        }
        // For the rows that end in a pause this also proves that the pause closed the message:
        // otherwise this text would join it and, as the last label wins, 9999999 would be the only
        // number.
        FakeSerial::send(usb0, "Card ID: 9999999\r\n");
        QTRY_COMPARE(numbers, (QStringList{number, "9999999"}));
        QCOMPARE(c.error(), QString());
        QVERIFY(c.isListening());
    }

    void choosingAnotherPortMovesTheReading()
    {
        SerialPortController &c = make();
        QVERIFY(select(c, "/dev/ttyUSB0"));
        QVERIFY(c.isListening());
        // The first worker has to be inside its wait, so that the next choice meets a reading
        // already under way.
        QVERIFY(FakeSerial::waitUntilInsideWait(usb0));

        QSignalSpy selected(&c, &SerialPortController::selectedPortChanged);
        QVERIFY(select(c, "/dev/ttyUSB1"));
        // One change, straight from the first port to the second, with no empty selection
        // signalled in between.
        QCOMPARE(selected.size(), 1);
        QCOMPARE(c.selectedPortName(), "/dev/ttyUSB1");
        QVERIFY(c.isListening());
        QCOMPARE(stored(), "/dev/ttyUSB1");

        // The first port is closed once its worker has left, and what it still sends is not read.
        FakeSerial::send(usb0, "Card ID: 1111111\r\n");
        // Both ports may be open for a moment; the count falls to one when the first worker has
        // left.
        QTRY_COMPARE(FakeSerial::openPorts(), 1);
        const auto closes = FakeSerial::calls("sp_close");
        QCOMPARE(int(closes.size()), 1);
        QCOMPARE(closes.front().port, usb0);
        FakeSerial::send(usb1, "Card ID: 2222222\r\n");
        QTRY_COMPARE(c.cardNumber(), "2222222");
        // Leaves time for 1111111 to turn up wrongly. Nothing signals that a number did not come,
        // so a fixed wait is needed.
        QTest::qWait(50);
        QCOMPARE(c.cardNumber(), "2222222");
    }

    void twoQuickChoicesEndOnTheLast()
    {
        SerialPortController &c = make();
        // Keeps the worker in its wait even when it is told to stop, so the choices that follow
        // are sure to meet an old worker that has not left.
        FakeSerial::holdWaits(true);
        QVERIFY(select(c, "/dev/ttyUSB0"));
        QVERIFY(FakeSerial::waitUntilInsideWait(usb0));

        // The same port again: its start waits for the held worker; then at once another port.
        QVERIFY(select(c, "/dev/ttyUSB0"));
        QVERIFY(!c.isListening());
        QCOMPARE(count("sp_open"), 1);
        QVERIFY(select(c, "/dev/ttyUSB1"));
        // A different port need not wait for the held worker, so it opens at once.
        QVERIFY(c.isListening());
        QCOMPARE(c.selectedPortName(), "/dev/ttyUSB1");

        FakeSerial::holdWaits(false);
        QTRY_COMPARE(FakeSerial::openPorts(), 1);
        QTest::qWait(100); // the abandoned start of the first port must not come back
        QCOMPARE(FakeSerial::openPorts(), 1);
        QVERIFY(c.isListening());
        QCOMPARE(c.selectedPortName(), "/dev/ttyUSB1");
        QCOMPARE(stored(), "/dev/ttyUSB1");
        // One opening for each port; a third would be the abandoned start coming back.
        QCOMPARE(count("sp_open"), 2);
        FakeSerial::send(usb1, "Card ID: 3333333\r\n");
        QTRY_COMPARE(c.cardNumber(), "3333333");
    }

    void choosingTheSamePortAgainReopensItAfterTheOldWait()
    {
        SerialPortController &c = make();
        FakeSerial::holdWaits(true);
        QVERIFY(select(c, "/dev/ttyUSB0"));
        QVERIFY(FakeSerial::waitUntilInsideWait(usb0));
        QSignalSpy listening(&c, &SerialPortController::isListeningChanged);
        QVERIFY(select(c, "/dev/ttyUSB0"));
        // The old worker is still waiting on the port, so it must not be closed yet.
        QCOMPARE(count("sp_close"), 0);

        FakeSerial::holdWaits(false);
        QTRY_VERIFY(c.isListening());
        QCOMPARE(count("sp_close"), 1);
        QCOMPARE(count("sp_open"), 2);
        const auto sequence = FakeSerial::portCallSequence();
        const auto close = std::find(sequence.begin(), sequence.end(), "sp_close");
        // Only the calls before the close are searched, so a hit means that the worker had given
        // up its event set before its port was closed.
        QVERIFY(std::find(sequence.begin(), close, "sp_free_event_set") != close); // old worker first
        // A distance of 1 means that sp_open is the very next call on a port after the close.
        QCOMPARE(std::find(close, sequence.end(), "sp_open") - close, 1); // then close, then open
        QCOMPARE(FakeSerial::openPorts(), 1);
    }

    void portThatIsNotListed()
    {
        SerialPortController &c = make();
        QVERIFY(!select(c, "COM9"));
        QCOMPARE(c.error(), "المنفذ COM9 غير متاح");
        // A refused choice leaves both the selection and the stored name as they were; the error
        // alone tells of it.
        QCOMPARE(c.selectedPortName(), QString());
        QVERIFY(!stored());

        // A later good choice clears the message.
        QVERIFY(select(c, "/dev/ttyUSB0"));
        QCOMPARE(c.error(), QString());
    }

    void startWithoutAPort()
    {
        SerialPortController &c = make();
        QCoro::waitFor(c.startListening());
        QCOMPARE(c.error(), "لم يتم اختيار قارئ كروت");
        QVERIFY(!c.isListening());
    }

    // Each row fails either the opening or the configuring; a code of 0 leaves that step to
    // succeed.
    void startFailures_data()
    {
        QTest::addColumn<int>("openError");
        QTest::addColumn<int>("configError");
        QTest::addColumn<QString>("message");
        QTest::newRow("held by another program") << 16 << 0 << "فشل في بدء القراءة: Device or resource busy (code 16)";
        QTest::newRow("no access") << 13 << 0 << "فشل في بدء القراءة: Permission denied (code 13)";
        QTest::newRow("cannot be configured") << 0 << 22 << "فشل في بدء القراءة: Invalid argument (code 22)";
    }

    void startFailures()
    {
        QFETCH(int, openError);
        QFETCH(int, configError);
        QFETCH(QString, message);
        const std::map<int, std::string> texts{{16, "Device or resource busy"}, {13, "Permission denied"}, {22, "Invalid argument"}};
        if (openError)
            FakeSerial::failOpen(usb0, openError, texts.at(openError));
        if (configError)
            FakeSerial::failConfig(usb0, configError, texts.at(configError));

        SerialPortController &c = make();
        QVERIFY(select(c, "/dev/ttyUSB0")); // the choice stands; the start reports
        QCOMPARE(c.error(), message);
        QVERIFY(!c.isListening());
        QCOMPARE(c.selectedPortName(), "/dev/ttyUSB0");
        // In the row that cannot be configured the port had already been opened, so this shows
        // that a failed start closes it again.
        QCOMPARE(FakeSerial::openPorts(), 0);

        // Once the port is free, starting again works and clears the message.
        FakeSerial::failOpen(usb0, 0, {});
        // A code of 0 with an empty text takes the failure away.
        FakeSerial::failConfig(usb0, 0, {});
        QCoro::waitFor(c.startListening());
        QVERIFY(c.isListening());
        QCOMPARE(c.error(), QString());
    }

    void startOfAPortThatWasPulledOut()
    {
        SerialPortController &c = make();
        QVERIFY(select(c, "/dev/ttyUSB0"));
        // Stopped before the device is pulled out, so that the error checked below comes from the
        // new start and not from a reading that broke off.
        c.stopListening();
        FakeSerial::pullOut(usb0);
        // The choice above has already opened the port once, so the count is compared with this
        // value and not with 0: a port that is gone is reported without trying to open it.
        const int opens = count("sp_open");
        QCoro::waitFor(c.startListening());
        QCOMPARE(c.error(), "فشل في بدء القراءة: SerialPortException: Port /dev/ttyUSB0 does not exist");
        QVERIFY(!c.isListening());
        QCOMPARE(count("sp_open"), opens);
    }

    void readerPulledOutAndPluggedBackIn()
    {
        SerialPortController &c = make();
        QVERIFY(select(c, "/dev/ttyUSB0"));
        QVERIFY(FakeSerial::waitUntilInsideWait(usb0));
        FakeSerial::pullOut(usb0);
        QTRY_VERIFY(!c.isListening());
        QCOMPARE(c.error(), "خطأ في القراءة: Input/output error (code 5)");

        c.refreshPorts();
        QCOMPARE(c.availablePorts(), (QStringList{"/dev/ttyUSB1"}));
        QVERIFY(!select(c, "/dev/ttyUSB0"));
        QCOMPARE(c.error(), "المنفذ /dev/ttyUSB0 غير متاح");

        // Only the name and a description are given this time; the other details play no part in
        // choosing the port again.
        FakeSerial::plugIn({.name = usb0, .description = "USB serial 0"});
        c.refreshPorts();
        QVERIFY(select(c, "/dev/ttyUSB0"));
        // Polled, as the reading that broke off may still have to give up the port before it can
        // be opened anew.
        QTRY_VERIFY(c.isListening());
        QCOMPARE(c.error(), QString());
        FakeSerial::send(usb0, "Card ID: 4444444\r\n");
        QTRY_COMPARE(c.cardNumber(), "4444444");
    }

    void garbageShowsAnErrorAndReadingGoesOn()
    {
        store("/dev/ttyUSB0");
        SerialPortController &c = make();
        QSignalSpy listening(&c, &SerialPortController::isListeningChanged);
        // The bytes FF and FE never occur in UTF-8, so this message cannot be decoded, however it
        // is cut into chunks.
        FakeSerial::send(usb0, "\xff\xfe\xfd\r\n");
        QTRY_COMPARE(c.error(), "خطأ في القراءة: البيانات المستلمة ليست نصًا صالحًا بترميز UTF-8");
        // The reader is still being read, and says so.
        QVERIFY(c.isListening());
        // No change at all, so the reading was not stopped and restarted for a moment either.
        QCOMPARE(listening.size(), 0);
        FakeSerial::send(usb0, "Card ID: 5555555\r\n");
        QTRY_COMPARE(c.cardNumber(), "5555555");
        QCOMPARE(FakeSerial::openPorts(), 1);
        // Still the one opening from the start: the port was not reopened to get over the error.
        QCOMPARE(count("sp_open"), 1);
    }

    void readErrorText()
    {
        store("/dev/ttyUSB0");
        SerialPortController &c = make();
        // A failed read, unlike undecodable text, ends the reading, so isListening turns false
        // along with the error.
        FakeSerial::failNextRead(usb0, 6, "No such device or address");
        QTRY_COMPARE(c.error(), "خطأ في القراءة: No such device or address (code 6)");
        QVERIFY(!c.isListening());

        // Starting again replaces the ended reading rather than running two.
        QCoro::waitFor(c.startListening());
        QTRY_VERIFY(c.isListening());
        QCOMPARE(c.error(), QString());
        QCOMPARE(FakeSerial::openPorts(), 1);
        FakeSerial::send(usb0, "Card ID: 5555555\r\n");
        QTRY_COMPARE(c.cardNumber(), "5555555");
    }

    void closingDuringAWaitThenOpeningAgain()
    {
        store("/dev/ttyUSB0");
        // Held before make(), so that the worker started for the stored port is caught in its
        // first wait.
        FakeSerial::holdWaits(true);
        make();
        QVERIFY(FakeSerial::waitUntilInsideWait(usb0));

        // The dialog closes: the reading stops at once, the port closes when the wait ends.
        m_controller->onClose();
        QVERIFY(!m_controller->isListening());
        m_controller.reset();
        QTest::qWait(50);
        // Even with its controller gone, the port has to stay open as long as a worker is waiting
        // on it.
        QCOMPARE(count("sp_close"), 0);

        // The dialog opens again before that: the new controller waits for the old worker.
        SerialPortController &again = make();
        QCOMPARE(again.selectedPortName(), "/dev/ttyUSB0");
        // The port is still taken by the old worker, so the new controller selects it but does not
        // try a second opening yet.
        QCOMPARE(count("sp_open"), 1);
        FakeSerial::holdWaits(false);
        QTRY_VERIFY(again.isListening());
        QCOMPARE(count("sp_close"), 1);
        QCOMPARE(count("sp_open"), 2);
        QCOMPARE(FakeSerial::openPorts(), 1);
        FakeSerial::send(usb0, "Card ID: 6666666\r\n");
        QTRY_COMPARE(again.cardNumber(), "6666666");
    }

    void stopLeavesThePortOpenAndCloseClosesIt()
    {
        store("/dev/ttyUSB0");
        SerialPortController &c = make();
        c.stopListening();
        QVERIFY(!c.isListening());
        // Busy is about the worker and not about the open port: once the worker has left, the port
        // is no longer busy although it is still open.
        QTRY_VERIFY(!SerialPortHelper::instance().isPortBusy("/dev/ttyUSB0"));
        QCOMPARE(FakeSerial::openPorts(), 1);
        FakeSerial::send(usb0, "Card ID: 1234567\r\n");
        QTest::qWait(50);
        QCOMPARE(c.cardNumber(), QString());
        c.onClose();
        // Checked without polling: the worker has already left, so onClose has nothing to wait for
        // and closes the port before it returns.
        QCOMPARE(FakeSerial::openPorts(), 0);
    }
};

QTEST_GUILESS_MAIN(TestSerialPortController)
#include "test_serial_port_controller.moc"
