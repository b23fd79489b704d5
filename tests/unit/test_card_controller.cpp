/*
 * Drives a CardController over real HTTP requests and checks what a screen would see: the cards,
 * the list model's rows and signals, the error text and the loading flag. The server is started
 * once for the run, while the client, request spy and controller are built anew before each test.
 * Most tests run a coroutine to its end with waitFor; the ones about overlapping requests keep the
 * task, hold the server's answer with a latency and start something else meanwhile. Request counts
 * and signal spies cover only what follows their reset or creation, so they come after a test's
 * preparation.
 */
#include "controllers/card_controller.h"
#include "controllers/card_list_model.h"
#include "core/network/api_client.h"
#include "support/request_spy.h"
#include "support/stand_in_client.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

// The path as the server sees it, for failNext() and setLatency(). Calls on the client, and the
// path the spy records, leave out the /api/v1 prefix.
const QString kCardsPath = QStringLiteral("/api/v1/cards");
// The method, one space and the path: the key that requestCount() takes.
const QString kListCards = QStringLiteral("GET /api/v1/cards");
// Demo members: 1 has two cards, 3 a frozen one, 5 none.
constexpr qint64 kMohamed = 1;
constexpr qint64 kSara = 3;
// Used where a test adds cards. Cards added by one test are not removed by m_server.reset(), so
// the tests compare with a count taken beforehand instead of expecting an empty list.
constexpr qint64 kNour = 5;

// Keeps the order of the cards, so comparing the result checks the order of the list too.
QStringList numbers(const QList<CardModel> &cards)
{
    QStringList list;
    for (const CardModel &card : cards)
        list << card.cardNumber();
    return list;
}

// What the card list shows for a number the server masks in lists ("5550001111" -> "5550****11").
QString masked(const QString &number)
{
    // Ten characters give 4 + 4 stars + 2. The number needs at least six characters, or the two
    // ends overlap. Only the ends survive, so the numbers added in these tests differ in their
    // last two digits; otherwise a lookup could find the wrong card.
    return number.left(4) + QString(number.size() - 6, QLatin1Char('*')) + number.right(2);
}

// Expects the number as the list shows it, so callers pass a full number through masked() first.
// Gives a copy of the first match, which stays valid when a later fetch replaces the list.
std::optional<CardModel> findCard(const QList<CardModel> &cards, const QString &shownNumber)
{
    for (const CardModel &card : cards)
        if (card.cardNumber() == shownNumber)
            return card;
    return std::nullopt;
}

// Builds the record through the same JSON parsing as a server answer. Permissions that are not
// granted are left out of the object rather than set to false.
AdminModel admin(bool isSuper, const QStringList &granted)
{
    QJsonObject permissions;
    for (const QString &name : granted)
        permissions.insert(name, true);
    return AdminModel::fromJson(QJsonObject{{QStringLiteral("id"), 9},
                                            {QStringLiteral("username"), QStringLiteral("test")},
                                            {QStringLiteral("is_super"), isSuper},
                                            {QStringLiteral("permissions"), permissions}});
}

} // namespace

// The card operations against the real server stand-in over HTTP on 127.0.0.1.
class TestCardController : public QObject, private StandInClient
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void listsCardsInBothAnswerShapes_data();
    void listsCardsInBothAnswerShapes();
    void failedFetchKeepsTheList_data();
    void failedFetchKeepsTheList();
    void changeReloadsTheList_data();
    void changeReloadsTheList();
    void failedReloadStillReportsSuccess();
    void refusedChangeLeavesTheList_data();
    void refusedChangeLeavesTheList();
    void lateAnswerForEarlierMemberIsDropped_data();
    void lateAnswerForEarlierMemberIsDropped();
    void loadingLastsUntilTheNewestFetchEnds();
    void changeForReplacedMemberDoesNotTouchTheList();
    void printData_data();
    void printData();
    void cardRows_data();
    void cardRows();
    void permissionChangeUpdatesRows();

private:
    void useToken(const QString &token);
    // Adds a card straight through the client, as another admin would, and returns its row.
    CardModel addCardDirectly(qint64 memberId, const QString &number);

    // Both tokens are fetched once in initTestCase() and reused, so switching the user in a test
    // needs no further login request.
    QString m_adminToken;
    QString m_clerkToken;
    // Shared because the client is given the same spy as an interceptor. Its `last` holds the most
    // recent request, so it must be read before another one is sent.
    std::shared_ptr<RequestSpy> m_spy;
    // Built on *m_api, so it must be created after the client and destroyed before it.
    std::unique_ptr<CardController> m_cards;
};

