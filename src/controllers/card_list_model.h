#pragma once

#include "data/models/card_model.h"

#include <QAbstractListModel>
#include <QColor>
#include <QList>
#include <QtQml/qqmlregistration.h>

// The cards of the member on screen, one row per card in the server's order, with everything a
// card item shows already worked out, so the delegate only binds: its icon and colours, its status
// line, its creation-date line and which of the four actions the admin may take on it.
class CardListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by CardController")
    /// Number of cards.
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role {
        CardIdRole = Qt::UserRole + 1,
        CardNumberRole,
        StatusRole,
        FrozenRole,
        CreateDateRole,
        IsActiveRole,
        IsDisabledRole,
        StatusTextRole,
        StatusColorRole,
        LeadingIconRole,
        LeadingColorRole,
        CreateDateTextRole,
        CanPrintRole,
        CanDisableRole,
        CanReactivateRole,
        CanDeleteRole,
        CardRole,
    };
    Q_ENUM(Role)

    // What the logged-in admin may do to a card, before the card's own state is looked at.
    struct Permissions
    {
        bool print = false;
        bool disable = false;
        bool reactivate = false;
        bool remove = false;
        friend bool operator==(const Permissions &, const Permissions &) = default;
    };

    using QAbstractListModel::QAbstractListModel;

    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

    [[nodiscard]] int count() const { return int(m_cards.size()); }
    [[nodiscard]] const QList<CardModel> &cards() const { return m_cards; }

    // Replaces the list as a whole; the same list again announces nothing.
    void setCards(QList<CardModel> cards);
    void setPermissions(Permissions permissions);

    // The card of a row, for the actions a delegate starts; an empty card outside the list.
    Q_INVOKABLE CardModel at(int row) const;

    // The colours of a card item: green for an active card, red for any other, orange for frozen.
    static QColor activeColor();
    static QColor inactiveColor();
    static QColor frozenColor();

Q_SIGNALS:
    void countChanged();

private:
    QList<CardModel> m_cards;
    Permissions m_permissions;
};
