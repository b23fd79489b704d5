/*
 * Joins the row tables of one editor section with the current print settings and serves them to
 * QML as a flat list. The stored entries decide which rows exist, while their values are read from
 * the settings when a delegate asks. A new section resets the model; new settings add or drop rows
 * at the end and then report the values as changed. The change functions only compute maps, so an
 * edit shows once the updated settings come back through setSettings.
 */
#include "controllers/layout_editor_row_model.h"

LayoutEditorRowModel::LayoutEditorRowModel(QObject *parent)
    : QAbstractListModel(parent)
{
    // Needed because setSection(0) and a setSettings equal to the defaults both return early;
    // without it the first section would stay empty.
    m_entries = entriesFor(m_section, m_settings);
}

// Takes the settings as an argument so that setSettings can build the next rows while the model
// still holds the old ones.
QList<LayoutEditorRowModel::Entry> LayoutEditorRowModel::entriesFor(int section, const PrintSettings &settings) const
{
    QList<Entry> entries;
    const auto addSettings = [&] {
        for (const LayoutSettingRow &row : layoutSettingRows()) {
            if (row.section == section)
                entries.append({false, row, {}, {}});
        }
    };
    const auto addSwitches = [&] {
        for (const LayoutSwitchRow &row : layoutSwitchRows()) {
            if (row.section == section)
                entries.append({true, {}, row, {}});
        }
    };
    if (section == 5) {
        // The barcode's switch first; its position and size only matter while it is on.
        addSwitches();
        if (settings.showBarcode)
            addSettings();
    } else {
        // The count after the setting rows is the index of the first switch: with three setting
        // rows it is 3.
        const qsizetype firstSwitch = [&] {
            addSettings();
            return entries.size();
        }();
        addSwitches();
        // Without any switch row the index equals the size, and there is no row to carry the
        // heading.
        if (section == 3 && firstSwitch < entries.size())
            entries[firstSwitch].heading = kMembershipSwitchesHeading;
    }
    return entries;
}

void LayoutEditorRowModel::setSection(int section)
{
    if (m_section == section)
        return;
    // Different sections show different rows, so views are told to drop everything.
    beginResetModel();
    m_section = section;
    m_entries = entriesFor(m_section, m_settings);
    endResetModel();
    Q_EMIT sectionChanged();
}

void LayoutEditorRowModel::setSettings(const PrintSettings &settings)
{
    if (m_settings == settings)
        return;
    // Built before any member changes, since the begin calls below must run while rowCount still
    // gives the old count.
    const QList<Entry> next = entriesFor(m_section, settings);
    if (next.size() > m_entries.size()) {
        // Rows appear after the ones already shown (the barcode's rows under its switch), so the
        // delegates on screen, the switch being toggled among them, stay where they are.
        beginInsertRows({}, int(m_entries.size()), int(next.size() - 1));
        m_settings = settings;
        m_entries = next;
        endInsertRows();
    } else if (next.size() < m_entries.size()) {
        // The shorter list is the start of the longer one, so only the tail goes: from five rows
        // to one, rows 1 to 4 are removed.
        beginRemoveRows({}, int(next.size()), int(m_entries.size() - 1));
        m_settings = settings;
        m_entries = next;
        endRemoveRows();
    } else {
        m_settings = settings;
        m_entries = next;
    }
    // An empty section has no index to report. Labels, units and ranges come from the row tables,
    // so only the three roles that depend on the settings are named.
    if (!m_entries.isEmpty())
        Q_EMIT dataChanged(index(0), index(int(m_entries.size() - 1)),
                           {ValueRole, ValueTextRole, SliderPositionRole});
    Q_EMIT settingsChanged();
}

QVariantList LayoutEditorRowModel::sections()
{
    QVariantList list;
    for (const LayoutEditorSection &s : layoutEditorSections()) {
        list.append(QVariantMap{{QStringLiteral("railTitle"), s.railTitle},
                                {QStringLiteral("icon"), s.icon},
                                {QStringLiteral("header"), s.header},
                                {QStringLiteral("subtitle"), s.subtitle}});
    }
    return list;
}

int LayoutEditorRowModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_entries.size());
}

