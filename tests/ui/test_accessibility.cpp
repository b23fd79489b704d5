// The program as a screen reader user and a keyboard user meet it: login and search driven only
// through the accessibility interface (roles and names, no QML ids or object names), and the
// keyboard path through the home screen (Tab in reading order, Enter and Space, Up and Down in
// the results, Escape in a dialog).
#include "controllers/member_search_controller.h"
#include "framework/service_registry.h"
#include "support/accessibility_check.h"
#include "support/app_harness.h"

#include <QApplication>
#include <QQuickItem>
#include <QTest>

namespace {

// Result rows carry this name followed by "، " and more text, so they are looked up by prefix,
// while the name alone is matched exactly.
const QString kMohamed = QStringLiteral("محمد أحمد محمود السيد");

// Empty when nothing has the focus, so a comparison fails with a readable difference instead of
// following a null item.
QString nameOfFocus(QQuickWindow *window)
{
    QQuickItem *focused = window->activeFocusItem();
    return focused ? AccessibilityCheck::accessibleName(focused) : QString();
}

} // namespace

// All tests share one harness and one server process. Nothing here resets the server between
// tests, so each test has to leave the members and cards as it found them; the dialogs that could
// change them are cancelled.
class TestAccessibility : public QObject
{
    Q_OBJECT

private:
    AppHarness m_app;

    // With `prefix` the accessible name only has to begin with `name`, for names that end in data
    // such as a version. The result is null when nothing matches, which the tests also use to
    // check that a dialog has gone.
    QAccessibleInterface *find(QAccessible::Role role, const QString &name, bool prefix = false)
    {
        return AccessibilityCheck::find(m_app.window(), role, name, prefix);
    }

private Q_SLOTS:
    void initTestCase()
    {
        DevServerProcess::Options options;
        // The update badge and its dialog depend on this version: the Tab round below expects the
        // badge to name 9.9.9.
        options.extraArguments = {QStringLiteral("--published-version"), QStringLiteral("9.9.9")};
        QVERIFY(m_app.startServer(options));
    }

    void init()
    {
        QVERIFY(m_app.openWindow());
        // The same size for every test, so layout and screenshots do not hang on the window's
        // default size.
        m_app.window()->resize(1280, 800);
    }

    // Controls are found by role and name alone, so one that loses its accessible name fails here
    // even if it still works with the mouse.
    void loginAndSearchThroughTheAccessibilityInterface()
    {
        QAccessibleInterface *user = nullptr;
        // The assignment is part of the condition because QTRY_VERIFY evaluates it again until it
        // holds; `user` then keeps the interface of the last try.
        QTRY_VERIFY((user = find(QAccessible::EditableText, QStringLiteral("اسم المستخدم"))));
        // No wait here: the user name field is already up, and the password field belongs to the
        // same screen.
        QAccessibleInterface *password = find(QAccessible::EditableText, QStringLiteral("كلمة المرور"));
        QVERIFY2(password, qPrintable(AccessibilityCheck::describeTree(m_app.window())));
        QVERIFY(password->state().passwordEdit);
        QVERIFY(AccessibilityCheck::setText(user, QStringLiteral("admin")));
        QVERIFY(AccessibilityCheck::setText(password, QStringLiteral("admin123")));
        // A screen reader learns how long the password is, never what it is.
        QAccessibleTextInterface *typed = password->textInterface();
        QVERIFY(typed);
        // "admin123" has eight characters, so the count is 8 and the text is eight bullets
        // (U+2022).
        QCOMPARE(typed->characterCount(), 8);
        QCOMPARE(typed->text(0, 8), QString(8, QChar(0x2022)));
        int start = 0;
        int end = 0;
        // Text can also be asked for by line or as the control's value; neither way may give out
        // even the "admin" part.
        QVERIFY(!typed->textAtOffset(0, QAccessible::LineBoundary, &start, &end).contains(QLatin1String("admin")));
        QVERIFY(!password->text(QAccessible::Value).contains(QLatin1String("admin")));
        QVERIFY(AccessibilityCheck::press(find(QAccessible::Button, QStringLiteral("تسجيل الدخول"))));

        // The home screen, as the reader finds it.
        QAccessibleInterface *field = nullptr;
        // The login has to be answered by the server first, hence 15 seconds instead of the
        // macro's default of five.
        QTRY_VERIFY2_WITH_TIMEOUT((field = find(QAccessible::EditableText, QStringLiteral("بحث..."))),
                                  qPrintable(AccessibilityCheck::describeTree(m_app.window())), 15000);
        QVERIFY(find(QAccessible::Button, QStringLiteral("تسجيل الخروج")));
        QVERIFY(find(QAccessible::StaticText, QStringLiteral("لا توجد نتائج")));
        m_app.saveScreenshot(QStringLiteral("accessible-home"));

        QVERIFY(AccessibilityCheck::setText(field, QStringLiteral("محمد")));
        QVERIFY(AccessibilityCheck::press(find(QAccessible::Button, QStringLiteral("بحث"))));
        QAccessibleInterface *row = nullptr;
        // The "، " after the name makes sure the full name ends there, so a longer name with the
        // same beginning does not match.
        QTRY_VERIFY_WITH_TIMEOUT((row = find(QAccessible::ListItem, kMohamed + QStringLiteral("، "), true)), 15000);
        QVERIFY(find(QAccessible::List, QStringLiteral("نتائج البحث")));
        // A search alone selects nobody; with this checked first, the selected state further down
        // can only come from the press.
        QVERIFY(!row->state().selected);

        QVERIFY(AccessibilityCheck::press(row));
        QTRY_VERIFY(find(QAccessible::StaticText, kMohamed));
        // Looked up again on each try instead of through `row`, which may be outdated if the list
        // rebuilt its rows.
        QTRY_VERIFY(find(QAccessible::ListItem, kMohamed + QStringLiteral("، "), true)->state().selected);
        m_app.saveScreenshot(QStringLiteral("accessible-search"));
    }

