// The print preview's controller and its parts: the card it shows (chosen by the rules that
// tests/unit/test_card_choice.cpp tests), the first choices and the admin's changes, the photo
// fetched from the real server stand-in over HTTP, the card document it keeps for the preview
// pane, and printing with the barcode read back first.
#include "controllers/card_print_preview_controller.h"
#include "controllers/name_part_list_model.h"
#include "controllers/print_settings_controller.h"
#include "core/network/api_client.h"
#include "core/storage/settings_store.h"
#include "framework/toast_center.h"
#include "pictures/barcode_check.h"
#include "printing/asset_path.h"
#include "printout/card_print_job.h"
#include "support/card_rows.h"
#include "support/http_fixture.h"
#include "support/image_bytes.h"
#include "support/request_spy.h"
#include "support/stand_in_client.h"
#include "support/stored_layout.h"

#include <QDir>
#include <QImage>
#include <QImageReader>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <QCoroTask>

#include <memory>

namespace {

// The whole text is compared, both with the preview's warning and with the body of the toast for a
// refused print, so the two places in the controller must keep the same wording.
const QString kUnreadable = QStringLiteral("الباركود غير مقروء: عدّل أبعاد الباركود في إعدادات الطباعة");

// The ticks of the name-part rows the screen shows, in order.
QVariantList ticks(const NamePartListModel &rows)
{
    QVariantList marks;
    for (int row = 0; row < rows.rowCount(); ++row)
        marks << rows.data(rows.index(row), NamePartListModel::SelectedRole);
    return marks;
}

// Every "[CardPrint] " line written while it lives.
class LogCapture
{
public:
    // Qt takes plain function pointers for the filter and the handler, so what they share is
    // static. One capture may live at a time: a second one would save this class's own handler as
    // the previous handler, and the handler would then call itself without end.
    LogCapture()
    {
        // The lists outlive the object that filled them. Without clearing, a test would find the
        // lines of an earlier capture and could pass on them.
        s_lines.clear();
        s_others.clear();
        // The print path's and the request logger's lines are debug lines; they are switched on
        // here whatever the environment says.
        s_previousFilter = QLoggingCategory::installFilter(&LogCapture::filter);
        // Installed last, once both lists are empty and the debug lines are switched on. The
        // returned handler is kept for passing lines on and for putting back at the end.
        s_previousHandler = qInstallMessageHandler(&LogCapture::handler);
    }
    ~LogCapture()
    {
        // Undone in the reverse order of the constructor. This also runs when a failed check
        // returns early from the test, so the next test starts with the usual logging.
        qInstallMessageHandler(s_previousHandler);
        QLoggingCategory::installFilter(s_previousFilter);
    }

    [[nodiscard]] static QStringList lines() { return s_lines; }
    // Every other line, the request logger's among them.
    [[nodiscard]] static QStringList others() { return s_others; }

private:
    static void filter(QLoggingCategory *category)
    {
        // The earlier filter goes first, so that its rules still hold for other categories. It can
        // be null here: Qt passes the existing categories through a new filter before
        // installFilter returns, which is before the constructor has stored the pointer the first
        // time.
        if (s_previousFilter)
            s_previousFilter(category);
        // Done after the earlier filter, which might have switched these two off. Only the debug
        // level is touched; the other levels keep what that filter decided.
        if (qstrcmp(category->categoryName(), "tessel.print") == 0
            || qstrcmp(category->categoryName(), "tessel.network") == 0)
            category->setEnabled(QtDebugMsg, true);
    }

    static void handler(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        // The prefix decides, not the category. The two lists never share a line, so
        // lines().last() is the last print line even when the request logger writes after it.
        if (message.startsWith(QStringLiteral("[CardPrint] ")))
            s_lines << message;
        else
            s_others << message;
        // Captured lines still reach the handler that was there before, so they also appear in the
        // test's output and expected messages are still matched.
        if (s_previousHandler)
            s_previousHandler(type, context, message);
    }

    static inline QStringList s_lines;
    static inline QStringList s_others;
    static inline QLoggingCategory::CategoryFilter s_previousFilter = nullptr;
    static inline QtMessageHandler s_previousHandler = nullptr;
};

// Records what would have gone to the printer.
struct SentJob
{
    // Filled by sendToPrinter from the arguments the controller hands to its job sender. The page
    // size is in points, 72 to the inch.
    QByteArray pdf;
    QString jobName;
    QSizeF pageSizePt;
};

// A smooth portrait with some detail: its JPEG has a scan long enough to cut in half.
QImage portrait(int width, int height)
{
    // Red grows along x and green along y. Blue is 96 plus the low six bits of x ^ y, so it runs
    // from 96 to 159 and changes from pixel to pixel. That fine pattern is what keeps the
    // compressed data from shrinking to almost nothing.
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb((x * 255) / width, (y * 255) / height, ((x ^ y) & 0x3F) + 96));
    return image;
}

// A printer of `dpi` dots per inch in place of the print dialog: the card's read-back runs at its
// resolution (recorded in `readBackAt`), then the job is recorded in `sent` unless it was refused.
QCoro::Task<void> sendToPrinter(int dpi, QList<SentJob> *sent, QList<int> *readBackAt, QByteArray pdf, QString jobName,
                                QSizeF pageSizePt, CardReadBack readBack)
{
    // An empty read-back means there is no barcode to check. Otherwise the resolution is recorded
    // before the wait, so a refused job still shows that it was checked. A refusal arrives as an
    // exception out of co_await, which skips the append below. The arguments are taken by value
    // because the coroutine may outlive the caller's own copies.
    if (readBack) {
        readBackAt->append(dpi);
        co_await readBack(dpi);
    }
    sent->append({std::move(pdf), std::move(jobName), pageSizePt});
}

