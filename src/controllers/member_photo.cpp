#include "controllers/member_photo.h"

#include "core/network/api_client.h"
#include "core/network/api_exception.h"
#include "core/network/error_handler.h"
#include "core/utils/logging.h"
#include "framework/toast_center.h"

#include "pictures/photo_decoder.h"

#include <QCoroFuture>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>
#include <QUrlQuery>

#include <algorithm>
#include <utility>

namespace {

// The thumbnail address with a stamp that changes on every call, so that a new photo is fetched
// from the server and never taken from an image cache that still holds the old one. Two calls in
// the same millisecond still get different stamps.
QUrl stampedThumbnail(const ApiClient &api, qint64 memberId, const QString &token)
{
    static qint64 lastStamp = 0;
    lastStamp = std::max(QDateTime::currentMSecsSinceEpoch(), lastStamp + 1);
    QUrl url = api.thumbnailUrl(memberId, token);
    url.setQuery(url.query(QUrl::FullyEncoded) + QStringLiteral("&ts=%1").arg(lastStamp), QUrl::StrictMode);
    return url;
}

// What the photo frame (80 x 100 logical pixels) needs at most, on a screen of up to four device
// pixels to one: a larger photo is decoded straight at a fraction of its size.
constexpr QSize kFramePixels(320, 400);

// The server's photo as the frame shows it: JPEG or PNG only, whatever other image plugin would
// read the bytes, held to the photo limits from its header, upright.
QImage readThumbnail(const QByteArray &bytes)
{
    const PhotoDecoder::Result decoded = PhotoDecoder::decode(bytes, PhotoDecoder::Formats::JpegAndPng, kFramePixels);
    if (!decoded.ok())
        qCInfo(lcMembers) << "member photo not shown:" << decoded.error;
    return decoded.image;
}

// Why an upload was refused, as the server put it: its "detail" text, or the messages of a
// validation answer ([{"loc": ..., "msg": ...}]); otherwise the client's message for the failure.
QString uploadFailureReason(const std::exception &failure)
{
    if (const auto *api = dynamic_cast<const ApiException *>(&failure); api && api->response()) {
        const QJsonValue detail = api->response()->data.toObject().value(QStringLiteral("detail"));
        if (detail.isArray()) {
            QStringList messages;
            for (const auto &item : detail.toArray()) {
                const QJsonValue message = item.toObject().value(QStringLiteral("msg"));
                if (message.isString() && !message.toString().isEmpty())
                    messages << message.toString();
            }
            if (!messages.isEmpty())
                return messages.join(QStringLiteral("؛ "));
        }
    }
    return ErrorHandler::handle(failure);
}

bool showsNoImage(const std::optional<QImage> &picture)
{
    return !picture || picture->isNull();
}

} // namespace

MemberPhoto::MemberPhoto(ApiClient &api, ToastCenter &toasts, const ShownMember &shown, QObject *parent)
    : QObject(parent)
    , m_api(api)
    , m_toasts(toasts)
    , m_shown(shown)
{
}

void MemberPhoto::clear()
{
    setUrl({});
    setIsUploading(false);
}

void MemberPhoto::setUrl(const QUrl &url)
{
    if (m_url == url)
        return;
    m_url = url;
    Q_EMIT urlChanged();
    setPicture(std::nullopt);
    if (!url.isEmpty())
        QCoro::connect(loadPicture(url, m_shown.id().value_or(0)), this, [] { });
}

void MemberPhoto::setPicture(std::optional<QImage> picture)
{
    // Loading stays loading and missing stays missing without a signal; a picture always signals.
    if (m_picture.has_value() == picture.has_value() && showsNoImage(m_picture) && showsNoImage(picture))
        return;
    m_picture = std::move(picture);
    Q_EMIT pictureChanged();
}

void MemberPhoto::setIsUploading(bool value)
{
    if (m_isUploading == value)
        return;
    m_isUploading = value;
    Q_EMIT isUploadingChanged();
}

