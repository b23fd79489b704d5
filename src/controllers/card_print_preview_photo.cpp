#include "controllers/card_print_preview_photo.h"

#include "core/network/api_client.h"
#include "core/network/api_exception.h"
#include "core/utils/logging.h"
#include "printing/photo_source.h"

#include <QCoroFuture>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

CardPrintPreviewPhoto::CardPrintPreviewPhoto(const CardPrintDataModel &member, ApiClient &api, QObject *parent)
    : QObject(parent)
    , m_member(member)
    , m_api(api)
{
}

void CardPrintPreviewPhoto::setIsLoading(bool value)
{
    if (m_isLoading == value)
        return;
    const bool failedBefore = failed();
    m_isLoading = value;
    Q_EMIT isLoadingChanged();
    if (failed() != failedBefore)
        Q_EMIT failedChanged();
}

void CardPrintPreviewPhoto::setData(std::optional<QByteArray> data)
{
    const bool failedBefore = failed();
    m_data = std::move(data);
    Q_EMIT dataChanged();
    if (failed() != failedBefore)
        Q_EMIT failedChanged();
}

QCoro::Task<void> CardPrintPreviewPhoto::load()
{
    // Fetched once for the life of the page; the answer is kept, good or bad.
    if (m_requested)
        co_return;
    m_requested = true;

    const qint64 userId = m_member.userId;
    qCDebug(lcPrint).noquote() << "[CardPrint] loadPhoto called for user " + QString::number(userId);
    qCDebug(lcPrint).noquote() << "[CardPrint] printData.fName: " + m_member.fName;
    qCDebug(lcPrint).noquote() << "[CardPrint] printData.cards count: " + QString::number(m_member.cards.size());

    if (userId <= 0) {
        qCDebug(lcPrint).noquote() << "[CardPrint] Invalid userId: " + QString::number(userId);
        setIsLoading(false);
        co_return;
    }

    setIsLoading(true);
    const QString path = QStringLiteral("/users/%1/photo").arg(userId);
    qCDebug(lcPrint).noquote() << "[CardPrint] About to make request to " + path;

    QPointer<CardPrintPreviewPhoto> self(this);
    std::optional<QByteArray> photo;
    try {
        RequestOptions options;
        options.responseType = ResponseType::Bytes;
        options.receiveTimeout = m_receiveTimeout;
        HttpClient &client = m_api.client();
        const ApiResponse response = co_await client.get(path, QUrlQuery(), options);
        qCDebug(lcPrint).noquote() << "[CardPrint] Request completed with status: " + QString::number(response.statusCode);
        // The client hands photos over as raw bytes; an empty answer has no body at all.
        qCDebug(lcPrint).noquote() << "[CardPrint] Response type: "
                + (response.bytes.isEmpty() ? QStringLiteral("null") : QStringLiteral("bytes"));
        if (!response.bytes.isEmpty()) {
            qCDebug(lcPrint).noquote() << QStringLiteral("[CardPrint] Photo size: %1 bytes").arg(response.bytes.size());
            // Decoded whole once, now, on a worker: a photo that is no JPEG or PNG, or one whose
            // data stops early, is no photo for a card, and the page shows its photo failure
            // rather than a card with a grey half.
            const QString refusal = co_await QtConcurrent::run(&PhotoSource::refusalFor, response.bytes);
            if (refusal.isEmpty())
                photo = response.bytes;
            else
                qCInfo(lcPrint).noquote() << "[CardPrint] photo refused: " + refusal;
        }
    } catch (const std::exception &e) {
        // The request's address carries no token; the failure's text is the transport's own.
        qCDebug(lcPrint).noquote() << "[CardPrint] Error in loadPhoto: " + QString::fromUtf8(e.what());
        const auto *api = dynamic_cast<const ApiException *>(&e);
        qCDebug(lcPrint).noquote() << "[CardPrint] StackTrace: loadPhoto <- onInit, GET " + path
                + (api ? QStringLiteral(" (%1, status %2)").arg(toString(api->kind())).arg(api->statusCode())
                       : QString());
        photo.reset();
    }

    if (!self) {
        qCDebug(lcPrint).noquote() << QStringLiteral("[CardPrint] Done. photoData null: %1")
                                              .arg(photo ? QStringLiteral("false") : QStringLiteral("true"));
        co_return;
    }
    if (photo)
        setData(std::move(photo));
    setIsLoading(false);
    qCDebug(lcPrint).noquote() << QStringLiteral("[CardPrint] Done. photoData null: %1")
                                          .arg(m_data ? QStringLiteral("false") : QStringLiteral("true"));
}
