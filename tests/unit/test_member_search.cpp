#include "controllers/member_search_controller.h"
#include "core/network/api_client.h"
#include "framework/member_thumbnail_provider.h"
#include "support/request_spy.h"
#include "support/stand_in_client.h"

#include <QCoroTask>
#include <QAbstractItemModelTester>
#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

// Method and path in the form the server's request counter expects, without the query.
const QString kUsers = QStringLiteral("GET /api/v1/users");
// The demo member that the card number 4100123456 finds alone; many tests use that number to get a
// result of exactly one.
const QString kMohamed = QStringLiteral("محمد أحمد محمود السيد");

QStringList names(const QList<MemberModel> &members)
{
    QStringList list;
    for (const MemberModel &member : members)
        list << member.fullName();
    return list;
}

// What a server reads from the query, decoded the way HTML forms are (a '+' is a space).
QString asServerReads(const QUrl &url, const QString &key)
{
    // FullyEncoded keeps the escapes as they go over the wire. Splitting comes before decoding, so
    // an escaped "&" inside a value does not end it, while a bare one does.
    const QStringList pairs = url.query(QUrl::FullyEncoded).split(QLatin1Char('&'));
    for (const QString &pair : pairs) {
        const qsizetype equals = pair.indexOf(QLatin1Char('='));
        if (pair.left(equals) != key)
            continue;
        // The plus signs must be replaced before the percent escapes are decoded. "%2B20" then
        // becomes "+20", while a bare "+20" becomes " 20"; in the other order both would end as "
        // 20" and the phone number row could not pass.
        QByteArray value = pair.mid(equals + 1).toLatin1();
        value.replace('+', ' ');
        return QString::fromUtf8(QByteArray::fromPercentEncoding(value));
    }
    // A visible marker, so that a key that was not sent is told apart from one sent with an empty
    // value.
    return QStringLiteral("<missing>");
}

} // namespace

// The search pane's controller against the real server stand-in over HTTP on 127.0.0.1.
class TestMemberSearch : public QObject, private StandInClient
{
    Q_OBJECT

private Q_SLOTS:
    // Runs once for the class; init() and cleanup() run around each test and each table row.
    void initTestCase();
    void init();
    void cleanup();

    void searches_data();
    void searches();
    void asksOnlyForTheFirstPageOfFifty();
    void sendsTheQueryAsTyped_data();
    void sendsTheQueryAsTyped();
    void emptyQueryClearsWithoutRequest();
    void failureKeepsEarlierResults_data();
    void failureKeepsEarlierResults();
    void overlappingSearchesShowTheLastOneSent_data();
    void overlappingSearchesShowTheLastOneSent();
    void clearingDuringASearchWins();
    void tokenIsReadAgainWhileAbsent();
    void thumbnailsFollowTheStoredToken();
    void rowsShowWhatTheScreenShows_data();
    void rowsShowWhatTheScreenShows();
    void selectionHighlightsItsRowOnly();
    void resultViewFollowsTheSearch();
    void screenSearchIsTrimmed();
    void unreadableStoreStillSearches();
    void controllerRemovedDuringSearch();

private:
    // Shared with the client, which is given it as an interceptor, so the test can read what the
    // client's requests left in it.
    std::shared_ptr<RequestSpy> m_spy;
    // Holds on to the client it was built from, so it must be destroyed before m_api.
    std::unique_ptr<MemberSearchController> m_search;
    // Taken from one login and handed to the new client of each test, which saves a login per
    // test.
    QString m_accessToken;
};

void TestMemberSearch::initTestCase()
{
    QVERIFY(m_server.start());
    m_accessToken = m_server.loginTokens().first;
    QVERIFY(!m_accessToken.isEmpty());
}

void TestMemberSearch::init()
{
    // Tests compare request counts with exact numbers such as 1 and 2, so counting has to start
    // afresh for each of them.
    m_server.reset();
    newClient(m_accessToken);
    m_spy = std::make_shared<RequestSpy>();
    // The interceptor belongs to the client that newClient() has just made, so it has to be added
    // again for each test.
    m_api->client().addInterceptor(m_spy);
    m_search = std::make_unique<MemberSearchController>(*m_api);
    // onInit() starts reading the stored token and does not wait for it. The next line runs the
    // event loop until the token has arrived, so no test begins with that read still open.
    m_search->onInit();
    QTRY_VERIFY(m_search->token().has_value());
}

