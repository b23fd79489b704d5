#include "app/theme.h"
#include "controllers/member_list_model.h"
#include "controllers/member_search_controller.h"
#include "controllers/serial_port_controller.h"
#include "core/network/api_client.h"
#include "framework/app_context.h"
#include "framework/navigator.h"
#include "framework/service_registry.h"
#include "support/accessibility_check.h"
#include "support/app_harness.h"
#include "support/quick_items.h"

#include <QApplication>
#include <QCoroTask>
#include <QDirIterator>
#include <QFile>
#include <QJsonObject>
#include <QQuickItem>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTest>

namespace {

const QString kMohamed = QStringLiteral("محمد أحمد محمود السيد");
// A demo member without a photo.
const QString kOmar = QStringLiteral("عمر خالد يوسف منصور");
const QString kPublished = QStringLiteral("9.9.9");
// What an old version of the program left in its disk cache: thumbnail addresses with the token.
const QByteArray kOldCachedToken = "token=old-session-token-4f1c";

// The text as read, without the invisible marks that keep version numbers left to right.
QString shown(const QQuickItem *item)
{
    QString text = item ? item->property("text").toString() : QString();
    text.remove(QRegularExpression(QStringLiteral("[\\x{202A}-\\x{202E}\\x{2066}-\\x{2069}]")));
    return text;
}

// The average colour of the middle of a row's avatar, as the window shows it.
QColor avatarCentre(QQuickWindow *window, QQuickItem *row)
{
    QQuickItem *photo = avatarPhoto(row);
    if (!photo)
        return {};
    const QImage frame = window->grabWindow();
    const qreal ratio = frame.devicePixelRatio();
    const QPoint centre = (photo->mapToScene(QPointF(photo->width() / 2, photo->height() / 2)) * ratio).toPoint();
    int red = 0, green = 0, blue = 0, count = 0;
    for (int dy = -3; dy <= 3; ++dy) {
        for (int dx = -3; dx <= 3; ++dx) {
            const QColor pixel = frame.pixelColor(centre + QPoint(dx, dy));
            red += pixel.red();
            green += pixel.green();
            blue += pixel.blue();
            ++count;
        }
    }
    return QColor(red / count, green / count, blue / count);
}

int distance(const QColor &a, const QColor &b)
{
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
}

QStringList filesContaining(const QString &folder, const QList<QByteArray> &needles)
{
    QStringList found;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray content = file.readAll();
        for (const QByteArray &needle : needles) {
            if (content.contains(needle))
                found << path;
        }
    }
    return found;
}

} // namespace

// The home screen in a real window, logged in on the server stand-in over HTTPS with its own
// certificate, which publishes a newer version than the one running.
class TestHomeScreen : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();

    void opensReadyToSearch();
    void searchShowsRowsWithGroupsAndRoundThumbnails();
    void selectingHighlightsAndShowsTheMember();
    void clearEmptiesListAndKeepsSelection();
    void failedSearchShowsTheMessage();
    void updateBadgeOpensTheNotice();
    void releaseNotesAreShownAsPlainText();
    void settingsOpensOnTopAndMembersStaysHighlighted();
    void logoutLeavesNoTokenOnDiskAndNextLoginStartsEmpty();
    void noBadgeWhenNothingNewerIsPublished();

private:
    QString cacheFolder() const;

    AppHarness m_app;
};

QString TestHomeScreen::cacheFolder() const
{
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
}

void TestHomeScreen::initTestCase()
{
    DevServerProcess::Options options;
    options.https = true;
    options.extraArguments = {QStringLiteral("--published-version"), kPublished};
    QVERIFY(m_app.startServer(options));

    // An earlier version's disk cache of thumbnails, token inside.
    QDir(cacheFolder()).mkpath(QStringLiteral("images/data8"));
    QFile old(QDir(cacheFolder()).filePath(QStringLiteral("images/data8/thumb.d")));
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("https://127.0.0.1/api/v1/users/3/photo?thumbnail=true&" + kOldCachedToken);
    old.close();

    QVERIFY(m_app.openWindow());
    m_app.window()->resize(1280, 800);
    QVERIFY(m_app.loginThroughScreen());
}

