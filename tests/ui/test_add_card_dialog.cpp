// The add-card dialog in a real window, on the server stand-in over HTTPS, with a card reader on
// a serial port: this program links the stand-in of libserialport (tests/serial) in place of the
// library, so a card is "presented" by feeding the port bytes.
#include "app/theme.h"
#include "controllers/add_card_controller.h"
#include "controllers/auth_controller.h"
#include "controllers/card_controller.h"
#include "controllers/member_detail_controller.h"
#include "controllers/member_search_controller.h"
#include "controllers/serial_port_controller.h"
#include "core/storage/settings_store.h"
#include "fake_serialport.h"
#include "framework/service_registry.h"
#include "framework/toast_center.h"
#include "reader/serial_port_helper.h"
#include "support/accessibility_check.h"
#include "support/app_harness.h"
#include "support/quick_items.h"
#include "support/toasts_asked.h"

#include <QApplication>
#include <QPointer>
#include <QClipboard>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>

#include <QCoroTask>

#include <cerrno>

namespace {

const QString kNourId = QStringLiteral("30105050105555");
const QString kNour = QStringLiteral("نور هشام فهمي");
const std::string kReader = "COM3";

// A visible item of the popup's content with this objectName (list delegates included).
QQuickItem *inPopup(QObject *popup, const QString &name)
{
    return popup ? visibleNamed(popup->property("contentItem").value<QQuickItem *>(), name) : nullptr;
}

} // namespace

class TestAddCardDialog : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void presentedCardFillsTheFieldAndIsAdded();
    void onlyDigitsGoInAndShortNumbersAreNotSent();
    void duplicateNumberKeepsTheDialogOpenWithTheServersMessage();
    void portSelectorAndReaderErrors();
    void everyWayOfClosingLetsGoOfTheReader_data();
    void everyWayOfClosingLetsGoOfTheReader();

private:
    void showNour();
    QObject *openDialog();
    [[nodiscard]] QObject *dialog() const;
    [[nodiscard]] QQuickItem *inDialog(const QString &name) const;
    [[nodiscard]] QString fieldText() const;
    [[nodiscard]] SerialPortController *reader() const;
    [[nodiscard]] bool cardListed(const QString &number) const;

    AppHarness m_app;
};

void TestAddCardDialog::initTestCase()
{
    // The reader sees time pass only in the device's pauses (FakeSerial::quiet).
    SerialPortHelper::setClock(&FakeSerial::now);
    DevServerProcess::Options options;
    options.https = true;
    QVERIFY(m_app.startServer(options));
    QVERIFY(m_app.openWindow());
    m_app.window()->resize(1400, 900);
    QVERIFY(m_app.loginThroughScreen(QStringLiteral("clerk"), QStringLiteral("clerk123")));
    showNour();
    // Nour has no card yet.
    QTRY_VERIFY_WITH_TIMEOUT(m_app.item(QStringLiteral("cardsEmpty")), 10000);
}

// Nour found by his national id and opened, his cards loaded.
void TestAddCardDialog::showNour()
{
    QVERIFY(m_app.searchMembers(kNourId));
    QQuickItem *row = nullptr;
    QVERIFY(QTest::qWaitFor([&] {
        row = m_app.item(QStringLiteral("memberRow0"));
        return row && row->property("displayName").toString() == kNour;
    }, 10000));
    m_app.click(row);
    QTRY_VERIFY_WITH_TIMEOUT(m_app.item(QStringLiteral("selectedMemberName"))
                                 && m_app.item(QStringLiteral("selectedMemberName"))->property("text").toString() == kNour,
                             10000);
    auto *detail = ServiceRegistry::instance().find<MemberDetailController>();
    QVERIFY(detail);
    QTRY_VERIFY_WITH_TIMEOUT(detail->cardsState() != MemberDetailController::CardsState::Loading, 10000);
}

