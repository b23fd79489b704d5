/*
 * Drives the member detail screen with real clicks and keys in one window, against one HTTPS
 * server that serves the whole run. A test logs in as a user with the rights it needs, calls
 * open() to search for and select a demo member, then checks what is visible, which toasts a
 * QSignalSpy recorded and which requests the server counted. m_user, the member shown and the
 * window carry over from slot to slot, so a test logs in again only when it needs another user or
 * a fresh home screen. Latencies and planned failures are set on the server before the click they
 * are meant for, and reset() separates the counts of one step from those before it.
 */
#include "app/theme.h"
#include "controllers/add_card_controller.h"
#include "controllers/card_controller.h"
#include "controllers/member_detail_controller.h"
#include "controllers/member_search_controller.h"
#include "controllers/pick_image.h"
#include "core/network/api_client.h"
#include "framework/service_registry.h"
#include "framework/toast_center.h"
#include "support/accessibility_check.h"
#include "support/app_harness.h"
#include "support/quick_items.h"
#include "support/toasts_asked.h"

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QImageWriter>
#include <QCoroTask>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QPointer>
#include <QQuickItem>
#include <QQuickItemGrabResult>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// One demo member as the tests need him: open() types the nationalId and recognises the result row
// by fullName, while id goes into the request paths.
struct Member
{
    QString nationalId;
    QString fullName;
    int id; // in the stand-in's demo club
};

// The data rows name a member by his position in a list written out in the test function (0
// kMohamed, 1 kSara, 2 kOmar, 3 kNour), so a change to such a list changes what the rows mean.
const Member kMohamed{QStringLiteral("28501011234567"), QStringLiteral("محمد أحمد محمود السيد"), 1};
const Member kSara{QStringLiteral("29203150104321"), QStringLiteral("سارة محمد علي حسن"), 3};
const Member kOmar{QStringLiteral("27708080101111"), QStringLiteral("عمر خالد يوسف منصور"), 4};
const Member kNour{QStringLiteral("30105050105555"), QStringLiteral("نور هشام فهمي"), 5};

// The chip lists are compared in order, and the three upload texts are expected in the order they
// stand here.
const QString kIdentityFile = QStringLiteral("لم يتم رفع وثيقة الهوية");
const QString kMembershipFile = QStringLiteral("لم يتم رفع ملف العضوية");
const QString kInstallmentFile = QStringLiteral("لم يتم رفع إقرار الأقساط");
const QString kNoGroup = QStringLiteral("بدون مجموعة");

// Compares channel by channel and ignores alpha. With the default of 40, a colour counts as close
// to (230, 0, 200) if its red is at least 190, its green at most 40 and its blue between 160 and
// 240, which leaves room for scaling, blending and JPEG loss.
bool near(const QColor &a, const QColor &b, int tolerance = 40)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
        && std::abs(a.blue() - b.blue()) <= tolerance;
}

// Share of the pixels of `image` within the central half that are close to `colour`.
double shareOf(const QImage &image, const QColor &colour)
{
    int hits = 0;
    int total = 0;
    // Leaves out a quarter on each side, and with it borders and rounded corners. An image of 100
    // x 80 gives rows 20 to 59 and columns 25 to 74, so 2000 pixels.
    for (int y = image.height() / 4; y < image.height() * 3 / 4; ++y)
        for (int x = image.width() / 4; x < image.width() * 3 / 4; ++x) {
            ++total;
            if (near(image.pixelColor(x, y), colour))
                ++hits;
        }
    // An empty image has no pixels to count and gives 0 instead of a division by zero.
    return total ? double(hits) / total : 0;
}

} // namespace

// The member detail screen in a real window, on the server stand-in over HTTPS, logged in as the
// demo admins with their different rights.
class TestMemberDetail : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();

    // Qt Test runs the slots in the order declared here. This one has to stay first, since it
    // needs a program that has not loaded a card yet.
    void firstMemberShowsOnlyTheProgressIndicator();
    // Qt Test pairs a slot with the one of the same name plus _data and runs it once for each row
    // added there.
    void warningChipsFollowTheFullRecord_data();
    void warningChipsFollowTheFullRecord();
    void unreadableFullRecordKeepsTheSearchRecord();
    void cardActionsFollowPermissions_data();
    void cardActionsFollowPermissions();
    void sameMemberKeepsTheScreenAnotherReplacesIt();
    void confirmedDisableChangesTheItemAndToasts();
    void cancelledConfirmationChangesNothing();
    void refusedDeleteShowsTheServersMessage();
    void addCardButtonsOpenTheDialog();
    void printControlShowsProgressThenThePreview();
    void photoUploadReplacesTheThumbnail();
    void phonePhotoAndDecompressionBomb();

private:
    // A QVERIFY that fails in this helper or in open() marks the test as failed but returns from
    // the helper only; the calling test goes on.
    void loginAs(const QString &user);
    // Selects the member; unless told not to, waits until his full record has arrived, so that
    // the layout no longer moves under the pointer (the warning box may go with it).
    void open(const Member &member, bool waitForFullRecord = true);
    [[nodiscard]] QQuickItem *detailScreen() const;
    [[nodiscard]] QObject *popup(const QString &objectName) const;
    [[nodiscard]] QStringList chipMessages() const;
    // Knows only the members of the latest search, so it is of use after open() has searched.
    [[nodiscard]] qint64 memberId(const Member &member) const;
    [[nodiscard]] QImage grab(QQuickItem *item) const;

    AppHarness m_app;
    // The user of the last loginAs() that succeeded, empty before the first; tests compare it to
    // avoid a needless login.
    QString m_user;
    // Holds the pictures the photo tests write; the directory is deleted with the test object.
    QTemporaryDir m_files;
};

void TestMemberDetail::initTestCase()
{
    // The photo tests write their files here, so a directory that could not be created ends the
    // run at the start.
    QVERIFY(m_files.isValid());
    DevServerProcess::Options options;
    options.https = true;
    QVERIFY(m_app.startServer(options));
    QVERIFY(m_app.openWindow());
    // Resized once for the whole run: no test opens another window, so all screenshots show the
    // same layout width.
    m_app.window()->resize(1400, 900);
}

// A fresh home screen for `user`: logs out whoever is in, then logs in through the screen.
void TestMemberDetail::loginAs(const QString &user)
{
    // Only the home screen has a logout button to press. On the first call nobody is logged in,
    // the route is another one, and the login follows directly.
    if (m_app.currentRoute() == QStringLiteral("/home")) {
        m_app.click(m_app.waitForItem(QStringLiteral("railLogoutButton")));
        QVERIFY2(m_app.waitForRoute(QStringLiteral("/login")), qPrintable(m_app.currentRoute()));
    }
    // The demo passwords are the user name plus "123", so "clerk" logs in with "clerk123".
    QVERIFY(m_app.loginThroughScreen(user, user + QStringLiteral("123")));
    m_user = user;
    // Drops the requests of the login from the counts. As this comes last, a test sets its
    // latencies and failures after loginAs(), not before.
    m_app.server().reset();
}