void TestMemberSearch::cleanup()
{
    // The controller goes first because it was built on *m_api.
    m_search.reset();
    m_api.reset();
}

void TestMemberSearch::searches_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("expectedMember");
    // The name matches several demo members, so that row asks only that the expected one is among
    // them; a card number must give him and nobody else.
    QTest::addColumn<bool>("onlyThatMember");

    QTest::newRow("arabic name") << QStringLiteral("محمد") << kMohamed << false;
    QTest::newRow("card number") << QStringLiteral("4100123456") << kMohamed << true;
    // An empty expected name means that the list must be empty; searches() checks this first and
    // then does not look at the flag.
    QTest::newRow("no match") << QStringLiteral("لايوجدعضوبهذاالاسم") << QString() << true;
}

void TestMemberSearch::searches()
{
    QFETCH(QString, query);
    QFETCH(QString, expectedMember);
    QFETCH(bool, onlyThatMember);

    // The spy has to be in place before the search begins, or it would miss the change to loading.
    QSignalSpy loading(m_search.get(), &MemberSearchController::isLoadingChanged);
    QCoro::waitFor(m_search->search(query));

    QCOMPARE(m_search->error(), QString());
    QCOMPARE(m_search->isLoading(), false);
    QCOMPARE(loading.count(), 2); // on, then off
    QCOMPARE(m_search->searchQuery(), query);
    const QStringList found = names(m_search->members());
    // Both QVERIFY2 branches print the names that were found, so a failure shows what the server
    // returned.
    if (expectedMember.isEmpty())
        QVERIFY2(found.isEmpty(), qPrintable(found.join(QStringLiteral(", "))));
    else if (onlyThatMember)
        QCOMPARE(found, QStringList{expectedMember});
    else
        QVERIFY2(found.contains(expectedMember), qPrintable(found.join(QStringLiteral(", "))));
}

void TestMemberSearch::asksOnlyForTheFirstPageOfFifty()
{
    // An empty-ish broad query: every demo member has an Arabic letter alef somewhere.
    QCoro::waitFor(m_search->search(QStringLiteral("ا")));
    QCOMPARE(m_search->error(), QString());
    // A full page. More members may match, and the request count below shows that they are not
    // fetched.
    QCOMPARE(m_search->members().size(), 50);
    QCOMPARE(m_spy->last.path, QStringLiteral("/users"));
    // "q", "page" = 1, "size" = 50, in this order.
    const QList<QPair<QString, QString>> items = m_spy->last.query;
    // Checked before the positions are read, and it also rules out a further parameter.
    QCOMPARE(items.size(), 3);
    QCOMPARE(items.at(0).first, QStringLiteral("q"));
    QCOMPARE(items.at(1), qMakePair(QStringLiteral("page"), QStringLiteral("1")));
    QCOMPARE(items.at(2), qMakePair(QStringLiteral("size"), QStringLiteral("50")));
    // One request per search, never a second page.
    QCOMPARE(m_server.requestCount(kUsers), 1);
    // A missing header becomes an empty array here, which fails the check instead of reading an
    // empty optional.
    QVERIFY(m_spy->last.authorization.value_or(QByteArray()).startsWith("Bearer "));
}

void TestMemberSearch::sendsTheQueryAsTyped_data()
{
    QTest::addColumn<QString>("query");
    // Sent bare, the plus would reach the server as a space; it has to go out as %2B.
    QTest::newRow("plus of a phone number") << QStringLiteral("+201001234567");
    // "%41" is itself a valid escape. If the percent sign were not escaped, the server would read
    // "50A".
    QTest::newRow("percent") << QStringLiteral("50%41");
    // Sent bare, this would split into q = "a" and a second parameter size = "1". That one would
    // come before the real size, and asServerReads() returns the first match, so both checks in
    // the test would fail.
    QTest::newRow("ampersand and equals") << QStringLiteral("a&size=1");
    QTest::newRow("arabic with space") << QStringLiteral("محمد أحمد");
}

