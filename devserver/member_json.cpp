/*
 * Builds the JSON for members, their phones, cards and group levels from database rows. memberJson
 * does the main work: it reads one joined row, then nests the results of phonesJson and, for full
 * detail, cardsJson with masked numbers. groupHierarchyJson stands apart and takes a group id, not
 * a member. Nothing here writes to the database.
 */
#include "member_json.h"

#include "database.h"

#include <QJsonValue>

namespace {

// Keeps SQL NULL apart from an empty string: NULL becomes JSON null, an empty text stays "".
QJsonValue textOrNull(const Query &query, int column)
{
    return query.isNull(column) ? QJsonValue(QJsonValue::Null) : QJsonValue(query.text(column));
}

QJsonValue integerOrNull(const Query &query, int column)
{
    // The qint64 cast matters where std::int64_t is long, because QJsonValue has no constructor
    // for long and the call would be ambiguous.
    return query.isNull(column) ? QJsonValue(QJsonValue::Null) : QJsonValue(qint64(query.integer(column)));
}

QJsonArray phonesJson(Database &db, std::int64_t memberId)
{
    QJsonArray phones;
    // Ordering by id keeps the list in the same order from one call to the next.
    Query query(db, "SELECT id, phone, status FROM phones WHERE member_id = ? ORDER BY id", {memberId});
    while (query.next())
        phones.append(QJsonObject{{QStringLiteral("id"), qint64(query.integer(0))},
                                  {QStringLiteral("phone"), query.text(1)},
                                  {QStringLiteral("status"), query.text(2)}});
    return phones;
}

} // namespace

// Keeps the length and replaces the middle with stars. Up to 4 characters come back unchanged; 5
// or 6 keep the first two, so "12345" gives "12***"; longer ones keep the first four and last two,
// so "12345678" gives "1234**78".
QString maskCardNumber(const QString &number)
{
    if (number.size() <= 4)
        return number;
    if (number.size() <= 6)
        return number.left(2) + QString(number.size() - 2, QLatin1Char('*'));
    return number.left(4) + QString(number.size() - 6, QLatin1Char('*')) + number.right(2);
}

QJsonArray cardsJson(Database &db, std::int64_t memberId, bool masked, int limit)
{
    QJsonArray cards;
    // Newest cards come first. The id breaks ties between equal dates, so the limit always cuts at
    // the same place.
    Query query(db,
                "SELECT id, card_number, status, frozen, create_date FROM cards WHERE member_id = ? "
                "ORDER BY create_date DESC, id DESC LIMIT ?",
                {memberId, std::int64_t(limit)});
    while (query.next()) {
        const QString number = query.text(1);
        cards.append(QJsonObject{{QStringLiteral("id"), qint64(query.integer(0))},
                                 {QStringLiteral("card_number"), masked ? maskCardNumber(number) : number},
                                 {QStringLiteral("status"), query.text(2)},
                                 {QStringLiteral("frozen"), query.integer(3) != 0},
                                 {QStringLiteral("create_date"), query.text(4)}});
    }
    return cards;
}

// Returns the levels from the root down to the given group, or an empty array without a group id.
// A parent id with no row ends the walk and keeps what was found so far.
QJsonArray groupHierarchyJson(Database &db, std::optional<std::int64_t> groupId)
{
    QJsonArray levels;
    // Walk up to the root; at most a few levels, and a loop in bad data must not hang us.
    for (int depth = 0; groupId && depth < 8; ++depth) {
        Query query(db, "SELECT id, parent_id, type, name, name_ar FROM groups WHERE id = ?", {*groupId});
        if (!query.next())
            break;
        // The walk goes from child to parent, so prepending puts the root first: with group 7
        // under 3 under 1, the array ends up as 1, 3, 7.
        levels.prepend(QJsonObject{{QStringLiteral("id"), qint64(query.integer(0))},
                                   {QStringLiteral("name"), query.text(3)},
                                   {QStringLiteral("name_ar"), query.text(4)},
                                   {QStringLiteral("type"), query.text(2)}});
        // A NULL parent marks the root and ends the loop. If two groups name each other as parent,
        // the depth limit stops it after 8 entries.
        groupId = query.isNull(1) ? std::nullopt : std::optional<std::int64_t>(query.integer(1));
    }
    return levels;
}

bool memberExists(Database &db, std::int64_t memberId)
{
    Query query(db, "SELECT 1 FROM members WHERE id = ?", {memberId});
    // A row coming back is the whole answer, so no column is read.
    return query.next();
}

std::optional<QJsonObject> memberJson(Database &db, std::int64_t memberId, MemberDetail detail)
{
    // The numbers passed to the readers below are positions in this SELECT list, from 0 to 23, so
    // a new column belongs at the end or all later indexes shift. The LEFT JOIN keeps members
    // without a group, whose group names then come out as null.
    Query query(db,
                "SELECT m.id, m.national_id, m.identity, m.id_expiry, m.birth_date, m.nationality, m.f_name, m.s_name, "
                "m.f_name_en, m.s_name_en, m.status, m.group_id, g.name, g.name_ar, m.power, m.member_status, "
                "m.renewal_date, m.gender, m.religion, m.address, m.education, m.identity_files_count, "
                "m.membership_files_count, m.installment_files_count "
                "FROM members m LEFT JOIN groups g ON g.id = m.group_id WHERE m.id = ?",
                {memberId});
    if (!query.next())
        return std::nullopt;
    QJsonObject member{
        {QStringLiteral("id"), qint64(query.integer(0))},
        {QStringLiteral("national_id"), textOrNull(query, 1)},
        {QStringLiteral("identity"), textOrNull(query, 2)},
        {QStringLiteral("id_expiry"), textOrNull(query, 3)},
        {QStringLiteral("birth_date"), textOrNull(query, 4)},
        {QStringLiteral("nationality"), textOrNull(query, 5)},
        {QStringLiteral("f_name"), textOrNull(query, 6)},
        {QStringLiteral("s_name"), textOrNull(query, 7)},
        {QStringLiteral("f_name_en"), textOrNull(query, 8)},
        {QStringLiteral("s_name_en"), textOrNull(query, 9)},
        {QStringLiteral("status"), query.text(10)},
        {QStringLiteral("group_id"), integerOrNull(query, 11)},
        {QStringLiteral("group_name"), textOrNull(query, 12)},
        {QStringLiteral("group_name_ar"), textOrNull(query, 13)},
        {QStringLiteral("power"), integerOrNull(query, 14)},
        {QStringLiteral("member_status"), textOrNull(query, 15)},
        {QStringLiteral("renewal_date"), textOrNull(query, 16)},
        {QStringLiteral("gender"), textOrNull(query, 17)},
        {QStringLiteral("religion"), textOrNull(query, 18)},
        {QStringLiteral("address"), textOrNull(query, 19)},
        {QStringLiteral("education"), textOrNull(query, 20)},
        {QStringLiteral("phones"), phonesJson(db, memberId)},
    };
    // The outer query is still on its row here, although phonesJson has run its own query
    // meanwhile; columns 21 to 23 depend on that.
    if (detail == MemberDetail::Full) {
        member.insert(QStringLiteral("identity_files_count"), qint64(query.integer(21)));
        member.insert(QStringLiteral("membership_files_count"), qint64(query.integer(22)));
        member.insert(QStringLiteral("installment_files_count"), qint64(query.integer(23)));
        member.insert(QStringLiteral("cards"), cardsJson(db, memberId, true));
    }
    return member;
}
