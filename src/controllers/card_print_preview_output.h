#pragma once

#include "printout/card_printer.h"

#include <QByteArray>
#include <QObject>
#include <QSizeF>
#include <QString>

#include <QCoroTask>

#include <functional>

class CardPrintPreviewDocument;
class PrintSettingsController;
class QWindow;
class ToastCenter;

// The print preview's card on its way out: printed (a card made of the current choices, or the
// document the pane shows) once its barcode has read back at the chosen printer's resolution, and
// saved as the document shown ("حفظ PDF"). Failures are told as toasts; nothing half-done is
// sent or written. Part of CardPrintPreviewController.
class CardPrintPreviewOutput : public QObject
{
    Q_OBJECT

public:
    // Sends a finished card to a printer: the print dialog for the admin, a fixed queue in tests.
    // Once the printer is known, and before anything is sent to it, the sender runs `readBack`
    // with that printer's resolution; it throws to refuse the card (its barcode would not scan).
    using JobSender =
        std::function<QCoro::Task<void>(QByteArray pdf, QString jobName, QSizeF pageSizePt, CardReadBack readBack)>;

    // The job name of a print from the preview pane's own action (the title bar's is the member's).
    static constexpr auto kPreviewJobName = "Document";

    // Cards come from `document`, the layout from `settings`; failed prints and saved files are
    // told in `toasts`. Jobs and files are named after the member's `firstName`.
    CardPrintPreviewOutput(CardPrintPreviewDocument &document, PrintSettingsController &settings, ToastCenter &toasts,
                           QString firstName, QObject *parent = nullptr);

    // The file name proposed when the card is saved, and the job name of a card printed from the
    // title bar: the first name followed by "_card.pdf".
    [[nodiscard]] QString fileName() const;

    // Makes the card of the current choices and hands it to the printer, once its barcode has
    // read back at the chosen printer's resolution. Does nothing without a photo. Every failure,
    // an unreadable barcode included, is shown as the toast "خطأ" and nothing is sent.
    // The print dialog is window-modal to `window` (the page's own; the whole program is blocked
    // when there is none).
    QCoro::Task<void> printCard(QWindow *window = nullptr);

    // The preview pane's own print action: the document shown, through the print dialog, as the
    // job "Document", after the same barcode read-back as printCard. Failures become the toast
    // "خطأ". Does nothing while there is no document.
    QCoro::Task<void> printShownDocument(QWindow *window = nullptr);

    // Asks where to keep the document shown (the platform's save dialog, window-modal to
    // `window`, proposing fileName) and writes exactly those bytes there. A green toast names the
    // file; a failure is the toast "خطأ" with the reason, and an existing file is left as it was.
    // Gives the path written, or "" (cancelled, failed, nothing to save).
    QCoro::Task<QString> savePdf(QWindow *window = nullptr);
    // The writing half of savePdf, for a place already chosen.
    bool savePdfTo(const QString &path);

    // Tests: a printer queue instead of the dialog.
    void setJobSender(JobSender sender) { m_jobSender = std::move(sender); }

private:
    [[nodiscard]] JobSender senderFor(QWindow *window) const;
    bool writePdf(const QString &path, const QByteArray &pdf);

    CardPrintPreviewDocument &m_document;
    PrintSettingsController &m_settings;
    ToastCenter &m_toasts;
    QString m_firstName;
    JobSender m_jobSender;
};
