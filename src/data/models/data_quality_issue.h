#pragma once

#include <QList>
#include <QMetaType>
#include <QString>

// One warning about missing or doubtful member data, shown on the detail screen as a coloured
// chip. Only the fifteen constants below exist; members share them instead of building their own,
// so two issues are equal exactly when they are the same warning.
class DataQualityIssue
{
    Q_GADGET
    /// The Arabic warning text.
    Q_PROPERTY(QString message READ message CONSTANT)
    /// Material icon name of the symbol before the text (e.g. "warning_amber").
    Q_PROPERTY(QString icon READ icon CONSTANT)
    /// Severity colour of the text, the icon, the chip fill and its border, as "#rrggbb" (QML
    /// takes it for a color, C++ for a QColor): the records are Qt Core only.
    Q_PROPERTY(QString color READ color CONSTANT)

public:
    // Needed by QVariant and QML; an empty issue is never handed out by a member.
    DataQualityIssue() = default;

    [[nodiscard]] QString message() const { return m_message; }
    [[nodiscard]] QString icon() const { return m_icon; }
    [[nodiscard]] QString color() const { return m_color; }

    friend bool operator==(const DataQualityIssue &a, const DataQualityIssue &b)
    {
        return a.m_message == b.m_message && a.m_icon == b.m_icon && a.m_color == b.m_color;
    }

    // The severities: a suspension is amber, a cancellation or anything legally missing
    // (expired identity, missing uploaded documents) red, a missing field or group orange.
    static QString amber();
    static QString red();
    static QString orange();

    static const DataQualityIssue &memberSuspended();
    static const DataQualityIssue &memberCancelled();
    static const DataQualityIssue &membershipSuspended();
    static const DataQualityIssue &membershipCancelled();
    static const DataQualityIssue &birthDateMissing();
    static const DataQualityIssue &genderMissing();
    static const DataQualityIssue &religionMissing();
    static const DataQualityIssue &addressMissing();
    static const DataQualityIssue &educationMissing();
    static const DataQualityIssue &identityExpired();
    static const DataQualityIssue &noGroup();
    static const DataQualityIssue &noRenewalDate();
    static const DataQualityIssue &identityFileMissing();
    static const DataQualityIssue &membershipFileMissing();
    static const DataQualityIssue &installmentFileMissing();

    // All fifteen in the order a member's checks run.
    static const QList<DataQualityIssue> &all();

private:
    DataQualityIssue(QString message, QString icon, QString color);

    QString m_message;
    QString m_icon;
    QString m_color;
};

Q_DECLARE_METATYPE(DataQualityIssue)
