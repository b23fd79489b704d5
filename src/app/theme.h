#pragma once

#include "controllers/card_list_model.h"
#include "data/models/data_quality_issue.h"

#include <QColor>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The colours the screens share, each written once, and the program's name as the window title
// and the login screen show it. QML reads them from the Theme singleton; C++ (and the screen
// tests) from a Theme value.
class Theme : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString appName READ appName CONSTANT)
    /// Material blue, the seed of the colour scheme.
    Q_PROPERTY(QColor primary MEMBER primary CONSTANT)
    /// Text and icons on light blue.
    Q_PROPERTY(QColor primaryDark MEMBER primaryDark CONSTANT)
    /// A selected result row: the blue at 10 % opacity.
    Q_PROPERTY(QColor selectedRow MEMBER selectedRow CONSTANT)
    Q_PROPERTY(QColor hoveredRow MEMBER hoveredRow CONSTANT)
    /// The light blue disc behind a member's photo or initial.
    Q_PROPERTY(QColor avatarDisc MEMBER avatarDisc CONSTANT)
    /// Error lines and icons.
    Q_PROPERTY(QColor error MEMBER error CONSTANT)
    Q_PROPERTY(QColor text MEMBER text CONSTANT)
    Q_PROPERTY(QColor secondaryText MEMBER secondaryText CONSTANT)
    /// The grey of hints such as the empty detail area's.
    Q_PROPERTY(QColor hint MEMBER hint CONSTANT)
    Q_PROPERTY(QColor mutedIcon MEMBER mutedIcon CONSTANT)
    /// Dark grey of panel headings, such as the layout editor's live preview.
    Q_PROPERTY(QColor panelHeading MEMBER panelHeading CONSTANT)
    Q_PROPERTY(QColor divider MEMBER divider CONSTANT)
    Q_PROPERTY(QColor fieldBorder MEMBER fieldBorder CONSTANT)
    Q_PROPERTY(QColor rail MEMBER rail CONSTANT)
    Q_PROPERTY(QColor railSelected MEMBER railSelected CONSTANT)
    Q_PROPERTY(QColor railHovered MEMBER railHovered CONSTANT)
    /// The status bar's light grey.
    Q_PROPERTY(QColor statusBar MEMBER statusBar CONSTANT)
    /// The amber update badge, its hovered shade, border and text.
    Q_PROPERTY(QColor updateBadge MEMBER updateBadge CONSTANT)
    Q_PROPERTY(QColor updateBadgeHovered MEMBER updateBadgeHovered CONSTANT)
    Q_PROPERTY(QColor updateBadgeBorder MEMBER updateBadgeBorder CONSTANT)
    Q_PROPERTY(QColor updateBadgeText MEMBER updateBadgeText CONSTANT)
    /// Toasts: success green and failure red with white text; any other light grey.
    Q_PROPERTY(QColor toastSuccess MEMBER toastSuccess CONSTANT)
    Q_PROPERTY(QColor toastFailure MEMBER toastFailure CONSTANT)
    Q_PROPERTY(QColor toastInfo MEMBER toastInfo CONSTANT)
    Q_PROPERTY(QColor toastText MEMBER toastText CONSTANT)
    /// The print preview: the light blue card-details box, the blue of the card and membership
    /// numbers, the status chip's green and red, the orange of "frozen" and of the barcode
    /// warning, the light grey behind the page.
    Q_PROPERTY(QColor infoBox MEMBER infoBox CONSTANT)
    Q_PROPERTY(QColor blueText MEMBER blueText CONSTANT)
    Q_PROPERTY(QColor statusActive MEMBER statusActive CONSTANT)
    Q_PROPERTY(QColor statusInactive MEMBER statusInactive CONSTANT)
    Q_PROPERTY(QColor warning MEMBER warning CONSTANT)
    Q_PROPERTY(QColor pageBackground MEMBER pageBackground CONSTANT)
    /// Severities of the data-quality warnings, also the card states: amber, red, orange.
    Q_PROPERTY(QColor amber MEMBER amber CONSTANT)
    Q_PROPERTY(QColor red MEMBER red CONSTANT)
    Q_PROPERTY(QColor orange MEMBER orange CONSTANT)
    /// An active card, a reactivation.
    Q_PROPERTY(QColor green MEMBER green CONSTANT)
    /// The warning box of a member's record: its light amber and its dark amber title.
    Q_PROPERTY(QColor warningBox MEMBER warningBox CONSTANT)
    Q_PROPERTY(QColor warningText MEMBER warningText CONSTANT)

public:
    static constexpr auto kAppName = "Velmora Tessel Admin";

    using QObject::QObject;

    [[nodiscard]] static QString appName() { return QString::fromLatin1(kAppName); }

    const QColor primary{0x21, 0x96, 0xF3};
    const QColor primaryDark{0x0D, 0x47, 0xA1};
    const QColor selectedRow{0x21, 0x96, 0xF3, 26};
    const QColor hoveredRow{0xF5, 0xF5, 0xF5};
    const QColor avatarDisc{0xBB, 0xDE, 0xFB};
    const QColor error{0xD3, 0x2F, 0x2F};
    const QColor text{0x21, 0x21, 0x21};
    const QColor secondaryText{0x75, 0x75, 0x75};
    const QColor hint{0x9E, 0x9E, 0x9E};
    const QColor mutedIcon{0x61, 0x61, 0x61};
    const QColor panelHeading{0x42, 0x42, 0x42};
    const QColor divider{0xE0, 0xE0, 0xE0};
    const QColor fieldBorder{0xBD, 0xBD, 0xBD};
    const QColor rail{0xFA, 0xFA, 0xFA};
    const QColor railSelected{0xD0, 0xE4, 0xFF};
    const QColor railHovered{0xEE, 0xEE, 0xEE};
    const QColor statusBar{0xF5, 0xF5, 0xF5};
    const QColor updateBadge{0xFF, 0xC1, 0x07};
    const QColor updateBadgeHovered{0xFF, 0xB3, 0x00};
    const QColor updateBadgeBorder{0xFF, 0xA0, 0x00};
    const QColor updateBadgeText{0x3E, 0x27, 0x23};
    const QColor toastSuccess{0x2E, 0x7D, 0x32};
    const QColor toastFailure{0xC6, 0x28, 0x28};
    const QColor toastInfo{0xEE, 0xEE, 0xEE};
    const QColor toastText{0xFF, 0xFF, 0xFF};
    const QColor infoBox{0xE3, 0xF2, 0xFD};
    const QColor blueText{0x15, 0x65, 0xC0};
    const QColor statusActive{toastSuccess};
    const QColor statusInactive{toastFailure};
    const QColor warning{0xE6, 0x51, 0x00};
    const QColor pageBackground{statusBar};
    const QColor amber = DataQualityIssue::amber();
    const QColor red = DataQualityIssue::red();
    const QColor orange = DataQualityIssue::orange();
    const QColor green = CardListModel::activeColor();
    const QColor warningBox{0xFF, 0xF8, 0xE1};
    const QColor warningText{0xFF, 0x6F, 0x00};
};
