#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>

#include <optional>

// One level of a member's group hierarchy, as the print-data answer lists it.
struct GroupHierarchyItem
{
    Q_GADGET
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(QString nameAr MEMBER nameAr)
    Q_PROPERTY(QString type MEMBER type)

public:
    QString name;
    QString nameAr;
    // "default", "category" and "membership" are looked up; other kinds are carried along.
    QString type;

    [[nodiscard]] static GroupHierarchyItem fromJson(const QJsonObject &object);
    bool operator==(const GroupHierarchyItem &) const = default;
};

// One of the member's cards in the print data.
struct CardPrintItem
{
    Q_GADGET
    Q_PROPERTY(QString cardNumber MEMBER cardNumber)
    Q_PROPERTY(QString status MEMBER status)
    Q_PROPERTY(bool frozen MEMBER frozen)

public:
    // May hold "*" where the server masks digits.
    QString cardNumber;
    QString status = QStringLiteral("active");
    bool frozen = false;
    std::optional<QString> createDate;

    [[nodiscard]] static CardPrintItem fromJson(const QJsonObject &object);
    bool operator==(const CardPrintItem &) const = default;
};

// A member's print data as the server sends it ("/cards/print/" + member id).
struct CardPrintDataModel
{
    Q_GADGET
    Q_PROPERTY(qint64 userId MEMBER userId)
    Q_PROPERTY(QString fName MEMBER fName)
    Q_PROPERTY(QString sName MEMBER sName)
    Q_PROPERTY(qint64 power MEMBER power)

public:
    qint64 userId = 0;
    QString fName;
    QString sName;
    qint64 power = 0;
    std::optional<QString> renewalDate;
    QList<GroupHierarchyItem> groupHierarchy;
    QList<CardPrintItem> cards;

    // Throws ParseError on any value of the wrong kind; the whole record fails, never a part.
    [[nodiscard]] static CardPrintDataModel fromJson(const QJsonObject &object);

    [[nodiscard]] std::optional<QString> defaultGroupName(const QString &lang) const;
    [[nodiscard]] std::optional<QString> categoryGroupName(const QString &lang) const;
    [[nodiscard]] std::optional<QString> membershipGroupName(const QString &lang) const;

    // The membership number as the preview shows it; the same rule as the printed one.
    [[nodiscard]] QString buildGroupId(const QString &lang, bool showCategory, bool showDefault,
                                       bool showMembership, bool showPower) const;

private:
    // The name of the first level of `kind`, in `lang` ("ar" gives the Arabic name, anything else
    // the English one); absent when no level has that kind.
    [[nodiscard]] std::optional<QString> _getGroupName(const QString &kind, const QString &lang) const;
};

// What one print needs, resolved from the model with the group names in both languages.
struct CardPrintData
{
    QString fName;
    std::optional<QString> renewalDate;
    qint64 power = 0;
    std::optional<QString> defaultGroupEn;
    std::optional<QString> defaultGroupAr;
    std::optional<QString> categoryGroupEn;
    std::optional<QString> categoryGroupAr;
    std::optional<QString> membershipGroupEn;
    std::optional<QString> membershipGroupAr;
    QByteArray photoBytes;

    // The model's names and dates with `photo` as the photo bytes.
    [[nodiscard]] static CardPrintData fromModel(const CardPrintDataModel &model, const QByteArray &photo);

    [[nodiscard]] std::optional<QString> getDefaultGroup(const QString &lang) const;
    [[nodiscard]] std::optional<QString> getCategoryGroup(const QString &lang) const;
    [[nodiscard]] std::optional<QString> getMembershipGroup(const QString &lang) const;
};

namespace CardTexts {

// The one membership-number rule: components in the fixed order default, category, membership,
// power (zero-padded to two digits), "ID:" and "-" between them; "" when nothing is left.
[[nodiscard]] QString composeGroupId(const std::optional<QString> &defaultGroup,
                                     const std::optional<QString> &categoryGroup,
                                     const std::optional<QString> &membershipGroup, qint64 power,
                                     bool showCategory, bool showDefault, bool showMembership,
                                     bool showPower);

// "Valid till : MM / YYYY" from an ISO 8601 date or date-time; "" when absent or unreadable.
[[nodiscard]] QString renewalLine(const std::optional<QString> &renewalDate);

} // namespace CardTexts

Q_DECLARE_METATYPE(GroupHierarchyItem)
Q_DECLARE_METATYPE(CardPrintItem)
Q_DECLARE_METATYPE(CardPrintDataModel)
