#include "controllers/member_detail_controller.h"

#include "controllers/card_controller.h"
#include "core/network/api_client.h"
#include "core/utils/date_format.h"
#include "core/utils/json_reader.h"
#include "core/utils/logging.h"
#include "framework/toast_center.h"

#include <utility>

namespace {

const QString kDone = QStringLiteral("تم");

QString statusText(const QString &status)
{
    if (status == QLatin1String("active"))
        return QStringLiteral("نشط");
    if (status == QLatin1String("suspended"))
        return QStringLiteral("موقوف");
    return QStringLiteral("ملغي");
}

} // namespace

MemberDetailController::MemberDetailController(ApiClient &api, CardController &cards, ToastCenter &toasts,
                                               QObject *parent)
    : QObject(parent)
    , m_api(api)
    , m_cards(&cards)
    , m_toasts(toasts)
    , m_photo(api, toasts, m_shown)
    , m_printPreview(cards, toasts, m_shown)
    , m_addCardDialog(cards)
{
    connect(&m_photo, &MemberPhoto::urlChanged, this, &MemberDetailController::photoUrlChanged);
    connect(&m_photo, &MemberPhoto::pictureChanged, this, &MemberDetailController::photoChanged);
    connect(&m_photo, &MemberPhoto::isUploadingChanged, this, &MemberDetailController::isUploadingPhotoChanged);
    connect(&m_photo, &MemberPhoto::replaced, this, &MemberDetailController::photoReplaced);
    connect(&m_printPreview, &MemberPrintPreviewOpener::isFetchingChanged, this,
            &MemberDetailController::isFetchingPrintDataChanged);
    connect(m_cards, &CardController::isLoadingChanged, this, &MemberDetailController::updateCardsState);
    connect(m_cards, &CardController::errorChanged, this, &MemberDetailController::updateCardsState);
    connect(m_cards->cardList(), &CardListModel::countChanged, this, &MemberDetailController::updateCardsState);
    updateCardsState();
}

// An add-card dialog still open is closed by its part as it goes: the reader stops and its port
// is closed.
MemberDetailController::~MemberDetailController() = default;

QList<MemberInfoRow> MemberDetailController::infoRows() const
{
    if (!m_member)
        return {};
    const MemberModel &member = *m_member;
    QList<MemberInfoRow> rows;
    rows.append({QStringLiteral("الاسم"), member.fullName()});
    rows.append({QStringLiteral("الرقم القومي"), member.nationalId()});
    if (member.groupName())
        rows.append({QStringLiteral("المجموعة"), *member.groupName()});
    if (member.primaryPhone())
        rows.append({QStringLiteral("الهاتف"), *member.primaryPhone()});
    rows.append({QStringLiteral("الحالة"), statusText(member.status())});
    // Shown as the server sent it; an empty text still shows the line with an empty value.
    if (member.renewalDate())
        rows.append({QStringLiteral("تاريخ التجديد"), *member.renewalDate()});
    return rows;
}

QList<DataQualityIssue> MemberDetailController::warnings() const
{
    return m_member ? m_member->dataQualityIssues() : QList<DataQualityIssue>();
}

QString MemberDetailController::warningTitle() const
{
    const int count = warningCount();
    if (count == 0)
        return {};
    // Western digits, as the office writes numbers; the word agrees with one or more.
    const QString word = count == 1 ? QStringLiteral("بيانة") : QStringLiteral("بيانات");
    return QStringLiteral("تنبيه — %1 %2 غير مكتملة").arg(QString::number(count), word);
}

MemberDetailController::PhotoState MemberDetailController::photoState() const
{
    const std::optional<QImage> &picture = m_photo.picture();
    if (!picture)
        return PhotoState::PhotoLoading;
    return picture->isNull() ? PhotoState::PhotoMissing : PhotoState::PhotoShown;
}

MemberDetailController::CardsState MemberDetailController::cardsState() const
{
    return m_cardsState;
}

bool MemberDetailController::isInitialLoading() const
{
    return m_isInitialLoading;
}

void MemberDetailController::updateCardsState()
{
    CardsState state = CardsState::Listed;
    bool initial = false;
    if (m_cards) {
        if (m_cards->isLoading())
            state = CardsState::Loading;
        else if (!m_cards->error().isEmpty())
            state = CardsState::Failed;
        else if (m_cards->cards().isEmpty())
            state = CardsState::Empty;
        initial = m_cards->isLoading() && m_cards->cards().isEmpty();
    }
    if (state == m_cardsState && initial == m_isInitialLoading)
        return;
    m_cardsState = state;
    m_isInitialLoading = initial;
    Q_EMIT cardsStateChanged();
}

void MemberDetailController::setMember(std::optional<MemberModel> member)
{
    if (m_member == member)
        return;
    m_member = std::move(member);
    Q_EMIT memberChanged();
}

QString MemberDetailController::formatDate(const QString &text) const
{
    return formatDisplayDate(text);
}

void MemberDetailController::open(const MemberModel &member)
{
    QCoro::connect(load(member), this, [] { });
}

QCoro::Task<void> MemberDetailController::load(MemberModel member)
{
    if (m_member && m_member->id() == member.id())
        co_return;
    m_shown.replace(member.id());
    const quint64 generation = m_shown.generation();
    setMember(member);
    Q_EMIT memberReplaced();
    m_photo.clear();

    // The three loads run side by side; none waits for another.
    QCoro::Task<void> full = loadFullDetail(generation, member);
    QCoro::Task<void> photo = m_photo.loadAddress();
    std::optional<QCoro::Task<void>> cardList;
    if (m_cards)
        cardList.emplace(m_cards->fetchCards(member.id()));
    co_await std::move(full);
    co_await std::move(photo);
    if (cardList)
        co_await std::move(*cardList);
}

