// Cost of turning one page of search results (50 members, the page size the search asks for)
// into records and of computing every member's warnings, as the home screen and the detail
// screen do on the user-interface thread.
#include "core/utils/iso_date.h"
#include "data/models/member_model.h"

#include <benchmark/benchmark.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Times the way from JSON bytes to member records to warnings in stages, so a slowdown can be
// traced to one of them. searchAnswer builds a fixed page from the member index alone, which keeps
// runs comparable, and parsePage turns it into records for the three page benchmarks. Input is
// prepared before each timed loop, so that its cost stays out of the figures. Date parsing is
// timed apart, on a few texts of its own.
constexpr int kPageSize = 50;

// A page shaped like the server's: a mix of complete members, members with gaps, members
// without a group, suspended ones, a few phones and cards each, dates in the forms seen in the
// wild (bare dates, date-times with and without zone, the odd unreadable one).
QByteArray searchAnswer()
{
    static const char *const firstNames[] = {"محمد", "أحمد", "سارة", "فاطمة", "Omar", "Nour", "يوسف", "مريم"};
    static const char *const lastNames[] = {"عبد الله حسن", "Hassan Ali", "محمود إبراهيم", "El-Sayed"};
    // Entries are picked with i % 6, and the names above with i % 8 and i % 4, so those literals
    // must change together with the array lengths.
    static const char *const expiries[] = {"2030-01-01", "2024-02-29T10:20:30Z", "20281231", "31/12/2029",
                                           "2027-06-15T08:00:00+02:00", ""};

    QJsonArray items;
    for (int i = 0; i < kPageSize; ++i) {
        // The national id is padded to a fixed width: i = 7 gives "2900101" and "0000007", 14
        // digits. The different moduli scatter the gaps: 5 of the 50 members are suspended (0, 11,
        // 22, 33, 44) and 8 have no identity file (0, 7, up to 49).
        QJsonObject member{
            {"id", 10'000 + i},
            {"national_id", QStringLiteral("2900101%1").arg(i, 7, 10, QLatin1Char('0'))},
            {"identity", "national_id"},
            {"nationality", "EG"},
            {"f_name", QString::fromUtf8(firstNames[i % 8])},
            {"s_name", QString::fromUtf8(lastNames[i % 4])},
            {"status", i % 11 == 0 ? "suspended" : "active"},
            {"id_expiry", expiries[i % 6]},
            {"power", i % 5},
            {"identity_files_count", i % 7 == 0 ? 0 : 1},
            {"membership_files_count", i % 9 == 0 ? 0 : 2},
            {"installment_files_count", i % 4 == 0 ? 0 : 1},
        };
        if (i % 6 != 0) {
            member.insert("group_id", i % 13);
            member.insert("group_name", "Family");
            member.insert("group_name_ar", QStringLiteral("عائلي"));
            member.insert("renewal_date", "2026-05-31");
        } else {
            // Nine members (0, 6, up to 48) carry an explicit null here, while members 13, 26 and
            // 39 have group 0, so the page holds both null and zero.
            member.insert("group_id", QJsonValue::Null);
        }
        if (i % 3 != 0) {
            member.insert("birth_date", "1990-01-01");
            member.insert("gender", "male");
            member.insert("religion", "muslim");
            member.insert("address", QStringLiteral("القاهرة، مدينة نصر، شارع عباس العقاد"));
            member.insert("education", "bachelor");
        }
        if (i % 10 == 0)
            member.insert("member_status", "cancelled");

        QJsonArray phones;
        // Ids are i * 10 plus a position below 3, so members never share one: member 5 gets phones
        // 50, 51 and 52.
        for (int p = 0; p < 1 + i % 3; ++p)
            phones.append(QJsonObject{{"id", i * 10 + p}, {"phone", QStringLiteral("0100%1").arg(i * 10 + p)}, {"status", "active"}});
        member.insert("phones", phones);

        QJsonArray cards;
        // When i is a multiple of 3 the loop adds nothing and the member is sent with an empty
        // array, not without the key.
        for (int c = 0; c < i % 3; ++c)
            cards.append(QJsonObject{{"id", i * 10 + c},
                                     {"card_number", QStringLiteral("12****%1").arg(4000 + i * 10 + c)},
                                     {"status", c == 0 ? "active" : "disabled"},
                                     {"frozen", false},
                                     {"create_date", "2024-03-05T10:20:00"}});
        member.insert("cards", cards);
        items.append(member);
    }
    return QJsonDocument(QJsonObject{{"items", items}, {"total", 812}, {"page", 1}, {"size", kPageSize}})
        .toJson(QJsonDocument::Compact);
}

QList<MemberModel> parsePage(const QByteArray &bytes)
{
    // Bytes that are not valid JSON, or that lack an items array, give an empty array here and so
    // an empty list, not an error.
    const QJsonArray items = QJsonDocument::fromJson(bytes).object().value("items").toArray();
    QList<MemberModel> members;
    members.reserve(items.size());
    for (const QJsonValue &item : items)
        members.append(MemberModel::fromJson(item.toObject()));
    return members;
}

void BM_DecodeAndParsePage(benchmark::State &state)
{
    const QByteArray bytes = searchAnswer();
    for (auto _ : state) {
        QList<MemberModel> members = parsePage(bytes);
        benchmark::DoNotOptimize(members);
    }
    state.SetItemsProcessed(state.iterations() * kPageSize);
    state.SetBytesProcessed(state.iterations() * bytes.size());
    state.counters["answer_bytes"] = double(bytes.size());
}
BENCHMARK(BM_DecodeAndParsePage);

void BM_IssuesOfPage(benchmark::State &state)
{
    const QList<MemberModel> members = parsePage(searchAnswer());
    // Taken once, so that reading the clock is not timed and each pass judges the members against
    // the same instant.
    const QDateTime now = QDateTime::currentDateTime();
    qsizetype total = 0;
    for (auto _ : state) {
        for (const MemberModel &member : members) {
            QList<DataQualityIssue> issues = member.dataQualityIssues(now);
            total += issues.size();
            benchmark::DoNotOptimize(issues);
        }
    }
    state.SetItemsProcessed(state.iterations() * kPageSize);
    // The total grows over all iterations; dividing by their number gives the warnings of one
    // page, which shows whether two runs did the same work.
    state.counters["issues_per_page"] = double(total) / double(state.iterations());
}
BENCHMARK(BM_IssuesOfPage);

// What a search costs end to end once the bytes have arrived.
void BM_ParsePageAndIssues(benchmark::State &state)
{
    const QByteArray bytes = searchAnswer();
    for (auto _ : state) {
        const QList<MemberModel> members = parsePage(bytes);
        for (const MemberModel &member : members) {
            // No instant is passed here, unlike in BM_IssuesOfPage, so this stage runs with the
            // method's default.
            QList<DataQualityIssue> issues = member.dataQualityIssues();
            benchmark::DoNotOptimize(issues);
        }
    }
    state.SetItemsProcessed(state.iterations() * kPageSize);
}
BENCHMARK(BM_ParsePageAndIssues);

void BM_ParseIsoDateTime(benchmark::State &state)
{
    const QString texts[] = {"2030-01-01", "2024-02-29T10:20:30.123Z", "20281231T102030+0200", "31/12/2029"};
    for (auto _ : state) {
        for (const QString &text : texts)
            benchmark::DoNotOptimize(parseIsoDateTime(text));
    }
    // The 4 is the length of texts and must follow it, or the rate per date is wrong.
    state.SetItemsProcessed(state.iterations() * 4);
}
BENCHMARK(BM_ParseIsoDateTime);

} // namespace

BENCHMARK_MAIN();
