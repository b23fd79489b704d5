#include "controllers/print_settings_controller.h"
#include "controllers/version_check_controller.h"
#include "core/storage/settings_store.h"
#include "core/utils/logging.h"
#include "data/models/print_settings_model.h"
#include "framework/navigator.h"
#include "framework/service_registry.h"
#include "framework/toast_center.h"
#include "items/live_card_preview_item.h"
#include "pictures/barcode_check.h"
#include "printing/layout_file.h"
#include "printing/live_preview_layout.h"
#include "support/accessibility_check.h"
#include "support/app_harness.h"
#include "support/stored_layout.h"
#include "support/quick_items.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLineEdit>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQuickItem>
#include <QSet>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <functional>

namespace {

// Gives -1 when the field is missing or is not a number. The values expected here are zero or
// more, so a lost field fails a comparison instead of passing for a stored 0.
double storedNumber(const QString &field)
{
    return storedLayout().value(field).toDouble(-1);
}

// Asks the registry on each call, so no reference is held across the reopening of the window in
// the export case. The result is dereferenced at once: the controller must be registered by then,
// and the first call comes from init(), after initTestCase() has opened the window.
PrintSettingsController &controller()
{
    return *ServiceRegistry::instance().find<PrintSettingsController>();
}

} // namespace

// The card layout editor in a real window: every change stored at once, the exact-value dialog,
// reset, undo, layout files and the live preview, reached from the home screen after a login on
// the server stand-in.
class TestPrintSettingsScreen : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();

    void opensFromTheHomeRailAndGoesBack();
    void draggingStoresEveryStep();
    void exactValueDialog_data();
    void exactValueDialog();
    void exactValueDialogCancelChangesNothing();
    void typingReplacesTheShownValueAtOnce();
    void barcodeRowsFollowTheirSwitch();
    void undoTakesBackADragAndADialogSave();
    void resetRestoresTheDefaultsWithAToast();
    void languageChoiceIsStored();
    void previewDrawsTheCard();
    void exportThenImportOnAFreshStore();
    void brokenImportChangesNothing_data();
    void brokenImportChangesNothing();
    void everyControlIsNamedAndReachable();
    void copiesTheDiagnosticsByKeyboard();

private:
    // The print settings screen, opened from the home screen's rail.
    bool openScreen();
    // Sections count from 0 to 6 in the order of the rail. Returns true once the screen itself
    // reports the section as selected.
    bool chooseSection(int index);
    // Waits for the row to appear, since the rows of a section exist only after it is chosen; null
    // if it never does.
    QQuickItem *settingRow(const QString &field) const;
    // Looked up without waiting, so it is meant for use after openScreen() has succeeded.
    QQuickItem *screen() const { return m_app.item(QStringLiteral("printSettingsScreen")); }
    // Drags the row's slider from its handle by `steps` moves of `dx` pixels; calls `afterMove`
    // after each move with the button still held.
    void dragSlider(const QString &field, int steps, int dx, const std::function<void()> &afterMove = {});
    // Opens the row's exact-value dialog and types `text` over its value; returns the field.
    QQuickItem *typeIntoExactValue(const QString &field, const QString &text);
    // Returns true once the dialog has closed again, false if no file dialog came up or its name
    // field was not found.
    bool answerFileDialog(const QString &path);
    // Empty while no toast is visible, which lets QTRY_COMPARE poll it until the toast appears.
    QString toastTitle() const;
    // What the exact-value dialog holds, for failure messages.
    QString dialogState() const;

    // Shared by all cases: the server, the window and the login outlive each of them.
    AppHarness m_app;
    // Holds the exported and broken layout files and the second settings file; it is deleted with
    // the test object.
    QTemporaryDir m_dir;
};

// Runs once before the first case, and a failure here keeps Qt Test from running any of them. The
// server has to be up before the window logs in. The fixed window size keeps drags measured in
// pixels, and the screenshots, comparable between runs.
void TestPrintSettingsScreen::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(m_app.startServer());
    QVERIFY(m_app.openWindow());
    m_app.window()->resize(1280, 800);
    QVERIFY(m_app.loginThroughScreen());
}

// Runs before each case and before each data row. Leaving the screen first makes the next
// openScreen() a new visit, with the first section selected and nothing to undo.
void TestPrintSettingsScreen::init()
{
    // Each case starts from the default layout on the first section.
    if (m_app.currentRoute() == QStringLiteral("/print-settings")) {
        Navigator::current()->back();
        // Back is not finished when the call returns, so the route is awaited. A failed check in
        // init() makes Qt Test skip the body of the case.
        QVERIFY(m_app.waitForRoute(QStringLiteral("/home")));
    }
    controller().resetToDefaults();
    // Set explicitly after the reset, so a case that follows an Arabic one still begins with
    // English checked.
    controller().setLanguage(QStringLiteral("en"));
}

// Waits for the preview as well as the route, because callers read the items of the screen
// straight after this returns. False means that either the rail entry, the route or the preview
// did not come in time.
bool TestPrintSettingsScreen::openScreen()
{
    QQuickItem *settings = m_app.waitForItem(QStringLiteral("railDestination1"));
    if (!settings)
        return false;
    m_app.click(settings);
    return m_app.waitForRoute(QStringLiteral("/print-settings")) && m_app.waitForItem(QStringLiteral("livePreview"));
}

bool TestPrintSettingsScreen::chooseSection(int index)
{
    QQuickItem *destination = m_app.waitForItem(QStringLiteral("sectionDestination%1").arg(index));
    if (!destination)
        return false;
    m_app.click(destination);
    // The click alone proves nothing: the rows of the new section can be looked for only after the
    // screen has switched. Choosing the section already shown succeeds at once.
    return QTest::qWaitFor([&] { return screen()->property("selectedSection").toInt() == index; });
}

QQuickItem *TestPrintSettingsScreen::settingRow(const QString &field) const
{
    return m_app.waitForItem(QStringLiteral("settingRow_") + field);
}

