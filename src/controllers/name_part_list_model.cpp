#include "controllers/name_part_list_model.h"

#include "controllers/card_print_preview_controller.h"

NamePartListModel::NamePartListModel(CardPrintPreviewController &controller)
    : QAbstractListModel(&controller)
    , m_controller(&controller)
{
    connect(&controller, &CardPrintPreviewController::nameSelectionChanged, this,
            &NamePartListModel::selectionChanged);
}

int NamePartListModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid() || !m_controller)
        return 0;
    return int(m_controller->sNameParts().size());
}

QVariant NamePartListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid) || !m_controller)
        return {};
    switch (role) {
    case PartRole:
    case Qt::DisplayRole:
        return m_controller->sNameParts().at(index.row());
    case SelectedRole:
        // A word without a mark is not printed.
        return m_controller->nameSelection().value(index.row(), false);
    default:
        return {};
    }
}

bool NamePartListModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != SelectedRole || !m_controller
        || !checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return false;
    // An absent value counts as not printed.
    m_controller->toggleNamePart(index.row(), value.isValid() && value.toBool());
    return true;
}

Qt::ItemFlags NamePartListModel::flags(const QModelIndex &index) const
{
    return QAbstractListModel::flags(index) | Qt::ItemIsEditable | Qt::ItemIsUserCheckable;
}

QHash<int, QByteArray> NamePartListModel::roleNames() const
{
    return {{PartRole, "part"}, {SelectedRole, "selected"}};
}

void NamePartListModel::partsChanged()
{
    beginResetModel();
    endResetModel();
}

void NamePartListModel::selectionChanged()
{
    if (rowCount() > 0)
        Q_EMIT dataChanged(index(0), index(rowCount() - 1), {SelectedRole});
}