void TestHomeScreen::opensReadyToSearch()
{
    QQuickItem *field = m_app.waitForItem(QStringLiteral("searchField"));
    QVERIFY(field);
    // The admin can type at once.
    QTRY_VERIFY(field->hasActiveFocus());

    QVERIFY(m_app.waitForItem(QStringLiteral("searchEmpty")));
    QCOMPARE(m_app.item(QStringLiteral("searchEmpty"))->property("text").toString(), QStringLiteral("لا توجد نتائج"));
    QVERIFY(m_app.item(QStringLiteral("detailHint")));
    QCOMPARE(m_app.item(QStringLiteral("railUserName"))->property("text").toString(), QStringLiteral("admin"));
    // No reader port was ever chosen: nothing listens, and no reader indicator is shown.
    QVERIFY(!ServiceRegistry::instance().find<SerialPortController>());
    QVERIFY(!m_app.item(QStringLiteral("readerIndicator")));

    QTRY_COMPARE(shown(m_app.item(QStringLiteral("statusLatestVersion"))),
                 QStringLiteral("الاصدار الحالي للتطبيق : ") + kPublished);
    QCOMPARE(shown(m_app.item(QStringLiteral("statusCurrentVersion"))),
             QStringLiteral("إصدار التطبيق: ") + AppContext::version() + QLatin1Char('+') + AppContext::buildNumber());
    QVERIFY(m_app.waitForItem(QStringLiteral("updateBadge")));
    QCOMPARE(shown(m_app.item(QStringLiteral("updateBadgeText"))), QStringLiteral("تحديث متاح: ") + kPublished);
    TESSEL_VERIFY_CONTROLS_NAMED(m_app.window());
    m_app.saveScreenshot(QStringLiteral("home_opened"));
}

void TestHomeScreen::searchShowsRowsWithGroupsAndRoundThumbnails()
{
    // Thumbnail addresses carry the token; Qt's warnings about pictures that fail to load
    // (members without a photo) must not write it out.
    const auto token = QCoro::waitFor(ApiClient::instance().getAccessToken());
    QVERIFY(token && !token->isEmpty());
    QTest::failOnWarning(QRegularExpression(QRegularExpression::escape(*token)));

    QVERIFY(m_app.searchMembers(QStringLiteral("محمد")));
    QVERIFY(m_app.waitForItem(QStringLiteral("memberList")));
    QTRY_VERIFY(m_app.memberRow(kMohamed));

    const auto *controller = ServiceRegistry::instance().find<MemberSearchController>();
    QVERIFY(controller);
    QVERIFY(controller->members().size() > 1);
    for (qsizetype i = 0; i < controller->members().size() && i < 8; ++i) {
        const MemberModel &member = controller->members().at(i);
        QQuickItem *shownRow = m_app.memberRow(member.fullName());
        QVERIFY2(shownRow, qPrintable(member.fullName()));
        QCOMPARE(shownRow->property("subtitle").toString(), MemberListModel::subtitleFor(member));
        QCOMPARE(AccessibilityCheck::accessibleName(shownRow),
                 member.fullName() + QStringLiteral("، ") + MemberListModel::subtitleFor(member));
    }

    // A member with a photo: the round thumbnail covers the light blue disc.
    const QColor disc = Theme().avatarDisc;
    QTRY_VERIFY_WITH_TIMEOUT(avatarSettled(m_app.memberRow(kMohamed)), 15000);
    QTRY_VERIFY2_WITH_TIMEOUT(distance(avatarCentre(m_app.window(), m_app.memberRow(kMohamed)), disc) > 60,
                              qPrintable(avatarCentre(m_app.window(), m_app.memberRow(kMohamed)).name()), 5000);
    m_app.saveScreenshot(QStringLiteral("home_results"));
    TESSEL_VERIFY_CONTROLS_NAMED(m_app.window());

    // A member without one: only the disc, no initial while there is a token.
    QVERIFY(m_app.searchMembers(QStringLiteral("عمر خالد")));
    QTRY_VERIFY(m_app.memberRow(kOmar));
    QTRY_VERIFY_WITH_TIMEOUT(avatarSettled(m_app.memberRow(kOmar)), 15000);
    QTest::qWait(100);
    QVERIFY2(distance(avatarCentre(m_app.window(), m_app.memberRow(kOmar)), disc) < 12,
             qPrintable(avatarCentre(m_app.window(), m_app.memberRow(kOmar)).name()));
    QCOMPARE(m_app.memberRow(kOmar)->property("initial").toString(), QString());
    m_app.saveScreenshot(QStringLiteral("home_results_no_photo"));
}

