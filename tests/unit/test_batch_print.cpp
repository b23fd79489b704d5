// Batch printing: the print list, the card each member's batch prints, and the batch controller
// against the real server stand-in over HTTP: preparing a few members at a time, the reasons a
// member is skipped, cancel, retry, remove, and the one print job that leaves only the skipped.
#include "controllers/batch_print_controller.h"
#include "controllers/member_list_model.h"
#include "controllers/member_search_controller.h"
#include "controllers/print_list_controller.h"
#include "controllers/print_settings_controller.h"
#include "core/network/api_client.h"
#include "data/models/card_choice.h"
#include "framework/toast_center.h"
#include "pictures/barcode_check.h"
#include "printout/card_print_job.h"
#include "support/in_flight.h"
#include "support/stand_in_client.h"
#include "support/stored_layout.h"

#include <QBuffer>
#include <QPdfDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <QCoroTask>

namespace {

// Builds a card for the table rows below. An empty date leaves createDate untouched instead of
// storing an empty string, which is how the "a date beats none" row gets a card that has no date
// at all.
CardPrintItem card(const QString &number, const QString &date, const QString &status = "active", bool frozen = false)
{
    CardPrintItem item;
    item.cardNumber = number;
    if (!date.isEmpty())
        item.createDate = date;
    item.status = status;
    item.frozen = frozen;
    return item;
}

// What one accepted print job delivered. The pages are counted from the PDF itself, so a test can
// compare them with the batch's own ready count.
struct SentJob
{
    int pages = 0;
    QString jobName;
};

// Gives -1 when the bytes do not load as a PDF, so a broken document can't match a ready count,
// not even one of 0. The buffer is declared before the document because the document reads from it
// and must be destroyed first.
int pageCount(const QByteArray &pdf)
{
    QBuffer buffer;
    buffer.setData(pdf);
    buffer.open(QIODevice::ReadOnly);
    QPdfDocument document;
    document.load(&buffer);
    return document.status() == QPdfDocument::Status::Ready ? document.pageCount() : -1;
}

// A printer of 600 dpi in place of the dialog; `accept` false is the admin closing the dialog.
QCoro::Task<void> sendToPrinter(bool accept, QList<SentJob> *sent, QByteArray pdf, QString jobName, CardReadBack readBack)
{
    // A closed dialog is a normal end, not an error: the task finishes without an exception and
    // `sent` stays empty.
    if (!accept)
        co_return;
    // The read-back is awaited before the job is recorded, so a job whose barcode check throws
    // never appears in `sent`. An empty function means there is nothing to read back. The PDF and
    // the name are taken by value because the coroutine still needs them after this suspension.
    if (readBack)
        co_await readBack(600);
    sent->append({pageCount(pdf), std::move(jobName)});
}

} // namespace

// Tests that share one server and one login, while init() gives each of them a fresh client,
// settings and request counter. QObject has to stay the first base class, as moc requires.
class TestBatchPrint : public QObject, private StandInClient
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void newestActiveCardIsPrinted_data();
    void newestActiveCardIsPrinted();
    void numbersAreMaskedAsTheCardList_data();
    void numbersAreMaskedAsTheCardList();
    void printListKeepsOrderAndMarksTheResults();

    void preparesEveryMemberAFewAtATime();
    void serverFailureSkipsWithItsMessageAndRetryPrepares();
    void cancelSkipsWhatHasNotStarted();
    void printingSendsOneJobAndKeepsTheSkipped();
    void closedDialogKeepsEveryRow();
    void barcodeSwitchDrawsEveryCardAgain();

private:
    QList<MemberModel> search(const QString &text, int size);
    std::unique_ptr<BatchPrintController> make(const QList<MemberModel> &members, PrintListController *list = nullptr);
    void waitPrepared(BatchPrintController &batch);
    // What the stand-in says the member's batch card is: its number, or "" when he has none.
    QString printableNumber(qint64 memberId);

    QTemporaryDir m_dir;
    // Fetched once in initTestCase() and handed to the new client of every test.
    QString m_accessToken;
    // Each batch gets this controller by reference, so it has to outlive them. The batches are
    // locals of the tests and are gone before cleanup() resets it.
    std::unique_ptr<PrintSettingsController> m_settings;
    // Shared with the client as an interceptor and made anew for each test, so `most`, the highest
    // number of requests under way together, does not carry over.
    std::shared_ptr<InFlight> m_inFlight;
};