CardPrintPreviewOutput::JobSender printerOf(int dpi, QList<SentJob> *sent, QList<int> *readBackAt)
{
    return [=](QByteArray pdf, QString jobName, QSizeF pageSizePt, CardReadBack readBack) {
        return sendToPrinter(dpi, sent, readBackAt, std::move(pdf), std::move(jobName), pageSizePt, std::move(readBack));
    };
}

// A printer of `dpi` in the preview's place: it keeps what it is sent, and the resolutions the
// card was read back at before it was sent.
struct RecordingPrinter
{
    QList<SentJob> sent;
    QList<int> readBackAt;

    RecordingPrinter(CardPrintPreviewController &controller, int dpi)
    {
        controller.output().setJobSender(printerOf(dpi, &sent, &readBackAt));
    }
    RecordingPrinter(const RecordingPrinter &) = delete;
    RecordingPrinter &operator=(const RecordingPrinter &) = delete;
};

// Turns the barcode on or off and waits for the card drawn with it.
void showBarcode(CardPrintPreviewController &controller, bool on)
{
    const int revision = controller.document().revision();
    if (controller.showBarcode() == on)
        return;
    controller.toggleBarcode(on);
    QTRY_VERIFY(controller.document().revision() > revision);
}

// What a document looks like: the card writer stamps each document with the time it was made,
// so documents are compared by their pictures, not their bytes.
QImage look(const QByteArray &pdf)
{
    // Two QImages of different formats are unequal even when they show the same picture, so both
    // sides of a comparison are brought to one format. They must also be rendered at one
    // resolution, here 150 dpi.
    return renderCardPage(pdf, 150).convertToFormat(QImage::Format_ARGB32);
}

} // namespace

class TestCardPrintPreview : public QObject, private StandInClient
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void showsTheChosenCard_data();
    void showsTheChosenCard();
    void firstChoices_data();
    void firstChoices();
    void choicesChangeTheNumberAndTheNames();
    void languageComesFromThePrintSettings();

    void photoArrivesAsBytes();
    void photoFailures_data();
    void photoFailures();
    void invalidMemberMakesNoRequest();
    void photoSlowerThanTheTimeOut();
    void controllerClosedWhilePhotoLoads();

    void noPhotoNothingToShowOrPrint();
    void previewFollowsEveryChoice();
    void photoThatIsNoWholeJpegOrPng_data();
    void photoThatIsNoWholeJpegOrPng();
    void previewWarnsOfAnUnreadableBarcode();
    void printSendsTheCheckedCard();
    void printRefusesAnUnreadableBarcode_data();
    void printRefusesAnUnreadableBarcode();
    void printWithoutBarcodeChecksNothing();
    void maskedNumberIsNotPrinted_data();
    void maskedNumberIsNotPrinted();
    void printWithoutCardFontsSaysSo();

private:
    // The controller it returns has been started but not waited for: with a valid member the photo
    // is still on its way.
    std::unique_ptr<CardPrintPreviewController> make(CardPrintDataModel data, const QString &cardNumber,
                                                     std::optional<QString> createDate = std::nullopt);
    // Member 1 of the stand-in as its print data, fetched over HTTP.
    CardPrintDataModel member(qint64 id);
    // A controller for member 1 whose photo has arrived and whose first document is made.
    std::unique_ptr<CardPrintPreviewController> loadedPreview(const QString &cardNumber = QStringLiteral("4100123456"));

    // Holds the settings.ini that init hands to freshPrintSettings, so the tests never touch a
    // user's real settings. The directory goes with the test object.
    QTemporaryDir m_dir;
    // Taken once from the server at start-up and given to each test's new client. The server's
    // reset in init therefore has to leave this token valid.
    QString m_accessToken;
    // Shared with the client, which keeps it as an interceptor, so the test can read the last
    // request after the client has sent it.
    std::shared_ptr<RequestSpy> m_spy;
    std::unique_ptr<PrintSettingsController> m_settings;
};

// A failed check here makes Qt Test skip all the tests, so none of them runs against a server that
// did not start or without a token.
void TestCardPrintPreview::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(m_server.start());
    m_accessToken = m_server.loginTokens().first;
    QVERIFY(!m_accessToken.isEmpty());
}

void TestCardPrintPreview::init()
{
    // Sets the request counts back to nothing. Several tests compare exact counts, and one expects
    // no request at all, so nothing after this line in init may call the server.
    m_server.reset();
    m_settings = freshPrintSettings(m_dir.filePath(QStringLiteral("settings.ini")));
    newClient(m_accessToken);
    // A new spy for the new client, so the last request it holds is never one from an earlier
    // test.
    m_spy = std::make_shared<RequestSpy>();
    m_api->client().addInterceptor(m_spy);
}

void TestCardPrintPreview::cleanup()
{
    // Runs after a failed test too, so a delay set by a test that returned early does not slow
    // down the next one.
    m_server.setLatency(0);
    m_api.reset();
    m_settings.reset();
}

std::unique_ptr<CardPrintPreviewController> TestCardPrintPreview::make(CardPrintDataModel data,
                                                                       const QString &cardNumber,
                                                                       std::optional<QString> createDate)
{
    auto controller = std::make_unique<CardPrintPreviewController>(std::move(data), cardNumber,
                                                                   std::move(createDate), *m_api, *m_settings,
                                                                   ToastCenter::instance());
    controller->photo().setReceiveTimeout(std::chrono::seconds(10));
    controller->onInit();
    return controller;
}

CardPrintDataModel TestCardPrintPreview::member(qint64 id)
{
    // waitFor runs the event loop until the answer is there. The request is counted by the server
    // like any other, so a test that compares all counts cannot use this helper.
    const ApiResponse response = QCoro::waitFor(m_api->client().get(QStringLiteral("/cards/print/%1").arg(id)));
    return CardPrintDataModel::fromJson(response.data.toObject());
}

