// The admin record's strict reading and the permission rule.
#include "controllers/card_controller.h"
#include "core/network/api_client.h"
#include "core/utils/parse_error.h"
#include "data/models/admin_model.h"
#include "support/memory_store.h"

#include <QJsonDocument>
#include <QTest>

namespace {
// Text that does not parse gives a null document, whose object() is empty, so a typo in a test
// record reads as a record with no fields instead of failing here.
QJsonObject json(const char *text)
{
    return QJsonDocument::fromJson(text).object();
}
} // namespace

class TestAdminModel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void permissionRule_data()
    {
        QTest::addColumn<QString>("record"); // empty: no record at all
        QTest::addColumn<QStringList>("granted");

        // The order does not matter, as the check asks for containment. A key added here needs its
        // getter in the list of permissionRule() too, or it goes unchecked.
        const QStringList all{"cards_add", "cards_print", "cards_delete", "cards_disable", "cards_reactivate",
                              "members_photo"};
        QTest::newRow("super with empty map") << R"({"is_super": true, "permissions": {}})" << all;
        // The explicit false loses to is_super, so the flag overrides the map rather than filling
        // its gaps.
        QTest::newRow("super with everything false")
            << R"({"is_super": true, "permissions": {"cards_print": false}})" << all;
        QTest::newRow("print only") << R"({"is_super": false, "permissions": {"cards_print": true}})"
                                    << QStringList{"cards_print"};
        // A wrong kind inside the map withholds the permission without an error, while the same
        // number as is_super fails the whole record in wrongKindFailsTheWholeRecord().
        QTest::newRow("1 is not true") << R"({"permissions": {"cards_print": 1}})" << QStringList{};
        QTest::newRow("text true is not true") << R"({"permissions": {"cards_print": "true"}})" << QStringList{};
        QTest::newRow("null is not true") << R"({"permissions": {"cards_print": null}})" << QStringList{};
        QTest::newRow("absent map") << R"({"username": "x"})" << QStringList{};
        QTest::newRow("no record") << QString() << QStringList{};
    }

    void permissionRule()
    {
        QFETCH(QString, record);
        QFETCH(QStringList, granted);

        // The rule asks nothing of the server: a client that is never used.
        ApiClient api(std::make_shared<MemoryStore>());
        CardController cards(api);
        // The row without a record leaves setAdmin() uncalled, so it covers the controller before
        // an admin is set: nothing is granted.
        if (!record.isEmpty())
            cards.setAdmin(AdminModel::fromJson(json(record.toUtf8().constData())));
        const QList<QPair<QString, bool>> getters{
            {"cards_add", cards.canAddCard()},         {"cards_print", cards.canPrintCard()},
            {"cards_delete", cards.canDeleteCard()},   {"cards_disable", cards.canDisableCard()},
            {"cards_reactivate", cards.canReactivateCard()}, {"members_photo", cards.canEditPhoto()},
        };
        // Equality checks both directions: for "print only" canPrintCard() must be true and the
        // other five getters false. The first mismatch ends the row and names its key.
        for (const auto &[name, allowed] : getters)
            QVERIFY2(allowed == granted.contains(name), qPrintable(name));
    }

    void readsFieldsWithDefaults()
    {
        const AdminModel full = AdminModel::fromJson(json(
            R"({"id": 3, "username": "clerk", "f_name": "سارة", "s_name": "Haddad", "is_super": false,
                "permissions": {"cards_add": true}, "status": "suspended", "extra": [1]})"));
        QCOMPARE(full.id, 3);
        QCOMPARE(full.username, QStringLiteral("clerk"));
        QCOMPARE(full.fName, QStringLiteral("سارة"));
        QCOMPARE(full.status, QStringLiteral("suspended"));
        QVERIFY(full.permissions.value("cards_add").toBool());

        // Null counts as absent rather than as a wrong kind, so these fields fall back to their
        // defaults: 0, empty text or "active".
        const AdminModel empty = AdminModel::fromJson(json(R"({"id": null, "username": null, "status": null})"));
        QCOMPARE(empty.id, 0);
        QCOMPARE(empty.username, QString());
        QCOMPARE(empty.isSuper, false);
        QVERIFY(empty.permissions.isEmpty());
        QCOMPARE(empty.status, QStringLiteral("active"));
    }

    void wrongKindFailsTheWholeRecord_data()
    {
        QTest::addColumn<QString>("record");
        QTest::newRow("id as text") << R"({"id": "7"})";
        // JSON has one number type, so 7.5 passes as a number and needs a check for a whole value;
        // cutting it to 7 would name a different id.
        QTest::newRow("id with a fraction") << R"({"id": 7.5})";
        QTest::newRow("permissions as list") << R"({"permissions": ["cards_add"]})";
        QTest::newRow("is_super as number") << R"({"is_super": 1})";
        QTest::newRow("username as number") << R"({"username": 5})";
    }

    void wrongKindFailsTheWholeRecord()
    {
        QFETCH(QString, record);
        QVERIFY_THROWS_EXCEPTION(ParseError, AdminModel::fromJson(json(record.toUtf8().constData())));
    }
};

QTEST_GUILESS_MAIN(TestAdminModel)
#include "test_admin_model.moc"
