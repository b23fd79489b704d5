#pragma once

#include "data/models/print_settings_model.h"

#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <optional>

// The layout editor's rows as data: which field each row edits, its range and slider stops, how
// its value is written, and the exact-value input's filter and checks. The screen only binds to
// this (through LayoutEditorRowModel); nothing here draws.

// One section of the editor, in rail order (the index is the section number).
struct LayoutEditorSection
{
    QString railTitle;
    // Name of the icon in assets/icons.
    QString icon;
    QString header;
    QString subtitle;
};
[[nodiscard]] const QList<LayoutEditorSection> &layoutEditorSections();

// A row with a slider and a value box for one number of the layout.
struct LayoutSettingRow
{
    int section = 0;
    QString label;
    QString unit;
    // The layout field, by its stored key.
    QString field;
    double min = 0;
    double max = 0;
    // Whole numbers only (the resolution): slider values and typed values are rounded.
    bool isInteger = false;

    [[nodiscard]] int divisions() const;
    // Distance between two slider stops.
    [[nodiscard]] double step() const;
};

// A row with a switch for one flag of the layout.
struct LayoutSwitchRow
{
    int section = 0;
    QString label;
    QString field;
};

// Every setting row, section by section, in the order the editor lists them.
[[nodiscard]] const QList<LayoutSettingRow> &layoutSettingRows();
[[nodiscard]] const QList<LayoutSwitchRow> &layoutSwitchRows();
[[nodiscard]] std::optional<LayoutSettingRow> layoutSettingRow(const QString &field);

// Heading over the membership-number switches.
inline const QString kMembershipSwitchesHeading = QStringLiteral("مكونات رقم العضوية");

// Slider stops over [min, max]: 20 per unit, at least 1 and at most 1000.
[[nodiscard]] int sliderDivisions(double min, double max);
// The value box: a whole number (fraction dropped) or exactly two decimals, correctly rounded.
[[nodiscard]] QString formatSettingValue(double value, bool isInteger);
// A bound in the range line: a whole number, or the shortest decimal that reads back as the same
// number, with ".0" for whole numbers (0.0, 0.1, 3.0, 15.0).
[[nodiscard]] QString formatRangeBound(double value, bool isInteger);
// "المدى: 5.0 - 15.0"
[[nodiscard]] QString exactValueRangeLine(const LayoutSettingRow &row);
// "إدخال دقيق - العرض"
[[nodiscard]] QString exactValueDialogTitle(const LayoutSettingRow &row);
// "القيمة (سم)"
[[nodiscard]] QString exactValueFieldLabel(const LayoutSettingRow &row);

// What typing leaves in the exact-value field: digits and "." only, everything else dropped.
[[nodiscard]] QString filterExactValueInput(const QString &typed);

inline const QString kExactValueEmpty = QStringLiteral("الرجاء إدخال قيمة");
inline const QString kExactValueNotANumber = QStringLiteral("قيمة غير صالحة");
inline const QString kExactValueOutOfRange = QStringLiteral("القيمة خارج المدى المسموح");

// The exact-value field checked on saving: the value to store (rounded for a whole-number row),
// or the message to show under the field.
struct ExactValueCheck
{
    std::optional<double> value;
    QString error;
    [[nodiscard]] bool ok() const { return value.has_value(); }
};
[[nodiscard]] ExactValueCheck checkExactValue(const QString &text, const LayoutSettingRow &row);

// Where the slider stands for a stored value: the value held to [min, max] (a value stored out of
// range stays in the box; only the slider stops at the nearer end).
[[nodiscard]] double sliderPosition(const LayoutSettingRow &row, double value);
// The k-th stop, k = 0 .. divisions.
[[nodiscard]] double sliderStop(const LayoutSettingRow &row, int k);
// The value a slider position stores: snapped to the nearest stop, then rounded to a whole number
// (halves away from zero) for a whole-number row.
[[nodiscard]] double sliderValue(const LayoutSettingRow &row, double position);

// The current value of a setting row's field.
[[nodiscard]] double settingValue(const PrintSettings &settings, const QString &field);
// The current value of a switch row's field.
[[nodiscard]] bool switchValue(const PrintSettings &settings, const QString &field);
// The one-field change for PrintSettingsController::updateSettings (a whole number as int).
[[nodiscard]] QVariantMap settingChange(const LayoutSettingRow &row, double value);
