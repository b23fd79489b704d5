#pragma once

#include "data/models/print_settings_model.h"

#include <QString>

// The one check of a whole card layout against the layout editor's ranges (the rows of
// layout_editor_rows: `widthCm` 5 to 15, `dpi` 150 to 1200, ...). A layout file being imported,
// the layout given to tesseladmin-card and the layout the card writer is asked to draw all go
// through it, so a layout the editor could never have made is refused the same way everywhere,
// before anything is sized, drawn or stored from it.
struct LayoutRangeProblem
{
    // The field, by its stored key ("widthCm"); empty when the layout is within range.
    QString field;
    // An Arabic sentence naming the setting, its value and its range.
    QString message;

    [[nodiscard]] bool ok() const { return field.isEmpty(); }
};

// The first field of `settings`, in the editor's order, whose value lies outside its row's range
// (a value that is not a finite number never lies inside one).
[[nodiscard]] LayoutRangeProblem checkLayoutRanges(const PrintSettings &settings);

// The setting's name as the admin knows it, with its element: "عرض الكرت", "حجم خط الاسم".
[[nodiscard]] QString layoutSettingName(const QString &field);
