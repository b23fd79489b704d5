/*
 * Compares a whole card layout with the ranges of the editor's rows and words the first problem as
 * an Arabic sentence. checkLayoutRanges walks the rows, reads the value for each row's key and
 * asks layoutSettingName for the label in the message. The bounds come from the rows themselves,
 * so a changed range needs no edit here, while a new key needs a name in the table to be shown by
 * more than its key.
 */
#include "printing/layout_validation.h"

#include "printing/layout_editor_rows.h"

#include <QHash>

// The table is built on the first call and kept, so later calls cost one hash lookup.
QString layoutSettingName(const QString &field)
{
    // The editor's labels ("العرض") only make sense under their section's header; a message
    // outside the editor names the element as well.
    static const QHash<QString, QString> names = {
        {QStringLiteral("widthCm"), QStringLiteral("عرض الكرت")},
        {QStringLiteral("heightCm"), QStringLiteral("ارتفاع الكرت")},
        {QStringLiteral("photoTopCm"), QStringLiteral("مسافة الصورة من الأعلى")},
        {QStringLiteral("photoRightCm"), QStringLiteral("مسافة الصورة من اليمين")},
        {QStringLiteral("photoWidthCm"), QStringLiteral("عرض الصورة")},
        {QStringLiteral("photoHeightCm"), QStringLiteral("ارتفاع الصورة")},
        {QStringLiteral("nameTopCm"), QStringLiteral("مسافة الاسم من الأعلى")},
        {QStringLiteral("nameLeftCm"), QStringLiteral("مسافة الاسم من اليسار")},
        {QStringLiteral("nameWidthCm"), QStringLiteral("عرض الاسم")},
        {QStringLiteral("nameFontSize"), QStringLiteral("حجم خط الاسم")},
        {QStringLiteral("groupTopCm"), QStringLiteral("مسافة رقم العضوية من الأعلى")},
        {QStringLiteral("groupLeftCm"), QStringLiteral("مسافة رقم العضوية من اليسار")},
        {QStringLiteral("groupWidthCm"), QStringLiteral("عرض رقم العضوية")},
        {QStringLiteral("groupFontSize"), QStringLiteral("حجم خط رقم العضوية")},
        {QStringLiteral("renewalBottomCm"), QStringLiteral("مسافة تاريخ التجديد من الأسفل")},
        {QStringLiteral("renewalLeftCm"), QStringLiteral("مسافة تاريخ التجديد من اليسار")},
        {QStringLiteral("renewalFontSize"), QStringLiteral("حجم خط تاريخ التجديد")},
        {QStringLiteral("barcodeBottomCm"), QStringLiteral("مسافة الباركود من الأسفل")},
        {QStringLiteral("barcodeLeftCm"), QStringLiteral("مسافة الباركود من اليسار")},
        {QStringLiteral("barcodeWidthCm"), QStringLiteral("عرض الباركود")},
        {QStringLiteral("barcodeHeightCm"), QStringLiteral("ارتفاع الباركود")},
        {QStringLiteral("dpi"), QStringLiteral("دقة الطباعة")},
    };
    // The key doubles as the fallback: a field with no entry is shown by its stored key, not as a
    // blank.
    return names.value(field, field);
}

LayoutRangeProblem checkLayoutRanges(const PrintSettings &settings)
{
    for (const LayoutSettingRow &row : layoutSettingRows()) {
        const double value = settingValue(settings, row.field);
        // Written so that NaN is out of range too.
        if (value >= row.min && value <= row.max)
            continue;
        // The 'g' form drops trailing zeros, so 4.5 reads "4.5" and not "4.50000".
        const QString shown = row.isInteger ? QString::number(qint64(value)) : QString::number(value, 'g', 6);
        LayoutRangeProblem problem;
        problem.field = row.field;
        // %4 stands twice because the unit follows both the value and the upper bound: a widthCm
        // of 20 puts 20 in %3, 5 in %5 and 15 in %6.
        problem.message = QStringLiteral("قيمة %1 (%2) هي %3 %4، وهي خارج المدى المسموح %5 - %6 %4")
                              .arg(layoutSettingName(row.field), row.field, shown, row.unit,
                                   formatRangeBound(row.min, row.isInteger), formatRangeBound(row.max, row.isInteger));
        return problem;
    }
    // The empty field of a default problem is what makes ok() true.
    return {};
}
