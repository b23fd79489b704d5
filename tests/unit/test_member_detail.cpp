#include "controllers/card_controller.h"
#include "controllers/member_detail_controller.h"
#include "controllers/pick_image.h"
#include "core/network/api_client.h"
#include "framework/toast_center.h"
#include "support/in_flight.h"
#include "support/member_lookup.h"
#include "support/stand_in_client.h"
#include "support/toasts_asked.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>

#include <memory>

namespace {

// Titles the tests compare toasts with: this one for success, the next for failure.
const QString kDone = QStringLiteral("تم");
const QString kFailed = QStringLiteral("خطأ");

// Remembers the files of multipart bodies as they go out.
class UploadSpy : public HttpInterceptor
{
public:
    // The co_return is what makes this a coroutine. Without it the function would have to build
    // and return a Task itself. Nothing is awaited, so the request is not held up.
    QCoro::Task<void> onRequest(ApiRequest &request) override
    {
        // A request without files adds nothing, so searches and loads before an upload leave the
        // list empty and a test can compare it whole.
        for (const MultipartFile &file : request.body.files)
            files.append({file.field, file.fileName});
        co_return;
    }
    // Pairs of form field and file name, in the order sent. It is not emptied here; init() gives
    // the next test a new spy instead.
    QList<QPair<QString, QString>> files;
};

// Plain strings let one QCOMPARE check number, order and wording of the issues together.
QStringList messages(const QList<DataQualityIssue> &issues)
{
    QStringList list;
    for (const DataQualityIssue &issue : issues)
        list << issue.message();
    return list;
}

// Joins label and value with a colon and a space. A row with an empty value keeps both, so the
// expected text then ends in a space.
QStringList rows(const QList<MemberInfoRow> &infoRows)
{
    QStringList list;
    for (const MemberInfoRow &row : infoRows)
        list << row.label + QStringLiteral(": ") + row.value;
    return list;
}

// Fully decoded, so a value with percent escapes compares equal to the plain text. A missing key
// gives an empty string, which fails the comparisons made with it.
QString queryValue(const QUrl &url, const QString &key)
{
    return QUrlQuery(url).queryItemValue(key, QUrl::FullyDecoded);
}

// A square in one colour, so a single pixel is enough to recognise it later.
QImage solid(const QColor &colour, int side)
{
    QImage image(side, side, QImage::Format_RGB32);
    // A QImage made from a size has undefined pixels until it is filled.
    image.fill(colour);
    return image;
}

} // namespace

// The member detail screen's controller against the real server stand-in over HTTP.
class TestMemberDetail : public QObject, private StandInClient
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this once before the tests, and init() and cleanup() around each test
    // function, or around each row where there is a table.
    void initTestCase();
    void init();
    void cleanup();

    void fullRecordReplacesTheSearchRecord();
    // Qt Test pairs a slot with the one of the same name ending in _data: it calls that first,
    // then runs the test once for each row.
    void recordThatDoesNotParseKeepsTheSearchRecord_data();
    void recordThatDoesNotParseKeepsTheSearchRecord();
    void recordWithFileCountsIsNotFetchedAgain();
    void sameMemberAgainKeepsTheScreen();
    void lateAnswersForReplacedMemberAreDropped();
    void infoRowsAndWarningHeader_data();
    void infoRowsAndWarningHeader();
    void cardActions_data();
    void cardActions();
    void cardActionOfReplacedMemberStillToasts();
    void printPreview_data();
    void printPreview();
    void photoUploadReplacesTheThumbnail();
    void failedPhotoUploadKeepsThePhoto_data();
    void failedPhotoUploadKeepsThePhoto();
    void formatsDates_data();
    void formatsDates();

private:
    MemberModel searchRecord(const QString &query);
    QImage fetchImage(const QUrl &url);

    // Both tokens are taken once in initTestCase() and used by later tests, although init() resets
    // the server in between.
    QString m_adminToken;
    QString m_clerkToken;
    // Held here as well as handed to the client, so a test can read what was recorded.
    std::shared_ptr<UploadSpy> m_uploads;
    // Its count of requests under way is what cleanup() waits on.
    std::shared_ptr<InFlight> m_inFlight;
    // The detail's own toasts, apart from the window's; it outlives the controller.
    ToastCenter m_toasts{nullptr};
    // The detail controller is built on a reference to this one, so this is declared first and
    // thus destroyed after it.
    std::unique_ptr<CardController> m_cards;
    std::unique_ptr<MemberDetailController> m_detail;
};

void TestMemberDetail::initTestCase()
{
    QVERIFY(m_server.start());
    m_adminToken = m_server.loginTokens().first;
    // An account with fewer rights: the tables below expect the server to refuse it card deletion
    // and print data.
    m_clerkToken = m_server.loginTokens(QStringLiteral("clerk"), QStringLiteral("clerk123")).first;
}