QCoro::Task<void> MemberDetailController::loadFullDetail(quint64 generation, MemberModel shown)
{
    // A record with any file counted is already the full one; a search result carries none.
    if (shown.identityFilesCount() > 0 || shown.membershipFilesCount() > 0 || shown.installmentFilesCount() > 0)
        co_return;
    QPointer<MemberDetailController> self(this);
    ApiClient &api = m_api;
    try {
        const ApiResponse response = co_await api.client().get(QStringLiteral("/users/%1").arg(shown.id()));
        if (!self || !m_shown.isStill(generation))
            co_return;
        setMember(MemberModel::fromJson(JsonReader::requireObject(response.data, QStringLiteral("member"))));
    } catch (const std::exception &e) {
        // The search record stays; its warnings are then computed from it, which is still true
        // of what the admin sees.
        qCDebug(lcMembers) << "full record of member" << shown.id() << "not loaded:" << e.what();
    }
}

QCoro::Task<bool> MemberDetailController::runCardAction(CardAction action, qint64 cardId)
{
    if (!m_member || !m_cards)
        co_return false;
    const qint64 memberId = m_member->id();
    const quint64 generation = m_shown.generation();
    QPointer<MemberDetailController> self(this);
    QPointer<CardController> cards = m_cards;
    // The toast is shown even when this controller has gone meanwhile.
    ToastCenter &toasts = m_toasts;

    bool succeeded = false;
    QString done;
    switch (action) {
    case CardAction::Delete:
        succeeded = co_await cards->deleteCard(cardId, memberId);
        done = QStringLiteral("تم حذف الكرت");
        break;
    case CardAction::Disable:
        succeeded = co_await cards->disableCard(cardId, memberId);
        done = QStringLiteral("تم تعطيل الكرت");
        break;
    case CardAction::Reactivate:
        succeeded = co_await cards->reactivateCard(cardId, memberId);
        done = QStringLiteral("تم إعادة تفعيل الكرت");
        break;
    }
    if (!succeeded || !cards)
        co_return succeeded;
    // On this member's screen a failed reload shows its message in place of the list, and a toast
    // saying all went well would contradict it. On another member's screen the message there is
    // not about this action, which did succeed.
    const bool replaced = !self || !self->m_shown.isStill(generation);
    if (replaced || cards->error().isEmpty())
        toasts.show(kDone, done, ToastCenter::Kind::Success);
    co_return succeeded;
}

QCoro::QmlTask MemberDetailController::runCardActionAsync(CardAction action, qint64 cardId)
{
    return runCardAction(action, cardId);
}

CardActionPrompt MemberDetailController::prompt(CardAction action, const QString &shownNumber) const
{
    // Kept left to right inside the Arabic question: a masked number such as 4100****56 would
    // otherwise be shown as 56****4100.
    const QString cardNumber = QStringLiteral("\u202A") + shownNumber + QStringLiteral("\u202C");
    switch (action) {
    case CardAction::Delete:
        return {QStringLiteral("حذف الكرت"), QStringLiteral("هل أنت متأكد من حذف الكرت %1 نهائياً؟").arg(cardNumber),
                QStringLiteral("حذف"), DataQualityIssue::red()};
    case CardAction::Disable:
        return {QStringLiteral("تعطيل الكرت"), QStringLiteral("هل أنت متأكد من تعطيل الكرت %1؟").arg(cardNumber),
                QStringLiteral("تعطيل"), DataQualityIssue::orange()};
    case CardAction::Reactivate:
        return {QStringLiteral("إعادة تفعيل الكرت"),
                QStringLiteral("هل أنت متأكد من إعادة تفعيل الكرت %1؟").arg(cardNumber), QStringLiteral("إعادة تفعيل"),
                CardListModel::activeColor()};
    }
    return {};
}

QCoro::Task<bool> MemberDetailController::addCard(QString cardNumber)
{
    if (!m_member || !m_cards)
        co_return false;
    co_return co_await m_cards->addCard(cardNumber, m_member->id());
}

AddCardController *MemberDetailController::openAddCardDialog()
{
    if (!m_member) {
        closeAddCardDialog();
        return nullptr;
    }
    return m_addCardDialog.open(m_member->id());
}

void MemberDetailController::closeAddCardDialogOf(AddCardController *controller)
{
    m_addCardDialog.closeOf(controller);
}

void MemberDetailController::closeAddCardDialog()
{
    m_addCardDialog.close();
}

QCoro::Task<void> MemberDetailController::openPrintPreview(QString cardNumber, std::optional<QString> createDate)
{
    return m_printPreview.open(std::move(cardNumber), std::move(createDate));
}

QCoro::QmlTask MemberDetailController::openPrintPreviewAsync(qint64 cardId)
{
    return m_printPreview.openCard(cardId);
}

QCoro::Task<bool> MemberDetailController::uploadPhoto(QByteArray bytes)
{
    return m_photo.upload(std::move(bytes));
}

QCoro::QmlTask MemberDetailController::uploadPhotoAsync(const QByteArray &bytes)
{
    return m_photo.upload(bytes);
}
