#pragma once

#include "controllers/add_card_controller.h"
#include "controllers/member_add_card_dialog.h"
#include "controllers/member_photo.h"
#include "controllers/member_print_preview_opener.h"
#include "controllers/shown_member.h"
#include "data/models/card_print_preview_request.h"
#include "data/models/data_quality_issue.h"
#include "data/models/member_model.h"

#include <QColor>
#include <QImage>
#include <QCoroQmlTask>
#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

class ApiClient;
class CardController;
struct CardPrintDataModel;
class ToastCenter;
Q_MOC_INCLUDE("controllers/card_controller.h")

// One labelled line of the member's info card.
class MemberInfoRow
{
    Q_GADGET
    QML_VALUE_TYPE(memberInfoRow)
    /// The grey label at the start of the line.
    Q_PROPERTY(QString label MEMBER label CONSTANT)
    /// The value at the end of the line.
    Q_PROPERTY(QString value MEMBER value CONSTANT)

public:
    QString label;
    QString value;
    friend bool operator==(const MemberInfoRow &, const MemberInfoRow &) = default;
};

// The texts of the dialog that asks before a card action runs.
class CardActionPrompt
{
    Q_GADGET
    QML_VALUE_TYPE(cardActionPrompt)
    Q_PROPERTY(QString title MEMBER title CONSTANT)
    /// The question, with the card number in it.
    Q_PROPERTY(QString message MEMBER message CONSTANT)
    /// Text of the confirm button.
    Q_PROPERTY(QString confirmText MEMBER confirmText CONSTANT)
    /// Fill of the confirm button: red to delete, orange to disable, green to reactivate.
    Q_PROPERTY(QColor color MEMBER color CONSTANT)

public:
    QString title;
    QString message;
    QString confirmText;
    QColor color;
};

// What the member detail screen shows and does for the selected member: the member's record (the
// search record, then the full one), his info rows and data-quality warnings, his photo thumbnail,
// and the card, print and photo actions with their toasts. Cards themselves are the card
// controller's; this controller only starts their loads and actions for its member.
//
// One controller follows the home screen's selection: opening the member it already shows keeps
// everything; another member replaces it, and answers still on their way for the one before are
// dropped (his full record, his photo address, his print preview), except for the toasts of his
// card actions and photo upload, which the admin should still see.
//
// The record, his info rows and the card actions are kept here; the photo (MemberPhoto), the
// add-card dialog (MemberAddCardDialog) and the print control (MemberPrintPreviewOpener) are
// parts of their own that this controller shows to the screen under its own names.
class MemberDetailController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the home route")
    /// A member is shown.
    Q_PROPERTY(bool hasMember READ hasMember NOTIFY memberChanged)
    /// The member shown: the search record until the full record has arrived.
    Q_PROPERTY(MemberModel member READ member NOTIFY memberChanged)
    /// The shown member's id; 0 while none is shown.
    Q_PROPERTY(qint64 memberId READ memberId NOTIFY memberChanged)
    /// First name, one space, rest of the name.
    Q_PROPERTY(QString fullName READ fullName NOTIFY memberChanged)
    /// The info card's lines in their order, only those the record has a value for.
    Q_PROPERTY(QList<MemberInfoRow> infoRows READ infoRows NOTIFY memberChanged)
    /// The data-quality warnings in display order; empty hides the warning box.
    Q_PROPERTY(QList<DataQualityIssue> warnings READ warnings NOTIFY memberChanged)
    /// Number of warnings.
    Q_PROPERTY(int warningCount READ warningCount NOTIFY memberChanged)
    /// Header of the warning box, e.g. "تنبيه — 2 بيانات غير مكتملة".
    Q_PROPERTY(QString warningTitle READ warningTitle NOTIFY memberChanged)
    /// Address of the photo thumbnail; empty while there is none yet (the frame shows loading).
    Q_PROPERTY(QUrl photoUrl READ photoUrl NOTIFY photoUrlChanged)
    /// The thumbnail loaded from photoUrl (a QImage); a null image until it has arrived.
    Q_PROPERTY(QVariant photo READ photoValue NOTIFY photoChanged)
    /// What the photo frame shows: loading, the photo, or the person placeholder.
    Q_PROPERTY(PhotoState photoState READ photoState NOTIFY photoChanged)
    /// A photo upload is running.
    Q_PROPERTY(bool isUploadingPhoto READ isUploadingPhoto NOTIFY isUploadingPhotoChanged)
    /// The print data is being fetched (the screen shows a progress dialog that cannot be closed).
    Q_PROPERTY(bool isFetchingPrintData READ isFetchingPrintData NOTIFY isFetchingPrintDataChanged)
    /// The program's card controller: its cards, isLoading, error and permission getters.
    Q_PROPERTY(CardController *cards READ cards CONSTANT)
    /// Which of its four states the cards section shows.
    Q_PROPERTY(CardsState cardsState READ cardsState NOTIFY cardsStateChanged)
    /// The very first load: no card is known yet, so the whole area shows only a progress indicator.
    Q_PROPERTY(bool isInitialLoading READ isInitialLoading NOTIFY cardsStateChanged)