void TestMemberDetail::init()
{
    // Request counts start again from zero; the tests compare exact counts, so earlier requests
    // must not show.
    m_server.reset();
    // Comes before the interceptors, since they are added to the client that m_api holds from here
    // on.
    newClient(m_adminToken);
    m_uploads = std::make_shared<UploadSpy>();
    m_api->client().addInterceptor(m_uploads);
    m_inFlight = std::make_shared<InFlight>();
    m_api->client().addInterceptor(m_inFlight);
    // Both interceptors are in place by now, so whatever the controllers send is seen and counted.
    m_cards = std::make_unique<CardController>(*m_api);
    m_detail = std::make_unique<MemberDetailController>(*m_api, *m_cards, m_toasts);
}

void TestMemberDetail::cleanup()
{
    // A screen's open() starts loads nobody waits for; they must end before the client goes, or
    // their coroutines would wait for ever on replies deleted with it.
    QTRY_COMPARE_WITH_TIMEOUT(m_inFlight->now, 0, 60000);
    m_server.reset();
    // Taken down in the reverse order of init(): the detail controller refers to the cards and the
    // client, and the cards refer to the client.
    m_detail.reset();
    m_cards.reset();
    m_api.reset();
}

// Gives a record as a search returns it, without file counts. That gap is what makes load() ask
// for the full record.
MemberModel TestMemberDetail::searchRecord(const QString &query)
{
    return onlyMemberMatching(*m_api, query);
}

// Uses a network manager of its own, so nothing the API client would add goes along and the URL
// has to be enough by itself. A timeout, a status other than 200 or data that cannot be decoded
// gives a null image.
QImage TestMemberDetail::fetchImage(const QUrl &url)
{
    QNetworkAccessManager network;
    // Declared after the manager, so the reply is deleted first.
    std::unique_ptr<QNetworkReply> reply(network.get(QNetworkRequest(url)));
    QSignalSpy finished(reply.get(), &QNetworkReply::finished);
    // wait() notices only signals sent from then on, so a reply that has already finished must be
    // ruled out first. Ten seconds is the limit.
    if (!reply->isFinished() && !finished.wait(10000))
        return {};
    // With no HTTP answer at all the attribute is missing and converts to 0, so a failed
    // connection ends here too.
    if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200)
        return {};
    return QImage::fromData(reply->readAll());
}

// Follows one load() through its two stages: the search record shown straight away, then the full
// record in its place.
void TestMemberDetail::fullRecordReplacesTheSearchRecord()
{
    const MemberModel found = searchRecord(QStringLiteral("4100123456"));
    QCOMPARE(found.id(), 1);
    QCOMPARE(found.identityFilesCount(), 0); // a search result carries no counts
    // Connected before load(), because the first change is sent before load() even returns.
    QSignalSpy memberChanged(m_detail.get(), &MemberDetailController::memberChanged);

    // A QCoro task runs up to its first suspension as soon as it is called. Keeping it without
    // waiting lets the checks below see the state before any answer has been handled.
    auto loading = m_detail->load(found);
    // At once: the search record, with the warnings it gives (the uploads look missing).
    QCOMPARE(m_detail->member(), found);
    QCOMPARE(messages(m_detail->warnings()),
             (QStringList{QStringLiteral("لم يتم رفع وثيقة الهوية"), QStringLiteral("لم يتم رفع ملف العضوية"),
                          QStringLiteral("لم يتم رفع إقرار الأقساط")}));
    // The number is the length of the list above: three warnings, hence 3.
    QCOMPARE(m_detail->warningTitle(), QStringLiteral("تنبيه — 3 بيانات غير مكتملة"));
    QVERIFY(m_detail->isInitialLoading()); // no card known yet: only a progress indicator
    QCOMPARE(m_detail->cardsState(), MemberDetailController::CardsState::Loading);

    // A task can be moved but not copied. Waiting runs the event loop, and only then can the
    // answers come in.
    QCoro::waitFor(std::move(loading));
    QCOMPARE(m_server.requestCount(QStringLiteral("GET /api/v1/users/1")), 1);
    QVERIFY(m_detail->member().identityFilesCount() > 0);
    QCOMPARE(m_detail->memberId(), 1);
    QCOMPARE(m_detail->fullName(), QStringLiteral("محمد أحمد محمود السيد"));
    QCOMPARE(m_detail->warnings(), QList<DataQualityIssue>());
    QCOMPARE(m_detail->warningCount(), 0);
    // One change for the search record and one for the full record.
    QCOMPARE(memberChanged.count(), 2);

    // Cards and photo were loaded alongside.
    QCOMPARE(m_server.requestCount(QStringLiteral("GET /api/v1/cards")), 1);
    QCOMPARE(m_detail->cardsState(), MemberDetailController::CardsState::Listed);
    QVERIFY(!m_detail->isInitialLoading());
    QCOMPARE(m_cards->cards().size(), 2);
    const QUrl photo = m_detail->photoUrl();
    QCOMPARE(photo.path(), QStringLiteral("/api/v1/users/1/photo"));
    QCOMPARE(queryValue(photo, QStringLiteral("thumbnail")), QStringLiteral("true"));
    QCOMPARE(queryValue(photo, QStringLiteral("token")), m_adminToken);
    // Milliseconds since the epoch, which must lie within a minute of now. If the value were
    // missing it would read as 0 and fail.
    const qint64 stamp = queryValue(photo, QStringLiteral("ts")).toLongLong();
    QVERIFY(std::abs(stamp - QDateTime::currentMSecsSinceEpoch()) < 60000);
    // The token in the query does the work here, as fetchImage() sends no login of its own.
    QVERIFY(!fetchImage(photo).isNull());
}

