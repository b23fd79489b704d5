#pragma once

#include <QJsonObject>
#include <QMetaType>
#include <QString>

// The layout of the printed card. Lengths are centimetres measured from the card edge the name
// says, font sizes are PDF points. The record is stored as one JSON object under "print_settings"
// and is the one record its controller changes field by field.
struct PrintSettings
{
    Q_GADGET
    Q_PROPERTY(double widthCm MEMBER widthCm)
    Q_PROPERTY(double heightCm MEMBER heightCm)
    Q_PROPERTY(double photoTopCm MEMBER photoTopCm)
    Q_PROPERTY(double photoRightCm MEMBER photoRightCm)
    Q_PROPERTY(double photoWidthCm MEMBER photoWidthCm)
    Q_PROPERTY(double photoHeightCm MEMBER photoHeightCm)
    Q_PROPERTY(double nameTopCm MEMBER nameTopCm)
    Q_PROPERTY(double nameLeftCm MEMBER nameLeftCm)
    Q_PROPERTY(double nameWidthCm MEMBER nameWidthCm)
    Q_PROPERTY(double nameFontSize MEMBER nameFontSize)
    Q_PROPERTY(double groupTopCm MEMBER groupTopCm)
    Q_PROPERTY(double groupLeftCm MEMBER groupLeftCm)
    Q_PROPERTY(double groupWidthCm MEMBER groupWidthCm)
    Q_PROPERTY(double groupFontSize MEMBER groupFontSize)
    Q_PROPERTY(double renewalBottomCm MEMBER renewalBottomCm)
    Q_PROPERTY(double renewalLeftCm MEMBER renewalLeftCm)
    Q_PROPERTY(double renewalFontSize MEMBER renewalFontSize)
    Q_PROPERTY(double barcodeBottomCm MEMBER barcodeBottomCm)
    Q_PROPERTY(double barcodeLeftCm MEMBER barcodeLeftCm)
    Q_PROPERTY(double barcodeWidthCm MEMBER barcodeWidthCm)
    Q_PROPERTY(double barcodeHeightCm MEMBER barcodeHeightCm)
    Q_PROPERTY(bool showBarcode MEMBER showBarcode)
    Q_PROPERTY(bool showGroupDefault MEMBER showGroupDefault)
    Q_PROPERTY(bool showGroupCategory MEMBER showGroupCategory)
    Q_PROPERTY(bool showGroupMembership MEMBER showGroupMembership)
    Q_PROPERTY(bool showGroupPower MEMBER showGroupPower)
    Q_PROPERTY(QString defaultLanguage MEMBER defaultLanguage)
    Q_PROPERTY(QString fontFamily MEMBER fontFamily)
    Q_PROPERTY(int dpi MEMBER dpi)
    Q_PROPERTY(QString boldFontPath READ boldFontPath CONSTANT)
    Q_PROPERTY(QString mediumFontPath READ mediumFontPath CONSTANT)

public:
    // 8.585 rather than the 8.56 of an ID-1 card: the club's card stock is this size.
    double widthCm = 8.585;
    double heightCm = 5.398;
    double photoTopCm = 0.65;
    double photoRightCm = 0.66;
    double photoWidthCm = 2.22;
    double photoHeightCm = 2.46;
    double nameTopCm = 1.7;
    double nameLeftCm = 0.4;
    double nameWidthCm = 4.0;
    double nameFontSize = 14.0;
    double groupTopCm = 3.0;
    double groupLeftCm = 0.5;
    double groupWidthCm = 4.0;
    double groupFontSize = 10.0;
    double renewalBottomCm = 0.3;
    double renewalLeftCm = 0.5;
    double renewalFontSize = 11.0;
    double barcodeBottomCm = 1.0;
    double barcodeLeftCm = 0.3;
    double barcodeWidthCm = 4.0;
    double barcodeHeightCm = 0.8;
    bool showBarcode = false;
    bool showGroupDefault = true;
    bool showGroupCategory = true;
    bool showGroupMembership = true;
    bool showGroupPower = true;
    QString defaultLanguage = QStringLiteral("en");
    // Stored and edited, never used: the card is always drawn with the two fixed font files.
    QString fontFamily = QStringLiteral("Gill Sans");
    // Stored and edited, never used: the PDF holds text as text and the photo at its own size.
    int dpi = 600;

    // Asset paths of the two card fonts; fixed, never stored.
    [[nodiscard]] static QString boldFontPath() { return QStringLiteral("assets/fonts/Gill-Sans/GillSans-Bold.ttf"); }
    [[nodiscard]] static QString mediumFontPath() { return QStringLiteral("assets/fonts/Gill-Sans/GillSans-Medium.ttf"); }

    // Throws ParseError when a present value has the wrong kind; nothing partial comes back.
    [[nodiscard]] static PrintSettings fromJson(const QJsonObject &object);
    // Exactly the 29 stored keys, in the order the layout editor lists them.
    [[nodiscard]] QJsonObject toJson() const;
    // The stored text: toJson() as compact JSON with its keys in that order.
    [[nodiscard]] QByteArray toJsonText() const;

    bool operator==(const PrintSettings &) const = default;
};

Q_DECLARE_METATYPE(PrintSettings)