// If a check fails here, Qt Test runs none of the test functions, so they can rely on a started
// server and two usable tokens.
void TestCardController::initTestCase()
{
    QVERIFY(m_server.start());
    m_adminToken = m_server.loginTokens().first;
    m_clerkToken = m_server.loginTokens(QStringLiteral("clerk"), QStringLiteral("clerk123")).first;
    QVERIFY(!m_adminToken.isEmpty());
    QVERIFY(!m_clerkToken.isEmpty());
}

void TestCardController::init()
{
    // Clears the request counts but keeps the cards: changeReloadsTheList() resets after adding a
    // card and still finds it afterwards.
    m_server.reset();
    newClient(m_adminToken);
    m_spy = std::make_shared<RequestSpy>();
    m_api->client().addInterceptor(m_spy);
    m_cards = std::make_unique<CardController>(*m_api);
}

void TestCardController::cleanup()
{
    m_server.reset();
    // The controller goes before the client it refers to.
    m_cards.reset();
    m_api.reset();
}

void TestCardController::useToken(const QString &token)
{
    // Replaces the stored token under the same client and controller, so a test can load a list as
    // the admin and then act as the clerk with that list still shown.
    m_store->values.insert(QStringLiteral("access_token"), token);
}

CardModel TestCardController::addCardDirectly(qint64 memberId, const QString &number)
{
    // Goes round the controller, so none of its own add handling, reload or error message takes
    // part in preparing a test.
    QCoro::waitFor(m_api->client().post(
        QStringLiteral("/cards"),
        ApiBody::fromJson(QJsonObject{{QStringLiteral("user_id"), memberId}, {QStringLiteral("card_number"), number}})));
    // The id is read from the list. This fetch also makes memberId the controller's current
    // member, which callers need: a change for any other member does not reload the list.
    QCoro::waitFor(m_cards->fetchCards(memberId));
    const auto card = findCard(m_cards->cards(), masked(number));
    // Callers go on to use the card's id, so there is nothing sensible to return; qFatal() ends
    // the whole run instead of one test.
    if (!card)
        qFatal("the card just added is not listed");
    return *card;
}

void TestCardController::listsCardsInBothAnswerShapes_data()
{
    QTest::addColumn<bool>("bareList");
    QTest::newRow("page object with items") << false;
    QTest::newRow("bare list") << true;
}

void TestCardController::listsCardsInBothAnswerShapes()
{
    QFETCH(bool, bareList);

    // The server's own answer, taken apart the way the other shape would carry it.
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("user_id"), QStringLiteral("1"));
    const ApiResponse page = QCoro::waitFor(m_api->client().get(QStringLiteral("/cards"), query));
    // Read from the real answer, so both rows must lead to the same cards and the expectations
    // below hold for either shape.
    const QJsonArray items = page.data.toObject().value(QStringLiteral("items")).toArray();
    QCOMPARE(items.size(), 2);
    // With status 200 this replaces the next answer instead of failing it. It is set after the
    // direct request above, which would otherwise have used it up.
    if (bareList)
        m_server.failNext(QStringLiteral("GET"), kCardsPath, 200, items);

    QSignalSpy loading(m_cards.get(), &CardController::isLoadingChanged);
    QSignalSpy reset(m_cards->cardList(), &QAbstractItemModel::modelReset);
    QCoro::waitFor(m_cards->fetchCards(kMohamed));

    QCOMPARE(m_cards->error(), QString());
    QCOMPARE(m_cards->isLoading(), false);
    // One signal when loading begins and one when it ends.
    QCOMPARE(loading.count(), 2);
    QCOMPARE(reset.count(), 1);
    QCOMPARE(numbers(m_cards->cards()), (QStringList{QStringLiteral("4100****56"), QStringLiteral("4100****54")}));
    QCOMPARE(m_cards->cards().at(0).status(), QStringLiteral("active"));
    QCOMPARE(m_cards->cards().at(1).status(), QStringLiteral("disabled"));
    QCOMPARE(m_cards->cards().at(0).createDate(), std::optional<QString>(QStringLiteral("2024-02-01T10:15:00")));
    QCOMPARE(m_cards->cardList()->count(), 2);
    QCOMPARE(m_spy->last.path, QStringLiteral("/cards"));
    // The controller asks for up to 200 cards in one request. The order of the pairs counts in
    // this comparison.
    QCOMPARE(m_spy->last.query, (QList<QPair<QString, QString>>{{QStringLiteral("user_id"), QStringLiteral("1")},
                                                              {QStringLiteral("size"), QStringLiteral("200")}}));
}