// Searches the member by his national id and selects his row.
void TestMemberDetail::open(const Member &member, bool waitForFullRecord)
{
    auto *detail = ServiceRegistry::instance().find<MemberDetailController>();
    QVERIFY(detail);
    // Created before the search and the click, because a spy records only what is emitted after
    // its construction.
    QSignalSpy changes(detail, &MemberDetailController::memberChanged);
    QQuickItem *field = m_app.waitForItem(QStringLiteral("searchField"));
    QVERIFY(field);
    // Typing adds to what the field holds, so the number of the previous search would otherwise
    // run into this one.
    field->setProperty("text", QString());
    m_app.click(field);
    m_app.typeText(member.nationalId);
    m_app.pressKey(Qt::Key_Return);
    QQuickItem *row = nullptr;
    // The first row may still belong to the previous search under the same object name. Waiting
    // for the name in it keeps the click from selecting the wrong member.
    QVERIFY(QTest::qWaitFor([&] {
        row = m_app.item(QStringLiteral("memberRow0"));
        return row && row->property("displayName").toString() == member.fullName;
    }, 10000));
    // The member already shown stays as he is when selected again: nothing more will arrive.
    const bool alreadyShown = detail->hasMember() && detail->memberId() == memberId(member)
                              && detail->cardsState() != MemberDetailController::CardsState::Loading;
    // alreadyShown has to be worked out before this click; afterwards the controller may name this
    // member in both cases.
    m_app.click(row);
    QTRY_VERIFY(detailScreen());
    // Tests that want to see the loading state pass false and get control back as soon as the
    // screen is there.
    if (!waitForFullRecord || alreadyShown)
        return;
    // The search's record, then the full one, and the member's cards listed, however slow the
    // machine (a sanitizer build on busy cores takes seconds): what a test clicks next must not
    // move under the click. Then one frame drawn with all of it.
    if (!QTest::qWaitFor([&] { return changes.count() >= 2; }, 20000))
        return;
    // Reached only after two changes. If they do not come within 20 seconds, open() has returned
    // without failing, and the caller's own checks decide.
    QVERIFY(QTest::qWaitFor([&] { return detail->cardsState() != MemberDetailController::CardsState::Loading; }, 20000));
    QSignalSpy frames(m_app.window(), &QQuickWindow::frameSwapped);
    // An idle scene draws nothing, so a frame is asked for; otherwise the wait below could run out
    // with everything in order.
    m_app.window()->update();
    // wait() reports only a signal that arrives during the wait; the second condition accepts a
    // frame recorded just before it.
    QVERIFY(frames.wait(5000) || !frames.isEmpty());
}

QQuickItem *TestMemberDetail::detailScreen() const
{
    // Looked up anew on each call and null while there is none, since selecting another member
    // replaces the screen.
    return m_app.item(QStringLiteral("memberDetailScreen"));
}

// Returns a QObject because a Qt Quick popup is not an item. It tries the window's object tree
// first and then searches from the content item. A closed dialog can be found too, so callers also
// check its "opened" or "visible" property.
QObject *TestMemberDetail::popup(const QString &objectName) const
{
    if (QObject *found = m_app.window()->findChild<QObject *>(objectName))
        return found;
    return objectNamed(m_app.window()->contentItem(), objectName);
}

// Collects the messages of warningChip0, warningChip1 and so on, in that order, up to the first
// one that is not visible.
QStringList TestMemberDetail::chipMessages() const
{
    QStringList messages;
    QQuickItem *chips = m_app.item(QStringLiteral("warningChips"));
    // Without a warning box there is no loop and the list is empty, which is how a complete member
    // is recognised. The limit of 20 lies above the longest list expected here, 12.
    for (int i = 0; chips && i < 20; ++i) {
        QQuickItem *chip = visibleNamed(chips, QStringLiteral("warningChip%1").arg(i));
        if (!chip)
            break;
        messages << chip->property("message").toString();
    }
    return messages;
}

qint64 TestMemberDetail::memberId(const Member &member) const
{
    const auto *search = ServiceRegistry::instance().find<MemberSearchController>();
    for (const MemberModel &m : search->members())
        if (m.nationalId() == member.nationalId)
            return m.id();
    // Stands for "not among the results".
    return 0;
}

QImage TestMemberDetail::grab(QQuickItem *item) const
{
    // The window as drawn, cut to the item: what a person sees, corners and all.
    const QImage window = m_app.window()->grabWindow();
    // Scene coordinates count from the window's top left corner, as the grabbed image does.
    const QRectF area = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    // The grab is in device pixels and the item in logical ones. At a ratio of 2, an item at (10,
    // 20) of 50 x 30 is cut out at (20, 40) with 100 x 60.
    const qreal ratio = window.devicePixelRatio();
    return window.copy(QRectF(area.topLeft() * ratio, area.size() * ratio).toRect());
}

void TestMemberDetail::firstMemberShowsOnlyTheProgressIndicator()
{
    loginAs(QStringLiteral("clerk"));
    // The card controller of a program that just started knows no card yet.
    m_app.server().setLatency(1500, QStringLiteral("/api/v1/cards"));
    // Passes false because the time before the cards arrive is what this test looks at.
    open(kMohamed, false);
    // The limit of 1000 ms is shorter than the 1500 ms the cards are held back, so the indicator
    // has to appear while they are still loading.
    QQuickItem *busy = m_app.waitForItem(QStringLiteral("memberDetailBusy"), 1000);
    QVERIFY(busy);
    QVERIFY(!m_app.item(QStringLiteral("memberDetailScroll")));
    TESSEL_VERIFY_CONTROLS_NAMED(m_app.window());
    m_app.saveScreenshot(QStringLiteral("member_detail_first_loading"));
    // The masked number of his first card shows that the answer has arrived; only then must the
    // indicator be gone.
    QTRY_VERIFY_WITH_TIMEOUT(m_app.cardItem(QStringLiteral("4100****56")), 10000);
    QVERIFY(!m_app.item(QStringLiteral("memberDetailBusy")));

    // A later member, while his cards load, shows his record with the indicator in the cards section.
    open(kSara, false);
    // The latency set above still applies, so the second member's cards are just as late.
    QVERIFY(m_app.waitForItem(QStringLiteral("cardsBusy"), 1000));
    QVERIFY(m_app.item(QStringLiteral("memberInfoCard")));
    QCOMPARE(m_app.item(QStringLiteral("selectedMemberName"))->property("text").toString(), kSara.fullName);
    TESSEL_VERIFY_CONTROLS_NAMED(m_app.window());
    m_app.saveScreenshot(QStringLiteral("member_detail_later_loading"));
    QTRY_VERIFY_WITH_TIMEOUT(m_app.cardItem(QStringLiteral("6300****66")), 10000);
    // Takes the latency away again, so that the tests that follow load cards at normal speed.
    m_app.server().reset();
}

void TestMemberDetail::warningChipsFollowTheFullRecord_data()
{
    // Names and types here must match the QFETCH lines of the test, which look the columns up by
    // name.
    QTest::addColumn<QString>("user");
    // A position in the member list of the test function, not a member id: 3 means kNour, whose id
    // is 5.
    QTest::addColumn<int>("member");
    QTest::addColumn<QStringList>("fromSearch");
    QTest::addColumn<QStringList>("fromFullRecord");
    // The title expected with the full record; empty where the whole warning box is expected to
    // go.
    QTest::addColumn<QString>("title");

    // Search results carry no file counts: the upload chips show until the full record arrives.
    QTest::newRow("clerk, complete member") << QStringLiteral("clerk") << 0
                                            << QStringList{kIdentityFile, kMembershipFile, kInstallmentFile}
                                            << QStringList{} << QString();
    // Two warnings shrink to one when the full record arrives, so this row is the one that reaches
    // the singular form of the title.
    QTest::newRow("admin, one issue left: singular")
        << QStringLiteral("admin") << 3 << QStringList{kNoGroup, kIdentityFile} << QStringList{kNoGroup}
        << QStringLiteral("تنبيه — 1 بيانة غير مكتملة");
    // Nine faults of the record itself and the three uploads make the 12 named in the title below.
    const QStringList omar{QStringLiteral("عضو موقوف"),
                           QStringLiteral("عضوية ملغية"),
                           QStringLiteral("تاريخ الميلاد مفقود"),
                           QStringLiteral("الجنس مفقود"),
                           QStringLiteral("الدين مفقود"),
                           QStringLiteral("العنوان مفقود"),
                           QStringLiteral("المؤهل العلمي مفقود"),
                           QStringLiteral("وثيقة الهوية منتهية"),
                           QStringLiteral("بدون تاريخ تجديد"),
                           kIdentityFile,
                           kMembershipFile,
                           kInstallmentFile};
    // Nothing uploaded: the full record gives the same list, status chips first.
    QTest::newRow("clerk, everything missing") << QStringLiteral("clerk") << 2 << omar << omar
                                               << QStringLiteral("تنبيه — 12 بيانات غير مكتملة");
}