void TestMemberSearch::sendsTheQueryAsTyped()
{
    QFETCH(QString, query);
    QCoro::waitFor(m_search->search(query));
    QCOMPARE(m_search->error(), QString());
    QUrlQuery sentQuery;
    // The spy keeps the path and the query items, not the finished address. The client's own
    // urlFor() builds it again, so its escaping is what gets tested.
    sentQuery.setQueryItems(m_spy->last.query);
    const QUrl sent = m_api->client().urlFor(m_spy->last.path, sentQuery);
    QCOMPARE(asServerReads(sent, QStringLiteral("q")), query);
    QCOMPARE(asServerReads(sent, QStringLiteral("size")), QStringLiteral("50"));
}

void TestMemberSearch::emptyQueryClearsWithoutRequest()
{
    // Gives the clearing something to remove: one result, which is then also selected.
    QCoro::waitFor(m_search->search(QStringLiteral("4100123456")));
    QCOMPARE(m_search->members().size(), 1);
    m_search->selectMember(m_search->members().first());
    // Taken after the first search, as the spy below is made after it, so that both measure the
    // clearing alone.
    const int requests = m_server.requestCount(kUsers);
    QSignalSpy loading(m_search.get(), &MemberSearchController::isLoadingChanged);

    QCoro::waitFor(m_search->search(QString()));

    QVERIFY(m_search->members().isEmpty());
    QCOMPARE(m_search->searchQuery(), QString());
    QCOMPARE(m_server.requestCount(kUsers), requests);
    // Clearing does not pass through the loading state, not even briefly.
    QCOMPARE(loading.count(), 0);
    // The selection does not depend on the result list: the member stays selected after his row is
    // gone.
    QVERIFY(m_search->selectedMember().has_value());
    QCOMPARE(m_search->selectedMember()->fullName(), kMohamed);
}

void TestMemberSearch::failureKeepsEarlierResults_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QJsonValue>("body");
    QTest::addColumn<QString>("expectedError");

    // With nothing usable in the body, the message is chosen by the status code.
    QTest::newRow("server error") << 500 << QJsonValue(QJsonObject{}) << QStringLiteral("خطأ في الخادم. حاول مرة أخرى لاحقًا.");
    QTest::newRow("refused token") << 401 << QJsonValue(QJsonObject{}) << QStringLiteral("غير مصرح. يرجى تسجيل الدخول مرة أخرى.");
    // A "detail" text in the body takes the place of the message for the status code.
    QTest::newRow("server's own message")
        << 400 << QJsonValue(QJsonObject{{QStringLiteral("detail"), QStringLiteral("نص البحث طويل جداً")}})
        << QStringLiteral("نص البحث طويل جداً");
    // The first member is good and the second has its id as text. The whole answer is refused: no
    // list of one good member is shown, and the message names the path inside the member.
    QTest::newRow("member that does not parse")
        << 200
        << QJsonValue(QJsonObject{{QStringLiteral("items"),
                                   QJsonArray{QJsonObject{{QStringLiteral("id"), 1}},
                                              QJsonObject{{QStringLiteral("id"), QStringLiteral("7")}}}}})
        << QStringLiteral("بيانات غير صالحة من الخادم (member.id): المتوقع عدد صحيح");
    // A 200 answer without "items" is an error and not an empty result, even though it gives a
    // total of 0.
    QTest::newRow("items missing") << 200 << QJsonValue(QJsonObject{{QStringLiteral("total"), 0}})
                                   << QStringLiteral("بيانات غير صالحة من الخادم (search.items): المتوقع قائمة");
    QTest::newRow("items not a list")
        << 200 << QJsonValue(QJsonObject{{QStringLiteral("items"), QJsonObject{}}})
        << QStringLiteral("بيانات غير صالحة من الخادم (search.items): المتوقع قائمة");
}

