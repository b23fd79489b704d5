#include "controllers/member_detail_controller.h"

#include "controllers/add_card_controller.h"
#include "controllers/card_controller.h"
#include "core/network/api_client.h"
#include "core/network/api_exception.h"
#include "core/network/error_handler.h"
#include "core/utils/date_format.h"
#include "core/utils/json_reader.h"
#include "core/utils/logging.h"
#include "framework/service_registry.h"
#include "framework/toast_center.h"

#include "printing/photo_decoder.h"

#include <QCoroFuture>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QtConcurrent/QtConcurrentRun>
#include <QQmlEngine>
#include <QUrlQuery>

#include <functional>
#include <utility>

namespace {

const QString kDone = QStringLiteral("تم");
const QString kFailed = QStringLiteral("خطأ");

QString statusText(const QString &status)
{
    if (status == QLatin1String("active"))
        return QStringLiteral("نشط");
    if (status == QLatin1String("suspended"))
        return QStringLiteral("موقوف");
    return QStringLiteral("ملغي");
}

// The thumbnail address with a stamp that changes on every call, so that a new photo is fetched
// from the server and never taken from an image cache that still holds the old one. Two calls in
// the same millisecond still get different stamps.
QUrl stampedThumbnail(const ApiClient &api, qint64 memberId, const QString &token)
{
    static qint64 lastStamp = 0;
    lastStamp = std::max(QDateTime::currentMSecsSinceEpoch(), lastStamp + 1);
    QUrl url = api.thumbnailUrl(memberId, token);
    url.setQuery(url.query(QUrl::FullyEncoded) + QStringLiteral("&ts=%1").arg(lastStamp), QUrl::StrictMode);
    return url;
}

// What the photo frame (80 x 100 logical pixels) needs at most, on a screen of up to four device
// pixels to one: a larger photo is decoded straight at a fraction of its size.
constexpr QSize kFramePixels(320, 400);

// The server's photo as the frame shows it: JPEG or PNG only, whatever other image plugin would
// read the bytes, held to the photo limits from its header, upright.
QImage readThumbnail(const QByteArray &bytes)
{
    const PhotoDecoder::Result decoded = PhotoDecoder::decode(bytes, PhotoDecoder::Formats::JpegAndPng, kFramePixels);
    if (!decoded.ok())
        qCInfo(lcMembers) << "member photo not shown:" << decoded.error;
    return decoded.image;
}

// Why an upload was refused, as the server put it: its "detail" text, or the messages of a
// validation answer ([{"loc": ..., "msg": ...}]); otherwise the client's message for the failure.
QString uploadFailureReason(const std::exception &failure)
{
    if (const auto *api = dynamic_cast<const ApiException *>(&failure); api && api->response()) {
        const QJsonValue detail = api->response()->data.toObject().value(QStringLiteral("detail"));
        if (detail.isArray()) {
            QStringList messages;
            for (const auto &item : detail.toArray()) {
                const QJsonValue message = item.toObject().value(QStringLiteral("msg"));
                if (message.isString() && !message.toString().isEmpty())
                    messages << message.toString();
            }
            if (!messages.isEmpty())
                return messages.join(QStringLiteral("؛ "));
        }
    }
    return ErrorHandler::handle(failure);
}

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

MemberDetailController::MemberDetailController(ApiClient &api, CardController &cards, ToastCenter &toasts,
                                               QObject *parent)
    : QObject(parent)
    , m_api(api)
    , m_cards(&cards)
    , m_toasts(toasts)
{
    connect(m_cards, &CardController::isLoadingChanged, this, &MemberDetailController::updateCardsState);
    connect(m_cards, &CardController::errorChanged, this, &MemberDetailController::updateCardsState);
    connect(m_cards->cardList(), &CardListModel::countChanged, this, &MemberDetailController::updateCardsState);
    updateCardsState();
}

MemberDetailController::~MemberDetailController()
{
    closeAddCardDialog();
}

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

void MemberDetailController::setPhotoUrl(const QUrl &url)
{
    if (m_photoUrl == url)
        return;
    m_photoUrl = url;
    Q_EMIT photoUrlChanged();
    setPhoto({}, PhotoState::PhotoLoading);
    if (!url.isEmpty())
        QCoro::connect(loadPhoto(url, memberId()), this, [] { });
}

void MemberDetailController::setPhoto(QImage photo, PhotoState state)
{
    if (m_photoState == state && m_photo.isNull() && photo.isNull())
        return;
    m_photo = std::move(photo);
    m_photoState = state;
    Q_EMIT photoChanged();
}

QCoro::Task<void> MemberDetailController::loadPhoto(QUrl url, qint64 memberId)
{
    QPointer<MemberDetailController> self(this);
    ApiClient &api = m_api;
    QImage photo;
    try {
        // Through the program's client: its server, its certificates, and the request logger
        // that masks the token in the address.
        const ApiResponse response = co_await api.client().get(QStringLiteral("/users/%1/photo").arg(memberId),
                                                               QUrlQuery(url));
        // Decoded on a worker: the interface keeps answering while a large photo is read.
        photo = co_await QtConcurrent::run(&readThumbnail, response.bytes);
        if (photo.isNull())
            qCInfo(lcMembers) << "the photo of member" << memberId << "is not a picture that can be read";
    } catch (const std::exception &e) {
        // A member without a photo answers 404: the placeholder shows, which is no failure.
        qCDebug(lcMembers) << "photo of member" << memberId << "not loaded:" << e.what();
    }
    if (!self || m_photoUrl != url)
        co_return;
    if (photo.isNull())
        setPhoto({}, PhotoState::PhotoMissing);
    else
        setPhoto(std::move(photo), PhotoState::PhotoShown);
}

void MemberDetailController::setIsUploadingPhoto(bool value)
{
    if (m_isUploadingPhoto == value)
        return;
    m_isUploadingPhoto = value;
    Q_EMIT isUploadingPhotoChanged();
}

void MemberDetailController::setIsFetchingPrintData(bool value)
{
    if (m_isFetchingPrintData == value)
        return;
    m_isFetchingPrintData = value;
    Q_EMIT isFetchingPrintDataChanged();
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
    const quint64 generation = ++m_generation;
    setMember(member);
    Q_EMIT memberReplaced();
    setPhotoUrl({});
    setIsUploadingPhoto(false);

    // The three loads run side by side; none waits for another.
    QCoro::Task<void> full = loadFullDetail(generation, member);
    QCoro::Task<void> photo = loadPhotoUrl(generation, member.id());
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
        if (!self || !isShown(generation))
            co_return;
        setMember(MemberModel::fromJson(JsonReader::requireObject(response.data, QStringLiteral("member"))));
    } catch (const std::exception &e) {
        // The search record stays; its warnings are then computed from it, which is still true
        // of what the admin sees.
        qCDebug(lcMembers) << "full record of member" << shown.id() << "not loaded:" << e.what();
    }
}