    // Each step starts from the focus the step before left behind, so no key press can be moved or
    // dropped without changing what the later ones reach.
    void keyboardAloneThroughTheHomeScreen()
    {
        QVERIFY(m_app.loginThroughScreen());
        QQuickWindow *window = m_app.window();
        // The search field has the focus without a click, and the typing below relies on that.
        QTRY_COMPARE(nameOfFocus(window), QStringLiteral("بحث..."));
        m_app.typeText(QStringLiteral("محمد"));
        m_app.pressKey(Qt::Key_Return);
        auto *search = ServiceRegistry::instance().find<MemberSearchController>();
        // Rows 0 to 2 are visited below, so at least three results are needed.
        QTRY_VERIFY_WITH_TIMEOUT(search->members().size() > 2, 15000);
        // The expected name is taken from the model, so the test need not repeat how a row's name
        // is put together.
        const auto rowName = [search](int row) {
            return search->results()->data(search->results()->index(row), MemberListModel::AccessibleNameRole).toString();
        };

        // Down from the field goes into the results, at their first row; Escape goes back.
        m_app.pressKey(Qt::Key_Down);
        QTRY_COMPARE(nameOfFocus(window), rowName(0));
        m_app.pressKey(Qt::Key_Down);
        QCOMPARE(nameOfFocus(window), rowName(1));
        m_app.pressKey(Qt::Key_Escape);
        QTRY_COMPARE(nameOfFocus(window), QStringLiteral("بحث..."));
        // Back in, the keyboard finds the row it left.
        m_app.pressKey(Qt::Key_Down);
        QTRY_COMPARE(nameOfFocus(window), rowName(1));
        // Goes back to row 0 before leaving. The list remembers its row, so without this the Tab
        // round would stop at row 1 instead of `firstRow`.
        m_app.pressKey(Qt::Key_Up);
        m_app.pressKey(Qt::Key_Escape);
        QTRY_COMPARE(nameOfFocus(window), QStringLiteral("بحث..."));
        // The arrow keys move only the focus; nobody has been opened so far.
        QVERIFY(!search->hasSelectedMember());

        // Tab follows the reading order: the field, its clear button, the search button, the
        // print list's "add all", the results; then the update badge at the bottom, and round
        // again through the rail.
        QStringList order;
        // Ten presses are one full round: nine other stops, then the search field again. The
        // results count as a single stop, however many rows they have.
        for (int i = 0; i < 10; ++i) {
            m_app.pressKey(Qt::Key_Tab);
            order << nameOfFocus(window);
        }
        const QString firstRow =
            search->results()->data(search->results()->index(0), MemberListModel::AccessibleNameRole).toString();
        // U+202A and U+202C enclose the version so that it keeps its left-to-right order inside
        // the Arabic text.
        const QString badge = QStringLiteral("تحديث متاح: ") + QStringLiteral("\u202A9.9.9\u202C");
        QCOMPARE(order, QStringList({QStringLiteral("مسح البحث"), QStringLiteral("بحث"),
                                     QStringLiteral("إضافة الكل إلى قائمة الطباعة"), firstRow, badge,
                                     QStringLiteral("الأعضاء"), QStringLiteral("الإعدادات"),
                                     QStringLiteral("قائمة الطباعة (0)"), QStringLiteral("تسجيل الخروج"),
                                     QStringLiteral("بحث...")}));

        // In the results, Down moves to the next member and Enter opens him.
        for (int i = 0; i < 6; ++i)
            m_app.pressKey(Qt::Key_Tab, Qt::ShiftModifier);
        // Six stops back from the field: logout, print list, settings, members, badge, results.
        QTRY_COMPARE(nameOfFocus(window), firstRow);
        m_app.pressKey(Qt::Key_Down);
        m_app.pressKey(Qt::Key_Down);
        QCOMPARE(nameOfFocus(window), search->results()->data(search->results()->index(2),
                                                               MemberListModel::AccessibleNameRole).toString());
        QVERIFY(!search->hasSelectedMember());
        m_app.pressKey(Qt::Key_Return);
        QTRY_VERIFY(search->hasSelectedMember());
        // Row numbers in the model and positions in members() agree: two Downs from row 0 give row
        // 2, so the member at 2 is opened.
        QCOMPARE(search->selectedMember()->id(), search->members().at(2).id());
        m_app.pressKey(Qt::Key_Up);
        m_app.pressKey(Qt::Key_Space);
        // A member is already selected, so hasSelectedMember() would hold at once; only the id
        // shows that Space opened row 1.
        QTRY_COMPARE(search->selectedMember()->id(), search->members().at(1).id());
        m_app.saveScreenshot(QStringLiteral("keyboard-results"));

        // Shift+Tab back past "add all" and the search button to the clear button; Enter presses it.
        for (int i = 0; i < 3; ++i)
            m_app.pressKey(Qt::Key_Tab, Qt::ShiftModifier);
        QCOMPARE(nameOfFocus(window), QStringLiteral("مسح البحث"));
        m_app.pressKey(Qt::Key_Return);
        // The results go together with the search, so an empty list shows that the button was
        // really pressed.
        QTRY_COMPARE(search->members().size(), 0);
    }

