#include "core/utils/parse_error.h"
#include "data/models/member_model.h"

#include <QColor>
#include <QJsonDocument>
#include <QMetaProperty>
#include <QTest>

// The member record feeds the search list, the detail screen and its warning chips; a field read
// wrongly or a warning missed goes straight to the admin.
class TestMemberModel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void parses_data();
    void parses();
    void refusesWrongKinds_data();
    void refusesWrongKinds();
    void cardState_data();
    void cardState();
    void issues_data();
    void issues();
    // Stands alone without a table because its dates must be worked out from today when it runs.
    void issuesUseTheClockByDefault();
};

namespace {

// A fixture that is not valid JSON, or whose top level is not an object, ends the whole run
// through qFatal. It therefore cannot reach a test as an empty object, which MemberModel would
// accept as a record full of defaults.
QJsonObject json(const char *text)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray(text), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        qFatal("bad fixture %s: %s", text, qPrintable(error.errorString()));
    return document.object();
}

// Reads through the gadget's properties, as QML will, so the test also covers what QML sees.
QVariant readProperty(const MemberModel &member, const char *name)
{
    const QMetaObject &meta = MemberModel::staticMetaObject;
    // indexOfProperty gives -1 for an unknown name. Stopping there matters, because an invalid
    // QVariant would look to parses() like an optional that is absent, and a row expecting that
    // would pass.
    const int index = meta.indexOfProperty(name);
    if (index < 0)
        qFatal("no property %s", name);
    // readOnGadget takes a plain pointer to the value, since a gadget is not a QObject that
    // QMetaProperty::read could be called on.
    return meta.property(index).readOnGadget(&member);
}

// A member with nothing to warn about; rows of the issue table change or remove keys from it.
QJsonObject completeMember()
{
    // Three things keep this record free of warnings beyond the filled texts: the expiry lies
    // after the fixed moment used in issues(), the file counts are above 0, and group_id is
    // present. The last one also switches on the checks for the membership and installment files,
    // so rows that set those counts to 0 rely on it.
    return json(R"({
        "id": 17, "national_id": "29001011234567", "f_name": "سارة", "s_name": "أحمد علي",
        "status": "active", "birth_date": "1990-01-01", "gender": "female", "religion": "muslim",
        "address": "القاهرة", "education": "bachelor", "id_expiry": "2030-01-01",
        "group_id": 4, "group_name": "Family", "renewal_date": "2026-05-31",
        "identity_files_count": 1, "membership_files_count": 2, "installment_files_count": 1
    })");
}

// Changes are applied before removals, so a key named in both ends up removed. A null in the
// changes stays in the record as a null, which is a different input from a removed key; the birth
// date rows use both.
QJsonObject completeMemberWith(const QJsonObject &changes, const QStringList &removed = {})
{
    QJsonObject member = completeMember();
    for (auto it = changes.begin(); it != changes.end(); ++it)
        member.insert(it.key(), it.value());
    for (const QString &key : removed)
        member.remove(key);
    return member;
}

// Each warning's text with the icon and colour it must be drawn with.
struct Look
{
    // Plain Latin-1 text, because issues() converts it with fromLatin1.
    const char *icon;
    // Must be written as lower-case #rrggbb, the form QColor::name() returns, since the two are
    // compared as text.
    const char *color;
};
// The table is built at the first call and then kept. It is keyed by the message itself, so a
// message that is not in it yields a Look with two null pointers, which become null strings in the
// comparison and do not match a real icon name.
const QHash<QString, Look> &looks()
{
    static const QHash<QString, Look> table{
        {QStringLiteral("عضو موقوف"), {"pause_circle", "#ffc107"}},
        {QStringLiteral("عضو ملغي"), {"cancel", "#f44336"}},
        {QStringLiteral("عضوية موقوفة"), {"pause_circle", "#ffc107"}},
        {QStringLiteral("عضوية ملغية"), {"cancel", "#f44336"}},
        {QStringLiteral("تاريخ الميلاد مفقود"), {"warning_amber", "#ff9800"}},
        {QStringLiteral("الجنس مفقود"), {"warning_amber", "#ff9800"}},
        {QStringLiteral("الدين مفقود"), {"warning_amber", "#ff9800"}},
        {QStringLiteral("العنوان مفقود"), {"warning_amber", "#ff9800"}},
        {QStringLiteral("المؤهل العلمي مفقود"), {"warning_amber", "#ff9800"}},
        {QStringLiteral("وثيقة الهوية منتهية"), {"explicit", "#f44336"}},
        {QStringLiteral("بدون مجموعة"), {"group_off", "#ff9800"}},
        {QStringLiteral("بدون تاريخ تجديد"), {"warning_amber", "#ff9800"}},
        {QStringLiteral("لم يتم رفع وثيقة الهوية"), {"folder_off", "#f44336"}},
        {QStringLiteral("لم يتم رفع ملف العضوية"), {"folder_off", "#f44336"}},
        {QStringLiteral("لم يتم رفع إقرار الأقساط"), {"folder_off", "#f44336"}},
    };
    return table;
}