std::unique_ptr<CardPrintPreviewController> TestCardPrintPreview::loadedPreview(const QString &cardNumber)
{
    auto controller = make(member(1), cardNumber);
    if (!QTest::qWaitFor([&] { return !controller->isLoading() && controller->document().revision() > 0; }, 15000))
        qWarning() << "the preview did not load";
    return controller;
}

// ---- The card choice (its rules: tests/unit/test_card_choice.cpp) ------------------------------

void TestCardPrintPreview::showsTheChosenCard_data()
{
    QTest::addColumn<QStringList>("cards");
    QTest::addColumn<QString>("initialNumber");
    QTest::addColumn<QString>("initialDate"); // a null string: no date

    QTest::newRow("exact number") << QStringList{"4100123456", "4100987654|2021-06-15|disabled"} << "4100987654"
                                  << QString();
    QTest::newRow("masked, the creation date picks a frozen card")
        << QStringList{"4111|2024-01-05T10:00:00", "4122|2024-03-09T08:30:00|active|frozen"} << "41**"
        << "2024-03-09T08:30:00";
    QTest::newRow("another status") << QStringList{"4100123456|2024-01-01|lost"} << "4100123456" << QString();
    QTest::newRow("no cards, masked") << QStringList{} << "41**56" << QString();
}

void TestCardPrintPreview::showsTheChosenCard()
{
    QFETCH(QStringList, cards);
    QFETCH(QString, initialNumber);
    QFETCH(QString, initialDate);

    CardPrintDataModel data;
    data.fName = QStringLiteral("Zafir");
    data.cards = cardsFrom(cards);
    const std::optional<QString> date = optionalText(initialDate);
    auto controller = std::make_unique<CardPrintPreviewController>(data, initialNumber, date, *m_api, *m_settings,
                                                                   ToastCenter::instance());
    QSignalSpy selected(controller.get(), &CardPrintPreviewController::selectedCardChanged);
    controller->onInit();

    // The card is chosen as the page opens, by the card choice's rules, and shown as it says.
    const ChosenCard expected = CardChoice::choose(data.cards, initialNumber, date);
    QCOMPARE(controller->chosenCard(), expected);
    QCOMPARE(selected.count(), 1);
    QCOMPARE(controller->displayCardNumber(), expected.displayNumber());
    QCOMPARE(controller->selectedCardActive(), expected.isActive());
    QCOMPARE(controller->selectedCardFrozen(), expected.isFrozen());
    QCOMPARE(controller->selectedCardChipText(), expected.chipText());
    QCOMPARE(controller->selectedCardStatusText(), expected.statusText());
    QCOMPARE(controller->selectedCardCreateDateText(), expected.createDateText());
}

// ---- First choices and the admin's changes ---------------------------------------------------

void TestCardPrintPreview::firstChoices_data()
{
    QTest::addColumn<QString>("sName");
    QTest::addColumn<QStringList>("parts");
    QTest::addColumn<QStringList>("selected");

    // The double space and the one at the end give no empty parts. The last word is the one ticked
    // at first.
    QTest::newRow("spaces around and between the words") << "Karim  Nabil Haddad " << QStringList{"Karim", "Nabil", "Haddad"}
                                                         << QStringList{"Haddad"};
    QTest::newRow("arabic") << "أحمد محمود السيد" << QStringList{"أحمد", "محمود", "السيد"} << QStringList{"السيد"};
    // The single word is also the last one, so it starts ticked. The space before it does not
    // become a part.
    QTest::newRow("one word") << " Weber" << QStringList{"Weber"} << QStringList{"Weber"};
    QTest::newRow("empty") << "" << QStringList{} << QStringList{};
    QTest::newRow("only spaces") << "   " << QStringList{} << QStringList{};
}

void TestCardPrintPreview::firstChoices()
{
    QFETCH(QString, sName);
    QFETCH(QStringList, parts);
    QFETCH(QStringList, selected);

    // The stored layout asks for a barcode and leaves out the category in its own preview; the
    // preview's membership-number components all start on regardless.
    m_settings->updateSettings({{QStringLiteral("showBarcode"), true}, {QStringLiteral("showGroupCategory"), false}});
    CardPrintDataModel data;
    data.sName = sName;
    const auto controller = make(data, QString());

    QCOMPARE(controller->choices().sNameParts(), parts);
    QCOMPARE(controller->choices().selectedNames(), selected);
    QVariantList marks;
    for (int i = 0; i < parts.size(); ++i)
        marks << (i == parts.size() - 1);
    QCOMPARE(ticks(*controller->nameParts()), marks);
    QVERIFY(controller->showBarcode());
    QVERIFY(controller->showDefaultGroup());
    QVERIFY(controller->showCategoryGroup());
    QVERIFY(controller->showMembershipGroup());
    QVERIFY(controller->showPower());
}

