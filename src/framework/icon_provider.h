#pragma once

#include <QQuickImageProvider>

// The program's icons in any colour: "image://icon/<name>?color=<colour>", e.g.
// "image://icon/search?color=%23757575", drawn from assets/icons/<name>.svg at the size asked for and
// filled with the colour. Screens use it through the Icon component.
class IconProvider : public QQuickImageProvider
{
public:
    static constexpr auto kProviderId = "icon";

    IconProvider();

    QImage requestImage(const QString &id, QSize *size, const QSize &requestedSize) override;
};