// The constants repeat the keys of looks(): here they say which warning a row expects, there how
// it is drawn. New wording has to go into both places. This one and the next come from the key
// "status".
const QString suspended = QStringLiteral("عضو موقوف");
const QString cancelled = QStringLiteral("عضو ملغي");
// This one and the next come from "member_status", which is judged separately from "status"; a
// record can carry one warning of each kind.
const QString membershipSuspended = QStringLiteral("عضوية موقوفة");
const QString membershipCancelled = QStringLiteral("عضوية ملغية");
const QString noBirthDate = QStringLiteral("تاريخ الميلاد مفقود");
const QString noGender = QStringLiteral("الجنس مفقود");
const QString noReligion = QStringLiteral("الدين مفقود");
const QString noAddress = QStringLiteral("العنوان مفقود");
const QString noEducation = QStringLiteral("المؤهل العلمي مفقود");
const QString expired = QStringLiteral("وثيقة الهوية منتهية");
const QString noGroup = QStringLiteral("بدون مجموعة");
const QString noRenewal = QStringLiteral("بدون تاريخ تجديد");
const QString noIdentityFile = QStringLiteral("لم يتم رفع وثيقة الهوية");
const QString noMembershipFile = QStringLiteral("لم يتم رفع ملف العضوية");
const QString noInstallmentFile = QStringLiteral("لم يتم رفع إقرار الأقساط");

} // namespace