    // The member detail screen, its questions and its dialogs, as a screen reader reaches them:
    // every action by its role and name, pressed through the accessibility interface.
    void memberDetailThroughTheAccessibilityInterface()
    {
        QVERIFY(m_app.loginThroughScreen());
        QAccessibleInterface *field = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((field = find(QAccessible::EditableText, QStringLiteral("بحث..."))), 15000);
        // Searched by number this time; the row that comes up must still be the one named
        // kMohamed.
        QVERIFY(AccessibilityCheck::setText(field, QStringLiteral("28501011234567")));
        QVERIFY(AccessibilityCheck::press(find(QAccessible::Button, QStringLiteral("بحث"))));
        QAccessibleInterface *row = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((row = find(QAccessible::ListItem, kMohamed + QStringLiteral("، "), true)), 15000);
        QVERIFY(AccessibilityCheck::press(row));

        // His cards, each with its state, and their actions by their tooltips.
        QTRY_VERIFY_WITH_TIMEOUT(find(QAccessible::ListItem, QStringLiteral("4100****56، نشط")), 15000);
        // One card is active and the other disabled, so both "إعادة تفعيل" here and "تعطيل"
        // further down can be found on the same screen.
        QVERIFY(find(QAccessible::ListItem, QStringLiteral("4100****54، معطل")));
        QVERIFY(find(QAccessible::Button, QStringLiteral("طباعة هذا الكرت")));
        QVERIFY(find(QAccessible::Button, QStringLiteral("إعادة تفعيل")));
        QVERIFY(find(QAccessible::Button, QStringLiteral("حذف")));
        // Repeated with each dialog open, because a dialog's controls are not there to be checked
        // before.
        TESSEL_VERIFY_CONTROLS_NAMED(m_app.window());
        m_app.saveScreenshot(QStringLiteral("accessible-member-detail"));

        QVERIFY(AccessibilityCheck::press(find(QAccessible::Button, QStringLiteral("تعطيل"))));
        QTRY_VERIFY(find(QAccessible::Dialog, QStringLiteral("تعطيل الكرت")));
        TESSEL_VERIFY_CONTROLS_NAMED(m_app.window());
        // Cancelled, so the card stays active on the server the other tests share.
        QVERIFY(AccessibilityCheck::press(find(QAccessible::Button, QStringLiteral("إلغاء"))));
        // The next dialog has an "إلغاء" button too. Waiting until this one is gone keeps the
        // lookup by name from finding the wrong button.
        QTRY_VERIFY(!find(QAccessible::Dialog, QStringLiteral("تعطيل الكرت")));

        QVERIFY(AccessibilityCheck::press(find(QAccessible::Button, QStringLiteral("إضافة كرت"))));
        QTRY_VERIFY(find(QAccessible::Dialog, QStringLiteral("إضافة كرت جديد")));
        QVERIFY(find(QAccessible::EditableText, QStringLiteral("رقم الكرت")));
        QVERIFY(find(QAccessible::Button, QStringLiteral("اختيار قارئ الكروت")));
        QVERIFY(find(QAccessible::Button, QStringLiteral("إضافة")));
        TESSEL_VERIFY_CONTROLS_NAMED(m_app.window());
        m_app.saveScreenshot(QStringLiteral("accessible-add-card"));
        QVERIFY(AccessibilityCheck::press(find(QAccessible::Button, QStringLiteral("إلغاء"))));
        QTRY_VERIFY(!find(QAccessible::Dialog, QStringLiteral("إضافة كرت جديد")));

        QVERIFY(AccessibilityCheck::press(find(QAccessible::Button, QStringLiteral("تغيير الصورة"))));
        QTRY_VERIFY(find(QAccessible::Dialog, QStringLiteral("تغيير صورة العضو")));
        QVERIFY(find(QAccessible::Button, QStringLiteral("المعرض")));
        QVERIFY(find(QAccessible::Button, QStringLiteral("الكاميرا")));
        TESSEL_VERIFY_CONTROLS_NAMED(m_app.window());
        m_app.saveScreenshot(QStringLiteral("accessible-photo-picker"));
        // The picker is left with Escape instead of a button, so no photo is chosen and the member
        // stays unchanged.
        m_app.pressKey(Qt::Key_Escape);
        QTRY_VERIFY(!find(QAccessible::Dialog, QStringLiteral("تغيير صورة العضو")));
    }

