// Undo of the layout editor's changes (a drag is one step, the card language goes with the
// record), and the layout shared as a file: exported, imported into a fresh settings store with
// the same 29 values, and broken files that change nothing and say why in a red toast.
#include "controllers/print_settings_controller.h"
#include "core/storage/settings_store.h"
#include "framework/toast_center.h"
#include "support/stored_layout.h"
#include "support/toasts_asked.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

namespace {

// Creates or overwrites the file whole. The QFile closes when the function returns, so the bytes
// are flushed before a test hands the path to importLayout(). A failing QVERIFY marks the test as
// failed but returns only from this helper, so the calling test still runs on.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace

class TestLayoutUndo : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this before every test function and again before every data row. The
    // incremented number gives each of them a settings file that does not exist yet, so a
    // controller built afterwards starts from the defaults. exportThenImportIntoFreshStore() also
    // calls it halfway to switch to a second, empty store.
    void init()
    {
        QVERIFY(m_dir.isValid());
        SettingsStore::useFile(m_dir.filePath(QStringLiteral("settings-%1.ini").arg(++m_run)));
    }

    // Each row is a small script that undo() plays step by step: "w=" sets the card width, "lang="
    // sets the language, and the other words call one controller method each. The remaining
    // columns describe the state after the last step. The default state is width 8.585 and
    // language "en".
    void undo_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<double>("width");
        QTest::addColumn<QString>("previewLanguage");
        QTest::addColumn<QString>("storedLanguage");
        QTest::addColumn<bool>("canUndo");