void TestMemberModel::parses_data()
{
    QTest::addColumn<QJsonObject>("input");
    // A row may list just the properties it is about, because parses() walks this map and not the
    // record. A property left out of the map is not checked in that row.
    QTest::addColumn<QVariantMap>("expected");

    // An invalid QVariant stands for an optional without a value, which is what QML sees as
    // undefined.
    const QVariant absent;
    // Two kinds of default meet here: plain fields fall back to "", 0 or, for status, "active",
    // while optional ones stay absent. The full name is a single space because two empty names are
    // still joined by one.
    const QVariantMap defaults{
        {"id", 0}, {"nationalId", ""}, {"identity", ""}, {"idExpiry", absent}, {"birthDate", absent},
        {"nationality", ""}, {"fName", ""}, {"sName", ""}, {"status", "active"}, {"groupId", absent},
        {"groupName", absent}, {"groupNameAr", absent}, {"power", absent}, {"memberStatus", absent},
        {"renewalDate", absent}, {"gender", absent}, {"religion", absent}, {"address", absent},
        {"education", absent}, {"identityFilesCount", 0}, {"membershipFilesCount", 0},
        {"installmentFilesCount", 0}, {"fullName", " "}, {"primaryPhone", absent},
    };
    // Shares its expected map with the next row, so a key that is missing and a key that is null
    // must give the same record.
    QTest::newRow("empty object gives the defaults") << QJsonObject() << defaults;
    // Null is accepted for the two lists as well. For cards the row proves no more than that the
    // parse succeeds, as the map holds no property for them.
    QTest::newRow("nulls give the defaults") << json(R"({
        "id": null, "national_id": null, "identity": null, "id_expiry": null, "birth_date": null,
        "nationality": null, "f_name": null, "s_name": null, "status": null, "group_id": null,
        "group_name": null, "group_name_ar": null, "power": null, "member_status": null,
        "renewal_date": null, "gender": null, "religion": null, "address": null, "education": null,
        "phones": null, "cards": null, "identity_files_count": null,
        "membership_files_count": null, "installment_files_count": null})") << defaults;

    // The id is 2^53 - 1, the end of the range in which a double holds every whole number exactly,
    // and far beyond 32 bits; it must come back unchanged. The unknown key at the end must be
    // passed over without failing the parse.
    QTest::newRow("every field") << json(R"({
        "id": 9007199254740991, "national_id": "290", "identity": "passport", "id_expiry": "2030-01-01",
        "birth_date": "1990-01-01", "nationality": "EG", "f_name": "Omar", "s_name": "Hassan Ali",
        "status": "suspended", "group_id": 12, "group_name": "Family", "group_name_ar": "عائلي",
        "power": 3, "member_status": "cancelled", "renewal_date": "2026-05-31", "gender": "male",
        "religion": "muslim", "address": "Giza", "education": "phd",
        "phones": [{"id": 1, "phone": "0100", "status": "inactive"}, {"id": 2, "phone": "0111"}],
        "identity_files_count": 1, "membership_files_count": 2, "installment_files_count": 3,
        "unknown_key": {"ignored": [1, 2]}})")
        << QVariantMap{
               {"id", Q_INT64_C(9007199254740991)}, {"nationalId", "290"}, {"identity", "passport"},
               {"idExpiry", "2030-01-01"}, {"birthDate", "1990-01-01"}, {"nationality", "EG"},
               {"fName", "Omar"}, {"sName", "Hassan Ali"}, {"status", "suspended"}, {"groupId", 12},
               {"groupName", "Family"}, {"groupNameAr", "عائلي"}, {"power", 3},
               {"memberStatus", "cancelled"}, {"renewalDate", "2026-05-31"}, {"gender", "male"},
               {"religion", "muslim"}, {"address", "Giza"}, {"education", "phd"},
               {"identityFilesCount", 1}, {"membershipFilesCount", 2}, {"installmentFilesCount", 3},
               {"fullName", "Omar Hassan Ali"},
               // The first phone is primary whatever its status.
               {"primaryPhone", "0100"},
           };

    // 0 is a value and not a sign for "no group", so the optional must be present and hold it.
    QTest::newRow("group id 0 is a group") << json(R"({"group_id": 0})") << QVariantMap{{"groupId", 0}};
    QTest::newRow("empty texts stay empty, not absent")
        << json(R"({"renewal_date": "", "birth_date": " "})")
        << QVariantMap{{"renewalDate", ""}, {"birthDate", " "}};
    QTest::newRow("first name only keeps the space")
        << json(R"({"f_name": "Omar"})") << QVariantMap{{"fullName", "Omar "}};
    QTest::newRow("last name only keeps the space")
        << json(R"({"s_name": "Hassan"})") << QVariantMap{{"fullName", " Hassan"}};
    // An empty list gives the same result as no list at all: there is no first phone to take.
    QTest::newRow("no phones") << json(R"({"phones": []})") << QVariantMap{{"primaryPhone", absent}};
    // The first entry counts even when its text is empty; the search for a primary phone does not
    // move on to "0111".
    QTest::newRow("empty phone text is still the primary phone")
        << json(R"({"phones": [{"phone": ""}, {"phone": "0111"}]})") << QVariantMap{{"primaryPhone", ""}};
}

void TestMemberModel::parses()
{
    QFETCH(QJsonObject, input);
    QFETCH(QVariantMap, expected);

    const MemberModel member = MemberModel::fromJson(input);
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        // The Latin-1 copy of the name is a temporary that lives until the end of this statement,
        // so the pointer is valid for the whole call.
        const QVariant actual = readProperty(member, it.key().toLatin1().constData());
        // An absent optional must be undefined for QML, not an empty text or 0.
        QCOMPARE(actual.isValid(), it.value().isValid());
        // Numbers in QVariants are compared by value across integer widths, so an int such as 12
        // in a row also matches a 64-bit property.
        if (it.value().isValid())
            QVERIFY2(actual == it.value(),
                     qPrintable(it.key() + ": " + actual.toString() + " != " + it.value().toString()));
    }
}

