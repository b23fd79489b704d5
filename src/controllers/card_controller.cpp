#include "controllers/card_controller.h"

void CardController::setAdmin(std::optional<AdminModel> admin)
{
    if (m_admin == admin)
        return;
    m_admin = std::move(admin);
    Q_EMIT adminChanged();
}