void TestCardController::failedFetchKeepsTheList_data()
{
    QTest::addColumn<qint64>("memberId");
    // 0 means that no answer is prepared and the server replies for itself; any other value is
    // sent with `body`.
    QTest::addColumn<int>("status");
    QTest::addColumn<QJsonValue>("body");
    QTest::addColumn<QString>("expectedError");

    const QString notAList = QStringLiteral("بيانات غير صالحة من الخادم (cards): المتوقع قائمة");
    // A status of 200 is not enough: an answer of the wrong shape counts as a failed fetch, not as
    // an empty list.
    QTest::newRow("object without items")
        << kSara << 200 << QJsonValue(QJsonObject{{QStringLiteral("total"), 0}}) << notAList;
    QTest::newRow("items not a list")
        << kSara << 200 << QJsonValue(QJsonObject{{QStringLiteral("items"), QJsonObject{}}}) << notAList;
    QTest::newRow("items null") << kSara << 200
                                << QJsonValue(QJsonObject{{QStringLiteral("items"), QJsonValue::Null}}) << notAList;
    // One bad card rejects the whole answer. The first element, with nothing but an id, is
    // accepted, so the message names index 1 and the field at fault.
    QTest::newRow("card that does not parse")
        << kSara << 200
        << QJsonValue(QJsonArray{QJsonObject{{QStringLiteral("id"), 1}},
                                 QJsonObject{{QStringLiteral("id"), 2}, {QStringLiteral("frozen"), QStringLiteral("yes")}}})
        << QStringLiteral("بيانات غير صالحة من الخادم (cards[1].frozen): المتوقع قيمة منطقية");
    QTest::newRow("element not an object")
        << kSara << 200 << QJsonValue(QJsonArray{42})
        << QStringLiteral("بيانات غير صالحة من الخادم (cards[0]): المتوقع كائن JSON");
    // The empty body carries no message, so the general text for a server error is expected.
    QTest::newRow("server error") << kSara << 500 << QJsonValue(QJsonObject{})
                                  << QStringLiteral("خطأ في الخادم. حاول مرة أخرى لاحقًا.");
    QTest::newRow("unknown member, server's own message") << qint64(999999) << 0 << QJsonValue()
                                                         << QStringLiteral("العضو غير موجود");
}

void TestCardController::failedFetchKeepsTheList()
{
    QFETCH(qint64, memberId);
    QFETCH(int, status);
    QFETCH(QJsonValue, body);
    QFETCH(QString, expectedError);

    // Loads two cards first, so that there is a list to lose when the second fetch fails.
    QCoro::waitFor(m_cards->fetchCards(kMohamed));
    const QList<CardModel> earlier = m_cards->cards();
    QCOMPARE(earlier.size(), 2);

    if (status != 0)
        m_server.failNext(QStringLiteral("GET"), kCardsPath, status, body);
    QSignalSpy reset(m_cards->cardList(), &QAbstractItemModel::modelReset);
    QCoro::waitFor(m_cards->fetchCards(memberId));

    QCOMPARE(m_cards->error(), expectedError);
    QCOMPARE(m_cards->cards(), earlier);
    // Equal cards alone would not show this: the model must not be reset even to the same rows, or
    // a view would rebuild itself for a failed fetch.
    QCOMPARE(reset.count(), 0);
    QCOMPARE(m_cards->isLoading(), false);

    // The next fetch clears the message and shows its list.
    QCoro::waitFor(m_cards->fetchCards(kSara));
    QCOMPARE(m_cards->error(), QString());
    QCOMPARE(numbers(m_cards->cards()), QStringList{QStringLiteral("6300****66")});
}

