/*
 * Reads one member from JSON, derives his name, primary phone and data-quality warnings, and hands
 * optional fields to QML as variants. Parsing fills a local record field by field, then its phones
 * and cards, and returns it only when everything has been read. The warnings are not stored: they
 * are worked out from the parsed fields and a given time, so whether a field was absent or merely
 * empty or zero has to survive parsing.
 */
#include "data/models/member_model.h"

#include "core/utils/iso_date.h"
#include "core/utils/json_reader.h"

#include <QJsonArray>

namespace {

// An absent value becomes an invalid QVariant, which QML sees as undefined. A present one stays
// valid even when it is "" or 0, so group id 0 still reaches QML as a number.
template<typename T>
QVariant toVariant(const std::optional<T> &value)
{
    return value ? QVariant::fromValue(*value) : QVariant();
}

// Empty is absent or zero-length; a text of spaces is something the server sent on purpose.
bool isEmpty(const std::optional<QString> &value)
{
    // The presence test has to come first, since reading through an empty optional is undefined
    // behaviour.
    return !value || value->isEmpty();
}

// An absent value equals nothing, and the comparison is case-sensitive: "Suspended" does not match
// "suspended".
bool equals(const std::optional<QString> &value, QLatin1String expected)
{
    return value && *value == expected;
}

} // namespace

MemberModel MemberModel::fromJson(const QJsonObject &json)
{
    // Also the prefix of the names given to nested records below.
    const QString recordName = QStringLiteral("member");
    const JsonReader reader(json, recordName);
    // Filled locally, so an exception from any read below leaves the caller without a half-filled
    // member.
    MemberModel member;
    member.m_id = reader.integer(QStringLiteral("id"));
    member.m_nationalId = reader.text(QStringLiteral("national_id"));
    member.m_identity = reader.text(QStringLiteral("identity"));
    member.m_idExpiry = reader.optionalText(QStringLiteral("id_expiry"));
    member.m_birthDate = reader.optionalText(QStringLiteral("birth_date"));
    member.m_nationality = reader.text(QStringLiteral("nationality"));
    member.m_fName = reader.text(QStringLiteral("f_name"));
    member.m_sName = reader.text(QStringLiteral("s_name"));
    // The fallback is the same as the initial value of m_status in the header; keep the two alike.
    member.m_status = reader.text(QStringLiteral("status"), QStringLiteral("active"));
    // Read as optional because dataQualityIssues tells a missing group from group 0.
    member.m_groupId = reader.optionalInteger(QStringLiteral("group_id"));
    member.m_groupName = reader.optionalText(QStringLiteral("group_name"));
    member.m_groupNameAr = reader.optionalText(QStringLiteral("group_name_ar"));
    member.m_power = reader.optionalInteger(QStringLiteral("power"));
    member.m_memberStatus = reader.optionalText(QStringLiteral("member_status"));
    member.m_renewalDate = reader.optionalText(QStringLiteral("renewal_date"));
    member.m_gender = reader.optionalText(QStringLiteral("gender"));
    member.m_religion = reader.optionalText(QStringLiteral("religion"));
    member.m_address = reader.optionalText(QStringLiteral("address"));
    member.m_education = reader.optionalText(QStringLiteral("education"));

    const QJsonArray phones = reader.array(QStringLiteral("phones"));
    member.m_phones.reserve(phones.size());
    for (qsizetype i = 0; i < phones.size(); ++i) {
        // The index tells the entries apart: the third phone is named "member.phones[2]".
        const QString name = QStringLiteral("%1.phones[%2]").arg(recordName).arg(i);
        // An entry that is not an object is refused here rather than skipped, so list positions
        // stay those of the server. primaryPhone relies on that order.
        member.m_phones.append(PhoneModel::fromJson(JsonReader::requireObject(phones.at(i), name), name));
    }
    const QJsonArray cards = reader.array(QStringLiteral("cards"));
    member.m_cards.reserve(cards.size());
    for (qsizetype i = 0; i < cards.size(); ++i) {
        const QString name = QStringLiteral("%1.cards[%2]").arg(recordName).arg(i);
        member.m_cards.append(CardModel::fromJson(JsonReader::requireObject(cards.at(i), name), name));
    }

    // A count of 0 is what raises the missing-file warnings later.
    member.m_identityFilesCount = reader.integer(QStringLiteral("identity_files_count"));
    member.m_membershipFilesCount = reader.integer(QStringLiteral("membership_files_count"));
    member.m_installmentFilesCount = reader.integer(QStringLiteral("installment_files_count"));
    return member;
}