void TestCardPrintPreview::choicesChangeTheNumberAndTheNames()
{
    CardPrintDataModel data;
    data.sName = QStringLiteral("Karim Nabil Haddad");
    data.power = 5;
    data.groupHierarchy = {GroupHierarchyItem{"Main", "الرئيسي", "default"}, GroupHierarchyItem{"Men", "رجال", "category"},
                           GroupHierarchyItem{"Gold", "ذهبي", "membership"}};
    const auto controller = make(data, QString());
    QCOMPARE(controller->groupId(), QStringLiteral("ID:Main-Men-Gold-05"));

    QSignalSpy groupId(controller.get(), &CardPrintPreviewController::groupIdChanged);
    QSignalSpy category(controller.get(), &CardPrintPreviewController::showCategoryGroupChanged);
    QCOMPARE(controller->toggleCategoryGroup(false), false);
    QCOMPARE(controller->groupId(), QStringLiteral("ID:Main-Gold-05"));
    QCOMPARE(controller->togglePower(false), false);
    QCOMPARE(controller->groupId(), QStringLiteral("ID:Main-Gold"));
    QCOMPARE(controller->toggleDefaultGroup(false), false);
    QCOMPARE(controller->toggleMembershipGroup(false), false);
    QCOMPARE(controller->groupId(), QString());
    // Setting what is already set announces nothing.
    QCOMPARE(controller->toggleCategoryGroup(false), false);
    QCOMPARE(category.count(), 1);
    QCOMPARE(groupId.count(), 4);
    QCOMPARE(controller->toggleBarcode(true), true);
    QVERIFY(controller->showBarcode());

    QSignalSpy names(&controller->choices(), &CardPrintPreviewChoices::nameSelectionChanged);
    controller->choices().toggleNamePart(0, true);
    // In their order in the name, whatever order they were ticked in.
    QCOMPARE(controller->choices().selectedNames(), (QStringList{"Karim", "Haddad"}));
    controller->choices().toggleNamePart(2, false);
    controller->choices().toggleNamePart(1, true);
    QCOMPARE(controller->choices().selectedNames(), (QStringList{"Karim", "Nabil"}));
    controller->choices().toggleNamePart(1, true);
    controller->choices().toggleNamePart(7, true);
    controller->choices().toggleNamePart(-1, true);
    QCOMPARE(names.count(), 3);
    QCOMPARE(ticks(*controller->nameParts()), (QVariantList{true, true, false}));
}

void TestCardPrintPreview::languageComesFromThePrintSettings()
{
    CardPrintDataModel data;
    data.groupHierarchy = {GroupHierarchyItem{"Main", "الرئيسي", "default"},
                           GroupHierarchyItem{"Gold", "ذهبي", "membership"}};
    const auto controller = make(data, QString());
    QCOMPARE(m_settings->previewLanguage(), QStringLiteral("en"));
    QCOMPARE(controller->defaultGroupNameValue(), QVariant(QStringLiteral("Main")));
    QCOMPARE(controller->categoryGroupNameValue(), QVariant());
    QCOMPARE(controller->groupId(), QStringLiteral("ID:Main-Gold"));

    QSignalSpy names(controller.get(), &CardPrintPreviewController::groupNamesChanged);
    QSignalSpy groupId(controller.get(), &CardPrintPreviewController::groupIdChanged);
    m_settings->setLanguage(QStringLiteral("ar"));
    QCOMPARE(names.count(), 1);
    QCOMPARE(groupId.count(), 1);
    QCOMPARE(controller->defaultGroupNameValue(), QVariant(QStringLiteral("الرئيسي")));
    QCOMPARE(controller->membershipGroupNameValue(), QVariant(QStringLiteral("ذهبي")));
    QCOMPARE(controller->groupId(), QStringLiteral("ID:الرئيسي-ذهبي"));
}

// ---- The photo ---------------------------------------------------------------------------------

void TestCardPrintPreview::photoArrivesAsBytes()
{
    LogCapture log;
    const CardPrintDataModel data = member(1);
    QCOMPARE(data.userId, 1);
    auto controller = std::make_unique<CardPrintPreviewController>(data, QStringLiteral("4100123456"), std::nullopt,
                                                                   *m_api, *m_settings, ToastCenter::instance());
    QVERIFY(controller->isLoading());
    QSignalSpy loading(controller.get(), &CardPrintPreviewController::isLoadingChanged);
    controller->onInit();
    QVERIFY(controller->isLoading());
    QTRY_VERIFY_WITH_TIMEOUT(!controller->isLoading(), 15000);
    QCOMPARE(loading.count(), 1);

    QVERIFY(controller->hasPhoto());
    QVERIFY(!controller->photoFailed());
    // Exactly the bytes the server holds, not a decoded and re-encoded picture.
    RequestOptions raw;
    raw.responseType = ResponseType::Bytes;
    const ApiResponse direct = QCoro::waitFor(m_api->client().get(QStringLiteral("/users/1/photo"), {}, raw));
    QCOMPARE(*controller->photo().data(), direct.bytes);
    QVERIFY(direct.bytes.startsWith("\xFF\xD8"));
    QCOMPARE(m_server.requestCount(QStringLiteral("GET /api/v1/users/1/photo")), 2);
    QVERIFY(m_spy->last.authorization.value_or(QByteArray()).startsWith("Bearer "));

    const QStringList lines = LogCapture::lines();
    QVERIFY2(lines.contains(QStringLiteral("[CardPrint] selectedCardNumber: 4100123456")), qPrintable(lines.join('\n')));
    QVERIFY(lines.contains(QStringLiteral("[CardPrint] initialCardCreateDate: null")));
    QVERIFY(lines.contains(QStringLiteral("[CardPrint] About to make request to /users/1/photo")));
    QVERIFY(lines.contains(QStringLiteral("[CardPrint] Request completed with status: 200")));
    QVERIFY(lines.contains(QStringLiteral("[CardPrint] Photo size: %1 bytes").arg(direct.bytes.size())));
    QCOMPARE(lines.last(), QStringLiteral("[CardPrint] Done. photoData null: false"));
    for (const QString &line : lines)
        QVERIFY2(!line.contains(m_accessToken), "a diagnostic line carries the access token");
    // The photo may take its time: 30 seconds to answer, not the client's usual 15.
    const QStringList options = LogCapture::others().filter(QStringLiteral("responseType: bytes"));
    QVERIFY2(!options.isEmpty(), qPrintable(LogCapture::others().join('\n')));
    QVERIFY2(options.first().contains(QStringLiteral("receiveTimeout: 30000 ms")), qPrintable(options.first()));
}

