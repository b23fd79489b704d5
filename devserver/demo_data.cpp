// Over 450 lines because it is mostly data: the demo club the server stand-in starts with (the
// name lists, five hand-written members, the demo admins) and the few rules that make the other
// members from a fixed seed. Kept in one file so that what the stand-in serves reads in one place.
#include "demo_data.h"

#include "database.h"
#include "password_hash.h"
#include "search_text.h"
#include "server_options.h"

#include <QDate>
#include <QString>

#include <array>
#include <future>
#include <optional>
#include <set>
#include <vector>

namespace {

// SplitMix64: tiny, and unlike the standard distributions its output is the same everywhere.
struct Rng {
    // One generator is passed by reference through the whole run, so each draw depends on the
    // number of draws before it. Adding, removing or reordering a draw changes the members that
    // follow.
    std::uint64_t state;
    std::uint64_t next()
    {
        std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // The remainder keeps the result in 0 to n - 1; n must be positive, since zero would divide by
    // zero. The slight bias of a remainder does not matter for demo data.
    int below(int n) { return int(next() % std::uint64_t(n)); }
    int between(int low, int high) { return low + below(high - low + 1); }
    template<typename T, size_t N>
    const T &pick(const std::array<T, N> &items) { return items[size_t(below(int(N)))]; }
};

// One name in both scripts, so that a single draw yields a matching pair. The Latin half is read
// with fromLatin1 and must stay within that character set.
struct Name {
    const char16_t *ar;
    const char *en;
};

constexpr std::array<Name, 16> kMaleNames{{{u"محمد", "Mohamed"},  {u"أحمد", "Ahmed"},   {u"محمود", "Mahmoud"},
                                          {u"مصطفى", "Mostafa"}, {u"علي", "Ali"},      {u"حسن", "Hassan"},
                                          {u"حسين", "Hussein"},  {u"عمر", "Omar"},     {u"خالد", "Khaled"},
                                          {u"يوسف", "Youssef"},  {u"إبراهيم", "Ibrahim"}, {u"طارق", "Tarek"},
                                          {u"كريم", "Karim"},    {u"عمرو", "Amr"},     {u"ياسر", "Yasser"},
                                          {u"هشام", "Hesham"}}};
constexpr std::array<Name, 10> kFemaleNames{{{u"فاطمة", "Fatma"}, {u"مريم", "Mariam"}, {u"سارة", "Sara"},
                                            {u"نور", "Nour"},    {u"هدى", "Hoda"},    {u"منى", "Mona"},
                                            {u"ياسمين", "Yasmin"}, {u"آية", "Aya"},   {u"رنا", "Rana"},
                                            {u"دينا", "Dina"}}};
constexpr std::array<Name, 10> kFamilyNames{{{u"المصري", "El-Masry"}, {u"السيد", "El-Sayed"},
                                            {u"عبد الله", "Abdallah"}, {u"الشافعي", "El-Shafei"},
                                            {u"النجار", "El-Naggar"}, {u"فهمي", "Fahmy"},
                                            {u"سليمان", "Soliman"},   {u"رمضان", "Ramadan"},
                                            {u"حجازي", "Hegazy"},     {u"منصور", "Mansour"}}};
// Members from abroad, whose names are written in Latin letters in the club's records.
constexpr std::array<std::array<const char *, 3>, 6> kForeignMembers{{{"Daniel", "Weber", "ألماني"},
                                                                      {"Laura", "Rossi", "إيطالية"},
                                                                      {"James", "Carter", "بريطاني"},
                                                                      {"Sofia", "Novak", "تشيكية"},
                                                                      {"Lucas", "Martin", "فرنسي"},
                                                                      {"Emma", "Jensen", "دنماركية"}}};
constexpr std::array<const char16_t *, 8> kStreets{u"شارع التحرير", u"شارع الهرم", u"شارع جامعة الدول العربية",
                                                   u"شارع مصدق", u"شارع الثورة", u"شارع عباس العقاد",
                                                   u"كورنيش النيل", u"شارع النصر"};
constexpr std::array<const char16_t *, 6> kDistricts{u"الدقي، الجيزة", u"المهندسين، الجيزة", u"مدينة نصر، القاهرة",
                                                     u"مصر الجديدة، القاهرة", u"المعادي، القاهرة",
                                                     u"سموحة، الإسكندرية"};
constexpr std::array<const char16_t *, 6> kEducation{u"بكالوريوس تجارة", u"بكالوريوس هندسة", u"ليسانس حقوق",
                                                     u"بكالوريوس طب", u"دبلوم فني", u"ماجستير إدارة أعمال"};

QString ar(const char16_t *text)
{
    return QString::fromUtf16(text);
}

// A member as it will be inserted, held in memory so that flaws and cards can be applied before
// the row is written. An unset optional becomes NULL in the database, while a set one holding
// empty text is stored as an empty string.
struct MemberSeed {
    QString nationalId;
    QString identity;
    std::optional<QString> idExpiry;
    std::optional<QString> birthDate;
    QString nationality;
    QString fName, sName, fNameEn, sNameEn;
    QString status = QStringLiteral("active");
    std::optional<std::int64_t> groupId;
    std::int64_t power = 0;
    std::optional<QString> memberStatus;
    std::optional<QString> renewalDate;
    std::optional<QString> gender, religion, address, education;
    int identityFiles = 1, membershipFiles = 1, installmentFiles = 1;
    int photoOrientation = 1; // 0: no photo
    struct Card {
        // The hand-written members fill this struct by position, so the order of these fields
        // matters there.
        QString number;
        QString status = QStringLiteral("active");
        bool frozen = false;
        QString createDate;
    };
    std::vector<QString> phones;
    std::vector<Card> cards;
};

// The fifteen ways the desktop program's data-quality warnings look for; each demo member
// with a flaw gets one (some get two), so every warning shows up in the demo club.
enum Flaw {
    // Numbering starts at 1 because the seeding loop computes 1 + n % 15. The values must stay
    // contiguous, and a new entry needs that 15 raised as well as a case in applyFlaw.
    MemberSuspended = 1,
    MemberCancelled,
    MembershipSuspended,
    MembershipCancelled,
    NoBirthDate,
    NoGender,
    NoReligion,
    NoAddress,
    NoEducation,
    IdExpired,
    NoGroup,
    NoRenewalDate,
    NoIdentityFile,
    NoMembershipFile,
    NoInstallmentFile,
};

// Spoils one aspect of a finished record; a number outside the enum leaves it as it was. The flag
// matters only for the six flaws that blank a text field: it chooses between an empty string and
// NULL, so the demo data holds both forms of a missing value. A missing group is NULL either way,
// being a number.
void applyFlaw(MemberSeed &m, int flaw, bool emptyTextRatherThanNull)
{
    const std::optional<QString> missing =
        emptyTextRatherThanNull ? std::optional<QString>(QString()) : std::optional<QString>();
    switch (flaw) {
    case MemberSuspended: m.status = QStringLiteral("suspended"); break;
    case MemberCancelled: m.status = QStringLiteral("cancelled"); break;
    case MembershipSuspended: m.memberStatus = QStringLiteral("suspended"); break;
    case MembershipCancelled: m.memberStatus = QStringLiteral("cancelled"); break;
    case NoBirthDate: m.birthDate = missing; break;
    case NoGender: m.gender = missing; break;
    case NoReligion: m.religion = missing; break;
    case NoAddress: m.address = missing; break;
    case NoEducation: m.education = missing; break;
    case IdExpired: m.idExpiry = QStringLiteral("2021-03-31"); break;
    case NoGroup: m.groupId.reset(); break;
    case NoRenewalDate: m.renewalDate = missing; break;
    case NoIdentityFile: m.identityFiles = 0; break;
    case NoMembershipFile: m.membershipFiles = 0; break;
    case NoInstallmentFile: m.installmentFiles = 0; break;
    default: break;
    }
}

struct Groups {
    std::vector<std::int64_t> leaves; // membership-level groups, the ones members belong to
    std::int64_t gold = 0, silverWomen = 0; // used by the hand-written members
};

// Builds a three-level tree of 2 roots, 3 categories under each and 4 memberships per category, so
// 24 leaves. A child needs its parent's id, so the parent is inserted first and its id kept in a
// local variable: the next insert on the connection changes what lastInsertId returns.
Groups insertGroups(Database &db)
{
    struct Level {
        const char *en;
        const char16_t *ar;
    };
    const std::array<Level, 2> roots{{{"Main", u"الرئيسي"}, {"Branch", u"الفرع"}}};
    const std::array<Level, 3> categories{{{"Men", u"رجال"}, {"Women", u"سيدات"}, {"Youth", u"شباب"}}};
    const std::array<Level, 4> memberships{{{"Gold", u"ذهبية"}, {"Silver", u"فضية"}, {"Founder", u"مؤسس"},
                                            {"Honorary", u"شرفية"}}};
    Groups groups;
    const char *insert = "INSERT INTO groups (parent_id, type, name, name_ar) VALUES (?, ?, ?, ?)";
    for (const Level &root : roots) {
        Query(db, insert, {nullptr, QStringLiteral("default"), QString::fromLatin1(root.en), ar(root.ar)}).run();
        const std::int64_t rootId = db.lastInsertId();
        for (const Level &category : categories) {
            Query(db, insert, {rootId, QStringLiteral("category"), QString::fromLatin1(category.en), ar(category.ar)})
                .run();
            const std::int64_t categoryId = db.lastInsertId();
            for (const Level &membership : memberships) {
                Query(db, insert,
                      {categoryId, QStringLiteral("membership"), QString::fromLatin1(membership.en), ar(membership.ar)})
                    .run();
                groups.leaves.push_back(db.lastInsertId());
            }
        }
    }
    // Leaves are in loop order, so the position is root * 12 + category * 4 + membership. Main,
    // Women, Silver is 0 * 12 + 1 * 4 + 1 = 5; reordering the arrays above moves these picks.
    groups.gold = groups.leaves[0];        // Main / Men / Gold
    groups.silverWomen = groups.leaves[5]; // Main / Women / Silver
    return groups;
}

QString isoDate(int year, int month, int day)
{
    return QDate(year, month, day).toString(Qt::ISODate);
}

// A complete member record; flaws are applied afterwards.
MemberSeed completeMember(Rng &rng, int index, const Groups &groups)
{
    MemberSeed m;
    const bool female = rng.below(3) == 0;
    const int birthYear = rng.between(1950, 2012);
    const int birthMonth = rng.between(1, 12);
    // Days stop at 28 so that each one exists in every month, February included; an invalid QDate
    // would turn into an empty string.
    const int birthDay = rng.between(1, 28);
    m.birthDate = isoDate(birthYear, birthMonth, birthDay);
    m.gender = female ? QStringLiteral("أنثى") : QStringLiteral("ذكر");
    m.nationality = female ? QStringLiteral("مصرية") : QStringLiteral("مصري");
    m.identity = QStringLiteral("بطاقة رقم قومي");
    // Fourteen digits: a century digit (2 before 2000, 3 from then on), the birth date as yymmdd
    // and a seven-digit serial. Birth on 1985-03-09 at index 20 gives 2, 850309 and 10000 + 140 =
    // 0010140, so 28503090010140. The serial differs for each index, which keeps generated numbers
    // distinct.
    m.nationalId = QStringLiteral("%1%2%3%4%5")
                       .arg(birthYear >= 2000 ? 3 : 2)
                       .arg(birthYear % 100, 2, 10, QLatin1Char('0'))
                       .arg(birthMonth, 2, 10, QLatin1Char('0'))
                       .arg(birthDay, 2, 10, QLatin1Char('0'))
                       .arg(10000 + index * 7, 7, 10, QLatin1Char('0'));
    m.idExpiry = isoDate(rng.between(2027, 2033), rng.between(1, 12), rng.between(1, 28));

    // Indexes 17, 58, 99 and so on become foreign members. Both name pairs take the same Latin
    // text, and the nationality and document type set above are replaced. The nationality is
    // Arabic text in a narrow string, hence fromUtf8 rather than fromLatin1.
    if (index % 41 == 17) {
        const auto &foreign = kForeignMembers[size_t(rng.below(int(kForeignMembers.size())))];
        m.fName = m.fNameEn = QString::fromLatin1(foreign[0]);
        m.sName = m.sNameEn = QString::fromLatin1(foreign[1]);
        m.nationality = QString::fromUtf8(foreign[2]);
        m.identity = QStringLiteral("جواز سفر");
    } else {
        const Name first = female ? rng.pick(kFemaleNames) : rng.pick(kMaleNames);
        const Name father = rng.pick(kMaleNames);
        const Name grandfather = rng.pick(kMaleNames);
        const Name family = rng.pick(kFamilyNames);
        m.fName = ar(first.ar);
        m.fNameEn = QString::fromLatin1(first.en);
        m.sName = ar(father.ar) + QLatin1Char(' ') + ar(grandfather.ar) + QLatin1Char(' ') + ar(family.ar);
        m.sNameEn = QStringLiteral("%1 %2 %3").arg(QLatin1String(father.en), QLatin1String(grandfather.en),
                                                   QLatin1String(family.en));
    }
    m.religion = rng.below(5) == 0 ? (female ? QStringLiteral("مسيحية") : QStringLiteral("مسيحي"))
                                   : (female ? QStringLiteral("مسلمة") : QStringLiteral("مسلم"));
    m.address = QStringLiteral("%1 %2، %3").arg(rng.between(1, 120)).arg(ar(rng.pick(kStreets)), ar(rng.pick(kDistricts)));
    m.education = ar(rng.pick(kEducation));
    m.groupId = groups.leaves[size_t(rng.below(int(groups.leaves.size())))];
    m.power = rng.between(1, 150);
    if (rng.below(4) == 0)
        m.memberStatus = QStringLiteral("active");
    // Most renewal dates are plain dates; some carry a time, as the club's server sometimes sends.
    const int renewalYear = rng.between(2025, 2027);
    m.renewalDate = rng.below(5) == 0 ? QStringLiteral("%1T10:00:00").arg(isoDate(renewalYear, rng.between(1, 12), 1))
                                      : isoDate(renewalYear, rng.between(1, 12), rng.between(1, 28));
    m.identityFiles = rng.between(1, 2);
    m.membershipFiles = rng.between(1, 3);
    m.installmentFiles = rng.between(1, 4);

    // Indexes 13, 22, 31 and so on have no phone. A number is 01, one of 0, 1, 2 or 5, then eight
    // digits, so eleven in all. pick returns a reference into the temporary array, which stays
    // valid because arg uses it within the same statement.
    const int phoneCount = index % 9 == 4 ? 0 : rng.between(1, 2);
    for (int p = 0; p < phoneCount; ++p)
        m.phones.push_back(QStringLiteral("01%1%2").arg(rng.pick(std::array<int, 4>{0, 1, 2, 5})).arg(
            rng.between(10000000, 99999999)));

    // The slot is index % 8: index 10 gives slot 2 and orientation 6, index 13 gives slot 5 and
    // orientation 3. Indexes 11, 24, 37 and so on get 0 whatever the table says.
    static const std::array<int, 8> orientations{1, 1, 6, 1, 1, 3, 1, 8};
    m.photoOrientation = index % 13 == 11 ? 0 : orientations[size_t(index % 8)];
    return m;
}

void addCards(Rng &rng, MemberSeed &m, int index, std::set<QString> &used)
{
    // The tests run in this order and the first hit decides: index 59 matches both % 10 and % 7
    // and gets no card, index 31 matches % 7 and % 5 and gets three. With no hit there is one
    // card.
    int count = 1;
    if (index % 10 == 9)
        count = 0;
    else if (index % 7 == 3)
        count = 3;
    else if (index % 5 == 1)
        count = 2;
    // Cards of one member share their first digits: the program's masked numbers then match
    // several cards, which it tells apart by creation date.
    const int prefix = rng.between(1000, 9999);
    for (int c = 0; c < count; ++c) {
        QString number;
        // insert reports false for a number already taken, including the hand-written ones, and
        // the six-digit tail is drawn again. Zero padding keeps each number at ten digits.
        do {
            number = QStringLiteral("%1%2").arg(prefix).arg(rng.between(0, 999999), 6, 10, QLatin1Char('0'));
        } while (!used.insert(number).second);
        MemberSeed::Card card;
        card.number = number;
        // The year ranges do not overlap: 2019-2020 for the first card, 2021-2022 for the second,
        // 2023-2024 for the third. A later card is therefore always newer, which the status rules
        // below rely on.
        card.createDate = QStringLiteral("%1T%2:%3:00")
                              .arg(isoDate(2019 + c * 2 + rng.below(2), rng.between(1, 12), rng.between(1, 28)))
                              .arg(rng.between(8, 17), 2, 10, QLatin1Char('0'))
                              .arg(rng.between(0, 59), 2, 10, QLatin1Char('0'));
        if (count > 1 && c + 1 < count)
            card.status = QStringLiteral("disabled"); // older cards were replaced
        // Freezing goes on the newest card and leaves its status alone, so a card can be active
        // and frozen at once. Index 6 has two cards and the second is frozen.
        if (index % 11 == 6 && c == count - 1)
            card.frozen = true;
        // Replaces the disabled status set above, so it must come after it. Index 31 ends up with
        // lost, disabled and active; index 8 has just one card, which stays active.
        if (index % 23 == 8 && c == 0 && count > 1)
            card.status = QStringLiteral("lost");
        m.cards.push_back(card);
    }
}

// A handful of fixed members first, so that demos and manual checks can name them.
std::vector<MemberSeed> handWrittenMembers(const Groups &groups)
{
    std::vector<MemberSeed> members;
    MemberSeed mohamed;
    mohamed.nationalId = QStringLiteral("28501011234567");
    mohamed.identity = QStringLiteral("بطاقة رقم قومي");
    mohamed.idExpiry = QStringLiteral("2030-01-01");
    mohamed.birthDate = QStringLiteral("1985-01-01");
    mohamed.nationality = QStringLiteral("مصري");
    mohamed.fName = QStringLiteral("محمد");
    mohamed.sName = QStringLiteral("أحمد محمود السيد");
    mohamed.fNameEn = QStringLiteral("Mohamed");
    mohamed.sNameEn = QStringLiteral("Ahmed Mahmoud El-Sayed");
    mohamed.groupId = groups.gold;
    mohamed.power = 5;
    mohamed.memberStatus = QStringLiteral("active");
    mohamed.renewalDate = QStringLiteral("2026-05-31");
    mohamed.gender = QStringLiteral("ذكر");
    mohamed.religion = QStringLiteral("مسلم");
    mohamed.address = QStringLiteral("12 شارع التحرير، الدقي، الجيزة");
    mohamed.education = QStringLiteral("بكالوريوس هندسة");
    mohamed.identityFiles = 1;
    mohamed.membershipFiles = 1;
    mohamed.installmentFiles = 2;
    mohamed.phones = {QStringLiteral("01001234567"), QStringLiteral("01111234567")};
    mohamed.cards = {{QStringLiteral("4100123456"), QStringLiteral("active"), false, QStringLiteral("2024-02-01T10:15:00")},
                     {QStringLiteral("4100987654"), QStringLiteral("disabled"), false,
                      QStringLiteral("2021-06-15T09:00:00")}};
    mohamed.photoOrientation = 1;
    members.push_back(mohamed);

    // Copied from the first member, so everything not set below is inherited, such as the address,
    // group and expiry date. A field added to the first member also reaches the copies.
    MemberSeed daniel = mohamed;
    daniel.nationalId = QStringLiteral("P-DE-5512309");
    daniel.identity = QStringLiteral("جواز سفر");
    daniel.birthDate = QStringLiteral("1979-07-14");
    daniel.nationality = QStringLiteral("ألماني");
    daniel.fName = daniel.fNameEn = QStringLiteral("Daniel");
    daniel.sName = daniel.sNameEn = QStringLiteral("Weber");
    daniel.power = 12;
    daniel.memberStatus.reset();
    daniel.renewalDate = QStringLiteral("2026-12-01T10:00:00");
    daniel.religion = QStringLiteral("مسيحي");
    daniel.phones = {QStringLiteral("01223344556")};
    daniel.cards = {{QStringLiteral("5200112233"), QStringLiteral("active"), false, QStringLiteral("2023-09-10T12:00:00")}};
    daniel.photoOrientation = 6; // stored turned a quarter; readers must rotate it back
    members.push_back(daniel);

    MemberSeed sara = mohamed;
    sara.nationalId = QStringLiteral("29203150104321");
    sara.birthDate = QStringLiteral("1992-03-15");
    sara.nationality = QStringLiteral("مصرية");
    sara.fName = QStringLiteral("سارة");
    sara.sName = QStringLiteral("محمد علي حسن");
    sara.fNameEn = QStringLiteral("Sara");
    sara.sNameEn = QStringLiteral("Mohamed Ali Hassan");
    sara.gender = QStringLiteral("أنثى");
    sara.religion = QStringLiteral("مسلمة");
    sara.groupId = groups.silverWomen;
    sara.power = 123;
    sara.renewalDate = QStringLiteral("2025-12-31");
    sara.phones = {QStringLiteral("01509876543")};
    sara.cards = {{QStringLiteral("6300445566"), QStringLiteral("active"), true, QStringLiteral("2022-11-20T08:30:00")}};
    sara.photoOrientation = 3; // stored upside down
    members.push_back(sara);

    // Everything the office may find wrong with a record, at once.
    MemberSeed omar;
    // Starts from a blank record and not from a copy, so birth date, gender, religion, address,
    // education and renewal date stay unset and are written as NULL.
    omar.nationalId = QStringLiteral("27708080101111");
    omar.identity = QStringLiteral("بطاقة رقم قومي");
    omar.idExpiry = QStringLiteral("2020-08-08");
    omar.nationality = QStringLiteral("مصري");
    omar.fName = QStringLiteral("عمر");
    omar.sName = QStringLiteral("خالد يوسف منصور");
    omar.fNameEn = QStringLiteral("Omar");
    omar.sNameEn = QStringLiteral("Khaled Youssef Mansour");
    omar.status = QStringLiteral("suspended");
    omar.memberStatus = QStringLiteral("cancelled");
    omar.groupId = groups.leaves[1];
    omar.power = 7;
    omar.identityFiles = omar.membershipFiles = omar.installmentFiles = 0;
    omar.cards = {{QStringLiteral("7400778899"), QStringLiteral("disabled"), true, QStringLiteral("2018-01-05T11:45:00")}};
    omar.photoOrientation = 0;
    members.push_back(omar);

    MemberSeed nour = mohamed;
    nour.nationalId = QStringLiteral("30105050105555");
    nour.birthDate = QStringLiteral("2001-05-05");
    nour.nationality = QStringLiteral("مصرية");
    nour.fName = QStringLiteral("نور");
    nour.sName = QStringLiteral("هشام فهمي");
    nour.fNameEn = QStringLiteral("Nour");
    nour.sNameEn = QStringLiteral("Hesham Fahmy");
    nour.gender = QStringLiteral("أنثى");
    nour.religion = QStringLiteral("مسلمة");
    nour.groupId.reset();
    nour.power = 0;
    nour.memberStatus.reset();
    nour.phones.clear();
    nour.cards.clear();
    nour.photoOrientation = 0;
    members.push_back(nour);
    return members;
}

SqlValue optionalText(const std::optional<QString> &value)
{
    return value ? SqlValue(*value) : SqlValue(nullptr);
}

void insertMember(Database &db, const MemberSeed &m)
{
    // Three lines: the main name, the Latin name and the national id, the names normalised and the
    // id left as it is. The newline keeps a one-line search term from matching across the end of
    // one part and the start of the next.
    const QString searchText = normaliseForSearch(m.fName + QLatin1Char(' ') + m.sName) + QLatin1Char('\n')
        + normaliseForSearch(m.fNameEn + QLatin1Char(' ') + m.sNameEn) + QLatin1Char('\n') + m.nationalId;
    Query(db,
          "INSERT INTO members (national_id, identity, id_expiry, birth_date, nationality, f_name, s_name, f_name_en, "
          "s_name_en, status, group_id, power, member_status, renewal_date, gender, religion, address, education, "
          "identity_files_count, membership_files_count, installment_files_count, photo_orientation, search_text) "
          "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
          {m.nationalId, m.identity, optionalText(m.idExpiry), optionalText(m.birthDate), m.nationality, m.fName,
           m.sName, m.fNameEn, m.sNameEn, m.status, m.groupId ? SqlValue(*m.groupId) : SqlValue(nullptr),
           m.power ? SqlValue(m.power) : SqlValue(nullptr), optionalText(m.memberStatus), optionalText(m.renewalDate),
           optionalText(m.gender), optionalText(m.religion), optionalText(m.address), optionalText(m.education),
           std::int64_t(m.identityFiles), std::int64_t(m.membershipFiles), std::int64_t(m.installmentFiles),
           std::int64_t(m.photoOrientation), searchText})
        .run();
    // Read before the phone and card inserts, which change the connection's last id.
    const std::int64_t memberId = db.lastInsertId();
    for (size_t p = 0; p < m.phones.size(); ++p)
        Query(db, "INSERT INTO phones (member_id, phone, status) VALUES (?, ?, ?)",
              {memberId, m.phones[p], p == 0 ? QStringLiteral("active") : QStringLiteral("inactive")})
            .run();
    for (const MemberSeed::Card &card : m.cards)
        Query(db, "INSERT INTO cards (member_id, card_number, status, frozen, create_date) VALUES (?, ?, ?, ?, ?)",
              {memberId, card.number, card.status, std::int64_t(card.frozen ? 1 : 0), card.createDate})
            .run();
}

struct DemoAdmin {
    const char *username;
    const char16_t *fName;
    const char16_t *sName;
    bool isSuper;
    const char *permissions;
};

// The order is tied to the passwords array in setDemoAdminPasswords, which pairs entries by
// position. Permissions are one space-separated string, the form requireAdmin splits; a super
// admin passes each check whatever the list says.
constexpr std::array<DemoAdmin, 3> kDemoAdmins{{
    {"admin", u"مدير", u"النظام", true, ""},
    {"printer", u"موظف", u"الطباعة", false, "cards_print"},
    {"clerk", u"موظف", u"الكروت", false, "cards_add cards_disable cards_reactivate members_photo"},
}};

} // namespace

bool seedDemoDataIfEmpty(Database &db, int memberCount)
{
    {
        // Groups are counted along with members so that a run with memberCount 0, which inserts
        // just groups, still counts as seeded next time. The inner scope finalises this SELECT
        // before the transaction starts.
        Query existing(db, "SELECT (SELECT COUNT(*) FROM members) + (SELECT COUNT(*) FROM groups)");
        if (existing.next() && existing.integer(0) > 0)
            return false;
    }
    Transaction transaction(db);
    const Groups groups = insertGroups(db);
    Rng rng{20240601};
    std::set<QString> usedNumbers;
    std::vector<MemberSeed> members = handWrittenMembers(groups);
    for (const MemberSeed &m : members)
        for (const MemberSeed::Card &card : m.cards)
            usedNumbers.insert(card.number);
    // A small memberCount cuts the hand-written list short: 2 keeps the first two members, and the
    // loop below adds none.
    if (int(members.size()) > memberCount)
        members.resize(size_t(memberCount));
    // Generated members continue the numbering, so the first has index 5. Index 7 gets flaw 1 + 1
    // = 2 and index 63 gets 1 + 15 % 15 = 1, so indexes 7 to 63 go through all fifteen once. Index
    // 19 gets 1 + 4 = 5, a NULL birth date, and then 1 + 7 = 8, a NULL address.
    for (int index = int(members.size()); index < memberCount; ++index) {
        MemberSeed m = completeMember(rng, index, groups);
        // Every fourth member lacks something, cycling through all fifteen warnings; every
        // twentieth lacks a second thing too.
        if (index % 4 == 3)
            applyFlaw(m, 1 + (index / 4) % 15, index % 8 == 7);
        if (index % 20 == 19)
            applyFlaw(m, 1 + (index / 20 + 7) % 15, false);
        addCards(rng, m, index, usedNumbers);
        members.push_back(std::move(m));
    }
    for (const MemberSeed &m : members)
        insertMember(db, m);
    transaction.commit();
    return true;
}

// Creates missing demo admins and updates those whose password differs from the options. It reads
// the old hashes, checks and hashes in parallel, then writes; the database is used from the
// calling thread alone, as the worker threads get copies of both strings.
void setDemoAdminPasswords(Database &db, const ServerOptions &options)
{
    const std::array<QString, 3> passwords{options.adminPassword, options.printerPassword, options.clerkPassword};
    std::array<QString, 3> stored;
    for (size_t i = 0; i < kDemoAdmins.size(); ++i) {
        Query query(db, "SELECT password_hash FROM admins WHERE username = ?", {QString::fromLatin1(kDemoAdmins[i].username)});
        if (query.next())
            stored[i] = query.text(0);
    }
    // A password that still matches keeps its hash; any other gets a new one. The slow hashes run
    // side by side: start-up time matters to every test that starts a server.
    std::array<std::future<std::optional<QString>>, 3> hashes;
    for (size_t i = 0; i < kDemoAdmins.size(); ++i) {
        // nullopt means the stored hash still fits and nothing is to be written. An absent admin
        // has an empty stored value and goes straight to hashing.
        hashes[i] = std::async(std::launch::async, [password = passwords[i], current = stored[i]]() -> std::optional<QString> {
            if (!current.isEmpty() && verifyPassword(password, current))
                return std::nullopt;
            return hashPassword(password);
        });
    }
    Transaction transaction(db);
    for (size_t i = 0; i < kDemoAdmins.size(); ++i) {
        const DemoAdmin &admin = kDemoAdmins[i];
        // get waits for the worker and rethrows an exception from it; that leaves the transaction
        // uncommitted, so no admin is changed.
        const std::optional<QString> hash = hashes[i].get();
        if (!hash)
            continue;
        // For an existing username only the hash changes: names, permissions and status keep what
        // is in the table. ON CONFLICT needs a unique constraint on username to apply.
        Query(db,
              "INSERT INTO admins (username, f_name, s_name, is_super, permissions, status, password_hash) "
              "VALUES (?, ?, ?, ?, ?, 'active', ?) "
              "ON CONFLICT(username) DO UPDATE SET password_hash = excluded.password_hash",
              {QString::fromLatin1(admin.username), ar(admin.fName), ar(admin.sName),
               std::int64_t(admin.isSuper ? 1 : 0), QString::fromLatin1(admin.permissions), *hash})
            .run();
        // A changed password ends every session of that admin, as a password change should: a
        // token taken with the old password does not outlive it.
        if (!stored[i].isEmpty())
            Query(db, "DELETE FROM tokens WHERE admin_id = (SELECT id FROM admins WHERE username = ?)",
                  {QString::fromLatin1(admin.username)})
                .run();
    }
    transaction.commit();
}