    void keyboardOpensAndEscapeClosesTheUpdateNotice()
    {
        QVERIFY(m_app.loginThroughScreen());
        QQuickWindow *window = m_app.window();
        // The badge must be there before the first Tab, or the keyboard could pass its place while
        // it is still missing. Its name ends in the version, hence the prefix.
        QTRY_VERIFY_WITH_TIMEOUT(find(QAccessible::Button, QStringLiteral("تحديث متاح: "), true), 15000);
        // Twelve presses are more than the ten of the full round above, so the loop ends even if
        // the badge cannot be reached, and the check after it fails.
        for (int i = 0; i < 12 && !nameOfFocus(window).startsWith(QStringLiteral("تحديث متاح: ")); ++i)
            m_app.pressKey(Qt::Key_Tab);
        QVERIFY(nameOfFocus(window).startsWith(QStringLiteral("تحديث متاح: ")));
        m_app.pressKey(Qt::Key_Return);
        QAccessibleInterface *dialog = nullptr;
        QTRY_VERIFY2((dialog = find(QAccessible::Dialog, QStringLiteral("تحديث متاح"))),
                     qPrintable(AccessibilityCheck::describeTree(m_app.window())));
        TESSEL_VERIFY_CONTROLS_NAMED(window);
        // The focus starts on "لاحقاً", so an Enter pressed too early puts the update off.
        QCOMPARE(nameOfFocus(window), QStringLiteral("لاحقاً"));
        m_app.saveScreenshot(QStringLiteral("keyboard-update-dialog"));
        m_app.pressKey(Qt::Key_Escape);
        QTRY_VERIFY(!find(QAccessible::Dialog, QStringLiteral("تحديث متاح")));
    }
};

int main(int argc, char *argv[])
{
    // Called before QApplication is built, since Qt reads its platform settings from the
    // environment at that point.
    prepareScreenTestEnvironment();
    QApplication application(argc, argv);
    TestAccessibility test;
    // qExec returns the number of failed tests, so the exit code is zero only when none failed.
    return QTest::qExec(&test, argc, argv);
}

#include "test_accessibility.moc"
