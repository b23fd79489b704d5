#pragma once

#include "data/models/card_model.h"
#include "data/models/data_quality_issue.h"
#include "data/models/phone_model.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariant>

#include <optional>

// One club member as the server's search and detail answers carry him. Immutable: the detail
// screen replaces the whole record when it loads the full one.
//
// Fields the server may leave out are std::optional in C++ and QVariant in QML, where an absent
// value is undefined; that difference matters (an absent renewal date hides its row, an empty
// one shows an empty value).
class MemberModel
{
    Q_GADGET
    /// Member id, used in the per-member server paths.
    Q_PROPERTY(qint64 id READ id CONSTANT)
    /// National identity number.
    Q_PROPERTY(QString nationalId READ nationalId CONSTANT)
    Q_PROPERTY(QString identity READ identity CONSTANT)
    /// Expiry date of the identity document as the server writes it; undefined when absent.
    Q_PROPERTY(QVariant idExpiry READ idExpiryValue CONSTANT)
    /// Date of birth as sent; undefined when absent.
    Q_PROPERTY(QVariant birthDate READ birthDateValue CONSTANT)
    Q_PROPERTY(QString nationality READ nationality CONSTANT)
    /// First name.
    Q_PROPERTY(QString fName READ fName CONSTANT)
    /// Rest of the name.
    Q_PROPERTY(QString sName READ sName CONSTANT)
    /// The member's own state: "active", "suspended" or "cancelled".
    Q_PROPERTY(QString status READ status CONSTANT)
    /// Membership group id; undefined when the member belongs to no group (0 is a group).
    Q_PROPERTY(QVariant groupId READ groupIdValue CONSTANT)
    Q_PROPERTY(QVariant groupName READ groupNameValue CONSTANT)
    /// Group name in Arabic.
    Q_PROPERTY(QVariant groupNameAr READ groupNameArValue CONSTANT)
    Q_PROPERTY(QVariant power READ powerValue CONSTANT)
    /// State of the membership; "suspended" and "cancelled" raise issues.
    Q_PROPERTY(QVariant memberStatus READ memberStatusValue CONSTANT)
    /// Membership renewal date, shown as sent.
    Q_PROPERTY(QVariant renewalDate READ renewalDateValue CONSTANT)
    Q_PROPERTY(QVariant gender READ genderValue CONSTANT)
    Q_PROPERTY(QVariant religion READ religionValue CONSTANT)
    Q_PROPERTY(QVariant address READ addressValue CONSTANT)
    /// Educational qualification.
    Q_PROPERTY(QVariant education READ educationValue CONSTANT)
    /// Phones in server order; the first is the primary one.
    Q_PROPERTY(QList<PhoneModel> phones READ phones CONSTANT)
    /// Cards as the member record carries them; the screens list cards from the card operations.
    Q_PROPERTY(QList<CardModel> cards READ cards CONSTANT)
    Q_PROPERTY(qint64 identityFilesCount READ identityFilesCount CONSTANT)
    Q_PROPERTY(qint64 membershipFilesCount READ membershipFilesCount CONSTANT)
    Q_PROPERTY(qint64 installmentFilesCount READ installmentFilesCount CONSTANT)
    /// First name, one space, rest of the name.
    Q_PROPERTY(QString fullName READ fullName CONSTANT)
    /// The first phone's number; undefined when the member has no phone.
    Q_PROPERTY(QVariant primaryPhone READ primaryPhoneValue CONSTANT)
    /// The member's data-quality issues in display order, against the current time.
    Q_PROPERTY(QList<DataQualityIssue> dataQualityIssues READ dataQualityIssues)

public:
    MemberModel() = default;

    // Throws ParseError when a present value, a phone or a card has the wrong kind: the whole
    // record fails, never a part of it.
    static MemberModel fromJson(const QJsonObject &json);