QCoro::Task<void> MemberDetailController::loadPhotoUrl(quint64 generation, qint64 memberId)
{
    QPointer<MemberDetailController> self(this);
    ApiClient &api = m_api;
    std::optional<QString> token;
    try {
        token = co_await api.getAccessToken();
    } catch (const std::exception &e) {
        qCInfo(lcMembers) << "could not read the access token for the photo:" << e.what();
    }
    // Without a token the frame keeps showing that it is loading.
    if (!self || !isShown(generation) || !token || token->isEmpty() || !api.isInitialised())
        co_return;
    setPhotoUrl(stampedThumbnail(api, memberId, *token));
}

QCoro::Task<void> MemberDetailController::refreshPhoto(quint64 generation, qint64 memberId)
{
    setPhotoUrl({});
    co_await loadPhotoUrl(generation, memberId);
}

QCoro::Task<bool> MemberDetailController::runCardAction(CardAction action, qint64 cardId)
{
    if (!m_member || !m_cards)
        co_return false;
    const qint64 memberId = m_member->id();
    const quint64 generation = m_generation;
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
    const bool replaced = !self || !self->isShown(generation);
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
    closeAddCardDialog();
    if (!m_member)
        return nullptr;
    if (!m_addCardDialog) {
        qCWarning(lcMembers) << "the add-card dialog was asked for where none can be made";
        return nullptr;
    }
    ServiceRegistry &registry = m_addCardDialog->registry;
    m_addCardScope = registry.openScope();
    AddCardController *controller = AddCardController::open(
        *m_addCardDialog, m_member->id(), std::bind_front(&addCardThrough, QPointer<CardController>(m_cards)));
    registry.closeScope(m_addCardScope);
    m_addCardController = controller;
    // The registry owns it, not the dialog that is handed it.
    QQmlEngine::setObjectOwnership(controller, QQmlEngine::CppOwnership);
    if (SerialPortController *reader = controller->serialController())
        QQmlEngine::setObjectOwnership(reader, QQmlEngine::CppOwnership);
    return controller;
}

