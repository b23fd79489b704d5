// The card reader at the desk, in a real window on the server stand-in: this program links the
// stand-in of libserialport (tests/serial), so a card is "presented" by feeding the port bytes.
// A reader port was chosen on an earlier day, so the home screen listens to it from the login on.
#include "app/app_routes.h"
#include "app/theme.h"
#include "controllers/card_controller.h"
#include "controllers/member_detail_controller.h"
#include "controllers/member_search_controller.h"
#include "controllers/serial_port_controller.h"
#include "core/storage/settings_store.h"
#include "fake_serialport.h"
#include "framework/navigator.h"
#include "framework/service_registry.h"
#include "reader/serial_port_helper.h"
#include "support/accessibility_check.h"
#include "support/app_harness.h"
#include "support/quick_items.h"

#include <QApplication>
#include <QImage>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

namespace {

const std::string kReader = "COM3";
// Daniel's one card, active.
const QString kDanielCard = QStringLiteral("5200112233");
// Omar's card, disabled: a member is still found by a card he can no longer use.
const QString kOmarCard = QStringLiteral("7400778899");
// Nour's national id. Once it is also a card number of Daniel's, it matches two members.
const QString kNourId = QStringLiteral("30105050105555");

std::string readerMessage(const QString &number)
{
    return "Card ID: " + number.toStdString() + "\r\n";
}

} // namespace

class TestDeskReader : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();

    void presentedCardOpensItsMember_data();
    void presentedCardOpensItsMember();
    void addCardDialogReadsThroughTheDeskReader();
    void numberOfTwoMembersListsBothAndOpensNeither();
    void pageOverTheHomeScreenIsNotSearchedFrom();
    void indicatorShowsTheReaderAndChoosesItsPort();

private:
    void present(const QString &number);
    [[nodiscard]] MemberSearchController *search() const;
    [[nodiscard]] SerialPortController *reader() const;
    [[nodiscard]] QString selectedName() const;
    [[nodiscard]] QString fieldText() const;
    [[nodiscard]] QObject *addCardDialog() const;
    [[nodiscard]] QQuickItem *inAddCardDialog(const QString &name) const;

    AppHarness m_app;
};

void TestDeskReader::initTestCase()
{
    // The reader sees time pass only in the device's pauses (FakeSerial::quiet).
    SerialPortHelper::setClock(&FakeSerial::now);
    FakeSerial::reset();
    FakeSerial::plugIn({kReader, "USB-SERIAL CH340", "CardReader 3000", "QinHeng", "A1B2", 0x1A86, 0x7523});
    QVERIFY(m_app.startServer());
    QVERIFY(m_app.openWindow());
    m_app.window()->resize(1400, 900);
    SettingsStore::instance().setText(QString::fromLatin1(SerialPortController::kSettingsKey),
                                      QString::fromStdString(kReader));
    QVERIFY(m_app.loginThroughScreen(QStringLiteral("clerk"), QStringLiteral("clerk123")));
    // Listening from the start, without the admin doing anything.
    QTRY_VERIFY_WITH_TIMEOUT(reader() && reader()->isListening(), 10000);
    QQuickItem *indicator = m_app.waitForItem(QStringLiteral("readerIndicator"));
    QVERIFY(indicator);
    QCOMPARE(indicator->property("text").toString(), QStringLiteral("القارئ جاهز"));
}

MemberSearchController *TestDeskReader::search() const
{
    return ServiceRegistry::instance().find<MemberSearchController>();
}

SerialPortController *TestDeskReader::reader() const
{
    return ServiceRegistry::instance().find<SerialPortController>();
}

QString TestDeskReader::selectedName() const
{
    QQuickItem *name = m_app.item(QStringLiteral("selectedMemberName"));
    return name ? name->property("text").toString() : QString();
}

QString TestDeskReader::fieldText() const
{
    QQuickItem *field = m_app.item(QStringLiteral("searchField"));
    return field ? field->property("text").toString() : QString();
}

QObject *TestDeskReader::addCardDialog() const
{
    return objectNamed(m_app.window()->contentItem(), QStringLiteral("addCardDialog"));
}

QQuickItem *TestDeskReader::inAddCardDialog(const QString &name) const
{
    return visibleInPopup(addCardDialog(), name);
}