void TestMemberDetail::recordThatDoesNotParseKeepsTheSearchRecord_data()
{
    QTest::addColumn<int>("status");
    // A QJsonValue rather than an object, so that a row can also answer with a list.
    QTest::addColumn<QJsonValue>("body");

    // Status 200 but a text where the complete record in the info rows table has a number: a
    // successful answer alone must not replace the member.
    QTest::newRow("group id as text")
        << 200
        << QJsonValue(QJsonObject{{QStringLiteral("id"), 1}, {QStringLiteral("group_id"), QStringLiteral("7")}});
    QTest::newRow("a list, not a member") << 200 << QJsonValue(QJsonArray{});
    QTest::newRow("server error") << 500 << QJsonValue(QJsonObject{});
    QTest::newRow("refused") << 403 << QJsonValue(QJsonObject{});
}

// Whatever goes wrong with the full record, the screen stays on what the search gave and no toast
// appears.
void TestMemberDetail::recordThatDoesNotParseKeepsTheSearchRecord()
{
    QFETCH(int, status);
    QFETCH(QJsonValue, body);

    const MemberModel found = searchRecord(QStringLiteral("4100123456"));
    // Set after the search and before load(), so it meets the fetch of the full record. With
    // status 200 it simply hands out a body chosen by the row.
    m_server.failNext(QStringLiteral("GET"), QStringLiteral("/api/v1/users/1"), status, body);
    QSignalSpy toasts(&m_toasts, &ToastCenter::toastRequested);
    QSignalSpy memberChanged(m_detail.get(), &MemberDetailController::memberChanged);

    QCoro::waitFor(m_detail->load(found));
    QCOMPARE(m_server.requestCount(QStringLiteral("GET /api/v1/users/1")), 1);
    QCOMPARE(m_detail->member(), found);
    // The same three upload warnings as before a full record arrives, since the search record has
    // no counts.
    QCOMPARE(m_detail->warningCount(), 3);
    // Just the change to the search record; a replaced record would have made it two.
    QCOMPARE(memberChanged.count(), 1);
    QCOMPARE(toasts.count(), 0);
    QCOMPARE(m_cards->error(), QString()); // the cards are not the record's business
}

void TestMemberDetail::recordWithFileCountsIsNotFetchedAgain()
{
    // One file count above zero is enough to pass for a full record, although the other two counts
    // are absent.
    const MemberModel full = MemberModel::fromJson(
        QJsonObject{{QStringLiteral("id"), 3}, {QStringLiteral("f_name"), QStringLiteral("سارة")},
                    {QStringLiteral("identity_files_count"), 1}});
    QCoro::waitFor(m_detail->load(full));
    QCOMPARE(m_server.requestCount(QStringLiteral("GET /api/v1/users/3")), 0);
    QCOMPARE(m_detail->member(), full);
}

// Opening the member already on screen must leave record, photo address and cards as they are,
// even when the new search used other words.
void TestMemberDetail::sameMemberAgainKeepsTheScreen()
{
    const MemberModel found = searchRecord(QStringLiteral("4100123456"));
    QCoro::waitFor(m_detail->load(found));
    const MemberModel full = m_detail->member();
    const QUrl photo = m_detail->photoUrl();
    // The first load() made requests of its own; starting the counts again makes the zeros below
    // speak for the second opening alone.
    m_server.reset();
    QSignalSpy memberChanged(m_detail.get(), &MemberDetailController::memberChanged);
    QSignalSpy photoChanged(m_detail.get(), &MemberDetailController::photoUrlChanged);

    // The same member from a new search: nothing is replaced, nothing reloaded.
    m_detail->open(searchRecord(QStringLiteral("محمد أحمد محمود")));
    // open() gives nothing to wait on, and a retrying comparison with 0 would pass at once. The
    // pause gives an unwanted request time to reach the server.
    QTest::qWait(300);
    QCOMPARE(m_detail->member(), full);
    QCOMPARE(m_detail->photoUrl(), photo);
    QCOMPARE(memberChanged.count(), 0);
    QCOMPARE(photoChanged.count(), 0);
    QCOMPARE(m_server.requestCount(QStringLiteral("GET /api/v1/users/1")), 0);
    QCOMPARE(m_server.requestCount(QStringLiteral("GET /api/v1/cards")), 0);
}

