#include "controllers/batch_print_controller.h"

#include "controllers/print_list_controller.h"
#include "controllers/print_settings_controller.h"
#include "core/network/api_client.h"
#include "core/network/api_exception.h"
#include "core/network/error_handler.h"
#include "core/utils/json_reader.h"
#include "core/utils/logging.h"
#include "data/models/card_choice.h"
#include "framework/toast_center.h"
#include "printout/batch_card_render.h"
#include "printing/card_document.h"
#include "printing/card_pdf_error.h"
#include "printout/card_pdf_file.h"
#include "printout/card_print_job.h"
#include "printing/card_renderer.h"
#include "printing/photo_source.h"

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

struct Fetched
{
    QByteArray bytes;
    // The failure in Arabic; empty when the request was answered.
    QString failure;
};

} // namespace

BatchPrintController::BatchPrintController(const QList<MemberModel> &members, ApiClient &api, ToastCenter &toasts,
                                           PrintSettingsController &settings, PrintListController *printList,
                                           QObject *parent)
    : Controller(parent)
    , m_api(api)
    , m_toasts(toasts)
    , m_settings(settings)
    , m_printList(printList)
{
    m_cards.setMembers(members);
    m_showBarcode = m_settings.settings().showBarcode;
}

BatchPrintController::~BatchPrintController() = default;

void BatchPrintController::onInit()
{
    startWaiting();
}

void BatchPrintController::onClose()
{
    // What is under way finishes on its own and is dropped; nothing new starts.
    m_closed = true;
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
    return QStringLiteral("تجهيز الكروت: %1 من %2").arg(done()).arg(total());
}

QString BatchPrintController::jobNameFor(int cards)
{
    return QStringLiteral("كروت الأعضاء (%1)").arg(cards);
}

void BatchPrintController::announceProgress()
{
    Q_EMIT progressChanged();
    const bool preparing = isPreparing();
    if (m_wasPreparing && !preparing)
        Q_EMIT prepared();
    m_wasPreparing = preparing;
}

void BatchPrintController::startWaiting()
{
    // In list order, never more than kMaxFetches members talking to the server at once.
    for (const BatchCard &card : m_cards.cards()) {
        if (m_closed || m_fetching >= kMaxFetches)
            break;
        if (card.state != BatchCard::State::Waiting)
            continue;
        const qint64 memberId = card.member.id();
        int round = 0;
        m_cards.update(memberId, [&round](BatchCard &c) {
            c.state = BatchCard::State::Preparing;
            round = ++c.round;
        });
        ++m_fetching;
        QCoro::connect(prepare(memberId, round), this, [this] {
            --m_fetching;
            startWaiting();
        });
    }
    announceProgress();
}

bool BatchPrintController::isCurrent(qint64 memberId, int round)
{
    const BatchCard *card = m_cards.find(memberId);
    return !m_closed && card && card->round == round;
}

void BatchPrintController::skip(qint64 memberId, const QString &reason)
{
    m_cards.update(memberId, [&reason](BatchCard &c) {
        c.state = BatchCard::State::Skipped;
        c.reason = reason;
        c.job.reset();
        c.picture = QImage();
    });
    announceProgress();
}

QCoro::Task<void> BatchPrintController::prepare(qint64 memberId, int round)
{
    QPointer<BatchPrintController> self(this);
    std::optional<CardPrintDataModel> data;
    QString failure;
    try {
        const ApiResponse response = co_await m_api.client().get(QStringLiteral("/cards/print/%1").arg(memberId));
        data = CardPrintDataModel::fromJson(JsonReader::requireObject(response.data, QStringLiteral("print data")));
    } catch (const std::exception &e) {
        failure = ErrorHandler::handle(e);
    }
    if (!self || !isCurrent(memberId, round))
        co_return;
    if (!data) {
        skip(memberId, failure);
        co_return;
    }
    const std::optional<CardPrintItem> card = CardChoice::newestPrintableCard(data->cards);
    if (!card) {
        skip(memberId, QStringLiteral("لا يوجد كرت فعّال للعضو"));
        co_return;
    }
    // Shown from now on, whatever becomes of the photo.
    m_cards.update(memberId, [&card](BatchCard &c) { c.cardNumber = card->cardNumber; });

    Fetched photo;
    try {
        RequestOptions options;
        options.responseType = ResponseType::Bytes;
        options.receiveTimeout = kPhotoReceiveTimeout;
        photo.bytes = (co_await m_api.client().get(QStringLiteral("/users/%1/photo").arg(memberId), {}, options)).bytes;
    } catch (const ApiException &e) {
        // A member without a photo is answered "not found"; that is no failure of the server.
        if (e.statusCode() != 404)
            photo.failure = ErrorHandler::handle(e);
    } catch (const std::exception &e) {
        photo.failure = ErrorHandler::handle(e);
    }
    if (!self || !isCurrent(memberId, round))
        co_return;
    if (!photo.failure.isEmpty()) {
        skip(memberId, photo.failure);
        co_return;
    }
    if (photo.bytes.isEmpty()) {
        skip(memberId, QStringLiteral("لا توجد صورة للعضو"));
        co_return;
    }
    const QString refusal = co_await QtConcurrent::run(&PhotoSource::refusalFor, photo.bytes);
    if (!self || !isCurrent(memberId, round))
        co_return;
    if (!refusal.isEmpty()) {
        qCInfo(lcPrint).noquote() << "[Batch] photo of member" << memberId << "refused:" << refusal;
        skip(memberId, QStringLiteral("صورة العضو تالفة"));
        co_return;
    }

    m_cards.update(memberId, [&](BatchCard &c) {
        c.printData = std::move(data);
        c.photo = std::move(photo.bytes);
    });
    co_await render(memberId, round);
}

