#pragma once

#include "data/models/member_model.h"
#include "framework/controller.h"

#include <QList>
#include <QSet>
#include <QtQml/qqmlregistration.h>

class MemberListModel;

// The members whose cards are to be printed together, in the order they were added. Kept in
// memory for the home route's life (across searches and member changes) until the cards are
// printed, the list is cleared, or the admin logs out; never stored.
class PrintListController : public Controller
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("registered by the home route")
    /// Members in the list.
    Q_PROPERTY(int count READ count NOTIFY membersChanged)

public:
    using Controller::Controller;

    [[nodiscard]] int count() const { return int(m_members.size()); }
    [[nodiscard]] const QList<MemberModel> &members() const { return m_members; }
    [[nodiscard]] QSet<qint64> ids() const;
    [[nodiscard]] Q_INVOKABLE bool contains(qint64 memberId) const;

    // The member of `row` in the search results goes into the list, or out of it when he is in it.
    Q_INVOKABLE void toggleAt(MemberListModel *results, int row);
    // Every member shown in the search results not yet in the list, after those already in it.
    Q_INVOKABLE void addAllFrom(MemberListModel *results);
    void add(const MemberModel &member);
    Q_INVOKABLE void remove(qint64 memberId);
    void removeAll(const QSet<qint64> &memberIds);
    Q_INVOKABLE void clear();

Q_SIGNALS:
    void membersChanged();

private:
    QList<MemberModel> m_members;
};
