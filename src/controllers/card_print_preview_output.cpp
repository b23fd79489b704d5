#include "controllers/card_print_preview_output.h"

#include "controllers/card_print_preview_document.h"
#include "controllers/print_settings_controller.h"
#include "core/network/error_handler.h"
#include "core/utils/logging.h"
#include "framework/toast_center.h"
#include "printout/card_pdf_file.h"
#include "printout/card_print_job.h"

#include <QFileInfo>
#include <QPointer>
#include <QWindow>

namespace {

// The barcode read back from the document at the resolution of the printer chosen for it: a card
// the door scanner cannot read is a wasted card. Nothing to read when `cardNumber` is "".
CardReadBack barcodeReadBack(QByteArray pdf, PrintSettings layout, QString cardNumber)
{
    if (cardNumber.isEmpty())
        return {};
    return [pdf = std::move(pdf), layout = std::move(layout), cardNumber = std::move(cardNumber)](int printerDpi) {
        return verifyCardBarcodeAsync(pdf, layout, cardNumber, printerDpi);
    };
}

} // namespace

CardPrintPreviewOutput::CardPrintPreviewOutput(CardPrintPreviewDocument &document, PrintSettingsController &settings,
                                               ToastCenter &toasts, QString firstName, QObject *parent)
    : QObject(parent)
    , m_document(document)
    , m_settings(settings)
    , m_toasts(toasts)
    , m_firstName(std::move(firstName))
{
}

QString CardPrintPreviewOutput::fileName() const
{
    return cardJobName(m_firstName);
}

CardPrintPreviewOutput::JobSender CardPrintPreviewOutput::senderFor(QWindow *window) const
{
    if (m_jobSender)
        return m_jobSender;
    // The print dialog for the admin, tied to the window the page is in (and blocking it alone).
    return [owner = QPointer<QWindow>(window)](QByteArray pdf, QString jobName, QSizeF pageSizePt,
                                               CardReadBack readBack) {
        return printCardWithDialog(std::move(pdf), std::move(jobName), pageSizePt, owner.data(), std::move(readBack));
    };
}

QCoro::Task<void> CardPrintPreviewOutput::printCard(QWindow *window)
{
    if (!m_document.ready()) {
        qCDebug(lcPrint).noquote() << "[CardPrint] print asked without a photo; nothing to print";
        co_return;
    }
    // Everything the job needs, taken now: the page may be closed while the card is made.
    const PrintSettings layout = m_settings.settings();
    const QString barcodeNumber = m_document.barcodeNumber();
    const QString jobName = fileName();
    const JobSender send = senderFor(window);
    ToastCenter &toasts = m_toasts;
    try {
        const QByteArray pdf = co_await m_document.generate();
        co_await send(pdf, jobName, cardPageSizePt(layout), barcodeReadBack(pdf, layout, barcodeNumber));
    } catch (const std::exception &e) {
        qCWarning(lcPrint).noquote() << "[CardPrint] print failed: " + QString::fromUtf8(e.what());
        toasts.failure(QStringLiteral("خطأ"), ErrorHandler::handle(e));
    }
}

QCoro::Task<void> CardPrintPreviewOutput::printShownDocument(QWindow *window)
{
    if (m_document.pdf().isEmpty()) {
        qCDebug(lcPrint).noquote() << "[CardPrint] preview print asked without a document; nothing to print";
        co_return;
    }
    // The document as shown, with what it was made from: the page may change or close meanwhile.
    const QByteArray pdf = m_document.pdf();
    const PrintSettings layout = m_document.layout();
    const QString barcodeNumber = m_document.pdfBarcodeNumber();
    const JobSender send = senderFor(window);
    ToastCenter &toasts = m_toasts;
    try {
        co_await send(pdf, QString::fromLatin1(kPreviewJobName), cardPageSizePt(layout),
                      barcodeReadBack(pdf, layout, barcodeNumber));
    } catch (const std::exception &e) {
        qCWarning(lcPrint).noquote() << "[CardPrint] preview print failed: " + QString::fromUtf8(e.what());
        toasts.failure(QStringLiteral("خطأ"), ErrorHandler::handle(e));
    }
}

bool CardPrintPreviewOutput::savePdfTo(const QString &path)
{
    return writePdf(path, m_document.pdf());
}

bool CardPrintPreviewOutput::writePdf(const QString &path, const QByteArray &pdf)
{
    if (pdf.isEmpty())
        return false;
    try {
        writeFileAtomically(path, pdf);
    } catch (const std::exception &e) {
        qCWarning(lcPrint).noquote() << "[CardPrint] saving the card failed: " + QString::fromUtf8(e.what());
        m_toasts.failure(QStringLiteral("خطأ"), ErrorHandler::handle(e));
        return false;
    }
    m_toasts.success(QStringLiteral("تم الحفظ"), QStringLiteral("حُفظ الكرت في %1").arg(QFileInfo(path).fileName()));
    return true;
}

QCoro::Task<QString> CardPrintPreviewOutput::savePdf(QWindow *window)
{
    if (m_document.pdf().isEmpty())
        co_return QString();
    // The bytes shown when the admin asked; a change while the dialog is open is not what he saw.
    const QByteArray shown = m_document.pdf();
    QPointer<CardPrintPreviewOutput> self(this);
    const std::optional<QString> path = co_await askPdfSavePath(fileName(), window);
    if (!path || !self)
        co_return QString();
    co_return writePdf(*path, shown) ? *path : QString();
}
