/*
 * Describes the card layout editor as fixed tables and does the number and text work for its rows,
 * keeping no editable state of its own. Rows name a PrintSettings field as a string, and reading
 * goes through Qt's meta-object instead of one getter per field. A slider position is held to the
 * range, turned into a fraction of it and snapped to a stop; typed text is filtered, then parsed
 * and checked against the same range. settingChange turns a resulting number into a one-entry map
 * keyed by the field.
 */
#include "printing/layout_editor_rows.h"

#include <QLocale>
#include <QMetaProperty>

#include <algorithm>
#include <cmath>

namespace {

QVariant readField(const PrintSettings &settings, const QString &field)
{
    const QMetaObject &meta = PrintSettings::staticMetaObject;
    const int index = meta.indexOfProperty(field.toLatin1().constData());
    return index < 0 ? QVariant() : meta.property(index).readOnGadget(&settings);
}

} // namespace

// Rows refer to a section by its position in this list, 0 to 6, so moving or inserting an entry
// means renumbering the rows in both tables below.
const QList<LayoutEditorSection> &layoutEditorSections()
{
    static const QList<LayoutEditorSection> sections = {
        {QStringLiteral("الأبعاد"), QStringLiteral("straighten"), QStringLiteral("أبعاد الكرت"),
         QStringLiteral("حدد أبعاد الكرت المراد طباعته بالسنتيمتر")},
        {QStringLiteral("الصورة"), QStringLiteral("image"), QStringLiteral("الصورة"),
         QStringLiteral("تحديد موضع وحجم الصورة على الكرت")},
        {QStringLiteral("الاسم"), QStringLiteral("text-fields"), QStringLiteral("الاسم"),
         QStringLiteral("تحديد موضع وحجم الخط للاسم على الكرت")},
        {QStringLiteral("رقم العضوية"), QStringLiteral("confirmation-number"), QStringLiteral("رقم العضوية"),
         QStringLiteral("تحديد موضع وحجم الخط لرقم العضوية")},
        {QStringLiteral("التجديد"), QStringLiteral("date-range"), QStringLiteral("تاريخ التجديد"),
         QStringLiteral("تحديد موضع وحجم الخط لتاريخ التجديد")},
        {QStringLiteral("الباركود"), QStringLiteral("qr-code"), QStringLiteral("الباركود"),
         QStringLiteral("تحديد موضع وحجم الباركود على الكرت")},
        {QStringLiteral("الطباعة"), QStringLiteral("print"), QStringLiteral("جودة الطباعة"),
         QStringLiteral("اختر دقة الطباعة المناسبة")},
    };
    return sections;
}