void TestMemberSearch::failureKeepsEarlierResults()
{
    QFETCH(int, status);
    QFETCH(QJsonValue, body);
    QFETCH(QString, expectedError);

    // One known result from a search that works, so the failure has something to leave in place.
    QCoro::waitFor(m_search->search(QStringLiteral("4100123456")));
    const QList<MemberModel> earlier = m_search->members();
    QCOMPARE(earlier.size(), 1);

    // Applies to the next matching request only; that is why the same search can succeed further
    // down.
    m_server.failNext(QStringLiteral("GET"), QStringLiteral("/api/v1/users"), status, body);
    QCoro::waitFor(m_search->search(QStringLiteral("محمد")));
    QCOMPARE(m_search->error(), expectedError);
    QCOMPARE(m_search->members(), earlier);
    QCOMPARE(m_search->isLoading(), false);
    // The query moves on although the results do not: after a failure the field's text and the
    // list belong to different searches.
    QCOMPARE(m_search->searchQuery(), QStringLiteral("محمد"));

    // The next search clears the message when it starts and shows its own results.
    QCoro::waitFor(m_search->search(QStringLiteral("محمد")));
    QCOMPARE(m_search->error(), QString());
    QVERIFY(names(m_search->members()).contains(kMohamed));
    // More than the single earlier member, which proves that the list was replaced and not just
    // kept again.
    QVERIFY(m_search->members().size() > 1);
}

void TestMemberSearch::overlappingSearchesShowTheLastOneSent_data()
{
    // Both rows use the same order of events; the late answer is either a list or an error, and
    // neither may show.
    QTest::addColumn<bool>("firstFails");
    QTest::newRow("first answers late") << false;
    QTest::newRow("first fails late") << true;
}

void TestMemberSearch::overlappingSearchesShowTheLastOneSent()
{
    QFETCH(bool, firstFails);

    // Long enough for the second search to finish while the first answer is still held.
    m_server.setLatency(1500, QStringLiteral("/api/v1/users"));
    // Set before the first search goes out, so that one uses up the failure and the second gets a
    // real answer.
    if (firstFails)
        m_server.failNext(QStringLiteral("GET"), QStringLiteral("/api/v1/users"), 500);
    QSignalSpy loading(m_search.get(), &MemberSearchController::isLoadingChanged);
    // The task starts running at the call. It is kept so that the test can wait for it later,
    // after the second search has ended.
    auto first = m_search->search(QStringLiteral("محمد"));
    // The first request must be at the server (and held there) before the second goes out.
    QTRY_COMPARE(m_server.requestCount(kUsers), 1);
    // Counts for requests that arrive from now on; the first keeps its delay.
    m_server.setLatency(0, QStringLiteral("/api/v1/users"));

    QCoro::waitFor(m_search->search(QStringLiteral("4100123456")));
    QCOMPARE(names(m_search->members()), QStringList{kMohamed});
    // Loading ends with the newest search, although the older one is still running.
    QCOMPARE(m_search->isLoading(), false);

    // Lets the late answer or failure come in; the checks below then prove that it changed neither
    // the list, the message nor the query.
    QCoro::waitFor(std::move(first));
    QCOMPARE(m_server.requestCount(kUsers), 2);
    QCOMPARE(names(m_search->members()), QStringList{kMohamed});
    QCOMPARE(m_search->error(), QString());
    QCOMPARE(m_search->searchQuery(), QStringLiteral("4100123456"));
    QCOMPARE(m_search->isLoading(), false);
    // On and off once for both searches together: the second began while loading was already on,
    // and the end of the first changes nothing.
    QCOMPARE(loading.count(), 2);
}

void TestMemberSearch::clearingDuringASearchWins()
{
    m_server.setLatency(800, QStringLiteral("/api/v1/users"));
    auto pending = m_search->search(QStringLiteral("محمد"));
    QTRY_COMPARE(m_server.requestCount(kUsers), 1);
    // Confirms that the search is still open, as otherwise the clearing below would not overlap
    // with anything.
    QVERIFY(m_search->isLoading());

    QCoro::waitFor(m_search->search(QString()));
    QVERIFY(m_search->members().isEmpty());

    QCoro::waitFor(std::move(pending));
    // The admin emptied the field last: the late answer is not shown, and loading has ended.
    QVERIFY(m_search->members().isEmpty());
    QCOMPARE(m_search->searchQuery(), QString());
    QCOMPARE(m_search->isLoading(), false);
    m_server.setLatency(0, QStringLiteral("/api/v1/users"));
}

