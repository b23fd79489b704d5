/*
 * Checks version parsing and comparison through tables of texts. A readable version becomes three
 * numbers and a build, with absent ones counted as 0, and the numbers decide from left to right
 * before the build. If either text is unreadable, the candidate counts as newer whenever the two
 * texts differ.
 */
#include "core/utils/version_compare.h"

#include <QTest>

// Decides whether the admin is told about an update; wrong answers either nag on every start or
// hide a release.
class TestVersionCompare : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void isNewer_data();
    void isNewer();
    void parses_data();
    void parses();
};

void TestVersionCompare::isNewer_data()
{
    QTest::addColumn<QString>("candidate");
    QTest::addColumn<QString>("reference");
    QTest::addColumn<bool>("newer");

    // The minor numbers decide, 3 over 2, so the reference's patch 9 and build 100 no longer
    // matter.
    QTest::newRow("minor beats patch and build") << "1.3.0" << "1.2.9+100" << true;
    QTest::newRow("builds compare as numbers") << "1.0.0+2" << "1.0.0+10" << false;
    QTest::newRow("larger build") << "1.0.0+10" << "1.0.0+2" << true;
    // Reads as 1.2.0 with build 0, which is below build 5.
    QTest::newRow("two numbers padded, no build is 0") << "1.2" << "1.2.0+5" << false;
    QTest::newRow("equal without build") << "1.2.0" << "1.2.0+0" << false;
    QTest::newRow("leading zero") << "01.2.3" << "1.2.3+0" << false;
    QTest::newRow("fourth number ignored") << "1.2.3.9" << "1.2.3+0" << false;
    QTest::newRow("older major") << "1.9.9+99" << "2.0.0+0" << false;
    // 10 is above 9 as a number, while as text "1.10.0" would sort before "1.9.0".
    QTest::newRow("numbers not texts") << "1.10.0" << "1.9.0+0" << true;
    QTest::newRow("unreadable and different") << "2.0.0-beta" << "1.0.0+3" << true;
    QTest::newRow("unreadable and identical") << "2.0.0-beta" << "2.0.0-beta" << false;
    QTest::newRow("empty build in the reference") << "1.0.0" << "1.0.0+" << true;
    // The suffix makes the candidate unreadable, so its lower numbers are not weighed and the
    // difference alone makes it newer.
    QTest::newRow("unreadable candidate older in numbers") << "0.0.1-rc" << "1.0.0+0" << true;
}

void TestVersionCompare::isNewer()
{
    QFETCH(QString, candidate);
    QFETCH(QString, reference);
    QFETCH(bool, newer);
    QCOMPARE(isNewerVersion(candidate, reference), newer);
}

void TestVersionCompare::parses_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("readable");
    QTest::addColumn<quint64>("major");
    QTest::addColumn<quint64>("minor");
    QTest::addColumn<quint64>("patch");
    QTest::addColumn<quint64>("build");

    // The ull suffix matters: the values must have exactly the column's type, quint64, or QTest
    // stops on the mismatch.
    QTest::newRow("full") << "1.2.3+45" << true << 1ull << 2ull << 3ull << 45ull;
    QTest::newRow("one number") << "7" << true << 7ull << 0ull << 0ull << 0ull;
    QTest::newRow("pieces after a second plus ignored") << "1.2.3+4+x" << true << 1ull << 2ull << 3ull << 4ull;
    QTest::newRow("fourth number must still be a number") << "1.2.3.x" << false << 0ull << 0ull << 0ull << 0ull;
    QTest::newRow("empty text") << "" << false << 0ull << 0ull << 0ull << 0ull;
    QTest::newRow("empty part") << "1..3" << false << 0ull << 0ull << 0ull << 0ull;
    QTest::newRow("empty build") << "1.2.3+" << false << 0ull << 0ull << 0ull << 0ull;
    QTest::newRow("sign") << "-1.2.3" << false << 0ull << 0ull << 0ull << 0ull;
    QTest::newRow("space") << "1.2.3 " << false << 0ull << 0ull << 0ull << 0ull;
    // The largest 64-bit value has twenty digits and begins with 18, so twenty nines overflow; the
    // text is rejected, not wrapped or capped.
    QTest::newRow("too large for 64 bits") << "99999999999999999999.0.0" << false << 0ull << 0ull << 0ull << 0ull;
}

void TestVersionCompare::parses()
{
    QFETCH(QString, text);
    QFETCH(bool, readable);
    const auto parsed = parseVersion(text);
    QCOMPARE(parsed.has_value(), readable);
    // An unreadable text gives an empty optional, which must not be dereferenced below. The zeros
    // in those rows are only fillers.
    if (!readable)
        return;
    QFETCH(quint64, major);
    QFETCH(quint64, minor);
    QFETCH(quint64, patch);
    QFETCH(quint64, build);
    QCOMPARE(parsed->numbers[0], major);
    QCOMPARE(parsed->numbers[1], minor);
    QCOMPARE(parsed->numbers[2], patch);
    QCOMPARE(parsed->buildNumber, build);
}

QTEST_GUILESS_MAIN(TestVersionCompare)
#include "test_version_compare.moc"