void TestMemberModel::refusesWrongKinds_data()
{
    QTest::addColumn<QJsonObject>("input");
    // The path of the refused value: "member", then the JSON key, with a list position counted
    // from 0 in brackets. A wrong phone text in the first entry is therefore
    // member.phones[0].phone.
    QTest::addColumn<QString>("where");

    // Text is not converted to a number, even when it holds nothing but digits.
    QTest::newRow("group id as digits text") << json(R"({"group_id": "12"})") << "member.group_id";
    // JSON has a single number type, so whole-number fields must check for a fraction themselves;
    // 3.5 is refused and not cut to 3.
    QTest::newRow("id with a fraction") << json(R"({"id": 3.5})") << "member.id";
    QTest::newRow("power with a fraction") << json(R"({"power": 1.25})") << "member.power";
    QTest::newRow("count as text") << json(R"({"identity_files_count": "1"})") << "member.identity_files_count";
    QTest::newRow("name as number") << json(R"({"f_name": 5})") << "member.f_name";
    QTest::newRow("status as boolean") << json(R"({"status": true})") << "member.status";
    QTest::newRow("date as list") << json(R"({"id_expiry": ["2030-01-01"]})") << "member.id_expiry";
    // A lone phone object is not taken as a list of one.
    QTest::newRow("phones as object") << json(R"({"phones": {"phone": "0100"}})") << "member.phones";
    // The first entry is good, so the expected index 1 shows that the path names the bad entry and
    // not merely the list or its start.
    QTest::newRow("list where a phone object is expected")
        << json(R"({"phones": [{"phone": "0100"}, ["0111"]]})") << "member.phones[1]";
    QTest::newRow("phone number as number") << json(R"({"phones": [{"phone": 100}]})") << "member.phones[0].phone";
    QTest::newRow("phone id with a fraction") << json(R"({"phones": [{"id": 1.5}]})") << "member.phones[0].id";
    QTest::newRow("card frozen as text") << json(R"({"cards": [{"frozen": "true"}]})") << "member.cards[0].frozen";
    QTest::newRow("card date as number") << json(R"({"cards": [{"create_date": 20240101}]})") << "member.cards[0].create_date";
    QTest::newRow("card number as number") << json(R"({"cards": [{"card_number": 123456}]})") << "member.cards[0].card_number";
    QTest::newRow("string where a card is expected") << json(R"({"cards": ["123456"]})") << "member.cards[0]";
    // A valid rest of the record does not rescue it: the whole parse fails.
    QTest::newRow("one bad field among good ones")
        << completeMemberWith(json(R"({"installment_files_count": 1.5})")) << "member.installment_files_count";
}

void TestMemberModel::refusesWrongKinds()
{
    // The brackets that are put around the path make the match exact at both ends: a message with
    // (member.phones[0].phone) does not satisfy a row that expects (member.phones[0]).
    QFETCH(QJsonObject, input);
    QFETCH(QString, where);
    try {
        // fromJson reports a refusal by throwing, so getting past this line means the bad input
        // was accepted. Just ParseError is caught; an exception of another type does not count as
        // the expected refusal.
        const MemberModel member = MemberModel::fromJson(input);
        QFAIL(qPrintable("parsed as member " + QString::number(member.id())));
    } catch (const ParseError &error) {
        // The admin sees this text; it must be Arabic and point at the field for support.
        QVERIFY2(error.message().contains(QStringLiteral("(") + where + QStringLiteral(")")),
                 qPrintable(error.message()));
        QVERIFY(error.message().contains(QStringLiteral("بيانات غير صالحة")));
    }
}

void TestMemberModel::cardState_data()
{
    QTest::addColumn<QJsonObject>("input");
    // Two separate flags, since a card can be neither active nor disabled; one is not the opposite
    // of the other.
    QTest::addColumn<bool>("active");
    QTest::addColumn<bool>("disabled");

    // A missing status counts as active, while the empty text in the last row does not: the
    // default covers absence, not emptiness.
    QTest::newRow("no status is active") << QJsonObject() << true << false;
    QTest::newRow("active") << json(R"({"status": "active"})") << true << false;
    // The frozen flag is kept apart from the status and has no say in either answer.
    QTest::newRow("frozen does not change active") << json(R"({"status": "active", "frozen": true})") << true << false;
    QTest::newRow("disabled") << json(R"({"status": "disabled", "frozen": false})") << false << true;
    QTest::newRow("other status is neither") << json(R"({"status": "lost"})") << false << false;
    QTest::newRow("comparison is case-sensitive") << json(R"({"status": "Active"})") << false << false;
    QTest::newRow("empty status is neither") << json(R"({"status": ""})") << false << false;
}

void TestMemberModel::cardState()
{
    QFETCH(QJsonObject, input);
    QFETCH(bool, active);
    QFETCH(bool, disabled);
    // The card is parsed on its own, without a member around it.
    const CardModel card = CardModel::fromJson(input);
    QCOMPARE(card.isActive(), active);
    QCOMPARE(card.isDisabled(), disabled);
}