// The checks inside return from this helper only. A failure is recorded, but the calling case goes
// on to its next line.
void TestPrintSettingsScreen::dragSlider(const QString &field, int steps, int dx, const std::function<void()> &afterMove)
{
    QQuickItem *row = settingRow(field);
    QVERIFY(row);
    auto *slider = row->property("slider").value<QQuickItem *>();
    QVERIFY(slider);
    auto *handle = slider->property("handle").value<QQuickItem *>();
    QVERIFY(handle);
    // Mouse events take whole window coordinates, so the centre of the handle is mapped to the
    // scene and rounded. Pressing on the handle itself means that the press is the start of a drag
    // and not a jump to another place on the groove.
    QPoint at = handle->mapToScene(QPointF(handle->width() / 2, handle->height() / 2)).toPoint();
    QTest::mousePress(m_app.window(), Qt::LeftButton, Qt::NoModifier, at);
    for (int i = 0; i < steps; ++i) {
        // Each move starts from the last point, so the offsets add up: 12 moves of -10 end 120 px
        // left of the press, 8 moves of -12 end 96 px left of it.
        at.rx() += dx;
        QTest::mouseMove(m_app.window(), at);
        // Called with no wait after the move, so whatever the callback checks must already have
        // happened while the move was handled.
        if (afterMove)
            afterMove();
    }
    // Released where the last move ended, so the release adds no further change.
    QTest::mouseRelease(m_app.window(), Qt::LeftButton, Qt::NoModifier, at);
}

QQuickItem *TestPrintSettingsScreen::typeIntoExactValue(const QString &field, const QString &text)
{
    QQuickItem *row = settingRow(field);
    if (!row)
        return nullptr;
    m_app.click(firstNamed(row, QStringLiteral("valueBox")));
    QQuickItem *input = m_app.waitForItem(QStringLiteral("exactValueField"));
    if (!input || !QTest::qWaitFor([&] { return input->isVisible() && input->hasActiveFocus(); }))
        return nullptr;
    m_app.pressKey(Qt::Key_A, Qt::ControlModifier);
    m_app.pressKey(Qt::Key_Delete);
    m_app.typeText(text);
    return input;
}

bool TestPrintSettingsScreen::answerFileDialog(const QString &path)
{
    // The desktop under test has no file dialog of its own, so Qt's widget dialog stands in for
    // it; it is answered as the admin would: the folder, then the file's name typed and Enter.
    QFileDialog *dialog = nullptr;
    // The dialog opens some time after the click, so this polls. The cast gives null for no modal
    // widget and for one of another class, and the pointer from the successful try is kept for the
    // lines below.
    if (!QTest::qWaitFor([&] { return (dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget())); }))
        return false;
    const QFileInfo file(path);
    // The folder is set first, so the bare file name typed below is resolved inside it. This works
    // for an export, where the file does not exist yet, as well as for an import.
    dialog->setDirectory(file.absolutePath());
    // "fileNameEdit" is the object name that Qt's own widget dialog gives its name field; a native
    // dialog has no such child.
    auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    if (!name)
        return false;
    // Removes any name that the dialog proposes by itself, so that only the wanted one is
    // accepted.
    name->clear();
    QTest::keyClicks(name, file.fileName());
    QTest::keyClick(name, Qt::Key_Return);
    // While a modal widget is open the window takes no input, so the caller's next clicks depend
    // on its being gone.
    return QTest::qWaitFor([&] { return !QApplication::activeModalWidget(); });
}

// QTRY_VERIFY2 evaluates its message after the waiting is over, so this describes the state at the
// moment of failure. Items that do not exist are reported as empty text, and a missing focus as
// "nothing".
QString TestPrintSettingsScreen::dialogState() const
{
    QQuickItem *input = m_app.item(QStringLiteral("exactValueField"));
    QQuickItem *error = m_app.item(QStringLiteral("exactValueError"));
    QQuickItem *focused = m_app.window()->activeFocusItem();
    // One arg() call with all four texts fills the places in a single pass, so a percent sign
    // typed into the field is not taken for another placeholder.
    return QStringLiteral("field \"%1\", message \"%2\", focus on %3 '%4'")
        .arg(input ? input->property("text").toString() : QString(),
             error ? error->property("text").toString() : QString(),
             focused ? QString::fromLatin1(focused->metaObject()->className()) : QStringLiteral("nothing"),
             focused ? focused->objectName() : QString());
}

QString TestPrintSettingsScreen::toastTitle() const
{
    QQuickItem *toast = m_app.item(QStringLiteral("toast"));
    // The toast item can exist while hidden, so its presence alone does not count as a toast on
    // show.
    if (!toast || !toast->isVisible())
        return {};
    return m_app.item(QStringLiteral("toastTitle"))->property("text").toString();
}

void TestPrintSettingsScreen::opensFromTheHomeRailAndGoesBack()
{
    // The home screen as the admin left it: a search and a selected member.
    QQuickItem *search = m_app.waitForItem(QStringLiteral("searchField"));
    QVERIFY(search);
    m_app.click(search);
    m_app.typeText(QStringLiteral("محمد"));
    m_app.pressKey(Qt::Key_Return);
    QQuickItem *member = m_app.waitForItem(QStringLiteral("memberRow0"));
    QVERIFY(member);
    const QString memberName = member->property("displayName").toString();
    m_app.click(member);
    // The member's record loads after the click; its name line exists only once it has.
    QTRY_VERIFY(m_app.item(QStringLiteral("selectedMemberName")));
    QTRY_COMPARE(m_app.item(QStringLiteral("selectedMemberName"))->property("text").toString(), memberName);

    QVERIFY(openScreen());
    QCOMPARE(Navigator::current()->routeNames(), QStringList({QStringLiteral("/home"), QStringLiteral("/print-settings")}));
    QCOMPARE(m_app.item(QStringLiteral("screenTitle"))->property("text").toString(), QStringLiteral("إعدادات طباعة الكرت"));
    QCOMPARE(m_app.item(QStringLiteral("sectionHeader"))->property("text").toString(), QStringLiteral("أبعاد الكرت"));
    QCOMPARE(m_app.item(QStringLiteral("sectionSubtitle"))->property("text").toString(),
             QStringLiteral("حدد أبعاد الكرت المراد طباعته بالسنتيمتر"));
    // The defaults as the value boxes write them.
    QCOMPARE(firstNamed(settingRow(QStringLiteral("widthCm")), QStringLiteral("valueText"))->property("text").toString(),
             QStringLiteral("8.59"));
    QCOMPARE(firstNamed(settingRow(QStringLiteral("heightCm")), QStringLiteral("valueText"))->property("text").toString(),
             QStringLiteral("5.40"));
    // A new visit has nothing to undo.
    QVERIFY(!m_app.item(QStringLiteral("undoButton"))->isEnabled());
    const QStringList railTitles{QStringLiteral("الأبعاد"),      QStringLiteral("الصورة"),  QStringLiteral("الاسم"),
                                 QStringLiteral("رقم العضوية"), QStringLiteral("التجديد"), QStringLiteral("الباركود"),
                                 QStringLiteral("الطباعة")};
    for (int i = 0; i < railTitles.size(); ++i) {
        QQuickItem *destination = m_app.item(QStringLiteral("sectionDestination%1").arg(i));
        QVERIFY(destination);
        QCOMPARE(destination->property("selected").toBool(), i == 0);
    }
    // The preview panel's card is fitted into 340 px less its margins.
    QQuickItem *preview = m_app.item(QStringLiteral("livePreview"));
    QCOMPARE(preview->width(), kPreviewPanelWidthPx - 2 * kPreviewPanelMarginPx);
    TESSEL_VERIFY_CONTROLS_NAMED(m_app.window());
    m_app.saveScreenshot(QStringLiteral("print_settings_opened"));

    // Back is the same home screen, not a new one: the search and the member are still there.
    m_app.click(m_app.item(QStringLiteral("backButton")));
    QVERIFY(m_app.waitForRoute(QStringLiteral("/home")));
    QVERIFY(m_app.item(QStringLiteral("railDestination0"))->property("selected").toBool());
    QCOMPARE(m_app.item(QStringLiteral("searchField"))->property("text").toString(), QStringLiteral("محمد"));
    QCOMPARE(m_app.item(QStringLiteral("selectedMemberName"))->property("text").toString(), memberName);
    QVERIFY(m_app.item(QStringLiteral("selectedMemberName"))->isVisible());
}