void TestCardController::changeReloadsTheList_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("pathPattern"); // %1 is the card's id
    // For the add and status changes this is checked on the card found in the reloaded list, not
    // on the answer to the change.
    QTest::addColumn<QString>("expectedStatus"); // empty: the card is gone

    QTest::newRow("add") << "add" << "5550001111" << "POST" << "/api/v1/cards" << "active";
    QTest::newRow("disable") << "disable" << "5550002222" << "PUT" << "/api/v1/cards/%1/disable" << "disabled";
    QTest::newRow("reactivate") << "reactivate" << "5550003333" << "PUT" << "/api/v1/cards/%1/reactivate" << "active";
    QTest::newRow("delete") << "delete" << "5550004444" << "DELETE" << "/api/v1/cards/%1" << "";
}

void TestCardController::changeReloadsTheList()
{
    QFETCH(QString, operation);
    QFETCH(QString, number);
    QFETCH(QString, method);
    QFETCH(QString, pathPattern);
    QFETCH(QString, expectedStatus);

    qint64 cardId = 0;
    // The other operations need a card that exists, and reactivating needs one that is already
    // disabled.
    if (operation != QLatin1String("add")) {
        cardId = addCardDirectly(kNour, number).id();
        if (operation == QLatin1String("reactivate"))
            QVERIFY(QCoro::waitFor(m_cards->disableCard(cardId, kNour)));
    } else {
        // Adding needs no card, but the member must be the current one or the add would not reload
        // the list.
        QCoro::waitFor(m_cards->fetchCards(kNour));
    }
    // Taken after the preparation, so the card made for disable, reactivate or delete is already
    // counted; only add raises the number.
    const int cardsBefore = int(m_cards->cards().size());
    // Drops the requests of the preparation. For reactivate, the list would otherwise be counted
    // three times: once in addCardDirectly(), once after disabling and once after the change under
    // test.
    m_server.reset();
    QSignalSpy loading(m_cards.get(), &CardController::isLoadingChanged);

    bool succeeded = false;
    if (operation == QLatin1String("add"))
        succeeded = QCoro::waitFor(m_cards->addCard(number, kNour));
    else if (operation == QLatin1String("disable"))
        succeeded = QCoro::waitFor(m_cards->disableCard(cardId, kNour));
    else if (operation == QLatin1String("reactivate"))
        succeeded = QCoro::waitFor(m_cards->reactivateCard(cardId, kNour));
    else
        succeeded = QCoro::waitFor(m_cards->deleteCard(cardId, kNour));

    QVERIFY(succeeded);
    QCOMPARE(m_cards->error(), QString());
    QCOMPARE(m_cards->isLoading(), false);
    QCOMPARE(loading.count(), 2); // up once for the change and its reload, then down
    // The path for add has no %1, so arg() leaves it as it is and the cardId of 0 never shows up
    // in it.
    QCOMPARE(m_server.requestCount(method + QLatin1Char(' ') + pathPattern.arg(cardId)), 1);
    QCOMPARE(m_server.requestCount(kListCards), 1);
    // The last request is the reload, whose first query pair is user_id, so this checks that it
    // asked for the right member.
    QCOMPARE(m_spy->last.query.first().second, QString::number(kNour));

    // The list is the server's fresh one.
    const auto card = findCard(m_cards->cards(), masked(number));
    if (expectedStatus.isEmpty()) {
        QVERIFY(!card);
        QCOMPARE(int(m_cards->cards().size()), cardsBefore - 1);
    } else {
        QVERIFY(card);
        QCOMPARE(card->status(), expectedStatus);
        QCOMPARE(int(m_cards->cards().size()), cardsBefore + (operation == QLatin1String("add") ? 1 : 0));
    }
}

void TestCardController::failedReloadStillReportsSuccess()
{
    QCoro::waitFor(m_cards->fetchCards(kNour));
    const QList<CardModel> earlier = m_cards->cards();
    // Prepared for GET only: the POST that adds the card goes through, and the reload after it
    // gets the 500.
    m_server.failNext(QStringLiteral("GET"), kCardsPath, 500, QJsonObject{});

    const QString number = QStringLiteral("5550005555");
    // The result speaks of the change alone. The failed reload is reported through `error`, so a
    // caller is not led to add the same card again.
    QVERIFY(QCoro::waitFor(m_cards->addCard(number, kNour)));
    QCOMPARE(m_cards->error(), QStringLiteral("خطأ في الخادم. حاول مرة أخرى لاحقًا."));
    QCOMPARE(m_cards->cards(), earlier);
    QCOMPARE(m_cards->isLoading(), false);

    // The card was added all the same.
    QCoro::waitFor(m_cards->fetchCards(kNour));
    QVERIFY(findCard(m_cards->cards(), masked(number)));
    QCOMPARE(m_cards->error(), QString());
}