const QList<LayoutSettingRow> &layoutSettingRows()
{
    const QString cm = QStringLiteral("سم");
    const QString pt = QStringLiteral("نقطة");
    const QString top = QStringLiteral("المسافة من الأعلى");
    const QString left = QStringLiteral("المسافة من اليسار");
    const QString bottom = QStringLiteral("المسافة من الأسفل");
    const QString width = QStringLiteral("العرض");
    const QString height = QStringLiteral("الارتفاع");
    const QString fontSize = QStringLiteral("حجم الخط");
    // Each max must be greater than its min, because sliderValue divides by the difference. The
    // field text must match the property name exactly, letter case included.
    static const QList<LayoutSettingRow> rows = {
        {0, width, cm, QStringLiteral("widthCm"), 5, 15},
        {0, height, cm, QStringLiteral("heightCm"), 3, 10},
        {1, top, cm, QStringLiteral("photoTopCm"), 0, 5},
        {1, QStringLiteral("المسافة من اليمين"), cm, QStringLiteral("photoRightCm"), 0, 5},
        {1, width, cm, QStringLiteral("photoWidthCm"), 1, 5},
        {1, height, cm, QStringLiteral("photoHeightCm"), 1, 5},
        {2, top, cm, QStringLiteral("nameTopCm"), 0, 5},
        {2, left, cm, QStringLiteral("nameLeftCm"), 0, 5},
        {2, width, cm, QStringLiteral("nameWidthCm"), 1, 6},
        {2, fontSize, pt, QStringLiteral("nameFontSize"), 8, 24},
        {3, top, cm, QStringLiteral("groupTopCm"), 0, 5},
        {3, left, cm, QStringLiteral("groupLeftCm"), 0, 5},
        {3, width, cm, QStringLiteral("groupWidthCm"), 1, 6},
        {3, fontSize, pt, QStringLiteral("groupFontSize"), 6, 20},
        {4, bottom, cm, QStringLiteral("renewalBottomCm"), 0, 3},
        {4, left, cm, QStringLiteral("renewalLeftCm"), 0, 5},
        {4, fontSize, pt, QStringLiteral("renewalFontSize"), 6, 20},
        {5, bottom, cm, QStringLiteral("barcodeBottomCm"), 0, 3},
        {5, left, cm, QStringLiteral("barcodeLeftCm"), 0, 5},
        {5, width, cm, QStringLiteral("barcodeWidthCm"), 1, 8},
        {5, height, cm, QStringLiteral("barcodeHeightCm"), 0.1, 3},
        {6, QStringLiteral("DPI"), QStringLiteral("dpi"), QStringLiteral("dpi"), 150, 1200, true},
    };
    return rows;
}

const QList<LayoutSwitchRow> &layoutSwitchRows()
{
    static const QList<LayoutSwitchRow> rows = {
        {3, QStringLiteral("المجموعة الافتراضية"), QStringLiteral("showGroupDefault")},
        {3, QStringLiteral("الفئة"), QStringLiteral("showGroupCategory")},
        {3, QStringLiteral("العضوية"), QStringLiteral("showGroupMembership")},
        {3, QStringLiteral("الولوية"), QStringLiteral("showGroupPower")},
        {5, QStringLiteral("إظهار الباركود"), QStringLiteral("showBarcode")},
    };
    return rows;
}

// Searches the slider rows only: a switch field such as showBarcode gives nullopt.
std::optional<LayoutSettingRow> layoutSettingRow(const QString &field)
{
    for (const LayoutSettingRow &row : layoutSettingRows()) {
        if (row.field == field)
            return row;
    }
    return std::nullopt;
}

int sliderDivisions(double min, double max)
{
    // A width of 5 to 15 gives 10 * 20 = 200 divisions, so stops lie 0.05 apart. The resolution,
    // 150 to 1200, gives 21000 and is held to 1000, which makes its stops 1.05 apart.
    const double raw = std::trunc((max - min) * 20);
    // Written as a negation so that NaN, which fails every comparison, also ends up as 1;
    // divisions() is used as a divisor and must not be 0.
    if (!(raw >= 1))
        return 1;
    return raw > 1000 ? 1000 : int(raw);
}

int LayoutSettingRow::divisions() const
{
    return sliderDivisions(min, max);
}

double LayoutSettingRow::step() const
{
    return (max - min) / divisions();
}

QString formatSettingValue(double value, bool isInteger)
{
    // Converting NaN or infinity to qint64 is undefined, so those are written as text by
    // QString::number instead. A finite 299.9 shows as 299.
    if (isInteger)
        return std::isfinite(value) ? QString::number(qint64(std::trunc(value))) : QString::number(value);
    // QString::number rounds the exact binary value correctly: 8.585 is stored a hair above and
    // shows 8.59, 5.398 shows 5.40.
    return QString::number(value, 'f', 2);
}

