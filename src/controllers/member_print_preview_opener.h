#pragma once

#include "controllers/shown_member.h"
#include "data/models/card_print_preview_request.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class CardController;
class ToastCenter;

// The print control of the member detail screen's cards: fetches the shown member's print data,
// then has the print preview opened with it for the card chosen.
class MemberPrintPreviewOpener : public QObject
{
    Q_OBJECT

public:
    // How the print preview is opened once its data is there (the home route pushes the page).
    using Opener = std::function<void(const CardPrintPreviewRequest &)>;

    // The print data comes through `cards`, a failure is told in `toasts`, and `shown` says whose
    // data it is; it outlives this object.
    MemberPrintPreviewOpener(CardController &cards, ToastCenter &toasts, const ShownMember &shown,
                             QObject *parent = nullptr);

    void setOpener(Opener opener) { m_open = std::move(opener); }
    [[nodiscard]] bool isFetching() const { return m_isFetching; }

    // Fetches the print data and opens the print preview for the card as the list shows it; a red
    // toast when the data cannot be loaded. Nothing happens when the member was replaced meanwhile.
    QCoro::Task<void> open(QString cardNumber, std::optional<QString> createDate);
    // The same for the card of the shown list with this id.
    QCoro::Task<void> openCard(qint64 cardId);

Q_SIGNALS:
    void isFetchingChanged();

private:
    void setIsFetching(bool value);

    QPointer<CardController> m_cards;
    ToastCenter &m_toasts;
    const ShownMember &m_shown;
    Opener m_open;
    bool m_isFetching = false;
};