void TestHomeScreen::selectingHighlightsAndShowsTheMember()
{
    QVERIFY(m_app.searchMembers(QStringLiteral("محمد")));
    QTRY_VERIFY(m_app.memberRow(kMohamed));
    QQuickItem *mohamed = m_app.memberRow(kMohamed);
    QVERIFY(!mohamed->property("selected").toBool());
    m_app.click(mohamed);
    QTRY_VERIFY(mohamed->property("selected").toBool());
    QTRY_VERIFY(m_app.item(QStringLiteral("selectedMemberName")));
    QCOMPARE(m_app.item(QStringLiteral("selectedMemberName"))->property("text").toString(), kMohamed);
    QVERIFY(!m_app.item(QStringLiteral("detailHint")));

    // Only that row is highlighted; a new search that finds him again keeps the highlight.
    int highlighted = 0;
    for (int i = 0; i < MemberSearchController::kPageSize; ++i)
        if (QQuickItem *r = m_app.item(QStringLiteral("memberRow%1").arg(i)); r && r->property("selected").toBool())
            ++highlighted;
    QCOMPARE(highlighted, 1);
    QVERIFY(m_app.searchMembers(QStringLiteral("4100123456")));
    QTRY_VERIFY(m_app.memberRow(kMohamed) && m_app.memberRow(kMohamed)->property("selected").toBool());
    m_app.saveScreenshot(QStringLiteral("home_selected"));
}

void TestHomeScreen::clearEmptiesListAndKeepsSelection()
{
    m_app.click(m_app.waitForItem(QStringLiteral("searchClearButton")));
    QTRY_VERIFY(m_app.item(QStringLiteral("searchEmpty")));
    QVERIFY(!m_app.item(QStringLiteral("memberList")));
    QCOMPARE(m_app.item(QStringLiteral("searchField"))->property("text").toString(), QString());
    QVERIFY(m_app.item(QStringLiteral("selectedMemberName")));
    QCOMPARE(m_app.item(QStringLiteral("selectedMemberName"))->property("text").toString(), kMohamed);
    m_app.saveScreenshot(QStringLiteral("home_cleared"));
}

void TestHomeScreen::failedSearchShowsTheMessage()
{
    QVERIFY(m_app.searchMembers(QStringLiteral("4100123456")));
    QTRY_VERIFY(m_app.memberRow(kMohamed));

    m_app.server().failNext(QStringLiteral("GET"), QStringLiteral("/api/v1/users"), 500, QJsonObject{});
    QVERIFY(m_app.searchMembers(QStringLiteral("محمد")));
    QTRY_VERIFY(m_app.item(QStringLiteral("searchErrorText")));
    const QString message = QStringLiteral("خطأ في الخادم. حاول مرة أخرى لاحقًا.");
    QCOMPARE(m_app.item(QStringLiteral("searchErrorText"))->property("text").toString(), message);
    QVERIFY(!m_app.item(QStringLiteral("memberList")));
    // Announced as an alert.
    QVERIFY(AccessibilityCheck::find(m_app.window(), QAccessible::AlertMessage, message));
    m_app.saveScreenshot(QStringLiteral("home_search_failed"));

    QVERIFY(m_app.searchMembers(QStringLiteral("4100123456")));
    QTRY_VERIFY(m_app.memberRow(kMohamed));
    QVERIFY(!m_app.item(QStringLiteral("searchErrorText")));
}

void TestHomeScreen::updateBadgeOpensTheNotice()
{
    m_app.click(m_app.waitForItem(QStringLiteral("updateBadge")));
    auto *dialog = m_app.window()->findChild<QObject *>(QStringLiteral("updateDialog"));
    QVERIFY(dialog);
    QTRY_VERIFY(dialog->property("opened").toBool());
    auto *latest = dialog->findChild<QQuickItem *>(QStringLiteral("updateDialogLatest"));
    QVERIFY(latest);
    QCOMPARE(shown(latest), QStringLiteral("الإصدار الجديد: ") + kPublished);
    // The server gives a download address: "تحميل" is offered, "حسناً" is not.
    QVERIFY(dialog->findChild<QQuickItem *>(QStringLiteral("updateDialogDownload"))->isVisible());
    QVERIFY(!dialog->findChild<QQuickItem *>(QStringLiteral("updateDialogOk"))->isVisible());
    TESSEL_VERIFY_CONTROLS_NAMED(m_app.window());
    m_app.saveScreenshot(QStringLiteral("home_update_dialog"));

    // Escape closes it.
    m_app.pressKey(Qt::Key_Escape);
    QTRY_VERIFY(!dialog->property("visible").toBool());
}

