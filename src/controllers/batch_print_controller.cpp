#include "controllers/batch_print_controller.h"

#include "controllers/print_list_controller.h"
#include "controllers/print_settings_controller.h"
#include "core/network/error_handler.h"
#include "core/utils/logging.h"
#include "data/models/card_choice.h"
#include "framework/toast_center.h"
#include "printing/card_document.h"
#include "printing/card_pdf_error.h"
#include "printout/batch_card_render.h"
#include "printout/card_pdf_file.h"
#include "printout/card_print_job.h"

#include <QFileInfo>
#include <QPointer>
#include <QWindow>
#include <QtConcurrent>

#include <QCoroFuture>

namespace {

// Every card's barcode read at the chosen printer's resolution, on a worker; `accepted` is set
// once they all read, which is also how the print knows the admin did not cancel the dialog.
QCoro::Task<void> readBackForPrinter(QList<CardPdfJob> jobs, QStringList names, int printerDpi,
                                     std::shared_ptr<bool> accepted)
{
    // An empty text means that all the barcodes read. The jobs and names are moved into the
    // worker, so nothing here may use them afterwards.
    const QString refusal = co_await QtConcurrent::run([jobs = std::move(jobs), names = std::move(names), printerDpi] {
        try {
            verifyBatchBarcodes(jobs, names, printerDpi);
        } catch (const CardPdfError &error) {
            return error.message();
        }
        return QString();
    });
    if (!refusal.isEmpty())
        throw CardPdfError(refusal);
    *accepted = true;
}

} // namespace

BatchPrintController::BatchPrintController(const QList<MemberModel> &members, ApiClient &api, ToastCenter &toasts,
                                           PrintSettingsController &settings, PrintListController *printList,
                                           QObject *parent)
    : Controller(parent)
    , m_toasts(toasts)
    , m_settings(settings)
    , m_printList(printList)
    , m_preparation(m_cards, api, settings, m_choices)
{
    m_cards.setMembers(members);
    m_choices.showBarcode = m_settings.settings().showBarcode;
    connect(&m_preparation, &BatchCardPreparation::progressed, this, &BatchPrintController::announceProgress);
}

BatchPrintController::~BatchPrintController() = default;

void BatchPrintController::onInit()
{
    m_preparation.startWaiting();
}

void BatchPrintController::onClose()
{
    m_preparation.stop();
}

int BatchPrintController::readyCount() const
{
    return int(std::count_if(m_cards.cards().cbegin(), m_cards.cards().cend(),
                             [](const BatchCard &c) { return c.state == BatchCard::State::Ready; }));
}

int BatchPrintController::skippedCount() const
{
    return int(std::count_if(m_cards.cards().cbegin(), m_cards.cards().cend(),
                             [](const BatchCard &c) { return c.state == BatchCard::State::Skipped; }));
}

QString BatchPrintController::progressText() const
{
    // Skipped rows count as done: with 3 ready and 1 skipped out of 10 this reads 4 of 10.
    return QStringLiteral("تجهيز الكروت: %1 من %2").arg(done()).arg(total());
}

QString BatchPrintController::jobNameFor(int cards)
{
    return QStringLiteral("كروت الأعضاء (%1)").arg(cards);
}

// To be called after a change to a row's state or to the number of rows, since the counts are
// worked out from the rows when read. prepared() is emitted only on the step from preparing to not
// preparing. With 2 of 3 done, removing the unfinished row gives 2 of 2 and emits it too; a batch
// that starts empty does not.
void BatchPrintController::announceProgress()
{
    Q_EMIT progressChanged();
    const bool preparing = isPreparing();
    if (m_wasPreparing && !preparing)
        Q_EMIT prepared();
    m_wasPreparing = preparing;
}

void BatchPrintController::setChoice(bool &choice, bool on)
{
    if (choice == on)
        return;
    choice = on;
    Q_EMIT choicesChanged();
    m_preparation.redrawAll();
}

void BatchPrintController::cancel()
{
    m_preparation.cancel();
}

void BatchPrintController::retryAt(int row)
{
    m_preparation.retryAt(row);
}

void BatchPrintController::removeAt(int row)
{
    if (row < 0 || row >= m_cards.count())
        return;
    const qint64 memberId = m_cards.cards().at(row).member.id();
    // Removal goes by member id. If the member is still being prepared, his answer finds no row
    // and is dropped, and his fetching place is freed as usual.
    m_cards.removeWhere([memberId](const BatchCard &c) { return c.member.id() == memberId; });
    if (m_printList)
        m_printList->remove(memberId);
    announceProgress();
}

void BatchPrintController::clearAll()
{
    if (m_busy)
        return;
    m_cards.removeWhere([](const BatchCard &) { return true; });
    if (m_printList)
        m_printList->clear();
    announceProgress();
}

void BatchPrintController::setBusy(bool busy)
{
    if (m_busy == busy)
        return;
    m_busy = busy;
    Q_EMIT isBusyChanged();
}