void TestPrintSettingsScreen::draggingStoresEveryStep()
{
    QVERIFY(openScreen());
    QVERIFY(chooseSection(1));
    QQuickItem *row = settingRow(QStringLiteral("photoTopCm"));
    QVERIFY(row);
    auto *slider = row->property("slider").value<QQuickItem *>();
    QCOMPARE(storedNumber(QStringLiteral("photoTopCm")), 0.65);

    // Each move of the drag is stored before the next one, and the value box follows.
    QList<double> seen;
    bool allStored = true;
    dragSlider(QStringLiteral("photoTopCm"), 12, -10, [&] {
        const double shown = slider->property("value").toDouble();
        const double stored = storedNumber(QStringLiteral("photoTopCm"));
        allStored = allStored && qFuzzyCompare(shown, stored)
                    && firstNamed(row, QStringLiteral("valueText"))->property("text").toString()
                           == QString::number(stored, 'f', 2);
        if (seen.isEmpty() || seen.constLast() != stored)
            seen.append(stored);
    });
    QVERIFY(allStored);
    QVERIFY2(seen.size() >= 10, qPrintable(QStringLiteral("%1 distinct stored values").arg(seen.size())));
    // Every stored value is a slider stop (0.05 apart) within the range.
    for (const double value : seen) {
        QVERIFY(value >= 0 && value <= 5);
        QCOMPARE(std::round(value * 20) / 20, value);
    }
    QCOMPARE(controller().settings().photoTopCm, seen.constLast());
    // The store writes its file from the event loop: another reader of the file sees the last step.
    const QString file = SettingsStore::instance().settings().fileName();
    const auto onDisk = [&] {
        QSettings reader(file, QSettings::IniFormat);
        return QJsonDocument::fromJson(reader.value(kLayoutKey).toString().toUtf8()).object().value(QStringLiteral("photoTopCm")).toDouble(-1);
    };
    QTRY_COMPARE(onDisk(), seen.constLast());
    TESSEL_VERIFY_CONTROLS_NAMED(m_app.window());
    m_app.saveScreenshot(QStringLiteral("print_settings_dragged"));
}

// One row is one dialog visit: where the field is, what the dialog shows at first, what is typed,
// and how it ends. The row's section must be the one that holds its field, or the row is never
// found.
void TestPrintSettingsScreen::exactValueDialog_data()
{
    QTest::addColumn<int>("section");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("fieldLabel");
    QTest::addColumn<QString>("range");
    QTest::addColumn<QString>("typed");
    // What is left of the typed text in the input field, which differs from it when the field
    // refuses a character.
    QTest::addColumn<QString>("kept");
    // Empty means that the value is accepted and the dialog closes; otherwise it is the exact
    // message expected.
    QTest::addColumn<QString>("error");
    // The stored number afterwards. For a refused value it is the old one: the default width is
    // 8.585, which the boxes show as "8.59".
    QTest::addColumn<double>("stored");

    const QString width = QStringLiteral("إدخال دقيق - العرض");
    const QString cm = QStringLiteral("القيمة (سم)");
    const QString widthRange = QStringLiteral("المدى: 5.0 - 15.0");
    // The "a" is refused while the keys around it are taken, so "12a.5" becomes 12.5.
    QTest::newRow("letters dropped while typing") << 0 << "widthCm" << width << "8.59" << cm << widthRange << "12a.5"
                                                  << "12.5" << "" << 12.5;
    // The limits belong to the range: 15 is stored, whereas 15.01 in the next row is refused.
    QTest::newRow("upper bound accepted") << 0 << "widthCm" << width << "8.59" << cm << widthRange << "15" << "15"
                                          << "" << 15.0;
    QTest::newRow("above the range") << 0 << "widthCm" << width << "8.59" << cm << widthRange << "15.01" << "15.01"
                                     << "القيمة خارج المدى المسموح" << 8.585;
    // The input field lets digits and points through in any arrangement, so "1.2.3" can be typed
    // and is refused only on saving.
    QTest::newRow("not a number") << 0 << "widthCm" << width << "8.59" << cm << widthRange << "1.2.3" << "1.2.3"
                                  << "قيمة غير صالحة" << 8.585;
    QTest::newRow("empty") << 0 << "widthCm" << width << "8.59" << cm << widthRange << "" << "" << "الرجاء إدخال قيمة"
                           << 8.585;
    QTest::newRow("dpi whole number") << 6 << "dpi" << "إدخال دقيق - DPI" << "600" << "القيمة (dpi)"
                                      << "المدى: 150 - 1200" << "160" << "160" << "" << 160.0;
    // The typed text stays "300.5" in the field, and the rounding happens on saving: the half goes
    // up, so 301 is stored.
    QTest::newRow("dpi rounded") << 6 << "dpi" << "إدخال دقيق - DPI" << "600" << "القيمة (dpi)"
                                 << "المدى: 150 - 1200" << "300.5" << "300.5" << "" << 301.0;
}

