#include "controllers/batch_card_preparation.h"

#include "controllers/print_settings_controller.h"
#include "core/network/api_client.h"
#include "core/network/api_exception.h"
#include "core/network/error_handler.h"
#include "core/utils/json_reader.h"
#include "core/utils/logging.h"
#include "data/models/card_choice.h"
#include "printing/card_pdf_error.h"
#include "printing/card_renderer.h"
#include "printing/photo_source.h"
#include "printout/batch_card_render.h"

#include <QPointer>
#include <QtConcurrent>

#include <QCoroFuture>

namespace {

struct Fetched
{
    QByteArray bytes;
    // The failure in Arabic; empty when the request was answered.
    QString failure;
};

} // namespace

BatchCardPreparation::BatchCardPreparation(BatchCardListModel &cards, ApiClient &api, PrintSettingsController &settings,
                                           const BatchCardChoices &choices, QObject *parent)
    : QObject(parent)
    , m_cards(cards)
    , m_api(api)
    , m_settings(settings)
    , m_choices(choices)
{
}

void BatchCardPreparation::startWaiting()
{
    // In list order, never more than kMaxFetches members talking to the server at once.
    for (const BatchCard &card : m_cards.cards()) {
        if (m_stopped || m_fetching >= kMaxFetches)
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
    Q_EMIT progressed();
}

bool BatchCardPreparation::isCurrent(qint64 memberId, int round)
{
    const BatchCard *card = m_cards.find(memberId);
    return !m_stopped && card && card->round == round;
}

void BatchCardPreparation::skip(qint64 memberId, const QString &reason)
{
    m_cards.update(memberId, [&reason](BatchCard &c) {
        c.state = BatchCard::State::Skipped;
        c.reason = reason;
        c.job.reset();
        c.picture = QImage();
    });
    Q_EMIT progressed();
}

QCoro::Task<void> BatchCardPreparation::prepare(qint64 memberId, int round)
{
    QPointer<BatchCardPreparation> self(this);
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

CardPdfJob BatchCardPreparation::jobFor(const BatchCard &card) const
{
    CardPrintRequest request;
    request.cardNumber = card.cardNumber;
    request.printData = CardPrintData::fromModel(*card.printData, card.photo);
    request.showBarcode = m_choices.showBarcode;
    request.showDefault = m_choices.showDefaultGroup;
    request.showCategory = m_choices.showCategoryGroup;
    request.showMembership = m_choices.showMembershipGroup;
    request.showPower = m_choices.showPower;
    request.selectedNames = CardChoice::firstNameSelection(card.printData->sName);
    return m_settings.renderer()->job(request, m_settings.settings(), m_settings.previewLanguage());
}

QCoro::Task<void> BatchCardPreparation::render(qint64 memberId, int round)
{
    const BatchCard *card = m_cards.find(memberId);
    if (!card || !card->printData)
        co_return;
    QPointer<BatchCardPreparation> self(this);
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
    Q_EMIT progressed();
}

void BatchCardPreparation::redrawAll()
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
    Q_EMIT progressed();
    for (const auto &[memberId, round] : rounds)
        QCoro::connect(render(memberId, round), this, [] { });
}

void BatchCardPreparation::cancel()
{
    QList<qint64> waiting;
    for (const BatchCard &card : m_cards.cards()) {
        if (card.state == BatchCard::State::Waiting)
            waiting.append(card.member.id());
    }
    for (const qint64 memberId : waiting)
        skip(memberId, QStringLiteral("أُلغي التجهيز"));
}

void BatchCardPreparation::retryAt(int row)
{
    if (row < 0 || row >= m_cards.count() || m_cards.cards().at(row).state != BatchCard::State::Skipped)
        return;
    m_cards.update(m_cards.cards().at(row).member.id(), [](BatchCard &c) {
        c = BatchCard{.member = c.member, .round = c.round + 1};
    });
    startWaiting();
}
