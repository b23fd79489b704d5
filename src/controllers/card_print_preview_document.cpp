#include "controllers/card_print_preview_document.h"

#include "controllers/print_settings_controller.h"
#include "core/network/error_handler.h"
#include "core/utils/logging.h"
#include "pictures/barcode_check.h"
#include "printing/card_pdf_error.h"
#include "printing/card_renderer.h"
#include "printout/card_pdf_pages.h"
#include "printout/card_print_job.h"

#include <QPointer>
#include <QTimer>

CardPrintPreviewDocument::CardPrintPreviewDocument(Source source, PrintSettingsController &settings, QObject *parent)
    : QObject(parent)
    , m_source(std::move(source))
    , m_settings(settings)
{
    // The card language switched on the page, and a layout changed in the editor opened from the
    // preview, show on the page (when it is back).
    connect(&m_settings, &PrintSettingsController::previewLanguageChanged, this,
            &CardPrintPreviewDocument::scheduleRefresh);
    connect(&m_settings, &PrintSettingsController::settingsChanged, this, &CardPrintPreviewDocument::scheduleRefresh);
    connect(&m_settings, &PrintSettingsController::fontsChanged, this, &CardPrintPreviewDocument::scheduleRefresh);
}

QCoro::Task<QByteArray> CardPrintPreviewDocument::generate()
{
    if (!m_source.ready())
        co_return QByteArray();
    const CardPrintRequest request = m_source.request();
    // The layout and the language as they are now; a change from here on is for the next card.
    co_return m_settings.renderer()->render(request, m_settings.settings(), m_settings.previewLanguage());
}

void CardPrintPreviewDocument::refresh()
{
    QCoro::connect(regenerate(), this, [] { });
}

void CardPrintPreviewDocument::scheduleRefresh()
{
    // Changes that come together (a language switch redraws several rows) make one document.
    if (m_refreshQueued || !m_source.ready())
        return;
    m_refreshQueued = true;
    QTimer::singleShot(0, this, [this] {
        m_refreshQueued = false;
        refresh();
    });
}

void CardPrintPreviewDocument::choicesChanged()
{
    // Without a barcode there is nothing that could fail to scan.
    if (!barcodeDrawn())
        setBarcodeWarning(QString());
    scheduleRefresh();
}

QCoro::Task<void> CardPrintPreviewDocument::regenerate()
{
    if (m_generating) {
        // The running generation read the old choices; it runs again with the new ones.
        m_generateAgain = true;
        co_return;
    }
    m_generating = true;
    QPointer<CardPrintPreviewDocument> self(this);
    for (;;) {
        m_generateAgain = false;
        QByteArray pdf;
        QString error;
        // generate() reads the layout and the choices as it starts, so these are the ones the
        // document is made with.
        const PrintSettings layout = m_settings.settings();
        QString barcodeNumber = m_source.barcodeNumber();
        try {
            pdf = co_await generate();
        } catch (const std::exception &e) {
            error = ErrorHandler::handle(e);
            qCInfo(lcPrint).noquote() << "[CardPrint] preview not generated: " + QString::fromUtf8(e.what());
        }
        if (!self)
            co_return;
        if (m_generateAgain)
            continue;
        setPreview(std::move(pdf), std::move(error), layout, std::move(barcodeNumber));
        break;
    }
    m_generating = false;
}

void CardPrintPreviewDocument::setPreview(QByteArray pdf, QString error, const PrintSettings &layout,
                                          QString barcodeNumber)
{
    if (pdf == m_pdf && error == m_error)
        return;
    m_layout = layout;
    m_pdfBarcodeNumber = pdf.isEmpty() ? QString() : std::move(barcodeNumber);
    m_pdf = std::move(pdf);
    m_error = std::move(error);
    ++m_revision;
    if (m_pdfBarcodeNumber.isEmpty())
        setBarcodeWarning(QString());
    Q_EMIT pdfChanged();
}

void CardPrintPreviewDocument::setBarcodeWarning(const QString &warning)
{
    if (m_barcodeWarning == warning)
        return;
    m_barcodeWarning = warning;
    Q_EMIT barcodeWarningChanged();
}

QImage CardPrintPreviewDocument::renderPreview(const QSize &boxPx)
{
    if (m_pdf.isEmpty() || boxPx.width() < 1 || boxPx.height() < 1)
        return {};
    QImage image;
    try {
        CardPdfPages pages(m_pdf, QStringLiteral("تعذّر قراءة مستند البطاقة للعرض"));
        const QSizeF pagePt = pages.document().pagePointSize(0);
        const QSize pixels = pagePt.scaled(QSizeF(boxPx), Qt::KeepAspectRatio).toSize().expandedTo(QSize(1, 1));
        image = pages.document().render(0, pixels);
    } catch (const CardPdfError &) {
        return {};
    }
    checkPreviewImage(image);
    return image;
}

QString CardPrintPreviewDocument::checkPreviewImage(const QImage &image)
{
    // Switched off since the document was made: no barcode is wanted, none can fail.
    if (m_pdfBarcodeNumber.isEmpty() || !barcodeDrawn() || image.isNull()) {
        setBarcodeWarning(QString());
        return m_barcodeWarning;
    }
    const bool reads = BarcodeCheck::readsAs(decodeCardPicture(image, m_layout), m_pdfBarcodeNumber);
    setBarcodeWarning(reads ? QString() : BarcodeCheck::unreadableMessage());
    return m_barcodeWarning;
}

void CardPrintPreviewDocument::setPreviewBarcodeRead(int revision, const QStringList &decoded)
{
    if (revision != m_revision)
        return;
    const bool reads = m_pdfBarcodeNumber.isEmpty() || !barcodeDrawn()
            || BarcodeCheck::readsAs(decoded, m_pdfBarcodeNumber);
    setBarcodeWarning(reads ? QString() : BarcodeCheck::unreadableMessage());
}
