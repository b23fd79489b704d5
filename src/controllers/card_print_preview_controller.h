#pragma once

#include "controllers/name_part_list_model.h"
#include "data/models/card_print_data_model.h"
#include "data/models/print_settings_model.h"
#include "framework/controller.h"
#include "printout/card_printer.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QMap>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QWindow>

#include <QtQml/qqmlregistration.h>

#include <QCoroQmlTask>
#include <QCoroTask>

#include <chrono>
#include <functional>
#include <optional>
#include <utility>

class ApiClient;
class ToastCenter;
class PrintSettingsController;

// The state behind the print preview of one member's card: which of his cards is printed, his
// photo, and the admin's choices for this one print (name parts, membership-number components,
// barcode). It keeps the card document of those choices up to date for the preview pane, and
// prints it, refusing a card whose barcode would not scan. Nothing but the card language (kept by
// PrintSettingsController) outlives the page.
class CardPrintPreviewController : public Controller
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the print preview route, one per page")
    /// The member's print data as the detail screen fetched it.
    Q_PROPERTY(CardPrintDataModel printData READ printData CONSTANT)
    /// The member's first name; always printed.
    Q_PROPERTY(QString fName READ fName CONSTANT)
    /// The member has a power (not 0): the membership-number box offers it.
    Q_PROPERTY(bool hasPower READ hasPower CONSTANT)
    /// The photo is being fetched.
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    /// The photo arrived; without it nothing can be shown or printed.
    Q_PROPERTY(bool hasPhoto READ hasPhoto NOTIFY photoDataChanged)
    /// The fetch is over and brought no photo: the page shows its failure view.
    Q_PROPERTY(bool photoFailed READ photoFailed NOTIFY photoFailedChanged)

    /// The words of the second name, in order.
    Q_PROPERTY(QStringList sNameParts READ sNameParts CONSTANT)
    /// One boolean per word of sNameParts: whether it is printed.
    Q_PROPERTY(QVariantList nameSelection READ nameSelectionValue NOTIFY nameSelectionChanged)
    /// The words of sNameParts as tick-box rows (roles: part, selected).
    Q_PROPERTY(NamePartListModel *nameParts READ nameParts CONSTANT)
    /// The printed words of the second name, in their order in the name.
    Q_PROPERTY(QStringList selectedNames READ selectedNames NOTIFY nameSelectionChanged)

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

    /// Language of the printed card ("en" or "ar"), as PrintSettingsController keeps it.
    Q_PROPERTY(QString currentLang READ currentLang NOTIFY currentLangChanged)
    /// The default group's name in currentLang; undefined when the member has no such level.
    Q_PROPERTY(QVariant defaultGroupName READ defaultGroupNameValue NOTIFY currentLangChanged)
    /// The category group's name in currentLang; undefined when the member has no such level.
    Q_PROPERTY(QVariant categoryGroupName READ categoryGroupNameValue NOTIFY currentLangChanged)
    /// The membership group's name in currentLang; undefined when the member has no such level.
    Q_PROPERTY(QVariant membershipGroupName READ membershipGroupNameValue NOTIFY currentLangChanged)
    /// The membership number as it is printed; "" when no component is left.
    Q_PROPERTY(QString groupId READ groupId NOTIFY groupIdChanged)

    /// Number of the card to print, exactly as in the print data; undefined when none.
    Q_PROPERTY(QVariant selectedCardNumber READ selectedCardNumberValue NOTIFY selectedCardChanged)
    /// A card is selected.
    Q_PROPERTY(bool hasSelectedCard READ hasSelectedCard NOTIFY selectedCardChanged)
    /// The selected card's number as shown, masked like the number the admin clicked.
    Q_PROPERTY(QString displayCardNumber READ displayCardNumber NOTIFY selectedCardChanged)
    /// The selected card's number without "*": what the barcode encodes.
    Q_PROPERTY(QString cleanCardNumber READ cleanCardNumber NOTIFY selectedCardChanged)
    /// The selected card's status ("active", "disabled", ...); "" when none is selected.
    Q_PROPERTY(QString selectedCardStatus READ selectedCardStatus NOTIFY selectedCardChanged)
    /// The selected card is frozen.
    Q_PROPERTY(bool selectedCardFrozen READ selectedCardFrozen NOTIFY selectedCardChanged)
    /// The selected card's creation date as sent; undefined when it has none.
    Q_PROPERTY(QVariant selectedCardCreateDate READ selectedCardCreateDateValue NOTIFY selectedCardChanged)
    /// The selected card is active: its chip says "نشط" on green, otherwise "معطل" on red.
    Q_PROPERTY(bool selectedCardActive READ selectedCardActive NOTIFY selectedCardChanged)
    /// The chip's text: "نشط" or "معطل" (also when no card is selected).
    Q_PROPERTY(QString selectedCardChipText READ selectedCardChipText NOTIFY selectedCardChanged)
    /// The status row's value: "نشط", "معطل", another status as sent, "غير معروف" without a card.
    Q_PROPERTY(QString selectedCardStatusText READ selectedCardStatusText NOTIFY selectedCardChanged)
    /// The creation date as shown (2024/03/05); "" when the card has none.
    Q_PROPERTY(QString selectedCardCreateDateText READ selectedCardCreateDateText NOTIFY selectedCardChanged)
    /// The power as the membership-number row shows it: at least two digits ("05").
    Q_PROPERTY(QString powerText READ powerText CONSTANT)

    /// The card document of the current choices (empty while there is no photo).
    Q_PROPERTY(QByteArray pdf READ pdf NOTIFY pdfChanged)
    /// Goes up by one whenever `pdf` or `pdfError` changes: the pane renders afresh.
    Q_PROPERTY(int pdfRevision READ pdfRevision NOTIFY pdfChanged)
    /// Why the last document could not be made, shown in place of the page; "" when it was.
    Q_PROPERTY(QString pdfError READ pdfError NOTIFY pdfChanged)
    /// Shown under the preview when its barcode does not read back; "" otherwise.
    Q_PROPERTY(QString barcodeWarning READ barcodeWarning NOTIFY barcodeWarningChanged)
    /// The file name proposed when the card is saved: the first name followed by "_card.pdf".
    Q_PROPERTY(QString pdfFileName READ pdfFileName CONSTANT)