void TestHomeScreen::releaseNotesAreShownAsPlainText()
{
    // A listener standing for any server that notes written as markup would make the program ask.
    QTcpServer elsewhere;
    QVERIFY(elsewhere.listen(QHostAddress::LocalHost));
    const QString notes = QStringLiteral("<img src=\"http://127.0.0.1:%1/probe.png\"> <b>مهم</b>").arg(elsewhere.serverPort());

    // The next home screen's check gets notes and no download address.
    m_app.click(m_app.waitForItem(QStringLiteral("railLogoutButton")));
    QVERIFY(m_app.waitForRoute(QStringLiteral("/login")));
    m_app.server().failNext(QStringLiteral("GET"), QStringLiteral("/api/v1/settings/card-printer-version"), 200,
                            QJsonObject{{QStringLiteral("version"), kPublished},
                                        {QStringLiteral("release_notes"), notes}});
    QVERIFY(m_app.loginThroughScreen());

    m_app.click(m_app.waitForItem(QStringLiteral("updateBadge")));
    auto *dialog = m_app.window()->findChild<QObject *>(QStringLiteral("updateDialog"));
    QTRY_VERIFY(dialog && dialog->property("opened").toBool());
    auto *shownNotes = dialog->findChild<QQuickItem *>(QStringLiteral("updateDialogNotes"));
    QVERIFY(shownNotes && shownNotes->isVisible());
    QCOMPARE(shownNotes->property("text").toString(), notes);
    QCOMPARE(shownNotes->property("textFormat").toInt(), int(Qt::PlainText));
    // 12 px from the new version to the notes' heading, 4 px from the heading to the notes.
    auto *latest = dialog->findChild<QQuickItem *>(QStringLiteral("updateDialogLatest"));
    auto *heading = dialog->findChild<QQuickItem *>(QStringLiteral("updateDialogNotesHeading"));
    QVERIFY(latest && heading && heading->isVisible());
    QCOMPARE(heading->y() - (latest->y() + latest->height()), 12.0);
    QCOMPARE(shownNotes->y() - (heading->y() + heading->height()), 4.0);
    QTest::qWait(500);
    QVERIFY(!elsewhere.hasPendingConnections());
    m_app.saveScreenshot(QStringLiteral("home_update_dialog_notes"));

    // Without an address the notice offers "حسناً", which leaves a toast for the admin.
    auto *ok = dialog->findChild<QQuickItem *>(QStringLiteral("updateDialogOk"));
    QVERIFY(ok && ok->isVisible());
    m_app.click(ok);
    // Closed for good (its focus handed back) before the test clicks elsewhere.
    QTRY_VERIFY(!dialog->property("visible").toBool());
    QTRY_VERIFY(AccessibilityCheck::find(m_app.window(), QAccessible::AlertMessage, QStringLiteral("تحديث")));
    QCOMPARE(shown(m_app.item(QStringLiteral("toastMessage"))), QStringLiteral("يرجى التواصل مع المسؤول لتحميل الإصدار الجديد"));
    TESSEL_VERIFY_CONTROLS_NAMED(m_app.window());
    m_app.saveScreenshot(QStringLiteral("home_toast"));

    // The toast takes nothing from the screen under it: the search field answers a click.
    QQuickItem *field = m_app.item(QStringLiteral("searchField"));
    QVERIFY(!field->hasActiveFocus());
    QVERIFY(m_app.item(QStringLiteral("toast")));
    m_app.click(field);
    QTRY_VERIFY(field->hasActiveFocus());
}