void TestMemberSearch::tokenIsReadAgainWhileAbsent()
{
    m_store->values.remove(QStringLiteral("access_token"));
    // A controller of its own, since m_search already read the token in init(). The store is
    // changed directly here, without going through the client.
    MemberSearchController search(*m_api);
    search.onInit();
    // A fixed wait, because the token is expected to stay absent. A QTRY check would succeed at
    // once, before the read had a chance to finish.
    QTest::qWait(50);
    QVERIFY(!search.token().has_value());
    QVERIFY(search.thumbnailUrl(7).isEmpty());

    // Stored meanwhile (a login elsewhere): the next search reads it before sending.
    m_store->values.insert(QStringLiteral("access_token"), m_accessToken);
    // Connected after onInit(), so the one change counted below is the read made by the search.
    QSignalSpy tokenChanged(&search, &MemberSearchController::tokenChanged);
    QCoro::waitFor(search.search(QStringLiteral("4100123456")));
    QCOMPARE(search.token(), std::optional<QString>(m_accessToken));
    QCOMPARE(tokenChanged.count(), 1);
    QCOMPARE(search.members().size(), 1);

    // The controller and its rows must give the same address, made from the member's id and the
    // token now stored.
    const qint64 id = search.members().first().id();
    QCOMPARE(search.thumbnailUrl(id), MemberThumbnailProvider::address(id, m_accessToken));
    QCOMPARE(search.results()->data(search.results()->index(0), MemberListModel::ThumbnailRole).toUrl(),
             MemberThumbnailProvider::address(id, m_accessToken));
}

void TestMemberSearch::thumbnailsFollowTheStoredToken()
{
    // The client renews the token: the rows' thumbnail addresses carry the new one, so pictures
    // that failed with the old token load again.
    QCoro::waitFor(m_search->search(QStringLiteral("محمد")));
    // The checks below read row 1, so at least two rows are needed.
    QVERIFY(m_search->members().size() > 1);
    MemberListModel *rows = m_search->results();
    QSignalSpy changed(rows, &QAbstractItemModel::dataChanged);

    // No search follows: the new token must reach the controller through the client's own change
    // of tokens.
    QCoro::waitFor(m_api->setTokens(QStringLiteral("renewed-token"), QStringLiteral("renewed-refresh")));
    QTRY_COMPARE(m_search->token(), std::optional<QString>(QStringLiteral("renewed-token")));
    QVERIFY(!changed.isEmpty());
    // One signal has to cover the whole list: the arguments of dataChanged are the first index,
    // the last index and the changed roles.
    QCOMPARE(changed.last().at(0).toModelIndex().row(), 0);
    QCOMPARE(changed.last().at(1).toModelIndex().row(), rows->count() - 1);
    QVERIFY(changed.last().at(2).value<QList<int>>().contains(MemberListModel::ThumbnailRole));
    const qint64 id = m_search->members().at(1).id();
    QCOMPARE(rows->data(rows->index(1), MemberListModel::ThumbnailRole).toUrl(),
             MemberThumbnailProvider::address(id, QStringLiteral("renewed-token")));

    // Logged out elsewhere: no token, no address; the initial shows instead.
    QCoro::waitFor(m_api->clearTokens());
    QTRY_VERIFY(!m_search->token().has_value());
    QCOMPARE(rows->data(rows->index(1), MemberListModel::ThumbnailRole).toUrl(), QUrl());
    // The initial is the first letter of the first name. It takes the thumbnail's place, so it is
    // filled only while the row has no address.
    QCOMPARE(rows->data(rows->index(1), MemberListModel::InitialRole).toString(),
             m_search->members().at(1).fName().left(1));
}

