#pragma once

#include "controllers/card_print_preview_choices.h"
#include "controllers/card_print_preview_document.h"
#include "controllers/card_print_preview_output.h"
#include "controllers/card_print_preview_photo.h"
#include "controllers/name_part_list_model.h"
#include "data/models/card_choice.h"
#include "data/models/card_print_data_model.h"
#include "framework/controller.h"

#include <QString>
#include <QVariant>
#include <QWindow>

#include <QtQml/qqmlregistration.h>

#include <QCoroQmlTask>

#include <optional>

class ApiClient;
class PrintSettingsController;
class ToastCenter;

// What the print preview of one member's card binds to, made of the parts that do its jobs: the
// card printed, chosen once from his cards and the number pressed (CardChoice::choose); the
// admin's choices for this one print (CardPrintPreviewChoices: name parts, membership-number
// components, barcode); his photo (CardPrintPreviewPhoto); the card document of those choices
// with its barcode read back (CardPrintPreviewDocument); and printing and saving it
// (CardPrintPreviewOutput). Nothing but the card language (kept by PrintSettingsController)
// outlives the page.
class CardPrintPreviewController : public Controller
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the print preview route, one per page")
    /// The member's first name; always printed.
    Q_PROPERTY(QString fName READ fName CONSTANT)
    /// The member has a power (not 0): the membership-number box offers it.
    Q_PROPERTY(bool hasPower READ hasPower CONSTANT)
    /// The photo is being fetched.
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    /// The photo arrived; without it nothing can be shown or printed.
    Q_PROPERTY(bool hasPhoto READ hasPhoto NOTIFY hasPhotoChanged)
    /// The fetch is over and brought no photo: the page shows its failure view.
    Q_PROPERTY(bool photoFailed READ photoFailed NOTIFY photoFailedChanged)

    /// The words of the second name as tick-box rows (roles: part, selected).
    Q_PROPERTY(NamePartListModel *nameParts READ nameParts CONSTANT)
    /// The default group is part of the membership number.
    Q_PROPERTY(bool showDefaultGroup READ showDefaultGroup NOTIFY showDefaultGroupChanged)
    /// The category group is part of the membership number.
    Q_PROPERTY(bool showCategoryGroup READ showCategoryGroup NOTIFY showCategoryGroupChanged)
    /// The membership group is part of the membership number.
    Q_PROPERTY(bool showMembershipGroup READ showMembershipGroup NOTIFY showMembershipGroupChanged)
    /// The power is part of the membership number.
    Q_PROPERTY(bool showPower READ showPower NOTIFY showPowerChanged)
    /// The barcode is drawn on this card.
    Q_PROPERTY(bool showBarcode READ showBarcode NOTIFY showBarcodeChanged)

    /// The default group's name in the card language; undefined when the member has no such level.
    Q_PROPERTY(QVariant defaultGroupName READ defaultGroupNameValue NOTIFY groupNamesChanged)
    /// The category group's name in the card language; undefined when the member has no such level.
    Q_PROPERTY(QVariant categoryGroupName READ categoryGroupNameValue NOTIFY groupNamesChanged)
    /// The membership group's name in the card language; undefined when the member has no such level.
    Q_PROPERTY(QVariant membershipGroupName READ membershipGroupNameValue NOTIFY groupNamesChanged)
    /// The membership number as it is printed; "" when no component is left.
    Q_PROPERTY(QString groupId READ groupId NOTIFY groupIdChanged)
    /// The power as the membership-number row shows it: at least two digits ("05").
    Q_PROPERTY(QString powerText READ powerText CONSTANT)

    /// The selected card's number as shown, masked like the number the admin clicked.
    Q_PROPERTY(QString displayCardNumber READ displayCardNumber NOTIFY selectedCardChanged)
    /// The selected card is frozen.
    Q_PROPERTY(bool selectedCardFrozen READ selectedCardFrozen NOTIFY selectedCardChanged)
    /// The selected card is active: its chip says "نشط" on green, otherwise "معطل" on red.
    Q_PROPERTY(bool selectedCardActive READ selectedCardActive NOTIFY selectedCardChanged)
    /// The chip's text: "نشط" or "معطل" (also when no card is selected).
    Q_PROPERTY(QString selectedCardChipText READ selectedCardChipText NOTIFY selectedCardChanged)
    /// The status row's value: "نشط", "معطل", another status as sent, "غير معروف" without a card.
    Q_PROPERTY(QString selectedCardStatusText READ selectedCardStatusText NOTIFY selectedCardChanged)
    /// The creation date as shown (2024/03/05); "" when the card has none.
    Q_PROPERTY(QString selectedCardCreateDateText READ selectedCardCreateDateText NOTIFY selectedCardChanged)

    /// Shown under the preview when its barcode does not read back; "" otherwise.
    Q_PROPERTY(QString barcodeWarning READ barcodeWarning NOTIFY barcodeWarningChanged)

