/*
 * Builds the JSON side of the round trip: a write overload turns a record into an object, and
 * records that hold lists call writeAll, which comes back to write for each element. Required
 * fields go straight into the initializer, while optional ones pass through put afterwards. The
 * result goes through JSON text and is parsed again, so a key spelled differently from the one the
 * reader expects would show up as a parse failure or a changed record.
 */
#include "support/record_json.h"

#include <QJsonArray>

namespace {

// Only an absent value is left out: a present but empty string is still inserted, so the reader
// can tell the two apart.
void put(QJsonObject &object, const char *key, const std::optional<QString> &value)
{
    if (value)
        object.insert(QLatin1String(key), *value);
}

// Tests presence, not the number, so a stored 0 is written as 0 and does not vanish.
void put(QJsonObject &object, const char *key, const std::optional<qint64> &value)
{
    if (value)
        object.insert(QLatin1String(key), *value);
}

// The name is qualified, so only overloads declared before this template are found; a new element
// type needs its write declared in the header. List order is kept, and an empty list gives an
// empty array under its key, not a missing key.
template<typename T>
QJsonArray writeAll(const QList<T> &items)
{
    QJsonArray array;
    for (const T &item : items)
        array.append(RecordJson::write(item));
    return array;
}

} // namespace

QJsonObject RecordJson::write(const PhoneModel &phone)
{
    return {{QStringLiteral("id"), phone.id()},
            {QStringLiteral("phone"), phone.phone()},
            {QStringLiteral("status"), phone.status()}};
}

// The creation date is the one field here that may be absent, so it is added after the fixed keys.
QJsonObject RecordJson::write(const CardModel &card)
{
    QJsonObject object{{QStringLiteral("id"), card.id()},
                       {QStringLiteral("card_number"), card.cardNumber()},
                       {QStringLiteral("status"), card.status()},
                       {QStringLiteral("frozen"), card.frozen()}};
    put(object, "create_date", card.createDate());
    return object;
}

// Phones and cards are nested as arrays of full objects, in list order. The three file counts are
// written even when zero; the fields from id_expiry on appear only when they hold a value.
QJsonObject RecordJson::write(const MemberModel &member)
{
    QJsonObject object{{QStringLiteral("id"), member.id()},
                       {QStringLiteral("national_id"), member.nationalId()},
                       {QStringLiteral("identity"), member.identity()},
                       {QStringLiteral("nationality"), member.nationality()},
                       {QStringLiteral("f_name"), member.fName()},
                       {QStringLiteral("s_name"), member.sName()},
                       {QStringLiteral("status"), member.status()},
                       {QStringLiteral("phones"), writeAll(member.phones())},
                       {QStringLiteral("cards"), writeAll(member.cards())},
                       {QStringLiteral("identity_files_count"), member.identityFilesCount()},
                       {QStringLiteral("membership_files_count"), member.membershipFilesCount()},
                       {QStringLiteral("installment_files_count"), member.installmentFilesCount()}};
    put(object, "id_expiry", member.idExpiry());
    put(object, "birth_date", member.birthDate());
    put(object, "group_id", member.groupId());
    put(object, "group_name", member.groupName());
    put(object, "group_name_ar", member.groupNameAr());
    put(object, "power", member.power());
    put(object, "member_status", member.memberStatus());
    put(object, "renewal_date", member.renewalDate());
    put(object, "gender", member.gender());
    put(object, "religion", member.religion());
    put(object, "address", member.address());
    put(object, "education", member.education());
    return object;
}

QJsonObject RecordJson::write(const AdminModel &admin)
{
    return {{QStringLiteral("id"), admin.id},
            {QStringLiteral("username"), admin.username},
            {QStringLiteral("f_name"), admin.fName},
            {QStringLiteral("s_name"), admin.sName},
            {QStringLiteral("is_super"), admin.isSuper},
            {QStringLiteral("permissions"), admin.permissions},
            {QStringLiteral("status"), admin.status}};
}

// The object carries no position of its own: a level's place in the hierarchy is its index in the
// array that writeAll builds.
QJsonObject RecordJson::write(const GroupHierarchyItem &level)
{
    return {{QStringLiteral("name"), level.name},
            {QStringLiteral("name_ar"), level.nameAr},
            {QStringLiteral("type"), level.type}};
}

// Unlike CardModel, this record writes no id.
QJsonObject RecordJson::write(const CardPrintItem &card)
{
    QJsonObject object{{QStringLiteral("card_number"), card.cardNumber},
                       {QStringLiteral("status"), card.status},
                       {QStringLiteral("frozen"), card.frozen}};
    put(object, "create_date", card.createDate);
    return object;
}

QJsonObject RecordJson::write(const CardPrintDataModel &data)
{
    QJsonObject object{{QStringLiteral("user_id"), data.userId},
                       {QStringLiteral("f_name"), data.fName},
                       {QStringLiteral("s_name"), data.sName},
                       {QStringLiteral("power"), data.power},
                       {QStringLiteral("group_hierarchy"), writeAll(data.groupHierarchy)},
                       {QStringLiteral("cards"), writeAll(data.cards)}};
    put(object, "renewal_date", data.renewalDate);
    return object;
}

// List comparison covers length and order, so two swapped cards make the records differ. A field
// added to the model belongs both here and in write; left out of both, its loss would go unnoticed
// by the round trip.
bool RecordJson::same(const CardPrintDataModel &a, const CardPrintDataModel &b)
{
    return a.userId == b.userId && a.fName == b.fName && a.sName == b.sName && a.power == b.power
        && a.renewalDate == b.renewalDate && a.groupHierarchy == b.groupHierarchy && a.cards == b.cards;
}
