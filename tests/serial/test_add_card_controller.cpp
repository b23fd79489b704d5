#include "controllers/add_card_controller.h"
#include "controllers/serial_port_controller.h"
#include "core/storage/settings_store.h"
#include "fake_serialport.h"
#include "framework/service_registry.h"
#include "framework/toast_center.h"
#include "reader/serial_port_helper.h"

#include <QCoreApplication>
#include <QCoroSignal>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The add action the member detail screen gives the dialog, held open until the test lets it end.
class FakeAddAction : public QObject
{
    Q_OBJECT
public:
    // One call of the action, recorded before the add can suspend, so a test can check it while
    // the add is still held.
    struct Sent
    {
        qint64 memberId;
        QString cardNumber;
    };
    std::vector<Sent> sent;
    std::optional<QString> failure; // what the next add ends with
    // While true, an add suspends once it is recorded and goes on only when release() is emitted.
    bool holding = false;

    // The callable keeps a plain pointer to this object, so the object must outlive each add still
    // running, even one whose dialog has closed; as a member of the test class it does.
    AddCardController::AddAction action()
    {
        // The lambda only forwards to a static coroutine. Were it the coroutine itself, its
        // capture would live in the closure, which may be gone when a held add resumes; the
        // arguments of run() are kept in the coroutine's own frame.
        return [this](qint64 memberId, QString number) { return run(this, memberId, std::move(number)); };
    }

Q_SIGNALS:
    // Resumes the adds suspended at that moment. An emission before an add waits is not
    // remembered, so tests start the add first.
    void release();

private:
    static QCoro::Task<std::optional<QString>> run(FakeAddAction *self, qint64 memberId, QString number)
    {
        self->sent.push_back({memberId, number});
        // Copied before the wait, so the outcome is the one set when the add began, even if
        // failure changes while it is held.
        const std::optional<QString> failure = self->failure;
        if (self->holding)
            co_await qCoro(self, &FakeAddAction::release);
        co_return failure;
    }
};

struct Toast
{
    QString title;
    QString message;
    ToastCenter::Kind kind;
    ToastCenter::Position position;
};

} // namespace

