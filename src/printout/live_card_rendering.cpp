#include "printout/live_card_rendering.h"

#include "printing/card_pdf_error.h"
#include "printout/card_pdf_pages.h"
#include "printing/card_pdf_writer.h"
#include "printing/card_renderer.h"

#include <QBuffer>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPromise>
#include <QRadialGradient>
#include <QThreadPool>

namespace {

QImage drawSamplePortrait()
{
    // Portrait proportions of the default photo box (2.22 × 2.46 cm), enough pixels to look sharp
    // on the panel at any screen scale.
    const QSize size(444, 492);
    QImage image(size, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient background(0, 0, 0, size.height());
    background.setColorAt(0, QColor(0xCF, 0xDD, 0xEA));
    background.setColorAt(1, QColor(0x8F, 0xA8, 0xC0));
    p.fillRect(image.rect(), background);

    const double w = size.width();
    const double h = size.height();
    // Shoulders and jacket.
    QPainterPath body;
    body.moveTo(w * 0.08, h);
    body.cubicTo(w * 0.10, h * 0.78, w * 0.28, h * 0.70, w * 0.50, h * 0.70);
    body.cubicTo(w * 0.72, h * 0.70, w * 0.90, h * 0.78, w * 0.92, h);
    body.closeSubpath();
    p.fillPath(body, QColor(0x2E, 0x3B, 0x4E));
    // Shirt collar.
    QPainterPath collar;
    collar.moveTo(w * 0.40, h * 0.71);
    collar.lineTo(w * 0.50, h * 0.86);
    collar.lineTo(w * 0.60, h * 0.71);
    collar.closeSubpath();
    p.fillPath(collar, Qt::white);
    // Neck and head.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xC8, 0x96, 0x74));
    p.drawRoundedRect(QRectF(w * 0.42, h * 0.55, w * 0.16, h * 0.18), w * 0.04, w * 0.04);
    QRadialGradient face(QPointF(w * 0.47, h * 0.36), w * 0.26);
    face.setColorAt(0, QColor(0xE3, 0xB4, 0x8F));
    face.setColorAt(1, QColor(0xC0, 0x8C, 0x6A));
    p.setBrush(face);
    p.drawEllipse(QRectF(w * 0.30, h * 0.17, w * 0.40, h * 0.43));
    // Hair.
    QPainterPath hair;
    hair.moveTo(w * 0.29, h * 0.36);
    hair.cubicTo(w * 0.27, h * 0.14, w * 0.42, h * 0.11, w * 0.52, h * 0.12);
    hair.cubicTo(w * 0.66, h * 0.12, w * 0.74, h * 0.20, w * 0.71, h * 0.36);
    hair.cubicTo(w * 0.66, h * 0.26, w * 0.50, h * 0.22, w * 0.29, h * 0.36);
    p.fillPath(hair, QColor(0x2B, 0x1E, 0x16));
    p.end();
    return image;
}

} // namespace

QByteArray liveSamplePhotoJpeg()
{
    static const QByteArray bytes = [] {
        QByteArray data;
        QBuffer buffer(&data);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "jpeg");
        writer.setQuality(90);
        writer.write(drawSamplePortrait());
        return data;
    }();
    return bytes;
}

CardPrintRequest liveSampleCardRequest(const PrintSettings &settings)
{
    CardPrintRequest request;
    request.cardNumber = QStringLiteral("123456789012");
    request.printData.fName = QStringLiteral("Zafir");
    request.printData.renewalDate = QStringLiteral("2026-05-31");
    request.printData.power = 5;
    request.printData.defaultGroupEn = QStringLiteral("Default");
    request.printData.defaultGroupAr = QStringLiteral("افتراضي");
    request.printData.categoryGroupEn = QStringLiteral("Category");
    request.printData.categoryGroupAr = QStringLiteral("فئة");
    request.printData.membershipGroupEn = QStringLiteral("Membership");
    request.printData.membershipGroupAr = QStringLiteral("عضوية");
    request.printData.photoBytes = liveSamplePhotoJpeg();
    request.selectedNames = {QStringLiteral("Qandil")};
    request.showBarcode = settings.showBarcode;
    request.showDefault = settings.showGroupDefault;
    request.showCategory = settings.showGroupCategory;
    request.showMembership = settings.showGroupMembership;
    request.showPower = settings.showGroupPower;
    return request;
}

