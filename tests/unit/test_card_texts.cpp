// The print data records and the two texts composed from them: the membership number (both
// builders, both languages) and the renewal line.
#include "controllers/print_settings_controller.h"
#include "core/utils/parse_error.h"
#include "data/models/card_print_data_model.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

namespace {

// Callers pass a JSON object text. Broken JSON stops at the assertion, and a text that parses to
// an array would come back as an empty object, because QJsonDocument::object() does not convert
// one into the other.
QJsonObject object(const QByteArray &json)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    Q_ASSERT(error.error == QJsonParseError::NoError);
    return document.object();
}

// The levels stand out of print order on purpose: Gold comes first here, yet the expected number
// is Main-Men-Gold, so a builder has to pick levels by type and not by position. The "team" level
// appears in no expected text. Keep this a bare array, since printDataCarriesBothLanguages()
// splices it into a larger JSON text.
const QByteArray kFullHierarchy = R"([
    {"id": 3, "name": "Gold", "name_ar": "ذهبي", "type": "membership"},
    {"id": 1, "name": "Main", "name_ar": "رئيسي", "type": "default"},
    {"id": 9, "name": "Team", "name_ar": "فريق", "type": "team"},
    {"id": 2, "name": "Men", "name_ar": "رجال", "type": "category"}])";

} // namespace