void TestPrintSettingsScreen::exactValueDialog()
{
    QFETCH(int, section);
    QFETCH(QString, field);
    QFETCH(QString, title);
    QFETCH(QString, shown);
    QFETCH(QString, fieldLabel);
    QFETCH(QString, range);
    QFETCH(QString, typed);
    QFETCH(QString, kept);
    QFETCH(QString, error);
    QFETCH(double, stored);

    QVERIFY(openScreen());
    QVERIFY(chooseSection(section));
    m_app.click(firstNamed(settingRow(field), QStringLiteral("valueBox")));
    QQuickItem *input = m_app.waitForItem(QStringLiteral("exactValueField"));
    QVERIFY(input);
    QTRY_VERIFY(input->isVisible() && input->hasActiveFocus());
    QCOMPARE(input->property("text").toString(), shown);
    QObject *dialog = input;
    while (dialog && !dialog->inherits("QQuickDialog"))
        dialog = dialog->parent();
    QVERIFY(dialog);
    QCOMPARE(dialog->property("title").toString(), title);
    QCOMPARE(dialog->property("fieldLabel").toString(), fieldLabel);
    QCOMPARE(m_app.item(QStringLiteral("exactValueRange"))->property("text").toString(), range);
    QCOMPARE(m_app.item(QStringLiteral("exactValueTitle"))->property("text").toString(), title);
    TESSEL_VERIFY_CONTROLS_NAMED(m_app.window());

    m_app.pressKey(Qt::Key_A, Qt::ControlModifier);
    m_app.pressKey(Qt::Key_Delete);
    m_app.typeText(typed);
    QCOMPARE(input->property("text").toString(), kept);
    // Enter saves, as the save button does.
    m_app.pressKey(Qt::Key_Return);

    QQuickItem *message = m_app.item(QStringLiteral("exactValueError"));
    if (error.isEmpty()) {
        QTRY_VERIFY2(!input->isVisible(), qPrintable(dialogState()));
    } else {
        QTRY_VERIFY(message && message->isVisible());
        QCOMPARE(message->property("text").toString(), error);
        QVERIFY(input->isVisible());
        QCOMPARE(AccessibilityCheck::accessibleName(message), error);
        TESSEL_VERIFY_CONTROLS_NAMED(m_app.window());
        m_app.saveScreenshot(QStringLiteral("print_settings_exact_value_refused"));
        m_app.click(m_app.item(QStringLiteral("exactValueCancel")));
        QTRY_VERIFY2(!input->isVisible(), qPrintable(dialogState()));
    }
    QCOMPARE(storedNumber(field), stored);
    const QString boxText = firstNamed(settingRow(field), QStringLiteral("valueText"))->property("text").toString();
    QCOMPARE(boxText, field == QStringLiteral("dpi") ? QString::number(int(stored)) : QString::number(stored, 'f', 2));
}

void TestPrintSettingsScreen::exactValueDialogCancelChangesNothing()
{
    QVERIFY(openScreen());
    const QString before = SettingsStore::instance().text(kLayoutKey).value_or(QString());
    QQuickItem *input = typeIntoExactValue(QStringLiteral("heightCm"), QStringLiteral("7"));
    QVERIFY(input);
    m_app.pressKey(Qt::Key_Escape);
    QTRY_VERIFY2(!input->isVisible(), qPrintable(dialogState()));
    QVERIFY(typeIntoExactValue(QStringLiteral("heightCm"), QStringLiteral("7")));
    m_app.click(m_app.item(QStringLiteral("exactValueCancel")));
    QTRY_VERIFY2(!input->isVisible(), qPrintable(dialogState()));
    QCOMPARE(SettingsStore::instance().text(kLayoutKey).value_or(QString()), before);
    QVERIFY(!m_app.item(QStringLiteral("undoButton"))->isEnabled());

    // Opening the dialog on the default width and saving it unchanged stores what it showed.
    m_app.click(firstNamed(settingRow(QStringLiteral("widthCm")), QStringLiteral("valueBox")));
    QTRY_VERIFY(input->isVisible() && input->hasActiveFocus());
    QCOMPARE(input->property("text").toString(), QStringLiteral("8.59"));
    m_app.click(m_app.item(QStringLiteral("exactValueSave")));
    QTRY_VERIFY2(!input->isVisible(), qPrintable(dialogState()));
    QCOMPARE(storedNumber(QStringLiteral("widthCm")), 8.59);
}

void TestPrintSettingsScreen::typingReplacesTheShownValueAtOnce()
{
    // The dialog is one for every row. From its second opening on, the field keeps its focus
    // within the dialog and has the keyboard the moment the dialog shows, before its enter
    // transition ends: the new row's value must be selected by then, or a quick typist's "7"
    // lands after "5.40"; and what was typed by then must not be selected again when it ends.
    QVERIFY(openScreen());
    const QList<std::pair<QString, QString>> openings = {
        {QStringLiteral("widthCm"), QStringLiteral("8.59")}, {QStringLiteral("heightCm"), QStringLiteral("5.40")}};
    QQuickItem *input = nullptr;
    for (const auto &[field, shown] : openings) {
        m_app.click(firstNamed(settingRow(field), QStringLiteral("valueBox")));
        input = m_app.waitForItem(QStringLiteral("exactValueField"));
        QVERIFY(input);
        QTRY_VERIFY(input->isVisible() && input->hasActiveFocus());
        QCOMPARE(input->property("text").toString(), shown);
        QVERIFY2(input->property("selectedText").toString() == shown, qPrintable(field + QStringLiteral(": ") + dialogState()));
        if (field == QStringLiteral("widthCm")) {
            m_app.pressKey(Qt::Key_Escape);
            QTRY_VERIFY2(!input->isVisible(), qPrintable(dialogState()));
        }
    }
    // A key during the enter transition replaces the value, and the end of the transition keeps
    // what was typed: "7" there and ".25" after it make 7.25, not 5.40, 7 or .25.
    m_app.typeText(QStringLiteral("7"));
    QObject *dialog = objectNamed(m_app.window()->contentItem(), QStringLiteral("exactValueDialog"));
    QVERIFY(dialog);
    QTRY_VERIFY(dialog->property("opened").toBool());
    m_app.typeText(QStringLiteral(".25"));
    QCOMPARE(input->property("text").toString(), QStringLiteral("7.25"));
    m_app.pressKey(Qt::Key_Return);
    QTRY_VERIFY2(!input->isVisible(), qPrintable(dialogState()));
    QCOMPARE(storedNumber(QStringLiteral("heightCm")), 7.25);
}

