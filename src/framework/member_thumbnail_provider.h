#pragma once

#include <QImage>
#include <QQuickAsyncImageProvider>
#include <QSize>
#include <QString>
#include <QUrl>

#include <memory>

class ApiClient;

// The round photo thumbnails of members, for every screen that shows one. A screen's image
// source is address(member id, token); the provider fetches the server's thumbnail address,
// cuts the photo to a circle once, in C++, and hands the finished picture to the scene graph, so
// it draws the same under the OpenGL and the software renderer.
//
// Thumbnails are kept in memory only, never on disk (their addresses carry the access token),
// and clearCache() drops them; the program calls it at logout. Loads follow no redirect to
// another origin (scheme, host and port): the token in the query must not leave the server.
class MemberThumbnailProvider : public QQuickAsyncImageProvider
{
public:
    // The engine's name for the provider: "image://member-thumbnail/...".
    static constexpr auto kProviderId = "member-thumbnail";
    // A thumbnail answer larger than this is refused unread.
    static constexpr qint64 kMaximumBytes = qint64{16} * 1024 * 1024;

    explicit MemberThumbnailProvider(ApiClient &api);
    ~MemberThumbnailProvider() override;

    // The image source of a member's round thumbnail, loaded with `accessToken`. A photo that
    // was replaced gets a higher `revision`, so that views load it anew.
    [[nodiscard]] static QUrl address(qint64 memberId, const QString &accessToken, int revision = 0);

    QQuickImageResponse *requestImageResponse(const QString &id, const QSize &requestedSize) override;

    // Forgets every thumbnail held, in every provider of the process.
    static void clearCache();
    // Forgets the thumbnails held of one member (his photo was replaced).
    static void forget(qint64 memberId);

    // `photo` scaled to cover `size` (its shorter side when `size` is empty), centred, and cut to
    // a circle with a smooth edge; transparent outside the circle.
    [[nodiscard]] static QImage roundImage(const QImage &photo, QSize size);

    class Loader;

private:
    std::shared_ptr<Loader> m_loader;
};