QString formatRangeBound(double value, bool isInteger)
{
    if (isInteger)
        return QString::number(qint64(std::trunc(value)));
    QString text = QString::number(value, 'g', QLocale::FloatingPointShortest);
    // 5 comes out as "5" and becomes "5.0", while 0.1 is left as it is. Text with an exponent is
    // also left alone, since a suffix after it would not be a number.
    if (std::isfinite(value) && !text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')))
        text += QStringLiteral(".0");
    return text;
}

QString exactValueRangeLine(const LayoutSettingRow &row)
{
    return QStringLiteral("المدى: ") + formatRangeBound(row.min, row.isInteger) + QStringLiteral(" - ")
        + formatRangeBound(row.max, row.isInteger);
}

QString exactValueDialogTitle(const LayoutSettingRow &row)
{
    return QStringLiteral("إدخال دقيق - ") + row.label;
}

QString exactValueFieldLabel(const LayoutSettingRow &row)
{
    return QStringLiteral("القيمة (") + row.unit + QLatin1Char(')');
}

// Only the ASCII digits pass, so Arabic-Indic digits, signs and commas are dropped: "-7,5" becomes
// "75". Repeated points do get through; "1.2.3" is refused later by checkExactValue.
QString filterExactValueInput(const QString &typed)
{
    QString kept;
    kept.reserve(typed.size());
    for (const QChar c : typed) {
        if ((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('.'))
            kept.append(c);
    }
    return kept;
}

// Each failing step returns with value unset, which is what makes ok() false; error stays empty on
// success.
ExactValueCheck checkExactValue(const QString &text, const LayoutSettingRow &row)
{
    ExactValueCheck check;
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        check.error = kExactValueEmpty;
        return check;
    }
    bool ok = false;
    // The C locale keeps "." as the decimal point whatever language the program runs in. The
    // finite check is needed besides ok because words such as "inf" can parse as numbers.
    const double number = QLocale::c().toDouble(trimmed, &ok);
    if (!ok || !std::isfinite(number)) {
        check.error = kExactValueNotANumber;
        return check;
    }
    // Both bounds are allowed, and the test comes before rounding: for the resolution 149.6 is
    // refused although it would round to 150, while 150.4 is accepted and stored as 150.
    if (number < row.min || number > row.max) {
        check.error = kExactValueOutOfRange;
        return check;
    }
    check.value = row.isInteger ? std::round(number) : number;
    return check;
}

double sliderPosition(const LayoutSettingRow &row, double value)
{
    // std::clamp would hand NaN straight back, since none of its comparisons hold, so an undefined
    // value puts the slider at its lower end.
    if (std::isnan(value))
        return row.min;
    return std::clamp(value, row.min, row.max);
}

// Each stop is worked out from k directly, not by adding step() repeatedly, so rounding errors do
// not build up along the slider.
double sliderStop(const LayoutSettingRow &row, int k)
{
    // The slider's own arithmetic: a fraction of the way from min to max.
    return row.min + (row.max - row.min) * (double(k) / row.divisions());
}

double sliderValue(const LayoutSettingRow &row, double position)
{
    const double t = (sliderPosition(row, position) - row.min) / (row.max - row.min);
    // On the 5 to 15 width row, position 7.37 is 0.237 of the way, or 47.4 of 200 divisions; that
    // snaps to stop 47, giving 7.35. For the resolution, 300 falls nearest stop 143, which is
    // 300.15, and the final rounding brings it back to 300.
    const double value = sliderStop(row, int(std::round(t * row.divisions())));
    return row.isInteger ? std::round(value) : value;
}

double settingValue(const PrintSettings &settings, const QString &field)
{
    return readField(settings, field).toDouble();
}

bool switchValue(const PrintSettings &settings, const QString &field)
{
    return readField(settings, field).toBool();
}

// The value is not held to the row's range here; it goes out as given. lround matters for whole
// numbers: 299.9999 becomes 300, where a plain cast would give 299.
QVariantMap settingChange(const LayoutSettingRow &row, double value)
{
    if (row.isInteger)
        return {{row.field, QVariant(int(std::lround(value)))}};
    return {{row.field, QVariant(value)}};
}