void TestAddCardDialog::init()
{
    FakeSerial::reset();
    FakeSerial::plugIn({kReader, "USB-SERIAL CH340", "CardReader 3000", "QinHeng", "A1B2", 0x1A86, 0x7523});
    // The reader chosen on an earlier day.
    SettingsStore::instance().setText(QString::fromLatin1(SerialPortController::kSettingsKey),
                                      QString::fromStdString(kReader));
    m_app.server().reset();
}

void TestAddCardDialog::cleanup()
{
    // Escape closes the topmost popup: the port selector first, then the dialog.
    for (int i = 0; i < 3 && dialog() && dialog()->property("visible").toBool(); ++i) {
        m_app.pressKey(Qt::Key_Escape);
        QTest::qWait(400);
    }
    QTRY_VERIFY(!dialog() || !dialog()->property("visible").toBool());
}

QObject *TestAddCardDialog::dialog() const
{
    return objectNamed(m_app.window()->contentItem(), QStringLiteral("addCardDialog"));
}

QQuickItem *TestAddCardDialog::inDialog(const QString &name) const
{
    return visibleInPopup(dialog(), name);
}

QString TestAddCardDialog::fieldText() const
{
    QQuickItem *field = inDialog(QStringLiteral("addCardNumberField"));
    return field ? field->property("text").toString() : QString();
}

SerialPortController *TestAddCardDialog::reader() const
{
    return ServiceRegistry::instance().find<SerialPortController>();
}

bool TestAddCardDialog::cardListed(const QString &number) const
{
    const auto *cards = ServiceRegistry::instance().find<CardController>();
    const auto listed = cards->cards();
    const bool inModel = std::any_of(listed.begin(), listed.end(),
                                     [&](const CardModel &card) { return card.cardNumber() == number; });
    // And on screen, as the card's title.
    return inModel && m_app.cardItem(number);
}

// Opens the dialog with the header's add button and waits until it shows.
QObject *TestAddCardDialog::openDialog()
{
    QQuickItem *button = m_app.waitForItem(QStringLiteral("headerAddCardButton"));
    if (!button)
        return nullptr;
    m_app.click(button);
    QObject *open = nullptr;
    if (!QTest::qWaitFor([&] { return (open = dialog()) && open->property("opened").toBool(); }, 5000))
        return nullptr;
    return open;
}

