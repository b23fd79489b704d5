#include "controllers/member_add_card_dialog.h"

#include "controllers/card_controller.h"
#include "core/utils/logging.h"

#include <QQmlEngine>

#include <functional>
#include <utility>

namespace {

// The add-card dialog's add action. A free coroutine rather than a capturing lambda: its frame
// holds its own copies of what it was given, so nothing it uses goes with the dialog or the
// screen while the request runs (the dialog may be closed meanwhile; the card list is still
// reloaded and the outcome still shown).
QCoro::Task<std::optional<QString>> addCardThrough(QPointer<CardController> cards, qint64 memberId,
                                                   QString cardNumber)
{
    if (!cards)
        co_return QStringLiteral("لا يمكن إضافة الكرت الآن");
    // The add's own message: by the time the server answers, the card list (and its `error`) may
    // belong to another member.
    co_return co_await cards->tryAddCard(std::move(cardNumber), memberId);
}

} // namespace

MemberAddCardDialog::MemberAddCardDialog(CardController &cards)
    : m_cards(&cards)
{
}

MemberAddCardDialog::~MemberAddCardDialog()
{
    close();
}

AddCardController *MemberAddCardDialog::open(qint64 memberId)
{
    close();
    if (!m_services) {
        qCWarning(lcMembers) << "the add-card dialog was asked for where none can be made";
        return nullptr;
    }
    ServiceRegistry &registry = m_services->registry;
    m_scope = registry.openScope();
    AddCardController *controller = AddCardController::open(*m_services, memberId,
                                                            std::bind_front(&addCardThrough, m_cards));
    registry.closeScope(m_scope);
    m_controller = controller;
    // The registry owns it, not the dialog that is handed it.
    QQmlEngine::setObjectOwnership(controller, QQmlEngine::CppOwnership);
    if (SerialPortController *reader = controller->serialController())
        QQmlEngine::setObjectOwnership(reader, QQmlEngine::CppOwnership);
    return controller;
}

void MemberAddCardDialog::closeOf(AddCardController *controller)
{
    if (controller && controller == m_controller)
        close();
}

void MemberAddCardDialog::close()
{
    m_controller = nullptr;
    if (!m_scope)
        return;
    m_services->registry.disposeScope(std::exchange(m_scope, nullptr));
}
