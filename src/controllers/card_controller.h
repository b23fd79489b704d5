#pragma once

#include "app/controller.h"
#include "data/models/admin_model.h"

#include <optional>

// The single place that reads and changes a member's cards on the server, and that answers which
// card and photo actions the logged-in admin may take.
class CardController : public Controller
{
    Q_OBJECT
    /// The admin may add a card to a member.
    Q_PROPERTY(bool canAddCard READ canAddCard NOTIFY adminChanged)
    /// The admin may print a card.
    Q_PROPERTY(bool canPrintCard READ canPrintCard NOTIFY adminChanged)
    /// The admin may delete a card.
    Q_PROPERTY(bool canDeleteCard READ canDeleteCard NOTIFY adminChanged)
    /// The admin may disable a card.
    Q_PROPERTY(bool canDisableCard READ canDisableCard NOTIFY adminChanged)
    /// The admin may reactivate a disabled card.
    Q_PROPERTY(bool canReactivateCard READ canReactivateCard NOTIFY adminChanged)
    /// The admin may replace a member's photo.
    Q_PROPERTY(bool canEditPhoto READ canEditPhoto NOTIFY adminChanged)

public:
    using Controller::Controller;

    [[nodiscard]] const std::optional<AdminModel> &admin() const { return m_admin; }
    // Given by the login each time it loads the admin's record; cleared at logout.
    void setAdmin(std::optional<AdminModel> admin);

    [[nodiscard]] bool canAddCard() const { return hasPermission(m_admin, Permission::CardsAdd); }
    [[nodiscard]] bool canPrintCard() const { return hasPermission(m_admin, Permission::CardsPrint); }
    [[nodiscard]] bool canDeleteCard() const { return hasPermission(m_admin, Permission::CardsDelete); }
    [[nodiscard]] bool canDisableCard() const { return hasPermission(m_admin, Permission::CardsDisable); }
    [[nodiscard]] bool canReactivateCard() const { return hasPermission(m_admin, Permission::CardsReactivate); }
    [[nodiscard]] bool canEditPhoto() const { return hasPermission(m_admin, Permission::MembersPhoto); }

Q_SIGNALS:
    void adminChanged();

private:
    std::optional<AdminModel> m_admin;
};