// Answers for a member who has been replaced must change neither record, photo, cards nor preview,
// however late they come.
void TestMemberDetail::lateAnswersForReplacedMemberAreDropped()
{
    const MemberModel mohamed = searchRecord(QStringLiteral("4100123456"));
    const MemberModel sara = searchRecord(QStringLiteral("6300445566"));
    QCOMPARE(sara.id(), 3);

    // Mohamed's full record and cards are held at the server while the admin opens Sara.
    m_server.setLatency(1500, QStringLiteral("/api/v1/users/1"));
    m_server.setLatency(1500, QStringLiteral("/api/v1/cards"));
    // Kept without waiting, so this load is still open when Sara's begins.
    auto first = m_detail->load(mohamed);
    // Both requests must have reached the server before reset(). Were they sent later, they would
    // not be the held ones this test is about.
    QTRY_COMPARE(m_server.requestCount(QStringLiteral("GET /api/v1/users/1")), 1);
    QTRY_COMPARE(m_server.requestCount(QStringLiteral("GET /api/v1/cards")), 1);
    m_server.reset();

    QCoro::waitFor(m_detail->load(sara));
    QCOMPARE(m_detail->memberId(), 3);
    QVERIFY(m_detail->member().identityFilesCount() > 0); // Sara's full record
    // Sara's finished state is saved here to be compared once Mohamed's answers have come in.
    const MemberModel saraFull = m_detail->member();
    const QUrl saraPhoto = m_detail->photoUrl();
    QCOMPARE(saraPhoto.path(), QStringLiteral("/api/v1/users/3/photo"));

    // Only after this wait have the late answers had their chance to overwrite something, so the
    // comparisons have to follow it.
    QCoro::waitFor(std::move(first));
    QCOMPARE(m_detail->member(), saraFull);
    QCOMPARE(m_detail->photoUrl(), saraPhoto);
    // Mohamed has two cards and Sara one, so size and number both tell whose list is shown.
    QCOMPARE(m_cards->cards().size(), 1);
    QCOMPARE(m_cards->cards().first().cardNumber(), QStringLiteral("6300****66"));
    QCOMPARE(m_detail->cardsState(), MemberDetailController::CardsState::Listed);

    // A print started for Sara and overtaken by another member opens nothing and says nothing.
    m_server.setLatency(1500, QStringLiteral("/api/v1/cards/print/3"));
    QList<CardPrintPreviewRequest> preview;
    // The opener just notes the request, so the test can count previews without a window.
    m_detail->setPreviewOpener([&preview](const CardPrintPreviewRequest &request) { preview.append(request); });
    QSignalSpy toasts(&m_toasts, &ToastCenter::toastRequested);
    auto printing = m_detail->openPrintPreview(QStringLiteral("6300****66"), std::nullopt);
    // Already true, because the task has run as far as its request.
    QVERIFY(m_detail->isFetchingPrintData());
    // Mohamed is opened only once the print request is at the server; otherwise the print would
    // not be overtaken while waiting.
    QTRY_COMPARE(m_server.requestCount(QStringLiteral("GET /api/v1/cards/print/3")), 1);
    m_detail->open(mohamed);
    QCoro::waitFor(std::move(printing));
    QCOMPARE(preview.count(), 0);
    QCOMPARE(toasts.count(), 0);
    // The flag has to fall even though the result was dropped, or the progress display would stay.
    QVERIFY(!m_detail->isFetchingPrintData());
}

void TestMemberDetail::infoRowsAndWarningHeader_data()
{
    QTest::addColumn<QJsonObject>("record");
    QTest::addColumn<QStringList>("expectedRows");
    QTest::addColumn<QString>("warningTitle");

    // Everything a complete member has, with counts so the record counts as the full one.
    const QJsonObject complete{
        {QStringLiteral("id"), 5},
        {QStringLiteral("f_name"), QStringLiteral("نور")},
        {QStringLiteral("s_name"), QStringLiteral("هشام فهمي")},
        {QStringLiteral("national_id"), QStringLiteral("29001011234567")},
        {QStringLiteral("group_id"), 4},
        {QStringLiteral("group_name"), QStringLiteral("Gold")},
        {QStringLiteral("phones"), QJsonArray{QJsonObject{{QStringLiteral("phone"), QStringLiteral("01001234567")}},
                                              QJsonObject{{QStringLiteral("phone"), QStringLiteral("01117654321")}}}},
        {QStringLiteral("renewal_date"), QStringLiteral("2025-06-30")},
        {QStringLiteral("birth_date"), QStringLiteral("1990-01-01")},
        {QStringLiteral("gender"), QStringLiteral("female")},
        {QStringLiteral("religion"), QStringLiteral("-")},
        {QStringLiteral("address"), QStringLiteral("Cairo")},
        {QStringLiteral("education"), QStringLiteral("BSc")},
        {QStringLiteral("identity_files_count"), 1},
        {QStringLiteral("membership_files_count"), 1},
        {QStringLiteral("installment_files_count"), 1},
    };
    // Builds a variation of the complete record. An Undefined value takes the key out, while Null
    // keeps the key with a null value; the rows below use both, as the two are different input.
    auto with = [&](std::initializer_list<QPair<QString, QJsonValue>> changes) {
        QJsonObject record = complete;
        for (const auto &[key, value] : changes) {
            if (value.isUndefined())
                record.remove(key);
            else
                record.insert(key, value);
        }
        return record;
    };
    // Rows shared by several expectations. The name is f_name and s_name joined with a space.
    const QString name = QStringLiteral("الاسم: نور هشام فهمي");
    const QString nationalId = QStringLiteral("الرقم القومي: 29001011234567");

    // Without a status the member counts as active. Of the two phones the first is shown, and a
    // complete record gives an empty warning title.
    QTest::newRow("complete")
        << complete
        << QStringList{name, nationalId, QStringLiteral("المجموعة: Gold"), QStringLiteral("الهاتف: 01001234567"),
                       QStringLiteral("الحالة: نشط"), QStringLiteral("تاريخ التجديد: 2025-06-30")}
        << QString();
    // Nothing is missing here, yet the suspension itself counts as one warning, and the title
    // takes the singular form.
    QTest::newRow("suspended: one warning, singular")
        << with({{QStringLiteral("status"), QStringLiteral("suspended")}})
        << QStringList{name, nationalId, QStringLiteral("المجموعة: Gold"), QStringLiteral("الهاتف: 01001234567"),
                       QStringLiteral("الحالة: موقوف"), QStringLiteral("تاريخ التجديد: 2025-06-30")}
        << QStringLiteral("تنبيه — 1 بيانة غير مكتملة");
    // A status that is not known shows as cancelled. The group and phone rows disappear, but an
    // empty renewal date keeps its row with nothing after the label.
    QTest::newRow("unknown status, no group, no phone, empty renewal: plural")
        << with({{QStringLiteral("status"), QStringLiteral("archived")},
                 {QStringLiteral("group_id"), QJsonValue::Undefined},
                 {QStringLiteral("group_name"), QJsonValue::Undefined},
                 {QStringLiteral("phones"), QJsonArray{}},
                 {QStringLiteral("renewal_date"), QStringLiteral("")}})
        << QStringList{name, nationalId, QStringLiteral("الحالة: ملغي"), QStringLiteral("تاريخ التجديد: ")}
        << QStringLiteral("تنبيه — 2 بيانات غير مكتملة");
    // Null is treated differently by field: the national id keeps its row with an empty value,
    // while the renewal date loses its row. Compare the empty text in the row before.
    QTest::newRow("no national id, no renewal date")
        << with({{QStringLiteral("national_id"), QJsonValue::Null}, {QStringLiteral("renewal_date"), QJsonValue::Null}})
        << QStringList{name, QStringLiteral("الرقم القومي: "), QStringLiteral("المجموعة: Gold"),
                       QStringLiteral("الهاتف: 01001234567"), QStringLiteral("الحالة: نشط")}
        << QStringLiteral("تنبيه — 1 بيانة غير مكتملة");
}

