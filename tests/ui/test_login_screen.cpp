// The login screen in a real window, against the server stand-in.
#include "controllers/auth_controller.h"
#include "support/accessibility_check.h"
#include "support/app_harness.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QQuickWindow>
#include <QSet>
#include <QQuickItem>
#include <QTest>

class TestLoginScreen : public QObject
{
    Q_OBJECT

private:
    AppHarness m_app;

    QString text(const QString &objectName) { return m_app.item(objectName)->property("text").toString(); }
    bool shown(const QString &objectName) { return m_app.item(objectName) != nullptr; }
    static int distinctColours(const QImage &image)
    {
        QSet<QRgb> colours;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                colours.insert(image.pixel(x, y));
        return int(colours.size());
    }

private Q_SLOTS:
    void initTestCase()
    {
        // When initTestCase() fails, Qt Test runs none of the test slots.
        QVERIFY(m_app.startServer());
    }

    void init()
    {
        m_app.server().reset();
        QVERIFY(m_app.openWindow());
    }

    // First, before anything in this process has read a picture: the login screen's pictures
    // are its logo, read as the PNG it is, and the fields' icons, drawings drawn by Qt SVG. An
    // image read left to find its format loads every image plugin library and theirs (TIFF,
    // WebP, MNG, a PDF renderer).
    void picturesAreDrawnWithoutLoadingImagePlugins()
    {
        QQuickItem *logo = m_app.waitForItem(QStringLiteral("logo"));
        QVERIFY(logo);
        QTRY_COMPARE(logo->property("status").toInt(), 1 /* Image.Ready */);
        QCOMPARE(logo->property("paintedWidth").toReal(), 120.0);
        QImage shown;
        const QRectF area = logo->mapRectToScene(logo->boundingRect());
        QTRY_VERIFY_WITH_TIMEOUT((shown = m_app.window()->grabWindow().copy(area.toRect()),
                                  distinctColours(shown) > 8), 10000);

        for (const QString &name : {QStringLiteral("usernameFieldIcon"), QStringLiteral("passwordFieldIcon")}) {
            QQuickItem *icon = m_app.waitForItem(name);
            QVERIFY2(icon, qPrintable(name));
            QTRY_COMPARE(icon->property("status").toInt(), 1 /* Image.Ready */);
            // The shape in its grey on the white page: more than the page's one colour.
            const QRectF iconArea = icon->mapRectToScene(icon->boundingRect());
            QTRY_VERIFY2_WITH_TIMEOUT((shown = m_app.window()->grabWindow().copy(iconArea.toRect()),
                                       distinctColours(shown) > 2), qPrintable(name), 10000);
        }

        QFile maps(QStringLiteral("/proc/self/maps"));
        QVERIFY(maps.open(QIODevice::ReadOnly));
        QStringList plugins;
        for (const QByteArray &line : maps.readAll().split('\n')) {
            const QString path = QString::fromLocal8Bit(line.mid(line.indexOf('/')));
            if (path.contains(QStringLiteral("/imageformats/")) && !plugins.contains(path))
                plugins.append(path);
        }
        QVERIFY2(plugins.isEmpty(), qPrintable(plugins.join(QStringLiteral(", "))));
    }

    void opensWithFocusInTheUserNameField()
    {
        QQuickItem *user = m_app.waitForItem(QStringLiteral("usernameFieldInput"));
        QVERIFY(user);
        // Retried, because the window gets its active focus through the event loop and may not
        // have it when the item first exists.
        QTRY_VERIFY(user->hasActiveFocus());
        QVERIFY(!shown(QStringLiteral("usernameFieldError")));
        QVERIFY(!shown(QStringLiteral("loginError")));
        TESSEL_VERIFY_CONTROLS_NAMED(m_app.window());
        m_app.saveScreenshot(QStringLiteral("login-screen"));
    }

