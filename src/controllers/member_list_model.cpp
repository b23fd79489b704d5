/*
 * Answers a list view's questions about member rows by computing each role on demand from the
 * stored records, so no display text or address is cached. Selection and print-list marks are kept
 * beside the rows as ids, which lets them outlive a replacement of the list. Setters store the new
 * state first and then announce it, because views call data() again in response.
 */
#include "controllers/member_list_model.h"

MemberListModel::MemberListModel(ThumbnailAddress thumbnailAddress, QObject *parent)
    : QAbstractListModel(parent)
    , m_thumbnailAddress(std::move(thumbnailAddress))
{
}

int MemberListModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat: a row has no children, so a valid parent gets 0.
    return parent.isValid() ? 0 : int(m_members.size());
}

QVariant MemberListModel::data(const QModelIndex &index, int role) const
{
    // Also rejects a row past the end, which makes the unchecked access below valid.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const MemberModel &member = m_members.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case DisplayNameRole:
        return member.fullName();
    case SubtitleRole:
        return subtitleFor(member);
    case InitialRole:
        // The initial stands in for the photo only while no photo can be loaded.
        return thumbnailFor(member).isEmpty() ? initialFor(member) : QString();
    case ThumbnailRole:
        return thumbnailFor(member);
    case SelectedRole:
        // An empty optional equals no id, so without a selection this is false for every row.
        return m_selectedId == member.id();
    case AccessibleNameRole:
        return member.fullName() + QStringLiteral("، ") + subtitleFor(member);
    case InPrintListRole:
        return m_printListIds.contains(member.id());
    default:
        return {};
    }
}

QHash<int, QByteArray> MemberListModel::roleNames() const
{
    return {
        {DisplayNameRole, "displayName"}, {SubtitleRole, "subtitle"},   {InitialRole, "initial"},
        {ThumbnailRole, "thumbnail"},     {SelectedRole, "selected"},   {AccessibleNameRole, "accessibleName"},
        {InPrintListRole, "inPrintList"},
    };
}

bool MemberListModel::setMembers(QList<MemberModel> members)
{
    // Compared by content, since a reset makes views rebuild all their rows even when nothing
    // differs.
    if (m_members == members)
        return false;
    // Read before the move below replaces the list.
    const int before = count();
    beginResetModel();
    m_members = std::move(members);
    endResetModel();
    if (count() != before)
        Q_EMIT countChanged();
    return true;
}

void MemberListModel::setSelectedId(std::optional<qint64> id)
{
    if (m_selectedId == id)
        return;
    const std::optional<qint64> previous = m_selectedId;
    m_selectedId = id;
    // Only the rows whose highlight changes are redrawn.
    for (int row = 0; row < count(); ++row) {
        const qint64 memberId = m_members.at(row).id();
        // Going from 5 to 8 announces the rows of both; from none to 8 only that of 8.
        if (memberId == previous || memberId == id) {
            const QModelIndex changed = index(row);
            Q_EMIT dataChanged(changed, changed, {SelectedRole});
        }
    }
}

void MemberListModel::thumbnailsChanged()
{
    // An empty list has no first or last index to announce.
    if (!m_members.isEmpty())
        Q_EMIT dataChanged(index(0), index(count() - 1), {ThumbnailRole, InitialRole});
}

void MemberListModel::thumbnailChanged(qint64 memberId)
{
    for (int row = 0; row < count(); ++row) {
        if (m_members.at(row).id() == memberId) {
            const QModelIndex changed = index(row);
            // InitialRole is left out because it depends only on whether the address is empty, not
            // on which address it is.
            Q_EMIT dataChanged(changed, changed, {ThumbnailRole});
        }
    }
}

QUrl MemberListModel::thumbnailFor(const MemberModel &member) const
{
    // Calling an empty std::function would throw, so a model made without one shows initials.
    return m_thumbnailAddress ? m_thumbnailAddress(member.id()) : QUrl();
}

QString MemberListModel::subtitleFor(const MemberModel &member)
{
    if (member.groupNameAr())
        return *member.groupNameAr();
    if (member.groupName())
        return *member.groupName();
    return QStringLiteral("بدون مجموعة");
}

QString MemberListModel::initialFor(const MemberModel &member)
{
    const QString first = member.fName();
    if (first.isEmpty())
        return {};
    // One whole character, also when it lies outside the basic plane.
    return first.left(first.at(0).isHighSurrogate() && first.size() > 1 ? 2 : 1);
}

void MemberListModel::setPrintListIds(QSet<qint64> ids)
{
    // From {1, 2} to {2, 3}, rows 1 and 3 are announced and row 2 is not.
    const QSet<qint64> before = std::exchange(m_printListIds, std::move(ids));
    for (int row = 0; row < count(); ++row) {
        const qint64 id = m_members.at(row).id();
        if (before.contains(id) != m_printListIds.contains(id))
            Q_EMIT dataChanged(index(row), index(row), {InPrintListRole});
    }
}