QCoro::Task<void> MemberPhoto::loadPicture(QUrl url, qint64 memberId)
{
    QPointer<MemberPhoto> self(this);
    ApiClient &api = m_api;
    QImage photo;
    try {
        // Through the program's client: its server, its certificates, and the request logger
        // that masks the token in the address.
        const ApiResponse response = co_await api.client().get(QStringLiteral("/users/%1/photo").arg(memberId),
                                                               QUrlQuery(url));
        // Decoded on a worker: the interface keeps answering while a large photo is read.
        photo = co_await QtConcurrent::run(&readThumbnail, response.bytes);
        if (photo.isNull())
            qCInfo(lcMembers) << "the photo of member" << memberId << "is not a picture that can be read";
    } catch (const std::exception &e) {
        // A member without a photo answers 404: the placeholder shows, which is no failure.
        qCDebug(lcMembers) << "photo of member" << memberId << "not loaded:" << e.what();
    }
    if (!self || m_url != url)
        co_return;
    setPicture(std::move(photo));
}

QCoro::Task<void> MemberPhoto::loadAddress()
{
    if (const std::optional<qint64> memberId = m_shown.id())
        co_await loadAddress(m_shown.generation(), *memberId);
}

QCoro::Task<void> MemberPhoto::loadAddress(quint64 generation, qint64 memberId)
{
    QPointer<MemberPhoto> self(this);
    ApiClient &api = m_api;
    std::optional<QString> token;
    try {
        token = co_await api.getAccessToken();
    } catch (const std::exception &e) {
        qCInfo(lcMembers) << "could not read the access token for the photo:" << e.what();
    }
    // Without a token the frame keeps showing that it is loading.
    if (!self || !m_shown.isStill(generation) || !token || token->isEmpty() || !api.isInitialised())
        co_return;
    setUrl(stampedThumbnail(api, memberId, *token));
}

QCoro::Task<void> MemberPhoto::refresh(quint64 generation, qint64 memberId)
{
    setUrl({});
    co_await loadAddress(generation, memberId);
}

QCoro::Task<bool> MemberPhoto::upload(QByteArray bytes)
{
    const std::optional<qint64> shownId = m_shown.id();
    if (!shownId)
        co_return false;
    const qint64 memberId = *shownId;
    const quint64 generation = m_shown.generation();
    QPointer<MemberPhoto> self(this);
    ApiClient &api = m_api;
    // The toast is shown even when the screen has gone meanwhile.
    ToastCenter &toasts = m_toasts;

    setIsUploading(true);
    bool succeeded = false;
    QString reason;
    try {
        // PNG bytes under a ".jpg" name: the server takes the name as given and reads the image
        // itself.
        const ApiResponse response =
            co_await api.postPhoto(memberId, std::move(bytes), QStringLiteral("photo_%1.jpg").arg(memberId));
        succeeded = response.statusCode == 200;
        if (!succeeded)
            reason = QStringLiteral("حدث خطأ (%1).").arg(response.statusCode);
    } catch (const std::exception &e) {
        qCInfo(lcMembers) << "photo upload of member" << memberId << "failed:" << e.what();
        reason = uploadFailureReason(e);
    }
    if (self && self->m_shown.isStill(generation))
        self->setIsUploading(false);

    if (!succeeded) {
        // The server's reason (too large, not a picture, no permission) tells the admin what to
        // change before approving again.
        toasts.show(QStringLiteral("خطأ"), QStringLiteral("فشل رفع الصورة: ") + reason, ToastCenter::Kind::Failure);
        co_return false;
    }
    if (self) {
        Q_EMIT self->replaced(memberId);
        if (self->m_shown.isStill(generation))
            QCoro::connect(self->refresh(generation, memberId), self.data(), [] { });
    }
    toasts.show(QStringLiteral("تم"), QStringLiteral("تم رفع الصورة بنجاح"), ToastCenter::Kind::Success);
    co_return true;
}
