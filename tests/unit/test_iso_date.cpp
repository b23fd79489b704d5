/*
 * Checks parseIsoDateTime and parseIsoDate against tables of accepted and refused text, plus two
 * cases where the time zone decides the answer. The two tables feed reads and refuses, which run
 * once per row; an accepted row must match both the instant and the kind of time, local or UTC.
 * The last test changes the TZ variable of the whole process and puts it back before it ends. Text
 * without a zone is expected as local time, text with Z or an offset as UTC.
 */
#include "core/utils/iso_date.h"

#include <QTest>
#include <QScopeGuard>
#include <QTimeZone>

#include <ctime>

// The reader decides which expiry dates count and what the screens and the card print, so both
// what it accepts and what it refuses matter.
class TestIsoDate : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test pairs a slot with the one of the same name plus _data, so renaming one of a pair
    // means renaming the other.
    void reads_data();
    void reads();
    void refuses_data();
    void refuses();
    void calendarDateIsUtcForZonedValues();
    void localTimeSkippedBySummerTime();
};

// The defaults let a row for a bare date stand for local midnight. The result follows the zone of
// the machine running the test, as the parsed value must.
static QDateTime local(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::LocalTime);
}

static QDateTime utc(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), QTimeZone::utc());
}

void TestIsoDate::reads_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDateTime>("expected");

    QTest::newRow("date with separators") << "2024-03-05" << local(2024, 3, 5);
    QTest::newRow("date without separators") << "20240305" << local(2024, 3, 5);
    // Each separator is optional by itself, so mixing the two styles within one date still reads.
    QTest::newRow("one separator only") << "2024-0305" << local(2024, 3, 5);
    QTest::newRow("five-digit year") << "12024-03-05" << local(12024, 3, 5);
    QTest::newRow("six-digit year") << "+002024-03-05" << local(2024, 3, 5);
    QTest::newRow("signed positive year") << "+2024-03-05" << local(2024, 3, 5);
    // ISO counts a year 0, so -0001 is 2 BC, which QDate calls -2.
    QTest::newRow("negative year") << "-0001-06-01" << local(-2, 6, 1);
    QTest::newRow("leap day") << "2024-02-29" << local(2024, 2, 29);
    QTest::newRow("hour only") << "2024-03-05T10" << local(2024, 3, 5, 10);
    QTest::newRow("hour and minutes") << "2024-03-05T10:20" << local(2024, 3, 5, 10, 20);
    QTest::newRow("space before time") << "2024-03-05 10:20:30" << local(2024, 3, 5, 10, 20, 30);
    QTest::newRow("compact time") << "20240305T102030" << local(2024, 3, 5, 10, 20, 30);
    QTest::newRow("fraction with dot") << "2024-03-05T10:20:30.25" << local(2024, 3, 5, 10, 20, 30, 250);
    // The digits are a decimal fraction, not a count of milliseconds: ",5" is 500 ms.
    QTest::newRow("fraction with comma") << "2024-03-05T10:20:30,5" << local(2024, 3, 5, 10, 20, 30, 500);
    QTest::newRow("microseconds round") << "2024-03-05T10:20:30.123456" << local(2024, 3, 5, 10, 20, 30, 123);
    // 0.9996 s rounds to 1000 ms, which has to carry into the seconds: 30 becomes 31.
    QTest::newRow("fraction rounds up a second")
        << "2024-03-05T10:20:30.9996" << local(2024, 3, 5, 10, 20, 31);
    // Hour 24 means midnight at the end of the day, hence 6 March. It goes with zero minutes only;
    // refuses_data has 24:30.
    QTest::newRow("end of day") << "2024-03-05T24:00" << local(2024, 3, 6);
    QTest::newRow("Z") << "2024-03-05T10:20:30Z" << utc(2024, 3, 5, 10, 20, 30);
    QTest::newRow("lower-case z") << "2024-03-05T10:20z" << utc(2024, 3, 5, 10, 20);
    // The offset is subtracted to get UTC and can change the day: 01:00 minus 3 h is 22:00 on 4
    // March. In the next row, 22:30 plus 1 h 30 min is 00:00 on 6 March.
    QTest::newRow("positive offset") << "2024-03-05T01:00:00+03:00" << utc(2024, 3, 4, 22);
    QTest::newRow("negative offset") << "2024-03-05T22:30-0130" << utc(2024, 3, 6, 0);
    QTest::newRow("offset of hours only") << "2024-03-05T10+02" << utc(2024, 3, 5, 8);
    QTest::newRow("offset after a space") << "2024-03-05 10:20:30 +03:00" << utc(2024, 3, 5, 7, 20, 30);
    QTest::newRow("Z after a space") << "2024-03-05T10:20 Z" << utc(2024, 3, 5, 10, 20);
}

void TestIsoDate::reads()
{
    QFETCH(QString, text);
    QFETCH(QDateTime, expected);

    const auto parsed = parseIsoDateTime(text);
    QVERIFY2(parsed.has_value(), qPrintable(text));
    QCOMPARE(*parsed, expected);
    // QDateTime compares instants, so on a machine set to UTC a local value would equal a UTC one.
    // Only this check tells them apart there.
    QCOMPARE(parsed->timeSpec(), expected.timeSpec());
}