void TestMemberDetail::warningChipsFollowTheFullRecord()
{
    QFETCH(QString, user);
    QFETCH(int, member);
    QFETCH(QStringList, fromSearch);
    QFETCH(QStringList, fromFullRecord);
    QFETCH(QString, title);
    const Member shown = QList<Member>{kMohamed, kSara, kOmar, kNour}.at(member);

    // Logs in for every row, even for the same user. The new home screen has to fetch the full
    // record again, and the check below counts exactly one request for it.
    loginAs(user);
    // Hold the full record back long enough to see the search record's warnings.
    m_app.server().setLatency(2000, QStringLiteral("/api/v1/users/") + QString::number(shown.id));
    open(shown, false);
    // Has to succeed while the full record is held back for 2 seconds; after that the chips may
    // already be those of the full record.
    QTRY_COMPARE(chipMessages(), fromSearch);
    // Worked out from the length of the list: three entries give the number 3 and the plural noun,
    // a single one would give the singular.
    const QString searchTitle = QStringLiteral("تنبيه — %1 %2 غير مكتملة")
                                    .arg(fromSearch.size())
                                    .arg(fromSearch.size() == 1 ? QStringLiteral("بيانة") : QStringLiteral("بيانات"));
    QCOMPARE(m_app.item(QStringLiteral("warningTitle"))->property("text").toString(), searchTitle);
    TESSEL_VERIFY_CONTROLS_NAMED(m_app.window());
    // Turns the row's name into a file name: "clerk, complete member" ends up as
    // "clerk_complete_member".
    m_app.saveScreenshot(QStringLiteral("member_detail_warnings_search_%1").arg(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('_')).remove(QLatin1Char(',')).remove(QLatin1Char(':')));

    QTRY_VERIFY_WITH_TIMEOUT(m_app.server().requestCount(QStringLiteral("GET /api/v1/users/%1").arg(shown.id)) == 1,
                             10000);
    // Where both lists are the same, as for kOmar, this comparison holds from the start; there the
    // request counted above is what shows that the full record was fetched.
    QTRY_COMPARE_WITH_TIMEOUT(chipMessages(), fromFullRecord, 10000);
    // With no warnings left the box itself must disappear, not just its chips.
    if (fromFullRecord.isEmpty()) {
        QTRY_VERIFY(!m_app.item(QStringLiteral("dataQualityWarning")));
    } else {
        QVERIFY(m_app.item(QStringLiteral("dataQualityWarning")));
        QCOMPARE(m_app.item(QStringLiteral("warningTitle"))->property("text").toString(), title);
    }
    m_app.saveScreenshot(QStringLiteral("member_detail_warnings_full_%1").arg(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('_')).remove(QLatin1Char(',')).remove(QLatin1Char(':')));
    m_app.server().reset();
}

void TestMemberDetail::unreadableFullRecordKeepsTheSearchRecord()
{
    if (m_user != QStringLiteral("clerk"))
        loginAs(QStringLiteral("clerk"));
    // An answer that is no member record: the search record and its warnings stay, and nothing is
    // said about it.
    m_app.server().failNext(QStringLiteral("GET"), QStringLiteral("/api/v1/users/%1").arg(kMohamed.id), 200,
                            QJsonObject{{QStringLiteral("id"), QStringLiteral("one")}});
    // Listening starts before the member is opened, so a toast raised at any point of the loading
    // would be recorded.
    QSignalSpy toasts(&ToastCenter::instance(), &ToastCenter::toastRequested);
    // Does not wait for the full record, since that is the very answer made unreadable here.
    open(kMohamed, false);
    QTRY_VERIFY_WITH_TIMEOUT(
        m_app.server().requestCount(QStringLiteral("GET /api/v1/users/%1").arg(kMohamed.id)) == 1, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(m_app.cardItem(QStringLiteral("4100****56")), 10000);
    // The request being counted does not mean its answer has been handled, so a late change or
    // toast gets 300 ms to show itself.
    QTest::qWait(300);
    // The extra parentheses keep the commas of the list from being read as separate macro
    // arguments.
    QCOMPARE(chipMessages(), (QStringList{kIdentityFile, kMembershipFile, kInstallmentFile}));
    QCOMPARE(m_app.item(QStringLiteral("selectedMemberName"))->property("text").toString(), kMohamed.fullName);
    QVERIFY(toasts.isEmpty());
    m_app.saveScreenshot(QStringLiteral("member_detail_unreadable_full_record"));
    m_app.server().reset();
    // Selected from elsewhere and back, he gets his full record.
    open(kSara);
    // The detour over kSara matters: a member who is still shown is not loaded again when
    // selected.
    open(kMohamed);
    QTRY_VERIFY_WITH_TIMEOUT(!m_app.item(QStringLiteral("dataQualityWarning")), 10000);
}

void TestMemberDetail::cardActionsFollowPermissions_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<int>("member");
    QTest::addColumn<QString>("card");
    // The buttons of the card item, in order: print, disable, reactivate, delete.
    QTest::addColumn<QString>("buttons");
    // Whether the user sees both buttons for adding a card, the one in the header and the one in
    // the cards section.
    QTest::addColumn<bool>("mayAdd");
    QTest::addColumn<bool>("mayEditPhoto");

    // A letter marks a button that is there and a dash one that is missing: "-D--" is a card that
    // can only be disabled.
    QTest::newRow("clerk, active") << QStringLiteral("clerk") << 0 << QStringLiteral("4100****56")
                                   << QStringLiteral("-D--") << true << true;
    QTest::newRow("clerk, disabled") << QStringLiteral("clerk") << 0 << QStringLiteral("4100****54")
                                     << QStringLiteral("--R-") << true << true;
    // The same card as for the clerk, with print and delete added for the admin: "PD-X".
    QTest::newRow("admin, active") << QStringLiteral("admin") << 0 << QStringLiteral("4100****56")
                                   << QStringLiteral("PD-X") << true << true;
    QTest::newRow("admin, disabled") << QStringLiteral("admin") << 0 << QStringLiteral("4100****54")
                                     << QStringLiteral("P-RX") << true << true;
    // Frozen and active: still disabled, never reactivated.
    QTest::newRow("admin, frozen active") << QStringLiteral("admin") << 1 << QStringLiteral("6300****66")
                                          << QStringLiteral("PD-X") << true << true;
    // May print and do nothing else, so neither the add buttons nor the photo's edit button may
    // appear.
    QTest::newRow("printer, active") << QStringLiteral("printer") << 0 << QStringLiteral("4100****56")
                                     << QStringLiteral("P---") << false << false;
}