void TestAddCardDialog::presentedCardFillsTheFieldAndIsAdded()
{
    QSignalSpy toasts(&ToastCenter::instance(), &ToastCenter::toastRequested);
    QPointer<QObject> open = openDialog();
    QVERIFY(open);
    // The saved reader is chosen and read without the admin doing anything.
    QVERIFY(reader());
    QTRY_VERIFY(reader()->isListening());
    QCOMPARE(inDialog(QStringLiteral("addCardPortButton"))->property("text").toString(),
             QStringLiteral("\u202ACOM3\u202C"));
    QVERIFY(!inDialog(QStringLiteral("addCardReadIndicator")));
    QVERIFY(!inDialog(QStringLiteral("addCardReaderError")));
    TESSEL_VERIFY_CONTROLS_NAMED(m_app.window());
    m_app.saveScreenshot(QStringLiteral("add_card_dialog_open"));

    // A partial message, then garbage: nothing is read yet.
    FakeSerial::send(kReader, "Card I");
    FakeSerial::send(kReader, "\x01\x02zz\r\n");
    QTest::qWait(700);
    QCOMPARE(fieldText(), QString());

    // Bytes that are no text: the reader error line says so, and reading goes on.
    FakeSerial::send(kReader, "\xff\xfe\xfd\r\n");
    QQuickItem *error = nullptr;
    QTRY_VERIFY((error = inDialog(QStringLiteral("addCardReaderError"))));
    QVERIFY2(error->property("text").toString().startsWith(QStringLiteral("خطأ في القراءة: ")),
             qPrintable(error->property("text").toString()));
    QCOMPARE(fieldText(), QString());
    QVERIFY(reader()->isListening());
    m_app.saveScreenshot(QStringLiteral("add_card_dialog_garbage"));

    // A card is presented: its number fills the field and the indicator says so.
    FakeSerial::send(kReader, "Card ID: 00123456\r\n");
    QTRY_COMPARE(fieldText(), QStringLiteral("00123456"));
    QQuickItem *indicator = nullptr;
    QTRY_VERIFY((indicator = inDialog(QStringLiteral("addCardReadIndicator"))));
    QCOMPARE(inDialog(QStringLiteral("addCardReadText"))->property("text").toString(),
             QStringLiteral("تم القراءة: 00123456"));
    QCOMPARE(AccessibilityCheck::accessibleName(inDialog(QStringLiteral("addCardReadText"))),
             QStringLiteral("تم القراءة: 00123456"));
    TESSEL_VERIFY_CONTROLS_NAMED(m_app.window());
    m_app.saveScreenshot(QStringLiteral("add_card_dialog_read"));

    // Another card replaces both.
    FakeSerial::send(kReader, "Card ID: 7700112233\r\n");
    QTRY_COMPARE(fieldText(), QStringLiteral("7700112233"));
    QCOMPARE(inDialog(QStringLiteral("addCardReadText"))->property("text").toString(),
             QStringLiteral("تم القراءة: 7700112233"));

    // The admin types over it: the number read and its indicator go, the field is what counts.
    QQuickItem *field = inDialog(QStringLiteral("addCardNumberField"));
    m_app.click(field);
    m_app.pressKey(Qt::Key_End);
    m_app.pressKey(Qt::Key_Backspace);
    QCOMPARE(fieldText(), QStringLiteral("770011223"));
    QTRY_VERIFY(!inDialog(QStringLiteral("addCardReadIndicator")));
    QCOMPARE(reader()->cardNumber(), QString());
    // A card presented now fills the field again, even the same card.
    FakeSerial::send(kReader, "Card ID: 7700112233\r\n");
    QTRY_COMPARE(fieldText(), QStringLiteral("7700112233"));
    QTRY_VERIFY(inDialog(QStringLiteral("addCardReadIndicator")));
    // Typed over once more, and added: what the field shows is what is registered.
    field->setProperty("text", QString());
    m_app.click(field);
    m_app.typeText(QStringLiteral("5500112233"));
    QCOMPARE(fieldText(), QStringLiteral("5500112233"));
    QTRY_VERIFY(!inDialog(QStringLiteral("addCardReadIndicator")));
    const int listsBefore = m_app.server().requestCount(QStringLiteral("GET /api/v1/cards"));
    m_app.click(inDialog(QStringLiteral("addCardConfirm")));

    QTRY_VERIFY_WITH_TIMEOUT(!open || !open->property("visible").toBool(), 10000);
    QCOMPARE(m_app.server().requestCount(QStringLiteral("POST /api/v1/cards")), 1);
    QTRY_VERIFY_WITH_TIMEOUT(cardListed(QStringLiteral("5500****33")), 10000);
    QVERIFY(!cardListed(QStringLiteral("7700****33")));
    QVERIFY(m_app.server().requestCount(QStringLiteral("GET /api/v1/cards")) > listsBefore);
    const QList<Toast> shown = toastsOf(toasts);
    QVERIFY(!shown.isEmpty());
    QCOMPARE(shown.constLast().title, QStringLiteral("نجاح"));
    QCOMPARE(shown.constLast().message, QStringLiteral("تم إضافة الكرت بنجاح"));
    QCOMPARE(shown.constLast().kind, ToastCenter::Kind::Success);
    QCOMPARE(shown.constLast().position, ToastCenter::Position::Bottom);
    m_app.saveScreenshot(QStringLiteral("add_card_dialog_added"));

    // Closing the dialog stopped the reader and closed its port.
    QTRY_VERIFY(!reader());
    QTRY_COMPARE(FakeSerial::openPorts(), 0);
}

