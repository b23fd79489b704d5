#include "app/app_context.h"
#include "app/navigator.h"
#include "app/service_registry.h"
#include "controllers/member_search_controller.h"
#include "core/network/api_client.h"
#include "support/app_harness.h"

#include <QApplication>

#include <algorithm>
#include <QJsonObject>
#include <QQuickItem>
#include <QRegularExpression>
#include <QCoroTask>
#include <QTest>

namespace {

const QString kMohamed = QStringLiteral("محمد أحمد محمود السيد");
const QString kPublished = QStringLiteral("9.9.9");

// The text as read, without the invisible marks that keep version numbers left to right.
QString shown(const QQuickItem *item)
{
    QString text = item ? item->property("text").toString() : QString();
    text.remove(QRegularExpression(QStringLiteral("[\\x{202A}-\\x{202E}\\x{2066}-\\x{2069}]")));
    return text;
}

bool anyPhotoShown(const QQuickItem *item)
{
    if (!item)
        return false;
    if (item->property("photoShown").toBool())
        return true;
    const auto children = item->childItems();
    return std::any_of(children.begin(), children.end(), anyPhotoShown);
}

QString subtitleFor(const MemberModel &member)
{
    if (member.groupNameAr())
        return *member.groupNameAr();
    if (member.groupName())
        return *member.groupName();
    return QStringLiteral("بدون مجموعة");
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
    void searchShowsRowsWithGroupsAndThumbnails();
    void selectingHighlightsAndShowsTheMember();
    void clearEmptiesListAndKeepsSelection();
    void failedSearchShowsTheMessage();
    void updateBadgeOpensTheNotice();
    void settingsOpensOnTopAndMembersStaysHighlighted();
    void logoutReturnsToLoginAndNextLoginStartsEmpty();
    void noBadgeWhenNothingNewerIsPublished();

private:
    QQuickItem *row(const QString &title) const;
    void search(const QString &text);

    AppHarness m_app;
};

QQuickItem *TestHomeScreen::row(const QString &title) const
{
    for (int i = 0; i < 50; ++i) {
        QQuickItem *candidate = m_app.item(QStringLiteral("memberRow%1").arg(i));
        if (candidate && candidate->property("title").toString() == title)
            return candidate;
    }
    return nullptr;
}

void TestHomeScreen::search(const QString &text)
{
    QQuickItem *field = m_app.waitForItem(QStringLiteral("searchField"));
    QVERIFY(field);
    field->setProperty("text", QString());
    m_app.click(field);
    m_app.typeText(text);
    m_app.pressKey(Qt::Key_Return);
}

void TestHomeScreen::initTestCase()
{
    DevServerProcess::Options options;
    options.https = true;
    options.extraArguments = {QStringLiteral("--published-version"), kPublished};
    QVERIFY(m_app.startServer(options));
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

    QTRY_COMPARE(shown(m_app.item(QStringLiteral("statusLatestVersion"))),
                 QStringLiteral("الاصدار الحالي للتطبيق : ") + kPublished);
    QCOMPARE(shown(m_app.item(QStringLiteral("statusCurrentVersion"))),
             QStringLiteral("إصدار التطبيق: ") + AppContext::version() + QLatin1Char('+') + AppContext::buildNumber());
    QVERIFY(m_app.waitForItem(QStringLiteral("updateBadge")));
    QCOMPARE(shown(m_app.item(QStringLiteral("updateBadgeText"))),
             QStringLiteral("تحديث متاح: ") + kPublished);
    m_app.saveScreenshot(QStringLiteral("home_opened"));
}

void TestHomeScreen::searchShowsRowsWithGroupsAndThumbnails()
{
    // Thumbnail addresses carry the token; Qt's warnings about images that fail to load (members
    // without a photo) must not write it out.
    const auto token = QCoro::waitFor(ApiClient::instance().getAccessToken());
    QVERIFY(token && !token->isEmpty());
    QTest::failOnWarning(QRegularExpression(QRegularExpression::escape(*token)));

    search(QStringLiteral("محمد"));
    QVERIFY(m_app.waitForItem(QStringLiteral("memberList")));
    QTRY_VERIFY(row(kMohamed));

    const auto *controller = ServiceRegistry::instance().find<MemberSearchController>();
    QVERIFY(controller);
    QVERIFY(controller->members().size() > 1);
    for (qsizetype i = 0; i < controller->members().size() && i < 8; ++i) {
        const MemberModel &member = controller->members().at(i);
        QQuickItem *shown = row(member.fullName());
        QVERIFY2(shown, qPrintable(member.fullName()));
        QCOMPARE(shown->property("subtitle").toString(), subtitleFor(member));
    }
    // Thumbnails come over HTTPS with the token: at least one demo member has a photo.
    QTRY_VERIFY_WITH_TIMEOUT(anyPhotoShown(m_app.item(QStringLiteral("memberList"))), 15000);
    m_app.saveScreenshot(QStringLiteral("home_results"));
}

void TestHomeScreen::selectingHighlightsAndShowsTheMember()
{
    QQuickItem *mohamed = row(kMohamed);
    QVERIFY(mohamed);
    QVERIFY(!mohamed->property("selected").toBool());
    m_app.click(mohamed);
    QTRY_VERIFY(mohamed->property("selected").toBool());
    QTRY_VERIFY(m_app.item(QStringLiteral("selectedMemberName")));
    QCOMPARE(m_app.item(QStringLiteral("selectedMemberName"))->property("text").toString(), kMohamed);
    QVERIFY(!m_app.item(QStringLiteral("detailHint")));

    // Only that row is highlighted; a new search that finds him again keeps the highlight.
    int highlighted = 0;
    for (int i = 0; i < 50; ++i)
        if (QQuickItem *r = m_app.item(QStringLiteral("memberRow%1").arg(i)); r && r->property("selected").toBool())
            ++highlighted;
    QCOMPARE(highlighted, 1);
    search(QStringLiteral("4100123456"));
    QTRY_VERIFY(row(kMohamed) && row(kMohamed)->property("selected").toBool());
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
    search(QStringLiteral("4100123456"));
    QTRY_VERIFY(row(kMohamed));

    m_app.server().failNext(QStringLiteral("GET"), QStringLiteral("/api/v1/users"), 500, QJsonObject{});
    search(QStringLiteral("محمد"));
    QTRY_VERIFY(m_app.item(QStringLiteral("searchErrorText")));
    QCOMPARE(m_app.item(QStringLiteral("searchErrorText"))->property("text").toString(),
             QStringLiteral("خطأ في الخادم. حاول مرة أخرى لاحقًا."));
    QVERIFY(!m_app.item(QStringLiteral("memberList")));
    m_app.saveScreenshot(QStringLiteral("home_search_failed"));

    search(QStringLiteral("4100123456"));
    QTRY_VERIFY(row(kMohamed));
    QVERIFY(!m_app.item(QStringLiteral("searchErrorText")));
}

void TestHomeScreen::updateBadgeOpensTheNotice()
{
    m_app.click(m_app.waitForItem(QStringLiteral("updateBadge")));
    QTRY_VERIFY(m_app.window()->findChild<QObject *>(QStringLiteral("updateDialog"))->property("opened").toBool());
    QObject *dialog = m_app.window()->findChild<QObject *>(QStringLiteral("updateDialog"));
    QQuickItem *latest = dialog->findChild<QQuickItem *>(QStringLiteral("updateDialogLatest"));
    QVERIFY(latest);
    QCOMPARE(shown(latest), QStringLiteral("الإصدار الجديد: ") + kPublished);
    // The server gives a download address: "تحميل" is offered, "حسناً" is not.
    QVERIFY(dialog->findChild<QQuickItem *>(QStringLiteral("updateDialogDownload"))->isVisible());
    QVERIFY(!dialog->findChild<QQuickItem *>(QStringLiteral("updateDialogOk"))->isVisible());
    QTest::qWait(300); // let the opening transition finish for the picture
    m_app.saveScreenshot(QStringLiteral("home_update_dialog"));

    m_app.click(dialog->findChild<QQuickItem *>(QStringLiteral("updateDialogLater")));
    QTRY_VERIFY(!dialog->property("visible").toBool());
}

void TestHomeScreen::settingsOpensOnTopAndMembersStaysHighlighted()
{
    m_app.click(m_app.waitForItem(QStringLiteral("railDestination1")));
    QVERIFY(m_app.waitForRoute(QStringLiteral("/print-settings")));
    Navigator::current()->back();
    QVERIFY(m_app.waitForRoute(QStringLiteral("/home")));
    QVERIFY(m_app.waitForItem(QStringLiteral("railDestination0"))->property("selected").toBool());
    QVERIFY(!m_app.item(QStringLiteral("railDestination1"))->property("selected").toBool());
    // The search state is as it was.
    QVERIFY(row(kMohamed));
    QVERIFY(m_app.item(QStringLiteral("selectedMemberName")));
}

void TestHomeScreen::logoutReturnsToLoginAndNextLoginStartsEmpty()
{
    m_app.click(m_app.waitForItem(QStringLiteral("railLogoutButton")));
    QVERIFY(m_app.waitForRoute(QStringLiteral("/login")));
    QVERIFY(!ServiceRegistry::instance().find<MemberSearchController>());

    QVERIFY(m_app.loginThroughScreen(QStringLiteral("clerk"), QStringLiteral("clerk123")));
    QVERIFY(m_app.waitForItem(QStringLiteral("searchEmpty")));
    QVERIFY(m_app.item(QStringLiteral("detailHint")));
    QCOMPARE(m_app.item(QStringLiteral("searchField"))->property("text").toString(), QString());
    QCOMPARE(m_app.item(QStringLiteral("railUserName"))->property("text").toString(), QStringLiteral("clerk"));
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