        QTest::newRow("single change undone") << QStringList{"w=9", "undo"} << 8.585 << "en" << "en" << false;
        QTest::newRow("drag is one step") << QStringList{"begin", "w=9", "w=9.5", "w=10", "end", "undo"} << 8.585 << "en" << "en" << false;
        // The history holds two steps here, 8.585 to 10 for the drag and 10 to 12 for the save.
        // One undo therefore lands on 10 and leaves the drag's step to undo, which the next row
        // then takes back.
        QTest::newRow("drag then dialog save, undo once") << QStringList{"begin", "w=9", "w=10", "end", "w=12", "undo"} << 10.0 << "en" << "en" << true;
        QTest::newRow("drag then dialog save, undo twice") << QStringList{"begin", "w=9", "w=10", "end", "w=12", "undo", "undo"} << 8.585 << "en" << "en" << false;
        QTest::newRow("more undo than steps") << QStringList{"w=9", "undo", "undo", "undo"} << 8.585 << "en" << "en" << false;
        QTest::newRow("language goes back with its record") << QStringList{"lang=ar", "undo"} << 8.585 << "en" << "en" << false;
        // Reset keeps the language in use but stores "en"; undo brings the stored "ar" back.
        QTest::newRow("reset") << QStringList{"lang=ar", "w=9", "reset"} << 8.585 << "ar" << "en" << true;
        // Three steps are recorded: language, width and reset. The undo takes back only the reset,
        // so width 9 and "ar" return and two steps remain.
        QTest::newRow("reset undone") << QStringList{"lang=ar", "w=9", "reset", "undo"} << 9.0 << "ar" << "ar" << true;
        QTest::newRow("everything undone") << QStringList{"lang=ar", "w=9", "reset", "undo", "undo", "undo"} << 8.585 << "en" << "en" << false;
        // A group is judged by its net result: the width passes through 9 but ends where it began,
        // so there is nothing to undo.
        QTest::newRow("drag back to the start adds no step") << QStringList{"begin", "w=9", "w=8.585", "end"} << 8.585 << "en" << "en" << false;
        QTest::newRow("same value adds no step") << QStringList{"w=8.585"} << 8.585 << "en" << "en" << false;
        // The undo takes back what the open drag has changed so far, and the late "end" must not
        // record another step, or canUndo would be true at the finish.
        QTest::newRow("undo inside a drag whose end never came") << QStringList{"begin", "w=9", "undo", "end"} << 8.585 << "en" << "en" << false;
        // Only the outermost end closes the group. If the inner end closed it, w=10 would be a
        // step of its own and the undo would stop at 9.
        QTest::newRow("nested grouping counts once") << QStringList{"begin", "begin", "w=9", "end", "w=10", "end", "undo"} << 8.585 << "en" << "en" << false;
        // An end without a begin must leave the grouping state alone: the two widths that follow
        // are still separate steps, so one undo gives 9 and one step is left.
        QTest::newRow("stray end ignored") << QStringList{"end", "w=9", "w=10", "undo"} << 9.0 << "en" << "en" << true;
        // Clearing drops the steps but not the settings: the undo after it finds nothing and the
        // width stays 9.
        QTest::newRow("a new visit starts clean") << QStringList{"w=9", "clear", "undo"} << 9.0 << "en" << "en" << false;
    }

    void undo()
    {
        QFETCH(QStringList, steps);
        QFETCH(double, width);
        QFETCH(QString, previewLanguage);
        QFETCH(QString, storedLanguage);
        QFETCH(bool, canUndo);

        PrintSettingsController controller(SettingsStore::instance(), ToastCenter::instance());
        controller.onInit();
        QVERIFY(!controller.canUndo());
        // Attached after onInit(), so that only signals caused by the scripted steps are counted.
        QSignalSpy canUndoChanged(&controller, &PrintSettingsController::canUndoChanged);
        bool could = false;
        int expectedSignals = 0;
        for (const QString &step : steps) {
            if (step == "begin")
                controller.beginChange();
            else if (step == "end")
                controller.endChange();
            else if (step == "undo")
                controller.undo();
            else if (step == "reset")
                controller.resetToDefaults();
            else if (step == "clear")
                controller.clearUndoHistory();
            else if (step.startsWith("w="))
                controller.updateSettings({{"widthCm", step.mid(2).toDouble()}});
            else if (step.startsWith("lang="))
                controller.setLanguage(step.mid(5));
            // Counts the steps after which canUndo() reads differently than before; the signal
            // must have fired exactly that often. For "w=9, undo, undo, undo" the value goes
            // false, true, false, so two signals are expected and the surplus undos must be
            // silent. A signal sent without a change of value would fail the comparison below.
            if (controller.canUndo() != could) {
                could = controller.canUndo();
                ++expectedSignals;
            }
        }
        QCOMPARE(controller.settings().widthCm, width);
        QCOMPARE(controller.previewLanguage(), previewLanguage);
        QCOMPARE(controller.settings().defaultLanguage, storedLanguage);
        QCOMPARE(controller.canUndo(), canUndo);
        QCOMPARE(canUndoChanged.size(), expectedSignals);
        // What undo restores is stored, like every other change.
        if (!storedLayoutText().isEmpty()) {
            // A script that never caused a write leaves no stored text, and for it the checks of
            // the values in memory have to do.
            QCOMPARE(storedLayout().value("widthCm").toDouble(), width);
            QCOMPARE(storedLayout().value("defaultLanguage").toString(), storedLanguage);
        }
    }

    // A drag's many steps all reach the store; undo takes back the whole drag in one go.
    void dragStoresEveryStepAndUndoesAsOne()
    {
        PrintSettingsController controller(SettingsStore::instance(), ToastCenter::instance());
        controller.onInit();
        QSignalSpy changed(&controller, &PrintSettingsController::settingsChanged);
        controller.beginChange();
        for (int k = 1; k <= 20; ++k) {
            controller.updateSettings({{"photoTopCm", 0.65 + k * 0.05}});
            // Checked while the group is still open: grouping may delay the undo step but not the
            // storing, so a session that ends in mid-drag keeps the last position.
            QCOMPARE(storedLayout().value("photoTopCm").toDouble(), 0.65 + k * 0.05);
        }
        controller.endChange();
        // Counted after endChange(), which shows that closing the group sends no settingsChanged
        // of its own.
        QCOMPARE(changed.size(), 20);
        controller.undo();
        QCOMPARE(controller.settings(), PrintSettings{});
        // Undo writes the default record out in full instead of removing the key. It also sends
        // one signal for the whole drag, which makes 21 with the 20 updates.
        QCOMPARE(storedLayoutText(), QString::fromUtf8(PrintSettings{}.toJsonText()));
        QCOMPARE(changed.size(), 21);
    }

    // Carries a layout from one controller through a file to another, then undoes the import. The
    // text is compared as well as the values, so a key that is lost, renamed or moved on the way
    // shows up.
    void exportThenImportIntoFreshStore()
    {
        // Every one of the 29 values differs from its default, the font family included.
        PrintSettings custom;
        custom.widthCm = 9.1;
        custom.heightCm = 6.2;
        custom.photoTopCm = 0.7;
        custom.photoRightCm = 0.8;
        custom.photoWidthCm = 2.3;
        custom.photoHeightCm = 2.7;
        custom.nameTopCm = 1.85;
        custom.nameLeftCm = 0.45;
        custom.nameWidthCm = 4.25;
        custom.nameFontSize = 15.5;
        custom.groupTopCm = 3.15;
        custom.groupLeftCm = 0.55;
        custom.groupWidthCm = 4.4;
        custom.groupFontSize = 9.75;
        custom.renewalBottomCm = 0.35;
        custom.renewalLeftCm = 0.6;
        custom.renewalFontSize = 10.5;
        custom.barcodeBottomCm = 1.05;
        custom.barcodeLeftCm = 0.35;
        custom.barcodeWidthCm = 4.6;
        custom.barcodeHeightCm = 0.95;
        custom.showBarcode = true;
        custom.showGroupDefault = false;
        custom.showGroupCategory = false;
        custom.showGroupMembership = false;
        custom.showGroupPower = false;
        custom.defaultLanguage = "ar";
        custom.fontFamily = "Tessel Sans";
        custom.dpi = 300;
        const QJsonObject defaults = PrintSettings{}.toJson();
        const QJsonObject customJson = custom.toJson();
        // Guards the test data itself. A value equal to its default would look correctly imported
        // even if export or import had dropped its key, so a newly added setting must also get a
        // non-default value above.
        for (auto it = defaults.begin(); it != defaults.end(); ++it)
            QVERIFY2(customJson.value(it.key()) != it.value(), qPrintable(it.key()));

        // Seeded straight into the store before desk1 exists, so onInit() has to load it and the
        // export starts from a loaded layout, not an edited one.
        SettingsStore::instance().setText(kLayoutKey, QString::fromUtf8(custom.toJsonText()));
        PrintSettingsController desk1(SettingsStore::instance(), ToastCenter::instance());
        desk1.onInit();
        QCOMPARE(desk1.settings(), custom);

        QSignalSpy toastSpy(&ToastCenter::instance(), &ToastCenter::toastRequested);
        const QString path = m_dir.filePath("shared layout.json");
        QVERIFY(desk1.exportLayout(QUrl::fromLocalFile(path)));
        QCOMPARE(toastsOf(toastSpy).size(), 1);
        QCOMPARE(toastsOf(toastSpy)[0].kind, ToastCenter::Kind::Success);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        QCOMPARE(keysInTextOrder(text).size(), 29);
        // Key order is compared on the raw text because a QJsonObject sorts its keys and would
        // hide a difference.
        QCOMPARE(keysInTextOrder(text), keysInTextOrder(QString::fromUtf8(PrintSettings{}.toJsonText())));

        // Another desk: its own, empty settings store.
        init();
        PrintSettingsController desk2(SettingsStore::instance(), ToastCenter::instance());
        desk2.onInit();
        // Empties the history first, so that the canUndo() check further down can only be
        // satisfied by the import.
        desk2.clearUndoHistory();
        QCOMPARE(desk2.settings(), PrintSettings{});
        QVERIFY(desk2.importLayout(QUrl::fromLocalFile(path)));
        QCOMPARE(desk2.settings(), custom);
        QCOMPARE(desk2.previewLanguage(), QStringLiteral("ar"));
        QCOMPARE(storedLayout(), customJson);
        QCOMPARE(storedLayoutText(), QString::fromUtf8(custom.toJsonText()));
        // The spy has been running since before the export, so its list also holds that toast; the
        // import's is the last one.
        QCOMPARE(toastsOf(toastSpy).last().kind, ToastCenter::Kind::Success);

        // The import is one step of this visit.
        QVERIFY(desk2.canUndo());
        desk2.undo();
        QCOMPARE(desk2.settings(), PrintSettings{});
        QCOMPARE(desk2.previewLanguage(), QStringLiteral("en"));
        QCOMPARE(storedLayoutText(), QString::fromUtf8(PrintSettings{}.toJsonText()));
    }

    // The rows run from files that cannot be opened, through text that is not a JSON object, to
    // objects with no known key or with a value of the wrong type. Each expects its own reason, so
    // a refusal for another cause fails too.
    void brokenImport_data()
    {
        QTest::addColumn<QByteArray>("content"); // "<missing>" for no file at all
        QTest::addColumn<QString>("reason");     // a part of the toast's message

        QTest::newRow("no file") << QByteArray("<missing>") << "تعذّر فتح الملف";
        QTest::newRow("empty file") << QByteArray("") << "ليس نص JSON صالحاً";
        QTest::newRow("not json") << QByteArray("{widthCm: 9") << "ليس نص JSON صالحاً";
        // The explicit length of 11 keeps the three trailing zero bytes; without it the byte array
        // would end at the first of them, after 8 bytes.
        QTest::newRow("binary") << QByteArray("\x89PNG\r\n\x1a\n\0\0\0", 11) << "ليس نص JSON صالحاً";
        QTest::newRow("a list") << QByteArray("[1, 2]") << "لا يحوي كائن تخطيط";
        QTest::newRow("some other json object") << QByteArray(R"({"colour": "red", "size": 3})") << "لا يحوي أياً من قيم تخطيط الكرت";
        QTest::newRow("empty object") << QByteArray("{}") << "لا يحوي أياً من قيم تخطيط الكرت";
        // The height is valid, yet it must not be taken over: one value of the wrong type refuses
        // the whole file.
        QTest::newRow("width as text") << QByteArray(R"({"widthCm": "9", "heightCm": 6})") << "«widthCm»";
        QTest::newRow("fractional dpi") << QByteArray(R"({"widthCm": 9, "dpi": 600.5})") << "«dpi»";
        // Ten billion is a whole number but exceeds 2147483647, the largest 32-bit int, so it must
        // be refused before any narrowing could turn it into a different number.
        QTest::newRow("dpi beyond an int") << QByteArray(R"({"dpi": 10000000000})") << "«dpi»";
        QTest::newRow("switch as number") << QByteArray(R"({"showBarcode": 1})") << "«showBarcode»";
        QTest::newRow("language as number") << QByteArray(R"({"defaultLanguage": 1})") << "«defaultLanguage»";
        // The padding alone is 1048576 bytes and the text around it adds 25 more. The result is
        // valid JSON with a known key, so size is the only ground for refusal.
        QTest::newRow("over a mebibyte") << QByteArray(R"({"widthCm": 9, "pad": ")") + QByteArray(1024 * 1024, 'x') + "\"}" << "أكبر من أن يكون ملف تخطيط";
    }

    void brokenImport()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, reason);
        checkImportRefused(content, reason);
    }

    // A partial layout file is a layout: the keys it holds, defaults for the rest.
    void partialImport()
    {
        PrintSettingsController controller(SettingsStore::instance(), ToastCenter::instance());
        controller.onInit();
        const QString path = m_dir.filePath("partial.json");
        // A null counts as an absent key, so dpi keeps its default, and the unknown "note" is
        // ignored because a known key is present.
        writeFile(path, R"({"widthCm": 9, "dpi": null, "note": "from desk 3"})");
        QVERIFY(controller.importLayout(QUrl::fromLocalFile(path)));
        PrintSettings expected;
        expected.widthCm = 9;
        QCOMPARE(controller.settings(), expected);
    }

    // A layout from another desk, or written by hand, with a value the editor could never have
    // set: refused whole, with the setting and its range named, and nothing stored changes.
    void outOfRangeImportRefusedWhole_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("reason");

        // The dpi of 1200 is the upper end of its range and so allowed; the message has to name
        // the width, 60 against a maximum of 15.
        QTest::newRow("a 60 x 60 cm card at 1200 dpi")
            << QByteArray(R"({"widthCm": 60, "heightCm": 60, "dpi": 1200, "showBarcode": true})")
            << "قيمة عرض الكرت (widthCm) هي 60 سم، وهي خارج المدى المسموح 5.0 - 15.0 سم";
        QTest::newRow("name far to the left")
            << QByteArray(R"({"nameLeftCm": -1e30})") << "مسافة الاسم من اليسار (nameLeftCm) هي -1e+30 سم";
        QTest::newRow("name far to the right")
            << QByteArray(R"({"nameLeftCm": 100000})") << "مسافة الاسم من اليسار (nameLeftCm) هي 100000 سم";
        QTest::newRow("dpi 2400") << QByteArray(R"({"dpi": 2400})") << "دقة الطباعة (dpi) هي 2400 dpi، وهي خارج المدى المسموح 150 - 1200 dpi";
        // 9 and 12 are acceptable, but 0.05 lies below the smallest barcode height, so the good
        // values are refused along with it.
        QTest::newRow("one bad value among good ones")
            << QByteArray(R"({"widthCm": 9, "nameFontSize": 12, "barcodeHeightCm": 0.05})") << "ارتفاع الباركود (barcodeHeightCm)";
        QTest::newRow("a font size of 0") << QByteArray(R"({"groupFontSize": 0})") << "6.0 - 20.0 نقطة";
    }

    void outOfRangeImportRefusedWhole()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, reason);
        checkImportRefused(content, reason);
    }

    // Every end of every range is a value the editor can set, so a layout made of them imports.
    void importAtTheEndsOfTheRanges()
    {
        PrintSettingsController controller(SettingsStore::instance(), ToastCenter::instance());
        controller.onInit();
        const QString path = m_dir.filePath("ends.json");
        // Mixes lower ends, such as height 3 and dpi 150, with upper ends, such as width 15 and
        // group size 20. The limits must therefore be inclusive on both sides.
        writeFile(path, R"({"widthCm": 15, "heightCm": 3, "nameFontSize": 8, "groupFontSize": 20, "barcodeHeightCm": 0.1,
                             "barcodeWidthCm": 8, "renewalBottomCm": 0, "dpi": 150})");
        QVERIFY(controller.importLayout(QUrl::fromLocalFile(path)));
        QCOMPARE(controller.settings().widthCm, 15.0);
        QCOMPARE(controller.settings().dpi, 150);
    }

    // A pipe named like a layout file: opening it for reading would wait for a writer for ever,
    // on the interface thread. Refused at once, and nothing changes.
    void namedPipeIsNoLayout()
    {
        const QString pipe = m_dir.filePath(QStringLiteral("desk.json"));
        // Mode 0600 lets the owner read and write, so the refusal below comes from the kind of
        // file and not from missing permission. A regression would hang the test here instead of
        // failing it, since no writer ever opens the pipe.
        QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
        PrintSettingsController controller(SettingsStore::instance(), ToastCenter::instance());
        controller.onInit();
        QSignalSpy toastSpy(&ToastCenter::instance(), &ToastCenter::toastRequested);
        QVERIFY(!controller.importLayout(QUrl::fromLocalFile(pipe)));
        QCOMPARE(controller.settings(), PrintSettings{});
        const QList<Toast> shown = toastsOf(toastSpy);
        QCOMPARE(shown.size(), 1);
        QVERIFY2(shown[0].message.contains(QStringLiteral("ليس ملفًا عاديًا")), qPrintable(shown[0].message));
        // A device that opens at once but never runs out of bytes: reading it to the end would not
        // return. It must be refused too, with one more toast.
        QVERIFY(!controller.importLayout(QUrl::fromLocalFile(QStringLiteral("/dev/zero"))));
        QCOMPARE(toastsOf(toastSpy).size(), 2);
    }

    // A settings store that cannot be written (here its file's place is taken by a folder, which
    // stops root as well as anyone): the import and the editor's changes say so in red instead of
    // looking stored, and once it can be written again the next change is stored.
    void unwritableStoreIsSaid()
    {
        // Takes a second run number, because this test needs to know the store's path in order to
        // block it and later read it back.
        const QString file = m_dir.filePath(QStringLiteral("locked-%1.ini").arg(++m_run));
        SettingsStore::useFile(file);
        PrintSettingsController controller(SettingsStore::instance(), ToastCenter::instance());
        controller.onInit();
        const QString layoutPath = m_dir.filePath("good.json");
        writeFile(layoutPath, R"({"widthCm": 9.5, "defaultLanguage": "ar"})");
        // Puts a folder where the settings file belongs. This comes after onInit(), and it works
        // only while nothing has been written to that path, since mkpath() fails on an existing
        // file.
        QVERIFY(QDir().mkpath(file));

        QSignalSpy toastSpy(&ToastCenter::instance(), &ToastCenter::toastRequested);
        // Must be announced before the call that logs the warning. Qt Test fails the test if an
        // announced message never arrives, so this also checks that the failed write is logged.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("print settings could not be stored")));
        QVERIFY(!controller.importLayout(QUrl::fromLocalFile(layoutPath)));
        // Applied for this session, but not said to be stored.
        QCOMPARE(controller.settings().widthCm, 9.5);
        QList<Toast> shown = toastsOf(toastSpy);
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].kind, ToastCenter::Kind::Failure);
        QVERIFY2(shown[0].message.contains(QStringLiteral("تعذّر حفظ إعدادات الطباعة")), qPrintable(shown[0].message));

        // An editor change: the same red toast; a drag says it once, when it ends.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("print settings could not be stored")));
        controller.updateSettings({{"nameFontSize", 12.0}});
        QCOMPARE(toastsOf(toastSpy).size(), 2);
        controller.beginChange();
        for (int k = 1; k <= 5; ++k)
            controller.updateSettings({{"photoTopCm", 0.65 + k * 0.05}});
        // Five failed writes inside the open group have added no toast; the count rises to 3 only
        // with endChange().
        QCOMPARE(toastsOf(toastSpy).size(), 2);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("print settings could not be stored")));
        controller.endChange();
        shown = toastsOf(toastSpy);
        QCOMPARE(shown.size(), 3);
        QCOMPARE(shown[2].kind, ToastCenter::Kind::Failure);

        // The folder goes: the store can be written again, and the next change is stored.
        QVERIFY(QDir(file).removeRecursively());
        controller.updateSettings({{"nameFontSize", 13.0}});
        // A successful write is silent, so the count stays at 3.
        QCOMPARE(toastsOf(toastSpy).size(), 3);
        QSettings onDisk(file, QSettings::IniFormat);
        const QJsonObject written = QJsonDocument::fromJson(onDisk.value(kLayoutKey).toString().toUtf8()).object();
        QCOMPARE(written.value("nameFontSize").toDouble(), 13.0);
        // The width came from the import that could not be stored. It reaches the disk now because
        // a change writes the whole record, not just the value that was edited.
        QCOMPARE(written.value("widthCm").toDouble(), 9.5);
    }

    // Two targets that cannot be written: a path in a folder that does not exist, and a web
    // address, which names no local file. Each attempt returns false and shows one red toast.
    void exportFailure()
    {
        PrintSettingsController controller(SettingsStore::instance(), ToastCenter::instance());
        controller.onInit();
        QSignalSpy toastSpy(&ToastCenter::instance(), &ToastCenter::toastRequested);
        QVERIFY(!controller.exportLayout(QUrl::fromLocalFile(m_dir.filePath("no such folder/layout.json"))));
        QVERIFY(!controller.exportLayout(QUrl("https://example.org/layout.json")));
        const QList<Toast> shown = toastsOf(toastSpy);
        QCOMPARE(shown.size(), 2);
        QCOMPARE(shown[0].kind, ToastCenter::Kind::Failure);
        QCOMPARE(shown[0].title, QStringLiteral("تعذّر التصدير"));
        // The export must not create the missing folder on its own.
        QVERIFY(!QFile::exists(m_dir.filePath("no such folder")));
    }