void TestMemberDetail::infoRowsAndWarningHeader()
{
    QFETCH(QJsonObject, record);
    QFETCH(QStringList, expectedRows);
    QFETCH(QString, warningTitle);

    // No waiting needed: rows and title are worked out from the record passed in, before any
    // answer.
    m_detail->open(MemberModel::fromJson(record));
    QCOMPARE(rows(m_detail->infoRows()), expectedRows);
    QCOMPARE(m_detail->warningTitle(), warningTitle);
}

void TestMemberDetail::cardActions_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("asClerk");
    QTest::addColumn<bool>("failReload");
    QTest::addColumn<QString>("expectedToast"); // empty: none
    QTest::addColumn<QString>("expectedError");

    // Qt Test turns plain character strings into QString for a QString column, so the action names
    // need no wrapping.
    QTest::newRow("disable") << "disable" << false << false << QStringLiteral("تم تعطيل الكرت") << QString();
    QTest::newRow("reactivate") << "reactivate" << false << false << QStringLiteral("تم إعادة تفعيل الكرت") << QString();
    QTest::newRow("delete") << "delete" << false << false << QStringLiteral("تم حذف الكرت") << QString();
    // On refusal there is no toast; the card controller's error carries the server's reason.
    QTest::newRow("delete refused: the message instead of the list")
        << "delete" << true << false << QString()
        << QStringLiteral("ليس لديك صلاحية للوصول. الصلاحية المطلوبة: cards_delete");
    // The disabling itself works and only the new fetch of the list fails, so the call still
    // reports success, but the error takes the place of the toast.
    QTest::newRow("disabled, but the reload failed") << "disable" << false << true << QString()
                                                     << QStringLiteral("خطأ في الخادم. حاول مرة أخرى لاحقًا.");
}

