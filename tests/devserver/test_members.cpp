// Member search, the full member record and the demo club's contents, against the real server.
#include "devserver_http.h"

#include <QDate>
#include <QTest>
#include <QUrlQuery>

namespace {

// Leaves out no parameter, so an empty q still goes out as "q=". The tests use that to list the
// whole club: searchPath({}, 2, 50) asks for everyone's second page of 50.
QString searchPath(const QString &q, int page = 1, int size = 50)
{
    QUrlQuery query;
    query.addQueryItem("q", q);
    query.addQueryItem("page", QString::number(page));
    query.addQueryItem("size", QString::number(size));
    // FullyEncoded turns letters outside ASCII into percent-escaped UTF-8, for example م into
    // %D9%85, so an Arabic query travels as a plain ASCII URL.
    return "/users?" + query.toString(QUrl::FullyEncoded);
}

// Keeps the order of the answer. An item without a numeric id becomes 0, which matches none of the
// expected ids, as those start at 1.
QList<int> ids(const QJsonArray &items)
{
    QList<int> result;
    for (const QJsonValue &item : items)
        result.append(item.toObject().value("id").toInt());
    return result;
}

} // namespace

// All tests share one server process and one client logged in by initTestCase(), and they send
// only GET requests after that, so none depends on what another did. A slot ending in _data
// supplies the rows for the slot of the same name, which runs once per row.
class TestMembers : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this once before everything else and skips the tests if a check here fails, so
    // they may rely on m_http being set and logged in.
    void initTestCase()
    {
        QVERIFY(m_server.start());
        m_http = std::make_unique<DevServerHttp>(m_server);
        QVERIFY(m_http->loginAs("printer", "printer123")); // the least privileged admin may search
    }

    void search_data()
    {
        QTest::addColumn<QString>("q");
        QTest::addColumn<int>("expectedId");
        QTest::newRow("Arabic first name") << "محمد" << 1;
        // The query spans two fields: member 1 has محمد as f_name, and s_name starts with أحمد.
        // Matching each field on its own would miss it.
        QTest::newRow("Arabic full name") << "محمد أحمد" << 1;
        // The stored name is written أحمد, with a hamza on the alef, so a plain character
        // comparison would not find it.
        QTest::newRow("Arabic without hamza") << "احمد محمود" << 1;
        // Member 1's name is stored in Arabic script, so this hit needs more than a substring
        // match on f_name and s_name.
        QTest::newRow("Latin transliteration") << "mohamed ahmed" << 1;
        QTest::newRow("Latin name") << "Weber" << 2;
        QTest::newRow("national id") << "28501011234567" << 1;
        QTest::newRow("phone") << "01223344556" << 2;
        QTest::newRow("full card number") << "6300445566" << 3;
        QTest::newRow("part of a card number") << "0098765" << 1;
    }

    void search()
    {
        QFETCH(QString, q);
        QFETCH(int, expectedId);
        const HttpReply reply = m_http->get(searchPath(q));
        QCOMPARE(reply.status, 200);
        const QJsonObject answer = reply.object();
        // Other members may match as well, so the expected one only has to be among the hits. On
        // failure the raw answer is printed.
        QVERIFY2(ids(answer.value("items").toArray()).contains(expectedId), reply.body.constData());
        QVERIFY(answer.value("total").toInt() >= 1);
    }

    // The counterpart of search(): there a hit must not be missing, here no hit may be wrong.
    void arabicQueryFindsOnlyMatchingMembers()
    {
        const QJsonObject answer = m_http->get(searchPath("محمد", 1, 200)).object();
        const QJsonArray items = answer.value("items").toArray();
        QVERIFY(items.size() > 1);
        // Total counts all matches and items only those on this page. They are equal only while
        // the matches fit on one page, hence the size of 200.
        QCOMPARE(answer.value("total").toInt(), items.size());
        for (const QJsonValue &item : items) {
            const QJsonObject member = item.toObject();
            // The name may stand in either field, so both are joined before looking. A member
            // whose father is called محمد is a correct hit too.
            const QString name = member.value("f_name").toString() + " " + member.value("s_name").toString();
            QVERIFY2(name.contains("محمد"), qPrintable(name));
        }
    }

    void searchIsPaged()
    {
        const QJsonObject first = m_http->get(searchPath({}, 1, 50)).object();
        QCOMPARE(first.value("items").toArray().size(), 50);
        QCOMPARE(first.value("total").toInt(), 300);
        QCOMPARE(first.value("page").toInt(), 1);
        QCOMPARE(first.value("size").toInt(), 50);
        const QJsonObject second = m_http->get(searchPath({}, 2, 50)).object();
        const QList<int> firstIds = ids(first.value("items").toArray());
        const QList<int> secondIds = ids(second.value("items").toArray());
        QCOMPARE(secondIds.size(), 50);
        // Two full pages without a common id show that the order stays the same between requests.
        // With a shifting order, a member could appear twice and another be skipped.
        for (int id : secondIds)
            QVERIFY(!firstIds.contains(id));
        // 300 members at 50 a page fill pages 1 to 6, so page 7 lies just past the end and has to
        // come back as an empty list.
        QCOMPARE(m_http->get(searchPath({}, 7, 50)).object().value("items").toArray().size(), 0);
        QCOMPARE(m_http->get(searchPath("no such member at all")).object().value("total").toInt(), 0);
        // LIKE wildcards in the query are plain characters.
        QCOMPARE(m_http->get(searchPath("%")).object().value("total").toInt(), 0);
        QCOMPARE(m_http->get(searchPath("_")).object().value("total").toInt(), 0);
    }

    // Raw query text instead of searchPath(), whose int parameters could not express a page called
    // "first".
    void searchRefusesBadPaging_data()
    {
        QTest::addColumn<QString>("query");
        QTest::newRow("page 0") << "page=0";
        QTest::newRow("page text") << "page=first";
        QTest::newRow("size too large") << "size=100000";
        QTest::newRow("size negative") << "size=-1";
    }

    void searchRefusesBadPaging()
    {
        QFETCH(QString, query);
        // The q part is valid, so the refusal can only come from the paging parameter added to it.
        const HttpReply reply = m_http->get("/users?q=a&" + query);
        QCOMPARE(reply.status, 422);
        // Invalid parameters are reported as a list, whereas unknownMembers() expects a single
        // text.
        QVERIFY(reply.detail().isArray());
    }

    void searchResultsCarryNoFileCountsButTheFullRecordDoes()
    {
        // If nothing was found, [0] gives an undefined value and toObject() an empty object, so
        // the id check below fails with 0 instead of crashing.
        const QJsonObject result = m_http->get(searchPath("28501011234567")).object().value("items")[0].toObject();
        QCOMPARE(result.value("id").toInt(), 1);
        // The keys must be absent, not 0: a zero would claim that the member has no files when the
        // search simply does not say.
        QVERIFY(!result.contains("identity_files_count"));
        QVERIFY(!result.contains("membership_files_count"));
        QVERIFY(!result.contains("installment_files_count"));

        const HttpReply reply = m_http->get("/users/1");
        QCOMPARE(reply.status, 200);
        const QJsonObject member = reply.object();
        QCOMPARE(member.value("f_name").toString(), QStringLiteral("محمد"));
        QCOMPARE(member.value("s_name").toString(), QStringLiteral("أحمد محمود السيد"));
        QCOMPARE(member.value("group_name").toString(), QStringLiteral("Gold"));
        QCOMPARE(member.value("group_name_ar").toString(), QStringLiteral("ذهبية"));
        // Qt reports every JSON number as a double, so this asks for a number rather than for a
        // fraction.
        QVERIFY(member.value("group_id").isDouble());
        QCOMPARE(member.value("identity_files_count").toInt(), 1);
        QCOMPARE(member.value("installment_files_count").toInt(), 2);
        QCOMPARE(member.value("phones").toArray().size(), 2);
        QCOMPARE(member.value("phones")[0].toObject().value("phone").toString(), QStringLiteral("01001234567"));
        const QJsonArray cards = member.value("cards").toArray();
        QCOMPARE(cards.size(), 2);
        for (const QJsonValue &card : cards)
            QVERIFY(card.toObject().value("card_number").toString().contains('*'));
    }

    void unknownMembers_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("status");
        QTest::newRow("unknown id") << "/users/999999" << 404;
        // The number is larger than the 64-bit maximum of about 9.2 × 10^18. It must count as an
        // unknown member, not as a server error or a wrapped-around id.
        QTest::newRow("id beyond 64 bits") << "/users/99999999999999999999999" << 404;
        QTest::newRow("not a number") << "/users/abc" << 404;
    }

    void unknownMembers()
    {
        QFETCH(QString, path);
        QFETCH(int, status);
        const HttpReply reply = m_http->get(path);
        QCOMPARE(reply.status, status);
        QVERIFY(reply.detail().isString());
        QVERIFY(!reply.detail().toString().isEmpty());
    }

    // Every data-quality warning of the desktop program must be reachable with demo data, and
    // every record must keep to the kinds the program's parser insists on.
    void demoClubShowsEveryDataQualityProblem()
    {
        // Each += adds 0 or 1 and creates its key even when the condition is false. A problem that
        // no member shows therefore stays in the map with 0 and is named by the loop at the end.
        QMap<QString, int> seen;
        // Meant for text fields: null, a missing key and "" all count as empty, but so would a
        // number, because toString() gives "" for it.
        const auto empty = [](const QJsonValue &value) { return value.isNull() || value.toString().isEmpty(); };
        // ISO dates run from year to day with fixed widths, so comparing them as text orders them
        // by time: "2024-09-30" < "2024-10-01".
        const QString today = QDate::currentDate().toString(Qt::ISODate);
        for (int id = 1; id <= 300; ++id) {
            const HttpReply reply = m_http->get("/users/" + QString::number(id));
            QCOMPARE(reply.status, 200);
            const QJsonObject m = reply.object();
            for (const char *key : {"id", "identity_files_count", "membership_files_count", "installment_files_count"})
                QVERIFY2(m.value(key).isDouble(), key);
            for (const char *key : {"national_id", "f_name", "s_name", "status"})
                QVERIFY2(m.value(key).isString(), key);
            // These may be null but not absent: a missing key yields an undefined value, which is
            // neither null nor a string, and the check fails.
            for (const char *key : {"id_expiry", "birth_date", "group_name", "group_name_ar", "member_status",
                                    "renewal_date", "gender", "religion", "address", "education"})
                QVERIFY2(m.value(key).isNull() || m.value(key).isString(), key);
            QVERIFY(m.value("group_id").isNull() || m.value("group_id").isDouble());
            QVERIFY(m.value("phones").isArray());

            const bool grouped = !m.value("group_id").isNull();
            seen["member suspended"] += m.value("status") == "suspended";
            seen["member cancelled"] += m.value("status") == "cancelled";
            seen["membership suspended"] += m.value("member_status") == "suspended";
            seen["membership cancelled"] += m.value("member_status") == "cancelled";
            seen["birth date"] += empty(m.value("birth_date"));
            seen["gender"] += empty(m.value("gender"));
            seen["religion"] += empty(m.value("religion"));
            seen["address"] += empty(m.value("address"));
            seen["education"] += empty(m.value("education"));
            // Without the first condition a missing expiry would count as expired, since "" sorts
            // before any date. A card that expires today is still valid.
            seen["id expired"] += !empty(m.value("id_expiry")) && m.value("id_expiry").toString() < today;
            seen["no group"] += !grouped;
            seen["renewal date"] += empty(m.value("renewal_date"));
            seen["identity file"] += m.value("identity_files_count").toInt() == 0;
            // Membership and installment files are only missed for members in a group; the
            // identity file above is missed for everyone.
            seen["membership file"] += grouped && m.value("membership_files_count").toInt() == 0;
            seen["installment file"] += grouped && m.value("installment_files_count").toInt() == 0;
            seen["complete"] += m.value("status") == "active" && grouped && !empty(m.value("renewal_date"))
                && !empty(m.value("birth_date")) && !empty(m.value("address"))
                && m.value("identity_files_count").toInt() > 0;
            // Arabic letters start at U+0600, far above the ASCII limit of 0x80, so the first
            // character is enough to tell the scripts apart.
            seen["Latin name"] += m.value("f_name").toString().at(0).unicode() < 0x80;
            seen["no phone"] += m.value("phones").toArray().isEmpty();
        }
        // One for each distinct key written above. A new tally, or a key misspelled in one place,
        // changes this number.
        QCOMPARE(seen.size(), 18);
        for (auto it = seen.cbegin(); it != seen.cend(); ++it)
            QVERIFY2(it.value() > 0, qPrintable(it.key()));
        QVERIFY2(seen["complete"] > 100, "most demo members are complete");
    }

private:
    // Declared before the client, so that it is destroyed after it and the client never outlives
    // its server.
    DevServerProcess m_server;
    std::unique_ptr<DevServerHttp> m_http;
};

QTEST_GUILESS_MAIN(TestMembers)
#include "test_members.moc"