// One card held to the reader: one message, then the reader falls silent.
void TestDeskReader::present(const QString &number)
{
    FakeSerial::send(kReader, readerMessage(number));
    FakeSerial::quiet(kReader);
}

void TestDeskReader::presentedCardOpensItsMember_data()
{
    QTest::addColumn<QString>("card");
    QTest::addColumn<QString>("holder");
    QTest::newRow("active card") << kDanielCard << QStringLiteral("Daniel");
    QTest::newRow("disabled card") << kOmarCard << QStringLiteral("عمر");
    // The same card twice in a row is two presentations: the member opens again after another.
    QTest::newRow("first card again") << kDanielCard << QStringLiteral("Daniel");
}

void TestDeskReader::presentedCardOpensItsMember()
{
    QFETCH(QString, card);
    QFETCH(QString, holder);
    present(card);
    // In the field as if typed, searched, and its one holder opened.
    QTRY_COMPARE_WITH_TIMEOUT(fieldText(), card, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(search()->selectedMember() && search()->searchQuery() == card
                                 && search()->members().size() == 1,
                             10000);
    QCOMPARE(search()->selectedMember()->id(), search()->members().first().id());
    QTRY_VERIFY_WITH_TIMEOUT(selectedName().startsWith(holder), 10000);
    // Taken by the search: a dialog opened later does not start with it.
    QCOMPARE(reader()->cardNumber(), QString());
    m_app.saveScreenshot(QStringLiteral("desk_reader_opened_%1").arg(card));
}

// The add-card dialog reads the cards presented while it is open, the home screen searches
// nothing meanwhile, and closing the dialog leaves the reader listening.
void TestDeskReader::addCardDialogReadsThroughTheDeskReader()
{
    QTRY_VERIFY(selectedName().startsWith(QStringLiteral("Daniel")));
    const QString searchedBefore = search()->searchQuery();
    QQuickItem *button = m_app.waitForItem(QStringLiteral("headerAddCardButton"));
    QVERIFY(button);
    m_app.click(button);
    QPointer<QObject> dialog;
    QTRY_VERIFY((dialog = addCardDialog()) && dialog->property("opened").toBool());
    QCOMPARE(reader(), ServiceRegistry::instance().find<SerialPortController>());

    present(kNourId);
    QQuickItem *field = nullptr;
    QTRY_VERIFY((field = inAddCardDialog(QStringLiteral("addCardNumberField")))
                && field->property("text").toString() == kNourId);
    QVERIFY(inAddCardDialog(QStringLiteral("addCardReadIndicator")));
    QVERIFY(FakeSerial::waitUntilTaken(kReader));
    QCOMPARE(search()->searchQuery(), searchedBefore);
    QCOMPARE(fieldText(), searchedBefore);

    // Added to Daniel; the dialog closes and the reader goes on.
    m_app.click(inAddCardDialog(QStringLiteral("addCardConfirm")));
    QTRY_VERIFY_WITH_TIMEOUT(!dialog, 10000);
    QVERIFY(reader());
    QVERIFY(reader()->isListening());
    QCOMPARE(FakeSerial::openPorts(), 1);

    // And the home screen reads again.
    present(kOmarCard);
    QTRY_VERIFY_WITH_TIMEOUT(selectedName().startsWith(QStringLiteral("عمر")), 10000);
    QCOMPARE(fieldText(), kOmarCard);
}

// Nour's national id is now Daniel's card too: both are listed, neither is opened.
void TestDeskReader::numberOfTwoMembersListsBothAndOpensNeither()
{
    QTRY_VERIFY(selectedName().startsWith(QStringLiteral("عمر")));
    const qint64 shownBefore = search()->selectedMember()->id();
    present(kNourId);
    QTRY_COMPARE_WITH_TIMEOUT(fieldText(), kNourId, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!search()->isLoading() && search()->searchQuery() == kNourId, 10000);
    QCOMPARE(search()->members().size(), 2);
    QVERIFY(m_app.item(QStringLiteral("memberRow0")));
    QVERIFY(m_app.item(QStringLiteral("memberRow1")));
    QCOMPARE(search()->selectedMember()->id(), shownBefore);
    QVERIFY(selectedName().startsWith(QStringLiteral("عمر")));
    m_app.saveScreenshot(QStringLiteral("desk_reader_two_members"));
}

// The print settings page over the home screen: a card presented there searches nothing behind it.
void TestDeskReader::pageOverTheHomeScreenIsNotSearchedFrom()
{
    const QString searchedBefore = search()->searchQuery();
    Navigator::current()->push(QString::fromLatin1(AppRoutes::PrintSettings));
    QVERIFY(m_app.waitForRoute(QString::fromLatin1(AppRoutes::PrintSettings)));
    present(kDanielCard);
    QVERIFY(FakeSerial::waitUntilTaken(kReader));
    // The read has reached the interface thread (the controller holds it) and was left alone.
    QTRY_COMPARE(reader()->cardNumber(), kDanielCard);
    QCOMPARE(search()->searchQuery(), searchedBefore);
    Navigator::current()->back();
    QVERIFY(m_app.waitForRoute(QString::fromLatin1(AppRoutes::Home)));
    QCOMPARE(fieldText(), searchedBefore);
}

void TestDeskReader::indicatorShowsTheReaderAndChoosesItsPort()
{
    QQuickItem *indicator = m_app.waitForItem(QStringLiteral("readerIndicator"));
    QVERIFY(indicator);
    QQuickItem *dot = visibleNamed(indicator, QStringLiteral("readerIndicatorDot"));
    QVERIFY(dot);
    QCOMPARE(AccessibilityCheck::accessibleName(indicator), QStringLiteral("القارئ جاهز"));
    QCOMPARE(dot->property("color").value<QColor>(), Theme().green);
    TESSEL_VERIFY_CONTROLS_NAMED(m_app.window());
    m_app.saveScreenshot(QStringLiteral("desk_reader_ready"));

    // Pulled out while listened to: the reading error, in red.
    FakeSerial::pullOut(kReader);
    QTRY_VERIFY_WITH_TIMEOUT(indicator->property("text").toString().startsWith(QStringLiteral("خطأ في القراءة: ")), 10000);
    QCOMPARE(AccessibilityCheck::accessibleName(indicator), indicator->property("text").toString());
    QCOMPARE(dot->property("color").value<QColor>(), Theme().red);
    const QString shot = m_app.saveScreenshot(QStringLiteral("desk_reader_error"));
    // What a person sees: the dot is drawn red on the screen.
    const QImage screen(shot);
    QVERIFY(!screen.isNull());
    const QPointF centre = dot->mapToScene(QPointF(dot->width() / 2, dot->height() / 2))
                           * m_app.window()->devicePixelRatio();
    QCOMPARE(screen.pixelColor(centre.toPoint()), Theme().red);

    // Plugged in again and chosen from the indicator, by keyboard.
    FakeSerial::plugIn({kReader, "USB-SERIAL CH340", "CardReader 3000", "QinHeng", "A1B2", 0x1A86, 0x7523});
    indicator->forceActiveFocus(Qt::TabFocusReason);
    m_app.pressKey(Qt::Key_Space);
    QObject *selector = objectNamed(m_app.window()->contentItem(), QStringLiteral("deskPortSelectorDialog"));
    QVERIFY(selector);
    QTRY_VERIFY(selector->property("opened").toBool());
    QQuickItem *row = nullptr;
    QTRY_VERIFY((row = visibleNamed(selector->property("contentItem").value<QQuickItem *>(), QStringLiteral("portRow0"))));
    QCOMPARE(row->property("name").toString(), QString::fromStdString(kReader));
    m_app.saveScreenshot(QStringLiteral("desk_reader_port_selector"));
    m_app.pressKey(Qt::Key_Return);
    QTRY_VERIFY(!selector->property("visible").toBool());
    QTRY_COMPARE_WITH_TIMEOUT(indicator->property("text").toString(), QStringLiteral("القارئ جاهز"), 10000);
    QCOMPARE(dot->property("color").value<QColor>(), Theme().green);

    // And a card presented then is searched again.
    present(kDanielCard);
    QTRY_VERIFY_WITH_TIMEOUT(selectedName().startsWith(QStringLiteral("Daniel")), 10000);
}

int main(int argc, char *argv[])
{
    prepareScreenTestEnvironment();
    QApplication application(argc, argv);
    TestDeskReader test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_desk_reader.moc"