void TestMemberModel::issues_data()
{
    QTest::addColumn<QJsonObject>("input");
    // The order matters as much as the texts, because issues() compares whole lists. An empty list
    // means that no warning may appear.
    QTest::addColumn<QStringList>("expected");

    // "Now" for every row: noon local time on 15 June 2025.
    QTest::newRow("complete member") << completeMember() << QStringList{};

    QTest::newRow("suspended member") << completeMemberWith(json(R"({"status": "suspended"})")) << QStringList{suspended};
    QTest::newRow("cancelled member") << completeMemberWith(json(R"({"status": "cancelled"})")) << QStringList{cancelled};
    QTest::newRow("suspended membership")
        << completeMemberWith(json(R"({"member_status": "suspended"})")) << QStringList{membershipSuspended};
    QTest::newRow("cancelled membership")
        << completeMemberWith(json(R"({"member_status": "cancelled"})")) << QStringList{membershipCancelled};
    QTest::newRow("status issues first, missing data still reported")
        << completeMemberWith(json(R"({"status": "suspended", "member_status": "cancelled", "gender": ""})"))
        << QStringList{suspended, membershipCancelled, noGender};
    QTest::newRow("status compared exactly")
        << completeMemberWith(json(R"({"status": "Suspended", "member_status": "cancelled "})")) << QStringList{};

    // Absent, null and empty must all give the same warning; this row and the next two take one
    // case each.
    QTest::newRow("birth date absent") << completeMemberWith({}, {"birth_date"}) << QStringList{noBirthDate};
    QTest::newRow("birth date null") << completeMemberWith(json(R"({"birth_date": null})")) << QStringList{noBirthDate};
    QTest::newRow("birth date empty") << completeMemberWith(json(R"({"birth_date": ""})")) << QStringList{noBirthDate};
    // Texts are tested for emptiness without trimming, so one space counts as filled in.
    QTest::newRow("birth date of spaces is present") << completeMemberWith(json(R"({"birth_date": " "})")) << QStringList{};
    QTest::newRow("gender missing") << completeMemberWith(json(R"({"gender": ""})")) << QStringList{noGender};
    QTest::newRow("religion missing") << completeMemberWith({}, {"religion"}) << QStringList{noReligion};
    QTest::newRow("address missing") << completeMemberWith(json(R"({"address": null})")) << QStringList{noAddress};
    QTest::newRow("education missing") << completeMemberWith(json(R"({"education": ""})")) << QStringList{noEducation};

    // A date without a time counts from its midnight: 2025-06-15T00:00 lies before noon of that
    // day, so the document is expired on the day itself.
    QTest::newRow("expiry today is expired") << completeMemberWith(json(R"({"id_expiry": "2025-06-15"})")) << QStringList{expired};
    QTest::newRow("expiry in compact form") << completeMemberWith(json(R"({"id_expiry": "20250101"})")) << QStringList{expired};
    QTest::newRow("expiry a second before now")
        << completeMemberWith(json(R"({"id_expiry": "2025-06-15T11:59:59"})")) << QStringList{expired};
    // The comparison is strict. Together with the row before, this fixes the boundary to the
    // second: 11:59:59 is expired, 12:00:00 is not.
    QTest::newRow("expiry exactly now is not earlier")
        << completeMemberWith(json(R"({"id_expiry": "2025-06-15T12:00:00"})")) << QStringList{};
    QTest::newRow("expiry tomorrow") << completeMemberWith(json(R"({"id_expiry": "2025-06-16"})")) << QStringList{};
    // 23:00 at +03:00 is 20:00 UTC on 13 June. Local noon on 15 June falls between 22:00 UTC on 14
    // June and 00:00 UTC on 16 June, depending on the machine's zone, so this expiry is past
    // everywhere.
    QTest::newRow("zoned expiry in the past")
        << completeMemberWith(json(R"({"id_expiry": "2025-06-13T23:00:00+03:00"})")) << QStringList{expired};
    // Later than local noon on 15 June in any zone, since even at UTC-12 that noon is 00:00 UTC on
    // 16 June.
    QTest::newRow("zoned expiry in the future")
        << completeMemberWith(json(R"({"id_expiry": "2025-06-17T00:00:00Z"})")) << QStringList{};
    // Text that cannot be read as a date gives no warning at all: it is not treated as expired,
    // nor as missing.
    QTest::newRow("unreadable expiry is skipped")
        << completeMemberWith(json(R"({"id_expiry": "31/12/2020"})")) << QStringList{};
    QTest::newRow("impossible past date is skipped")
        << completeMemberWith(json(R"({"id_expiry": "2020-02-30"})")) << QStringList{};
    QTest::newRow("empty expiry is skipped") << completeMemberWith(json(R"({"id_expiry": ""})")) << QStringList{};
    QTest::newRow("no expiry") << completeMemberWith({}, {"id_expiry"}) << QStringList{};

    // The name "Family" is still in the record, but the id alone decides whether there is a group.
    QTest::newRow("group name without id has no group")
        << completeMemberWith({}, {"group_id"}) << QStringList{noGroup};
    QTest::newRow("group id 0 is a group") << completeMemberWith(json(R"({"group_id": 0})")) << QStringList{};
    // All three counts are 0, yet one file warning is expected: the membership and installment
    // files are asked for only when there is a group id.
    QTest::newRow("no group and no files: membership files not asked for")
        << completeMemberWith(json(R"({"identity_files_count": 0, "membership_files_count": 0, "installment_files_count": 0})"),
                              {"group_id"})
        << QStringList{noGroup, noIdentityFile};
    QTest::newRow("renewal date empty") << completeMemberWith(json(R"({"renewal_date": ""})")) << QStringList{noRenewal};
    QTest::newRow("renewal date absent") << completeMemberWith({}, {"renewal_date"}) << QStringList{noRenewal};
    QTest::newRow("identity file missing")
        << completeMemberWith(json(R"({"identity_files_count": 0})")) << QStringList{noIdentityFile};
    QTest::newRow("membership file missing")
        << completeMemberWith(json(R"({"membership_files_count": 0})")) << QStringList{noMembershipFile};
    QTest::newRow("installment declaration missing")
        << completeMemberWith(json(R"({"installment_files_count": 0})")) << QStringList{noInstallmentFile};

    // No status warning, because a missing status defaults to active; no expiry warning, because
    // there is no date to judge; and no membership or installment file warning, because there is
    // no group.
    QTest::newRow("empty record")
        << QJsonObject()
        << QStringList{noBirthDate, noGender, noReligion, noAddress, noEducation, noGroup, noRenewal, noIdentityFile};
    // The longest list one record can give: twelve of the fifteen texts. The two status fields can
    // each hold one of their two bad values, and group_id has to be set for the last two file
    // checks, which rules out the warning about a missing group.
    QTest::newRow("everything wrong at once keeps the order")
        << json(R"({"status": "cancelled", "member_status": "suspended", "id_expiry": "2020-01-01T00:00:00Z",
                    "group_id": 3, "identity_files_count": 0})")
        << QStringList{cancelled,   membershipSuspended, noBirthDate,    noGender,         noReligion,       noAddress,
                       noEducation, expired,             noRenewal,      noIdentityFile,   noMembershipFile, noInstallmentFile};
}

