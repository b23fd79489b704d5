#pragma once

#include "controllers/card_list_model.h"
#include "data/models/admin_model.h"
#include "data/models/card_model.h"
#include "data/models/card_print_data_model.h"
#include "framework/controller.h"

#include <QCoroQmlTask>
#include <QCoroTask>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

class ApiClient;
struct ApiResponse;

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
    /// The cards of the member fetched last, in the server's order, one row per card.
    Q_PROPERTY(CardListModel *cards READ cardList CONSTANT)
    /// A card operation is running.
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    /// Message of the last failure; empty when the last list fetch succeeded.
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)

public:
    // Every request goes through `api`.
    explicit CardController(ApiClient &api, QObject *parent = nullptr);

    [[nodiscard]] const std::optional<AdminModel> &admin() const { return m_admin; }
    // Given by the login each time it loads the admin's record; cleared at logout.
    void setAdmin(std::optional<AdminModel> admin);

    [[nodiscard]] bool canAddCard() const { return hasPermission(m_admin, Permission::CardsAdd); }
    [[nodiscard]] bool canPrintCard() const { return hasPermission(m_admin, Permission::CardsPrint); }
    [[nodiscard]] bool canDeleteCard() const { return hasPermission(m_admin, Permission::CardsDelete); }
    [[nodiscard]] bool canDisableCard() const { return hasPermission(m_admin, Permission::CardsDisable); }
    [[nodiscard]] bool canReactivateCard() const { return hasPermission(m_admin, Permission::CardsReactivate); }
    [[nodiscard]] bool canEditPhoto() const { return hasPermission(m_admin, Permission::MembersPhoto); }

    [[nodiscard]] const QList<CardModel> &cards() const { return m_cards->cards(); }
    [[nodiscard]] CardListModel *cardList() const { return m_cards; }
    [[nodiscard]] bool isLoading() const { return m_isLoading; }
    [[nodiscard]] QString error() const { return m_error; }
    // The member whose cards the list holds or is loading; none before the first fetch.
    [[nodiscard]] std::optional<qint64> memberId() const { return m_memberId; }

    // Reloads `cards` for the member; a failure ends up in `error` and keeps the list. Only the
    // answer to the newest fetch counts: an older one that arrives later is dropped.
    QCoro::Task<void> fetchCards(qint64 memberId);
    // True when the server accepted the change; the list is then the server's fresh one (its
    // reload may still have failed, which leaves its own message in `error`).
    QCoro::Task<bool> addCard(QString cardNumber, qint64 memberId);
    // The same add, giving its failure's message (nothing when the server took the card). Unlike
    // `error`, it is this add's own message even when another member's cards are shown by then.
    QCoro::Task<std::optional<QString>> tryAddCard(QString cardNumber, qint64 memberId);
    QCoro::Task<bool> deleteCard(qint64 cardId, qint64 memberId);
    QCoro::Task<bool> disableCard(qint64 cardId, qint64 memberId);
    QCoro::Task<bool> reactivateCard(qint64 cardId, qint64 memberId);
    // None on any failure. Neither `error` nor `isLoading` is touched: the caller tells of a
    // failure in a toast of its own, and the card list, whichever member's it is by then, stays.
    QCoro::Task<std::optional<CardPrintDataModel>> fetchPrintData(qint64 memberId);

    // The cards of a list answer: a bare list or a page object holding it in "items". Throws
    // ParseError when the answer or any card in it does not parse.
    [[nodiscard]] static QList<CardModel> parseCardList(const QJsonValue &answer);

    // For the screens: the same operations as tasks QML can wait on with .then().
    Q_INVOKABLE QCoro::QmlTask fetchCardsAsync(qint64 memberId);
    Q_INVOKABLE QCoro::QmlTask addCardAsync(const QString &cardNumber, qint64 memberId);
    Q_INVOKABLE QCoro::QmlTask deleteCardAsync(qint64 cardId, qint64 memberId);
    Q_INVOKABLE QCoro::QmlTask disableCardAsync(qint64 cardId, qint64 memberId);
    Q_INVOKABLE QCoro::QmlTask reactivateCardAsync(qint64 cardId, qint64 memberId);
    // Gives the CardPrintDataModel, or undefined when it could not be loaded.
    Q_INVOKABLE QCoro::QmlTask fetchPrintDataAsync(qint64 memberId);

Q_SIGNALS:
    void adminChanged();
    void isLoadingChanged();
    void errorChanged();

private:
    void setError(const QString &value);
    void beginOperation();
    void endOperation();
    // Nothing when the server accepted the change, else the message for the admin.
    QCoro::Task<std::optional<QString>> changeCard(QString what, std::function<QCoro::Task<ApiResponse>()> send,
                                                   qint64 memberId);
    QCoro::Task<QVariant> printDataValue(qint64 memberId);

    ApiClient &m_api;
    std::optional<AdminModel> m_admin;
    CardListModel *m_cards = nullptr;
    bool m_isLoading = false;
    QString m_error;

    // Operations share the one loading flag; it stays up while any of them runs, so a slow
    // answer for one member cannot end the loading state of another member's fetch.
    int m_running = 0;
    bool m_fetchRunning = false;
    // Fetches are numbered as they are sent; only the newest may change the list or `error`.
    quint64 m_lastFetch = 0;
    std::optional<qint64> m_memberId;
};