void MemberDetailController::closeAddCardDialogOf(AddCardController *controller)
{
    if (controller && controller == m_addCardController)
        closeAddCardDialog();
}

void MemberDetailController::closeAddCardDialog()
{
    m_addCardController = nullptr;
    if (!m_addCardScope)
        return;
    // Runs their close hooks now: the reader stops and its port is closed.
    m_addCardDialog->registry.disposeScope(std::exchange(m_addCardScope, nullptr));
}

QCoro::Task<void> MemberDetailController::openPrintPreview(QString cardNumber, std::optional<QString> createDate)
{
    if (!m_member || !m_cards)
        co_return;
    const qint64 memberId = m_member->id();
    const quint64 generation = m_generation;
    QPointer<MemberDetailController> self(this);
    QPointer<CardController> cards = m_cards;

    setIsFetchingPrintData(true);
    std::optional<CardPrintDataModel> data;
    try {
        data = co_await cards->fetchPrintData(memberId);
    } catch (const std::exception &e) {
        qCWarning(lcMembers).noquote() << QStringLiteral("Error fetching print data: ") + QString::fromUtf8(e.what());
    }
    if (!self)
        co_return;
    setIsFetchingPrintData(false);
    if (!isShown(generation))
        co_return;
    if (!data) {
        m_toasts.show(kFailed, QStringLiteral("فشل في تحميل بيانات الطباعة"), ToastCenter::Kind::Failure);
        co_return;
    }
    if (m_openPreview)
        m_openPreview(CardPrintPreviewRequest{std::move(*data), std::move(cardNumber), std::move(createDate)});
    else
        qCWarning(lcMembers) << "print data fetched, but nothing opens the print preview here";
}

QCoro::Task<void> MemberDetailController::openPrintPreviewOfCard(qint64 cardId)
{
    const QList<CardModel> &cards = m_cards->cards();
    const auto card = std::find_if(cards.begin(), cards.end(), [cardId](const CardModel &c) { return c.id() == cardId; });
    if (card == cards.end()) {
        qCWarning(lcMembers) << "print asked for a card no longer listed:" << cardId;
        co_return;
    }
    co_await openPrintPreview(card->cardNumber(), card->createDate());
}

QCoro::QmlTask MemberDetailController::openPrintPreviewAsync(qint64 cardId)
{
    return openPrintPreviewOfCard(cardId);
}

QCoro::Task<bool> MemberDetailController::uploadPhoto(QByteArray bytes)
{
    if (!m_member)
        co_return false;
    const qint64 memberId = m_member->id();
    const quint64 generation = m_generation;
    QPointer<MemberDetailController> self(this);
    ApiClient &api = m_api;
    ToastCenter &toasts = m_toasts;

    setIsUploadingPhoto(true);
    bool succeeded = false;
    QString reason;
    try {
        // PNG bytes under a ".jpg" name: the server takes the name as given and reads the image
        // itself.
        const ApiResponse response =
            co_await api.postPhoto(memberId, std::move(bytes), QStringLiteral("photo_%1.jpg").arg(memberId));
        succeeded = response.statusCode == 200;
        if (!succeeded)
            reason = QStringLiteral("حدث خطأ (%1).").arg(response.statusCode);
    } catch (const std::exception &e) {
        qCInfo(lcMembers) << "photo upload of member" << memberId << "failed:" << e.what();
        reason = uploadFailureReason(e);
    }
    if (self && self->isShown(generation))
        self->setIsUploadingPhoto(false);

    if (!succeeded) {
        // The server's reason (too large, not a picture, no permission) tells the admin what to
        // change before approving again.
        toasts.show(kFailed, QStringLiteral("فشل رفع الصورة: ") + reason, ToastCenter::Kind::Failure);
        co_return false;
    }
    if (self) {
        Q_EMIT self->photoReplaced(memberId);
        if (self->isShown(generation))
            QCoro::connect(self->refreshPhoto(generation, memberId), self.data(), [] { });
    }
    toasts.show(kDone, QStringLiteral("تم رفع الصورة بنجاح"), ToastCenter::Kind::Success);
    co_return true;
}

QCoro::QmlTask MemberDetailController::uploadPhotoAsync(const QByteArray &bytes)
{
    return uploadPhoto(bytes);
}