QCoro::Task<QByteArray> BatchPrintController::readyDocument()
{
    // The jobs are copied before the first wait, so later changes to the rows do not reach the
    // document being written.
    QList<CardPdfJob> jobs;
    for (const BatchCard &card : m_cards.cards()) {
        if (card.state == BatchCard::State::Ready && card.job)
            jobs.append(*card.job);
    }
    if (jobs.isEmpty())
        throw CardPdfError(QStringLiteral("لا توجد كروت جاهزة للطباعة"));
    // The worker hands back the refusal's text rather than throwing across threads.
    auto [pdf, refusal] = co_await QtConcurrent::run([jobs = std::move(jobs)]() -> std::pair<QByteArray, QString> {
        try {
            return {writeCardsPdf(jobs), {}};
        } catch (const CardPdfError &error) {
            return {{}, error.message()};
        }
    });
    if (!refusal.isEmpty())
        throw CardPdfError(refusal);
    co_return pdf;
}

QCoro::Task<void> BatchPrintController::printAll(QWindow *window)
{
    // One busy flag serves printing and saving, so neither can start during the other. There is no
    // wait between this check and setBusy(true), so a second call cannot slip in between.
    if (m_busy || isPreparing() || readyCount() == 0)
        co_return;
    QPointer<BatchPrintController> self(this);
    // The outcome is told even when the page has gone meanwhile.
    ToastCenter &toasts = m_toasts;
    setBusy(true);
    // What is printed is what is ready now; the rows may change while the dialog is open.
    QList<CardPdfJob> jobs;
    QStringList names;
    QSet<qint64> printed;
    for (const BatchCard &card : m_cards.cards()) {
        if (card.state == BatchCard::State::Ready && card.job) {
            jobs.append(*card.job);
            names.append(card.member.fullName());
            printed.insert(card.member.id());
        }
    }
    bool handedOver = false;
    try {
        const QByteArray pdf = co_await readyDocument();
        // Run once the admin has chosen a printer: every barcode read at its resolution first.
        auto accepted = std::make_shared<bool>(false);
        // The lambda passes its captures on as arguments, so the coroutine keeps its own copies
        // and does not depend on the lambda living until the read-back ends. Names and jobs were
        // appended in pairs and share their indexes.
        CardReadBack readBack = [jobs, names, accepted](int printerDpi) {
            return readBackForPrinter(jobs, names, printerDpi, accepted);
        };
        const QString jobName = jobNameFor(int(jobs.size()));
        // The first card's settings give the page size for the whole job. The list cannot be empty
        // here, as readyDocument() would have thrown.
        const QSizeF pageSizePt = cardPageSizePt(jobs.constFirst().settings);
        if (m_jobSender) {
            co_await m_jobSender(pdf, jobName, pageSizePt, std::move(readBack));
        } else {
            co_await printCardWithDialog(pdf, jobName, pageSizePt, window, std::move(readBack),
                                         QStringLiteral("طباعة الكروت"));
        }
        // Reached only if sending did not throw. A cancelled dialog leaves `accepted` false, and
        // an error after the read-back skips this line, so in both cases the rows stay in the
        // batch.
        handedOver = *accepted;
    } catch (const std::exception &e) {
        qCWarning(lcPrint).noquote() << "[Batch] print failed: " + QString::fromUtf8(e.what());
        toasts.failure(QStringLiteral("خطأ"), ErrorHandler::handle(e));
    }
    if (!self)
        co_return;
    setBusy(false);
    if (!handedOver)
        co_return;
    // The printed members are done with; the skipped ones stay for the admin to deal with.
    m_cards.removeWhere([&printed](const BatchCard &c) { return printed.contains(c.member.id()); });
    if (m_printList)
        m_printList->removeAll(printed);
    announceProgress();
    toasts.success(QStringLiteral("تمت الطباعة"),
                   QStringLiteral("أُرسلت الكروت إلى الطابعة: %1").arg(printed.size()));
}

QCoro::QmlTask BatchPrintController::printAllAsync(QWindow *window)
{
    return printAll(window);
}

QCoro::Task<bool> BatchPrintController::savePdfTo(QString path)
{
    QPointer<BatchPrintController> self(this);
    ToastCenter &toasts = m_toasts;
    try {
        // With no ready card this throws, and the call ends in the failure message with nothing
        // written.
        const QByteArray pdf = co_await readyDocument();
        writeFileAtomically(path, pdf);
    } catch (const std::exception &e) {
        qCWarning(lcPrint).noquote() << "[Batch] saving failed: " + QString::fromUtf8(e.what());
        toasts.failure(QStringLiteral("خطأ"), ErrorHandler::handle(e));
        co_return false;
    }
    toasts.success(QStringLiteral("تم الحفظ"), QStringLiteral("حُفظت الكروت في %1").arg(QFileInfo(path).fileName()));
    co_return true;
}

QCoro::Task<QString> BatchPrintController::savePdf(QWindow *window)
{
    if (m_busy || isPreparing() || readyCount() == 0)
        co_return QString();
    QPointer<BatchPrintController> self(this);
    setBusy(true);
    // With 12 ready cards the proposed name ends in "(12).pdf". No path comes back when the dialog
    // is cancelled, and the result is then an empty string, as after a failed write.
    const std::optional<QString> path = co_await askPdfSavePath(jobNameFor(readyCount()) + QStringLiteral(".pdf"), window);
    bool written = false;
    // The cards are collected now, after the dialog has closed, whereas printAll() collects them
    // before its dialog opens.
    if (path && self)
        written = co_await savePdfTo(*path);
    if (!self)
        co_return QString();
    setBusy(false);
    co_return written ? *path : QString();
}

QCoro::QmlTask BatchPrintController::savePdfAsync(QWindow *window)
{
    return savePdf(window);
}
