#include "items/card_pdf_preview_item.h"

#include "controllers/card_print_preview_controller.h"
#include "core/utils/logging.h"
#include "printing/card_pdf_error.h"
#include "printout/card_pdf_pages.h"
#include "printout/card_print_job.h"

#include <QQuickWindow>
#include <QSGImageNode>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>

CardPdfPreviewItem::CardPdfPreviewItem(QQuickItem *parent)
    : QQuickItem(parent)
{
    setFlag(ItemHasContents, true);
    connect(&m_watcher, &QFutureWatcher<Result>::finished, this, &CardPdfPreviewItem::finish);
}

// A page still being rendered finishes into its future; nobody is left to read it.
CardPdfPreviewItem::~CardPdfPreviewItem() = default;

void CardPdfPreviewItem::setController(CardPrintPreviewController *controller)
{
    if (m_controller == controller)
        return;
    if (m_controller) {
        disconnect(m_controller, nullptr, this, nullptr);
        disconnect(&m_controller->document(), nullptr, this, nullptr);
    }
    m_controller = controller;
    if (m_controller) {
        connect(&m_controller->document(), &CardPrintPreviewDocument::pdfChanged, this,
                &CardPdfPreviewItem::documentChanged);
        // The controller goes with its page; the picture of its document goes with it.
        connect(m_controller, &QObject::destroyed, this, &CardPdfPreviewItem::documentChanged);
    }
    Q_EMIT controllerChanged();
    documentChanged();
}

void CardPdfPreviewItem::setMaximumPageWidth(qreal width)
{
    if (qFuzzyCompare(m_maximumPageWidth, width))
        return;
    m_maximumPageWidth = width;
    Q_EMIT maximumPageWidthChanged();
    updatePageRect();
}

QString CardPdfPreviewItem::errorText() const
{
    if (m_controller && !m_controller->document().error().isEmpty())
        return m_controller->document().error();
    return m_renderError;
}

void CardPdfPreviewItem::documentChanged()
{
    Q_EMIT errorTextChanged();
    updatePageRect();
    if (!m_controller || m_controller->document().pdf().isEmpty()) {
        // Nothing to draw (no photo yet, or the document failed and says so itself).
        m_waiting.reset();
        m_requestedRevision = 0;
        m_requestedPixels = {};
        clearPage();
        setRenderError(QString());
        return;
    }
    polish();
}

double CardPdfPreviewItem::devicePixelRatio() const
{
    return window() ? window()->effectiveDevicePixelRatio() : 1.0;
}

void CardPdfPreviewItem::updatePageRect()
{
    QRectF rect;
    if (m_controller && !m_controller->document().pdf().isEmpty()) {
        const PrintSettings &layout = m_controller->document().layout();
        const QSizeF page(layout.widthCm, layout.heightCm);
        const QSizeF box(std::min(width(), m_maximumPageWidth), height());
        if (page.width() > 0 && page.height() > 0 && box.width() >= 1 && box.height() >= 1) {
            // Whole device pixels, so the picture is drawn 1:1 and stays sharp.
            const double ratio = devicePixelRatio();
            const QSizeF fitted = page.scaled(box * ratio, Qt::KeepAspectRatio);
            const QSizeF pixels(std::max(1.0, std::floor(fitted.width())), std::max(1.0, std::floor(fitted.height())));
            const QPointF topLeft(std::round((width() * ratio - pixels.width()) / 2),
                                  std::round((height() * ratio - pixels.height()) / 2));
            rect = QRectF(topLeft / ratio, pixels / ratio);
        }
    }
    if (rect == m_pageRect)
        return;
    m_pageRect = rect;
    Q_EMIT pageRectChanged();
    polish();
    update();
}

QSize CardPdfPreviewItem::wantedPixels() const
{
    const double ratio = devicePixelRatio();
    return QSize(int(std::lround(m_pageRect.width() * ratio)), int(std::lround(m_pageRect.height() * ratio)));
}

void CardPdfPreviewItem::updatePolish()
{
    if (!m_controller || m_controller->document().pdf().isEmpty() || m_pageRect.isEmpty())
        return;
    const QSize pixels = wantedPixels();
    const int revision = m_controller->document().revision();
    if (revision == m_requestedRevision && pixels == m_requestedPixels)
        return;
    m_requestedRevision = revision;
    m_requestedPixels = pixels;
    Job job{revision, m_controller->document().pdf(), pixels, m_controller->document().layout(),
            !m_controller->document().pdfBarcodeNumber().isEmpty(), QImage()};

    // A page of up to about a million pixels takes a few tens of milliseconds: drawn here, before
    // the frame that is being prepared, it is on screen with that frame, and no drawing of the
    // window competes with it for the processor. A larger one (a high-density screen) goes to
    // the worker so the page stays responsive. Reading the barcode always goes to the worker:
    // the warning may come a moment after the card.
    if (qint64(pixels.width()) * pixels.height() <= kDrawnInPlacePixels) {
        Result drawn = render(job);
        if (!drawn.error.isEmpty()) {
            clearPage();
            setRenderError(drawn.error);
            return;
        }
        job.image = drawn.image;
        showPicture(revision, std::move(drawn.image));
        if (!job.readBarcode)
            return;
        job.pdf.clear();
    }
    if (m_running) {
        m_waiting = std::move(job);
        return;
    }
    start(std::move(job));
}