public:
    // The card is chosen from `printData`'s cards for the number pressed in the card list
    // (`initialCardNumber`, masked or not, and its creation date); the photo comes through `api`,
    // the layout and language from `settings`; failed prints and saved files are told in `toasts`.
    CardPrintPreviewController(CardPrintDataModel printData, QString initialCardNumber,
                               std::optional<QString> initialCardCreateDate, ApiClient &api,
                               PrintSettingsController &settings, ToastCenter &toasts, QObject *parent = nullptr);
    ~CardPrintPreviewController() override;

    // Chooses the card, sets the first choices and starts the photo fetch.
    void onInit() override;
    // The page is gone: it hears nothing more of the photo.
    void onClose() override;

    // The parts, for the preview pane and for tests.
    [[nodiscard]] const ChosenCard &chosenCard() const { return m_card; }
    [[nodiscard]] CardPrintPreviewChoices &choices() { return m_choices; }
    [[nodiscard]] const CardPrintPreviewChoices &choices() const { return m_choices; }
    [[nodiscard]] CardPrintPreviewPhoto &photo() { return m_photo; }
    [[nodiscard]] const CardPrintPreviewPhoto &photo() const { return m_photo; }
    [[nodiscard]] CardPrintPreviewDocument &document() { return m_document; }
    [[nodiscard]] const CardPrintPreviewDocument &document() const { return m_document; }
    [[nodiscard]] CardPrintPreviewOutput &output() { return m_output; }

    [[nodiscard]] QString fName() const { return m_printData.fName; }
    [[nodiscard]] bool hasPower() const { return m_printData.power != 0; }
    [[nodiscard]] bool isLoading() const { return m_photo.isLoading(); }
    [[nodiscard]] bool hasPhoto() const { return m_photo.hasPhoto(); }
    [[nodiscard]] bool photoFailed() const { return m_photo.failed(); }

    [[nodiscard]] NamePartListModel *nameParts() const { return m_choices.namePartRows(); }
    [[nodiscard]] bool showDefaultGroup() const { return m_choices.showDefaultGroup(); }
    [[nodiscard]] bool showCategoryGroup() const { return m_choices.showCategoryGroup(); }
    [[nodiscard]] bool showMembershipGroup() const { return m_choices.showMembershipGroup(); }
    [[nodiscard]] bool showPower() const { return m_choices.showPower(); }
    [[nodiscard]] bool showBarcode() const { return m_choices.showBarcode(); }

    [[nodiscard]] QVariant defaultGroupNameValue() const;
    [[nodiscard]] QVariant categoryGroupNameValue() const;
    [[nodiscard]] QVariant membershipGroupNameValue() const;
    [[nodiscard]] QString groupId() const;
    [[nodiscard]] QString powerText() const;

    [[nodiscard]] QString displayCardNumber() const { return m_card.displayNumber(); }
    [[nodiscard]] bool selectedCardFrozen() const { return m_card.isFrozen(); }
    [[nodiscard]] bool selectedCardActive() const { return m_card.isActive(); }
    [[nodiscard]] QString selectedCardChipText() const { return m_card.chipText(); }
    [[nodiscard]] QString selectedCardStatusText() const { return m_card.statusText(); }
    [[nodiscard]] QString selectedCardCreateDateText() const { return m_card.createDateText(); }

    [[nodiscard]] QString barcodeWarning() const { return m_document.barcodeWarning(); }

    // The boxes of the membership number and the barcode; each gives back the value it was given.
    Q_INVOKABLE bool toggleDefaultGroup(bool on);
    Q_INVOKABLE bool toggleCategoryGroup(bool on);
    Q_INVOKABLE bool toggleMembershipGroup(bool on);
    Q_INVOKABLE bool togglePower(bool on);
    Q_INVOKABLE bool toggleBarcode(bool on);

    // The title bar's print (CardPrintPreviewOutput::printCard), the preview pane's own
    // (printShownDocument) and its "حفظ PDF" (savePdf); each dialog is window-modal to `window`.
    Q_INVOKABLE QCoro::QmlTask printCardAsync(QWindow *window);
    Q_INVOKABLE QCoro::QmlTask printPreviewDocumentAsync(QWindow *window);
    Q_INVOKABLE QCoro::QmlTask savePdfAsync(QWindow *window);

Q_SIGNALS:
    void isLoadingChanged();
    void hasPhotoChanged();
    void photoFailedChanged();
    void showDefaultGroupChanged();
    void showCategoryGroupChanged();
    void showMembershipGroupChanged();
    void showPowerChanged();
    void showBarcodeChanged();
    // The card language changed, and with it the group names.
    void groupNamesChanged();
    void groupIdChanged();
    void selectedCardChanged();
    void barcodeWarningChanged();

private:
    void chooseCard();
    // A notification about the photo, unless the page is gone.
    void toPage(void (CardPrintPreviewController::*signal)());

    CardPrintDataModel m_printData;
    QString m_initialCardNumber;
    std::optional<QString> m_initialCardCreateDate;
    PrintSettingsController &m_settings;
    bool m_closed = false;

    ChosenCard m_card;
    CardPrintPreviewChoices m_choices;
    CardPrintPreviewPhoto m_photo;
    CardPrintPreviewDocument m_document;
    CardPrintPreviewOutput m_output;
};
