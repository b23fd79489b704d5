#pragma once

#include <QFont>
#include <QGuiApplication>
#include <QQuickStyle>
#include <QStringList>

// How every screen looks and is drawn, set before the first window. Header only, so that the start-up
// benchmark's login-like window (bench/bare_window.cpp) looks as the program does without
// linking any of it.
namespace InterfaceLook {

inline void apply(QGuiApplication &application)
{
    // Every screen, dialog and popup is laid out right to left.
    application.setLayoutDirection(Qt::RightToLeft);

    // Qt Quick gathers small pictures (icons, the logo, the members' thumbnails) into one texture
    // sized to the window's next powers of two: 2048 x 1024, 8 MiB, from the first icon on, held
    // in main memory where the driver draws in software. The program's small pictures fit a
    // 512 x 512 one (1 MiB); a picture that does not fit gets a texture of its own. Set before
    // the first window; a value in the environment wins.
    for (const char *side : {"QSG_ATLAS_WIDTH", "QSG_ATLAS_HEIGHT"})
        if (!qEnvironmentVariableIsSet(side))
            qputenv(side, "512");

    QQuickStyle::setStyle(QStringLiteral("Material"));
    // Light always, whatever the desktop prefers; compact controls.
    qputenv("QT_QUICK_CONTROLS_MATERIAL_THEME", "Light");
    qputenv("QT_QUICK_CONTROLS_MATERIAL_VARIANT", "Dense");

    // "GillSans" is the interface family; it resolves to fonts that cover Arabic.
    QFont::insertSubstitutions(QStringLiteral("GillSans"),
                               {QStringLiteral("Noto Sans Arabic UI"), QStringLiteral("Noto Sans Arabic"),
                                QStringLiteral("Noto Sans"), QStringLiteral("DejaVu Sans")});
    QFont font(QStringLiteral("GillSans"));
    font.setPointSizeF(10);
    QGuiApplication::setFont(font);
}

} // namespace InterfaceLook