void TestCardController::refusedChangeLeavesTheList_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<bool>("asClerk");
    QTest::addColumn<QString>("expectedError");

    QTest::newRow("delete without the right")
        << "delete" << true << QStringLiteral("ليس لديك صلاحية للوصول. الصلاحية المطلوبة: cards_delete");
    // This is the full number of the card listed as 4100****56.
    QTest::newRow("add a number already taken") << "add duplicate" << false
                                                << QStringLiteral("رقم الكرت 4100123456 مسجل بالفعل");
    QTest::newRow("disable a card that is gone") << "disable missing" << false << QStringLiteral("الكرت غير موجود");
}

void TestCardController::refusedChangeLeavesTheList()
{
    QFETCH(QString, operation);
    QFETCH(bool, asClerk);
    QFETCH(QString, expectedError);

    QCoro::waitFor(m_cards->fetchCards(kMohamed));
    const QList<CardModel> earlier = m_cards->cards();
    QCOMPARE(earlier.size(), 2);
    // Switched only after the list is loaded, so the refusal concerns the change and not the
    // fetch.
    if (asClerk)
        useToken(m_clerkToken);
    // Without this the first fetch would count as a reload in the last check.
    m_server.reset();
    QSignalSpy reset(m_cards->cardList(), &QAbstractItemModel::modelReset);

    // Starts as true so that the check below can pass only if the operation itself returned false.
    bool succeeded = true;
    if (operation == QLatin1String("delete"))
        succeeded = QCoro::waitFor(m_cards->deleteCard(earlier.first().id(), kMohamed));
    else if (operation == QLatin1String("add duplicate"))
        succeeded = QCoro::waitFor(m_cards->addCard(QStringLiteral("4100123456"), kMohamed));
    else
        succeeded = QCoro::waitFor(m_cards->disableCard(987654321, kMohamed));

    QVERIFY(!succeeded);
    QCOMPARE(m_cards->error(), expectedError);
    QCOMPARE(m_cards->cards(), earlier);
    QCOMPARE(reset.count(), 0);
    QCOMPARE(m_cards->isLoading(), false);
    QCOMPARE(m_server.requestCount(kListCards), 0); // no reload after a refusal
}

void TestCardController::lateAnswerForEarlierMemberIsDropped_data()
{
    QTest::addColumn<bool>("firstFails");
    QTest::newRow("first member's list comes late") << false;
    QTest::newRow("first member's failure comes late") << true;
}

void TestCardController::lateAnswerForEarlierMemberIsDropped()
{
    QFETCH(bool, firstFails);

    // Long enough for the second member's whole fetch to finish while the first request is still
    // held.
    m_server.setLatency(1500, kCardsPath);
    if (firstFails)
        m_server.failNext(QStringLiteral("GET"), kCardsPath, 500, QJsonObject{});
    QSignalSpy loading(m_cards.get(), &CardController::isLoadingChanged);
    auto first = m_cards->fetchCards(kMohamed);
    // The first request is held at the server before the admin opens the second member.
    QTRY_COMPARE(m_server.requestCount(kListCards), 1);
    // Lowered only once the server has counted the first request; any earlier and that one might
    // not be held.
    m_server.setLatency(0, kCardsPath);

    QCoro::waitFor(m_cards->fetchCards(kSara));
    QCOMPARE(numbers(m_cards->cards()), QStringList{QStringLiteral("6300****66")});
    QCOMPARE(m_cards->isLoading(), false);

    // Lets the late answer arrive, so that the checks below look at the state after it and not
    // before.
    QCoro::waitFor(std::move(first));
    QCOMPARE(m_server.requestCount(kListCards), 2);
    QCOMPARE(numbers(m_cards->cards()), QStringList{QStringLiteral("6300****66")});
    QCOMPARE(m_cards->error(), QString());
    QCOMPARE(m_cards->isLoading(), false);
    // Up with the first fetch and down with the second. Starting the second while already loading
    // signals nothing, nor does the end of the replaced fetch.
    QCOMPARE(loading.count(), 2);
    QCOMPARE(m_cards->memberId(), std::optional<qint64>(kSara));
}