void TestMemberDetail::cardActionsFollowPermissions()
{
    QFETCH(QString, user);
    QFETCH(int, member);
    QFETCH(QString, card);
    QFETCH(QString, buttons);
    QFETCH(bool, mayAdd);
    QFETCH(bool, mayEditPhoto);

    // The rows are grouped by user, so three logins are enough for all of them.
    if (m_user != user)
        loginAs(user);
    open(QList<Member>{kMohamed, kSara}.at(member));
    QQuickItem *item = nullptr;
    // The assignment inside the condition looks the card up again on every try; the inner
    // parentheses mark it as intended.
    QTRY_VERIFY_WITH_TIMEOUT((item = m_app.cardItem(card)), 10000);

    // This list, the tooltips and the letters "PDRX" share one index, 0 for print up to 3 for
    // delete, so they have to be changed together.
    const QStringList names{QStringLiteral("cardPrint"), QStringLiteral("cardDisable"), QStringLiteral("cardReactivate"),
                            QStringLiteral("cardDelete")};
    const QStringList tooltips{QStringLiteral("طباعة هذا الكرت"), QStringLiteral("تعطيل"), QStringLiteral("إعادة تفعيل"),
                               QStringLiteral("حذف")};
    QString shown;
    for (int i = 0; i < names.size(); ++i) {
        QQuickItem *button = visibleNamed(item, names.at(i));
        // For a clerk and an active card only the second button is found, which builds "-D--". One
        // comparison then covers the buttons that must be missing as well as those that must be
        // there.
        shown += button ? QString(QStringLiteral("PDRX").at(i)) : QStringLiteral("-");
        if (button)
            QCOMPARE(AccessibilityCheck::accessibleName(button), tooltips.at(i));
    }
    QCOMPARE(shown, buttons);
    QCOMPARE(bool(m_app.item(QStringLiteral("headerAddCardButton"))), mayAdd);
    QCOMPARE(bool(m_app.item(QStringLiteral("cardsAddButton"))), mayAdd);
    QCOMPARE(bool(m_app.item(QStringLiteral("memberPhotoEdit"))), mayEditPhoto);

    // Among the rows, only kSara's card is a frozen one, so its number is enough to tell.
    const bool frozen = card == QStringLiteral("6300****66");
    QCOMPARE(bool(visibleNamed(item, QStringLiteral("cardFrozenBadge"))), frozen);
    QQuickItem *icon = visibleNamed(item, QStringLiteral("cardLeadingIcon"));
    QVERIFY(icon);
    // Being frozen decides the icon first. Otherwise a row with an "R" in its buttons stands for a
    // disabled card, since only such a card can be reactivated.
    QCOMPARE(icon->property("name").toString(),
             frozen ? QStringLiteral("ac_unit")
                    : buttons.contains(QLatin1Char('R')) ? QStringLiteral("credit_card_off") : QStringLiteral("credit_card"));
    // Freezing does not change the status text: the frozen card has no "R" in its row and is
    // expected to read as active.
    QCOMPARE(visibleNamed(item, QStringLiteral("cardStatusText"))->property("text").toString(),
             buttons.contains(QLatin1Char('R')) ? QStringLiteral("معطل") : QStringLiteral("نشط"));
    // Checks the label and the start of the year only, so the test does not depend on the day the
    // demo cards were created.
    QVERIFY(visibleNamed(item, QStringLiteral("cardCreateDate"))->property("text").toString().startsWith(
        QStringLiteral("تاريخ الإنشاء: 20")));

    TESSEL_VERIFY_CONTROLS_NAMED(m_app.window());
    m_app.saveScreenshot(QStringLiteral("member_detail_actions_%1").arg(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('_')).remove(QLatin1Char(',')));
}

void TestMemberDetail::sameMemberKeepsTheScreenAnotherReplacesIt()
{
    // Always a new login, so that the member and his screen are loaded from scratch whatever the
    // test before left open.
    loginAs(QStringLiteral("clerk"));
    open(kMohamed);
    QTRY_VERIFY_WITH_TIMEOUT(m_app.cardItem(QStringLiteral("4100****56")), 10000);
    // A QPointer turns null when its object is destroyed, which tells a screen that was kept from
    // one that was replaced.
    QPointer<QQuickItem> first = detailScreen();
    // Read after everything has loaded and compared with itself later, so the test need not know
    // how many requests one opening takes.
    const int fullLoads = m_app.server().requestCount(QStringLiteral("GET /api/v1/users/1"));
    const int cardLoads = m_app.server().requestCount(QStringLiteral("GET /api/v1/cards"));

    // Found again by another search: nothing is reloaded and the screen stays.
    open(kMohamed);
    // Gives a reload that should not happen time to reach the server before the counts are
    // compared.
    QTest::qWait(500);
    QVERIFY(first);
    // The first check shows that the old screen still exists, this one that it is still the screen
    // in use.
    QCOMPARE(detailScreen(), first.data());
    QCOMPARE(m_app.server().requestCount(QStringLiteral("GET /api/v1/users/1")), fullLoads);
    QCOMPARE(m_app.server().requestCount(QStringLiteral("GET /api/v1/cards")), cardLoads);

    open(kSara);
    // The old screen may be deleted a little after the new one appears, hence the retry.
    QTRY_VERIFY(!first);
    QTRY_COMPARE(m_app.item(QStringLiteral("selectedMemberName"))->property("text").toString(), kSara.fullName);
    QTRY_VERIFY_WITH_TIMEOUT(m_app.cardItem(QStringLiteral("6300****66")), 10000);
    QVERIFY(!m_app.cardItem(QStringLiteral("4100****56")));
}