// Qt Test runs the private slots as tests. A slot whose name ends in _data fills the table for the
// slot of the same name without that ending, which then runs once per row.
class TestCardTexts : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void membershipNumber_data()
    {
        QTest::addColumn<QByteArray>("hierarchy");
        QTest::addColumn<int>("power");
        QTest::addColumn<QString>("lang");
        // The test looks for letters with contains(), so their order in this text does not matter:
        // "dmp" switches the category off and leaves the rest on.
        QTest::addColumn<QString>("switches"); // d c m p: on when the letter is there
        QTest::addColumn<QString>("expected");

        const QByteArray noCategory = R"([{"name": "Main", "name_ar": "رئيسي", "type": "default"},
                                          {"name": "Gold", "name_ar": "ذهبي", "type": "membership"}])";
        const QByteArray twoMemberships = R"([{"name": "Gold", "name_ar": "ذهبي", "type": "membership"},
                                              {"name": "Silver", "name_ar": "فضي", "type": "membership"},
                                              {"name": "Main", "type": "default"}])";
        // Men and Gold have no "name_ar", and the default level has an Arabic name but an empty
        // English one. One list thus serves the empty-name row in English and the missing-name row
        // in Arabic.
        const QByteArray emptyDefault = R"([{"name": "", "name_ar": "رئيسي", "type": "default"},
                                            {"name": "Men", "type": "category"},
                                            {"name": "Gold", "type": "membership"}])";

        // The parts come as default, category, membership and power, joined by hyphens after
        // "ID:". Power 5 is padded to two digits, which gives "05".
        QTest::newRow("all on, en") << kFullHierarchy << 5 << "en" << "dcmp" << "ID:Main-Men-Gold-05";
        QTest::newRow("category off") << kFullHierarchy << 5 << "en" << "dmp" << "ID:Main-Gold-05";
        QTest::newRow("all on, ar") << kFullHierarchy << 5 << "ar" << "dcmp" << "ID:رئيسي-رجال-ذهبي-05";
        QTest::newRow("category off, ar") << kFullHierarchy << 5 << "ar" << "dmp" << "ID:رئيسي-ذهبي-05";
        QTest::newRow("other lang reads english") << kFullHierarchy << 5 << "fr" << "dcmp" << "ID:Main-Men-Gold-05";
        // Power 0 counts as no power: its switch is on, but neither "00" nor a trailing hyphen is
        // expected.
        QTest::newRow("no category, power 0") << noCategory << 0 << "en" << "dcmp" << "ID:Main-Gold";
        QTest::newRow("all switches off") << kFullHierarchy << 5 << "en" << "" << "";
        // With no parts to show the result is an empty text, without the bare "ID:" prefix.
        QTest::newRow("nothing at all") << QByteArray("[]") << 0 << "en" << "dcmp" << "";
        QTest::newRow("first membership wins") << twoMemberships << 0 << "en" << "dcmp" << "ID:Main-Gold";
        // A level that exists with an empty name still takes its place, so the join gives "ID:" +
        // "" + "-Men-Gold-05". A level that does not exist, as in the "no category" row, leaves no
        // hyphen.
        QTest::newRow("empty name stays a component") << emptyDefault << 5 << "en" << "dcmp" << "ID:-Men-Gold-05";
        // Men and Gold are present but have no Arabic name, so they join as two empty parts: the
        // default name, "", "" and "05" are held together by three hyphens. There is no fallback
        // to the English name.
        QTest::newRow("arabic name missing is empty") << emptyDefault << 5 << "ar" << "dcmp" << "ID:رئيسي---05";
        QTest::newRow("power only") << kFullHierarchy << 7 << "en" << "p" << "ID:07";
        QTest::newRow("power 12") << QByteArray("[]") << 12 << "en" << "dcmp" << "ID:12";
        // Two digits is a minimum width and not a limit, so 123 is printed whole.
        QTest::newRow("power 123") << QByteArray("[]") << 123 << "ar" << "dcmp" << "ID:123";
        QTest::newRow("power off") << kFullHierarchy << 5 << "en" << "dcm" << "ID:Main-Men-Gold";
    }

    void membershipNumber()
    {
        QFETCH(QByteArray, hierarchy);
        QFETCH(int, power);
        QFETCH(QString, lang);
        QFETCH(QString, switches);
        QFETCH(QString, expected);

        QJsonObject json;
        json.insert("power", power);
        json.insert("group_hierarchy", QJsonDocument::fromJson(hierarchy).array());
        const CardPrintDataModel model = CardPrintDataModel::fromJson(json);
        // The builders take the switches as category, default, membership, power, which is not the
        // order of the printed parts. All four are plain bools, so a swapped pair would compile;
        // the "category off" rows would show it.
        const bool d = switches.contains('d'), c = switches.contains('c'), m = switches.contains('m'),
                   p = switches.contains('p');

        // The on-screen number and the printed one come from two records but must agree.
        QCOMPARE(model.buildGroupId(lang, c, d, m, p), expected);
        const CardPrintData data = CardPrintData::fromModel(model, QByteArray("x"));
        QCOMPARE(PrintSettingsController::_buildGroupId(data, lang, c, d, m, p), expected);
    }

    void renewalLine_data()
    {
        // A QVariant lets one column hold both an absent date and an empty text, which a plain
        // QString column would show less clearly.
        QTest::addColumn<QVariant>("date"); // invalid QVariant: absent
        QTest::addColumn<QString>("expected");
        QTest::newRow("date") << QVariant("2026-05-31") << "Valid till : 05 / 2026";
        QTest::newRow("date-time without zone") << QVariant("2026-12-01T10:00:00") << "Valid till : 12 / 2026";
        QTest::newRow("basic form") << QVariant("20260301") << "Valid till : 03 / 2026";
        // 23:30 at two hours behind UTC is 01:30 UTC on 1 January 2027, so both the month and the
        // year move on.
        QTest::newRow("zone moves to next year in UTC") << QVariant("2026-12-31T23:30:00-02:00")
                                                        << "Valid till : 01 / 2027";
        // 00:30 at two hours ahead of UTC is 22:30 UTC on 31 December 2025, so the month moves
        // back.
        QTest::newRow("zone moves to previous month") << QVariant("2026-01-01T00:30:00+02:00")
                                                      << "Valid till : 12 / 2025";
        QTest::newRow("Z") << QVariant("2026-07-15T12:00:00Z") << "Valid till : 07 / 2026";
        // The year is printed as a plain number, without padding to four digits: 0987 becomes 987.
        QTest::newRow("short year") << QVariant("0987-03-01") << "Valid till : 03 / 987";
        QTest::newRow("day first is no ISO date") << QVariant("31/05/2026") << "";
        QTest::newRow("empty text") << QVariant("") << "";
        QTest::newRow("absent") << QVariant() << "";
    }

    void renewalLine()
    {
        QFETCH(QVariant, date);
        QFETCH(QString, expected);
        // Only the invalid QVariant becomes nullopt. The "empty text" row passes an optional that
        // holds "", so both kinds of missing date reach the builder.
        const std::optional<QString> renewal = date.isValid() ? std::optional(date.toString()) : std::nullopt;
        QCOMPARE(PrintSettingsController::_buildRenewalDate(renewal), expected);
    }

    void parsePrintData()
    {
        // The text also holds an explicit null for photo_path and an unknown key "extra"; neither
        // may make the parse fail.
        const CardPrintDataModel model = CardPrintDataModel::fromJson(object(R"({
            "user_id": 42, "f_name": "Zafir", "s_name": "Ahmed Qandil", "national_id": "29001011234567",
            "power": 5, "renewal_date": "2026-05-31", "cards_total": 2, "photo_path": null,
            "thumbnail_path": "/t.jpg", "extra": {"ignored": true},
            "group_hierarchy": [{"id": 1, "name": "Main", "name_ar": "رئيسي", "type": "default"}],
            "cards": [{"id": 1, "card_number": "12**56", "status": "disabled", "frozen": true,
                       "create_date": "2024-01-02T03:04:05Z"},
                      {"card_number": "999"}]})"));
        QCOMPARE(model.userId, 42);
        QCOMPARE(model.fName, QStringLiteral("Zafir"));
        QCOMPARE(model.sName, QStringLiteral("Ahmed Qandil"));
        QCOMPARE(model.power, 5);
        QCOMPARE(model.renewalDate, std::optional<QString>("2026-05-31"));
        QCOMPARE(model.groupHierarchy.size(), 1);
        QCOMPARE(model.defaultGroupName("ar"), std::optional<QString>("رئيسي"));
        // A level that is not in the list gives nullopt and not an empty text, which is how the
        // builders can tell it from a level with an empty name.
        QCOMPARE(model.categoryGroupName("en"), std::nullopt);
        QCOMPARE(model.cards.size(), 2);
        QCOMPARE(model.cards[0].cardNumber, QStringLiteral("12**56"));
        QCOMPARE(model.cards[0].status, QStringLiteral("disabled"));
        QCOMPARE(model.cards[0].frozen, true);
        QCOMPARE(model.cards[0].createDate, std::optional<QString>("2024-01-02T03:04:05Z"));
        // The second card has nothing but a number, so these three checks fix the defaults: status
        // "active", not frozen, no creation date.
        QCOMPARE(model.cards[1].status, QStringLiteral("active"));
        QCOMPARE(model.cards[1].frozen, false);
        QCOMPARE(model.cards[1].createDate, std::nullopt);

        // No key is required: an empty object parses to zeros, empty lists and absent values.
        const CardPrintDataModel empty = CardPrintDataModel::fromJson({});
        QCOMPARE(empty.userId, 0);
        QVERIFY(empty.cards.isEmpty());
        QVERIFY(empty.groupHierarchy.isEmpty());
        QCOMPARE(empty.renewalDate, std::nullopt);
    }

    void parseFailsAsAWhole_data()
    {
        // Each row has one value of the wrong JSON kind. A missing key falls back to a default,
        // but a wrong kind must throw, even deep inside a card or a level.
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("power as text") << QByteArray(R"({"power": "5"})");
        // A fraction is refused and not rounded, because the field is a whole number.
        QTest::newRow("power fractional") << QByteArray(R"({"power": 5.5})");
        QTest::newRow("user id as text") << QByteArray(R"({"user_id": "7"})");
        QTest::newRow("national id as number") << QByteArray(R"({"national_id": 290})");
        QTest::newRow("cards total as text") << QByteArray(R"({"cards_total": "2"})");
        QTest::newRow("photo path as number") << QByteArray(R"({"photo_path": 1})");
        QTest::newRow("cards not a list") << QByteArray(R"({"cards": {}})");
        QTest::newRow("card not an object") << QByteArray(R"({"cards": ["123"]})");
        QTest::newRow("frozen as number") << QByteArray(R"({"cards": [{"frozen": 1}]})");
        QTest::newRow("card number as number") << QByteArray(R"({"cards": [{"card_number": 123}]})");
        QTest::newRow("card id as text") << QByteArray(R"({"cards": [{"id": "1"}]})");
        QTest::newRow("level name as number") << QByteArray(R"({"group_hierarchy": [{"name": 1}]})");
        QTest::newRow("level id fractional") << QByteArray(R"({"group_hierarchy": [{"id": 1.5}]})");
        QTest::newRow("level not an object") << QByteArray(R"({"group_hierarchy": [null]})");
    }

    void parseFailsAsAWhole()
    {
        QFETCH(QByteArray, json);
        // The macro passes when ParseError or a type derived from it is thrown. The cast to void
        // drops the result, which is of no use here.
        QVERIFY_THROWS_EXCEPTION(ParseError, (void)CardPrintDataModel::fromJson(object(json)));
    }

    void printDataCarriesBothLanguages()
    {
        // The raw text stops right after "group_hierarchy": so that the array constant can follow,
        // and the "}" added at the end closes the outer object.
        const CardPrintDataModel model = CardPrintDataModel::fromJson(
            object(R"({"f_name": "Zafir", "power": 3, "renewal_date": "2026-05-31", "group_hierarchy": )"
                   + kFullHierarchy + "}"));
        const CardPrintData data = CardPrintData::fromModel(model, QByteArray("photo"));
        QCOMPARE(data.fName, QStringLiteral("Zafir"));
        QCOMPARE(data.power, 3);
        QCOMPARE(data.renewalDate, model.renewalDate);
        // The language is chosen when the group is read and not in fromModel(), so one record can
        // serve a card in either language.
        QCOMPARE(data.getDefaultGroup("en"), std::optional<QString>("Main"));
        QCOMPARE(data.getDefaultGroup("ar"), std::optional<QString>("رئيسي"));
        QCOMPARE(data.getCategoryGroup("ar"), std::optional<QString>("رجال"));
        QCOMPARE(data.getMembershipGroup("en"), std::optional<QString>("Gold"));
        QCOMPARE(data.photoBytes, QByteArray("photo"));
    }
};

QTEST_GUILESS_MAIN(TestCardTexts)
#include "test_card_texts.moc"