std::shared_ptr<const CardRenderer> liveCardRenderer()
{
    // Read and written on the interface thread only; workers get the renderer it hands out.
    static std::shared_ptr<const CardRenderer> renderer;
    if (!renderer || !renderer->ready())
        renderer = CardRenderer::fromAssets();
    if (!renderer->ready())
        throw CardPdfError(renderer->failure());
    return renderer;
}

QByteArray liveSampleCardPdf(const PrintSettings &settings, const QString &lang, const CardRenderer &renderer)
{
    return renderer.render(liveSampleCardRequest(settings), settings, lang);
}

QImage renderCardPdfPage(const QByteArray &pdf, const QSize &pixels)
{
    if (pixels.isEmpty())
        throw CardPdfError(QStringLiteral("لا مساحة لعرض البطاقة"));
    CardPdfPages pages(pdf, QStringLiteral("تعذّر قراءة مستند البطاقة للعرض"));
    const QImage page = pages.document().render(0, pixels);
    if (page.isNull())
        throw CardPdfError(QStringLiteral("تعذّر رسم صفحة البطاقة للعرض"));
    QImage paper(pixels, QImage::Format_ARGB32_Premultiplied);
    paper.fill(Qt::white);
    QPainter painter(&paper);
    painter.drawImage(QPoint(0, 0), page);
    painter.end();
    return paper;
}

QImage renderLiveSampleCard(const PrintSettings &settings, const QString &lang, const QSize &pixels)
{
    return renderCardPdfPage(liveSampleCardPdf(settings, lang, *liveCardRenderer()), pixels);
}

LiveCardRenderer::LiveCardRenderer(QObject *parent)
    : QObject(parent)
{
    connect(&m_watcher, &QFutureWatcher<Result>::finished, this, &LiveCardRenderer::finish);
}

// A card still being made finishes into its promise; nobody is left to read it, which is fine.
LiveCardRenderer::~LiveCardRenderer() = default;

void LiveCardRenderer::request(const PrintSettings &settings, const QString &lang, const QSize &pixels)
{
    Request next{settings, lang, pixels};
    if (m_running) {
        m_waiting = std::move(next);
        return;
    }
    m_waiting.reset();
    start(next);
}

void LiveCardRenderer::start(const Request &request)
{
    m_running = true;
    // Everything that touches shared state is done here, on this thread: the fonts are loaded
    // once and shared read-only, the sample photo is made once, and the job carries copies.
    auto promise = std::make_shared<QPromise<Result>>();
    m_watcher.setFuture(promise->future());
    promise->start();
    std::optional<CardPdfJob> job;
    QString error;
    try {
        job = liveCardRenderer()->job(liveSampleCardRequest(request.settings), request.settings, request.lang);
    } catch (const CardPdfError &failure) {
        error = failure.message();
    }
    if (!job) {
        promise->addResult(Result{QImage(), error});
        promise->finish();
        return;
    }
    QThreadPool::globalInstance()->start([promise, job = std::move(*job), pixels = request.pixels] {
        Result result;
        try {
            result.image = renderCardPdfPage(writeCardPdf(job), pixels);
        } catch (const CardPdfError &failure) {
            result.error = failure.message();
        }
        promise->addResult(result);
        promise->finish();
    });
}

void LiveCardRenderer::finish()
{
    const Result result = m_watcher.future().resultCount() > 0 ? m_watcher.future().result() : Result{};
    m_running = false;
    // Shown even when a newer layout is waiting: during a long drag the panel follows a step or
    // two behind instead of standing still until the drag pauses.
    Q_EMIT rendered(result.image, result.error);
    if (m_waiting && !m_running) {
        const Request next = std::move(*m_waiting);
        m_waiting.reset();
        start(next);
    }
}
