#include "framework/toast_center.h"

#include <QSignalSpy>
#include <QTest>

// The toasts' queue and timing: one at a time, each for three seconds, in the order asked; a
// click ends one early. The window only shows what the centre holds.
class TestToastCenter : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { ToastCenter::instance().clear(); }

    void oneAtATimeInOrderForThreeSecondsEach()
    {
        ToastCenter &toasts = ToastCenter::instance();
        QSignalSpy asked(&toasts, &ToastCenter::toastRequested);
        toasts.success(QStringLiteral("تم"), QStringLiteral("أولاً"));
        toasts.failure(QStringLiteral("خطأ"), QStringLiteral("ثانياً"));
        toasts.show(QStringLiteral("تحديث"), QStringLiteral("ثالثاً"), ToastCenter::Kind::Info, ToastCenter::Position::Bottom);

        // Every one is announced when asked for, whether it shows at once or waits.
        QCOMPARE(asked.size(), 3);
        QCOMPARE(asked.at(1).at(2).value<ToastCenter::Kind>(), ToastCenter::Kind::Failure);

        QVERIFY(toasts.isActive());
        QCOMPARE(toasts.message(), QStringLiteral("أولاً"));
        QCOMPARE(toasts.kind(), ToastCenter::Kind::Success);
        QCOMPARE(toasts.waiting(), 2);

        // The first one's time over, the next one shows.
        QTRY_COMPARE_WITH_TIMEOUT(toasts.message(), QStringLiteral("ثانياً"), 4000);
        QCOMPARE(toasts.kind(), ToastCenter::Kind::Failure);
        QCOMPARE(toasts.position(), ToastCenter::Position::Top);

        // A click ends the current one; the next follows at once, at the edge it asked for.
        toasts.dismiss();
        QCOMPARE(toasts.message(), QStringLiteral("ثالثاً"));
        QCOMPARE(toasts.position(), ToastCenter::Position::Bottom);
        QTRY_VERIFY_WITH_TIMEOUT(!toasts.isActive(), 4000);
        // Its texts stay for the box to fade out with, rather than an empty bar.
        QCOMPARE(toasts.title(), QStringLiteral("تحديث"));
        QCOMPARE(toasts.kind(), ToastCenter::Kind::Info);
    }

    void clearDropsEverything()
    {
        ToastCenter &toasts = ToastCenter::instance();
        toasts.show(QStringLiteral("a"), QStringLiteral("1"));
        toasts.show(QStringLiteral("b"), QStringLiteral("2"));
        QSignalSpy changed(&toasts, &ToastCenter::currentChanged);
        toasts.clear();
        QVERIFY(!toasts.isActive());
        QCOMPARE(toasts.waiting(), 0);
        QCOMPARE(changed.size(), 1);
        QTest::qWait(100);
        QVERIFY(!toasts.isActive());
    }
};

QTEST_GUILESS_MAIN(TestToastCenter)
#include "test_toast_center.moc"