// Works on a card it adds itself, so a row does not depend on cards that were there before.
void TestMemberDetail::cardActions()
{
    QFETCH(QString, action);
    QFETCH(bool, asClerk);
    QFETCH(bool, failReload);
    QFETCH(QString, expectedToast);
    QFETCH(QString, expectedError);

    // Static, so it goes on counting from row to row: 6660000001, then 6660000002 and so on, and
    // no row adds a number used by an earlier one.
    static int serial = 0;
    const QString number = QStringLiteral("66600000%1").arg(++serial, 2, 10, QLatin1Char('0'));
    QCoro::waitFor(m_detail->load(searchRecord(QStringLiteral("نور هشام فهمي"))));
    QCOMPARE(m_detail->memberId(), 5);
    QVERIFY(QCoro::waitFor(m_detail->addCard(number)));
    QCOMPARE(m_detail->cardsState(), MemberDetailController::CardsState::Listed);
    // Stays 0 when no card matches, which the check after the loop reports.
    qint64 cardId = 0;
    // Listed numbers are masked, like 4100****56, so the full number cannot be compared. For
    // 6660000001 the match is on "6660" at the start and "01" at the end.
    for (const CardModel &card : m_cards->cards())
        if (card.cardNumber().endsWith(number.right(2)) && card.cardNumber().startsWith(number.left(4)))
            cardId = card.id();
    QVERIFY(cardId != 0);
    // Only a disabled card can show a reactivation. It is disabled through the card controller,
    // before the toast spy exists, so this step cannot add to the toasts counted.
    if (action == QLatin1String("reactivate"))
        QVERIFY(QCoro::waitFor(m_cards->disableCard(cardId, 5)));

    // Changed only now: loading and adding the card ran as admin, and just the action runs as
    // clerk.
    if (asClerk)
        m_store->values.insert(QStringLiteral("access_token"), m_clerkToken);
    // Must come after load(), which fetches the card list itself and would otherwise use up the
    // failure meant for the reload.
    if (failReload)
        m_server.failNext(QStringLiteral("GET"), QStringLiteral("/api/v1/cards"), 500, QJsonObject{});
    QSignalSpy toasts(&m_toasts, &ToastCenter::toastRequested);
    // Whatever is neither "delete" nor "disable" becomes Reactivate, so a new action name in the
    // table needs a branch here.
    const auto kind = action == QLatin1String("delete")    ? MemberDetailController::CardAction::Delete
                      : action == QLatin1String("disable") ? MemberDetailController::CardAction::Disable
                                                           : MemberDetailController::CardAction::Reactivate;
    const bool succeeded = QCoro::waitFor(m_detail->runCardAction(kind, cardId));

    // Refusal alone makes the result false; a failed reload does not, as the card was changed all
    // the same.
    QCOMPARE(succeeded, !asClerk);
    QCOMPARE(m_cards->error(), expectedError);
    const QList<Toast> shown = toastsOf(toasts);
    // In this table no toast goes with an error, and the error puts the card area into its failed
    // state.
    if (expectedToast.isEmpty()) {
        QCOMPARE(shown.size(), 0);
        QCOMPARE(m_detail->cardsState(), MemberDetailController::CardsState::Failed);
    } else {
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown.first().title, kDone);
        QCOMPARE(shown.first().message, expectedToast);
        QCOMPARE(shown.first().kind, ToastCenter::Kind::Success);
    }
}

// Unlike a print, a card action has changed something at the server, so its success is announced
// even when another member is on screen by then.
void TestMemberDetail::cardActionOfReplacedMemberStillToasts()
{
    QCoro::waitFor(m_detail->load(searchRecord(QStringLiteral("4100123456"))));
    const qint64 cardId = m_cards->cards().first().id();
    QVERIFY(m_cards->cards().first().isActive());
    // Delays this one card's disable path, so that Sara's load can finish first.
    m_server.setLatency(1200, QStringLiteral("/api/v1/cards/%1/disable").arg(cardId));
    QSignalSpy toasts(&m_toasts, &ToastCenter::toastRequested);

    auto disabling = m_detail->runCardAction(MemberDetailController::CardAction::Disable, cardId);
    // Makes sure the action is under way before the member changes.
    QTRY_COMPARE(m_server.requestCount(QStringLiteral("PUT /api/v1/cards/%1/disable").arg(cardId)), 1);
    QCoro::waitFor(m_detail->load(searchRecord(QStringLiteral("6300445566"))));
    QVERIFY(QCoro::waitFor(std::move(disabling)));

    QCOMPARE(toastsOf(toasts).size(), 1);
    QCOMPARE(toastsOf(toasts).first().message, QStringLiteral("تم تعطيل الكرت"));
    // Sara's list stays on Sara's screen.
    QCOMPARE(m_cards->cards().first().cardNumber(), QStringLiteral("6300****66"));
    // Makes the card active again, as it was found. The member id is 1, Mohamed's, although Sara
    // is the one shown.
    QVERIFY(QCoro::waitFor(m_cards->reactivateCard(cardId, 1)));
}

void TestMemberDetail::printPreview_data()
{
    QTest::addColumn<bool>("asClerk");
    QTest::addColumn<bool>("otherMemberMeanwhile");
    QTest::newRow("print data fetched") << false << false;
    QTest::newRow("print data refused") << true << false;
    QTest::newRow("print data fails after another member was opened") << false << true;
}

