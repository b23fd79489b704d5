#pragma once

#include <QQuickImageProvider>

// The program's own pictures, as drawn: "image://picture/<name>" is assets/icons/<name>.png at the
// size asked for (the logo). Read as PNG and nothing else: left to find the format itself, Qt's
// image reader asks every image plugin whether it reads a PNG better than Qt does, which loads
// eleven plugin libraries and theirs (TIFF, WebP, MNG, a PDF renderer) into the login screen.
class PictureProvider : public QQuickImageProvider
{
public:
    static constexpr auto kProviderId = "picture";

    PictureProvider();

    QImage requestImage(const QString &id, QSize *size, const QSize &requestedSize) override;
};
