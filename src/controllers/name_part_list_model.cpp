/*
 * Reads words and marks through the owner's callbacks on demand and keeps no copy of either. A
 * write only calls `toggle`; views learn of the outcome when `partsChanged()` or
 * `selectionChanged()` is called.
 */
#include "controllers/name_part_list_model.h"

NamePartListModel::NamePartListModel(Source source, QObject *parent)
    : QAbstractListModel(parent)
    , m_source(std::move(source))
{
}

int NamePartListModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat: a valid parent is itself a row and has no children.
    return parent.isValid() ? 0 : int(m_source.parts().size());
}

QVariant NamePartListModel::data(const QModelIndex &index, int role) const
{
    // Keeps `at()` below within the current words.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    switch (role) {
    case PartRole:
    case Qt::DisplayRole:
        return m_source.parts().at(index.row());
    case SelectedRole:
        // A word without a mark is not printed.
        return m_source.selection().value(index.row(), false);
    default:
        return {};
    }
}

bool NamePartListModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != SelectedRole || !checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return false;
    // An absent value counts as not printed.
    m_source.toggle(index.row(), value.isValid() && value.toBool());
    // True means the request was passed on, not that the mark changed.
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
    // Without rows the last index would be row -1; three rows announce 0 to 2.
    if (rowCount() > 0)
        Q_EMIT dataChanged(index(0), index(rowCount() - 1), {SelectedRole});
}
