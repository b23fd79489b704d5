#include "data/models/card_print_data_model.h"

#include "core/utils/iso_date.h"
#include "core/utils/json_reader.h"

namespace {

// Converts the whole array before the caller parses its first element. The callers pass the
// enclosing record's name, so an element that is no object is reported under "print_data", while a
// bad field inside one belongs to "group_hierarchy" or "cards".
QList<QJsonObject> objectsOf(const JsonReader &reader, const QString &key, const QString &recordName)
{
    QList<QJsonObject> objects;
    const QJsonArray array = reader.array(key);
    objects.reserve(array.size());
    for (const auto &element : array)
        objects.append(JsonReader::requireObject(element, recordName));
    return objects;
}

} // namespace

GroupHierarchyItem GroupHierarchyItem::fromJson(const QJsonObject &object)
{
    // The id is read and dropped: the read still checks the kind of a value the item doesn't keep.
    const JsonReader reader(object, QStringLiteral("group_hierarchy"));
    (void)reader.integer(QStringLiteral("id"));
    GroupHierarchyItem item;
    item.name = reader.text(QStringLiteral("name"));
    item.nameAr = reader.text(QStringLiteral("name_ar"));
    item.type = reader.text(QStringLiteral("type"));
    return item;
}

CardPrintItem CardPrintItem::fromJson(const QJsonObject &object)
{
    const JsonReader reader(object, QStringLiteral("cards"));
    (void)reader.integer(QStringLiteral("id"));
    CardPrintItem item;
    item.cardNumber = reader.text(QStringLiteral("card_number"));
    // The fallback is the item's own initial status, so that default is defined in one place, the
    // member's initialiser.
    item.status = reader.text(QStringLiteral("status"), item.status);
    item.frozen = reader.boolean(QStringLiteral("frozen"));
    item.createDate = reader.optionalText(QStringLiteral("create_date"));
    return item;
}

CardPrintDataModel CardPrintDataModel::fromJson(const QJsonObject &object)
{
    const QString recordName = QStringLiteral("print_data");
    const JsonReader reader(object, recordName);
    CardPrintDataModel model;
    model.userId = reader.integer(QStringLiteral("user_id"));
    model.fName = reader.text(QStringLiteral("f_name"));
    model.sName = reader.text(QStringLiteral("s_name"));
    (void)reader.text(QStringLiteral("national_id"));
    model.power = reader.integer(QStringLiteral("power"));
    model.renewalDate = reader.optionalText(QStringLiteral("renewal_date"));
    // append keeps the server's order, which matters later: the first level of a type supplies the
    // group name.
    for (const QJsonObject &level : objectsOf(reader, QStringLiteral("group_hierarchy"), recordName))
        model.groupHierarchy.append(GroupHierarchyItem::fromJson(level));
    for (const QJsonObject &card : objectsOf(reader, QStringLiteral("cards"), recordName))
        model.cards.append(CardPrintItem::fromJson(card));
    (void)reader.integer(QStringLiteral("cards_total"));
    (void)reader.optionalText(QStringLiteral("photo_path"));
    (void)reader.optionalText(QStringLiteral("thumbnail_path"));
    return model;
}

// The first level whose type equals `kind` wins, and later ones of that type are ignored. Every
// language other than "ar" gets `name`. Null means there is no such level; a level with an empty
// name returns an empty text instead.
std::optional<QString> CardPrintDataModel::_getGroupName(const QString &kind, const QString &lang) const
{
    for (const GroupHierarchyItem &level : groupHierarchy) {
        if (level.type == kind)
            return lang == QLatin1String("ar") ? level.nameAr : level.name;
    }
    return std::nullopt;
}

std::optional<QString> CardPrintDataModel::defaultGroupName(const QString &lang) const
{
    return _getGroupName(QStringLiteral("default"), lang);
}

std::optional<QString> CardPrintDataModel::categoryGroupName(const QString &lang) const
{
    return _getGroupName(QStringLiteral("category"), lang);
}