void TestCardController::loadingLastsUntilTheNewestFetchEnds()
{
    // The first member's answer comes first, while the second member's list is still on its way:
    // the screen must keep showing that it loads, not the first member's cards.
    m_server.setLatency(600, kCardsPath);
    auto first = m_cards->fetchCards(kMohamed);
    QTRY_COMPARE(m_server.requestCount(kListCards), 1);
    // Raised after the first request has arrived, so the answers are about two seconds apart and
    // come in the order they were asked for.
    m_server.setLatency(2500, kCardsPath);
    auto second = m_cards->fetchCards(kSara);
    QTRY_COMPARE(m_server.requestCount(kListCards), 2);
    m_server.setLatency(0, kCardsPath);

    QCoro::waitFor(std::move(first));
    QVERIFY(m_cards->isLoading());
    // The controller is new and has shown nothing yet, so an empty list means that the first
    // answer was dropped.
    QVERIFY(m_cards->cards().isEmpty());

    QCoro::waitFor(std::move(second));
    QCOMPARE(m_cards->isLoading(), false);
    QCOMPARE(numbers(m_cards->cards()), QStringList{QStringLiteral("6300****66")});
}

void TestCardController::changeForReplacedMemberDoesNotTouchTheList()
{
    // The admin disables a card of one member and opens another before the server answers.
    const CardModel card = addCardDirectly(kNour, QStringLiteral("5550006666"));
    m_server.reset();
    // Holds only the disable request; the path of the list has no delay, so the second member's
    // fetch can finish first.
    m_server.setLatency(1000, QStringLiteral("/api/v1/cards/%1/disable").arg(card.id()));
    auto disabling = m_cards->disableCard(card.id(), kNour);
    QTRY_COMPARE(m_server.requestCount(QStringLiteral("PUT /api/v1/cards/%1/disable").arg(card.id())), 1);
    QCoro::waitFor(m_cards->fetchCards(kSara));

    // The disabling still reports its own success, though its member is no longer shown and no
    // reload follows.
    QVERIFY(QCoro::waitFor(std::move(disabling)));
    QCOMPARE(numbers(m_cards->cards()), QStringList{QStringLiteral("6300****66")});
    QCOMPARE(m_server.requestCount(kListCards), 1); // only the second member's own fetch
    QCOMPARE(m_cards->isLoading(), false);
    QCOMPARE(m_cards->error(), QString());

    // A refusal for the replaced member does not put its message over the other member's list.
    m_server.setLatency(1000, QStringLiteral("/api/v1/cards/%1").arg(card.id()));
    useToken(m_clerkToken);
    // Here the other member is already open when the change starts, not only when its answer
    // comes.
    auto deleting = m_cards->deleteCard(card.id(), kNour);
    QTRY_COMPARE(m_server.requestCount(QStringLiteral("DELETE /api/v1/cards/%1").arg(card.id())), 1);
    QVERIFY(!QCoro::waitFor(std::move(deleting)));
    QCOMPARE(m_cards->error(), QString());
    QCOMPARE(numbers(m_cards->cards()), QStringList{QStringLiteral("6300****66")});

    // The add-card dialog still learns why its add was refused, from the add itself.
    useToken(m_adminToken);
    m_server.setLatency(1000, QStringLiteral("/api/v1/cards"));
    // The number is taken by the card added at the start: it was only disabled, and deleting it
    // was refused. The reason comes back as the result, because `error` stays empty for a member
    // who is not shown.
    auto adding = m_cards->tryAddCard(QStringLiteral("5550006666"), kNour);
    QTRY_COMPARE(m_server.requestCount(QStringLiteral("POST /api/v1/cards")), 1);
    QCOMPARE(QCoro::waitFor(std::move(adding)), std::optional(QStringLiteral("رقم الكرت 5550006666 مسجل بالفعل")));
    QCOMPARE(m_cards->error(), QString());
    QCOMPARE(numbers(m_cards->cards()), QStringList{QStringLiteral("6300****66")});
}

void TestCardController::printData_data()
{
    QTest::addColumn<bool>("asClerk");
    QTest::addColumn<qint64>("memberId");
    QTest::addColumn<bool>("fetched");

    QTest::newRow("fetched and parsed") << false << kMohamed << true;
    QTest::newRow("unknown member") << false << qint64(999999) << false;
    // The same member as in the first row, so the missing right is the only difference.
    QTest::newRow("without the right to print") << true << kMohamed << false;
}

