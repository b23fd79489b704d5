#include "controllers/card_controller.h"

#include "core/network/api_client.h"
#include "core/network/error_handler.h"
#include "core/utils/json_reader.h"
#include "core/utils/logging.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QUrlQuery>

namespace {

// One page of at most this many cards; there is no paging beyond it.
constexpr int kCardPageSize = 200;

QUrlQuery cardQuery(qint64 memberId)
{
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("user_id"), QString::number(memberId));
    query.addQueryItem(QStringLiteral("size"), QString::number(kCardPageSize));
    return query;
}

QJsonObject addCardBody(const QString &cardNumber, qint64 memberId)
{
    QJsonObject body;
    body.insert(QStringLiteral("user_id"), memberId);
    body.insert(QStringLiteral("card_number"), cardNumber);
    return body;
}

} // namespace

// The server answers with a bare list or with a page object holding it in "items". Any element
// that does not parse fails the whole list: a list with cards silently missing is worse than the
// list the admin already sees.
QList<CardModel> CardController::parseCardList(const QJsonValue &answer)
{
    QJsonValue list = answer;
    if (answer.isObject() && answer.toObject().contains(QStringLiteral("items")))
        list = answer.toObject().value(QStringLiteral("items"));
    if (!list.isArray())
        throw ParseError(QStringLiteral("بيانات غير صالحة من الخادم (cards): المتوقع قائمة"));
    const QJsonArray items = list.toArray();
    QList<CardModel> cards;
    cards.reserve(items.size());
    for (qsizetype i = 0; i < items.size(); ++i) {
        const QString name = QStringLiteral("cards[%1]").arg(i);
        cards.append(CardModel::fromJson(JsonReader::requireObject(items.at(i), name), name));
    }
    return cards;
}

CardController::CardController(ApiClient &api, QObject *parent)
    : Controller(parent)
    , m_api(api)
    , m_cards(new CardListModel(this))
{
}

void CardController::setAdmin(std::optional<AdminModel> admin)
{
    if (m_admin == admin)
        return;
    m_admin = std::move(admin);
    m_cards->setPermissions({canPrintCard(), canDisableCard(), canReactivateCard(), canDeleteCard()});
    Q_EMIT adminChanged();
}

void CardController::setError(const QString &value)
{
    if (m_error == value)
        return;
    m_error = value;
    Q_EMIT errorChanged();
}

void CardController::beginOperation()
{
    ++m_running;
    if (!m_isLoading) {
        m_isLoading = true;
        Q_EMIT isLoadingChanged();
    }
}

void CardController::endOperation()
{
    if (m_running > 0)
        --m_running;
    if (m_isLoading && m_running == 0) {
        m_isLoading = false;
        Q_EMIT isLoadingChanged();
    }
}

QCoro::Task<void> CardController::fetchCards(qint64 memberId)
{
    const quint64 ticket = ++m_lastFetch;
    m_memberId = memberId;
    QPointer<CardController> self(this);
    // The newest fetch holds one share of the loading flag; a fetch that is overtaken hands its
    // share on, so its late answer can neither end the loading of the newer one nor keep the flag
    // up after the newer one has ended.
    if (!m_fetchRunning) {
        m_fetchRunning = true;
        beginOperation();
    }
    setError(QString());

    std::optional<QList<CardModel>> found;
    QString failure;
    try {
        const ApiResponse response = co_await m_api.client().get(QStringLiteral("/cards"), cardQuery(memberId));
        if (!self)
            co_return;
        found = parseCardList(response.data);
    } catch (const std::exception &e) {
        if (!self)
            co_return;
        failure = ErrorHandler::handle(e);
        qCInfo(lcMembers) << "card list of member" << memberId << "failed:" << e.what();
    }

    if (ticket != m_lastFetch) {
        // A newer fetch was sent meanwhile (most likely for another member): its answer decides
        // what the screen shows, this one would put the wrong member's cards there.
        qCDebug(lcMembers) << "dropped a late card list of member" << memberId;
        co_return;
    }
    if (found)
        m_cards->setCards(std::move(*found));
    else
        setError(failure);
    m_fetchRunning = false;
    endOperation();
}