// The server must be running before a login can be asked of it. A failure here makes Qt Test skip
// all the tests instead of failing them one by one.
void TestBatchPrint::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(m_server.start());
    m_accessToken = m_server.loginTokens().first;
    QVERIFY(!m_accessToken.isEmpty());
}

// The toast centre is a single shared instance, so toasts of an earlier test are cleared here. The
// interceptor is added last because newClient() has to supply the client it hooks into.
void TestBatchPrint::init()
{
    m_server.reset();
    ToastCenter::instance().clear();
    m_settings = freshPrintSettings(m_dir.filePath(QStringLiteral("settings.ini")));
    newClient(m_accessToken);
    m_inFlight = std::make_shared<InFlight>();
    m_api->client().addInterceptor(m_inFlight);
}

void TestBatchPrint::cleanup()
{
    // Qt Test runs cleanup() after a failed test too, so a delay set by a test that stopped early
    // does not slow the following ones.
    m_server.setLatency(0);
    m_api.reset();
    m_settings.reset();
}

// Blocks until the answer is in, so these requests go out one at a time and cannot by themselves
// push the in-flight count above one. The Arabic text is percent-encoded first; the result is pure
// ASCII, so fromLatin1 loses nothing.
QList<MemberModel> TestBatchPrint::search(const QString &text, int size)
{
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("q"), QString::fromLatin1(QUrl::toPercentEncoding(text)));
    query.addQueryItem(QStringLiteral("page"), QStringLiteral("1"));
    query.addQueryItem(QStringLiteral("size"), QString::number(size));
    const ApiResponse answer = QCoro::waitFor(m_api->client().get(QStringLiteral("/users"), query));
    return MemberSearchController::parseSearchAnswer(answer.data);
}

// Calls onInit() by hand, and that is what starts the preparation: the batch is already under way
// when this returns. A print list passed in must outlive the batch, so tests declare the list
// first.
std::unique_ptr<BatchPrintController> TestBatchPrint::make(const QList<MemberModel> &members, PrintListController *list)
{
    auto batch = std::make_unique<BatchPrintController>(members, *m_api, ToastCenter::instance(), *m_settings, list);
    batch->onInit();
    return batch;
}