// One body for three outcomes: a preview, a failure toast, or silence because the member has
// changed.
void TestMemberDetail::printPreview()
{
    QFETCH(bool, asClerk);
    QFETCH(bool, otherMemberMeanwhile);

    QCoro::waitFor(m_detail->load(searchRecord(QStringLiteral("4100123456"))));
    // Searched for in advance, so that nothing but her load() comes between the start of the print
    // and its late failure. In the other rows the empty model is not used.
    const MemberModel sara = otherMemberMeanwhile ? searchRecord(QStringLiteral("6300445566")) : MemberModel();
    if (asClerk)
        m_store->values.insert(QStringLiteral("access_token"), m_clerkToken);
    // Delay and failure on the same path together make an error that arrives after Sara has been
    // opened.
    if (otherMemberMeanwhile) {
        m_server.setLatency(1500, QStringLiteral("/api/v1/cards/print/1"));
        m_server.failNext(QStringLiteral("GET"), QStringLiteral("/api/v1/cards/print/1"), 500, QJsonObject{});
    }
    QList<CardPrintPreviewRequest> preview;
    m_detail->setPreviewOpener([&preview](const CardPrintPreviewRequest &request) { preview.append(request); });
    // Connected before the print starts, since the flag rises during the call itself.
    QSignalSpy fetching(m_detail.get(), &MemberDetailController::isFetchingPrintDataChanged);
    QSignalSpy toasts(&m_toasts, &ToastCenter::toastRequested);

    auto printing = m_detail->openPrintPreview(QStringLiteral("4100****56"), QStringLiteral("2024-02-01T10:15:00"));
    if (otherMemberMeanwhile) {
        QTRY_COMPARE(m_server.requestCount(QStringLiteral("GET /api/v1/cards/print/1")), 1);
        QCoro::waitFor(m_detail->load(sara));
    }
    QCoro::waitFor(std::move(printing));
    // Up once and down once in all three rows, whether the data came, was refused or was
    // overtaken.
    QCOMPARE(fetching.count(), 2); // the progress dialog opened and closed
    QVERIFY(!m_detail->isFetchingPrintData());
    const QList<Toast> shown = toastsOf(toasts);
    if (asClerk || otherMemberMeanwhile) {
        QCOMPARE(preview.count(), 0);
        if (otherMemberMeanwhile) {
            QCOMPARE(shown.size(), 0); // his print was left behind with his screen
        } else {
            QCOMPARE(shown.size(), 1);
            QCOMPARE(shown.first().title, kFailed);
            QCOMPARE(shown.first().message, QStringLiteral("فشل في تحميل بيانات الطباعة"));
            QCOMPARE(shown.first().kind, ToastCenter::Kind::Failure);
        }
        // The toast only: the card list shown, his or by now another member's, stays in place.
        QCOMPARE(m_cards->error(), QString());
        // Still Listed: a failed print must not put an error where the cards are.
        QCOMPARE(m_detail->cardsState(), MemberDetailController::CardsState::Listed);
        QCOMPARE(m_cards->cards().first().cardNumber(),
                 otherMemberMeanwhile ? QStringLiteral("6300****66") : QStringLiteral("4100****56"));
        return;
    }
    QCOMPARE(preview.count(), 1);
    QCOMPARE(preview.first().printData.userId, 1);
    QCOMPARE(preview.first().cardNumber, QStringLiteral("4100****56"));
    // The date text is handed on as it was given, without being reformatted.
    QCOMPARE(preview.first().createDate, std::optional<QString>(QStringLiteral("2024-02-01T10:15:00")));
    // Other toasts are allowed here; a failure is the one kind ruled out.
    for (const Toast &toast : shown)
        QVERIFY(toast.kind != ToastCenter::Kind::Failure);
}

void TestMemberDetail::photoUploadReplacesTheThumbnail()
{
    // Daniel has a drawn portrait; the new photo is plain green.
    QCoro::waitFor(m_detail->load(searchRecord(QStringLiteral("5200112233"))));
    QCOMPARE(m_detail->memberId(), 2);
    const QUrl before = m_detail->photoUrl();
    // Fetched before the upload, as the old picture is needed for the last comparison.
    const QImage oldThumbnail = fetchImage(before);
    QVERIFY(!oldThumbnail.isNull());
    const QColor green(20, 160, 60);
    // The bytes are PNG, yet the file name expected below ends in .jpg: the name is put together
    // from the member id, not from the format.
    const QByteArray png = PhotoCrop::encodePng(solid(green, 240));

    QSignalSpy toasts(&m_toasts, &ToastCenter::toastRequested);
    QSignalSpy replaced(m_detail.get(), &MemberDetailController::photoReplaced);
    QVERIFY(QCoro::waitFor(m_detail->uploadPhoto(png)));
    // Waits for an address to be there, as it may still be empty when the upload task ends.
    QTRY_VERIFY(!m_detail->photoUrl().isEmpty());

    QCOMPARE(m_uploads->files, (QList<QPair<QString, QString>>{{QStringLiteral("photo"), QStringLiteral("photo_2.jpg")}}));
    QCOMPARE(replaced.count(), 1);
    // The signal's first argument is the member id, here 2 for Daniel.
    QCOMPARE(replaced.first().first().toLongLong(), 2);
    const QList<Toast> shown = toastsOf(toasts);
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown.first().title, kDone);
    QCOMPARE(shown.first().message, QStringLiteral("تم رفع الصورة بنجاح"));
    QCOMPARE(shown.first().kind, ToastCenter::Kind::Success);

    // A new address, so no cache can give the old picture back, and the server's new picture.
    const QUrl after = m_detail->photoUrl();
    QVERIFY(after != before);
    // The path is the same, so the difference must lie in the rest of the address, such as the
    // time stamp in the query.
    QCOMPARE(after.path(), before.path());
    const QImage newThumbnail = fetchImage(after);
    QVERIFY(!newThumbnail.isNull());
    const QColor centre = newThumbnail.pixelColor(newThumbnail.width() / 2, newThumbnail.height() / 2);
    // Allows a difference below 20 in each channel, as a scaled or newly encoded picture need not
    // keep exact values. For green (20, 160, 60) that means red 1 to 39, green 141 to 179 and blue
    // 41 to 79.
    QVERIFY2(std::abs(centre.red() - green.red()) < 20 && std::abs(centre.green() - green.green()) < 20
                 && std::abs(centre.blue() - green.blue()) < 20,
             qPrintable(centre.name()));
    // Shows that the centre really changed; a portrait that was already green there would have
    // passed the check above.
    QVERIFY(oldThumbnail.pixelColor(oldThumbnail.width() / 2, oldThumbnail.height() / 2) != centre);
}