void TestAddCardDialog::onlyDigitsGoInAndShortNumbersAreNotSent()
{
    QSignalSpy toasts(&ToastCenter::instance(), &ToastCenter::toastRequested);
    QVERIFY(openDialog());
    QQuickItem *field = inDialog(QStringLiteral("addCardNumberField"));
    QTRY_VERIFY(field->hasActiveFocus());

    // Typed letters are dropped.
    m_app.typeText(QStringLiteral("12a3ب-4 5"));
    QCOMPARE(fieldText(), QStringLiteral("12345"));
    // So are pasted ones, keeping the digits among them.
    QGuiApplication::clipboard()->setText(QStringLiteral("x6 7y"));
    m_app.pressKey(Qt::Key_V, Qt::ControlModifier);
    QTRY_COMPARE(fieldText(), QStringLiteral("1234567"));
    QGuiApplication::clipboard()->setText(QStringLiteral("card"));
    m_app.pressKey(Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(fieldText(), QStringLiteral("1234567"));
    m_app.saveScreenshot(QStringLiteral("add_card_dialog_digits"));

    // Five digits: the validation toast at the bottom, nothing sent, the dialog still open.
    m_app.pressKey(Qt::Key_Backspace);
    m_app.pressKey(Qt::Key_Backspace);
    QCOMPARE(fieldText(), QStringLiteral("12345"));
    m_app.click(inDialog(QStringLiteral("addCardConfirm")));
    QTRY_VERIFY(!toasts.isEmpty());
    const Toast shown = toastsOf(toasts).constLast();
    QCOMPARE(shown.title, QStringLiteral("خطأ"));
    QCOMPARE(shown.message, QStringLiteral("رقم الكرت يجب أن يكون 6 أرقام على الأقل"));
    QCOMPARE(shown.kind, ToastCenter::Kind::Info);
    QCOMPARE(shown.position, ToastCenter::Position::Bottom);
    QTest::qWait(300);
    QCOMPARE(m_app.server().requestCount(QStringLiteral("POST /api/v1/cards")), 0);
    QVERIFY(dialog()->property("visible").toBool());
    // The toast is drawn at the bottom of the window, over the dialog's shade.
    QQuickItem *toast = m_app.item(QStringLiteral("toast"));
    QVERIFY(toast);
    QTRY_VERIFY(toast->isVisible());
    QVERIFY(toast->mapToScene(QPointF(0, 0)).y() > m_app.window()->height() / 2);
    m_app.saveScreenshot(QStringLiteral("add_card_dialog_too_short"));

    // "إلغاء" closes it, and the reader stops with it.
    QVERIFY(reader());
    m_app.click(inDialog(QStringLiteral("addCardCancel")));
    QTRY_VERIFY(!dialog() || !dialog()->property("visible").toBool());
    QTRY_VERIFY(!reader());
    QTRY_COMPARE(FakeSerial::openPorts(), 0);
}

void TestAddCardDialog::duplicateNumberKeepsTheDialogOpenWithTheServersMessage()
{
    QSignalSpy toasts(&ToastCenter::instance(), &ToastCenter::toastRequested);
    QPointer<QObject> open = openDialog();
    QVERIFY(open);
    // Presented: the card added by the first test.
    QTRY_VERIFY(reader() && reader()->isListening());
    FakeSerial::send(kReader, "Card ID: 5500112233\r\n");
    QTRY_COMPARE(fieldText(), QStringLiteral("5500112233"));
    m_app.pressKey(Qt::Key_Return);

    QTRY_VERIFY_WITH_TIMEOUT(!toasts.isEmpty(), 10000);
    const Toast shown = toastsOf(toasts).constLast();
    QCOMPARE(shown.title, QStringLiteral("خطأ"));
    QCOMPARE(shown.message, QStringLiteral("رقم الكرت 5500112233 مسجل بالفعل"));
    QCOMPARE(shown.kind, ToastCenter::Kind::Failure);
    QCOMPARE(shown.position, ToastCenter::Position::Bottom);
    // Still open, the number as it was, both buttons usable again.
    QVERIFY(open->property("visible").toBool());
    QCOMPARE(fieldText(), QStringLiteral("5500112233"));
    QTRY_VERIFY(inDialog(QStringLiteral("addCardConfirm"))->isEnabled());
    QVERIFY(inDialog(QStringLiteral("addCardCancel"))->isEnabled());
    // Shown after the toasts before it, at the bottom, red.
    QTRY_VERIFY_WITH_TIMEOUT(m_app.item(QStringLiteral("toastMessage"))
                                 && m_app.item(QStringLiteral("toastMessage"))->property("text").toString()
                                        == QStringLiteral("رقم الكرت 5500112233 مسجل بالفعل"),
                             10000);
    QQuickItem *toast = m_app.item(QStringLiteral("toast"));
    QVERIFY(toast);
    QCOMPARE(toast->property("color").value<QColor>(), Theme().toastFailure);
    QVERIFY(toast->mapToScene(QPointF(0, 0)).y() > m_app.window()->height() / 2);
    QVERIFY(open->property("visible").toBool());
    m_app.saveScreenshot(QStringLiteral("add_card_dialog_duplicate"));

    // A click outside closes it like "إلغاء"; the reader stops.
    QTest::mouseClick(m_app.window(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    QTRY_VERIFY(!open || !open->property("visible").toBool());
    QTRY_VERIFY(!reader());
    QTRY_COMPARE(FakeSerial::openPorts(), 0);
}

void TestAddCardDialog::portSelectorAndReaderErrors()
{
    // The saved reader is held by another program: the start fails, and says so.
    FakeSerial::failOpen(kReader, EBUSY, "Device or resource busy");
    QPointer<QObject> open = openDialog();
    QVERIFY(open);
    QQuickItem *error = nullptr;
    QTRY_VERIFY((error = inDialog(QStringLiteral("addCardReaderError"))));
    QVERIFY2(error->property("text").toString().startsWith(QStringLiteral("فشل في بدء القراءة: ")),
             qPrintable(error->property("text").toString()));
    QCOMPARE(AccessibilityCheck::accessibleName(error), error->property("text").toString());
    // Typing still works.
    m_app.typeText(QStringLiteral("424242"));
    QCOMPARE(fieldText(), QStringLiteral("424242"));
    m_app.saveScreenshot(QStringLiteral("add_card_dialog_port_busy"));

    // The selector lists the ports with their descriptions.
    FakeSerial::failOpen(kReader, 0, "");
    FakeSerial::plugIn({"COM7", "", "", "", "", -1, -1});
    m_app.click(inDialog(QStringLiteral("addCardPortButton")));
    QObject *selector = objectNamed(m_app.window()->contentItem(), QStringLiteral("portSelectorDialog"));
    QVERIFY(selector);
    QTRY_VERIFY(selector->property("opened").toBool());
    QQuickItem *first = nullptr;
    QTRY_VERIFY((first = inPopup(selector, QStringLiteral("portRow0"))));
    QCOMPARE(first->property("name").toString(), QStringLiteral("COM3"));
    QCOMPARE(first->property("title").toString(), QStringLiteral("\u202ACOM3\u202C"));
    QCOMPARE(first->property("subtitle").toString(), QStringLiteral("\u202AUSB-SERIAL CH340 - CardReader 3000\u202C"));
    QQuickItem *second = inPopup(selector, QStringLiteral("portRow1"));
    QVERIFY(second);
    QCOMPARE(second->property("subtitle").toString(), QStringLiteral("\u202AN/A - N/A\u202C"));
    TESSEL_VERIFY_CONTROLS_NAMED(m_app.window());
    m_app.saveScreenshot(QStringLiteral("add_card_port_selector"));

    // Choosing the reader again reads it; the error goes.
    m_app.click(first);
    QTRY_VERIFY(!selector->property("visible").toBool());
    QTRY_VERIFY(reader()->isListening());
    QTRY_VERIFY(!inDialog(QStringLiteral("addCardReaderError")));

    // The reader is pulled out while it is read: the reading error shows, typing still works.
    FakeSerial::pullOut(kReader);
    QTRY_VERIFY((error = inDialog(QStringLiteral("addCardReaderError"))));
    QVERIFY2(error->property("text").toString().startsWith(QStringLiteral("خطأ في القراءة: ")),
             qPrintable(error->property("text").toString()));
    QVERIFY(!reader()->isListening());
    m_app.saveScreenshot(QStringLiteral("add_card_dialog_reader_pulled"));

    // No port at all: the selector says so.
    FakeSerial::pullOut("COM7");
    m_app.click(inDialog(QStringLiteral("addCardPortButton")));
    QTRY_VERIFY(selector->property("opened").toBool());
    QQuickItem *empty = nullptr;
    QTRY_VERIFY((empty = inPopup(selector, QStringLiteral("portSelectorEmpty"))));
    QCOMPARE(empty->property("text").toString(), QStringLiteral("لا توجد منافذ متاحة"));
    m_app.saveScreenshot(QStringLiteral("add_card_port_selector_empty"));
    m_app.pressKey(Qt::Key_Escape);
    QTRY_VERIFY(!selector->property("visible").toBool());
    QVERIFY(open->property("visible").toBool());
}

void TestAddCardDialog::everyWayOfClosingLetsGoOfTheReader_data()
{
    QTest::addColumn<QString>("how");
    for (const char *how : {"cancel", "escape", "click outside", "added", "member changed", "logout"})
        QTest::newRow(how) << QString::fromLatin1(how);
}

// However the dialog goes, it goes whole: the popup, its controllers and the reader's port, and
// the window goes on answering. (Under the sanitizers, anything left reading what is gone is
// reported.)
void TestAddCardDialog::everyWayOfClosingLetsGoOfTheReader()
{
    QFETCH(QString, how);
    QPointer<QObject> open = openDialog();
    QVERIFY(open);
    QTRY_VERIFY(reader() && reader()->isListening());
    QCOMPARE(FakeSerial::openPorts(), 1);
    auto *search = ServiceRegistry::instance().find<MemberSearchController>();

    if (how == QLatin1String("cancel")) {
        m_app.click(inDialog(QStringLiteral("addCardCancel")));
    } else if (how == QLatin1String("escape")) {
        m_app.pressKey(Qt::Key_Escape);
    } else if (how == QLatin1String("click outside")) {
        QTest::mouseClick(m_app.window(), Qt::LeftButton, Qt::NoModifier, QPoint(8, 8));
    } else if (how == QLatin1String("added")) {
        m_app.typeText(QStringLiteral("5544332211"));
        m_app.pressKey(Qt::Key_Return);
    } else if (how == QLatin1String("member changed")) {
        // Another member is selected while the dialog is open (the search does not need the
        // window's keyboard).
        search->submitSearch(QStringLiteral("محمد"));
        QTRY_VERIFY_WITH_TIMEOUT(search->members().size() > 1, 15000);
        search->selectMemberAt(1);
    } else if (how == QLatin1String("logout")) {
        // The session ends under the dialog, as when the server no longer takes the login.
        auto *auth = ServiceRegistry::instance().find<AuthController>();
        QVERIFY(auth);
        QCoro::waitFor(auth->logout());
    }

    QTRY_VERIFY_WITH_TIMEOUT(!open, 10000);
    QTRY_VERIFY(!reader());
    QTRY_COMPARE(FakeSerial::openPorts(), 0);

    if (how == QLatin1String("added"))
        QTRY_VERIFY_WITH_TIMEOUT(cardListed(QStringLiteral("5544****11")), 10000);
    if (how == QLatin1String("logout"))
        QVERIFY(m_app.loginThroughScreen(QStringLiteral("clerk"), QStringLiteral("clerk123")));
    if (how == QLatin1String("member changed") || how == QLatin1String("logout"))
        showNour();
    // The window still answers: the dialog opens again for the member shown.
    QVERIFY(openDialog());
    m_app.pressKey(Qt::Key_Escape);
    QTRY_VERIFY(!dialog());
}

int main(int argc, char *argv[])
{
    prepareScreenTestEnvironment();
    QApplication application(argc, argv);
    TestAddCardDialog test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_add_card_dialog.moc"
