#pragma once

#include "controllers/add_card_controller.h"
#include "framework/service_registry.h"

#include <QPointer>

#include <optional>

class CardController;

// The add-card dialog of the member detail screen: what it works with is made as it opens, in a
// registry scope of its own, and goes when it closes.
class MemberAddCardDialog
{
public:
    // Cards are added through `cards`.
    explicit MemberAddCardDialog(CardController &cards);
    ~MemberAddCardDialog();
    MemberAddCardDialog(const MemberAddCardDialog &) = delete;
    MemberAddCardDialog &operator=(const MemberAddCardDialog &) = delete;

    // Where the dialog's controllers are made; without it the dialog does not open.
    void setServices(const AddCardDialogServices &services) { m_services.emplace(services); }
    // Closes any dialog still open, then makes the controller of a new one for `memberId`: the add
    // action, and the card reader's controller unless one is registered. Null without services.
    AddCardController *open(qint64 memberId);
    // Runs the close hooks of what the open dialog registered: the reader stops, its port closes.
    void close();
    // As close(), for the dialog that worked with `controller`; nothing happens when a newer
    // dialog has opened since.
    void closeOf(AddCardController *controller);

private:
    QPointer<CardController> m_cards;
    std::optional<AddCardDialogServices> m_services;
    // What the open dialog registered; null while none is open.
    ServiceRegistry::Scope *m_scope = nullptr;
    QPointer<AddCardController> m_controller;
};