public:
    // Sends a finished card to a printer: the print dialog for the admin, a fixed queue in tests.
    // Once the printer is known, and before anything is sent to it, the sender runs `readBack`
    // with that printer's resolution; it throws to refuse the card (its barcode would not scan).
    using JobSender =
        std::function<QCoro::Task<void>(QByteArray pdf, QString jobName, QSizeF pageSizePt, CardReadBack readBack)>;

    static constexpr std::chrono::milliseconds kPhotoReceiveTimeout{30000};
    // The job name of a print from the preview pane's own action (the title bar's is the member's).
    static constexpr auto kPreviewJobName = "Document";

    // The photo comes through `api`, the layout and language from `settings`; failed prints and
    // saved files are told in `toasts`.
    CardPrintPreviewController(CardPrintDataModel printData, QString initialCardNumber,
                               std::optional<QString> initialCardCreateDate, ApiClient &api,
                               PrintSettingsController &settings, ToastCenter &toasts, QObject *parent = nullptr);
    ~CardPrintPreviewController() override;

    // Chooses the card, sets the first choices and starts the photo fetch.
    void onInit() override;
    void onClose() override;

    [[nodiscard]] const CardPrintDataModel &printData() const { return m_printData; }
    [[nodiscard]] QString fName() const { return m_printData.fName; }
    [[nodiscard]] qint64 power() const { return m_printData.power; }
    [[nodiscard]] bool hasPower() const { return m_printData.power != 0; }
    [[nodiscard]] const QString &initialCardNumber() const { return m_initialCardNumber; }
    [[nodiscard]] const std::optional<QString> &initialCardCreateDate() const { return m_initialCardCreateDate; }

    [[nodiscard]] const std::optional<QByteArray> &photoData() const { return m_photoData; }
    [[nodiscard]] bool hasPhoto() const { return m_photoData.has_value(); }
    [[nodiscard]] bool isLoading() const { return m_isLoading; }
    [[nodiscard]] bool photoFailed() const { return !m_isLoading && !m_photoData; }

    [[nodiscard]] const QStringList &sNameParts() const { return m_sNameParts; }
    [[nodiscard]] const QMap<int, bool> &nameSelection() const { return m_nameSelection; }
    [[nodiscard]] QVariantList nameSelectionValue() const;
    [[nodiscard]] NamePartListModel *nameParts() const { return m_nameParts; }
    [[nodiscard]] QStringList selectedNames() const;

    [[nodiscard]] bool showDefaultGroup() const { return m_showDefaultGroup; }
    [[nodiscard]] bool showCategoryGroup() const { return m_showCategoryGroup; }
    [[nodiscard]] bool showMembershipGroup() const { return m_showMembershipGroup; }
    [[nodiscard]] bool showPower() const { return m_showPower; }
    [[nodiscard]] bool showBarcode() const { return m_showBarcode; }

    [[nodiscard]] QString currentLang() const;
    [[nodiscard]] QVariant defaultGroupNameValue() const;
    [[nodiscard]] QVariant categoryGroupNameValue() const;
    [[nodiscard]] QVariant membershipGroupNameValue() const;
    [[nodiscard]] QString groupId() const;

    // The print data's cards by number, in the order each number first appears; a later card
    // with the same number replaces the earlier one in place.
    [[nodiscard]] const QList<std::pair<QString, CardPrintItem>> &cardsMap() const { return m_cardsMap; }
    [[nodiscard]] const QString &maskPattern() const { return m_maskPattern; }
    [[nodiscard]] const std::optional<QString> &selectedCardNumber() const { return m_selectedCardNumber; }
    [[nodiscard]] std::optional<CardPrintItem> selectedCard() const;
    [[nodiscard]] QVariant selectedCardNumberValue() const;
    [[nodiscard]] bool hasSelectedCard() const { return m_selectedCardNumber.has_value(); }
    [[nodiscard]] QString displayCardNumber() const;
    [[nodiscard]] QString cleanCardNumber() const;
    [[nodiscard]] QString selectedCardStatus() const;
    [[nodiscard]] bool selectedCardFrozen() const;
    [[nodiscard]] QVariant selectedCardCreateDateValue() const;
    [[nodiscard]] bool selectedCardActive() const;
    [[nodiscard]] QString selectedCardChipText() const;
    [[nodiscard]] QString selectedCardStatusText() const;
    [[nodiscard]] QString selectedCardCreateDateText() const;
    [[nodiscard]] QString powerText() const;

    [[nodiscard]] const QByteArray &pdf() const { return m_pdf; }
    [[nodiscard]] int pdfRevision() const { return m_pdfRevision; }
    [[nodiscard]] QString pdfError() const { return m_pdfError; }
    [[nodiscard]] QString barcodeWarning() const { return m_barcodeWarning; }
    [[nodiscard]] QString pdfFileName() const;
    // The layout `pdf` was made with, and the number its barcode must read as ("" when the
    // document carries no barcode): what a pane that draws the page needs to check it.
    [[nodiscard]] const PrintSettings &pdfLayout() const { return m_pdfLayout; }
    [[nodiscard]] const QString &pdfBarcodeNumber() const { return m_pdfBarcodeNumber; }

    // `number` hidden as the number the admin clicked was: a "*" in place of each of its
    // characters where that number has one, the character itself elsewhere, up to the length of
    // the shorter. Unchanged when that number had no stars.
    Q_INVOKABLE QString maskCardNumber(const QString &number) const;

    Q_INVOKABLE void toggleNamePart(int index, bool selected);
    Q_INVOKABLE bool toggleDefaultGroup(bool on);
    Q_INVOKABLE bool toggleCategoryGroup(bool on);
    Q_INVOKABLE bool toggleMembershipGroup(bool on);
    Q_INVOKABLE bool togglePower(bool on);
    Q_INVOKABLE bool toggleBarcode(bool on);

    // Fetches the member's photo once; never fails outward.
    QCoro::Task<void> loadPhoto();

    // What one print needs; call only while the photo is there.
    [[nodiscard]] CardPrintData buildPrintData() const;

    // The card document of the current choices; empty without a photo. Throws CardPdfError, also
    // when the barcode is on and the selected card's number is not all digits (a number masked
    // with "*" would otherwise print, stripped of its stars, as another card's number).
    QCoro::Task<QByteArray> generatePdf();

    // Generates the card and hands it to the printer, once its barcode has read back at the
    // chosen printer's resolution. Does nothing without a photo. Every failure, an unreadable
    // barcode included, is shown as the toast "خطأ" and nothing is sent.
    // The print dialog is window-modal to `window` (the page's own; the whole program is blocked
    // when there is none).
    QCoro::Task<void> printCard(QWindow *window = nullptr);
    Q_INVOKABLE QCoro::QmlTask printCardAsync(QWindow *window);

    // Makes `pdf` anew now (the pane asks when it is first shown; changes do it by themselves).
    Q_INVOKABLE void refreshPreview();

    // The current document's page drawn to fit `boxPx`, for the preview pane; its barcode is read
    // from that same picture to set `barcodeWarning`. Null while there is no document.
    Q_INVOKABLE QImage renderPreview(const QSize &boxPx);
    // For a pane that draws the page itself: reads the barcode from the picture it already has,
    // sets `barcodeWarning` and returns it.
    Q_INVOKABLE QString checkPreviewImage(const QImage &image);
    // For a pane that reads the barcode of its picture away from the user-interface thread: what
    // was read from the picture of document `revision`. An answer for an older document is
    // dropped.
    void setPreviewBarcodeRead(int revision, const QStringList &decoded);

    // The preview pane's own print action: the document shown, through the print dialog, as the
    // job "Document", after the same barcode read-back as printCard. Failures become the toast
    // "خطأ". Does nothing while there is no document.
    QCoro::Task<void> printPreviewDocument(QWindow *window = nullptr);
    Q_INVOKABLE QCoro::QmlTask printPreviewDocumentAsync(QWindow *window);

    // Asks where to keep the document shown (the platform's save dialog, proposing pdfFileName)
    // and writes exactly those bytes there. A green toast names the file; a failure is the toast
    // "خطأ" with the reason, and an existing file is left as it was. Gives the path written, or ""
    // (cancelled, failed, nothing to save).
    // The save dialog, like the print dialog, is window-modal to `window`.
    QCoro::Task<QString> savePdf(QWindow *window = nullptr);
    Q_INVOKABLE QCoro::QmlTask savePdfAsync(QWindow *window);
    // The writing half of savePdf, for a place already chosen.
    bool savePdfTo(const QString &path);

    // Tests: a shorter photo time-out, a printer queue instead of the dialog.
    void setPhotoReceiveTimeout(std::chrono::milliseconds timeout) { m_photoReceiveTimeout = timeout; }
    void setJobSender(JobSender sender) { m_jobSender = std::move(sender); }