void TestPrintSettingsScreen::barcodeRowsFollowTheirSwitch()
{
    QVERIFY(openScreen());
    QVERIFY(chooseSection(5));
    QQuickItem *toggle = m_app.waitForItem(QStringLiteral("switch_showBarcode"));
    QVERIFY(toggle);
    QVERIFY(!toggle->property("checked").toBool());
    // With the switch off the row does not exist at all, so the lookup without waiting gives null.
    QVERIFY(!m_app.item(QStringLiteral("settingRow_barcodeWidthCm")));

    m_app.click(toggle);
    QTRY_VERIFY(storedLayout().value(QStringLiteral("showBarcode")).toBool());
    // All four rows have to appear, and the field name serves as the failure message to tell which
    // one did not.
    for (const char *field : {"barcodeBottomCm", "barcodeLeftCm", "barcodeWidthCm", "barcodeHeightCm"})
        QVERIFY2(m_app.waitForItem(QStringLiteral("settingRow_") + QLatin1String(field)), field);
    TESSEL_VERIFY_CONTROLS_NAMED(m_app.window());
    m_app.saveScreenshot(QStringLiteral("print_settings_barcode"));

    // The membership switches come under their heading and store their flag.
    QVERIFY(chooseSection(3));
    QCOMPARE(m_app.waitForItem(QStringLiteral("switchesHeading"))->property("text").toString(),
             QStringLiteral("مكونات رقم العضوية"));
    m_app.click(m_app.waitForItem(QStringLiteral("switch_showGroupCategory")));
    // The fallback is true, so a missing field counts as still switched on and only a stored false
    // passes.
    QTRY_VERIFY(!storedLayout().value(QStringLiteral("showGroupCategory")).toBool(true));
    TESSEL_VERIFY_CONTROLS_NAMED(m_app.window());
    m_app.saveScreenshot(QStringLiteral("print_settings_membership"));
}

void TestPrintSettingsScreen::undoTakesBackADragAndADialogSave()
{
    QVERIFY(openScreen());
    QVERIFY(chooseSection(2));
    QQuickItem *undo = m_app.item(QStringLiteral("undoButton"));
    QVERIFY(!undo->isEnabled());
    const double before = storedNumber(QStringLiteral("nameFontSize"));

    dragSlider(QStringLiteral("nameFontSize"), 8, -12);
    const double dragged = storedNumber(QStringLiteral("nameFontSize"));
    QVERIFY(dragged != before);
    QTRY_VERIFY(undo->isEnabled());

    QQuickItem *input = typeIntoExactValue(QStringLiteral("nameLeftCm"), QStringLiteral("1.25"));
    QVERIFY(input);
    m_app.click(m_app.item(QStringLiteral("exactValueSave")));
    QTRY_VERIFY2(!input->isVisible(), qPrintable(dialogState()));
    QCOMPARE(storedNumber(QStringLiteral("nameLeftCm")), 1.25);

    // Ctrl+Z takes back the dialog's value, the button the whole drag; then nothing is left. A
    // window shortcut answers only in the focused window and with no modal popup over it.
    QObject *dialog = input;
    while (dialog && !dialog->inherits("QQuickDialog"))
        dialog = dialog->parent();
    QVERIFY(dialog);
    QTRY_VERIFY(!dialog->property("visible").toBool());
    m_app.window()->requestActivate();
    QTRY_COMPARE(QGuiApplication::focusWindow(), static_cast<QWindow *>(m_app.window()));
    QTRY_VERIFY(m_app.window()->activeFocusItem() != input);
    m_app.pressKey(Qt::Key_Z, Qt::ControlModifier);
    QTRY_COMPARE(storedNumber(QStringLiteral("nameLeftCm")), 0.4);
    QCOMPARE(storedNumber(QStringLiteral("nameFontSize")), dragged);
    m_app.click(undo);
    QTRY_COMPARE(storedNumber(QStringLiteral("nameFontSize")), before);
    QTRY_VERIFY(!undo->isEnabled());
    QCOMPARE(firstNamed(settingRow(QStringLiteral("nameFontSize")), QStringLiteral("valueText"))->property("text").toString(),
             QStringLiteral("14.00"));
}

void TestPrintSettingsScreen::resetRestoresTheDefaultsWithAToast()
{
    QVERIFY(openScreen());
    QVERIFY(chooseSection(4));
    QQuickItem *input = typeIntoExactValue(QStringLiteral("renewalFontSize"), QStringLiteral("18"));
    QVERIFY(input);
    m_app.pressKey(Qt::Key_Return);
    QTRY_VERIFY2(!input->isVisible(), qPrintable(dialogState()));
    QCOMPARE(storedNumber(QStringLiteral("renewalFontSize")), 18.0);

    m_app.click(m_app.item(QStringLiteral("resetButton")));
    QCOMPARE(SettingsStore::instance().text(kLayoutKey), QString::fromUtf8(PrintSettings{}.toJsonText()));
    QTRY_COMPARE(toastTitle(), QStringLiteral("تم"));
    QCOMPARE(m_app.item(QStringLiteral("toastMessage"))->property("text").toString(),
             QStringLiteral("تم إعادة الإعدادات الافتراضية"));
    // The section stays, showing the default.
    QCOMPARE(screen()->property("selectedSection").toInt(), 4);
    QCOMPARE(firstNamed(settingRow(QStringLiteral("renewalFontSize")), QStringLiteral("valueText"))->property("text").toString(),
             QStringLiteral("11.00"));
    TESSEL_VERIFY_CONTROLS_NAMED(m_app.window());
    m_app.saveScreenshot(QStringLiteral("print_settings_reset"));
    // A reset is one step to undo.
    m_app.click(m_app.item(QStringLiteral("undoButton")));
    QTRY_COMPARE(storedNumber(QStringLiteral("renewalFontSize")), 18.0);

    // Twice in a row: two toasts, and the defaults.
    QSignalSpy toasts(&ToastCenter::instance(), &ToastCenter::toastRequested);
    m_app.click(m_app.item(QStringLiteral("resetButton")));
    m_app.click(m_app.item(QStringLiteral("resetButton")));
    QTRY_COMPARE(toasts.count(), 2);
    QCOMPARE(toasts.at(1).at(1).toString(), QStringLiteral("تم إعادة الإعدادات الافتراضية"));
    QCOMPARE(SettingsStore::instance().text(kLayoutKey), QString::fromUtf8(PrintSettings{}.toJsonText()));
}

