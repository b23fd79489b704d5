// The card layout record and its controller: strict loading from the settings store, the stored
// form, field updates, language and reset.
#include "controllers/print_settings_controller.h"
#include "core/storage/settings_store.h"
#include "framework/toast_center.h"
#include "core/utils/parse_error.h"
#include "data/models/print_settings_model.h"
#include "support/stored_layout.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The field names in the order the stored text must have them. A parsed QJsonObject sorts its
// keys, so the order can be checked only on the raw text; a field added, dropped or moved in the
// stored form needs the same change here.
const QStringList kStoredKeys = {
    "widthCm", "heightCm", "photoTopCm", "photoRightCm", "photoWidthCm", "photoHeightCm", "nameTopCm",
    "nameLeftCm", "nameWidthCm", "nameFontSize", "groupTopCm", "groupLeftCm", "groupWidthCm", "groupFontSize",
    "renewalBottomCm", "renewalLeftCm", "renewalFontSize", "barcodeBottomCm", "barcodeLeftCm", "barcodeWidthCm",
    "barcodeHeightCm", "showBarcode", "showGroupDefault", "showGroupCategory", "showGroupMembership",
    "showGroupPower", "defaultLanguage", "fontFamily", "dpi"};

} // namespace

// The tests go from the plain record to the controller: defaults and JSON form first, then what
// parsing accepts, then loading, updating, switching language and resetting against a real
// settings store. The record tests use PrintSettings alone, while the controller tests call
// onInit() before anything else, since that is where the stored text is read.
class TestPrintSettings : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this before each test function and also before each data row, so no row sees
    // what an earlier one stored.
    void init()
    {
        QVERIFY(m_dir.isValid());
        // The counter gives each run its own file name, settings-1.ini, then settings-2.ini and so
        // on. The store has to be pointed at the file before a test asks for its instance.
        SettingsStore::useFile(m_dir.filePath(QStringLiteral("settings-%1.ini").arg(++m_run)));
    }

    void defaultsAndStoredForm()
    {
        const PrintSettings s;
        QCOMPARE(s.widthCm, 8.585);
        QCOMPARE(s.heightCm, 5.398);
        QCOMPARE(s.dpi, 600);
        QCOMPARE(s.fontFamily, QStringLiteral("Gill Sans"));
        QCOMPARE(s.boldFontPath(), QStringLiteral("assets/fonts/Gill-Sans/GillSans-Bold.ttf"));
        QCOMPARE(s.mediumFontPath(), QStringLiteral("assets/fonts/Gill-Sans/GillSans-Medium.ttf"));

        const QString text = QString::fromUtf8(s.toJsonText());
        QCOMPARE(keysInTextOrder(text), kStoredKeys);
        const QJsonObject object = QJsonDocument::fromJson(text.toUtf8()).object();
        // The text and the object form must agree on every value, not just on the key names
        // checked above.
        QCOMPARE(object, s.toJson());
        QVERIFY(object.value("dpi").isDouble());
        QVERIFY(object.value("showBarcode").isBool());
        QVERIFY(object.value("defaultLanguage").isString());
        // The font paths come from methods and are not part of the stored form.
        QVERIFY(!object.contains("boldFontPath"));
    }

    // The changed values are chosen to be easily lost on the way: a width with seven decimals,
    // switches set to true and to false, and a font name whose quotes must be escaped in JSON.
    void roundTripOfChangedRecord()
    {
        PrintSettings s;
        s.widthCm = 9.1234567;
        s.nameFontSize = 16;
        s.showBarcode = true;
        s.showGroupPower = false;
        s.defaultLanguage = QStringLiteral("ar");
        s.fontFamily = QStringLiteral("Tessel \"Sans\"");
        s.dpi = 300;
        const PrintSettings back = PrintSettings::fromJson(QJsonDocument::fromJson(s.toJsonText()).object());
        QCOMPARE(back, s);
    }

    // A missing, null or unknown key is tolerated, but a value of the wrong kind makes the whole
    // parse throw. JSON has a single number type, so 9 is a valid real, while dpi must also be
    // whole.
    void parseKinds_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("ok");
        QTest::newRow("integer for a real") << QByteArray(R"({"widthCm": 9})") << true;
        QTest::newRow("null gives default") << QByteArray(R"({"widthCm": null, "showBarcode": null})") << true;
        QTest::newRow("unknown key ignored") << QByteArray(R"({"colour": "red"})") << true;
        QTest::newRow("dpi fractional") << QByteArray(R"({"dpi": 600.5})") << false;
        QTest::newRow("dpi as text") << QByteArray(R"({"dpi": "600"})") << false;
        QTest::newRow("real as text") << QByteArray(R"({"heightCm": "5.4"})") << false;
        QTest::newRow("switch as number") << QByteArray(R"({"showBarcode": 1})") << false;
        QTest::newRow("language as number") << QByteArray(R"({"defaultLanguage": 1})") << false;
        QTest::newRow("font family as list") << QByteArray(R"({"fontFamily": []})") << false;
    }

    void parseKinds()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, ok);
        const QJsonObject object = QJsonDocument::fromJson(json).object();
        if (ok) {
            const PrintSettings s = PrintSettings::fromJson(object);
            // Only the row with the number 9 takes this branch. In the null row the key is present
            // but is not a number, so it falls through to the default of 8.585, as does the row
            // with only an unknown key.
            if (object.contains("widthCm") && object.value("widthCm").isDouble())
                QCOMPARE(s.widthCm, 9.0);
            else
                QCOMPARE(s.widthCm, 8.585);
        } else {
            QVERIFY_THROWS_EXCEPTION(ParseError, (void)PrintSettings::fromJson(object));
        }
    }

    void load_data()
    {
        QTest::addColumn<QString>("stored"); // "-" for an empty store
        QTest::addColumn<double>("widthCm");
        QTest::addColumn<int>("dpi");
        QTest::addColumn<QString>("language");

        QTest::newRow("empty store") << "-" << 8.585 << 600 << "en";
        QTest::newRow("missing dpi") << R"({"widthCm": 9.5, "nameFontSize": 12})" << 9.5 << 600 << "en";
        QTest::newRow("integer width") << R"({"widthCm": 9})" << 9.0 << 600 << "en";
        // One bad field discards the whole record: the valid width of 7 and the Arabic language
        // are dropped together with the dpi of 600.5, leaving 8.585, 600 and "en".
        QTest::newRow("fractional dpi fails all") << R"({"widthCm": 7, "dpi": 600.5, "defaultLanguage": "ar"})"
                                                  << 8.585 << 600 << "en";
        QTest::newRow("arabic card") << R"({"defaultLanguage": "ar", "dpi": 300})" << 8.585 << 300 << "ar";
        QTest::newRow("not json") << "{widthCm: 9" << 8.585 << 600 << "en";
        QTest::newRow("json but no object") << "[1, 2]" << 8.585 << 600 << "en";
    }

    void load()
    {
        QFETCH(QString, stored);
        QFETCH(double, widthCm);
        QFETCH(int, dpi);
        QFETCH(QString, language);
        // For "-" nothing is written, so the store later reports no text at all (nullopt), which
        // differs from an empty text.
        if (stored != "-")
            SettingsStore::instance().setText(kLayoutKey, stored);

        PrintSettingsController controller(SettingsStore::instance(), ToastCenter::instance());
        controller.onInit();
        QCOMPARE(controller.settings().widthCm, widthCm);
        QCOMPARE(controller.settings().dpi, dpi);
        QCOMPARE(controller.previewLanguage(), language);
        // Loading never writes: a bad stored text stays as it was until the next change.
        QCOMPARE(SettingsStore::instance().text(kLayoutKey), stored == "-" ? std::nullopt : std::optional<QString>(stored));
        // Only the "missing dpi" row has this key; it shows that the fields present are kept while
        // the absent one takes its default.
        if (stored.contains("nameFontSize"))
            QCOMPARE(controller.settings().nameFontSize, 12.0);
    }

    void updateOneFieldStoresWholeRecord()
    {
        PrintSettingsController controller(SettingsStore::instance(), ToastCenter::instance());
        controller.onInit();
        QVERIFY(controller.fontsLoaded());
        // Kept to show at the end that a change of font size leaves the same renderer in place.
        const auto renderer = controller.renderer();
        QSignalSpy changed(&controller, &PrintSettingsController::settingsChanged);

        controller.updateSettings({{"nameFontSize", 16}});
        QCOMPARE(changed.size(), 1);
        PrintSettings expected;
        expected.nameFontSize = 16;
        QCOMPARE(controller.settings(), expected);
        const QString text = SettingsStore::instance().text(kLayoutKey).value_or(QString());
        QCOMPARE(keysInTextOrder(text), kStoredKeys);
        QCOMPARE(storedLayout(), expected.toJson());
        QCOMPARE(controller.renderer(), renderer);
    }

    void updateSeveralFieldsAndRefuseWrongKinds()
    {
        PrintSettingsController controller(SettingsStore::instance(), ToastCenter::instance());
        controller.onInit();
        // Unlike loading, an update judges each field by itself: the four good values are applied
        // although the other four are refused. The 0 for showGroupPower is telling because the
        // default is true, so converting it to a switch would show as false.
        controller.updateSettings({{"widthCm", 9}, {"showBarcode", true}, {"dpi", 300}, {"barcodeHeightCm", 1.25},
                                   // not editable here, or of the wrong kind: left alone
                                   {"defaultLanguage", "ar"}, {"fontFamily", "Arial"}, {"heightCm", "6"},
                                   {"showGroupPower", 0}});
        const PrintSettings &s = controller.settings();
        QCOMPARE(s.widthCm, 9.0);
        QCOMPARE(s.showBarcode, true);
        QCOMPARE(s.dpi, 300);
        QCOMPARE(s.barcodeHeightCm, 1.25);
        QCOMPARE(s.defaultLanguage, QStringLiteral("en"));
        QCOMPARE(s.fontFamily, QStringLiteral("Gill Sans"));
        QCOMPARE(s.heightCm, 5.398);
        QCOMPARE(s.showGroupPower, true);

        // 600.5 is neither cut to 600 nor rounded; the 300 from the previous update stays in the
        // record and in the store.
        controller.updateSettings({{"dpi", 600.5}});
        QCOMPARE(controller.settings().dpi, 300);
        QCOMPARE(storedLayout().value("dpi").toInt(), 300);
    }

    // The inner block destroys the first controller before the second is created, so the language
    // can reach the second only through the store.
    void languageIsStoredAndUsedAtNextStart()
    {
        {
            PrintSettingsController controller(SettingsStore::instance(), ToastCenter::instance());
            controller.onInit();
            QSignalSpy language(&controller, &PrintSettingsController::previewLanguageChanged);
            controller.setLanguage(QStringLiteral("ar"));
            QCOMPARE(language.size(), 1);
            QCOMPARE(controller.previewLanguage(), QStringLiteral("ar"));
            QCOMPARE(storedLayout().value("defaultLanguage").toString(), QStringLiteral("ar"));
        }
        PrintSettingsController next(SettingsStore::instance(), ToastCenter::instance());
        next.onInit();
        QCOMPARE(next.previewLanguage(), QStringLiteral("ar"));
    }

    void resetStoresDefaultsAndKeepsLanguage()
    {
        SettingsStore::instance().setText(kLayoutKey, R"({"widthCm": 9, "defaultLanguage": "ar", "showBarcode": true})");
        PrintSettingsController controller(SettingsStore::instance(), ToastCenter::instance());
        controller.onInit();
        QCOMPARE(controller.previewLanguage(), QStringLiteral("ar"));
        QSignalSpy changed(&controller, &PrintSettingsController::settingsChanged);

        // The reset puts "en" into the record and the store, yet the preview of this controller
        // stays Arabic. The two languages therefore differ until the next setLanguage() or a new
        // controller reads the store.
        controller.resetToDefaults();
        QCOMPARE(changed.size(), 1);
        QCOMPARE(controller.settings(), PrintSettings{});
        QCOMPARE(SettingsStore::instance().text(kLayoutKey), QString::fromUtf8(PrintSettings{}.toJsonText()));
        QCOMPARE(storedLayout().value("defaultLanguage").toString(), QStringLiteral("en"));
        QCOMPARE(controller.previewLanguage(), QStringLiteral("ar"));
        QVERIFY(controller.fontsLoaded());
    }

private:
    // Holds the settings files of all runs and deletes them when the test object is destroyed.
    QTemporaryDir m_dir;
    int m_run = 0;
};

// Runs with a QCoreApplication and no GUI application, so the font loading checked above has to
// work without one.
QTEST_GUILESS_MAIN(TestPrintSettings)
#include "test_print_settings.moc"