void TestMemberSearch::rowsShowWhatTheScreenShows_data()
{
    QTest::addColumn<QJsonObject>("member");
    QTest::addColumn<bool>("withToken");
    QTest::addColumn<QString>("subtitle");
    QTest::addColumn<QString>("initial");

    const QJsonObject base{{QStringLiteral("id"), 7}, {QStringLiteral("f_name"), QStringLiteral("سارة")},
                           {QStringLiteral("s_name"), QStringLiteral("علي")}};
    QJsonObject both = base;
    both.insert(QStringLiteral("group_name"), QStringLiteral("Gold"));
    both.insert(QStringLiteral("group_name_ar"), QStringLiteral("ذهبية"));
    QJsonObject englishOnly = base;
    englishOnly.insert(QStringLiteral("group_name"), QStringLiteral("Gold"));
    // Made from the record with both names, so the English one is there to fall back on. The
    // expected subtitle is still empty: present but empty Arabic text wins over "Gold".
    QJsonObject emptyArabic = both;
    emptyArabic.insert(QStringLiteral("group_name_ar"), QString());
    QJsonObject noFirstName = base;
    noFirstName.insert(QStringLiteral("f_name"), QString());

    // With a token there is a thumbnail address, so the initial is empty in this and the other
    // rows that have one.
    QTest::newRow("arabic group first") << both << true << QStringLiteral("ذهبية") << QString();
    QTest::newRow("group name without arabic") << englishOnly << true << QStringLiteral("Gold") << QString();
    QTest::newRow("present but empty arabic") << emptyArabic << true << QString() << QString();
    QTest::newRow("no group") << base << true << QStringLiteral("بدون مجموعة") << QString();
    QTest::newRow("initial without token") << base << false << QStringLiteral("بدون مجموعة") << QStringLiteral("س");
    // With no token and no first name there is neither picture nor letter, and taking the first
    // letter of an empty text must give empty text.
    QTest::newRow("no first name") << noFirstName << false << QStringLiteral("بدون مجموعة") << QString();
}

void TestMemberSearch::rowsShowWhatTheScreenShows()
{
    QFETCH(QJsonObject, member);
    QFETCH(bool, withToken);
    QFETCH(QString, subtitle);
    QFETCH(QString, initial);

    const MemberModel record = MemberModel::fromJson(member);
    // The model gets its addresses from a function of the member id, and an empty URL means no
    // thumbnail. That lets the row be tested here without a controller or a server.
    MemberListModel rows([withToken](qint64 id) {
        return withToken ? MemberThumbnailProvider::address(id, QStringLiteral("t")) : QUrl();
    });
    // Attached before the members are set, so it also checks the signals and counts of that
    // change; what it finds is reported as a test failure.
    QAbstractItemModelTester tester(&rows, QAbstractItemModelTester::FailureReportingMode::QtTest);
    rows.setMembers({record});
    const QModelIndex row = rows.index(0);
    QCOMPARE(rows.data(row, MemberListModel::DisplayNameRole).toString(), record.fullName());
    QCOMPARE(rows.data(row, MemberListModel::SubtitleRole).toString(), subtitle);
    QCOMPARE(rows.data(row, MemberListModel::InitialRole).toString(), initial);
    QCOMPARE(rows.data(row, MemberListModel::ThumbnailRole).toUrl().isEmpty(), !withToken);
    QCOMPARE(rows.data(row, MemberListModel::AccessibleNameRole).toString(),
             record.fullName() + QStringLiteral("، ") + subtitle);
    // The screen's delegates bind these names.
    const QHash<int, QByteArray> names = rows.roleNames();
    QCOMPARE(names.value(MemberListModel::DisplayNameRole), QByteArray("displayName"));
    QCOMPARE(names.value(MemberListModel::ThumbnailRole), QByteArray("thumbnail"));
    QCOMPARE(names.value(MemberListModel::SelectedRole), QByteArray("selected"));
}

void TestMemberSearch::selectionHighlightsItsRowOnly()
{
    QCoro::waitFor(m_search->search(QStringLiteral("محمد")));
    MemberListModel *rows = m_search->results();
    // The test selects row 2, so three rows are the least it can work with.
    QVERIFY(rows->count() > 2);
    // Asks each row through the role, as a delegate would, so a second highlighted row would show
    // up too.
    const auto selected = [rows] {
        QList<int> on;
        for (int i = 0; i < rows->count(); ++i)
            if (rows->data(rows->index(i), MemberListModel::SelectedRole).toBool())
                on << i;
        return on;
    };
    QCOMPARE(selected(), QList<int>());

    QSignalSpy changed(rows, &QAbstractItemModel::dataChanged);
    m_search->selectMemberAt(2);
    QCOMPARE(selected(), QList<int>{2});
    QCOMPARE(changed.size(), 1); // that row only
    m_search->selectMemberAt(1);
    QCOMPARE(selected(), QList<int>{1});
    // The count runs on from before: 1 for the first selection plus one signal for each of the two
    // rows touched now.
    QCOMPARE(changed.size(), 3); // the old row and the new one
    m_search->selectMemberAt(99); // no such row: nothing changes
    QCOMPARE(selected(), QList<int>{1});

    // A new search that finds him again keeps his row highlighted.
    const QString name = m_search->members().at(1).fullName();
    QCoro::waitFor(m_search->search(QStringLiteral("محمد أحمد")));
    // The narrower search may not return him. The index is then -1 and there is no row to check.
    const qsizetype again = names(m_search->members()).indexOf(name);
    if (again >= 0)
        QCOMPARE(selected(), QList<int>{int(again)});
}