void TestMemberModel::issues()
{
    QFETCH(QJsonObject, input);
    QFETCH(QStringList, expected);

    const QDateTime now(QDate(2025, 6, 15), QTime(12, 0), Qt::LocalTime);
    const MemberModel member = MemberModel::fromJson(input);
    const QList<DataQualityIssue> issues = member.dataQualityIssues(now);

    QStringList messages;
    for (const DataQualityIssue &issue : issues)
        messages.append(issue.message());
    QCOMPARE(messages, expected);

    for (const DataQualityIssue &issue : issues) {
        const Look look = looks().value(issue.message());
        QCOMPARE(issue.icon(), QString::fromLatin1(look.icon));
        QCOMPARE(QColor::fromString(issue.color()).name(), QString::fromLatin1(look.color));
        // The chips are drawn from the shared constants, never from per-member copies.
        QVERIFY(DataQualityIssue::all().contains(issue));
    }
}

void TestMemberModel::issuesUseTheClockByDefault()
{
    // Calls dataQualityIssues() without a moment, so it must take the current time. Today counts
    // from its midnight, which has already passed.
    QJsonObject expiringToday = completeMember();
    expiringToday.insert("id_expiry", QDate::currentDate().toString(Qt::ISODate));
    QCOMPARE(MemberModel::fromJson(expiringToday).dataQualityIssues(),
             QList<DataQualityIssue>{DataQualityIssue::identityExpired()});

    // The other side of the boundary: tomorrow's midnight is still ahead, so the otherwise
    // complete record has no warnings left.
    QJsonObject expiringTomorrow = completeMember();
    expiringTomorrow.insert("id_expiry", QDate::currentDate().addDays(1).toString(Qt::ISODate));
    QVERIFY(MemberModel::fromJson(expiringTomorrow).dataQualityIssues().isEmpty());
}

QTEST_GUILESS_MAIN(TestMemberModel)
#include "test_member_model.moc"