QCoro::Task<std::optional<QString>> CardController::changeCard(QString what,
                                                               std::function<QCoro::Task<ApiResponse>()> send,
                                                               qint64 memberId)
{
    QPointer<CardController> self(this);
    beginOperation();
    QString failure;
    try {
        co_await send();
    } catch (const std::exception &e) {
        failure = ErrorHandler::handle(e);
        qCInfo(lcMembers) << what << "failed:" << e.what();
    }
    const auto outcome = failure.isEmpty() ? std::nullopt : std::optional<QString>(failure);
    if (!self)
        co_return outcome;

    // Changes are reported against the member whose cards are held. When the admin has moved to
    // another member meanwhile, neither this member's reload nor his failure message may take the
    // other member's list's place.
    const bool sameMember = !m_memberId || *m_memberId == memberId;
    if (!failure.isEmpty()) {
        if (sameMember)
            setError(failure);
        endOperation();
        co_return outcome;
    }
    if (sameMember) {
        // The list is never changed here: after a change it is always the server's fresh list.
        co_await fetchCards(memberId);
        if (!self)
            co_return outcome;
    }
    endOperation();
    co_return outcome;
}

QCoro::Task<bool> CardController::addCard(QString cardNumber, qint64 memberId)
{
    co_return !(co_await tryAddCard(std::move(cardNumber), memberId)).has_value();
}

QCoro::Task<std::optional<QString>> CardController::tryAddCard(QString cardNumber, qint64 memberId)
{
    // Built outside the request lambda, so the body is fixed when the call is made.
    const QJsonObject body = addCardBody(cardNumber, memberId);
    co_return co_await changeCard(
        QStringLiteral("adding a card"),
        [this, body]() { return m_api.client().post(QStringLiteral("/cards"), ApiBody::fromJson(body)); }, memberId);
}

QCoro::Task<bool> CardController::deleteCard(qint64 cardId, qint64 memberId)
{
    const QString path = QStringLiteral("/cards/%1").arg(cardId);
    co_return !(co_await changeCard(
        QStringLiteral("deleting card %1").arg(cardId), [this, path]() { return m_api.client().del(path); },
        memberId)).has_value();
}

QCoro::Task<bool> CardController::disableCard(qint64 cardId, qint64 memberId)
{
    const QString path = QStringLiteral("/cards/%1/disable").arg(cardId);
    co_return !(co_await changeCard(
        QStringLiteral("disabling card %1").arg(cardId), [this, path]() { return m_api.client().put(path); },
        memberId)).has_value();
}

QCoro::Task<bool> CardController::reactivateCard(qint64 cardId, qint64 memberId)
{
    const QString path = QStringLiteral("/cards/%1/reactivate").arg(cardId);
    co_return !(co_await changeCard(
        QStringLiteral("reactivating card %1").arg(cardId), [this, path]() { return m_api.client().put(path); },
        memberId)).has_value();
}

QCoro::Task<std::optional<CardPrintDataModel>> CardController::fetchPrintData(qint64 memberId)
{
    // Not put into `error`: the cards section shows `error` in place of the list, and a print
    // that could not start says so in its own toast, while the list is as good as it was.
    try {
        const ApiResponse response =
            co_await m_api.client().get(QStringLiteral("/cards/print/%1").arg(memberId));
        co_return CardPrintDataModel::fromJson(JsonReader::requireObject(response.data, QStringLiteral("print data")));
    } catch (const std::exception &e) {
        qCInfo(lcMembers) << "print data of member" << memberId << "failed:" << e.what();
    }
    co_return std::nullopt;
}

QCoro::Task<QVariant> CardController::printDataValue(qint64 memberId)
{
    const std::optional<CardPrintDataModel> data = co_await fetchPrintData(memberId);
    co_return data ? QVariant::fromValue(*data) : QVariant();
}

QCoro::QmlTask CardController::fetchCardsAsync(qint64 memberId)
{
    return fetchCards(memberId);
}

QCoro::QmlTask CardController::addCardAsync(const QString &cardNumber, qint64 memberId)
{
    return addCard(cardNumber, memberId);
}

QCoro::QmlTask CardController::deleteCardAsync(qint64 cardId, qint64 memberId)
{
    return deleteCard(cardId, memberId);
}

QCoro::QmlTask CardController::disableCardAsync(qint64 cardId, qint64 memberId)
{
    return disableCard(cardId, memberId);
}

QCoro::QmlTask CardController::reactivateCardAsync(qint64 cardId, qint64 memberId)
{
    return reactivateCard(cardId, memberId);
}

QCoro::QmlTask CardController::fetchPrintDataAsync(qint64 memberId)
{
    return printDataValue(memberId);
}