void TestIsoDate::refuses_data()
{
    QTest::addColumn<QString>("text");

    QTest::newRow("empty") << "";
    QTest::newRow("spaces") << "   ";
    QTest::newRow("day first") << "31/05/2026";
    QTest::newRow("three-digit year") << "202-03-05";
    QTest::newRow("seven-digit year") << "2024000-03-05";
    QTest::newRow("one-digit month") << "2024-3-05";
    QTest::newRow("month and year only") << "2024-03";
    QTest::newRow("30 February") << "2024-02-30";
    QTest::newRow("29 February of a common year") << "2023-02-29";
    QTest::newRow("month 13") << "2024-13-01";
    QTest::newRow("month 0") << "2024-00-10";
    QTest::newRow("day 0") << "2024-01-00";
    QTest::newRow("hour 25") << "2024-03-05T25:00";
    QTest::newRow("24 with minutes") << "2024-03-05T24:30";
    QTest::newRow("minute 60") << "2024-03-05T10:60";
    QTest::newRow("second 60") << "2024-03-05T10:20:60";
    QTest::newRow("one-digit hour") << "2024-03-05T9:20";
    QTest::newRow("fraction without seconds") << "2024-03-05T10:20.5";
    QTest::newRow("dot without digits") << "2024-03-05T10:20:30.";
    QTest::newRow("zone without time") << "2024-03-05Z";
    QTest::newRow("offset without time") << "2024-03-05+03:00";
    QTest::newRow("T without hour") << "2024-03-05T";
    QTest::newRow("trailing space") << "2024-03-05 ";
    QTest::newRow("leading space") << " 2024-03-05";
    QTest::newRow("trailing junk") << "2024-03-05abc";
    // In a regular expression "$" also matches just before a final line break, so a pattern ending
    // that way would let this row through.
    QTest::newRow("trailing line break") << "2024-03-05\n";
    QTest::newRow("line break after zone") << "2024-03-05T10:20Z\n";
    QTest::newRow("junk after zone") << "2024-03-05T10:20Zx";
    QTest::newRow("offset with one digit") << "2024-03-05T10:20+3";
    QTest::newRow("offset hour 24") << "2024-03-05T10:20+24:00";
    QTest::newRow("two spaces before offset") << "2024-03-05T10:20  +03:00";
    // QChar::isDigit is true for these digits as well, so a reader must test for 0 to 9 itself to
    // refuse them.
    QTest::newRow("Arabic-Indic digits") << QString::fromUtf8("٢٠٢٤-٠٣-٠٥");
    QTest::newRow("lower-case t") << "2024-03-05t10:20";
}

void TestIsoDate::refuses()
{
    QFETCH(QString, text);
    const auto parsed = parseIsoDateTime(text);
    // The conditional reads the value only if there is one, so building the message never
    // dereferences an empty optional.
    QVERIFY2(!parsed.has_value(), qPrintable(text + " read as " + (parsed ? parsed->toString(Qt::ISODateWithMs) : QString())));
}

void TestIsoDate::calendarDateIsUtcForZonedValues()
{
    // The card's creation date and renewal month are shown as the UTC date of a zoned value and
    // as written for a local one.
    QCOMPARE(parseIsoDate("2024-03-05T01:00:00+03:00"), QDate(2024, 3, 4));
    QCOMPARE(parseIsoDate("2024-03-05T23:59:59"), QDate(2024, 3, 5));
    QCOMPARE(parseIsoDate("2026-12-01T10:00:00"), QDate(2026, 12, 1));
    QCOMPARE(parseIsoDate("not a date"), std::nullopt);
}

void TestIsoDate::localTimeSkippedBySummerTime()
{
    // Cairo moves its clocks from 00:00 to 01:00 on the last Friday of April, so midnight of
    // 26 April 2024 never happens there; that day's bare date must still read.
    const QByteArray savedTz = qgetenv("TZ");
    qputenv("TZ", "Africa/Cairo");
    tzset();
    // A failed check or a skip returns from the function at once, so a guard restores the zone on
    // those paths too. An unset TZ is removed again rather than set to an empty value.
    auto restore = qScopeGuard([&] {
        if (savedTz.isNull())
            qunsetenv("TZ");
        else
            qputenv("TZ", savedTz);
        tzset();
    });
    // If this midnight is valid, the gap is not in force and the checks below would prove nothing.
    if (QDateTime(QDate(2024, 4, 26), QTime(0, 0), Qt::LocalTime).isValid())
        QSKIP("no Cairo time zone data here");

    const auto midnight = parseIsoDateTime("2024-04-26");
    QVERIFY(midnight.has_value());
    // The skipped time is read with the offset from before the change, UTC+2: 00:00 becomes 22:00
    // UTC on 25 April. Shown in summer time, UTC+3, that is 01:00 on 26 April, so the date holds.
    QCOMPARE(midnight->toUTC(), utc(2024, 4, 25, 22));
    QCOMPARE(midnight->date(), QDate(2024, 4, 26));
    QCOMPARE(parseIsoDateTime("2024-04-26T00:30")->toUTC(), utc(2024, 4, 25, 22, 30));
    QCOMPARE(parseIsoDate("2024-04-26T00:30"), QDate(2024, 4, 26));
    // Either side of the gap reads as usual.
    QCOMPARE(parseIsoDateTime("2024-04-25T23:59")->toUTC(), utc(2024, 4, 25, 21, 59));
    // 01:00 is the first summer time of the day, and minus 3 h it is the same instant as the bare
    // date above.
    QCOMPARE(parseIsoDateTime("2024-04-26T01:00")->toUTC(), utc(2024, 4, 25, 22));
}

QTEST_GUILESS_MAIN(TestIsoDate)
#include "test_iso_date.moc"
