#pragma once

#include "controllers/batch_card_list_model.h"
#include "controllers/batch_card_preparation.h"
#include "framework/controller.h"
#include "printout/card_printer.h"

#include <QSizeF>
#include <QWindow>
#include <QtQml/qqmlregistration.h>

#include <QCoroQmlTask>
#include <QCoroTask>

#include <functional>

class ApiClient;
class ToastCenter;
class PrintListController;
class PrintSettingsController;


// The batch screen: every member of the print list prepared as one card each (print data, the
// card to print, the photo, the card drawn and its barcode read back), a few members at a time,
// then printed as one job or saved as one PDF. Nothing goes to a printer until the admin asks.
// The preparing is BatchCardPreparation's; the rows, the choices, the print and the saving are
// kept here.
class BatchPrintController : public Controller
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the batch print route")
    /// The rows, in the print list's order.
    Q_PROPERTY(BatchCardListModel *cards READ cards CONSTANT)
    /// Members in the batch.
    Q_PROPERTY(int total READ total NOTIFY progressChanged)
    /// Members prepared so far, ready or skipped.
    Q_PROPERTY(int done READ done NOTIFY progressChanged)
    Q_PROPERTY(int readyCount READ readyCount NOTIFY progressChanged)
    Q_PROPERTY(int skippedCount READ skippedCount NOTIFY progressChanged)
    /// Some member is still waiting or being prepared.
    Q_PROPERTY(bool isPreparing READ isPreparing NOTIFY progressChanged)
    /// "تجهيز الكروت: N من M".
    Q_PROPERTY(QString progressText READ progressText NOTIFY progressChanged)
    /// A print or a save is under way.
    Q_PROPERTY(bool isBusy READ isBusy NOTIFY isBusyChanged)
    /// The choices for the whole batch; the card language is the stored one.
    Q_PROPERTY(bool showBarcode READ showBarcode WRITE setShowBarcode NOTIFY choicesChanged)
    Q_PROPERTY(bool showDefaultGroup READ showDefaultGroup WRITE setShowDefaultGroup NOTIFY choicesChanged)
    Q_PROPERTY(bool showCategoryGroup READ showCategoryGroup WRITE setShowCategoryGroup NOTIFY choicesChanged)
    Q_PROPERTY(bool showMembershipGroup READ showMembershipGroup WRITE setShowMembershipGroup NOTIFY choicesChanged)
    Q_PROPERTY(bool showPower READ showPower WRITE setShowPower NOTIFY choicesChanged)

public:
    // Sends the batch's document to a printer: the print dialog for the admin, a fixed queue in
    // tests. The sender runs `readBack` with the chosen printer's resolution before sending.
    using JobSender =
        std::function<QCoro::Task<void>(QByteArray pdf, QString jobName, QSizeF pageSizePt, CardReadBack readBack)>;

    static constexpr int kMaxFetches = BatchCardPreparation::kMaxFetches;
    static constexpr int kPrepareReadBackDpi = BatchCardPreparation::kPrepareReadBackDpi;

    // How the print and the saving went is told in `toasts`; printed members leave `printList`.
    BatchPrintController(const QList<MemberModel> &members, ApiClient &api, ToastCenter &toasts,
                         PrintSettingsController &settings, PrintListController *printList, QObject *parent = nullptr);
    ~BatchPrintController() override;

    void onInit() override;
    void onClose() override;

    [[nodiscard]] BatchCardListModel *cards() { return &m_cards; }
    [[nodiscard]] int total() const { return m_cards.count(); }
    [[nodiscard]] int done() const { return readyCount() + skippedCount(); }
    [[nodiscard]] int readyCount() const;
    [[nodiscard]] int skippedCount() const;
    [[nodiscard]] bool isPreparing() const { return done() < total(); }
    [[nodiscard]] QString progressText() const;
    [[nodiscard]] bool isBusy() const { return m_busy; }

    [[nodiscard]] bool showBarcode() const { return m_choices.showBarcode; }
    [[nodiscard]] bool showDefaultGroup() const { return m_choices.showDefaultGroup; }
    [[nodiscard]] bool showCategoryGroup() const { return m_choices.showCategoryGroup; }
    [[nodiscard]] bool showMembershipGroup() const { return m_choices.showMembershipGroup; }
    [[nodiscard]] bool showPower() const { return m_choices.showPower; }
    void setShowBarcode(bool on) { setChoice(m_choices.showBarcode, on); }
    void setShowDefaultGroup(bool on) { setChoice(m_choices.showDefaultGroup, on); }
    void setShowCategoryGroup(bool on) { setChoice(m_choices.showCategoryGroup, on); }
    void setShowMembershipGroup(bool on) { setChoice(m_choices.showMembershipGroup, on); }
    void setShowPower(bool on) { setChoice(m_choices.showPower, on); }

    // Members not yet started are skipped ("أُلغي التجهيز"); those under way finish.
    Q_INVOKABLE void cancel();
    // The row leaves the batch and the print list.
    Q_INVOKABLE void removeAt(int row);
    // A skipped row is prepared again from the start.
    Q_INVOKABLE void retryAt(int row);
    // Every row leaves the batch, and the print list is emptied.
    Q_INVOKABLE void clearAll();

    // Every ready card as one job of one page per card, through the print dialog; once the job is
    // handed over only the skipped members stay, in the batch and in the print list.
    QCoro::Task<void> printAll(QWindow *window);
    Q_INVOKABLE QCoro::QmlTask printAllAsync(QWindow *window);
    // The same pages as one PDF, where the admin chooses. Gives the path written, or "".
    QCoro::Task<QString> savePdf(QWindow *window);
    Q_INVOKABLE QCoro::QmlTask savePdfAsync(QWindow *window);
    // Writes the ready cards to `path` without a dialog (tests, and the dialog's own end).
    QCoro::Task<bool> savePdfTo(QString path);

    // The document of the ready cards, in the batch's order. Throws CardPdfError.
    QCoro::Task<QByteArray> readyDocument();
    [[nodiscard]] static QString jobNameFor(int cards);

    // Tests: a printer queue instead of the dialog.
    void setJobSender(JobSender sender) { m_jobSender = std::move(sender); }

Q_SIGNALS:
    void progressChanged();
    void isBusyChanged();
    void choicesChanged();
    // Every member has been prepared (also after a retry or a change of the choices).
    void prepared();

private:
    void setChoice(bool &choice, bool on);
    void setBusy(bool busy);
    void announceProgress();

    BatchCardListModel m_cards;
    ToastCenter &m_toasts;
    PrintSettingsController &m_settings;
    PrintListController *m_printList = nullptr;
    JobSender m_jobSender;
    BatchCardChoices m_choices;
    // After the rows and the choices, which it reads.
    BatchCardPreparation m_preparation;
    bool m_busy = false;
    bool m_wasPreparing = false;
};