void TestBatchPrint::waitPrepared(BatchPrintController &batch)
{
    // However slow the machine: the condition, not a time, ends the wait.
    QTRY_VERIFY_WITH_TIMEOUT(!batch.isPreparing(), 120'000);
}

// Works out the expected card with the same CardChoice rule the batch is held to; that rule has
// its own table in newestActiveCardIsPrinted(). It sends a real request to the path the batch
// uses, so it must run before failNext() is set on that path and stay out of tests that count
// those requests.
QString TestBatchPrint::printableNumber(qint64 memberId)
{
    const ApiResponse answer = QCoro::waitFor(m_api->client().get(QStringLiteral("/cards/print/%1").arg(memberId)));
    const CardPrintDataModel data = CardPrintDataModel::fromJson(answer.data.toObject());
    const std::optional<CardPrintItem> chosen = CardChoice::newestPrintableCard(data.cards);
    return chosen ? chosen->cardNumber : QString();
}

void TestBatchPrint::newestActiveCardIsPrinted_data()
{
    QTest::addColumn<QList<CardPrintItem>>("cards");
    QTest::addColumn<QString>("chosen");
    QTest::newRow("none") << QList<CardPrintItem>{} << "";
    QTest::newRow("newest of two active") << QList<CardPrintItem>{card("111111", "2021-03-01T10:00:00"),
                                                                    card("222222", "2024-01-01T09:00:00")}
                                          << "222222";
    // Frozen is a separate flag: this card still has the status "active" and must be passed over
    // all the same, which leaves the older card.
    QTest::newRow("newest is frozen") << QList<CardPrintItem>{card("111111", "2021-03-01"),
                                                                card("222222", "2024-01-01", "active", true)}
                                      << "111111";
    QTest::newRow("newest is disabled") << QList<CardPrintItem>{card("111111", "2021-03-01"),
                                                                  card("222222", "2024-01-01", "disabled")}
                                        << "111111";
    // When every card is ruled out there is no fallback to the newest of them; the answer is no
    // card.
    QTest::newRow("only lost and frozen") << QList<CardPrintItem>{card("111111", "2021-03-01", "lost"),
                                                                    card("222222", "2024-01-01", "active", true)}
                                          << "";
    // The undated card is listed first and still loses, so a missing date counts as older than any
    // real one.
    QTest::newRow("a date beats none") << QList<CardPrintItem>{card("111111", ""), card("222222", "2019-01-01")}
                                       << "222222";
    // On a tie the earlier entry stays, so a later card has to be strictly newer to replace it.
    QTest::newRow("equal dates: the first listed")
        << QList<CardPrintItem>{card("111111", "2024-01-01"), card("222222", "2024-01-01")} << "111111";
}

void TestBatchPrint::newestActiveCardIsPrinted()
{
    QFETCH(QList<CardPrintItem>, cards);
    QFETCH(QString, chosen);
    const std::optional<CardPrintItem> found = CardChoice::newestPrintableCard(cards);
    // No card becomes an empty string, which is what the "none" rows of the table expect.
    QCOMPARE(found ? found->cardNumber : QString(), chosen);
}

// The masked text keeps the length of the number. Up to four digits are shown whole, five or six
// show only the first two, and from seven on the first four and last two stay: ten digits give
// 4100, then 10 - 6 = 4 stars, then 56.
void TestBatchPrint::numbersAreMaskedAsTheCardList_data()
{
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("shown");
    QTest::newRow("four") << "1234" << "1234";
    QTest::newRow("five") << "12345" << "12***";
    QTest::newRow("six") << "123456" << "12****";
    QTest::newRow("seven") << "1234567" << "1234*67";
    QTest::newRow("ten") << "4100123456" << "4100****56";
    QTest::newRow("none") << "" << "";
}

void TestBatchPrint::numbersAreMaskedAsTheCardList()
{
    QFETCH(QString, number);
    QFETCH(QString, shown);
    QCOMPARE(CardChoice::maskedForDisplay(number), shown);
}

void TestBatchPrint::printListKeepsOrderAndMarksTheResults()
{
    const QList<MemberModel> first = search(QStringLiteral("محمد"), 6);
    const QList<MemberModel> second = search(QStringLiteral("أحمد"), 6);
    QVERIFY(first.size() == 6 && second.size() == 6);
    MemberListModel results([](qint64) { return QUrl(); });
    PrintListController list;
    // The results model knows nothing of the print list. This connection passes the ids on after
    // each change, as the marks on the rows depend on it.
    QObject::connect(&list, &PrintListController::membersChanged, &results,
                     [&] { results.setPrintListIds(list.ids()); });
    QSignalSpy marks(&results, &MemberListModel::dataChanged);

    results.setMembers(first);
    list.toggleAt(&results, 2);
    QCOMPARE(list.count(), 1);
    // One toggle must repaint the results once, not once for each row.
    QCOMPARE(marks.size(), 1);
    QVERIFY(results.data(results.index(2), MemberListModel::InPrintListRole).toBool());
    QVERIFY(!results.data(results.index(1), MemberListModel::InPrintListRole).toBool());
    // Everything shown: the one already in stays where he was, the rest follow in order.
    list.addAllFrom(&results);
    // Six and not seven: the member toggled in earlier is recognised and not added a second time.
    QCOMPARE(list.count(), 6);
    QCOMPARE(list.members().at(0).id(), first.at(2).id());
    QCOMPARE(list.members().at(1).id(), first.at(0).id());

    // Another search: the members of both stay; those of the first are marked in the second.
    results.setMembers(second);
    // Replacing the results does not change the print list, so no membersChanged arrives and the
    // marks have to be handed over here.
    results.setPrintListIds(list.ids());
    list.addAllFrom(&results);
    // The two searches may share members. A set counts each of them once, so the expected size is
    // whatever the union comes to, between 6 and 12.
    QSet<qint64> expected;
    for (const MemberModel &m : first + second)
        expected.insert(m.id());
    QCOMPARE(list.ids(), expected);
    QCOMPARE(list.count(), expected.size());
    // Everyone shown is in the list by now, so this toggle takes the member out.
    list.toggleAt(&results, 0);
    QVERIFY(!list.contains(second.at(0).id()));
    QVERIFY(!results.data(results.index(0), MemberListModel::InPrintListRole).toBool());
    list.toggleAt(&results, 99); // a row that is not there changes nothing
    QCOMPARE(list.count(), expected.size() - 1);
    list.clear();
    QCOMPARE(list.count(), 0);
}

void TestBatchPrint::preparesEveryMemberAFewAtATime()
{
    const QList<MemberModel> members = search(QStringLiteral("محمد"), 20);
    QCOMPARE(members.size(), 20);
    // Slow answers keep several members under way at once.
    m_server.setLatency(150);
    auto batch = make(members);
    // No event loop has run since make(), so no answer can have been handled yet and the count is
    // still 0.
    QCOMPARE(batch->progressText(), QStringLiteral("تجهيز الكروت: 0 من 20"));
    waitPrepared(*batch);
    // Checked before the loop below sends its own requests through the same counted client.
    QVERIFY2(m_inFlight->most <= BatchPrintController::kMaxFetches, qPrintable(QString::number(m_inFlight->most)));
    // Without this, a batch that fetched strictly one after another would also pass the check on
    // the upper limit.
    QVERIFY(m_inFlight->most > 1);
    // Done includes the skipped members, so it reaches 20 even though not every member has a card
    // to print.
    QCOMPARE(batch->done(), 20);
    QCOMPARE(batch->progressText(), QStringLiteral("تجهيز الكروت: 20 من 20"));

    const BatchCardListModel *rows = batch->cards();
    int ready = 0;
    for (int row = 0; row < rows->count(); ++row) {
        const QModelIndex index = rows->index(row);
        QCOMPARE(rows->data(index, BatchCardListModel::MemberIdRole).toLongLong(), members.at(row).id());
        const QString number = printableNumber(members.at(row).id());
        const QString state = rows->data(index, BatchCardListModel::StateTextRole).toString();
        if (number.isEmpty()) {
            QCOMPARE(state, QStringLiteral("لا يوجد كرت فعّال للعضو"));
            continue;
        }
        QCOMPARE(rows->data(index, BatchCardListModel::CardNumberRole).toString(), CardChoice::maskedForDisplay(number));
        if (rows->data(index, BatchCardListModel::ReadyRole).toBool()) {
            ++ready;
            const QImage picture = rows->data(index, BatchCardListModel::PictureRole).value<QImage>();
            // The default card of 8.585 x 5.398 cm at 72 dots per inch: 8.585 / 2.54 * 72 = 243.35
            // and 5.398 / 2.54 * 72 = 153.01.
            QCOMPARE(picture.size(), QSize(243, 153));
        } else {
            // A member with a printable card who is still not ready can have only one reason here,
            // the missing photo.
            QCOMPARE(state, QStringLiteral("لا توجد صورة للعضو"));
        }
    }
    QCOMPARE(batch->readyCount(), ready);
    // Guards against a run in which nearly everyone was skipped and the picture checks above
    // hardly ran.
    QVERIFY(ready > 10);
}

void TestBatchPrint::serverFailureSkipsWithItsMessageAndRetryPrepares()
{
    QList<MemberModel> members = search(QStringLiteral("محمد"), 20);
    // The first member whose card prints.
    const auto printable = std::find_if(members.cbegin(), members.cend(), [this](const MemberModel &m) {
        return !printableNumber(m.id()).isEmpty();
    });
    QVERIFY(printable != members.cend());
    const MemberModel member = *printable;
    // Set only after the search for a printable member, because printableNumber() asks for this
    // same path and would otherwise meet the failure itself.
    m_server.failNext(QStringLiteral("GET"), QStringLiteral("/api/v1/cards/print/%1").arg(member.id()), 503,
                      QJsonObject{{QStringLiteral("detail"), QStringLiteral("الخادم مشغول، حاول لاحقًا")}});
    auto batch = make({member});
    waitPrepared(*batch);
    const QModelIndex row = batch->cards()->index(0);
    QCOMPARE(batch->skippedCount(), 1);
    QCOMPARE(batch->cards()->data(row, BatchCardListModel::StateTextRole).toString(),
             QStringLiteral("الخادم مشغول، حاول لاحقًا"));

    batch->retryAt(0);
    // The retry puts the row back under way at once. If it did so later, waitPrepared() could
    // return before the work had begun.
    QVERIFY(batch->isPreparing());
    waitPrepared(*batch);
    // Ready needs a photo as well as a card, so the member picked above must have both in the
    // server's data.
    QCOMPARE(batch->readyCount(), 1);
    QCOMPARE(batch->cards()->data(row, BatchCardListModel::StateTextRole).toString(), QStringLiteral("جاهز"));
}

void TestBatchPrint::cancelSkipsWhatHasNotStarted()
{
    const QList<MemberModel> members = search(QStringLiteral("محمد"), 12);
    m_server.setLatency(300);
    auto batch = make(members);
    // Called before the event loop runs again, so exactly the fetches started by onInit() are
    // under way, and those are the first kMaxFetches rows.
    batch->cancel();
    waitPrepared(*batch);
    // The first few were under way and finished; none of the rest was asked for.
    int cancelled = 0;
    for (int row = 0; row < batch->cards()->count(); ++row) {
        const QString state = batch->cards()->data(batch->cards()->index(row), BatchCardListModel::StateTextRole).toString();
        if (state == QStringLiteral("أُلغي التجهيز")) {
            ++cancelled;
            QVERIFY(row >= BatchPrintController::kMaxFetches);
        }
    }
    QCOMPARE(cancelled, 12 - BatchPrintController::kMaxFetches);
    // The skipped state alone could hide a request that was sent and then ignored; the server's
    // own count shows the last member was never asked for.
    QCOMPARE(m_server.requestCounts().value(QStringLiteral("GET /api/v1/cards/print/%1").arg(members.last().id())).toInt(), 0);

    // A cancelled member is prepared again on request.
    batch->retryAt(11);
    waitPrepared(*batch);
    // Only the cancelled state is ruled out, since this member may rightly end up skipped for want
    // of a card or a photo.
    QVERIFY(batch->cards()->data(batch->cards()->index(11), BatchCardListModel::StateTextRole).toString()
            != QStringLiteral("أُلغي التجهيز"));
}

void TestBatchPrint::printingSendsOneJobAndKeepsTheSkipped()
{
    const QList<MemberModel> members = search(QStringLiteral("محمد"), 20);
    PrintListController list;
    for (const MemberModel &m : members)
        list.add(m);
    auto batch = make(list.members(), &list);
    waitPrepared(*batch);
    const int ready = batch->readyCount();
    const int skipped = batch->skippedCount();
    // The test needs both kinds: ready cards to print, and skipped ones to remove and to find left
    // over.
    QVERIFY(ready > 0 && skipped > 0);

    // A skipped member taken out of the batch leaves the print list too.
    int skippedRow = -1;
    for (int row = 0; row < batch->cards()->count() && skippedRow < 0; ++row) {
        if (batch->cards()->data(batch->cards()->index(row), BatchCardListModel::SkippedRole).toBool())
            skippedRow = row;
    }
    // The id is read before the removal, because afterwards this row number belongs to another
    // member or to none.
    const qint64 removed = batch->cards()->data(batch->cards()->index(skippedRow), BatchCardListModel::MemberIdRole).toLongLong();
    batch->removeAt(skippedRow);
    QVERIFY(!list.contains(removed));
    QCOMPARE(batch->total(), 19);

    QList<SentJob> sent;
    // Stands in for the print dialog. The lambda only forwards to sendToPrinter() and is no
    // coroutine itself, so nothing that lives on across the read-back depends on its captures;
    // `sent` outlives the task because waitFor() blocks until it ends.
    batch->setJobSender([&sent](QByteArray pdf, QString jobName, QSizeF, CardReadBack readBack) {
        return sendToPrinter(true, &sent, std::move(pdf), std::move(jobName), std::move(readBack));
    });
    QCoro::waitFor(batch->printAll(nullptr));
    QCOMPARE(sent.size(), 1);
    // One page for each ready card, all in a single document.
    QCOMPARE(sent.first().pages, ready);
    QCOMPARE(sent.first().jobName, QStringLiteral("كروت الأعضاء (%1)").arg(ready));
    // Only the skipped stay, in the batch and in the print list.
    QCOMPARE(batch->total(), skipped - 1);
    QCOMPARE(batch->readyCount(), 0);
    // One skipped member was removed by hand before printing, hence skipped - 1 here as in the
    // batch.
    QCOMPARE(list.count(), skipped - 1);
    for (int row = 0; row < batch->cards()->count(); ++row)
        QVERIFY(batch->cards()->data(batch->cards()->index(row), BatchCardListModel::SkippedRole).toBool());

    // Emptied: nothing left in the batch or the list.
    batch->clearAll();
    QCOMPARE(batch->total(), 0);
    QCOMPARE(list.count(), 0);
    QVERIFY(!batch->isPreparing());
}

void TestBatchPrint::closedDialogKeepsEveryRow()
{
    auto batch = make(search(QStringLiteral("محمد"), 8));
    waitPrepared(*batch);
    const int ready = batch->readyCount();
    QVERIFY(ready > 0);
    QList<SentJob> sent;
    batch->setJobSender([&sent](QByteArray pdf, QString jobName, QSizeF, CardReadBack readBack) {
        return sendToPrinter(false, &sent, std::move(pdf), std::move(jobName), std::move(readBack));
    });
    QCoro::waitFor(batch->printAll(nullptr));
    QVERIFY(sent.isEmpty());
    QCOMPARE(batch->total(), 8);
    // The cards stay ready, so the admin can print again without preparing anything anew.
    QCOMPARE(batch->readyCount(), ready);
    QVERIFY(!batch->isBusy());
}

void TestBatchPrint::barcodeSwitchDrawsEveryCardAgain()
{
    const QList<MemberModel> members = search(QStringLiteral("محمد"), 8);
    auto batch = make(members);
    waitPrepared(*batch);
    QVERIFY(!batch->showBarcode());
    const int ready = batch->readyCount();
    QVERIFY(ready > 0);

    batch->setShowBarcode(true);
    // The switch starts the redrawing before it returns, so the wait below cannot pass on the old
    // pictures.
    QVERIFY(batch->isPreparing());
    waitPrepared(*batch);
    // Drawing again must not lose or gain a card; only the look of each one changes.
    QCOMPARE(batch->readyCount(), ready);
    const QString path = m_dir.filePath(QStringLiteral("batch.pdf"));
    QVERIFY(QCoro::waitFor(batch->savePdfTo(path)));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray pdf = file.readAll();
    QCOMPARE(pageCount(pdf), ready);
    // The first ready member's page carries his card's number.
    for (int row = 0; row < batch->cards()->count(); ++row) {
        if (!batch->cards()->data(batch->cards()->index(row), BatchCardListModel::ReadyRole).toBool())
            continue;
        // renderCardPage() is given no page number and the check relies on the first page, which
        // belongs to the first ready row. That is why the loop skips the others and stops after
        // one.
        const QStringList decoded = BarcodeCheck::decodeBarcodes(renderCardPage(pdf, 600));
        // Compared with the full number from the server, as the number shown in the row is masked.
        QCOMPARE(decoded, QStringList{printableNumber(members.at(row).id())});
        break;
    }
}

// The class is declared in a .cpp file, so the moc output has to be included below, after the
// class is complete.
QTEST_MAIN(TestBatchPrint)
#include "test_batch_print.moc"