void TestMemberDetail::failedPhotoUploadKeepsThePhoto_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QJsonValue>("body");
    QTest::addColumn<QString>("reason"); // what follows "فشل رفع الصورة: "

    // The body holds no reason, so a general text for server errors fills the gap.
    QTest::newRow("server error without a reason") << 500 << QJsonValue(QJsonObject{})
                                                   << QStringLiteral("خطأ في الخادم. حاول مرة أخرى لاحقًا.");
    QTest::newRow("too large, the server's words")
        << 413 << QJsonValue(QJsonObject{{QStringLiteral("detail"), QStringLiteral("حجم الصورة أكبر من الحد المسموح به (10 ميجابايت)")}})
        << QStringLiteral("حجم الصورة أكبر من الحد المسموح به (10 ميجابايت)");
    // Here the detail is a list of entries instead of a text; the entry's msg is shown, without
    // its loc or type.
    QTest::newRow("validation answer")
        << 422
        << QJsonValue(QJsonObject{{QStringLiteral("detail"),
                                   QJsonArray{QJsonObject{{QStringLiteral("loc"), QJsonArray{QStringLiteral("body"), QStringLiteral("photo")}},
                                                          {QStringLiteral("msg"), QStringLiteral("الملف المرفوع ليس صورة صالحة")},
                                                          {QStringLiteral("type"), QStringLiteral("value_error.image")}}}}})
        << QStringLiteral("الملف المرفوع ليس صورة صالحة");
}

// A failed upload leaves the picture alone and says why in one toast.
void TestMemberDetail::failedPhotoUploadKeepsThePhoto()
{
    QFETCH(int, status);
    QFETCH(QJsonValue, body);
    QFETCH(QString, reason);

    QCoro::waitFor(m_detail->load(searchRecord(QStringLiteral("4100123456"))));
    const QUrl before = m_detail->photoUrl();
    // Set after load(), and for POST, so fetching the photo at the same path does not use it up.
    m_server.failNext(QStringLiteral("POST"), QStringLiteral("/api/v1/users/1/photo"), status, body);
    QSignalSpy toasts(&m_toasts, &ToastCenter::toastRequested);
    QSignalSpy uploading(m_detail.get(), &MemberDetailController::isUploadingPhotoChanged);

    QVERIFY(!QCoro::waitFor(m_detail->uploadPhoto(PhotoCrop::encodePng(solid(Qt::red, 50)))));
    // Equal including the time stamp, so the picture was not even given a new address.
    QCOMPARE(m_detail->photoUrl(), before);
    // Raised and lowered again, also on failure; otherwise the screen would seem to go on
    // uploading.
    QCOMPARE(uploading.count(), 2);
    const QList<Toast> shown = toastsOf(toasts);
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown.first().title, kFailed);
    // The server's reason, so the admin knows what to change before approving again.
    QCOMPARE(shown.first().message, QStringLiteral("فشل رفع الصورة: ") + reason);
    QCOMPARE(shown.first().kind, ToastCenter::Kind::Failure);
}

void TestMemberDetail::formatsDates_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");

    // Without a zone the day is taken as written.
    QTest::newRow("date-time without zone") << "2024-03-05T10:20:00" << "2024/03/05";
    QTest::newRow("date") << "2024-03-05" << "2024/03/05";
    QTest::newRow("basic form") << "20240305" << "2024/03/05";
    // 23:30 at two hours behind UTC is 01:30 UTC on the next day, which here also changes the
    // year.
    QTest::newRow("offset west: next day in UTC") << "2023-12-31T23:30:00-02:00" << "2024/01/01";
    // 01:00 at three hours ahead of UTC is 22:00 UTC on the day before.
    QTest::newRow("offset east: previous day in UTC") << "2024-01-01T01:00:00+03:00" << "2023/12/31";
    QTest::newRow("Z") << "2024-07-09T00:00:00Z" << "2024/07/09";
    // A five-digit year keeps its digits and loses the plus sign.
    QTest::newRow("long year") << "+12024-01-02" << "12024/01/02";
    // Text that cannot be read as a date comes back unchanged, so the screen shows what the server
    // sent.
    QTest::newRow("not a date") << "قريبا" << "قريبا";
    // It has the shape of a date, but February 2024 ends on the 29th, so it is returned as it came
    // and not moved into March.
    QTest::newRow("impossible day") << "2024-02-30" << "2024-02-30";
    QTest::newRow("empty") << "" << "";
}

void TestMemberDetail::formatsDates()
{
    QFETCH(QString, text);
    QFETCH(QString, shown);
    // No member is loaded first: the result depends on the text alone.
    QCOMPARE(m_detail->formatDate(text), shown);
}

// Supplies main() with the application object and so the event loop that the waits rely on. The
// class with Q_OBJECT is defined in a source file, so its moc output has to be included after it.
QTEST_MAIN(TestMemberDetail)
#include "test_member_detail.moc"