void TestMemberDetail::confirmedDisableChangesTheItemAndToasts()
{
    if (m_user != QStringLiteral("clerk"))
        loginAs(QStringLiteral("clerk"));
    open(kMohamed);
    QQuickItem *item = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((item = m_app.cardItem(QStringLiteral("4100****56"))), 10000);
    // Needs to exist before the confirmation, or a quick answer could raise its toast unseen.
    QSignalSpy toasts(&ToastCenter::instance(), &ToastCenter::toastRequested);

    m_app.click(visibleNamed(item, QStringLiteral("cardDisable")));
    QObject *dialog = popup(QStringLiteral("cardActionDialog"));
    QVERIFY(dialog);
    // A popup counts as opened only when its opening transition has ended; clicking before that
    // could miss the moving button.
    QTRY_VERIFY(dialog->property("opened").toBool());
    QCOMPARE(dialog->property("title").toString(), QStringLiteral("تعطيل الكرت"));
    // U+202A and U+202C wrap the masked number so that it is laid out from left to right inside
    // the Arabic sentence. They are part of the text and have to match.
    QCOMPARE(dialog->property("message").toString(), QStringLiteral("هل أنت متأكد من تعطيل الكرت \u202A4100****56\u202C؟"));
    QCOMPARE(dialog->property("confirmText").toString(), QStringLiteral("تعطيل"));
    TESSEL_VERIFY_CONTROLS_NAMED(m_app.window());
    m_app.saveScreenshot(QStringLiteral("member_detail_confirm_disable"));

    // Searched below this dialog, so a button of the same name in another dialog cannot be hit.
    m_app.click(dialog->findChild<QQuickItem *>(QStringLiteral("confirmDialogConfirm")));
    QTRY_VERIFY(!dialog->property("visible").toBool());
    QTRY_VERIFY_WITH_TIMEOUT(hasToast(toasts, QStringLiteral("تم"), QStringLiteral("تم تعطيل الكرت"),
                                      ToastCenter::Kind::Success),
                             10000);
    // Fetches the card's item on every try, because the list may have made a new one once the
    // status changed. The pointer is current again for the lines below.
    QTRY_VERIFY_WITH_TIMEOUT((item = m_app.cardItem(QStringLiteral("4100****56")))
                                 && visibleNamed(item, QStringLiteral("cardStatusText"))->property("text")
                                        == QStringLiteral("معطل"),
                             10000);
    QVERIFY(visibleNamed(item, QStringLiteral("cardReactivate")));
    QVERIFY(!visibleNamed(item, QStringLiteral("cardDisable")));
    // The 1 in the path is the id of card 4100****56; one click on confirm makes one request.
    QCOMPARE(m_app.server().requestCount(QStringLiteral("PUT /api/v1/cards/1/disable")), 1);

    // The toast the admin sees: green, white text.
    QTRY_VERIFY(m_app.item(QStringLiteral("toastMessage"))
                && m_app.item(QStringLiteral("toastMessage"))->property("text") == QStringLiteral("تم تعطيل الكرت"));
    QQuickItem *toast = m_app.item(QStringLiteral("toast"));
    QVERIFY(toast);
    // First the colour the toast was given, then, from a grab of the window, the colour that is
    // really drawn.
    QCOMPARE(toast->property("color").value<QColor>(), Theme().toastSuccess);
    // What a person sees, once it has faded in: the green of the toast under its text.
    QTRY_VERIFY2(shareOf(grab(toast), Theme().toastSuccess) > 0.3, "the toast is green");
    m_app.saveScreenshot(QStringLiteral("member_detail_disabled"));

    // And back: reactivated through its own confirmation.
    m_app.click(visibleNamed(item, QStringLiteral("cardReactivate")));
    // The dialog is the same object as before, now with the text for the other action.
    QTRY_VERIFY(dialog->property("opened").toBool());
    QCOMPARE(dialog->property("title").toString(), QStringLiteral("إعادة تفعيل الكرت"));
    m_app.click(dialog->findChild<QQuickItem *>(QStringLiteral("confirmDialogConfirm")));
    QTRY_VERIFY(!dialog->property("visible").toBool());
    QTRY_VERIFY_WITH_TIMEOUT(hasToast(toasts, QStringLiteral("تم"), QStringLiteral("تم إعادة تفعيل الكرت"),
                                      ToastCenter::Kind::Success),
                             10000);
    // Also leaves the card active, as the test found it.
    QTRY_VERIFY_WITH_TIMEOUT((item = m_app.cardItem(QStringLiteral("4100****56")))
                                 && visibleNamed(item, QStringLiteral("cardStatusText"))->property("text")
                                        == QStringLiteral("نشط"),
                             10000);
}