void TestCardPrintPreview::photoFailures_data()
{
    QTest::addColumn<qint64>("userId");
    QTest::addColumn<int>("injectedStatus"); // 0: none
    QTest::addColumn<QString>("failureLine");

    QTest::newRow("member without a photo: 404") << qint64(4) << 0 << "[CardPrint] Error in loadPhoto: bad response: HTTP 404";
    QTest::newRow("unknown member: 404") << qint64(999999) << 0 << "[CardPrint] Error in loadPhoto: bad response: HTTP 404";
    QTest::newRow("server error") << qint64(1) << 500 << "[CardPrint] Error in loadPhoto: bad response: HTTP 500";
}

void TestCardPrintPreview::photoFailures()
{
    QFETCH(qint64, userId);
    QFETCH(int, injectedStatus);
    QFETCH(QString, failureLine);

    const QString path = QStringLiteral("/api/v1/users/%1/photo").arg(userId);
    if (injectedStatus)
        m_server.failNext(QStringLiteral("GET"), path, injectedStatus);
    LogCapture log;
    CardPrintDataModel data;
    data.userId = userId;
    const auto controller = make(data, QString());
    QSignalSpy failed(controller.get(), &CardPrintPreviewController::photoFailedChanged);
    QTRY_VERIFY_WITH_TIMEOUT(!controller->isLoading(), 15000);

    QVERIFY(!controller->hasPhoto());
    QVERIFY(controller->photoFailed());
    QCOMPARE(failed.count(), 1);
    QCOMPARE(m_server.requestCount(QStringLiteral("GET ") + path), 1);
    const QStringList lines = LogCapture::lines();
    QVERIFY2(std::any_of(lines.cbegin(), lines.cend(), [&](const QString &l) { return l.startsWith(failureLine); }),
             qPrintable(lines.join('\n')));
    QVERIFY(std::any_of(lines.cbegin(), lines.cend(),
                        [](const QString &l) { return l.startsWith(QStringLiteral("[CardPrint] StackTrace: ")); }));
    QCOMPARE(lines.last(), QStringLiteral("[CardPrint] Done. photoData null: true"));
    // Fetched once for the life of the page.
    QCoro::waitFor(controller->photo().load());
    QCOMPARE(m_server.requestCount(QStringLiteral("GET ") + path), 1);
}

void TestCardPrintPreview::invalidMemberMakesNoRequest()
{
    LogCapture log;
    CardPrintDataModel data;
    // No member has the id 0, so the controller settles the failure itself while make is running,
    // with no event loop in between.
    data.userId = 0;
    data.fName = QStringLiteral("Zafir");
    data.cards = cardsFrom({"4100123456"});
    const auto controller = make(data, QStringLiteral("4100123456"));

    // Decided before the page is first drawn: no loading view, straight to the failure view.
    QVERIFY(!controller->isLoading());
    QVERIFY(controller->photoFailed());
    QVERIFY(LogCapture::lines().contains(QStringLiteral("[CardPrint] Invalid userId: 0")));
    // A request sent by mistake would need the event loop to reach the server. This gives it the
    // time before the counts are compared.
    QTest::qWait(200);
    QCOMPARE(m_server.requestCounts(), QJsonObject());
}

void TestCardPrintPreview::photoSlowerThanTheTimeOut()
{
    m_server.setLatency(4000, QStringLiteral("/api/v1/users/1/photo"));
    CardPrintDataModel data;
    data.userId = 1;
    auto controller = std::make_unique<CardPrintPreviewController>(data, QString(), std::nullopt, *m_api, *m_settings,
                                                                   ToastCenter::instance());
    controller->photo().setReceiveTimeout(std::chrono::milliseconds(600));
    LogCapture log;
    controller->onInit();
    QTRY_VERIFY_WITH_TIMEOUT(!controller->isLoading(), 15000);

    QVERIFY(!controller->hasPhoto());
    QVERIFY(controller->photoFailed());
    const QStringList lines = LogCapture::lines();
    QVERIFY2(lines.contains(QStringLiteral("[CardPrint] Error in loadPhoto: receive timeout: no data within the receive time-out")),
             qPrintable(lines.join('\n')));
}

void TestCardPrintPreview::controllerClosedWhilePhotoLoads()
{
    m_server.setLatency(500, QStringLiteral("/api/v1/users/1/photo"));
    CardPrintDataModel data;
    data.userId = 1;
    auto controller = make(data, QString());
    // Waits until the server has the request, so that the page closes while the answer is held
    // back and not before anything was sent.
    QTRY_COMPARE(m_server.requestCount(QStringLiteral("GET /api/v1/users/1/photo")), 1);
    QSignalSpy loading(controller.get(), &CardPrintPreviewController::isLoadingChanged);
    controller->onClose();
    // Closed: the page is gone and hears nothing more.
    QTest::qWait(1500);
    // The wait is three times the delay, so the answer has had time to come in. Even the end of
    // loading is not announced after onClose.
    QCOMPARE(loading.count(), 0);
    // Removed while the answer is on its way: the late answer finds nothing to write to.
    auto second = make(data, QString());
    // The counts add up over both controllers, so 2 means that the second request has arrived.
    QTRY_COMPARE(m_server.requestCount(QStringLiteral("GET /api/v1/users/1/photo")), 2);
    // Destroyed without onClose while its request is open. The wait after it outlasts the 500 ms
    // delay; a write to the destroyed controller would happen then.
    second.reset();
    QTest::qWait(1000);
}

// ---- The document and printing -----------------------------------------------------------------