private:
    // A layout file holding `content` ("<missing>": no file at all), imported into an editor with
    // one change made, is refused with one failure toast naming `reason`; the settings, the stored
    // layout, the preview language and the undo history stay as they were.
    void checkImportRefused(const QByteArray &content, const QString &reason)
    {
        PrintSettingsController controller(SettingsStore::instance(), ToastCenter::instance());
        controller.onInit();
        controller.updateSettings({{"nameFontSize", 16.0}});
        const PrintSettings before = controller.settings();
        const QString storedBefore = storedLayoutText();
        QVERIFY(controller.canUndo());

        const QString path = m_dir.filePath(QStringLiteral("refused-%1.json").arg(m_run));
        if (content != "<missing>")
            writeFile(path, content);
        QSignalSpy changed(&controller, &PrintSettingsController::settingsChanged);
        QSignalSpy language(&controller, &PrintSettingsController::previewLanguageChanged);
        QSignalSpy toastSpy(&ToastCenter::instance(), &ToastCenter::toastRequested);

        QVERIFY(!controller.importLayout(QUrl::fromLocalFile(path)));
        QCOMPARE(controller.settings(), before);
        QCOMPARE(storedLayoutText(), storedBefore);
        QCOMPARE(changed.size(), 0);
        QCOMPARE(language.size(), 0);
        const QList<Toast> shown = toastsOf(toastSpy);
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].kind, ToastCenter::Kind::Failure);
        QCOMPARE(shown[0].title, QStringLiteral("تعذّر الاستيراد"));
        QVERIFY2(shown[0].message.contains(reason), qPrintable(shown[0].message));
        // The undo history is that of before: one undo gives back the default size.
        controller.undo();
        QCOMPARE(controller.settings().nameFontSize, 14.0);
        QVERIFY(!controller.canUndo());
    }

    // Shared by all tests of the run and deleted with its contents at the end, so file names
    // inside it have to be distinct between tests.
    QTemporaryDir m_dir;
    int m_run = 0;
};

// Runs with a QCoreApplication only, so these tests need no display.
QTEST_GUILESS_MAIN(TestLayoutUndo)
#include "test_layout_undo.moc"