void TestPrintSettingsScreen::languageChoiceIsStored()
{
    QVERIFY(openScreen());
    QQuickItem *arabic = m_app.waitForItem(QStringLiteral("languageSegment_ar"));
    QQuickItem *english = m_app.item(QStringLiteral("languageSegment_en"));
    QVERIFY(english->property("checked").toBool());
    QVERIFY(!arabic->property("checked").toBool());

    m_app.click(arabic);
    QTRY_COMPARE(storedLayout().value(QStringLiteral("defaultLanguage")).toString(), QStringLiteral("ar"));
    // The choice must arrive in three places: the stored layout, the controller and the preview
    // item.
    QCOMPARE(controller().previewLanguage(), QStringLiteral("ar"));
    QCOMPARE(m_app.item(QStringLiteral("livePreview"))->property("language").toString(), QStringLiteral("ar"));
    QVERIFY(arabic->property("checked").toBool());
    QVERIFY(!english->property("checked").toBool());
    // Choosing the selected one again changes nothing.
    m_app.click(arabic);
    // The checked segment stays checked when clicked again; it does not toggle off.
    QVERIFY(arabic->property("checked").toBool());
    TESSEL_VERIFY_CONTROLS_NAMED(m_app.window());
    m_app.saveScreenshot(QStringLiteral("print_settings_arabic"));

    // Still chosen on the next visit.
    m_app.click(m_app.item(QStringLiteral("backButton")));
    QVERIFY(m_app.waitForRoute(QStringLiteral("/home")));
    QVERIFY(openScreen());
    QVERIFY(m_app.waitForItem(QStringLiteral("languageSegment_ar"))->property("checked").toBool());
    QCOMPARE(screen()->property("selectedSection").toInt(), 0);
}

void TestPrintSettingsScreen::previewDrawsTheCard()
{
    // The barcode is off by default, so it is switched on before the screen opens for the preview
    // to have one to draw.
    controller().updateSettings({{QStringLiteral("showBarcode"), true}});
    QVERIFY(openScreen());
    auto *preview = qobject_cast<LiveCardPreviewItem *>(m_app.item(QStringLiteral("livePreview")));
    QVERIFY(preview);
    const QRectF box = preview->cardBox();
    QCOMPARE(box.width(), 308.0);
    // The height follows from the proportions of the card: 193.66 / 308 * 8.585 cm is about 5.398
    // cm, which the height box shows as 5.40.
    QVERIFY(qAbs(box.height() - 193.66) < 0.01);

    // Card coordinates to window pixels.
    const auto pixel = [&](const QImage &frame, double x, double y) {
        // Adds the place of the card inside the item, then scales to the grabbed image, which is
        // in device pixels. At a ratio of 2 the scene point (100, 50) is read at (200, 100).
        const QPointF at = preview->mapToScene(box.topLeft() + QPointF(x, y)) * frame.devicePixelRatio();
        return frame.pixelColor(at.toPoint());
    };
    QImage frame;
    // The comma expression grabs a new frame on every try before testing it. A white pixel near
    // the top of the card shows that the preview has been painted, and that frame serves the
    // checks below.
    QTRY_VERIFY((frame = m_app.window()->grabWindow(), pixel(frame, 150, 10) == QColor(Qt::white)));
    // The photo placeholder: light grey away from its icon and word.
    QCOMPARE(pixel(frame, 215.62 + 6, 24.57 + 6), QColor(0xE0, 0xE0, 0xE0));
    // The imitation barcode: box 0.3 cm from the left, 1 cm from the bottom, 0.8 cm high; its
    // first module is empty, the next two are the bars of "1", the two after them spaces.
    const double module = previewPx(4.0) / kPreviewModuleDivisor;
    const double barsLeft = previewPx(0.3);
    const double barsMiddle = box.height() - previewPx(1.0) - previewPx(0.8) / 2;
    // The offsets 0.5, 1.5 and so on hit the middle of each module, away from the blended pixels
    // at its edges.
    QCOMPARE(pixel(frame, barsLeft + module * 0.5, barsMiddle), QColor(Qt::white));
    QCOMPARE(pixel(frame, barsLeft + module * 1.5, barsMiddle), QColor(Qt::black));
    QCOMPARE(pixel(frame, barsLeft + module * 2.5, barsMiddle), QColor(Qt::black));
    QCOMPARE(pixel(frame, barsLeft + module * 3.5, barsMiddle), QColor(Qt::white));
    TESSEL_VERIFY_CONTROLS_NAMED(m_app.window());
    m_app.saveScreenshot(QStringLiteral("print_settings_preview_sketch"));

    // The real card: the drawn sample photo replaces the grey placeholder.
    QSignalSpy rendered(preview, &LiveCardPreviewItem::realCardRendered);
    // The spy already exists at this point, so a signal sent during the click is not missed.
    m_app.click(m_app.item(QStringLiteral("realRenderingSwitch")));
    QTRY_VERIFY_WITH_TIMEOUT(rendered.count() > 0, 20000);
    QCOMPARE(preview->renderError(), QString());
    // Samples 15 by 16 points, 240 in all, inside the photo and counts the different colours. The
    // flat placeholder gives few of them, a drawn photo many. It also leaves its latest grab in
    // frame, which the barcode check then reads.
    const auto photoColours = [&] {
        frame = m_app.window()->grabWindow();
        QSet<QRgb> colours;
        for (double x = 220; x < 295; x += 5)
            for (double y = 30; y < 110; y += 5)
                colours.insert(pixel(frame, x, y).rgb());
        return colours.size();
    };
    QTRY_VERIFY_WITH_TIMEOUT(photoColours() > 8, 10000);
    // And its barcode is a real Code 128 of the sample card number, readable off the screen.
    const QRectF card(preview->mapToScene(box.topLeft()) * frame.devicePixelRatio(), box.size() * frame.devicePixelRatio());
    // Only the card is handed to the decoder, in device pixels, with the rectangle widened
    // outwards to whole pixels so that no bar is cut off at the edge.
    const QStringList decoded = BarcodeCheck::decodeBarcodes(frame.copy(card.toAlignedRect()));
    QVERIFY2(BarcodeCheck::readsAs(decoded, QStringLiteral("123456789012")), qPrintable(decoded.join(QLatin1Char(','))));
    TESSEL_VERIFY_CONTROLS_NAMED(m_app.window());
    m_app.saveScreenshot(QStringLiteral("print_settings_preview_real"));
    // init() does not touch this switch, so it is turned off again here before the next case.
    m_app.click(m_app.item(QStringLiteral("realRenderingSwitch")));
}

