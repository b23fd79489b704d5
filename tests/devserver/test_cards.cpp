// Card listing, adding, deleting, disabling, reactivating and print data, with the permission
// refusals and error bodies, against the real server.
#include "devserver_http.h"

#include <QTest>

namespace {

// Builds the complete detail object of a 403, so permissions() can compare it in one step: a
// missing key, a changed value or an additional key each make that comparison fail.
QJsonObject permissionDenied(const char *required)
{
    return QJsonObject{{"error", "permission_denied"}, {"required", required}};
}

} // namespace

// The slots share one server and its data, and nothing resets it between them. Qt Test runs them
// in declaration order, so what one slot leaves behind is the next one's starting point. Member 1
// must keep exactly two cards, the first active and the second disabled, because several slots use
// that pair to prove that a refused request changed nothing.
class TestCards : public QObject {
    Q_OBJECT

private slots:
    // Started once for the whole class. If it fails here, Qt Test skips the remaining slots, so
    // they need no check of their own that the server is up.
    void initTestCase() { QVERIFY(m_server.start()); }

    // Lists as the printer account and expects shortened numbers, although printData() gets the
    // full ones with the same account. The difference lies in the route, not in the user's rights.
    void listMasksNumbers()
    {
        DevServerHttp http(m_server);
        QVERIFY(http.loginAs("printer", "printer123"));
        const HttpReply reply = http.get("/cards?user_id=1&size=200");
        QCOMPARE(reply.status, 200);
        const QJsonArray items = reply.object().value("items").toArray();
        QCOMPARE(items.size(), 2);
        QStringList numbers;
        for (const QJsonValue &item : items) {
            const QJsonObject card = item.toObject();
            // QJsonValue has one numeric type, so isDouble() is the test for any JSON number,
            // whole ids included. It rejects an id sent as text.
            QVERIFY(card.value("id").isDouble());
            QVERIFY(card.value("frozen").isBool());
            QVERIFY(card.value("status").isString());
            QVERIFY(card.value("create_date").isString());
            numbers << card.value("card_number").toString();
        }
        // The first four and last two digits stay and the middle becomes four asterisks:
        // 4100123456 turns into 4100****56. The list comparison also fixes the order of the cards.
        QCOMPARE(numbers, (QStringList{"4100****56", "4100****54"}));

        // A well-formed id that belongs to nobody is 404, while an id that is not a number, or is
        // left out, is 422. An empty list with 200 would be wrong in all three cases.
        QCOMPARE(http.get("/cards?user_id=999999").status, 404);
        QCOMPARE(http.get("/cards?user_id=abc").status, 422);
        QCOMPARE(http.get("/cards").status, 422);
    }

    // Leaves its card with member 5 for the rest of the run. The later slots tolerate that:
    // printData() looks only at the groups of member 5.
    void addCard()
    {
        DevServerHttp http(m_server);
        QVERIFY(http.loginAs("clerk", "clerk123"));
        const HttpReply added = http.postJson("/cards", {{"user_id", 5}, {"card_number", "8800112233"}});
        QCOMPARE(added.status, 201);
        QCOMPARE(added.object().value("card_number").toString(), QStringLiteral("8800112233"));
        const QJsonArray cards = http.get("/cards?user_id=5&size=200").object().value("items").toArray();
        // Exactly one card means member 5 had none before, so index 0 below is the new card and
        // not an older one.
        QCOMPARE(cards.size(), 1);
        QCOMPARE(cards[0].toObject().value("status").toString(), QStringLiteral("active"));
        QCOMPARE(cards[0].toObject().value("frozen").toBool(), false);

        // The same number again, for any member: 409 with an Arabic text, nothing added.
        const HttpReply duplicate = http.postJson("/cards", {{"user_id", 1}, {"card_number", "8800112233"}});
        QCOMPARE(duplicate.status, 409);
        QVERIFY(duplicate.detail().toString().contains("مسجل"));
        QCOMPARE(http.get("/cards?user_id=1").object().value("items").toArray().size(), 2);
    }