QString MemberModel::fullName() const
{
    // Nothing is trimmed, so an empty second name leaves a trailing space.
    return m_fName + QLatin1Char(' ') + m_sName;
}

std::optional<QString> MemberModel::primaryPhone() const
{
    // constFirst needs a non-empty list, so this test must stay ahead of it.
    if (m_phones.isEmpty())
        return std::nullopt;
    return m_phones.constFirst().phone();
}

QList<DataQualityIssue> MemberModel::dataQualityIssues() const
{
    // The clock is read once here, and the overload does all the checking.
    return dataQualityIssues(QDateTime::currentDateTime());
}

QList<DataQualityIssue> MemberModel::dataQualityIssues(const QDateTime &now) const
{
    using Issue = DataQualityIssue;
    QList<DataQualityIssue> issues;

    // The status checks only add; a suspended or cancelled member still hears about every gap.
    if (m_status == QLatin1String("suspended"))
        issues.append(Issue::memberSuspended());
    // Member status and membership status are tested separately, so a suspended member with a
    // cancelled membership gets two warnings, one from each.
    if (m_status == QLatin1String("cancelled"))
        issues.append(Issue::memberCancelled());
    if (equals(m_memberStatus, QLatin1String("suspended")))
        issues.append(Issue::membershipSuspended());
    if (equals(m_memberStatus, QLatin1String("cancelled")))
        issues.append(Issue::membershipCancelled());

    // These fields are tested only for presence, not for meaning: a birth date of "unknown" raises
    // nothing.
    if (isEmpty(m_birthDate))
        issues.append(Issue::birthDateMissing());
    if (isEmpty(m_gender))
        issues.append(Issue::genderMissing());
    if (isEmpty(m_religion))
        issues.append(Issue::religionMissing());
    if (isEmpty(m_address))
        issues.append(Issue::addressMissing());
    if (isEmpty(m_education))
        issues.append(Issue::educationMissing());

    // An expiry the reader cannot make sense of says nothing either way, so it raises nothing.
    // A bare date is midnight at its start: a document expiring today is expired all day.
    if (!isEmpty(m_idExpiry)) {
        // The comparison is strict. With an expiry of midnight on 10 May, a time of 09:00 that day
        // raises the warning, while exactly midnight does not yet.
        const auto expiry = parseIsoDateTime(*m_idExpiry);
        if (expiry && *expiry < now)
            issues.append(Issue::identityExpired());
    }

    // Only the id decides membership of a group; id 0 is a real group.
    if (!m_groupId)
        issues.append(Issue::noGroup());
    if (isEmpty(m_renewalDate))
        issues.append(Issue::noRenewalDate());
    if (m_identityFilesCount == 0)
        issues.append(Issue::identityFileMissing());
    // The membership and instalment files are expected only of members in a group, while the
    // identity file is expected of everyone. With all three counts at 0, a member without a group
    // gets noGroup and identityFileMissing; one in group 0 gets all three file warnings and no
    // noGroup.
    if (m_groupId && m_membershipFilesCount == 0)
        issues.append(Issue::membershipFileMissing());
    if (m_groupId && m_installmentFilesCount == 0)
        issues.append(Issue::installmentFileMissing());
    return issues;
}

// The variants carry the stored type: QString for texts, qint64 for the group id and power.
QVariant MemberModel::idExpiryValue() const { return toVariant(m_idExpiry); }
QVariant MemberModel::birthDateValue() const { return toVariant(m_birthDate); }
QVariant MemberModel::groupIdValue() const { return toVariant(m_groupId); }
QVariant MemberModel::groupNameValue() const { return toVariant(m_groupName); }
QVariant MemberModel::groupNameArValue() const { return toVariant(m_groupNameAr); }
QVariant MemberModel::powerValue() const { return toVariant(m_power); }
QVariant MemberModel::memberStatusValue() const { return toVariant(m_memberStatus); }
QVariant MemberModel::renewalDateValue() const { return toVariant(m_renewalDate); }
QVariant MemberModel::genderValue() const { return toVariant(m_gender); }
QVariant MemberModel::religionValue() const { return toVariant(m_religion); }
QVariant MemberModel::addressValue() const { return toVariant(m_address); }
QVariant MemberModel::educationValue() const { return toVariant(m_education); }
// Built from the computed phone rather than a stored field; a first phone with empty text gives
// "", not undefined.
QVariant MemberModel::primaryPhoneValue() const { return toVariant(primaryPhone()); }