CardPdfJob BatchPrintController::jobFor(const BatchCard &card) const
{
    CardPrintRequest request;
    request.cardNumber = card.cardNumber;
    request.printData = CardPrintData::fromModel(*card.printData, card.photo);
    request.showBarcode = m_showBarcode;
    request.showDefault = m_showDefaultGroup;
    request.showCategory = m_showCategoryGroup;
    request.showMembership = m_showMembershipGroup;
    request.showPower = m_showPower;
    request.selectedNames = CardChoice::firstNameSelection(card.printData->sName);
    return m_settings.renderer()->job(request, m_settings.settings(), m_settings.previewLanguage());
}

QCoro::Task<void> BatchPrintController::render(qint64 memberId, int round)
{
    const BatchCard *card = m_cards.find(memberId);
    if (!card || !card->printData)
        co_return;
    QPointer<BatchPrintController> self(this);
    CardPdfJob job;
    try {
        job = jobFor(*card);
    } catch (const CardPdfError &error) {
        // No card fonts: every card says so.
        skip(memberId, error.message());
        co_return;
    }
    const BatchCardRender drawn = co_await QtConcurrent::run(&renderBatchCard, job, kPrepareReadBackDpi);
    if (!self || !isCurrent(memberId, round))
        co_return;
    if (!drawn.refusal.isEmpty()) {
        skip(memberId, drawn.refusal);
        co_return;
    }
    m_cards.update(memberId, [&](BatchCard &c) {
        c.state = BatchCard::State::Ready;
        c.reason.clear();
        c.job = std::move(job);
        c.picture = drawn.picture;
    });
    announceProgress();
}

void BatchPrintController::setChoice(bool &choice, bool on)
{
    if (choice == on)
        return;
    choice = on;
    Q_EMIT choicesChanged();
    redrawAll();
}

void BatchPrintController::redrawAll()
{
    // Members whose data is here are drawn again with the new choices; those still being fetched
    // read the choices when they get there.
    QList<std::pair<qint64, int>> rounds;
    for (const BatchCard &card : m_cards.cards()) {
        if (!card.printData || card.photo.isEmpty())
            continue;
        const qint64 memberId = card.member.id();
        m_cards.update(memberId, [&](BatchCard &c) {
            c.state = BatchCard::State::Preparing;
            c.job.reset();
            c.picture = QImage();
            rounds.append({memberId, ++c.round});
        });
    }
    announceProgress();
    for (const auto &[memberId, round] : rounds)
        QCoro::connect(render(memberId, round), this, [] { });
}

void BatchPrintController::cancel()
{
    QList<qint64> waiting;
    for (const BatchCard &card : m_cards.cards()) {
        if (card.state == BatchCard::State::Waiting)
            waiting.append(card.member.id());
    }
    for (const qint64 memberId : waiting)
        skip(memberId, QStringLiteral("أُلغي التجهيز"));
}

void BatchPrintController::removeAt(int row)
{
    if (row < 0 || row >= m_cards.count())
        return;
    const qint64 memberId = m_cards.cards().at(row).member.id();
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

void BatchPrintController::retryAt(int row)
{
    if (row < 0 || row >= m_cards.count() || m_cards.cards().at(row).state != BatchCard::State::Skipped)
        return;
    m_cards.update(m_cards.cards().at(row).member.id(), [](BatchCard &c) {
        c = BatchCard{.member = c.member, .round = c.round + 1};
    });
    startWaiting();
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
        CardReadBack readBack = [jobs, names, accepted](int printerDpi) {
            return readBackForPrinter(jobs, names, printerDpi, accepted);
        };
        const QString jobName = jobNameFor(int(jobs.size()));
        const QSizeF pageSizePt = cardPageSizePt(jobs.constFirst().settings);
        if (m_jobSender) {
            co_await m_jobSender(pdf, jobName, pageSizePt, std::move(readBack));
        } else {
            co_await printCardWithDialog(pdf, jobName, pageSizePt, window, std::move(readBack),
                                         QStringLiteral("طباعة الكروت"));
        }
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
    const std::optional<QString> path = co_await askPdfSavePath(jobNameFor(readyCount()) + QStringLiteral(".pdf"), window);
    bool written = false;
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