// The add-card dialog's controller: which number it sends, the toasts it shows, and that the
// dialog's reader starts with the dialog and stops with it, also while an add is still running.
class TestAddCardController : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    ServiceRegistry &registry = ServiceRegistry::instance();
    // Null when no dialog is open, which is how cleanup tells whether a test left one behind.
    ServiceRegistry::Scope *m_dialog = nullptr;
    FakeAddAction m_add;
    std::vector<Toast> m_toasts;
    // init stores the same name as card_reader_port, which is how the dialog finds its reader
    // without asking.
    const std::string reader = "COM3";

    // The controller is made while the new scope is the current one, so it belongs to that scope.
    // closeScope only ends the registering and destroys nothing: the returned pointer stays valid
    // until closeDialog disposes of the scope.
    AddCardController *openDialog(qint64 memberId = 42)
    {
        m_dialog = registry.openScope();
        AddCardController *controller = AddCardController::open(
            {registry, ToastCenter::instance(), SerialPortHelper::instance(), SettingsStore::instance()}, memberId,
            m_add.action());
        registry.closeScope(m_dialog);
        return controller;
    }

    void closeDialog()
    {
        registry.disposeScope(m_dialog);
        m_dialog = nullptr;
        // No event loop is running here, so objects given to deleteLater would linger. Delivering
        // the deletions now lets a test check straight away that the controller is gone.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Runs the coroutine to its end in a nested event loop. Not for an add that reaches the action
    // while m_add.holding is set: nothing could emit release() and the call would not return.
    static bool addCard(AddCardController *controller, const QString &typed)
    {
        return QCoro::waitFor(controller->addCard(typed));
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        SerialPortHelper::setClock(&FakeSerial::now);
        // Connected once for the whole run, because the ToastCenter is one shared object;
        // connecting in init would record a toast once more with each further test.
        connect(&ToastCenter::instance(), &ToastCenter::toastRequested, this,
                [this](const QString &title, const QString &message, ToastCenter::Kind kind, ToastCenter::Position position) {
                    m_toasts.push_back({title, message, kind, position});
                });
    }

    void init()
    {
        QFile::remove(m_dir.filePath("settings.ini"));
        SettingsStore::useFile(m_dir.filePath("settings.ini"));
        FakeSerial::reset();
        FakeSerial::plugIn({reader, "USB Serial Device (COM3)", "Card reader", "Velmora", "A0", 0x0403, 0x6001});
        // Stored before a dialog opens, since the controller looks for its saved port while it is
        // being opened.
        SettingsStore::instance().setText("card_reader_port", "COM3");
        m_add.sent.clear();
        m_add.failure.reset();
        m_add.holding = false;
        m_toasts.clear();
    }

    void cleanup()
    {
        // A failed check returns from the test function early, so the dialog may still be open
        // here.
        if (m_dialog)
            closeDialog();
        // Also drops a controller registered outside the dialog's scope, as the last test does.
        registry.clear();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The port closes only when the reader's worker has left its wait, so this polls. The
        // violations are read afterwards, to include those made while closing.
        QTRY_COMPARE(FakeSerial::openPorts(), 0);
        const auto violations = FakeSerial::violations();
        QVERIFY2(violations.empty(), violations.empty() ? "" : violations.front().c_str());
    }

    void typedNumberIsCheckedBeforeSending_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("sent"); // empty: nothing sent, the validation toast instead
        QTest::newRow("six digits") << "123456" << "123456";
        QTest::newRow("surrounding spaces trimmed") << "  0012345678 " << "0012345678";
        QTest::newRow("five digits") << "12345" << "";
        // Ten characters as typed but five after trimming, so the length has to be checked on the
        // trimmed text.
        QTest::newRow("five digits and spaces") << "  12345   " << "";
        QTest::newRow("empty") << "" << "";
    }

    void typedNumberIsCheckedBeforeSending()
    {
        QFETCH(QString, typed);
        QFETCH(QString, sent);
        FakeSerial::pullOut(reader); // nothing read: the typed number counts
        AddCardController *controller = openDialog(42);
        // The expected number doubles as the expected result: addCard gives true just when a
        // number should go out.
        QCOMPARE(addCard(controller, typed), !sent.isEmpty());
        if (sent.isEmpty()) {
            QVERIFY(m_add.sent.empty());
            QCOMPARE(int(m_toasts.size()), 1);
            QCOMPARE(m_toasts[0].title, "خطأ");
            QCOMPARE(m_toasts[0].message, "رقم الكرت يجب أن يكون 6 أرقام على الأقل");
            QCOMPARE(m_toasts[0].kind, ToastCenter::Kind::Info);
            QCOMPARE(m_toasts[0].position, ToastCenter::Position::Bottom);
        } else {
            QCOMPARE(int(m_add.sent.size()), 1);
            QCOMPARE(m_add.sent[0].memberId, 42);
            QCOMPARE(m_add.sent[0].cardNumber, sent);
        }
    }

    // What the field shows is what is added: a number read fills it, an edit of the field lets
    // go of the number read (and its indicator), and a card presented after the edit fills the
    // field again.
    void whatTheFieldShowsIsAdded_data()
    {
        QTest::addColumn<QStringList>("steps"); // "read N": the reader reads N; "type N": the admin types N
        QTest::addColumn<QString>("sent");
        QTest::addColumn<QString>("readTextBeforeAdding");
        QTest::newRow("read, field untouched") << QStringList{"read 9876543"} << "9876543" << "تم القراءة: 9876543";
        QTest::newRow("read, then typed over") << QStringList{"read 9876543", "type 111111"} << "111111" << "";
        QTest::newRow("read, typed over, read again")
            << QStringList{"read 9876543", "type 111111", "read 5550001"} << "5550001" << "تم القراءة: 5550001";
        // Typing 98765430 lets go of 9876543, so the same card counts as a change when it is
        // presented again and refills the field.
        QTest::newRow("the same card again after typing over")
            << QStringList{"read 9876543", "type 98765430", "read 9876543"} << "9876543" << "تم القراءة: 9876543";
        QTest::newRow("an edit that leaves the number read")
            << QStringList{"read 9876543", "type 9876543"} << "9876543" << "تم القراءة: 9876543";
    }

    void whatTheFieldShowsIsAdded()
    {
        QFETCH(QStringList, steps);
        QFETCH(QString, sent);
        QFETCH(QString, readTextBeforeAdding);
        AddCardController *controller = openDialog();
        SerialPortController *serial = controller->serialController();
        QVERIFY(serial);
        QVERIFY(serial->isListening()); // the saved port, without asking
        // The dialog's field: a number read replaces it (AddCardDialog.qml does the same).
        QString field;
        connect(serial, &SerialPortController::cardNumberChanged, controller, [&] {
            // Letting go of a number signals an empty one. Copying that would wipe the field just
            // typed into, for example 111111 after 9876543 was read.
            if (!serial->cardNumber().isEmpty())
                field = serial->cardNumber();
        });
        for (const QString &step : steps) {
            const QString number = step.section(u' ', 1);
            if (step.startsWith(QStringLiteral("read "))) {
                FakeSerial::send(reader, "Card ID: " + number.toStdString() + "\r\n");
                QTRY_COMPARE(serial->cardNumber(), number);
            } else {
                field = number;
                controller->numberEdited(field);
            }
        }
        QCOMPARE(controller->readText(), readTextBeforeAdding);

        // Made before the add, because the signal is emitted while addCard runs.
        QSignalSpy closed(controller, &AddCardController::closeRequested);
        QVERIFY(addCard(controller, field));
        QCOMPARE(int(m_add.sent.size()), 1);
        QCOMPARE(m_add.sent.back().cardNumber, sent);
        QCOMPARE(closed.size(), 1);
        // A successful add clears the number read; a failed one keeps it.
        QCOMPARE(serial->cardNumber(), QString());
        QCOMPARE(int(m_toasts.size()), 1);
        QCOMPARE(m_toasts[0].title, "نجاح");
        QCOMPARE(m_toasts[0].message, "تم إضافة الكرت بنجاح");
        QCOMPARE(m_toasts[0].kind, ToastCenter::Kind::Success);
        QCOMPARE(m_toasts[0].position, ToastCenter::Position::Bottom);
    }

    void busyWhileAddingAndOnlyOnce()
    {
        AddCardController *controller = openDialog();
        m_add.holding = true;
        QSignalSpy adding(controller, &AddCardController::isAddingChanged);
        // Not awaited: the coroutine runs at once as far as the held action, so isAdding is
        // already true on the next line.
        auto first = controller->addCard("123456");
        QVERIFY(controller->isAdding());
        // Must be refused without reaching the action, or waitFor would block before release() is
        // emitted.
        QCOMPARE(QCoro::waitFor(controller->addCard("123456")), false); // the second press
        QCOMPARE(int(m_add.sent.size()), 1);
        Q_EMIT m_add.release();
        QVERIFY(QCoro::waitFor(first));
        QVERIFY(!controller->isAdding());
        // One change to true and one back to false; the refused press adds none.
        QCOMPARE(adding.size(), 2);
    }

    void failureKeepsTheDialogOpen_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("shown");
        QTest::newRow("server message") << "رقم الكرت مسجل مسبقاً" << "رقم الكرت مسجل مسبقاً";
        QTest::newRow("wrapped in an exception") << "Exception: رقم الكرت مسجل مسبقاً" << "رقم الكرت مسجل مسبقاً";
        // Each leading "Exception: " is taken off, not just the first.
        QTest::newRow("twice wrapped") << "Exception: Exception: انتهت مهلة الاتصال" << "انتهت مهلة الاتصال";
    }

    void failureKeepsTheDialogOpen()
    {
        QFETCH(QString, failure);
        QFETCH(QString, shown);
        AddCardController *controller = openDialog();
        SerialPortController *serial = controller->serialController();
        FakeSerial::send(reader, "Card ID: 2468024\r\n");
        QTRY_COMPARE(serial->cardNumber(), "2468024");
        m_add.failure = failure;
        QSignalSpy closed(controller, &AddCardController::closeRequested);

        QVERIFY(!addCard(controller, "2468024"));
        QCOMPARE(m_add.sent.back().cardNumber, "2468024");
        QCOMPARE(closed.size(), 0);
        QVERIFY(!controller->isAdding());
        QCOMPARE(serial->cardNumber(), "2468024"); // kept for another try
        QCOMPARE(int(m_toasts.size()), 1);
        QCOMPARE(m_toasts[0].title, "خطأ");
        QCOMPARE(m_toasts[0].message, shown);
        QCOMPARE(m_toasts[0].kind, ToastCenter::Kind::Failure);
        QCOMPARE(m_toasts[0].position, ToastCenter::Position::Bottom);
    }

    void closingTheDialogStopsTheReaderAndOpeningStartsItAgain()
    {
        openDialog();
        // Makes sure the worker is inside its wait, so that closing has to end a reading already
        // under way.
        QVERIFY(FakeSerial::waitUntilInsideWait(reader));
        QCOMPARE(FakeSerial::openPorts(), 1);
        closeDialog();
        // The serial controller was in the dialog's scope too, so both are gone at once. The
        // worker gives up the port later, hence the polling below.
        QVERIFY(!registry.find<SerialPortController>());
        QVERIFY(!registry.find<AddCardController>());
        QTRY_COMPARE(FakeSerial::openPorts(), 0);
        QTRY_VERIFY(!SerialPortHelper::instance().isPortBusy("COM3"));

        AddCardController *again = openDialog(7);
        QCOMPARE(again->memberId(), 7);
        QTRY_VERIFY(again->serialController()->isListening());
        QCOMPARE(FakeSerial::openPorts(), 1);
    }

    void closedWhileAddingStillReports()
    {
        AddCardController *controller = openDialog();
        m_add.holding = true;
        // The task is kept here so that it can be awaited after its controller has been destroyed.
        auto adding = controller->addCard("123456");
        QPointer<AddCardController> watched(controller);
        closeDialog(); // tapping outside while the add runs
        QVERIFY(watched.isNull());
        QTRY_COMPARE(FakeSerial::openPorts(), 0);

        // The add resumes without its controller, so its result and its toast must not depend on
        // the controller's members.
        Q_EMIT m_add.release();
        QVERIFY(QCoro::waitFor(adding));
        QCOMPARE(int(m_toasts.size()), 1);
        QCOMPARE(m_toasts[0].title, "نجاح");
    }

    void readerChosenButStoppedIsStartedWhenTheDialogOpens()
    {
        // registered before, outside the dialog
        auto *serial = registry.put<SerialPortController>(
            std::make_unique<SerialPortController>(SerialPortHelper::instance(), SettingsStore::instance()));
        // Already listening after put, as the saved port is plugged in; it is stopped so that only
        // opening the dialog can start it again.
        QVERIFY(serial->isListening());
        serial->stopListening();
        AddCardController *controller = openDialog();
        QCOMPARE(controller->serialController(), serial);
        QTRY_VERIFY(serial->isListening());
    }
};

QTEST_GUILESS_MAIN(TestAddCardController)
#include "test_add_card_controller.moc"