Q_SIGNALS:
    void isLoadingChanged();
    void photoDataChanged();
    void photoFailedChanged();
    void nameSelectionChanged();
    void showDefaultGroupChanged();
    void showCategoryGroupChanged();
    void showMembershipGroupChanged();
    void showPowerChanged();
    void showBarcodeChanged();
    void currentLangChanged();
    void groupIdChanged();
    void selectedCardChanged();
    void pdfChanged();
    void barcodeWarningChanged();

private:
    void chooseCard();
    void setSelectedCardNumber(std::optional<QString> number);
    void setIsLoading(bool value);
    void setPhotoData(std::optional<QByteArray> data);
    void setBarcodeWarning(const QString &warning);
    bool writePdf(const QString &path, const QByteArray &pdf);
    void setFlag(bool &flag, bool on, void (CardPrintPreviewController::*changed)(), bool changesGroupId);
    void setPreview(QByteArray pdf, QString error, const PrintSettings &layout, QString barcodeNumber);
    // Whether the current choices put a barcode on the card at all.
    [[nodiscard]] bool barcodeDrawn() const;
    void scheduleRefresh();
    QCoro::Task<void> regenerate();

    CardPrintDataModel m_printData;
    QString m_initialCardNumber;
    std::optional<QString> m_initialCardCreateDate;
    ApiClient &m_api;
    PrintSettingsController &m_settings;
    ToastCenter &m_toasts;

    std::optional<QByteArray> m_photoData;
    bool m_isLoading = true;
    QStringList m_sNameParts;
    QMap<int, bool> m_nameSelection;
    NamePartListModel *m_nameParts = nullptr;
    bool m_showDefaultGroup = true;
    bool m_showCategoryGroup = true;
    bool m_showMembershipGroup = true;
    bool m_showPower = true;
    bool m_showBarcode = false;
    std::optional<QString> m_selectedCardNumber;
    QList<std::pair<QString, CardPrintItem>> m_cardsMap;
    QString m_maskPattern;
    bool m_closed = false;
    bool m_photoRequested = false;

    QByteArray m_pdf;
    // The layout `m_pdf` was made with: where the preview's picture has its barcode.
    PrintSettings m_pdfLayout;
    // What the barcode of `m_pdf` encodes; "" when it has none.
    QString m_pdfBarcodeNumber;
    QString m_pdfError;
    int m_pdfRevision = 0;
    QString m_barcodeWarning;
    bool m_refreshQueued = false;
    bool m_generating = false;
    bool m_generateAgain = false;

    std::chrono::milliseconds m_photoReceiveTimeout = kPhotoReceiveTimeout;
    JobSender m_jobSender;
};