    // Each row pairs a raw body with the fields the server must complain about, in the order it
    // must report them. The bodies are bytes rather than QJsonObject because some of them are not
    // valid JSON objects at all.
    void addCardRefusesMalformedBodies_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QStringList>("problemFields");
        // When the body cannot be read as an object there is no field to blame, so the problem is
        // reported against the body as a whole. The list in the next row is valid JSON and still
        // ends up here.
        QTest::newRow("not JSON") << QByteArray("user_id=1") << QStringList{"body"};
        QTest::newRow("a list") << QByteArray("[1, \"123456\"]") << QStringList{"body"};
        QTest::newRow("empty object") << QByteArray("{}") << QStringList{"user_id", "card_number"};
        // The types are strict: "1" is not accepted for a number, nor 123456 for a text further
        // down. The card number in this row has six digits and draws no complaint, which sets it
        // against the five digits of the "too short" row.
        QTest::newRow("id as text") << QByteArray(R"({"user_id": "1", "card_number": "123456"})")
                                    << QStringList{"user_id"};
        QTest::newRow("id with fraction") << QByteArray(R"({"user_id": 1.5, "card_number": "123456"})")
                                          << QStringList{"user_id"};
        QTest::newRow("number as number") << QByteArray(R"({"user_id": 1, "card_number": 123456})")
                                          << QStringList{"card_number"};
        QTest::newRow("too short") << QByteArray(R"({"user_id": 1, "card_number": "12345"})")
                                   << QStringList{"card_number"};
        QTest::newRow("letters") << QByteArray(R"({"user_id": 1, "card_number": "12345a7"})")
                                 << QStringList{"card_number"};
        // \x27 is a single quote. The escape ends at the closing parenthesis, since that is no
        // hexadecimal digit; a digit or a letter from a to f placed right after it would be read
        // as part of the escape.
        QTest::newRow("SQL in the number") << QByteArray("{\"user_id\": 1, \"card_number\": \"1\x27); DROP TABLE cards;--\"}")
                                           << QStringList{"card_number"};
    }

    void addCardRefusesMalformedBodies()
    {
        QFETCH(QByteArray, body);
        QFETCH(QStringList, problemFields);
        DevServerHttp http(m_server);
        QVERIFY(http.loginAs("admin", "admin123"));
        // Sent unparsed with a JSON content type, so that the refusal comes from the content of
        // the body and not from its declared type.
        const HttpReply reply = http.postRaw("/cards", body, "application/json");
        QCOMPARE(reply.status, 422);
        const QJsonArray problems = reply.detail().toArray();
        QStringList fields;
        for (const QJsonValue &problem : problems) {
            QVERIFY(problem.toObject().value("msg").isString());
            // loc is a path to the offending value, and its last element is the field name, or
            // "body" when the whole body is at fault.
            fields << problem.toObject().value("loc").toArray().last().toString();
        }
        // Compares the complete list, so a surplus complaint fails as well: "id as text" must
        // report user_id alone, without also objecting to the valid card number.
        QCOMPARE(fields, problemFields);
        QCOMPARE(http.get("/cards?user_id=1").object().value("items").toArray().size(), 2);
    }

    // The card number is well formed and not in use, which leaves the missing member as the only
    // reason for a refusal: 404, not 422.
    void addCardForUnknownMember()
    {
        DevServerHttp http(m_server);
        QVERIFY(http.loginAs("admin", "admin123"));
        const HttpReply reply = http.postJson("/cards", {{"user_id", 999999}, {"card_number", "5566778899"}});
        QCOMPARE(reply.status, 404);
        QCOMPARE(reply.detail().toString(), QStringLiteral("العضو غير موجود"));
    }

    // The actions are aimed at cards they would visibly change: card 1 is active and would become
    // disabled, card 2 is disabled and would become active. An action that ran despite its 403
    // therefore shows up in the check at the end of permissions().
    void permissions_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("required");
        QTest::newRow("printer adds") << "printer" << "POST" << "/cards" << QByteArray("cards_add");
        QTest::newRow("printer disables") << "printer" << "PUT" << "/cards/1/disable" << QByteArray("cards_disable");
        QTest::newRow("printer reactivates") << "printer" << "PUT" << "/cards/2/reactivate"
                                             << QByteArray("cards_reactivate");
        QTest::newRow("printer deletes") << "printer" << "DELETE" << "/cards/1" << QByteArray("cards_delete");
        QTest::newRow("clerk deletes") << "clerk" << "DELETE" << "/cards/1" << QByteArray("cards_delete");
        QTest::newRow("clerk prints") << "clerk" << "GET" << "/cards/print/1" << QByteArray("cards_print");
        // The right is checked before the card is looked up: no hint whether it exists.
        QTest::newRow("clerk deletes unknown") << "clerk" << "DELETE" << "/cards/999999" << QByteArray("cards_delete");
    }

    void permissions()
    {
        QFETCH(QString, user);
        QFETCH(QString, method);
        QFETCH(QString, path);
        QFETCH(QByteArray, required);
        DevServerHttp http(m_server);
        // Relies on the passwords being the user name followed by 123, as in printer123. A row for
        // an account with another password would fail here, before the request under test.
        QVERIFY(http.loginAs(user, user + "123"));
        HttpReply reply;
        // The POST body is valid, so only the missing right can stop it. Methods other than POST,
        // PUT and DELETE fall through to GET.
        if (method == "POST")
            reply = http.postJson(path, {{"user_id", 1}, {"card_number", "1234567890"}});
        else if (method == "PUT")
            reply = http.put(path);
        else if (method == "DELETE")
            reply = http.del(path);
        else
            reply = http.get(path);
        QCOMPARE(reply.status, 403);
        QCOMPARE(reply.detail().toObject(), permissionDenied(required.constData()));
        // A second client with its own login reads the state back, independent of the rights of
        // the user who was just refused.
        DevServerHttp admin(m_server);
        QVERIFY(admin.loginAs("admin", "admin123"));
        const QJsonArray cards = admin.get("/cards?user_id=1").object().value("items").toArray();
        QCOMPARE(cards.size(), 2);
        QCOMPARE(cards[0].toObject().value("status").toString(), QStringLiteral("active"));
        QCOMPARE(cards[1].toObject().value("status").toString(), QStringLiteral("disabled"));
    }

    // Switches the card off and on again, so that member 2 is back to one active card when
    // deleteCard() starts.
    void disableAndReactivate()
    {
        DevServerHttp http(m_server);
        QVERIFY(http.loginAs("clerk", "clerk123"));
        // Card 3 is Daniel Weber's only card, active.
        const HttpReply disabled = http.put("/cards/3/disable");
        QCOMPARE(disabled.status, 200);
        QCOMPARE(disabled.object().value("status").toString(), QStringLiteral("disabled"));
        // Read back through the listing, because the reply to the PUT alone would not prove that
        // the new status was stored.
        QCOMPARE(http.get("/cards?user_id=2").object().value("items")[0].toObject().value("status").toString(),
                 QStringLiteral("disabled"));
        QCOMPARE(http.put("/cards/3/disable").status, 200); // already disabled: nothing to do
        const HttpReply reactivated = http.put("/cards/3/reactivate");
        QCOMPARE(reactivated.status, 200);
        QCOMPARE(http.get("/cards?user_id=2").object().value("items")[0].toObject().value("status").toString(),
                 QStringLiteral("active"));
        for (const char *path : {"/cards/999999/disable", "/cards/999999/reactivate"}) {
            const HttpReply unknown = http.put(path);
            QCOMPARE(unknown.status, 404);
            QCOMPARE(unknown.detail().toString(), QStringLiteral("الكرت غير موجود"));
        }
    }

    // Adds a card of its own to delete, so the cards other slots count on stay untouched. The
    // final POST reuses the freed number and succeeds, which leaves member 2 with two cards from
    // here on.
    void deleteCard()
    {
        DevServerHttp http(m_server);
        QVERIFY(http.loginAs("admin", "admin123"));
        const HttpReply added = http.postJson("/cards", {{"user_id", 2}, {"card_number", "7711223344"}});
        QCOMPARE(added.status, 201);
        // The id is assigned by the server and has to be taken from the reply. toInt() gives 0 if
        // it is missing, and the DELETE below would then not hit the new card.
        const int id = added.object().value("id").toInt();
        QCOMPARE(http.get("/cards?user_id=2").object().value("items").toArray().size(), 2);
        QCOMPARE(http.del(QStringLiteral("/cards/%1").arg(id)).status, 200);
        QCOMPARE(http.get("/cards?user_id=2").object().value("items").toArray().size(), 1);
        const HttpReply again = http.del(QStringLiteral("/cards/%1").arg(id));
        QCOMPARE(again.status, 404);
        QCOMPARE(again.detail().toString(), QStringLiteral("الكرت غير موجود"));
        // The number is free again.
        QCOMPARE(http.postJson("/cards", {{"user_id", 2}, {"card_number", "7711223344"}}).status, 201);
    }

    // The number in this path is a member's id, not a card's: /cards/print/4 answers with user_id
    // 4. In /cards/1/disable the same position holds a card id.
    void printData()
    {
        DevServerHttp http(m_server);
        QVERIFY(http.loginAs("printer", "printer123"));
        const HttpReply reply = http.get("/cards/print/1");
        QCOMPARE(reply.status, 200);
        const QJsonObject data = reply.object();
        QCOMPARE(data.value("user_id").toInt(), 1);
        QCOMPARE(data.value("f_name").toString(), QStringLiteral("محمد"));
        QCOMPARE(data.value("s_name").toString(), QStringLiteral("أحمد محمود السيد"));
        QCOMPARE(data.value("power").toInt(), 5);
        QCOMPARE(data.value("renewal_date").toString(), QStringLiteral("2026-05-31"));
        QVERIFY(data.value("national_id").isString());
        QVERIFY(data.value("photo_path").isString());
        QCOMPARE(data.value("cards_total").toInt(), 2);
        const QJsonArray levels = data.value("group_hierarchy").toArray();
        // Checked before the loop, which reads three levels by fixed index.
        QCOMPARE(levels.size(), 3);
        // From the outermost group to the innermost, each as type, name and Arabic name. The order
        // is part of what is tested.
        const QStringList expected[] = {{"default", "Main", "الرئيسي"}, {"category", "Men", "رجال"},
                                        {"membership", "Gold", "ذهبية"}};
        for (int i = 0; i < 3; ++i) {
            const QJsonObject level = levels[i].toObject();
            QVERIFY(level.value("id").isDouble());
            QCOMPARE((QStringList{level.value("type").toString(), level.value("name").toString(),
                                  level.value("name_ar").toString()}),
                     expected[i]);
        }
        QStringList numbers;
        for (const QJsonValue &card : data.value("cards").toArray()) {
            QVERIFY(card.toObject().value("create_date").isString());
            numbers << card.toObject().value("card_number").toString();
        }
        // Unmasked here, unlike in the listing: the print data carries the full numbers.
        QCOMPARE(numbers, (QStringList{"4100123456", "4100987654"}));

        // A member without a group or cards still has print data, just with less in it.
        const QJsonObject bare = http.get("/cards/print/4").object();
        QCOMPARE(bare.value("user_id").toInt(), 4);
        // isNull() is true only for an explicit JSON null. A key that is left out gives an
        // undefined value and fails this check, so photo_path must be present even for a member
        // without a photo.
        QVERIFY(bare.value("photo_path").isNull());
        QCOMPARE(http.get("/cards/print/5").object().value("group_hierarchy").toArray().size(), 0);

        const HttpReply unknown = http.get("/cards/print/999999");
        QCOMPARE(unknown.status, 404);
        QCOMPARE(unknown.detail().toString(), QStringLiteral("العضو غير موجود"));
    }

    void unknownPathsAnswerJson_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("path");
        QTest::newRow("GET") << "GET" << "/nothing/here";
        // The path exists for GET and POST, yet an unsupported method on it is expected to give
        // 404, not 405.
        QTest::newRow("DELETE collection") << "DELETE" << "/cards";
        QTest::newRow("PUT odd action") << "PUT" << "/cards/1/explode";
    }

    void unknownPathsAnswerJson()
    {
        QFETCH(QString, method);
        QFETCH(QString, path);
        DevServerHttp http(m_server);
        QVERIFY(http.loginAs("admin", "admin123"));
        // Anything but GET and PUT is sent as DELETE, so a row with a further method needs a
        // branch of its own here.
        const HttpReply reply = method == "GET" ? http.get(path) : method == "PUT" ? http.put(path) : http.del(path);
        QCOMPARE(reply.status, 404);
        QVERIFY(reply.detail().isString());
    }

private:
    // Shared by the slots without a reset, including the cards they add.
    DevServerProcess m_server;
};

QTEST_GUILESS_MAIN(TestCards)
#include "test_cards.moc"