void TestCardController::printData()
{
    QFETCH(bool, asClerk);
    QFETCH(qint64, memberId);
    QFETCH(bool, fetched);

    // The list on screen (Sara's) and `error` are left as they are, whoever's print it is:
    // a print that cannot start says so in its own toast, never in place of the cards.
    QCoro::waitFor(m_cards->fetchCards(kSara));
    QCOMPARE(numbers(m_cards->cards()), QStringList{QStringLiteral("6300****66")});
    if (asClerk)
        useToken(m_clerkToken);
    // The spies are made after the fetch of Sara's list, which sends signals of its own.
    QSignalSpy loading(m_cards.get(), &CardController::isLoadingChanged);
    QSignalSpy errors(m_cards.get(), &CardController::errorChanged);
    QSignalSpy rows(m_cards->cardList(), &QAbstractItemModel::modelReset);
    const std::optional<CardPrintDataModel> data = QCoro::waitFor(m_cards->fetchPrintData(memberId));

    QCOMPARE(loading.count(), 0);
    // Expected in every row, so the request is sent even for the clerk and the refusal comes from
    // the server.
    QCOMPARE(m_server.requestCount(QStringLiteral("GET /api/v1/cards/print/%1").arg(memberId)), 1);
    QCOMPARE(errors.count(), 0);
    QCOMPARE(m_cards->error(), QString());
    QCOMPARE(rows.count(), 0);
    QCOMPARE(numbers(m_cards->cards()), QStringList{QStringLiteral("6300****66")});
    QCOMPARE(data.has_value(), fetched);
    // A print that failed has no data to look into; its row ends with the checks above.
    if (!fetched)
        return;
    QVERIFY(data);
    QCOMPARE(data->userId, kMohamed);
    QCOMPARE(data->fName, QStringLiteral("محمد"));
    QCOMPARE(data->power, 5);
    QCOMPARE(data->groupHierarchy.size(), 3);
    QStringList printNumbers;
    for (const CardPrintItem &card : data->cards)
        printNumbers << card.cardNumber;
    // The print data carries the full numbers the list masks.
    QVERIFY2(printNumbers.contains(QStringLiteral("4100123456")), qPrintable(printNumbers.join(u',')));
    QVERIFY(!data->buildGroupId(QStringLiteral("en"), true, true, true, true).isEmpty());
}

void TestCardController::cardRows_data()
{
    QTest::addColumn<QJsonObject>("card");
    QTest::addColumn<bool>("allRights");
    QTest::addColumn<QString>("leadingIcon");
    QTest::addColumn<QColor>("leadingColor");
    QTest::addColumn<QString>("statusText");
    QTest::addColumn<QString>("createDateText");
    QTest::addColumn<QStringList>("actions");

    const QColor green(0x4C, 0xAF, 0x50);
    const QColor red(0xF4, 0x43, 0x36);
    const QColor orange(0xFF, 0x98, 0x00);
    const QStringList none;
    // Only the fields that change what a row shows are parameters; the id and number are fixed,
    // and cardRows() expects exactly those.
    auto card = [](const QString &status, bool frozen, const QJsonValue &created) {
        return QJsonObject{{QStringLiteral("id"), 7},
                           {QStringLiteral("card_number"), QStringLiteral("4100****56")},
                           {QStringLiteral("status"), status},
                           {QStringLiteral("frozen"), frozen},
                           {QStringLiteral("create_date"), created}};
    };

    QTest::newRow("active, all rights") << card("active", false, "2024-03-05T10:20:00") << true << "credit_card"
                                        << green << "نشط" << "تاريخ الإنشاء: 2024/03/05"
                                        << QStringList{"print", "disable", "delete"};
    // Freezing changes the icon and its colour only: the status text and the actions stay those of
    // an active card.
    QTest::newRow("frozen and active") << card("active", true, "2024-03-05") << true << "ac_unit" << orange << "نشط"
                                       << "تاريخ الإنشاء: 2024/03/05" << QStringList{"print", "disable", "delete"};
    // Without a creation date the whole text is empty, label included.
    QTest::newRow("disabled") << card("disabled", false, QJsonValue::Null) << true << "credit_card_off" << red
                              << "معطل" << "" << QStringList{"print", "reactivate", "delete"};
    // 23:30 at two hours behind UTC is 01:30 UTC on the next day, so the expected date is 1
    // January 2024 and not the one written in the value.
    QTest::newRow("lost: neither disable nor reactivate")
        << card("lost", false, "2023-12-31T23:30:00-02:00") << true << "credit_card_off" << red << "معطل"
        << "تاريخ الإنشاء: 2024/01/01" << QStringList{"print", "delete"};
    // A text that cannot be read as a date is shown unchanged after the label.
    QTest::newRow("creation date that is no date") << card("active", false, "أمس") << true << "credit_card" << green
                                                   << "نشط" << "تاريخ الإنشاء: أمس"
                                                   << QStringList{"print", "disable", "delete"};
    QTest::newRow("no rights at all") << card("active", false, "2024-03-05") << false << "credit_card" << green
                                      << "نشط" << "تاريخ الإنشاء: 2024/03/05" << none;
}