void TestPrintSettingsScreen::exportThenImportOnAFreshStore()
{
    controller().updateSettings({{QStringLiteral("widthCm"), 9.25},
                                 {QStringLiteral("nameFontSize"), 16.5},
                                 {QStringLiteral("showBarcode"), true},
                                 {QStringLiteral("showGroupPower"), false},
                                 {QStringLiteral("dpi"), 300}});
    controller().setLanguage(QStringLiteral("ar"));
    const QJsonObject exported = storedLayout();
    QCOMPARE(exported.size(), 29);

    QVERIFY(openScreen());
    const QString path = m_dir.filePath(QStringLiteral("shared-layout.json"));
    m_app.click(m_app.item(QStringLiteral("exportButton")));
    QVERIFY(answerFileDialog(path));
    QTRY_COMPARE(toastTitle(), QStringLiteral("تم"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(QJsonDocument::fromJson(file.readAll()).object(), exported);

    // Another desk: a fresh settings store and a restarted program.
    SettingsStore::useFile(m_dir.filePath(QStringLiteral("other-desk.ini")));
    QVERIFY(m_app.openWindowKeepingTokens());
    m_app.window()->resize(1280, 800);
    QVERIFY(m_app.waitForRoute(QStringLiteral("/home")));
    QCOMPARE(controller().settings(), PrintSettings{});
    QVERIFY(openScreen());
    m_app.click(m_app.item(QStringLiteral("importButton")));
    QVERIFY(answerFileDialog(path));
    QTRY_COMPARE(storedLayout(), exported);
    QCOMPARE(controller().previewLanguage(), QStringLiteral("ar"));
    QVERIFY(m_app.item(QStringLiteral("languageSegment_ar"))->property("checked").toBool());
    QCOMPARE(firstNamed(settingRow(QStringLiteral("widthCm")), QStringLiteral("valueText"))->property("text").toString(),
             QStringLiteral("9.25"));
    TESSEL_VERIFY_CONTROLS_NAMED(m_app.window());
    m_app.saveScreenshot(QStringLiteral("print_settings_imported"));
    // The import is one step to undo.
    m_app.click(m_app.item(QStringLiteral("undoButton")));
    QTRY_COMPARE(storedLayout(), QJsonDocument::fromJson(PrintSettings{}.toJsonText()).object());
}

void TestPrintSettingsScreen::brokenImportChangesNothing_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("named"); // a part of the reason shown
    // The width of 9.5 is valid in itself but must not be taken either: one bad field refuses the
    // whole file.
    QTest::newRow("fractional dpi") << QByteArray(R"({"widthCm": 9.5, "dpi": 600.5})") << QStringLiteral("dpi");
    // Of the right kinds, but a card no editor could make: 60 x 60 cm at 1200 dpi.
    QTest::newRow("a 60 cm card") << QByteArray(R"({"widthCm": 60, "heightCm": 60, "dpi": 1200, "showBarcode": true})")
                                  << QStringLiteral("عرض الكرت (widthCm) هي 60 سم، وهي خارج المدى المسموح 5.0 - 15.0 سم");
}

// Imports each bad file over a layout that differs from the defaults, and expects the red toast
// with the reason, an unchanged store and no undo step.
void TestPrintSettingsScreen::brokenImportChangesNothing()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, named);
    // Set before the screen opens, so it gives the import something to damage without giving this
    // visit anything to undo.
    controller().updateSettings({{QStringLiteral("photoWidthCm"), 3.0}});
    QVERIFY(openScreen());
    // The toast of an earlier row has gone, so the one read below is this import's.
    QTRY_VERIFY_WITH_TIMEOUT(!m_app.item(QStringLiteral("toast")) || !m_app.item(QStringLiteral("toast"))->isVisible(), 10000);
    const QString before = SettingsStore::instance().text(kLayoutKey).value_or(QString());

    const QString path = m_dir.filePath(QStringLiteral("broken-layout.json"));
    QFile file(path);
    // Both rows write to the same path, so the old content is cut off first.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
    // Closing writes out the buffered bytes before the import reads the file.
    file.close();

    m_app.click(m_app.item(QStringLiteral("importButton")));
    QVERIFY(answerFileDialog(path));
    QTRY_COMPARE(toastTitle(), QStringLiteral("تعذّر الاستيراد"));
    QCOMPARE(m_app.item(QStringLiteral("toast"))->property("color").value<QColor>(), QColor(0xC6, 0x28, 0x28));
    // The reason is that of this file (not, say, of a file that could not be opened).
    const QString reason = readLayoutFile(path).error;
    // The expected reason comes from parsing the same file directly, so the toast is compared with
    // the reader's own text, and the row's fragment shows that it names the right field.
    QVERIFY2(reason.contains(named), qPrintable(reason));
    QCOMPARE(m_app.item(QStringLiteral("toastMessage"))->property("text").toString(), reason);
    QCOMPARE(SettingsStore::instance().text(kLayoutKey).value_or(QString()), before);
    // Still the default, although the first row's file holds a width within the range.
    QCOMPARE(controller().settings().widthCm, 8.585);
    QVERIFY(!m_app.item(QStringLiteral("undoButton"))->isEnabled());
    TESSEL_VERIFY_CONTROLS_NAMED(m_app.window());
    m_app.saveScreenshot(QStringLiteral("print_settings_import_refused"));
}