    [[nodiscard]] qint64 id() const { return m_id; }
    [[nodiscard]] QString nationalId() const { return m_nationalId; }
    [[nodiscard]] QString identity() const { return m_identity; }
    [[nodiscard]] std::optional<QString> idExpiry() const { return m_idExpiry; }
    [[nodiscard]] std::optional<QString> birthDate() const { return m_birthDate; }
    [[nodiscard]] QString nationality() const { return m_nationality; }
    [[nodiscard]] QString fName() const { return m_fName; }
    [[nodiscard]] QString sName() const { return m_sName; }
    [[nodiscard]] QString status() const { return m_status; }
    [[nodiscard]] std::optional<qint64> groupId() const { return m_groupId; }
    [[nodiscard]] std::optional<QString> groupName() const { return m_groupName; }
    [[nodiscard]] std::optional<QString> groupNameAr() const { return m_groupNameAr; }
    [[nodiscard]] std::optional<qint64> power() const { return m_power; }
    [[nodiscard]] std::optional<QString> memberStatus() const { return m_memberStatus; }
    [[nodiscard]] std::optional<QString> renewalDate() const { return m_renewalDate; }
    [[nodiscard]] std::optional<QString> gender() const { return m_gender; }
    [[nodiscard]] std::optional<QString> religion() const { return m_religion; }
    [[nodiscard]] std::optional<QString> address() const { return m_address; }
    [[nodiscard]] std::optional<QString> education() const { return m_education; }
    [[nodiscard]] QList<PhoneModel> phones() const { return m_phones; }
    [[nodiscard]] QList<CardModel> cards() const { return m_cards; }
    [[nodiscard]] qint64 identityFilesCount() const { return m_identityFilesCount; }
    [[nodiscard]] qint64 membershipFilesCount() const { return m_membershipFilesCount; }
    [[nodiscard]] qint64 installmentFilesCount() const { return m_installmentFilesCount; }

    // Always joined with exactly one space, even when a part is empty.
    [[nodiscard]] QString fullName() const;
    // The first phone's text, whatever its status and even when empty; none without phones.
    [[nodiscard]] std::optional<QString> primaryPhone() const;

    // Computed anew on every call, in the fixed order of the checks. The expiry check compares
    // with the current local time; the overload takes that time so it can be fixed.
    [[nodiscard]] QList<DataQualityIssue> dataQualityIssues() const;
    [[nodiscard]] QList<DataQualityIssue> dataQualityIssues(const QDateTime &now) const;

    // QML views of the optional fields: undefined when absent.
    [[nodiscard]] QVariant idExpiryValue() const;
    [[nodiscard]] QVariant birthDateValue() const;
    [[nodiscard]] QVariant groupIdValue() const;
    [[nodiscard]] QVariant groupNameValue() const;
    [[nodiscard]] QVariant groupNameArValue() const;
    [[nodiscard]] QVariant powerValue() const;
    [[nodiscard]] QVariant memberStatusValue() const;
    [[nodiscard]] QVariant renewalDateValue() const;
    [[nodiscard]] QVariant genderValue() const;
    [[nodiscard]] QVariant religionValue() const;
    [[nodiscard]] QVariant addressValue() const;
    [[nodiscard]] QVariant educationValue() const;
    [[nodiscard]] QVariant primaryPhoneValue() const;

    friend bool operator==(const MemberModel &, const MemberModel &) = default;

private:
    qint64 m_id = 0;
    QString m_nationalId;
    QString m_identity;
    std::optional<QString> m_idExpiry;
    std::optional<QString> m_birthDate;
    QString m_nationality;
    QString m_fName;
    QString m_sName;
    QString m_status = QStringLiteral("active");
    std::optional<qint64> m_groupId;
    std::optional<QString> m_groupName;
    std::optional<QString> m_groupNameAr;
    std::optional<qint64> m_power;
    std::optional<QString> m_memberStatus;
    std::optional<QString> m_renewalDate;
    std::optional<QString> m_gender;
    std::optional<QString> m_religion;
    std::optional<QString> m_address;
    std::optional<QString> m_education;
    QList<PhoneModel> m_phones;
    QList<CardModel> m_cards;
    qint64 m_identityFilesCount = 0;
    qint64 m_membershipFilesCount = 0;
    qint64 m_installmentFilesCount = 0;
};

Q_DECLARE_METATYPE(MemberModel)
