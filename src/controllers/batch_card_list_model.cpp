#include "controllers/batch_card_list_model.h"

#include "data/models/card_choice.h"

int BatchCardListModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat: a valid parent is itself a row, and rows have no children.
    return parent.isValid() ? 0 : count();
}

QString BatchCardListModel::stateText(const BatchCard &card)
{
    switch (card.state) {
    case BatchCard::State::Waiting:
        return QStringLiteral("في الانتظار");
    case BatchCard::State::Preparing:
        return QStringLiteral("جارٍ التجهيز");
    case BatchCard::State::Ready:
        return QStringLiteral("جاهز");
    case BatchCard::State::Skipped:
        return card.reason;
    }
    return {};
}

QVariant BatchCardListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const BatchCard &card = m_cards.at(index.row());
    const QString number = CardChoice::maskedForDisplay(card.cardNumber);
    switch (role) {
    case Qt::DisplayRole:
    case NameRole:
        return card.member.fullName();
    case MemberIdRole:
        return card.member.id();
    case CardNumberRole:
        return number;
    case BusyRole:
        return card.state == BatchCard::State::Waiting || card.state == BatchCard::State::Preparing;
    case ReadyRole:
        return card.state == BatchCard::State::Ready;
    case SkippedRole:
        return card.state == BatchCard::State::Skipped;
    case StateTextRole:
        return stateText(card);
    case PictureRole:
        return QVariant::fromValue(card.picture);
    case AccessibleNameRole: {
        QStringList parts{card.member.fullName()};
        // Left out when empty, so the joined text has no blank part between two commas.
        if (!number.isEmpty())
            parts << number;
        parts << stateText(card);
        return parts.join(QStringLiteral("، "));
    }
    default:
        return {};
    }
}

QHash<int, QByteArray> BatchCardListModel::roleNames() const
{
    return {
        {MemberIdRole, "memberId"},   {NameRole, "name"},       {CardNumberRole, "cardNumber"},
        {BusyRole, "busy"},           {ReadyRole, "ready"},     {SkippedRole, "skipped"},
        {StateTextRole, "stateText"}, {PictureRole, "picture"},
        {AccessibleNameRole, "accessibleName"},
    };
}

// Searches from the top: with a duplicate id the first row wins, and an unknown id gives -1.
int BatchCardListModel::rowOf(qint64 memberId) const
{
    for (int row = 0; row < count(); ++row) {
        if (m_cards.at(row).member.id() == memberId)
            return row;
    }
    return -1;
}

// Null for an unknown id. The pointer leads into the list, so don't keep it across setMembers or
// removeWhere; changes made through it notify no view, unlike update.
BatchCard *BatchCardListModel::find(qint64 memberId)
{
    const int row = rowOf(memberId);
    return row < 0 ? nullptr : &m_cards[row];
}

void BatchCardListModel::setMembers(const QList<MemberModel> &members)
{
    beginResetModel();
    m_cards.clear();
    m_cards.reserve(members.size());
    for (const MemberModel &member : members) {
        BatchCard card;
        card.member = member;
        m_cards.append(std::move(card));
    }
    endResetModel();
    Q_EMIT countChanged();
}

void BatchCardListModel::update(qint64 memberId, const std::function<void(BatchCard &)> &change)
{
    const int row = rowOf(memberId);
    if (row < 0)
        return;
    // The callback must not add or remove rows, as the same row number is announced afterwards.
    change(m_cards[row]);
    // No roles are named, so views reread them all; one state change can alter busy, ready,
    // skipped and the texts together.
    Q_EMIT dataChanged(index(row), index(row));
}

void BatchCardListModel::removeWhere(const std::function<bool(const BatchCard &)> &matches)
{
    bool removed = false;
    // Runs from the last row up: removing row 2 moves row 3 into its place, and that one has
    // already been checked.
    for (int row = count() - 1; row >= 0; --row) {
        if (!matches(m_cards.at(row)))
            continue;
        beginRemoveRows({}, row, row);
        m_cards.removeAt(row);
        endRemoveRows();
        removed = true;
    }
    if (removed)
        Q_EMIT countChanged();
}