void TestMemberSearch::resultViewFollowsTheSearch()
{
    using View = MemberSearchController::ResultView;
    QCOMPARE(m_search->resultView(), View::Empty);
    // Collects the view at each change signal, so the tests below see the order of states and not
    // just the last one. A state announced twice would appear twice.
    QList<View> seen;
    connect(m_search.get(), &MemberSearchController::resultViewChanged, this,
            [&] { seen << m_search->resultView(); });

    QCoro::waitFor(m_search->search(QStringLiteral("محمد")));
    QCOMPARE(seen, QList<View>({View::Loading, View::List}));

    // A failure shows its message over the earlier results, which stay.
    seen.clear();
    // Here the list still holds the members of the search before, so the error must take
    // precedence over a list that is not empty.
    m_server.failNext(QStringLiteral("GET"), QStringLiteral("/api/v1/users"), 500, QJsonObject{});
    QCoro::waitFor(m_search->search(QStringLiteral("علي")));
    QCOMPARE(seen, QList<View>({View::Loading, View::Error}));
    QVERIFY(!m_search->members().isEmpty());

    seen.clear();
    QCoro::waitFor(m_search->search(QStringLiteral("لايوجدعضوبهذاالاسم")));
    QCOMPARE(seen, QList<View>({View::Loading, View::Empty}));
}

void TestMemberSearch::screenSearchIsTrimmed()
{
    // submitSearch() hands back nothing to wait on here, so the results are polled for. The
    // padding mixes spaces and a tab, and the stored query must have neither.
    m_search->submitSearch(QStringLiteral("  4100123456 \t"));
    QTRY_COMPARE(m_search->members().size(), 1);
    QCOMPARE(m_search->searchQuery(), QStringLiteral("4100123456"));
    // Only spaces: cleared, nothing sent.
    const int requests = m_server.requestCount(kUsers);
    m_search->submitSearch(QStringLiteral("   "));
    // The list held one member until now, so its emptying shows that the blank text was handled
    // before the requests are counted.
    QTRY_VERIFY(m_search->members().isEmpty());
    QCOMPARE(m_server.requestCount(kUsers), requests);
}

void TestMemberSearch::unreadableStoreStillSearches()
{
    // The token hook cannot read the store either, so the server refuses; the controller must
    // report that and not fail outward.
    m_store->failReads = true;
    // Made after reads began to fail, so it has no token from earlier to fall back on; m_search
    // got its token in init().
    MemberSearchController search(*m_api);
    search.onInit();
    QCoro::waitFor(search.search(QStringLiteral("محمد")));
    QVERIFY(!search.token().has_value());
    // Loading must end after a refusal too, or the screen would stay in its loading state.
    QCOMPARE(search.isLoading(), false);
    QVERIFY(!search.error().isEmpty());
    m_store->failReads = false;
}

void TestMemberSearch::controllerRemovedDuringSearch()
{
    m_server.setLatency(500, QStringLiteral("/api/v1/users"));
    // Owned by the test and not by the fixture, so it can be destroyed in the middle of its
    // search.
    auto search = std::make_unique<MemberSearchController>(*m_api);
    search->onInit();
    auto pending = search->search(QStringLiteral("محمد"));
    // Makes sure that the request is really under way; removing the controller earlier would not
    // test the late answer.
    QTRY_COMPARE(m_server.requestCount(kUsers), 1);
    search.reset(); // logout removes the home screen's controllers while a search runs
    // The task outlives its controller. It must still come to an end when the answer arrives,
    // without using the object that is gone; m_api is still there for it.
    QCoro::waitFor(std::move(pending));
    m_server.setLatency(0, QStringLiteral("/api/v1/users"));
}

// No GUI application is needed: the tests compare thumbnail addresses and do not load pictures.
QTEST_GUILESS_MAIN(TestMemberSearch)
#include "test_member_search.moc"