void TestHomeScreen::settingsOpensOnTopAndMembersStaysHighlighted()
{
    QVERIFY(m_app.searchMembers(QStringLiteral("4100123456")));
    QTRY_VERIFY(m_app.memberRow(kMohamed));
    m_app.click(m_app.memberRow(kMohamed));
    m_app.click(m_app.waitForItem(QStringLiteral("railDestination1")));
    QVERIFY(m_app.waitForRoute(QStringLiteral("/print-settings")));
    TESSEL_VERIFY_CONTROLS_NAMED(m_app.window());
    Navigator::current()->back();
    QVERIFY(m_app.waitForRoute(QStringLiteral("/home")));
    QVERIFY(m_app.waitForItem(QStringLiteral("railDestination0"))->property("selected").toBool());
    QVERIFY(!m_app.item(QStringLiteral("railDestination1"))->property("selected").toBool());
    // The search state is as it was.
    QVERIFY(m_app.memberRow(kMohamed));
    QVERIFY(m_app.item(QStringLiteral("selectedMemberName")));
}

void TestHomeScreen::logoutLeavesNoTokenOnDiskAndNextLoginStartsEmpty()
{
    // The thumbnails of this session have been loaded (and are drawn).
    QVERIFY(m_app.searchMembers(QStringLiteral("محمد")));
    QTRY_VERIFY(m_app.memberRow(kMohamed));
    QTRY_VERIFY_WITH_TIMEOUT(avatarSettled(m_app.memberRow(kMohamed)), 15000);
    qint64 mohamedId = 0;
    for (const MemberModel &member : ServiceRegistry::instance().find<MemberSearchController>()->members())
        if (member.fullName() == kMohamed)
            mohamedId = member.id();
    QVERIFY(mohamedId > 0);
    const QString photoPath = QStringLiteral("GET /api/v1/users/%1/photo").arg(mohamedId);
    const int loadsBefore = m_app.server().requestCount(photoPath);
    QVERIFY(loadsBefore >= 1);
    const auto token = QCoro::waitFor(ApiClient::instance().getAccessToken());
    QVERIFY(token && !token->isEmpty());

    m_app.click(m_app.waitForItem(QStringLiteral("railLogoutButton")));
    QVERIFY(m_app.waitForRoute(QStringLiteral("/login")));
    QVERIFY(!ServiceRegistry::instance().find<MemberSearchController>());

    // Nothing the program keeps in its cache folder holds the token, nor what an old version
    // left there.
    const QStringList leaks = filesContaining(cacheFolder(), {token->toUtf8(), QUrl::toPercentEncoding(*token),
                                                               kOldCachedToken});
    QVERIFY2(leaks.isEmpty(), qPrintable(leaks.join(QLatin1Char('\n'))));

    QVERIFY(m_app.loginThroughScreen(QStringLiteral("clerk"), QStringLiteral("clerk123")));
    QVERIFY(m_app.waitForItem(QStringLiteral("searchEmpty")));
    QVERIFY(m_app.item(QStringLiteral("detailHint")));
    QCOMPARE(m_app.item(QStringLiteral("searchField"))->property("text").toString(), QString());
    QCOMPARE(m_app.item(QStringLiteral("railUserName"))->property("text").toString(), QStringLiteral("clerk"));

    // The photos went with the session: the new one loads them from the server again.
    QVERIFY(m_app.searchMembers(QStringLiteral("4100123456")));
    QTRY_VERIFY(m_app.memberRow(kMohamed));
    QTRY_VERIFY_WITH_TIMEOUT(m_app.server().requestCount(photoPath) > loadsBefore, 15000);
}

void TestHomeScreen::noBadgeWhenNothingNewerIsPublished()
{
    m_app.click(m_app.waitForItem(QStringLiteral("railLogoutButton")));
    QVERIFY(m_app.waitForRoute(QStringLiteral("/login")));
    // The next home screen's check gets the running version back.
    m_app.server().failNext(QStringLiteral("GET"), QStringLiteral("/api/v1/settings/card-printer-version"), 200,
                            QJsonObject{{QStringLiteral("version"), AppContext::version()}});
    QVERIFY(m_app.loginThroughScreen());
    QTRY_COMPARE(shown(m_app.waitForItem(QStringLiteral("statusLatestVersion"))),
                 QStringLiteral("الاصدار الحالي للتطبيق : ") + AppContext::version());
    QTest::qWait(200);
    QVERIFY(!m_app.item(QStringLiteral("updateBadge")));
    m_app.saveScreenshot(QStringLiteral("home_no_update"));
}

int main(int argc, char *argv[])
{
    prepareScreenTestEnvironment();
    QApplication application(argc, argv);
    TestHomeScreen test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_home_screen.moc"