void TestPrintSettingsScreen::everyControlIsNamedAndReachable()
{
    controller().updateSettings({{QStringLiteral("showBarcode"), true}});
    QVERIFY(openScreen());
    // A toast is the overlay's business, not the screen's: wait until the last one has faded out.
    QTRY_VERIFY_WITH_TIMEOUT(!m_app.item(QStringLiteral("toast")) || !m_app.item(QStringLiteral("toast"))->isVisible(), 10000);
    // Every section, and the exact-value dialog over the screen.
    for (int section = 0; section < 7; ++section) {
        QVERIFY(chooseSection(section));
        TESSEL_VERIFY_CONTROLS_NAMED(m_app.window());
    }
    m_app.click(firstNamed(settingRow(QStringLiteral("dpi")), QStringLiteral("valueBox")));
    QQuickItem *input = m_app.waitForItem(QStringLiteral("exactValueField"));
    QTRY_VERIFY(input && input->hasActiveFocus());
    TESSEL_VERIFY_CONTROLS_NAMED(m_app.window());
    QCOMPARE(AccessibilityCheck::accessibleName(input), QStringLiteral("القيمة (dpi)"));
    m_app.pressKey(Qt::Key_Escape);
    QTRY_VERIFY2(!input->isVisible(), qPrintable(dialogState()));

    // The keyboard: Tab reaches the rail's sections, Enter opens one.
    QVERIFY(chooseSection(0));
    QQuickItem *photos = m_app.item(QStringLiteral("sectionDestination1"));
    photos->forceActiveFocus(Qt::TabFocusReason);
    m_app.pressKey(Qt::Key_Tab);
    QQuickItem *names = m_app.item(QStringLiteral("sectionDestination2"));
    QTRY_VERIFY(names->hasActiveFocus());
    m_app.pressKey(Qt::Key_Return);
    QTRY_COMPARE(screen()->property("selectedSection").toInt(), 2);
    QCOMPARE(AccessibilityCheck::accessibleName(names), QStringLiteral("الاسم"));
    // The slider takes arrow keys, each press one stored stop.
    QQuickItem *slider = settingRow(QStringLiteral("nameTopCm"))->property("slider").value<QQuickItem *>();
    slider->forceActiveFocus(Qt::TabFocusReason);
    QCOMPARE(AccessibilityCheck::accessibleName(slider), QStringLiteral("المسافة من الأعلى"));
    const double before = storedNumber(QStringLiteral("nameTopCm"));
    m_app.pressKey(Qt::Key_Left);
    QTRY_VERIFY(qAbs(storedNumber(QStringLiteral("nameTopCm")) - before) > 0.04);
    m_app.saveScreenshot(QStringLiteral("print_settings_keyboard"));
}

// The technician's copy: reached with Tab from the reset button and pressed with Space, it puts the
// diagnostics on the clipboard (the reader port stored, the log's last lines) and says so.
void TestPrintSettingsScreen::copiesTheDiagnosticsByKeyboard()
{
    // A port written beforehand gives the diagnostics a known value to report.
    SettingsStore::instance().setText(QStringLiteral("card_reader_port"), QStringLiteral("/dev/ttyUSB7"));
    QVERIFY(openScreen());
    // Emptied first, so any text found later was put there by this copy.
    QGuiApplication::clipboard()->clear();
    QSignalSpy toasts(&ToastCenter::instance(), &ToastCenter::toastRequested);
    QQuickItem *button = m_app.item(QStringLiteral("copyDiagnosticsButton"));
    QVERIFY(button);
    QCOMPARE(AccessibilityCheck::accessibleName(button), QStringLiteral("نسخ معلومات التشخيص"));
    m_app.item(QStringLiteral("resetButton"))->forceActiveFocus(Qt::TabFocusReason);
    m_app.pressKey(Qt::Key_Tab);
    QTRY_VERIFY(button->hasActiveFocus());
    // The version the stand-in publishes has been heard, and a line is logged just before.
    auto *version = ServiceRegistry::instance().find<VersionCheckController>();
    QVERIFY(version);
    // The published version arrives from the server in its own time. It is awaited before the
    // copy, because the copied text is later searched for it.
    QTRY_VERIFY_WITH_TIMEOUT(!version->latestVersion().isEmpty(), 15000);
    // The current time in milliseconds makes the line unique, so an older line in the log cannot
    // be taken for it.
    const QString marker = QStringLiteral("before the copy ") + QString::number(QDateTime::currentMSecsSinceEpoch());
    // Without noquote() the text would be logged in quotation marks, and the search for the
    // category followed directly by the marker would fail.
    qCInfo(lcApp).noquote() << marker;
    m_app.pressKey(Qt::Key_Space);

    QTRY_VERIFY(!QGuiApplication::clipboard()->text().isEmpty());
    const QString copied = QGuiApplication::clipboard()->text();
    QVERIFY2(copied.contains(QStringLiteral("Card reader port: /dev/ttyUSB7")), qPrintable(copied));
    QVERIFY2(copied.contains(QStringLiteral("Server's published version: ") + version->latestVersion()), qPrintable(copied));
    QVERIFY2(copied.contains(QStringLiteral("info tessel.app: ") + marker), qPrintable(copied));
    // Exactly one request: a single key press must not copy or report twice.
    QTRY_COMPARE(toasts.count(), 1);
    QCOMPARE(toasts.at(0).at(1).toString(), QStringLiteral("تم نسخ معلومات التشخيص"));
    QTRY_COMPARE(toastTitle(), QStringLiteral("تم"));
    m_app.saveScreenshot(QStringLiteral("print_settings_diagnostics_copied"));
    // init() resets the layout but not this key, so the port is removed here.
    SettingsStore::instance().remove(QStringLiteral("card_reader_port"));
}

// The environment is prepared before the application object exists, since Qt reads much of it
// while constructing that object. QApplication is needed because the file dialog is a widget. The
// exit code is the result of qExec, which is zero when no case failed.
int main(int argc, char *argv[])
{
    prepareScreenTestEnvironment();
    QApplication application(argc, argv);
    TestPrintSettingsScreen test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_print_settings_screen.moc"