void TestMemberDetail::cancelledConfirmationChangesNothing()
{
    if (m_user != QStringLiteral("admin"))
        loginAs(QStringLiteral("admin"));
    open(kMohamed);
    QQuickItem *item = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((item = m_app.cardItem(QStringLiteral("4100****54"))), 10000);
    // From here on the counts cover only the three cancelled attempts.
    m_app.server().reset();

    // "إلغاء", Escape and a click outside all close the question without a request.
    QObject *dialog = popup(QStringLiteral("cardActionDialog"));
    // Round 0 uses the cancel button, round 1 the Escape key, and round 2 a click at (5, 5), in
    // the window's corner and away from the dialog.
    for (int way = 0; way < 3; ++way) {
        m_app.click(visibleNamed(item, QStringLiteral("cardDelete")));
        QTRY_VERIFY(dialog->property("opened").toBool());
        QCOMPARE(dialog->property("message").toString(), QStringLiteral("هل أنت متأكد من حذف الكرت \u202A4100****54\u202C نهائياً؟"));
        if (way == 0)
            m_app.click(dialog->findChild<QQuickItem *>(QStringLiteral("confirmDialogCancel")));
        else if (way == 1)
            m_app.pressKey(Qt::Key_Escape);
        else
            QTest::mouseClick(m_app.window(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
        // The next round clicks the card's button again, which must not happen while the dialog is
        // still closing.
        QTRY_VERIFY(!dialog->property("visible").toBool());
    }
    QTest::qWait(300);
    // The 2 in the path is the id of card 4100****54. That the card is still listed is checked as
    // well, as it could vanish from the screen without a request.
    QCOMPARE(m_app.server().requestCount(QStringLiteral("DELETE /api/v1/cards/2")), 0);
    QVERIFY(m_app.cardItem(QStringLiteral("4100****54")));
}

void TestMemberDetail::refusedDeleteShowsTheServersMessage()
{
    if (m_user != QStringLiteral("admin"))
        loginAs(QStringLiteral("admin"));
    open(kMohamed);
    QQuickItem *item = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((item = m_app.cardItem(QStringLiteral("4100****54"))), 10000);
    // Used both as the server's answer and as the expected text, so the screen has to show the
    // server's words unchanged.
    const QString refusal = QStringLiteral("لا يمكن حذف كرت سبق طباعته");
    m_app.server().failNext(QStringLiteral("DELETE"), QStringLiteral("/api/v1/cards/2"), 409,
                            QJsonObject{{QStringLiteral("detail"), refusal}});
    // Opened after the card has loaded, so anything it holds at the end belongs to the refused
    // delete.
    QSignalSpy toasts(&ToastCenter::instance(), &ToastCenter::toastRequested);

    m_app.click(visibleNamed(item, QStringLiteral("cardDelete")));
    QObject *dialog = popup(QStringLiteral("cardActionDialog"));
    QTRY_VERIFY(dialog->property("opened").toBool());
    QCOMPARE(dialog->property("title").toString(), QStringLiteral("حذف الكرت"));
    m_app.click(dialog->findChild<QQuickItem *>(QStringLiteral("confirmDialogConfirm")));

    QQuickItem *error = nullptr;
    // The retry takes up the time of the request; after it the pointer is known to be valid for
    // the checks below.
    QTRY_VERIFY_WITH_TIMEOUT((error = m_app.item(QStringLiteral("cardsErrorText"))), 10000);
    QCOMPARE(error->property("text").toString(), refusal);
    QCOMPARE(AccessibilityCheck::accessibleName(error), refusal);
    // The error takes the place of the list instead of standing above it.
    QVERIFY(!m_app.item(QStringLiteral("cardsList")));
    // A toast could follow the error text, so its absence is checked only after a pause.
    QTest::qWait(300);
    QVERIFY2(toasts.isEmpty(), "a refused delete shows no toast");
    TESSEL_VERIFY_CONTROLS_NAMED(m_app.window());
    m_app.saveScreenshot(QStringLiteral("member_detail_delete_refused"));

    // The card is still there: the next member's list loads and the error goes.
    open(kSara);
    QTRY_VERIFY_WITH_TIMEOUT(m_app.cardItem(QStringLiteral("6300****66")), 10000);
    QVERIFY(!m_app.item(QStringLiteral("cardsErrorText")));
}

void TestMemberDetail::addCardButtonsOpenTheDialog()
{
    if (m_user != QStringLiteral("admin"))
        loginAs(QStringLiteral("admin"));
    open(kNour);
    // kNour has no cards, so the empty text has to appear where the list would be.
    QTRY_VERIFY_WITH_TIMEOUT(m_app.item(QStringLiteral("cardsEmpty")), 10000);
    QCOMPARE(m_app.item(QStringLiteral("cardsEmpty"))->property("text").toString(), QStringLiteral("لا توجد كروت مسجلة"));

    // The header's icon button and the cards section's text button open the same dialog, made
    // anew each time for the member shown; Escape closes it.
    for (const QString &button : {QStringLiteral("headerAddCardButton"), QStringLiteral("cardsAddButton")}) {
        m_app.click(m_app.item(button));
        // The dialog can be destroyed as soon as it closes; a QPointer then turns null where a
        // plain pointer would dangle.
        QPointer<QObject> dialog;
        QTRY_VERIFY((dialog = popup(QStringLiteral("addCardDialog"))) && dialog->property("opened").toBool());
        QCOMPARE(dialog->property("title").toString(), QStringLiteral("إضافة كرت جديد"));
        auto *controller = dialog->property("controller").value<AddCardController *>();
        QVERIFY(controller);
        // Shows that the dialog was made for the member on screen. The expected id comes from the
        // latest search, the one open() has just run.
        QCOMPARE(controller->memberId(), memberId(kNour));
        TESSEL_VERIFY_CONTROLS_NAMED(m_app.window());
        m_app.saveScreenshot(QStringLiteral("member_detail_add_card_%1").arg(button));
        m_app.pressKey(Qt::Key_Escape);
        // Deleted or merely hidden, both count as closed.
        QTRY_VERIFY(!dialog || !dialog->property("visible").toBool());
        // The controller must be gone before the next round, or the second button could be seen
        // working with the one left by the first.
        QTRY_VERIFY(!ServiceRegistry::instance().find<AddCardController>());
    }
}

void TestMemberDetail::printControlShowsProgressThenThePreview()
{
    if (m_user != QStringLiteral("admin"))
        loginAs(QStringLiteral("admin"));
    open(kMohamed);
    QQuickItem *item = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((item = m_app.cardItem(QStringLiteral("4100****56"))), 10000);
    QSignalSpy toasts(&ToastCenter::instance(), &ToastCenter::toastRequested);

    // Holds the print data back for 1200 ms, so that the progress dialog stays long enough for the
    // attempts to close it.
    m_app.server().setLatency(1200, QStringLiteral("/api/v1/cards/print/1"));
    m_app.click(visibleNamed(item, QStringLiteral("cardPrint")));
    QObject *progress = popup(QStringLiteral("printProgressDialog"));
    QVERIFY(progress);
    QTRY_VERIFY(progress->property("opened").toBool());
    // It cannot be closed while the data is fetched.
    m_app.pressKey(Qt::Key_Escape);
    QTest::mouseClick(m_app.window(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    // Both Escape and the click outside must have had no effect by now, while the data is still on
    // its way.
    QVERIFY(progress->property("visible").toBool());
    TESSEL_VERIFY_CONTROLS_NAMED(m_app.window());
    m_app.saveScreenshot(QStringLiteral("member_detail_print_progress"));
    QTRY_VERIFY_WITH_TIMEOUT(!progress->property("visible").toBool(), 10000);
    // The print data opens the print preview over the home screen, titled as the admin expects;
    // its back button returns to the member.
    QVERIFY(m_app.waitForRoute(QStringLiteral("/card-print-preview")));
    QQuickItem *title = m_app.waitForItem(QStringLiteral("previewTitle"));
    QVERIFY(title);
    QCOMPARE(title->property("text").toString(), QStringLiteral("معاينة الكرت"));
    // The card shown is the one clicked, hidden the same way.
    QQuickItem *shownNumber = m_app.waitForItem(QStringLiteral("displayCardNumber"));
    QVERIFY(shownNumber);
    // Retried, because the item may be there before its number is filled in.
    QTRY_COMPARE(shownNumber->property("text").toString(), QStringLiteral("4100****56"));
    m_app.saveScreenshot(QStringLiteral("member_detail_print_preview_opened"));
    m_app.click(m_app.waitForItem(QStringLiteral("backButton")));
    QVERIFY(m_app.waitForRoute(QStringLiteral("/home")));
    // Looked up again after the return from the preview, since the item from before may no longer
    // exist.
    QTRY_VERIFY_WITH_TIMEOUT((item = m_app.cardItem(QStringLiteral("4100****56"))), 10000);
    m_app.server().reset();

    // Print data that cannot be loaded: the red toast, nothing opened.
    toasts.clear();
    // Set after the reset above and for one request only, so it meets the next click on print.
    m_app.server().failNext(QStringLiteral("GET"), QStringLiteral("/api/v1/cards/print/1"), 500);
    m_app.click(visibleNamed(item, QStringLiteral("cardPrint")));
    QTRY_VERIFY_WITH_TIMEOUT(hasToast(toasts, QStringLiteral("خطأ"), QStringLiteral("فشل في تحميل بيانات الطباعة"),
                                      ToastCenter::Kind::Failure),
                             10000);
    // The progress dialog has to close after a failure too, not only when a preview opens.
    QTRY_VERIFY(!progress->property("visible").toBool());
}

void TestMemberDetail::photoUploadReplacesTheThumbnail()
{
    if (m_user != QStringLiteral("clerk"))
        loginAs(QStringLiteral("clerk"));
    open(kMohamed);
    QQuickItem *frame = m_app.waitForItem(QStringLiteral("memberPhotoFrame"));
    QVERIFY(frame);
    // The demo photo has to be on screen first, or the picture taken as "before" would show an
    // empty frame.
    QTRY_VERIFY_WITH_TIMEOUT(frame->property("photoShown").toBool(), 15000);
    // A colour the demo photo hardly contains: under 5 % now and over 90 % later can only mean
    // that the new photo is shown.
    const QColor magenta(230, 0, 200);
    const QImage before = grab(frame);
    // TESSEL_ARTIFACTS_DIR has to be a string literal set at build time, as QStringLiteral accepts
    // nothing else.
    before.save(QDir(QStringLiteral(TESSEL_ARTIFACTS_DIR)).filePath(QStringLiteral("member_photo_before.png")));
    QVERIFY2(shareOf(before, magenta) < 0.05, "the demo photo is no magenta square");

    // The picker opens in its empty state.
    m_app.click(m_app.item(QStringLiteral("memberPhotoEdit")));
    QPointer<QObject> dialog;
    QTRY_VERIFY((dialog = popup(QStringLiteral("photoPickerDialog"))) && dialog->property("opened").toBool());
    QVERIFY(dialog->findChild<QQuickItem *>(QStringLiteral("pickImageGallery"))->isVisible());
    QVERIFY(dialog->findChild<QQuickItem *>(QStringLiteral("pickImageCamera"))->isVisible());
    TESSEL_VERIFY_CONTROLS_NAMED(m_app.window());
    m_app.saveScreenshot(QStringLiteral("photo_picker_empty"));

    // The test hands its files straight to this object's pickFile(), which spares it the system's
    // file dialog.
    auto *picker = dialog->findChild<PickImage *>(QStringLiteral("pickImage"));
    QVERIFY(picker);
    // The file dialog offers images only.
    QCOMPARE(picker->nameFilters(),
             QStringList{QStringLiteral("Images (*.jpg *.jpeg *.png *.bmp *.webp *.gif *.tif *.tiff *.apng)")});

    // No camera on a desktop: nothing happens.
    QSignalSpy toasts(&ToastCenter::instance(), &ToastCenter::toastRequested);
    m_app.click(dialog->findChild<QQuickItem *>(QStringLiteral("pickImageCamera")));
    // There is no event to wait for when nothing happens, so a short pause comes before both
    // checks.
    QTest::qWait(200);
    QVERIFY(!picker->hasImage());
    QVERIFY(toasts.isEmpty());

    // A file that is no image: the red toast, and the picker stays as it was.
    const QString notImage = m_files.filePath(QStringLiteral("notes.png"));
    {
        // Named .png but filled with text, so the suffix alone would let it through. The block
        // closes the file, and so writes it out, before it is picked.
        QFile file(notImage);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("these are notes, not a picture");
    }
    picker->pickFile(QUrl::fromLocalFile(notImage));
    QTRY_VERIFY(hasToast(toasts, QStringLiteral("خطأ"), QStringLiteral("تعذر فتح الصورة"), ToastCenter::Kind::Failure));
    QVERIFY(!picker->hasImage());
    QVERIFY(dialog->findChild<QQuickItem *>(QStringLiteral("pickImageGallery"))->isVisible());
    m_app.saveScreenshot(QStringLiteral("photo_picker_not_an_image"));

    // A picture cut off in the middle of its data: refused the same way.
    const QString cut = m_files.filePath(QStringLiteral("cut.png"));
    {
        // The varied pixels keep the PNG from shrinking to almost nothing, so that half of its
        // bytes ends well inside the picture data.
        QImage whole(400, 300, QImage::Format_RGB32);
        whole.fill(Qt::darkCyan);
        for (int y = 0; y < whole.height(); ++y)
            for (int x = 0; x < whole.width(); x += 3)
                whole.setPixelColor(x, y, QColor((x * 7) % 256, (y * 5) % 256, (x + y) % 256));
        QByteArray bytes;
        QBuffer buffer(&bytes);
        QVERIFY(buffer.open(QIODevice::WriteOnly));
        QVERIFY(whole.save(&buffer, "PNG"));
        QFile file(cut);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The first half keeps the header, so the size can still be read and the fault shows only
        // when the pixels are decoded.
        file.write(bytes.left(bytes.size() / 2));
    }
    // The message expected next is the same as the last one; without clearing, the old toast would
    // satisfy the check.
    toasts.clear();
    picker->pickFile(QUrl::fromLocalFile(cut));
    QTRY_VERIFY(hasToast(toasts, QStringLiteral("خطأ"), QStringLiteral("تعذر فتح الصورة"), ToastCenter::Kind::Failure));
    QVERIFY(!picker->hasImage());

    // A picture wider than any photo: refused the same way.
    const QString tooWide = m_files.filePath(QStringLiteral("too_wide.png"));
    {
        // Only two rows high and one bit per pixel, so neither the area nor the memory can be the
        // reason for refusing it, just the width of 12001.
        QImage strip(12001, 2, QImage::Format_Mono);
        strip.fill(0);
        QVERIFY(strip.save(tooWide));
    }
    toasts.clear();
    picker->pickFile(QUrl::fromLocalFile(tooWide));
    QTRY_VERIFY(hasToast(toasts, QStringLiteral("خطأ"), QStringLiteral("تعذر فتح الصورة"), ToastCenter::Kind::Failure));
    QVERIFY(!picker->hasImage());

    // A magenta picture, wider than high: the crop state.
    const QString photoPath = m_files.filePath(QStringLiteral("magenta.png"));
    QImage photo(900, 600, QImage::Format_RGB32);
    photo.fill(magenta);
    QVERIFY(photo.save(photoPath));
    picker->pickFile(QUrl::fromLocalFile(photoPath));
    QTRY_VERIFY(picker->hasImage());
    // Found by name even while hidden, which is why its visibility is checked separately.
    QQuickItem *approve = dialog->findChild<QQuickItem *>(QStringLiteral("cropApprove"));
    QTRY_VERIFY(approve && approve->isVisible());
    QVERIFY(!dialog->findChild<QQuickItem *>(QStringLiteral("pickImageGallery"))->isVisible());
    QCOMPARE(AccessibilityCheck::accessibleName(approve), QStringLiteral("اعتماد الصورة"));
    m_app.click(dialog->findChild<QQuickItem *>(QStringLiteral("cropRotateRight")));
    // One click turns the picture by a quarter; the reset below has to undo both this and the
    // zoom.
    QCOMPARE(picker->rotation(), 90);
    m_app.click(dialog->findChild<QQuickItem *>(QStringLiteral("cropZoomIn")));
    // One step up from 1.0. QCOMPARE allows for rounding when it compares two doubles.
    QCOMPARE(picker->zoom(), 1.18);
    m_app.click(dialog->findChild<QQuickItem *>(QStringLiteral("cropReset")));
    QCOMPARE(picker->rotation(), 0);
    QCOMPARE(picker->zoom(), 1.0);
    // Lets the reset picture come to rest before the screenshot.
    QTest::qWait(300);
    TESSEL_VERIFY_CONTROLS_NAMED(m_app.window());
    m_app.saveScreenshot(QStringLiteral("photo_picker_crop"));

    // Approve: one upload, the dialog closes, the green toast, and the frame shows the new photo.
    m_app.server().reset();
    m_app.click(approve);
    // The dialog may be deleted on closing, so the QPointer is tested before its property is read.
    QTRY_VERIFY_WITH_TIMEOUT(!dialog || !dialog->property("visible").toBool(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(hasToast(toasts, QStringLiteral("تم"), QStringLiteral("تم رفع الصورة بنجاح"),
                                      ToastCenter::Kind::Success),
                             15000);
    QCOMPARE(m_app.server().requestCount(QStringLiteral("POST /api/v1/users/1/photo")), 1);
    // Looked up again, as the frame may have been made anew with the new photo.
    frame = m_app.item(QStringLiteral("memberPhotoFrame"));
    QTRY_VERIFY_WITH_TIMEOUT(frame->property("photoShown").toBool() && shareOf(grab(frame), magenta) > 0.9, 15000);
    const QImage after = grab(frame);
    after.save(QDir(QStringLiteral(TESSEL_ARTIFACTS_DIR)).filePath(QStringLiteral("member_photo_after.png")));
    // His result row shows the new photo too.
    QQuickItem *avatar = visibleNamed(m_app.item(QStringLiteral("memberRow0")), QStringLiteral("avatarPhoto"));
    QVERIFY(avatar);
    // The row loads its picture on its own, so it gets its own 15 seconds.
    QTRY_VERIFY_WITH_TIMEOUT(shareOf(grab(avatar), magenta) > 0.8, 15000);
    m_app.saveScreenshot(QStringLiteral("member_detail_photo_replaced"));
}

namespace {

// Peak resident memory of this process so far (the window, the picker and the test), in MiB.
double peakMemoryMiB()
{
    // Exists on Linux only; elsewhere the file cannot be opened and the result is -1.
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    // A line "VmHWM: 204800 kB" is cut after its six characters, trimmed and split at the space;
    // 204800 divided by 1024 gives 200.
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024;
    }
    // Reached when the file was read but has no such line.
    return -1;
}

} // namespace

// What an office really picks: a 12-megapixel phone photo, and a small PNG that declares
// 12000 x 12000 pixels. The phone photo is cropped and uploaded (a first upload refused by the
// server keeps the crop for a second try) and stored at most 1024 px on a side; the bomb is
// refused from its header with the red toast while the window keeps drawing.
void TestMemberDetail::phonePhotoAndDecompressionBomb()
{
    if (m_user != QStringLiteral("clerk"))
        loginAs(QStringLiteral("clerk"));
    open(kSara);
    const QString phonePath = m_files.filePath(QStringLiteral("IMG_0412.jpg"));
    {
        // 4000 x 3000 makes the 12 million pixels of a phone photo.
        QImage photo(4000, 3000, QImage::Format_RGB32);
        // Red runs from 40 to 219 across and green from 60 to 209 down, while blue changes from
        // pixel to pixel, so the JPEG keeps fine detail. Rows are written through scanLine(), as
        // setting 12 million pixels one by one through QImage would be slow.
        for (int y = 0; y < photo.height(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(photo.scanLine(y));
            for (int x = 0; x < photo.width(); ++x)
                line[x] = qRgb(40 + (x * 180) / 4000, 60 + (y * 150) / 3000, ((x * 13) ^ (y * 7)) & 0xFF);
        }
        // The writer is used instead of QImage::save() to name the format and set the quality.
        QImageWriter writer(phonePath, "jpeg");
        writer.setQuality(90);
        QVERIFY(writer.write(photo));
    }
    const QString bombPath = m_files.filePath(QStringLiteral("bomb.png"));
    {
        // IHDR of 12000 x 12000, 8-bit RGB, then a few bytes of data and IEND.
        const auto chunk = [](const QByteArray &type, const QByteArray &data) {
            QByteArray out;
            // A chunk's length counts its data only, without the type and the checksum.
            const quint32 length = quint32(data.size());
            // PNG stores numbers with the high byte first: 12000 is 0x2EE0 and becomes the bytes
            // 00 00 2E E0. The two sides of the picture are written the same way.
            out.append(char(length >> 24)).append(char(length >> 16)).append(char(length >> 8)).append(char(length));
            out += type + data;
            out += QByteArray(4, '\0'); // the reader refuses it by its size before any CRC is checked
            return out;
        };
        QByteArray ihdr;
        for (const quint32 side : {12000u, 12000u})
            ihdr.append(char(side >> 24)).append(char(side >> 16)).append(char(side >> 8)).append(char(side));
        // The last five of the 13 header bytes: 8 bits per channel, colour type 2 for RGB, then
        // compression, filter and interlace methods, all 0.
        ihdr.append(char(8)).append(char(2)).append(char(0)).append(char(0)).append(char(0));
        QFile file(bombPath);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The length 8 is given for the signature, then come the chunks in their required order.
        // The file has 121 bytes, but its pixels would take 12000 x 12000 x 3, or 432 million,
        // bytes once decoded.
        file.write(QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", ihdr) + chunk("IDAT", QByteArray(64, 'x'))
                   + chunk("IEND", {}));
    }

    m_app.click(m_app.waitForItem(QStringLiteral("memberPhotoEdit")));
    QPointer<QObject> dialog;
    QTRY_VERIFY((dialog = popup(QStringLiteral("photoPickerDialog"))) && dialog->property("opened").toBool());
    auto *picker = dialog->findChild<PickImage *>(QStringLiteral("pickImage"));
    QVERIFY(picker);
    QSignalSpy toasts(&ToastCenter::instance(), &ToastCenter::toastRequested);
    // Counts drawn frames, to tell a window that keeps running from one that is blocked.
    QSignalSpy frames(m_app.window(), &QQuickWindow::frameSwapped);

    // The bomb: the red toast, no picture, and the window goes on drawing (the toast slides in).
    picker->pickFile(QUrl::fromLocalFile(bombPath));
    QTRY_VERIFY(hasToast(toasts, QStringLiteral("خطأ"), QStringLiteral("تعذر فتح الصورة"), ToastCenter::Kind::Failure));
    QVERIFY(!picker->hasImage());
    const qsizetype framesAfterRefusal = frames.size();
    // At least three more frames must follow the refusal; a window stuck on decoding would not
    // deliver them.
    QTRY_VERIFY(frames.size() > framesAfterRefusal + 2);

    // The phone photo: shown from the picture decoded once, square of 1024 px.
    picker->pickFile(QUrl::fromLocalFile(phonePath));
    // Decoding 12 million pixels can take a while on a slow machine, hence 30 seconds.
    QTRY_VERIFY_WITH_TIMEOUT(picker->hasImage(), 30000);
    // The size reported is that of the file, although the preview checked next is at most 2048
    // pixels wide.
    QCOMPARE(picker->imageSize(), QSize(4000, 3000));
    QVERIFY(picker->previewImage().width() <= 2048);
    QQuickItem *shown = dialog->findChild<QQuickItem *>(QStringLiteral("cropPicture"));
    QVERIFY(shown);
    // The width is checked too, since an item can be visible and still have no size.
    QTRY_VERIFY(shown->isVisible() && shown->width() > 0);
    QQuickItem *approve = dialog->findChild<QQuickItem *>(QStringLiteral("cropApprove"));
    QTRY_VERIFY(approve && approve->isVisible() && approve->isEnabled());
    m_app.saveScreenshot(QStringLiteral("photo_picker_phone_photo"));

    // The server refuses the first upload: its reason in red, the dialog stays with the crop.
    const QString uploadPath = QStringLiteral("/api/v1/users/%1/photo").arg(kSara.id);
    const QString refusal = QStringLiteral("حجم الصورة أكبر من الحد المسموح به (10 ميجابايت)");
    // The reset has to come before the planned failure, and it makes the count at the end cover
    // the two uploads and nothing else.
    m_app.server().reset();
    m_app.server().failNext(QStringLiteral("POST"), uploadPath, 413, QJsonObject{{QStringLiteral("detail"), refusal}});
    toasts.clear();
    m_app.click(approve);
    // The toast joins a fixed beginning and the server's own reason, so both parts are checked at
    // once.
    QTRY_VERIFY_WITH_TIMEOUT(hasToast(toasts, QStringLiteral("خطأ"), QStringLiteral("فشل رفع الصورة: ") + refusal,
                                      ToastCenter::Kind::Failure),
                             30000);
    // The button has to be usable again, or the second try below could not be made.
    QTRY_VERIFY(approve->isEnabled());
    QVERIFY(dialog && dialog->property("visible").toBool());
    QVERIFY(picker->hasImage());

    // Approved again: uploaded, the dialog closes, and the server holds a square of 1024 px.
    m_app.click(approve);
    QTRY_VERIFY_WITH_TIMEOUT(hasToast(toasts, QStringLiteral("تم"), QStringLiteral("تم رفع الصورة بنجاح"),
                                      ToastCenter::Kind::Success),
                             30000);
    QTRY_VERIFY_WITH_TIMEOUT(!dialog || !dialog->property("visible").toBool(), 10000);
    // The refused upload and the accepted one: two requests, each sent by one click.
    QCOMPARE(m_app.server().requestCount(QStringLiteral("POST ") + uploadPath), 2);
    RequestOptions raw;
    // The answer is a picture, so it is asked for as plain bytes.
    raw.responseType = ResponseType::Bytes;
    // Waits for the coroutine while the event loop goes on running, so the answer can arrive
    // although a test function cannot co_await.
    const ApiResponse stored = QCoro::waitFor(
        ApiClient::instance().client().get(QStringLiteral("/users/%1/photo").arg(kSara.id), {}, raw));
    const QImage storedPhoto = QImage::fromData(stored.bytes);
    // Bytes that are no picture give a null image of size 0 x 0, so a bad answer fails here as
    // well.
    QCOMPARE(storedPhoto.size(), QSize(1024, 1024));
    // Memory is measured by bench/bench_photo_memory; this says what the whole test process took.
    qInfo("peak resident memory of the window test: %.0f MiB", peakMemoryMiB());
}

int main(int argc, char *argv[])
{
    prepareScreenTestEnvironment();
    QApplication application(argc, argv);
    // Lives inside main, after the application, so its window and server go before the application
    // does.
    TestMemberDetail test;
    // The result is the number of failed tests, which makes the exit code 0 only when none failed.
    return QTest::qExec(&test, argc, argv);
}

#include "test_member_detail.moc"