void TestCardController::cardRows()
{
    QFETCH(QJsonObject, card);
    QFETCH(bool, allRights);
    QFETCH(QString, leadingIcon);
    QFETCH(QColor, leadingColor);
    QFETCH(QString, statusText);
    QFETCH(QString, createDateText);
    QFETCH(QStringList, actions);

    // The super admin is given no single permission, so the actions expected with all rights
    // follow from is_super alone.
    m_cards->setAdmin(allRights ? std::optional<AdminModel>(admin(true, {})) : std::optional<AdminModel>(admin(false, {})));
    m_server.failNext(QStringLiteral("GET"), kCardsPath, 200, QJsonArray{card});
    QCoro::waitFor(m_cards->fetchCards(kMohamed));
    QCOMPARE(m_cards->error(), QString());

    CardListModel *model = m_cards->cardList();
    QCOMPARE(model->rowCount(), 1);
    const QHash<int, QByteArray> roles = model->roleNames();
    // Looks a role up by its name, as a QML delegate would. key() gives 0, the display role, for
    // an unknown name, so a misspelt one reads the wrong data instead of stopping.
    auto role = [&](const char *name) { return model->data(model->index(0), roles.key(name)); };
    QCOMPARE(role("cardId").toLongLong(), 7);
    QCOMPARE(role("cardNumber").toString(), QStringLiteral("4100****56"));
    QCOMPARE(role("leadingIcon").toString(), leadingIcon);
    QCOMPARE(role("leadingColor").value<QColor>(), leadingColor);
    QCOMPARE(role("statusText").toString(), statusText);
    // Follows the status text, not the icon: the frozen card has an orange icon but a green
    // status.
    QCOMPARE(role("statusColor").value<QColor>(), statusText == QStringLiteral("نشط") ? QColor(0x4C, 0xAF, 0x50)
                                                                                    : QColor(0xF4, 0x43, 0x36));
    QCOMPARE(role("frozen").toBool(), card.value(QStringLiteral("frozen")).toBool());
    QCOMPARE(role("createDateText").toString(), createDateText);

    QStringList shown;
    // Collected in this fixed order, so the expected lists in the data rows must keep it too.
    for (const char *action : {"print", "disable", "reactivate", "delete"}) {
        // Makes the role name from the action: "print" becomes "canPrint".
        const QByteArray name = "can" + QByteArray(action).left(1).toUpper() + QByteArray(action).mid(1);
        if (role(name.constData()).toBool())
            shown << QString::fromLatin1(action);
    }
    QCOMPARE(shown, actions);
}

void TestCardController::permissionChangeUpdatesRows()
{
    QCoro::waitFor(m_cards->fetchCards(kMohamed));
    CardListModel *model = m_cards->cardList();
    const int canDelete = model->roleNames().key("canDelete");
    QSignalSpy changed(model, &QAbstractItemModel::dataChanged);
    // No admin has been set yet, and without one nothing is allowed.
    QCOMPARE(model->data(model->index(0), canDelete).toBool(), false);

    m_cards->setAdmin(admin(false, {Permission::CardsDelete}));
    // One signal for the whole list, although both rows change. No fetch is made: the rows already
    // loaded take on the new rights.
    QCOMPARE(changed.count(), 1);
    QCOMPARE(model->data(model->index(0), canDelete).toBool(), true);
    QCOMPARE(model->data(model->index(1), canDelete).toBool(), true);

    // Logout removes the record and with it every action.
    m_cards->setAdmin(std::nullopt);
    QCOMPARE(changed.count(), 2);
    QCOMPARE(model->data(model->index(0), canDelete).toBool(), false);
}

// Runs without a GUI application; the list model and QColor do not need one.
QTEST_GUILESS_MAIN(TestCardController)
#include "test_card_controller.moc"