std::optional<QString> CardPrintDataModel::membershipGroupName(const QString &lang) const
{
    return _getGroupName(QStringLiteral("membership"), lang);
}

QString CardPrintDataModel::buildGroupId(const QString &lang, bool showCategory, bool showDefault,
                                         bool showMembership, bool showPower) const
{
    // The groups go in as default, category, membership, but the flags as category, default,
    // membership. All are of the same types, so the compiler would not notice a swap.
    return CardTexts::composeGroupId(defaultGroupName(lang), categoryGroupName(lang),
                                     membershipGroupName(lang), power, showCategory, showDefault,
                                     showMembership, showPower);
}

// Both languages are resolved here, so the getters can switch language later without the model.
// The surname field, the user id and the card list are not carried over.
CardPrintData CardPrintData::fromModel(const CardPrintDataModel &model, const QByteArray &photo)
{
    const QString en = QStringLiteral("en");
    const QString ar = QStringLiteral("ar");
    CardPrintData data;
    data.fName = model.fName;
    data.renewalDate = model.renewalDate;
    data.power = model.power;
    data.defaultGroupEn = model.defaultGroupName(en);
    data.defaultGroupAr = model.defaultGroupName(ar);
    data.categoryGroupEn = model.categoryGroupName(en);
    data.categoryGroupAr = model.categoryGroupName(ar);
    data.membershipGroupEn = model.membershipGroupName(en);
    data.membershipGroupAr = model.membershipGroupName(ar);
    data.photoBytes = photo;
    return data;
}

std::optional<QString> CardPrintData::getDefaultGroup(const QString &lang) const
{
    return lang == QLatin1String("ar") ? defaultGroupAr : defaultGroupEn;
}

std::optional<QString> CardPrintData::getCategoryGroup(const QString &lang) const
{
    return lang == QLatin1String("ar") ? categoryGroupAr : categoryGroupEn;
}

std::optional<QString> CardPrintData::getMembershipGroup(const QString &lang) const
{
    return lang == QLatin1String("ar") ? membershipGroupAr : membershipGroupEn;
}

// Parts appear in the fixed order default, category, membership, power, whatever the order of the
// flags. A part that is switched off or null leaves no stray dash: default "A", no category and
// power 7 give "ID:A-07".
QString CardTexts::composeGroupId(const std::optional<QString> &defaultGroup,
                                  const std::optional<QString> &categoryGroup,
                                  const std::optional<QString> &membershipGroup, qint64 power,
                                  bool showCategory, bool showDefault, bool showMembership, bool showPower)
{
    QStringList parts;
    if (showDefault && defaultGroup)
        parts.append(*defaultGroup);
    if (showCategory && categoryGroup)
        parts.append(*categoryGroup);
    if (showMembership && membershipGroup)
        parts.append(*membershipGroup);
    // Power 0 counts as none. Padding only widens short numbers: 7 becomes "07", 120 stays "120".
    if (showPower && power != 0)
        parts.append(QString::number(power).rightJustified(2, QLatin1Char('0')));
    // Without this the line would be a bare "ID:".
    if (parts.isEmpty())
        return {};
    return QStringLiteral("ID:") + parts.join(QLatin1Char('-'));
}

QString CardTexts::renewalLine(const std::optional<QString> &renewalDate)
{
    if (!renewalDate)
        return {};
    // A date that cannot be parsed gives an empty line, just like a missing one, so callers can't
    // tell the two apart.
    const std::optional<QDateTime> when = parseIsoDateTime(*renewalDate);
    if (!when)
        return {};
    // A zoned value counts by its UTC date, a value without zone by the date as written.
    const QDate date = when->timeSpec() == Qt::LocalTime ? when->date() : when->toUTC().date();
    // Near midnight the zone can change the month: 2026-03-01 01:00 at +03:00 is 2026-02-28 22:00
    // in UTC and prints "Valid till : 02 / 2026".
    return QStringLiteral("Valid till : %1 / %2")
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.year());
}