void TestCardPrintPreview::noPhotoNothingToShowOrPrint()
{
    QSignalSpy toasts(&ToastCenter::instance(), &ToastCenter::toastRequested);
    CardPrintDataModel data;
    data.fName = QStringLiteral("Zafir");
    data.cards = cardsFrom({"4100123456"});
    const auto controller = make(data, QStringLiteral("4100123456"));
    int sent = 0;
    controller->output().setJobSender([&](QByteArray, QString, QSizeF, CardReadBack) -> QCoro::Task<void> {
        ++sent;
        return []() -> QCoro::Task<void> { co_return; }();
    });

    QCOMPARE(QCoro::waitFor(controller->document().generate()), QByteArray());
    QCoro::waitFor(controller->output().printCard());
    QTest::qWait(50);
    QCOMPARE(sent, 0);
    QCOMPARE(toasts.count(), 0);
    QCOMPARE(controller->document().pdf(), QByteArray());
    QCOMPARE(controller->document().revision(), 0);
}

void TestCardPrintPreview::previewFollowsEveryChoice()
{
    const auto controller = loadedPreview();
    QVERIFY(controller->hasPhoto());
    QVERIFY(controller->document().pdf().startsWith("%PDF"));
    QCOMPARE(controller->document().error(), QString());

    // Each change makes a new document; the one made last is of the latest choices.
    const auto changes = std::vector<std::function<void()>>{
        [&] { controller->choices().toggleNamePart(0, true); },
        [&] { controller->toggleCategoryGroup(false); },
        [&] { controller->toggleBarcode(!controller->showBarcode()); },
        [&] { m_settings->setLanguage(QStringLiteral("ar")); },
        [&] { m_settings->updateSettings({{QStringLiteral("nameFontSize"), 9.0}}); },
    };
    for (const auto &change : changes) {
        const QImage before = look(controller->document().pdf());
        const int revision = controller->document().revision();
        change();
        QTRY_VERIFY(controller->document().revision() > revision);
        QVERIFY(look(controller->document().pdf()) != before);
        QCOMPARE(look(QCoro::waitFor(controller->document().generate())), look(controller->document().pdf()));
    }

    // Changes made together make one document.
    const int revision = controller->document().revision();
    QSignalSpy pdfs(&controller->document(), &CardPrintPreviewDocument::pdfChanged);
    controller->choices().toggleNamePart(1, true);
    controller->togglePower(false);
    controller->toggleDefaultGroup(false);
    QTRY_COMPARE(pdfs.count(), 1);
    QTest::qWait(100);
    QCOMPARE(pdfs.count(), 1);
    QCOMPARE(controller->document().revision(), revision + 1);
}

void TestCardPrintPreview::photoThatIsNoWholeJpegOrPng_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<bool>("isPhoto");

    const QByteArray jpeg = encoded(portrait(240, 300), "jpeg");
    QTest::newRow("a whole JPEG") << jpeg << true;
    QTest::newRow("a whole PNG") << encoded(portrait(240, 300), "png") << true;
    // Not a picture at all, although the server sends it with status 200.
    QTest::newRow("JSON") << QByteArray(R"({"detail": "not a photo"})") << false;
    // Read by Qt's image plugins all the same, none is a camera's or the crop's picture.
    QTest::newRow("BMP") << encoded(portrait(240, 300), "bmp") << false;
    QTest::newRow("SVG drawing")
        << QByteArray("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"240\" height=\"300\">"
                      "<rect width=\"240\" height=\"300\" fill=\"#3366cc\"/></svg>")
        << false;
    // Whole in its structure once the end marker is put back, and drawn by Qt with a grey lower
    // half; libjpeg says its data ended early.
    QTest::newRow("JPEG cut in half, end marker put back") << jpeg.left(jpeg.size() / 2) + QByteArray("\xFF\xD9") << false;
}

void TestCardPrintPreview::photoThatIsNoWholeJpegOrPng()
{
    QFETCH(QByteArray, answer);
    QFETCH(bool, isPhoto);

    // A server of its own, answering the photo with exactly these bytes.
    HttpFixture server;
    server.on("GET", QStringLiteral("/users/1/photo"), [answer](const RecordedRequest &) {
        return FixtureReply::text(200, answer, "image/jpeg");
    });
    ApiClient api(m_store);
    connectClient(api, server.baseUrl());
    CardPrintDataModel data;
    data.userId = 1;
    data.fName = QStringLiteral("Zafir");
    data.cards = cardsFrom({"4100123456"});
    QSignalSpy toasts(&ToastCenter::instance(), &ToastCenter::toastRequested);
    CardPrintPreviewController controller(data, QStringLiteral("4100123456"), std::nullopt, api, *m_settings,
                                          ToastCenter::instance());
    controller.onInit();
    QTRY_VERIFY_WITH_TIMEOUT(!controller.isLoading(), 15000);

    QCOMPARE(controller.hasPhoto(), isPhoto);
    QCOMPARE(controller.photoFailed(), !isPhoto);
    if (isPhoto) {
        QTRY_VERIFY_WITH_TIMEOUT(controller.document().pdf().startsWith("%PDF"), 15000);
        return;
    }
    // The page's photo failure: no document, nothing to print, nothing said but that view.
    QCOMPARE(QCoro::waitFor(controller.document().generate()), QByteArray());
    RecordingPrinter printer(controller, 600);
    QCoro::waitFor(controller.output().printCard());
    QCOMPARE(printer.sent.size(), 0);
    QCOMPARE(toasts.count(), 0);
    QCOMPARE(controller.document().pdf(), QByteArray());
}

