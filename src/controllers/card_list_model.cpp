/*
 * Answers a view's questions about one member's cards by working out each role from the stored
 * card when it is asked, so no shown text, icon or colour is kept and none can go stale. setCards
 * swaps the whole list under a model reset, while setPermissions announces just the four action
 * roles. Disabling and reactivating need both the permission and a fitting card status; printing
 * and deleting need the permission alone.
 */
#include "controllers/card_list_model.h"

#include "core/utils/date_format.h"
#include "data/models/data_quality_issue.h"

namespace {

QString statusText(const CardModel &card)
{
    // Only "active" reads as active; every other status, known or not, is shown as disabled.
    return card.isActive() ? QStringLiteral("نشط") : QStringLiteral("معطل");
}

// Material icon names, as the data-quality chips name theirs.
QString leadingIcon(const CardModel &card)
{
    // Frozen is asked before the status, so a frozen card gets this icon whether active or not.
    // LeadingColorRole asks in the same order, which keeps icon and colour in step.
    if (card.frozen())
        return QStringLiteral("ac_unit");
    return card.isActive() ? QStringLiteral("credit_card") : QStringLiteral("credit_card_off");
}

} // namespace

QColor CardListModel::activeColor()
{
    return QColor(0x4C, 0xAF, 0x50);
}

QColor CardListModel::inactiveColor()
{
    return DataQualityIssue::red();
}

QColor CardListModel::frozenColor()
{
    return DataQualityIssue::orange();
}

int CardListModel::rowCount(const QModelIndex &parent) const
{
    // A valid parent is a card, and cards have no children.
    return parent.isValid() ? 0 : int(m_cards.size());
}

QVariant CardListModel::data(const QModelIndex &index, int role) const
{
    // Also refuses a row past the end and an index of another model, so the at() below stays in
    // range.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const CardModel &card = m_cards.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case CardNumberRole:
        return card.cardNumber();
    case CardIdRole:
        return card.id();
    case StatusRole:
        return card.status();
    case FrozenRole:
        return card.frozen();
    case CreateDateRole:
        return card.createDateValue();
    case IsActiveRole:
        return card.isActive();
    case IsDisabledRole:
        return card.isDisabled();
    case StatusTextRole:
        return statusText(card);
    case StatusColorRole:
        // Frozen plays no part here: a frozen active card has an orange icon beside a green
        // status.
        return card.isActive() ? activeColor() : inactiveColor();
    case LeadingIconRole:
        return leadingIcon(card);
    case LeadingColorRole:
        return card.frozen() ? frozenColor() : card.isActive() ? activeColor() : inactiveColor();
    case CreateDateTextRole:
        // Empty exactly when the card has no creation date, which hides the line.
        return card.createDate() ? QStringLiteral("تاريخ الإنشاء: ") + formatDisplayDate(*card.createDate())
                                 : QString();
    case CanPrintRole:
        return m_permissions.print;
    // A card whose status is neither "active" nor "disabled" can be neither disabled nor
    // reactivated, only printed and deleted.
    case CanDisableRole:
        return m_permissions.disable && card.isActive();
    case CanReactivateRole:
        return m_permissions.reactivate && card.isDisabled();
    case CanDeleteRole:
        return m_permissions.remove;
    case CardRole:
        return QVariant::fromValue(card);
    default:
        return {};
    }
}

QHash<int, QByteArray> CardListModel::roleNames() const
{
    return {
        {CardIdRole, "cardId"},
        {CardNumberRole, "cardNumber"},
        {StatusRole, "status"},
        {FrozenRole, "frozen"},
        {CreateDateRole, "createDate"},
        {IsActiveRole, "isActive"},
        {IsDisabledRole, "isDisabled"},
        {StatusTextRole, "statusText"},
        {StatusColorRole, "statusColor"},
        {LeadingIconRole, "leadingIcon"},
        {LeadingColorRole, "leadingColor"},
        {CreateDateTextRole, "createDateText"},
        {CanPrintRole, "canPrint"},
        {CanDisableRole, "canDisable"},
        {CanReactivateRole, "canReactivate"},
        {CanDeleteRole, "canDelete"},
        {CardRole, "card"},
    };
}

void CardListModel::setCards(QList<CardModel> cards)
{
    // A reload that brings the same cards causes no reset, so the view keeps its items and scroll
    // position.
    if (m_cards == cards)
        return;
    // Compared before the move, while the old size is still known. Five cards replaced by five
    // others reset the model without a countChanged.
    const bool countChanges = cards.size() != m_cards.size();
    beginResetModel();
    m_cards = std::move(cards);
    endResetModel();
    if (countChanges)
        Q_EMIT countChanged();
}

void CardListModel::setPermissions(Permissions permissions)
{
    if (m_permissions == permissions)
        return;
    m_permissions = permissions;
    // With no rows the range would run from 0 to -1; rows added later read the new permissions
    // anyway.
    if (!m_cards.isEmpty())
        Q_EMIT dataChanged(index(0), index(int(m_cards.size()) - 1),
                           {CanPrintRole, CanDisableRole, CanReactivateRole, CanDeleteRole});
}

CardModel CardListModel::at(int row) const
{
    return row >= 0 && row < m_cards.size() ? m_cards.at(row) : CardModel();
}