public:
    enum class CardsState { Loading, Failed, Empty, Listed };
    Q_ENUM(CardsState)
    // Missing: the member has no photo, or it could not be loaded or read.
    enum class PhotoState { PhotoLoading, PhotoShown, PhotoMissing };
    Q_ENUM(PhotoState)
    enum class CardAction { Delete, Disable, Reactivate };
    Q_ENUM(CardAction)

    // Requests go through `api`, the cards are those of `cards`, and the outcome of the card,
    // print and photo actions is told in `toasts`.
    MemberDetailController(ApiClient &api, CardController &cards, ToastCenter &toasts, QObject *parent = nullptr);
    ~MemberDetailController() override;

    [[nodiscard]] bool hasMember() const { return m_member.has_value(); }
    [[nodiscard]] MemberModel member() const { return m_member.value_or(MemberModel()); }
    [[nodiscard]] qint64 memberId() const { return m_member ? m_member->id() : 0; }
    [[nodiscard]] QString fullName() const { return m_member ? m_member->fullName() : QString(); }
    [[nodiscard]] QList<MemberInfoRow> infoRows() const;
    [[nodiscard]] QList<DataQualityIssue> warnings() const;
    [[nodiscard]] int warningCount() const { return int(warnings().size()); }
    [[nodiscard]] QString warningTitle() const;
    [[nodiscard]] QUrl photoUrl() const { return m_photo.url(); }
    [[nodiscard]] QImage photo() const { return m_photo.picture().value_or(QImage()); }
    [[nodiscard]] QVariant photoValue() const { return QVariant::fromValue(photo()); }
    [[nodiscard]] PhotoState photoState() const;
    [[nodiscard]] bool isUploadingPhoto() const { return m_photo.isUploading(); }
    [[nodiscard]] bool isFetchingPrintData() const { return m_printPreview.isFetching(); }
    [[nodiscard]] CardController *cards() const { return m_cards; }
    [[nodiscard]] CardsState cardsState() const;
    [[nodiscard]] bool isInitialLoading() const;

    // Shows `member`, unless he is the member already shown (same id): then nothing changes and
    // nothing is reloaded. Starts the full record, the photo address and the card list together.
    Q_INVOKABLE void open(const MemberModel &member);
    // The same, ending when all three loads have ended (tests and callers that wait).
    QCoro::Task<void> load(MemberModel member);

    // Runs a confirmed card action for the shown member and shows its green toast on success.
    QCoro::Task<bool> runCardAction(CardAction action, qint64 cardId);
    Q_INVOKABLE QCoro::QmlTask runCardActionAsync(MemberDetailController::CardAction action, qint64 cardId);
    // The texts of the confirmation dialog of `action` for the card `cardNumber`.
    Q_INVOKABLE CardActionPrompt prompt(MemberDetailController::CardAction action, const QString &cardNumber) const;

    // Adds a card to the shown member: true when it was added; on false the message to show is
    // the card controller's `error`.
    QCoro::Task<bool> addCard(QString cardNumber);

    // Where the add-card dialog's controllers are made (the home route gives it); without it the
    // dialog does not open.
    void setAddCardDialogServices(const AddCardDialogServices &services) { m_addCardDialog.setServices(services); }
    // What the add-card dialog works with, made as it opens for the shown member: its controller
    // with the add action, and the card reader's controller unless one is registered. Both belong
    // to the dialog and go when closeAddCardDialog() is called, which stops the reader and closes
    // its port. Null when no member is shown.
    Q_INVOKABLE AddCardController *openAddCardDialog();
    Q_INVOKABLE void closeAddCardDialog();
    // As closeAddCardDialog, for the dialog that worked with `controller`; nothing happens when a
    // newer dialog has opened since (a dialog is destroyed a moment after it closes).
    Q_INVOKABLE void closeAddCardDialogOf(AddCardController *controller);

    // How the print preview is opened once its data is there (the home route pushes the page).
    using PreviewOpener = MemberPrintPreviewOpener::Opener;
    void setPreviewOpener(PreviewOpener opener) { m_printPreview.setOpener(std::move(opener)); }
    // Fetches the print data and opens the print preview for the card as the list shows it; a red
    // toast when the data cannot be loaded. Nothing happens when the member was replaced meanwhile.
    QCoro::Task<void> openPrintPreview(QString cardNumber, std::optional<QString> createDate);
    // The same for the card of the shown list with this id (its print control).
    Q_INVOKABLE QCoro::QmlTask openPrintPreviewAsync(qint64 cardId);

    // Uploads the picker's cropped bytes as the shown member's photo, then reloads the thumbnail;
    // a green or red toast tells how it went. True when the server took the photo.
    QCoro::Task<bool> uploadPhoto(QByteArray bytes);
    Q_INVOKABLE QCoro::QmlTask uploadPhotoAsync(const QByteArray &bytes);

    // A date as the card items show it: year/month/day, or the text unchanged when it is no date.
    Q_INVOKABLE QString formatDate(const QString &text) const;

Q_SIGNALS:
    void memberChanged();
    // Another member is shown now: whatever showed the one before is made anew.
    void memberReplaced();
    void photoUrlChanged();
    void photoChanged();
    void isUploadingPhotoChanged();
    void isFetchingPrintDataChanged();
    void cardsStateChanged();
    // A new photo of the member was stored; whatever shows his old thumbnail should reload it.
    void photoReplaced(qint64 memberId);

private:
    QCoro::Task<void> loadFullDetail(quint64 generation, MemberModel shown);
    void setMember(std::optional<MemberModel> member);
    void updateCardsState();

    ApiClient &m_api;
    QPointer<CardController> m_cards;
    ToastCenter &m_toasts;

    std::optional<MemberModel> m_member;
    // Counts the members opened; work started for an earlier one sees that it was replaced.
    ShownMember m_shown;
    // After m_shown, which they read, so that they go before it.
    MemberPhoto m_photo;
    MemberPrintPreviewOpener m_printPreview;
    MemberAddCardDialog m_addCardDialog;
    CardsState m_cardsState = CardsState::Empty;
    bool m_isInitialLoading = false;
};
