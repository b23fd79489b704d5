/*
 * Keeps copies of members in the order added, with no id twice: both ways of adding check the id
 * before appending. Each changing method emits `membersChanged` at most once per call, and only
 * when the list's content changed.
 */
#include "controllers/print_list_controller.h"

#include "controllers/member_list_model.h"

QSet<qint64> PrintListController::ids() const
{
    QSet<qint64> ids;
    ids.reserve(m_members.size());
    for (const MemberModel &member : m_members)
        ids.insert(member.id());
    return ids;
}

bool PrintListController::contains(qint64 memberId) const
{
    return std::any_of(m_members.cbegin(), m_members.cend(), [memberId](const MemberModel &m) { return m.id() == memberId; });
}

void PrintListController::toggleAt(MemberListModel *results, int row)
{
    if (!results || row < 0 || row >= results->count())
        return;
    const MemberModel &member = results->members().at(row);
    if (contains(member.id()))
        remove(member.id());
    else
        add(member);
}

void PrintListController::addAllFrom(MemberListModel *results)
{
    if (!results)
        return;
    const qsizetype before = m_members.size();
    // A set spares scanning the list for each result. It grows in the loop, so a repeated result
    // is added once: list 1, 2 with results 2, 3, 3 becomes 1, 2, 3.
    QSet<qint64> listed = ids();
    for (const MemberModel &member : results->members()) {
        if (!listed.contains(member.id())) {
            listed.insert(member.id());
            m_members.append(member);
        }
    }
    // This method only appends, so an equal size means nothing was added.
    if (m_members.size() != before)
        Q_EMIT membersChanged();
}

void PrintListController::add(const MemberModel &member)
{
    if (contains(member.id()))
        return;
    m_members.append(member);
    Q_EMIT membersChanged();
}

void PrintListController::remove(qint64 memberId)
{
    removeAll({memberId});
}

void PrintListController::removeAll(const QSet<qint64> &memberIds)
{
    // The remaining members keep their order; ids not in the list are ignored.
    const qsizetype removed = m_members.removeIf([&](const MemberModel &m) { return memberIds.contains(m.id()); });
    if (removed > 0)
        Q_EMIT membersChanged();
}

void PrintListController::clear()
{
    if (m_members.isEmpty())
        return;
    m_members.clear();
    Q_EMIT membersChanged();
}