void TestCardPrintPreview::previewWarnsOfAnUnreadableBarcode()
{
    const auto controller = loadedPreview();
    QCOMPARE(controller->chosenCard().cleanNumber(), QStringLiteral("4100123456"));
    controller->toggleBarcode(true);
    QTRY_VERIFY(controller->document().revision() > 1);

    // The pane's own picture, 500 px wide, is read; a good barcode gives no warning.
    const QImage good = controller->document().renderPreview(QSize(500, 500));
    QCOMPARE(good.width(), 500);
    QCOMPARE(controller->barcodeWarning(), QString());

    QSignalSpy warnings(controller.get(), &CardPrintPreviewController::barcodeWarningChanged);
    const int revision = controller->document().revision();
    // The narrowest barcode the editor allows: too thin for a picture 500 px wide.
    m_settings->updateSettings({{QStringLiteral("barcodeWidthCm"), 1.0}});
    QTRY_VERIFY(controller->document().revision() > revision);
    const QImage squeezed = controller->document().renderPreview(QSize(500, 500));
    QCOMPARE(controller->barcodeWarning(), kUnreadable);
    QCOMPARE(warnings.count(), 1);
    // The same answer from a picture the pane drew itself.
    QCOMPARE(controller->document().checkPreviewImage(squeezed), kUnreadable);

    // A wider barcode in the layout: the next picture reads again and the warning goes.
    const int squeezedRevision = controller->document().revision();
    m_settings->updateSettings({{QStringLiteral("barcodeWidthCm"), 4.0}});
    QTRY_VERIFY(controller->document().revision() > squeezedRevision);
    controller->document().renderPreview(QSize(500, 500));
    QCOMPARE(controller->barcodeWarning(), QString());
    QCOMPARE(warnings.count(), 2);
    QCOMPARE(controller->document().checkPreviewImage(good), QString());

    // With the barcode off there is nothing to read and nothing to warn of.
    controller->toggleBarcode(false);
    QCOMPARE(controller->barcodeWarning(), QString());
    QCOMPARE(controller->document().checkPreviewImage(squeezed), QString());
}

void TestCardPrintPreview::printSendsTheCheckedCard()
{
    const auto controller = loadedPreview();
    showBarcode(*controller, true);
    RecordingPrinter printer(*controller, 600);
    QSignalSpy toasts(&ToastCenter::instance(), &ToastCenter::toastRequested);

    QCoro::waitFor(controller->output().printCard());
    QCOMPARE(toasts.count(), 0);
    QCOMPARE(printer.sent.size(), 1);
    QCOMPARE(printer.readBackAt, QList<int>{600});
    QCOMPARE(printer.sent.at(0).jobName, controller->fName() + QStringLiteral("_card.pdf"));
    QVERIFY(qAbs(printer.sent.at(0).pageSizePt.width() - 243.3543) < 1e-3);
    QVERIFY(qAbs(printer.sent.at(0).pageSizePt.height() - 153.0142) < 1e-3);
    // The card the preview shows.
    QCOMPARE(look(printer.sent.at(0).pdf), look(controller->document().pdf()));
    QCOMPARE(BarcodeCheck::decodeBarcodes(renderCardPage(printer.sent.at(0).pdf, 600)), QStringList{"4100123456"});
}

void TestCardPrintPreview::printRefusesAnUnreadableBarcode_data()
{
    QTest::addColumn<int>("layoutDpi");
    QTest::addColumn<int>("printerDpi");
    QTest::addColumn<bool>("printed");

    // A 1 cm barcode: two dots a module on a 600 dpi printer, not one on a 300 dpi printer. What
    // decides is the printer chosen in the dialog, whatever resolution the layout names.
    QTest::newRow("300 dpi printer, layout says 300") << 300 << 300 << false;
    QTest::newRow("300 dpi printer, layout says 1200") << 1200 << 300 << false;
    QTest::newRow("600 dpi printer, layout says 150") << 150 << 600 << true;
}

void TestCardPrintPreview::printRefusesAnUnreadableBarcode()
{
    QFETCH(int, layoutDpi);
    QFETCH(int, printerDpi);
    QFETCH(bool, printed);

    const auto controller = loadedPreview();
    controller->toggleBarcode(true);
    m_settings->updateSettings({{QStringLiteral("barcodeWidthCm"), 1.0}, {QStringLiteral("dpi"), layoutDpi}});
    RecordingPrinter printer(*controller, printerDpi);
    QSignalSpy toasts(&ToastCenter::instance(), &ToastCenter::toastRequested);

    QCoro::waitFor(controller->output().printCard());
    QCOMPARE(printer.readBackAt, QList<int>{printerDpi});
    QCOMPARE(printer.sent.size(), printed ? 1 : 0);
    if (printed) {
        QCOMPARE(toasts.count(), 0);
        return;
    }
    QCOMPARE(toasts.count(), 1);
    QCOMPARE(toasts.at(0).at(0).toString(), QStringLiteral("خطأ"));
    QCOMPARE(toasts.at(0).at(1).toString(), kUnreadable);
    QCOMPARE(toasts.at(0).at(2).value<ToastCenter::Kind>(), ToastCenter::Kind::Failure);

    // Nothing is changed by the refusal: a wider barcode prints.
    m_settings->updateSettings({{QStringLiteral("barcodeWidthCm"), 4.0}});
    QCoro::waitFor(controller->output().printCard());
    QCOMPARE(printer.sent.size(), 1);
    QCOMPARE(toasts.count(), 1);
}

