#include "data/models/data_quality_issue.h"

DataQualityIssue::DataQualityIssue(QString message, QString icon, QString color)
    : m_message(std::move(message))
    , m_icon(std::move(icon))
    , m_color(std::move(color))
{
}

QString DataQualityIssue::amber() { return QStringLiteral("#ffc107"); }
QString DataQualityIssue::red() { return QStringLiteral("#f44336"); }
QString DataQualityIssue::orange() { return QStringLiteral("#ff9800"); }

// Function-local statics: built once on first use, safe whatever order other files start in.
// Icons are Material icon names; the screens draw them from the Material symbol font.
#define TESSEL_ISSUE(name, text, iconName, colour)                                                 \
    const DataQualityIssue &DataQualityIssue::name()                                               \
    {                                                                                              \
        static const DataQualityIssue issue(QStringLiteral(text), QStringLiteral(iconName), colour());              \
        return issue;                                                                              \
    }

// The last argument is the bare name of a severity function; the macro adds the call. A new row
// also needs a declaration in the header and an entry in all().
TESSEL_ISSUE(memberSuspended, "عضو موقوف", "pause_circle", amber)
TESSEL_ISSUE(memberCancelled, "عضو ملغي", "cancel", red)
TESSEL_ISSUE(membershipSuspended, "عضوية موقوفة", "pause_circle", amber)
TESSEL_ISSUE(membershipCancelled, "عضوية ملغية", "cancel", red)
TESSEL_ISSUE(birthDateMissing, "تاريخ الميلاد مفقود", "warning_amber", orange)
TESSEL_ISSUE(genderMissing, "الجنس مفقود", "warning_amber", orange)
TESSEL_ISSUE(religionMissing, "الدين مفقود", "warning_amber", orange)
TESSEL_ISSUE(addressMissing, "العنوان مفقود", "warning_amber", orange)
TESSEL_ISSUE(educationMissing, "المؤهل العلمي مفقود", "warning_amber", orange)
TESSEL_ISSUE(identityExpired, "وثيقة الهوية منتهية", "explicit", red)
TESSEL_ISSUE(noGroup, "بدون مجموعة", "group_off", orange)
TESSEL_ISSUE(noRenewalDate, "بدون تاريخ تجديد", "warning_amber", orange)
TESSEL_ISSUE(identityFileMissing, "لم يتم رفع وثيقة الهوية", "folder_off", red)
TESSEL_ISSUE(membershipFileMissing, "لم يتم رفع ملف العضوية", "folder_off", red)
TESSEL_ISSUE(installmentFileMissing, "لم يتم رفع إقرار الأقساط", "folder_off", red)

#undef TESSEL_ISSUE

const QList<DataQualityIssue> &DataQualityIssue::all()
{
    // The list holds copies, which match the constants by value but not by address. Its order is
    // kept by hand and has to follow MemberModel::dataQualityIssues.
    static const QList<DataQualityIssue> issues{
        memberSuspended(),     memberCancelled(),      membershipSuspended(),
        membershipCancelled(), birthDateMissing(),     genderMissing(),
        religionMissing(),     addressMissing(),       educationMissing(),
        identityExpired(),     noGroup(),              noRenewalDate(),
        identityFileMissing(), membershipFileMissing(), installmentFileMissing(),
    };
    return issues;
}
