// The layout editor's rows as the screen binds to them: every slider row's range, stops and shown
// value; the exact-value field's filter, range line, messages and rounding; and the row model of a
// section following the layout (the barcode rows under their switch, the switches' heading).
#include "controllers/layout_editor_row_model.h"
#include "controllers/print_settings_controller.h"
#include "core/storage/settings_store.h"
#include "framework/toast_center.h"
#include "printing/layout_editor_rows.h"

#include <QMetaProperty>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Writes one setting by its property name, so the data rows can name a field as text. An unknown
// name gives index -1 and an invalid property, whose write returns false and fails the check. A
// failed QVERIFY here returns from this helper alone; the calling test runs on.
void setField(PrintSettings &settings, const QString &field, double value)
{
    const QMetaObject &meta = PrintSettings::staticMetaObject;
    QVERIFY(meta.property(meta.indexOfProperty(field.toLatin1())).writeOnGadget(&settings, value));
}

} // namespace

// Most data-driven tests ask twice: first the free functions that take a row and a number or text,
// then LayoutEditorRowModel, which must give the screen the same answer. Each data row runs its
// test function afresh with its own model and settings, so the order of the rows doesn't matter.
class TestPrintSettingsScreenLogic : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sliderRows_data()
    {
        // The range, the number of divisions and the step are tied together: step = (max - min) /
        // divisions. For the width that is (15 - 5) / 200 = 0.05, for the barcode height (3.0 -
        // 0.1) / 58 = 0.05 and for the resolution (1200 - 150) / 1000 = 1.05. A change to one of
        // them in a row has to be matched in the others.
        QTest::addColumn<int>("section");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("unit");
        QTest::addColumn<double>("min");
        QTest::addColumn<double>("max");
        QTest::addColumn<int>("divisions");
        QTest::addColumn<double>("step");
        QTest::addColumn<double>("stored");
        QTest::addColumn<QString>("shown");

        const QString cm = "سم", pt = "نقطة";
        // The stored 8.585 has three decimals but is shown with two, so text and stored value
        // differ here. The slider still sits at 8.585.
        QTest::newRow("width") << 0 << "widthCm" << "العرض" << cm << 5.0 << 15.0 << 200 << 0.05 << 8.585 << "8.59";
        QTest::newRow("height") << 0 << "heightCm" << "الارتفاع" << cm << 3.0 << 10.0 << 140 << 0.05 << 5.398 << "5.40";
        QTest::newRow("photo top") << 1 << "photoTopCm" << "المسافة من الأعلى" << cm << 0.0 << 5.0 << 100 << 0.05 << 0.65 << "0.65";
        QTest::newRow("photo right") << 1 << "photoRightCm" << "المسافة من اليمين" << cm << 0.0 << 5.0 << 100 << 0.05 << 0.66 << "0.66";
        QTest::newRow("photo width") << 1 << "photoWidthCm" << "العرض" << cm << 1.0 << 5.0 << 80 << 0.05 << 2.22 << "2.22";
        QTest::newRow("photo height") << 1 << "photoHeightCm" << "الارتفاع" << cm << 1.0 << 5.0 << 80 << 0.05 << 2.46 << "2.46";
        QTest::newRow("name top") << 2 << "nameTopCm" << "المسافة من الأعلى" << cm << 0.0 << 5.0 << 100 << 0.05 << 1.7 << "1.70";
        QTest::newRow("name left") << 2 << "nameLeftCm" << "المسافة من اليسار" << cm << 0.0 << 5.0 << 100 << 0.05 << 0.4 << "0.40";
        QTest::newRow("name width") << 2 << "nameWidthCm" << "العرض" << cm << 1.0 << 6.0 << 100 << 0.05 << 4.0 << "4.00";
        QTest::newRow("name size") << 2 << "nameFontSize" << "حجم الخط" << pt << 8.0 << 24.0 << 320 << 0.05 << 14.0 << "14.00";
        QTest::newRow("group top") << 3 << "groupTopCm" << "المسافة من الأعلى" << cm << 0.0 << 5.0 << 100 << 0.05 << 3.0 << "3.00";
        QTest::newRow("group left") << 3 << "groupLeftCm" << "المسافة من اليسار" << cm << 0.0 << 5.0 << 100 << 0.05 << 0.5 << "0.50";
        QTest::newRow("group width") << 3 << "groupWidthCm" << "العرض" << cm << 1.0 << 6.0 << 100 << 0.05 << 4.0 << "4.00";
        QTest::newRow("group size") << 3 << "groupFontSize" << "حجم الخط" << pt << 6.0 << 20.0 << 280 << 0.05 << 10.0 << "10.00";
        QTest::newRow("renewal bottom") << 4 << "renewalBottomCm" << "المسافة من الأسفل" << cm << 0.0 << 3.0 << 60 << 0.05 << 0.3 << "0.30";
        QTest::newRow("renewal left") << 4 << "renewalLeftCm" << "المسافة من اليسار" << cm << 0.0 << 5.0 << 100 << 0.05 << 0.5 << "0.50";
        QTest::newRow("renewal size") << 4 << "renewalFontSize" << "حجم الخط" << pt << 6.0 << 20.0 << 280 << 0.05 << 11.0 << "11.00";
        QTest::newRow("barcode bottom") << 5 << "barcodeBottomCm" << "المسافة من الأسفل" << cm << 0.0 << 3.0 << 60 << 0.05 << 1.0 << "1.00";
        QTest::newRow("barcode left") << 5 << "barcodeLeftCm" << "المسافة من اليسار" << cm << 0.0 << 5.0 << 100 << 0.05 << 0.3 << "0.30";
        QTest::newRow("barcode width") << 5 << "barcodeWidthCm" << "العرض" << cm << 1.0 << 8.0 << 140 << 0.05 << 4.0 << "4.00";
        QTest::newRow("barcode height") << 5 << "barcodeHeightCm" << "الارتفاع" << cm << 0.1 << 3.0 << 58 << 0.05 << 0.8 << "0.80";
        QTest::newRow("dpi") << 6 << "dpi" << "DPI" << "dpi" << 150.0 << 1200.0 << 1000 << 1.05 << 600.0 << "600";
        // A layout stored out of range shows its value unchanged; the slider stops at the end.
        QTest::newRow("stored wider than max") << 0 << "widthCm" << "العرض" << cm << 5.0 << 15.0 << 200 << 0.05 << 20.0 << "20.00";
        // Here too text and slider part ways: the text is the stored 0.00, while the slider rests
        // at its lower end, 0.1.
        QTest::newRow("stored below min") << 5 << "barcodeHeightCm" << "الارتفاع" << cm << 0.1 << 3.0 << 58 << 0.05 << 0.0 << "0.00";
        QTest::newRow("two decimals round half") << 2 << "nameFontSize" << "حجم الخط" << pt << 8.0 << 24.0 << 320 << 0.05 << 12.345 << "12.35";
        // 1.005 is stored a hair below, so it shows 1.00, not 1.01.
        QTest::newRow("rounded from the binary value") << 2 << "nameWidthCm" << "العرض" << cm << 1.0 << 6.0 << 100 << 0.05 << 1.005 << "1.00";
        // A whole-number row shows no decimals. 161 isn't a stop itself (the nearest is 160.5),
        // yet the slider is placed at 161.
        QTest::newRow("dpi fraction dropped") << 6 << "dpi" << "DPI" << "dpi" << 150.0 << 1200.0 << 1000 << 1.05 << 161.0 << "161";
    }

    void sliderRows()
    {
        QFETCH(int, section);
        QFETCH(QString, field);
        QFETCH(QString, label);
        QFETCH(QString, unit);
        QFETCH(double, min);
        QFETCH(double, max);
        QFETCH(int, divisions);
        QFETCH(double, step);
        QFETCH(double, stored);
        QFETCH(QString, shown);

        // The lookup by field name gives something that can be empty, so it is checked before the
        // first dereference.
        const auto row = layoutSettingRow(field);
        QVERIFY(row);
        QCOMPARE(row->section, section);
        QCOMPARE(row->label, label);
        QCOMPARE(row->unit, unit);
        QCOMPARE(row->min, min);
        QCOMPARE(row->max, max);
        QCOMPARE(row->divisions(), divisions);
        // The step is a quotient of doubles and needn't equal the written decimal bit for bit,
        // hence the tolerance.
        QVERIFY(qAbs(row->step() - step) < 1e-12);
        // The resolution is the one row of the table that holds whole numbers; this flag picks its
        // number format below and its stored type in the later tests.
        QCOMPARE(row->isInteger, field == "dpi");
        QCOMPARE(formatSettingValue(stored, row->isInteger), shown);
        // The position is the stored value clamped to the range and not snapped to a stop: 8.585
        // stays 8.585, 20.0 becomes 15.0. Opening the screen therefore doesn't move a value that
        // lies between two stops.
        QCOMPARE(sliderPosition(*row, stored), std::clamp(stored, min, max));

        // The same through the model the screen repeats over.
        PrintSettings settings;
        setField(settings, field, stored);
        LayoutEditorRowModel model;
        model.setSection(section);
        model.setSettings(settings);
        // The row is looked up by its field, because its place in the section depends on the
        // switches around it. -1 stands for not found.
        int index = -1;
        for (int i = 0; i < model.rowCount(); ++i) {
            if (model.data(model.index(i), LayoutEditorRowModel::FieldRole).toString() == field)
                index = i;
        }
        // Barcode fields take a longer way: the first search must miss them, since default
        // settings have the barcode off. Turning it on and handing the settings over again makes
        // the model build the rows, and the second search must find the field.
        if (field.startsWith("barcode")) {
            QCOMPARE(index, -1); // hidden while the barcode is off
            settings.showBarcode = true;
            model.setSettings(settings);
            for (int i = 0; i < model.rowCount(); ++i) {
                if (model.data(model.index(i), LayoutEditorRowModel::FieldRole).toString() == field)
                    index = i;
            }
        }
        // Stops the test before an index of -1 reaches the role checks below.
        QVERIFY(index >= 0);
        const QModelIndex at = model.index(index);
        QCOMPARE(model.data(at, LayoutEditorRowModel::KindRole).toString(), QStringLiteral("setting"));
        QCOMPARE(model.data(at, LayoutEditorRowModel::LabelRole).toString(), label);
        QCOMPARE(model.data(at, LayoutEditorRowModel::DivisionsRole).toInt(), divisions);
        QCOMPARE(model.data(at, LayoutEditorRowModel::ValueTextRole).toString(), shown);
        // The model must keep text and position apart as well: for a stored width of 20.0 the text
        // role says 20.00 and this role says 15.0.
        QCOMPARE(model.data(at, LayoutEditorRowModel::SliderPositionRole).toDouble(), std::clamp(stored, min, max));
    }

    // What a slider position stores: the nearest stop, whole for the resolution.
    void sliderValues_data()
    {
        // The expected value is a QVariant because its type is part of the expectation: int for
        // the resolution, double for the centimetre fields.
        QTest::addColumn<QString>("field");
        QTest::addColumn<double>("position");
        QTest::addColumn<QVariant>("stored");

        QTest::newRow("dpi first stop") << "dpi" << 150.0 << QVariant(150);
        // Stop 10 lies at 150 + 10 × 1.05 = 160.5, and the half is rounded up.
        QTest::newRow("dpi tenth stop 160.5 stores 161") << "dpi" << 160.5 << QVariant(161);
        // (160 - 150) / 1.05 is about 9.52, so stop 10 is nearest; the position goes to 160.5
        // first and is rounded to 161 after that. Rounding 160 directly would give a value the
        // slider cannot reach.
        QTest::newRow("dpi 160 snaps to 160.5") << "dpi" << 160.0 << QVariant(161);
        QTest::newRow("dpi ninth stop 159.45") << "dpi" << 159.45 << QVariant(159);
        QTest::newRow("dpi last stop") << "dpi" << 1200.0 << QVariant(1200);
        // 450 / 1.05 is about 428.57, which goes to stop 429 at 600.45 and is stored as 600. The
        // common value 600 thus survives a touch of the slider.
        QTest::newRow("dpi 600 (stop 428.57)") << "dpi" << 600.0 << QVariant(600);
        QTest::newRow("width stop") << "widthCm" << 8.6 << QVariant(8.6);
        // (8.61 - 5) / 0.05 = 72.2, so stop 72 is taken: 5 + 72 × 0.05 = 8.6.
        QTest::newRow("width between stops") << "widthCm" << 8.61 << QVariant(8.6);
        // A position beyond the end is held at the last stop and not carried on by the step.
        QTest::newRow("width past max") << "widthCm" << 16.0 << QVariant(15.0);
        QTest::newRow("barcode height min") << "barcodeHeightCm" << 0.1 << QVariant(0.1);
        QTest::newRow("barcode height last") << "barcodeHeightCm" << 3.0 << QVariant(3.0);
    }

    void sliderValues()
    {
        QFETCH(QString, field);
        QFETCH(double, position);
        QFETCH(QVariant, stored);
        const auto row = layoutSettingRow(field);
        QVERIFY(row);
        // Two stages as in the screen: sliderValue snaps and rounds the position, then
        // settingChange wraps the number in a map under the field's name.
        const QVariantMap change = settingChange(*row, sliderValue(*row, position));
        // The map must hold this one key and nothing else, so that applying it leaves the other
        // settings alone.
        QCOMPARE(change.keys(), QStringList{field});
        const QVariant value = change.value(field);
        // Whole numbers are compared exactly and must arrive as int, not as a double that happens
        // to be whole. The other fields are sums of a minimum and many small steps, so they get a
        // small tolerance.
        if (stored.typeId() == QMetaType::Int) {
            QCOMPARE(value.typeId(), QMetaType::Int);
            QCOMPARE(value.toInt(), stored.toInt());
        } else {
            QVERIFY2(qAbs(value.toDouble() - stored.toDouble()) < 1e-9, qPrintable(value.toString()));
        }
    }

    // Every DPI stop is 150 + k × 1.05, rounded; 160 is not among them.
    void dpiStops()
    {
        const auto row = layoutSettingRow("dpi");
        QSet<int> reachable;
        // The upper bound is included: 1000 divisions have 1001 stops, and the last one is 150 +
        // 1000 × 1.05 = 1200.
        for (int k = 0; k <= row->divisions(); ++k) {
            const double stop = sliderStop(*row, k);
            QVERIFY(qAbs(stop - (150 + k * 1.05)) < 1e-9);
            // A position that is already a stop must snap to itself before rounding. Neighbouring
            // stops are more than 1 apart, so no two give the same whole number, but some whole
            // numbers are skipped: stop 9 gives 159 and stop 10 gives 161.
            reachable.insert(int(sliderValue(*row, stop)));
        }
        QVERIFY(reachable.contains(161));
        QVERIFY(!reachable.contains(160));
        QVERIFY(reachable.contains(150) && reachable.contains(1200));
    }

    void exactValue_data()
    {
        // Each row follows one typed text through the filter and then the check. Rows with an
        // error carry 0.0 as value; it is a filler that isn't compared.
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("kept");     // what the field holds after typing
        QTest::addColumn<QString>("error");    // "" when saved
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("rangeLine");

        const QString width = "المدى: 5.0 - 15.0";
        const QString dpi = "المدى: 150 - 1200";
        QTest::newRow("width as shown") << "widthCm" << "8.59" << "8.59" << "" << 8.59 << width;
        QTest::newRow("width max accepted") << "widthCm" << "15" << "15" << "" << 15.0 << width;
        QTest::newRow("width min accepted") << "widthCm" << "5" << "5" << "" << 5.0 << width;
        // The filter removes single characters and keeps the rest in order, so the digits on both
        // sides of the letter join up.
        QTest::newRow("letters dropped") << "widthCm" << "12a.5" << "12.5" << "" << 12.5 << width;
        QTest::newRow("trailing point") << "widthCm" << "9." << "9." << "" << 9.0 << width;
        QTest::newRow("leading point") << "photoTopCm" << ".5" << ".5" << "" << 0.5 << "المدى: 0.0 - 5.0";
        QTest::newRow("above max") << "widthCm" << "15.01" << "15.01" << "القيمة خارج المدى المسموح" << 0.0 << width;
        QTest::newRow("below min") << "widthCm" << "4.99" << "4.99" << "القيمة خارج المدى المسموح" << 0.0 << width;
        // The filter lets any number of points through; it is the check that refuses the text as
        // not a number.
        QTest::newRow("two points") << "widthCm" << "1.2.3" << "1.2.3" << "قيمة غير صالحة" << 0.0 << width;
        QTest::newRow("point alone") << "widthCm" << "." << "." << "قيمة غير صالحة" << 0.0 << width;
        QTest::newRow("empty") << "widthCm" << "" << "" << "الرجاء إدخال قيمة" << 0.0 << width;
        // The filter leaves nothing, so the message is the one for an empty field and not the one
        // for an invalid number.
        QTest::newRow("only letters leave it empty") << "widthCm" << "abc" << "" << "الرجاء إدخال قيمة" << 0.0 << width;
        // The minus is dropped before the check sees it, so -7 is saved as 7 and not refused as
        // below the range.
        QTest::newRow("minus and spaces dropped") << "widthCm" << " -7 " << "7" << "" << 7.0 << width;
        // Only the digits 0 to 9 count; digits of another script are removed like letters.
        QTest::newRow("arabic-indic digits dropped") << "widthCm" << "٧" << "" << "الرجاء إدخال قيمة" << 0.0 << width;
        QTest::newRow("barcode height range") << "barcodeHeightCm" << "0.1" << "0.1" << "" << 0.1 << "المدى: 0.1 - 3.0";
        QTest::newRow("dpi whole") << "dpi" << "160" << "160" << "" << 160.0 << dpi;
        QTest::newRow("dpi rounds half up") << "dpi" << "600.5" << "600.5" << "" << 601.0 << dpi;
        QTest::newRow("dpi rounds down") << "dpi" << "600.4" << "600.4" << "" << 600.0 << dpi;
        QTest::newRow("dpi max") << "dpi" << "1200" << "1200" << "" << 1200.0 << dpi;
        // 149.6 would round to 150, which is allowed, but the range is tested on the typed number
        // first. Swapping the two steps would accept it.
        QTest::newRow("dpi below range before rounding") << "dpi" << "149.6" << "149.6" << "القيمة خارج المدى المسموح" << 0.0 << dpi;
        QTest::newRow("font size range") << "nameFontSize" << "24" << "24" << "" << 24.0 << "المدى: 8.0 - 24.0";
    }

    void exactValue()
    {
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(QString, kept);
        QFETCH(QString, error);
        QFETCH(double, value);
        QFETCH(QString, rangeLine);

        const auto row = layoutSettingRow(field);
        QVERIFY(row);
        // The range line follows the kind of row: one decimal for the measured fields, none for
        // the resolution.
        QCOMPARE(exactValueRangeLine(*row), rangeLine);
        // The check is given the filtered text and never the raw one, in the same order as typing
        // and then saving in the dialog.
        const QString text = filterExactValueInput(typed);
        QCOMPARE(text, kept);
        const ExactValueCheck check = checkExactValue(text, *row);
        QCOMPARE(check.error, error);
        // A value and an error exclude each other: an empty error means there is a value to read.
        // That is why the value is dereferenced only after ok().
        QCOMPARE(check.ok(), error.isEmpty());
        if (check.ok())
            QCOMPARE(*check.value, value);

        // The model answers the screen the same way, with the change ready for updateSettings.
        LayoutEditorRowModel model;
        model.setSection(row->section);
        PrintSettings settings;
        // The barcode rows exist only with this switch on. The search below ends when it meets the
        // field, so the row has to be there for every field in the table.
        settings.showBarcode = true;
        model.setSettings(settings);
        int index = 0;
        while (model.data(model.index(index), LayoutEditorRowModel::FieldRole).toString() != field)
            ++index;
        QCOMPARE(model.data(model.index(index), LayoutEditorRowModel::RangeTextRole).toString(), rangeLine);
        const QVariantMap answer = model.exactValueCheck(index, text);
        QCOMPARE(answer.value("ok").toBool(), error.isEmpty());
        QCOMPARE(answer.value("error").toString(), error);
        // The change is looked into only for an accepted text. Its type matters as in the slider
        // test: 600.5 typed for the resolution must arrive as the int 601.
        if (error.isEmpty()) {
            const QVariant stored = answer.value("change").toMap().value(field);
            QCOMPARE(stored.typeId(), field == "dpi" ? QMetaType::Int : QMetaType::Double);
            QCOMPARE(stored.toDouble(), value);
        }
        // The dialog's two-part form says the same.
        QCOMPARE(model.exactValueError(index, text), error);
        // Compared for refused texts too, so both ways of asking must also agree on what they hand
        // back when there is nothing to save.
        QCOMPARE(model.exactValueChange(index, text), answer.value("change").toMap());
    }

    void dialogTexts()
    {
        // The title is completed with the row's label and the field label with its unit, so the
        // three units in use are each tried once.
        const auto width = layoutSettingRow("widthCm");
        QCOMPARE(exactValueDialogTitle(*width), QStringLiteral("إدخال دقيق - العرض"));
        QCOMPARE(exactValueFieldLabel(*width), QStringLiteral("القيمة (سم)"));
        QCOMPARE(exactValueFieldLabel(*layoutSettingRow("nameFontSize")), QStringLiteral("القيمة (نقطة)"));
        QCOMPARE(exactValueFieldLabel(*layoutSettingRow("dpi")), QStringLiteral("القيمة (dpi)"));
    }

    // Opening the dialog on the default width and saving it unchanged stores 8.59.
    void savingTheShownWidthStoresIt()
    {
        // Declared first and so destroyed last: the directory outlives the controller and the
        // model that work on the file in it.
        QTemporaryDir dir;
        // Has to come before the controller is given the store, so that the test reads and writes
        // the temporary file.
        SettingsStore::useFile(dir.filePath("settings.ini"));
        PrintSettingsController controller(SettingsStore::instance(), ToastCenter::instance());
        // Called by hand, since no registry starts this controller here.
        controller.onInit();
        LayoutEditorRowModel model;
        // No section is chosen, so this relies on a new model starting at section 0, where row 0
        // is the width.
        model.setSettings(controller.settings());
        const QString shown = model.data(model.index(0), LayoutEditorRowModel::ValueTextRole).toString();
        QCOMPARE(shown, QStringLiteral("8.59"));
        const QVariantMap answer = model.exactValueCheck(0, shown);
        QVERIFY(answer.value("ok").toBool());
        controller.updateSettings(answer.value("change").toMap());
        QCOMPARE(controller.settings().widthCm, 8.59);
        // The comma after the number is part of the check: it shows that the text ends at 8.59, so
        // a longer fraction such as 8.5900001 would not match.
        QVERIFY(SettingsStore::instance().text("print_settings")->contains("\"widthCm\":8.59,"));
    }

    void sectionsAndSwitches()
    {
        const QVariantList sections = LayoutEditorRowModel::sections();
        QCOMPARE(sections.size(), 7);
        QCOMPARE(sections[0].toMap().value("railTitle").toString(), QStringLiteral("الأبعاد"));
        QCOMPARE(sections[0].toMap().value("header").toString(), QStringLiteral("أبعاد الكرت"));
        QCOMPARE(sections[4].toMap().value("header").toString(), QStringLiteral("تاريخ التجديد"));
        QCOMPARE(sections[6].toMap().value("subtitle").toString(), QStringLiteral("اختر دقة الطباعة المناسبة"));

        LayoutEditorRowModel model;
        // The group section mixes both kinds of row: four sliders followed by four switches.
        model.setSection(3);
        QCOMPARE(model.rowCount(), 8);
        QStringList kinds, labels, headings;
        for (int i = 0; i < model.rowCount(); ++i) {
            kinds << model.data(model.index(i), LayoutEditorRowModel::KindRole).toString();
            labels << model.data(model.index(i), LayoutEditorRowModel::LabelRole).toString();
            headings << model.data(model.index(i), LayoutEditorRowModel::HeadingRole).toString();
        }
        QCOMPARE(kinds, QStringList({"setting", "setting", "setting", "setting", "switch", "switch", "switch", "switch"}));
        // Skips the four slider rows, whose labels are covered by the slider table.
        QCOMPARE(labels.mid(4), QStringList({"المجموعة الافتراضية", "الفئة", "العضوية", "الولوية"}));
        // The heading belongs to the first switch alone, so the screen can draw it from the row's
        // data and it appears once above the block.
        QCOMPARE(headings, QStringList({"", "", "", "", "مكونات رقم العضوية", "", "", ""}));
        // Rows are counted from the top of the section, sliders included: row 5 is the second
        // switch.
        QCOMPARE(model.switchChange(5, false), QVariantMap({{"showGroupCategory", false}}));
        // Row 0 is a slider. Asking it for a switch change gives an empty map, which changes
        // nothing.
        QVERIFY(model.switchChange(0, false).isEmpty());
        QCOMPARE(model.data(model.index(7), LayoutEditorRowModel::ValueRole).toBool(), true);

        // One past the last section: the model goes empty, and choosing a valid section afterwards
        // fills it again.
        model.setSection(7);
        QCOMPARE(model.rowCount(), 0);
        model.setSection(6);
        QCOMPARE(model.rowCount(), 1);
        QCOMPARE(model.data(model.index(0), LayoutEditorRowModel::IsIntegerRole).toBool(), true);
    }

    // With the barcode off its section shows only the switch; on, the four rows appear at once,
    // added under the switch so the switch's own delegate is kept.
    void barcodeRowsFollowTheSwitch()
    {
        LayoutEditorRowModel model;
        model.setSection(5);
        QCOMPARE(model.rowCount(), 1);
        QCOMPARE(model.data(model.index(0), LayoutEditorRowModel::LabelRole).toString(), QStringLiteral("إظهار الباركود"));
        QCOMPARE(model.data(model.index(0), LayoutEditorRowModel::ValueRole).toBool(), false);

        // The spies are attached after setSection, so they count just the signals that come from
        // setSettings.
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        PrintSettings on;
        on.showBarcode = true;
        model.setSettings(on);
        QCOMPARE(model.rowCount(), 5);
        // The four rows must come in one insertion. The signal's arguments are parent, first and
        // last, so entries 1 and 2 say that rows 1 to 4 were added below the switch.
        QCOMPARE(inserted.size(), 1);
        QCOMPARE(inserted[0][1].toInt(), 1);
        QCOMPARE(inserted[0][2].toInt(), 4);
        // A reset would make the view rebuild all its delegates, among them the switch the user
        // has just toggled.
        QCOMPARE(reset.size(), 0);
        QCOMPARE(model.data(model.index(0), LayoutEditorRowModel::ValueRole).toBool(), true);
        QCOMPARE(model.data(model.index(4), LayoutEditorRowModel::FieldRole).toString(), QStringLiteral("barcodeHeightCm"));

        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        // Default settings have the barcode off again; the four rows must leave in one removal,
        // just as they came.
        model.setSettings(PrintSettings{});
        QCOMPARE(model.rowCount(), 1);
        QCOMPARE(removed.size(), 1);
    }
};

// Runs with a QCoreApplication and no window system: the model is tested without loading a screen.
QTEST_GUILESS_MAIN(TestPrintSettingsScreenLogic)
#include "test_print_settings_screen_logic.moc"