    void emptyFieldsAreRequiredOnlyWhenLoggingIn()
    {
        QVERIFY(m_app.waitForItem(QStringLiteral("usernameFieldInput")));
        // A field's label sits inside it while it is empty and above it once it holds text.
        QCOMPARE(m_app.item(QStringLiteral("usernameFieldLabel"))->opacity(), 0.0);
        // typeText() names no target: the keys go to whatever has the focus, here the user name
        // field that holds it from the start.
        m_app.typeText(QStringLiteral("adm"));
        QTRY_COMPARE(m_app.item(QStringLiteral("usernameFieldLabel"))->opacity(), 1.0);
        QCOMPARE(text(QStringLiteral("usernameFieldLabel")), QStringLiteral("اسم المستخدم"));
        QCOMPARE(m_app.item(QStringLiteral("passwordFieldLabel"))->opacity(), 0.0);
        QVERIFY(!shown(QStringLiteral("passwordFieldError")));

        m_app.click(m_app.item(QStringLiteral("loginButton")));
        QTRY_VERIFY(shown(QStringLiteral("passwordFieldError")));
        QCOMPARE(text(QStringLiteral("passwordFieldError")), QStringLiteral("مطلوب"));
        QVERIFY(!shown(QStringLiteral("usernameFieldError")));
        // A count of 0 shows that the empty password was caught before a request went out.
        QCOMPARE(m_app.server().requestCount(QStringLiteral("POST /api/v1/admin/auth/login")), 0);
        // The message is announced, and the field it belongs to says why.
        QVERIFY2(AccessibilityCheck::find(m_app.window(), QAccessible::AlertMessage, QStringLiteral("مطلوب")),
                 qPrintable(AccessibilityCheck::describeTree(m_app.window())));
        QAccessibleInterface *password =
            AccessibilityCheck::find(m_app.window(), QAccessible::EditableText, QStringLiteral("كلمة المرور"), true);
        QVERIFY(password);
        QCOMPARE(password->text(QAccessible::Description), QStringLiteral("كلمة المرور، مطلوب"));
        TESSEL_VERIFY_CONTROLS_NAMED(m_app.window());
        m_app.saveScreenshot(QStringLiteral("login-required"));

        // Typing checks nothing; the message changes with the next attempt.
        m_app.click(m_app.item(QStringLiteral("passwordFieldInput")));
        m_app.typeText(QStringLiteral("x"));
        // Nothing signals that a message stayed, so a short pause gives a wrong early change time
        // to show.
        QTest::qWait(100);
        QVERIFY(shown(QStringLiteral("passwordFieldError")));
        m_app.click(m_app.item(QStringLiteral("loginButton")));
        // Now the fields hold "adm" and "x", so neither is empty and neither may be marked as
        // required.
        QTRY_VERIFY(!shown(QStringLiteral("passwordFieldError")));
        QVERIFY(!shown(QStringLiteral("usernameFieldError")));
    }

    void enterInTheUserNameFieldDoesNotLogIn()
    {
        QVERIFY(m_app.waitForItem(QStringLiteral("usernameFieldInput")));
        m_app.typeText(QStringLiteral("admin"));
        m_app.pressKey(Qt::Key_Return);
        // A login started by mistake would need a moment to show; without the pause the checks
        // below would pass too early.
        QTest::qWait(300);
        QCOMPARE(m_app.currentRoute(), QStringLiteral("/login"));
        QVERIFY(!shown(QStringLiteral("passwordFieldError")));
    }

