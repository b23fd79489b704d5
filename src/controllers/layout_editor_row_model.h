#pragma once

#include "data/models/print_settings_model.h"
#include "printing/layout_editor_rows.h"

#include <QAbstractListModel>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

// The rows of one section of the layout editor with the current values, for the screen's
// repeater. Setting rows and switch rows come in the editor's order; the barcode section's four
// rows are present only while the barcode is switched on. The screen hands the maps that the
// change functions return to PrintSettingsController::updateSettings.
class LayoutEditorRowModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    /// The section shown, 0 to 6; any other number has no rows.
    Q_PROPERTY(int section READ section WRITE setSection NOTIFY sectionChanged)
    /// The layout whose values the rows show.
    Q_PROPERTY(PrintSettings settings READ settings WRITE setSettings NOTIFY settingsChanged)
    /// The seven sections: railTitle, icon, header, subtitle.
    Q_PROPERTY(QVariantList sections READ sections CONSTANT)

public:
    enum Role {
        KindRole = Qt::UserRole + 1, // "setting" or "switch"
        FieldRole,
        LabelRole,
        UnitRole,
        MinimumRole,
        MaximumRole,
        DivisionsRole,
        StepSizeRole,
        IsIntegerRole,
        ValueRole,          // number, or flag for a switch
        ValueTextRole,      // the value box's text
        SliderPositionRole, // value held to the range
        RangeTextRole,      // "المدى: 5.0 - 15.0"
        DialogTitleRole,    // "إدخال دقيق - العرض"
        FieldLabelRole,     // "القيمة (سم)"
        HeadingRole,        // heading to show above this row, or ""
    };
    Q_ENUM(Role)

    explicit LayoutEditorRowModel(QObject *parent = nullptr);

    [[nodiscard]] int section() const { return m_section; }
    void setSection(int section);
    [[nodiscard]] const PrintSettings &settings() const { return m_settings; }
    void setSettings(const PrintSettings &settings);
    [[nodiscard]] static QVariantList sections();

    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

    // The change a slider position makes: {field: value}, snapped to a stop (whole number for the
    // resolution). Empty for a row that is not a setting row.
    Q_INVOKABLE QVariantMap sliderChange(int row, double position) const;
    // The exact-value field on saving: {ok, error, change}; `change` for updateSettings when ok,
    // `error` the message to show under the field when not.
    Q_INVOKABLE QVariantMap exactValueCheck(int row, const QString &text) const;
    // The same in two parts, for the dialog: the message ("" when the text is accepted) and the
    // change it makes (empty when refused).
    Q_INVOKABLE QString exactValueError(int row, const QString &text) const;
    Q_INVOKABLE QVariantMap exactValueChange(int row, const QString &text) const;
    // The change a switch makes: {field: on}.
    Q_INVOKABLE QVariantMap switchChange(int row, bool on) const;
    // What the exact-value field keeps of typed text.
    Q_INVOKABLE static QString filterInput(const QString &typed) { return filterExactValueInput(typed); }

Q_SIGNALS:
    void sectionChanged();
    void settingsChanged();

private:
    struct Entry
    {
        bool isSwitch = false;
        LayoutSettingRow setting;
        LayoutSwitchRow toggle;
        QString heading;
    };
    [[nodiscard]] QList<Entry> entriesFor(int section, const PrintSettings &settings) const;
    [[nodiscard]] const Entry *entry(int row) const;

    int m_section = 0;
    PrintSettings m_settings;
    QList<Entry> m_entries;
};