QImage CardPdfPreviewItem::renderPicture(const QByteArray &pdf, const QSize &pixels)
{
    if (pixels.isEmpty())
        throw CardPdfError(QStringLiteral("لا مساحة لعرض البطاقة"));
    CardPdfPages pages(pdf, QStringLiteral("تعذّر قراءة مستند البطاقة للعرض"));
    QImage page = pages.document().render(0, pixels);
    if (page.isNull() || page.size() != pixels)
        throw CardPdfError(QStringLiteral("تعذّر رسم صفحة البطاقة للعرض"));

    // The PDF leaves the card unpainted. Laying it on white in place, rather than painting it onto
    // a second picture, spares a copy of some megabytes on every tick; the opaque result also
    // goes to the screen without an alpha conversion.
    page = std::move(page).convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < page.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(page.scanLine(y));
        for (int x = 0; x < page.width(); ++x) {
            const QRgb p = line[x];
            const int a = qAlpha(p);
            if (a == 255)
                continue;
            const auto over = [a](int c) { return (c * a + 255 * (255 - a) + 127) / 255; };
            line[x] = qRgb(over(qRed(p)), over(qGreen(p)), over(qBlue(p)));
        }
    }
    page.reinterpretAsFormat(QImage::Format_RGB32);
    return page;
}

CardPdfPreviewItem::Result CardPdfPreviewItem::render(const Job &job)
{
    Result result;
    result.revision = job.revision;
    try {
        if (job.image.isNull()) {
            result.image = renderPicture(job.pdf, job.pixels);
            result.drawn = true;
        } else {
            result.image = job.image;
        }
        // The picture on screen is what is read: if the bars blur together here, they are too
        // thin for this layout, and the admin sees it before wasting a card.
        if (job.readBarcode)
            result.decoded = decodeCardPicture(result.image, job.layout);
    } catch (const CardPdfError &e) {
        result.image = QImage();
        result.error = e.message();
    } catch (const std::exception &e) {
        result.image = QImage();
        result.error = QStringLiteral("تعذّر عرض البطاقة");
        qCWarning(lcPrint).noquote() << "[CardPrint] preview page not drawn: " + QString::fromUtf8(e.what());
    }
    return result;
}

void CardPdfPreviewItem::start(Job job)
{
    setRunning(true);
    m_watcher.setFuture(QtConcurrent::run([job = std::move(job)] { return render(job); }));
}

void CardPdfPreviewItem::finish()
{
    Result result = m_watcher.result();
    if (m_waiting) {
        Job next = std::move(*m_waiting);
        m_waiting.reset();
        start(std::move(next));
    } else {
        setRunning(false);
    }

    // A page drawn in place meanwhile is newer than what the worker brings.
    if (result.revision < m_shownRevision)
        return;
    if (!result.error.isEmpty()) {
        clearPage();
        setRenderError(result.error);
        return;
    }
    if (result.drawn)
        showPicture(result.revision, std::move(result.image));
    if (m_controller)
        m_controller->document().setPreviewBarcodeRead(result.revision, result.decoded);
}

void CardPdfPreviewItem::showPicture(int revision, QImage image)
{
    setRenderError(QString());
    m_image = std::move(image);
    m_shownRevision = revision;
    m_textureDirty = true;
    update();
    Q_EMIT shownChanged();
}

void CardPdfPreviewItem::clearPage()
{
    if (m_image.isNull() && m_shownRevision == 0)
        return;
    m_image = QImage();
    m_shownRevision = 0;
    m_textureDirty = true;
    update();
    Q_EMIT shownChanged();
}

void CardPdfPreviewItem::setRenderError(const QString &error)
{
    if (m_renderError == error)
        return;
    m_renderError = error;
    Q_EMIT renderErrorChanged();
    Q_EMIT errorTextChanged();
}

void CardPdfPreviewItem::setRunning(bool running)
{
    if (m_running == running)
        return;
    m_running = running;
    Q_EMIT busyChanged();
}

QSGNode *CardPdfPreviewItem::updatePaintNode(QSGNode *oldNode, UpdatePaintNodeData *)
{
    auto *node = static_cast<QSGImageNode *>(oldNode);
    if (m_image.isNull() || m_pageRect.isEmpty()) {
        delete node;
        return nullptr;
    }
    if (!node) {
        node = window()->createImageNode();
        node->setOwnsTexture(true);
        node->setFiltering(QSGTexture::Linear);
        m_textureDirty = true;
    }
    if (m_textureDirty) {
        // The node owns its texture and deletes the one it replaces.
        node->setTexture(window()->createTextureFromImage(m_image));
        m_textureDirty = false;
    }
    // While a picture for a new size is on its way the one there is stretched to the new place.
    node->setRect(m_pageRect);
    node->setSourceRect(QRectF(QPointF(0, 0), m_image.size()));
    return node;
}

void CardPdfPreviewItem::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size())
        updatePageRect();
}

void CardPdfPreviewItem::itemChange(ItemChange change, const ItemChangeData &value)
{
    QQuickItem::itemChange(change, value);
    if (change == ItemDevicePixelRatioHasChanged || change == ItemSceneChange) {
        m_textureDirty = true;
        updatePageRect();
        polish();
    }
}

void CardPdfPreviewItem::releaseResources()
{
    // The window's scene graph is going; the next paint node makes its texture anew.
    m_textureDirty = true;
}