    void wrongPasswordShowsTheErrorAndKeepsTheFields()
    {
        QVERIFY(m_app.waitForItem(QStringLiteral("usernameFieldInput")));
        m_app.typeText(QStringLiteral("admin"));
        // Tab has to move the focus to the password field; the two field texts compared below
        // would differ if it did not.
        m_app.pressKey(Qt::Key_Tab);
        m_app.typeText(QStringLiteral("wrong"));
        m_app.pressKey(Qt::Key_Return);

        // The error needs an answer from the server, hence 10 seconds instead of the 5 that
        // QTRY_VERIFY allows.
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("loginError")), 10000);
        QCOMPARE(text(QStringLiteral("loginError")), QStringLiteral("اسم المستخدم أو كلمة المرور غير صحيحة"));
        QCOMPARE(text(QStringLiteral("usernameFieldInput")), QStringLiteral("admin"));
        QCOMPARE(text(QStringLiteral("passwordFieldInput")), QStringLiteral("wrong"));
        QVERIFY(m_app.item(QStringLiteral("loginButton"))->isEnabled());
        QVERIFY(AccessibilityCheck::find(m_app.window(), QAccessible::AlertMessage,
                                         QStringLiteral("اسم المستخدم أو كلمة المرور غير صحيحة")));
        TESSEL_VERIFY_CONTROLS_NAMED(m_app.window());
        m_app.saveScreenshot(QStringLiteral("login-wrong-password"));
    }

    void buttonShowsProgressWhileTheRequestRuns()
    {
        // Set before the click, and long enough that the checks of the disabled button, the
        // progress and the screenshot fit into the 1500 ms.
        m_app.server().setLatency(1500, QStringLiteral("/api/v1/admin/auth/login"));
        QVERIFY(m_app.waitForItem(QStringLiteral("usernameFieldInput")));
        // Two spaces before and one after: the login can only succeed here if they do not count.
        m_app.typeText(QStringLiteral("  admin "));
        m_app.pressKey(Qt::Key_Tab);
        m_app.typeText(QStringLiteral("admin123"));
        m_app.click(m_app.item(QStringLiteral("loginButton")));

        // This pointer is used only while the request runs; once the home screen is up it is not
        // touched again.
        QQuickItem *button = m_app.item(QStringLiteral("loginButton"));
        QTRY_VERIFY(!button->isEnabled());
        QVERIFY(shown(QStringLiteral("loginProgress")));
        QCOMPARE(button->property("text").toString(), QString());
        m_app.saveScreenshot(QStringLiteral("login-in-progress"));

        // The user name went trimmed, and the home screen replaces the login screen.
        QVERIFY(m_app.waitForRoute(QStringLiteral("/home")));
        QCOMPARE(m_app.currentRoute(), QStringLiteral("/home"));
    }

    void enterPressedAgainWhileLoggingInSendsOneLogin()
    {
        m_app.server().setLatency(800, QStringLiteral("/api/v1/admin/auth/login"));
        QVERIFY(m_app.waitForItem(QStringLiteral("usernameFieldInput")));
        m_app.typeText(QStringLiteral("admin"));
        m_app.pressKey(Qt::Key_Tab);
        m_app.typeText(QStringLiteral("admin123"));
        // With an answer held back for 800 ms, the second Return and the keypad's Enter arrive
        // while the first login is still under way.
        m_app.pressKey(Qt::Key_Return);
        m_app.pressKey(Qt::Key_Return);
        m_app.pressKey(Qt::Key_Enter);

        QVERIFY(m_app.waitForRoute(QStringLiteral("/home")));
        // A second login would be counted late, so the counts are read a little after the home
        // screen has appeared.
        QTest::qWait(300);
        QCOMPARE(m_app.server().requestCount(QStringLiteral("POST /api/v1/admin/auth/login")), 1);
        QCOMPARE(m_app.server().requestCount(QStringLiteral("GET /api/v1/admin/auth/me")), 1);
        QCOMPARE(m_app.currentRoute(), QStringLiteral("/home"));
    }

    void storedLoginOpensHomeWithoutInput()
    {
        // The login itself sends the requests checked for below, so the counts are reset after it:
        // the new window must account for one GET and no POST.
        QVERIFY(m_app.loginThroughScreen());
        // A restart: the tokens stay in the protected store, the new window goes straight home.
        m_app.server().reset();
        m_app.closeWindow();
        m_app.openWindowKeepingTokens();
        QVERIFY(m_app.waitForRoute(QStringLiteral("/home")));
        QCOMPARE(m_app.server().requestCount(QStringLiteral("GET /api/v1/admin/auth/me")), 1);
        QCOMPARE(m_app.server().requestCount(QStringLiteral("POST /api/v1/admin/auth/login")), 0);
    }
};

int main(int argc, char *argv[])
{
    // Comes before QApplication, which reads settings such as the platform plugin from the
    // environment while it is constructed.
    prepareScreenTestEnvironment();
    QApplication application(argc, argv);
    // Declared after the application and so destroyed before it, together with the harness it
    // holds.
    TestLoginScreen test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_login_screen.moc"