void TestCardPrintPreview::printWithoutBarcodeChecksNothing()
{
    // A layout whose barcode could not scan does not matter while no barcode is drawn.
    m_settings->updateSettings({{QStringLiteral("barcodeWidthCm"), 1.0}});
    const auto controller = loadedPreview();
    QVERIFY(!controller->showBarcode());
    RecordingPrinter printer(*controller, 150);
    QSignalSpy toasts(&ToastCenter::instance(), &ToastCenter::toastRequested);
    QCoro::waitFor(controller->output().printCard());
    QCOMPARE(printer.sent.size(), 1);
    QCOMPARE(printer.readBackAt, QList<int>{});
    QCOMPARE(toasts.count(), 0);
    QCOMPARE(controller->document().checkPreviewImage(controller->document().renderPreview(QSize(1000, 700))), QString());
}

void TestCardPrintPreview::maskedNumberIsNotPrinted_data()
{
    QTest::addColumn<QString>("cardNumber"); // as the print data holds it
    QTest::addColumn<bool>("barcode");
    QTest::addColumn<bool>("printed");

    // Without its stars, 4100****56 would print as 410056: another card's barcode.
    QTest::newRow("masked, barcode on") << "4100****56" << true << false;
    // Stars are not the only thing refused: a single letter among the digits is enough.
    QTest::newRow("letters, barcode on") << "4100A23456" << true << false;
    QTest::newRow("masked, barcode off: no number is printed") << "4100****56" << false << true;
    QTest::newRow("digits, barcode on") << "4100123456" << true << true;
}

void TestCardPrintPreview::maskedNumberIsNotPrinted()
{
    QFETCH(QString, cardNumber);
    QFETCH(bool, barcode);
    QFETCH(bool, printed);

    CardPrintDataModel data = member(1);
    data.cards = cardsFrom({cardNumber});
    const auto controller = make(data, cardNumber);
    QTRY_VERIFY_WITH_TIMEOUT(!controller->isLoading() && controller->document().revision() > 0, 15000);
    showBarcode(*controller, barcode);
    RecordingPrinter printer(*controller, 600);
    QSignalSpy toasts(&ToastCenter::instance(), &ToastCenter::toastRequested);
    QCoro::waitFor(controller->output().printCard());

    QCOMPARE(printer.sent.size(), printed ? 1 : 0);
    if (printed) {
        QCOMPARE(toasts.count(), 0);
        QVERIFY(controller->document().error().isEmpty());
        return;
    }
    // The preview says why in place of the card, and printing says it in red.
    const QString why = controller->document().error();
    QVERIFY2(why.contains(QStringLiteral("ليس أرقامًا فقط")) && why.contains(cardNumber), qPrintable(why));
    QCOMPARE(controller->document().pdf(), QByteArray());
    QCOMPARE(toasts.count(), 1);
    QCOMPARE(toasts.at(0).at(1).toString(), why);
    QCOMPARE(toasts.at(0).at(2).value<ToastCenter::Kind>(), ToastCenter::Kind::Failure);
}

void TestCardPrintPreview::printWithoutCardFontsSaysSo()
{
    // A program whose card fonts are not where it was installed: it says so once at start-up in
    // the log, and printing ends with a red toast that names the files and their folder.
    QTemporaryDir emptyPrefix;
    QVERIFY(emptyPrefix.isValid());
    setAssetSearchRoots(QStringList{emptyPrefix.path()});
    const auto restoreRoots = qScopeGuard([] { setAssetSearchRoots(std::nullopt); });
    QVERIFY(!cardFontsAvailable());
    QCOMPARE(missingCardFonts(), (QStringList{"GillSans-Bold.ttf", "GillSans-Medium.ttf"}));

    QTest::ignoreMessage(QtCriticalMsg,
                         QRegularExpression(QStringLiteral("^card fonts missing: GillSans-Bold.ttf, GillSans-Medium.ttf "
                                                           "not found in .+; cards cannot be printed$")));
    m_settings = std::make_unique<PrintSettingsController>(SettingsStore::instance(), ToastCenter::instance());
    m_settings->onInit();
    QVERIFY(!m_settings->fontsLoaded());

    const QString message = missingCardFontsMessage();
    QVERIFY(message.contains(QStringLiteral("خطوط البطاقة غير موجودة")));
    QVERIFY(message.contains(QStringLiteral("GillSans-Bold.ttf")));
    QVERIFY(message.contains(QDir::toNativeSeparators(emptyPrefix.filePath(QStringLiteral("assets/fonts/Gill-Sans")))));

    const auto controller = make(member(1), QStringLiteral("4100123456"));
    QTRY_VERIFY_WITH_TIMEOUT(!controller->isLoading() && controller->document().revision() > 0, 15000);
    // The preview shows why there is no card instead of a page.
    QCOMPARE(controller->document().pdf(), QByteArray());
    QCOMPARE(controller->document().error(), message);

    int sent = 0;
    controller->output().setJobSender([&](QByteArray, QString, QSizeF, CardReadBack) -> QCoro::Task<void> {
        ++sent;
        return []() -> QCoro::Task<void> { co_return; }();
    });
    QSignalSpy toasts(&ToastCenter::instance(), &ToastCenter::toastRequested);
    QCoro::waitFor(controller->output().printCard());
    QCOMPARE(sent, 0);
    QCOMPARE(toasts.count(), 1);
    QCOMPARE(toasts.at(0).at(1).toString(), message);
    QCOMPARE(toasts.at(0).at(2).value<ToastCenter::Kind>(), ToastCenter::Kind::Failure);

    // Put back, the fonts are found again and the same page prints.
    setAssetSearchRoots(std::nullopt);
    QVERIFY(cardFontsAvailable());
    QCoro::waitFor(controller->output().printCard());
    QCOMPARE(sent, 1);
    QCOMPARE(toasts.count(), 1);
}

// Supplies main and runs the private slots as tests. The include after it is needed because the
// class with Q_OBJECT is declared in a .cpp file, whose generated code has to be compiled along
// with it.
QTEST_MAIN(TestCardPrintPreview)
#include "test_card_print_preview.moc"
