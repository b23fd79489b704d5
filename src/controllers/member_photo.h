#pragma once

#include "controllers/shown_member.h"

#include <QByteArray>
#include <QCoroTask>
#include <QImage>
#include <QObject>
#include <QUrl>

#include <optional>

class ApiClient;
class ToastCenter;

// The shown member's photo on his detail screen: the thumbnail's address (with a fresh stamp, so
// that no image cache hands back an old photo), the thumbnail itself decoded off the interface's
// thread, and the upload of a new photo with its toasts.
class MemberPhoto : public QObject
{
    Q_OBJECT

public:
    // Requests go through `api`, the upload's outcome is told in `toasts`, and `shown` says which
    // member the photo is of; it outlives this object.
    MemberPhoto(ApiClient &api, ToastCenter &toasts, const ShownMember &shown, QObject *parent = nullptr);

    [[nodiscard]] QUrl url() const { return m_url; }
    // Nothing while the thumbnail is loading; a null image when the member has none, or it could
    // not be loaded or read.
    [[nodiscard]] const std::optional<QImage> &picture() const { return m_picture; }
    [[nodiscard]] bool isUploading() const { return m_isUploading; }

    // Forgets the photo of the member shown before: no address, loading, no upload running.
    void clear();
    // Asks for an access token and sets the thumbnail's address for the shown member.
    QCoro::Task<void> loadAddress();
    // Uploads the picker's cropped bytes as the shown member's photo, then reloads the thumbnail;
    // a green or red toast tells how it went. True when the server took the photo.
    QCoro::Task<bool> upload(QByteArray bytes);

Q_SIGNALS:
    void urlChanged();
    void pictureChanged();
    void isUploadingChanged();
    // A new photo of the member was stored; whatever shows his old thumbnail should reload it.
    void replaced(qint64 memberId);

private:
    QCoro::Task<void> loadAddress(quint64 generation, qint64 memberId);
    QCoro::Task<void> refresh(quint64 generation, qint64 memberId);
    // Loads the thumbnail at `url`; only the newest address counts.
    QCoro::Task<void> loadPicture(QUrl url, qint64 memberId);
    void setUrl(const QUrl &url);
    void setPicture(std::optional<QImage> picture);
    void setIsUploading(bool value);

    ApiClient &m_api;
    ToastCenter &m_toasts;
    const ShownMember &m_shown;
    QUrl m_url;
    std::optional<QImage> m_picture;
    bool m_isUploading = false;
};
