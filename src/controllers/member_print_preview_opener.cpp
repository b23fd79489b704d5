#include "controllers/member_print_preview_opener.h"

#include "controllers/card_controller.h"
#include "core/utils/logging.h"
#include "framework/toast_center.h"

#include <algorithm>
#include <utility>

MemberPrintPreviewOpener::MemberPrintPreviewOpener(CardController &cards, ToastCenter &toasts,
                                                   const ShownMember &shown, QObject *parent)
    : QObject(parent)
    , m_cards(&cards)
    , m_toasts(toasts)
    , m_shown(shown)
{
}

void MemberPrintPreviewOpener::setIsFetching(bool value)
{
    if (m_isFetching == value)
        return;
    m_isFetching = value;
    Q_EMIT isFetchingChanged();
}

QCoro::Task<void> MemberPrintPreviewOpener::open(QString cardNumber, std::optional<QString> createDate)
{
    const std::optional<qint64> memberId = m_shown.id();
    if (!memberId || !m_cards)
        co_return;
    const quint64 generation = m_shown.generation();
    QPointer<MemberPrintPreviewOpener> self(this);
    QPointer<CardController> cards = m_cards;

    setIsFetching(true);
    std::optional<CardPrintDataModel> data;
    try {
        data = co_await cards->fetchPrintData(*memberId);
    } catch (const std::exception &e) {
        qCWarning(lcMembers).noquote() << QStringLiteral("Error fetching print data: ") + QString::fromUtf8(e.what());
    }
    if (!self)
        co_return;
    setIsFetching(false);
    if (!m_shown.isStill(generation))
        co_return;
    if (!data) {
        m_toasts.show(QStringLiteral("خطأ"), QStringLiteral("فشل في تحميل بيانات الطباعة"), ToastCenter::Kind::Failure);
        co_return;
    }
    if (m_open)
        m_open(CardPrintPreviewRequest{std::move(*data), std::move(cardNumber), std::move(createDate)});
    else
        qCWarning(lcMembers) << "print data fetched, but nothing opens the print preview here";
}

QCoro::Task<void> MemberPrintPreviewOpener::openCard(qint64 cardId)
{
    const QList<CardModel> &cards = m_cards->cards();
    const auto card = std::find_if(cards.begin(), cards.end(), [cardId](const CardModel &c) { return c.id() == cardId; });
    if (card == cards.end()) {
        qCWarning(lcMembers) << "print asked for a card no longer listed:" << cardId;
        co_return;
    }
    co_await open(card->cardNumber(), card->createDate());
}