// The pointer leads into m_entries and holds only until setSection or setSettings replaces the
// list; a row out of range gives null.
const LayoutEditorRowModel::Entry *LayoutEditorRowModel::entry(int row) const
{
    return row >= 0 && row < m_entries.size() ? &m_entries[row] : nullptr;
}

QVariant LayoutEditorRowModel::data(const QModelIndex &index, int role) const
{
    const Entry *e = entry(index.row());
    if (!e || index.parent().isValid())
        return {};
    if (e->isSwitch) {
        switch (role) {
        case KindRole:
            return QStringLiteral("switch");
        case FieldRole:
            return e->toggle.field;
        case LabelRole:
        case Qt::DisplayRole:
            return e->toggle.label;
        case ValueRole:
            return switchValue(m_settings, e->toggle.field);
        case HeadingRole:
            return e->heading;
        default:
            // Roles such as the unit or the range belong to setting rows and are left empty for a
            // switch.
            return {};
        }
    }
    const LayoutSettingRow &row = e->setting;
    const double value = settingValue(m_settings, row.field);
    switch (role) {
    case KindRole:
        return QStringLiteral("setting");
    case FieldRole:
        return row.field;
    case LabelRole:
    case Qt::DisplayRole:
        return row.label;
    case UnitRole:
        return row.unit;
    case MinimumRole:
        return row.min;
    case MaximumRole:
        return row.max;
    case DivisionsRole:
        return row.divisions();
    case StepSizeRole:
        return row.step();
    case IsIntegerRole:
        return row.isInteger;
    case ValueRole:
        return value;
    case ValueTextRole:
        return formatSettingValue(value, row.isInteger);
    case SliderPositionRole:
        return sliderPosition(row, value);
    case RangeTextRole:
        return exactValueRangeLine(row);
    case DialogTitleRole:
        return exactValueDialogTitle(row);
    case FieldLabelRole:
        return exactValueFieldLabel(row);
    case HeadingRole:
        return e->heading;
    default:
        return {};
    }
}

QHash<int, QByteArray> LayoutEditorRowModel::roleNames() const
{
    return {
        {KindRole, "kind"},
        {FieldRole, "field"},
        {LabelRole, "label"},
        {UnitRole, "unit"},
        {MinimumRole, "minimum"},
        {MaximumRole, "maximum"},
        {DivisionsRole, "divisions"},
        {StepSizeRole, "stepSize"},
        {IsIntegerRole, "isInteger"},
        {ValueRole, "value"},
        {ValueTextRole, "valueText"},
        {SliderPositionRole, "sliderPosition"},
        {RangeTextRole, "rangeText"},
        {DialogTitleRole, "dialogTitle"},
        {FieldLabelRole, "fieldLabel"},
        {HeadingRole, "heading"},
    };
}

QVariantMap LayoutEditorRowModel::sliderChange(int row, double position) const
{
    const Entry *e = entry(row);
    if (!e || e->isSwitch)
        return {};
    // Nothing is stored here; the position becomes a value, and the value a map for the caller to
    // apply.
    return settingChange(e->setting, sliderValue(e->setting, position));
}

QVariantMap LayoutEditorRowModel::exactValueCheck(int row, const QString &text) const
{
    const Entry *e = entry(row);
    // A missing row or a switch is refused like text that is no number.
    if (!e || e->isSwitch)
        return {{QStringLiteral("ok"), false}, {QStringLiteral("error"), kExactValueNotANumber}};
    const ExactValueCheck check = checkExactValue(text, e->setting);
    if (!check.ok())
        return {{QStringLiteral("ok"), false}, {QStringLiteral("error"), check.error}};
    return {{QStringLiteral("ok"), true},
            {QStringLiteral("error"), QString()},
            {QStringLiteral("change"), settingChange(e->setting, *check.value)}};
}

QString LayoutEditorRowModel::exactValueError(int row, const QString &text) const
{
    return exactValueCheck(row, text).value(QStringLiteral("error")).toString();
}

QVariantMap LayoutEditorRowModel::exactValueChange(int row, const QString &text) const
{
    // A refused text has no "change" key, so the lookup yields an empty map.
    return exactValueCheck(row, text).value(QStringLiteral("change")).toMap();
}

QVariantMap LayoutEditorRowModel::switchChange(int row, bool on) const
{
    const Entry *e = entry(row);
    if (!e || !e->isSwitch)
        return {};
    return {{e->toggle.field, on}};
}
