// Which of a member's cards the print preview prints and how its number is shown, as pure
// functions (data/models/card_choice.h): the card chosen for the number pressed, masked or not;
// the number masked like the pressed one; each number once; the texts of the chosen card.
#include "data/models/card_choice.h"
#include "support/card_rows.h"

#include <QTest>

class TestCardChoice : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void choosesTheCard_data();
    void choosesTheCard();
    void masksLikeThePressedNumber_data();
    void masksLikeThePressedNumber();
    void duplicateNumbersKeepTheFirstPlaceAndTheLaterCard();
    void textsOfTheChosenCard_data();
    void textsOfTheChosenCard();
};

void TestCardChoice::choosesTheCard_data()
{
    QTest::addColumn<QStringList>("cards");
    QTest::addColumn<QString>("initialNumber");
    QTest::addColumn<QString>("initialDate"); // a null string: no date
    QTest::addColumn<QString>("selected");    // a null string: none
    QTest::addColumn<QString>("display");
    QTest::addColumn<QString>("clean");

    const QString noDate;
    const QString none;
    QTest::newRow("exact number")
        << QStringList{"4100123456", "4100987654"} << "4100987654" << noDate << "4100987654" << "4100987654"
        << "4100987654";
    // Stars hide the characters at their own places: 12**56 over 123456 shows 12**56.
    QTest::newRow("masked prefix, one match")
        << QStringList{"123456", "78"} << "12**56" << noDate << "123456" << "12**56" << "123456";
    QTest::newRow("masked prefix, creation date picks the second")
        << QStringList{"4111|2024-01-05T10:00:00", "4122|2024-03-09T08:30:00", "5000|2024-03-09T08:30:00"}
        << "41**" << "2024-03-09T08:30:00" << "4122" << "41**" << "4122";
    QTest::newRow("masked prefix, no date takes the first")
        << QStringList{"4111|2024-01-05T10:00:00", "4122|2024-03-09T08:30:00"} << "41**" << noDate << "4111"
        << "41**" << "4111";
    QTest::newRow("masked prefix, a date that matches neither takes the first")
        << QStringList{"4111|2024-01-05T10:00:00", "4122|2024-03-09T08:30:00"} << "41**" << "2023-12-31" << "4111"
        << "41**" << "4111";
    QTest::newRow("creation date must be equal, not the same day")
        << QStringList{"4111|2024-03-09T08:30:00", "4122|2024-03-09"} << "41**" << "2024-03-09" << "4122" << "41**"
        << "4122";
    QTest::newRow("empty prefix: every card matches, the date decides")
        << QStringList{"7001|2024-01-01", "8002|2024-02-02"} << "****" << "2024-02-02" << "8002" << "****" << "8002";
    QTest::newRow("empty prefix without a date: the first")
        << QStringList{"7001|2024-01-01", "8002|2024-02-02"} << "**02" << noDate << "7001" << "**01" << "7001";
    QTest::newRow("masked prefix without a match falls back to the first card")
        << QStringList{"4100123456", "4100987654"} << "99**" << noDate << "4100123456" << "41**" << "4100123456";
    QTest::newRow("unknown number without stars: the first card")
        << QStringList{"4100123456", "4100987654"} << "5555555555" << noDate << "4100123456" << "4100123456"
        << "4100123456";
    QTest::newRow("duplicate numbers: one entry, chosen by number")
        << QStringList{"4100123456|2024-01-01|active", "4100987654", "4100123456|2025-01-01|disabled"} << "4100123456"
        << noDate << "4100123456" << "4100123456" << "4100123456";
    QTest::newRow("no cards") << QStringList{} << "4100123456" << noDate << none << "" << "";
    QTest::newRow("no cards, masked") << QStringList{} << "41**56" << noDate << none << "" << "";
}

void TestCardChoice::choosesTheCard()
{
    QFETCH(QStringList, cards);
    QFETCH(QString, initialNumber);
    QFETCH(QString, initialDate);
    QFETCH(QString, selected);
    QFETCH(QString, display);
    QFETCH(QString, clean);

    const QList<CardPrintItem> listed = cardsFrom(cards);
    const ChosenCard chosen = CardChoice::choose(listed, initialNumber, optionalText(initialDate));

    QCOMPARE(chosen.number, optionalText(selected));
    QCOMPARE(chosen.number, CardChoice::cardForPrint(listed, initialNumber, optionalText(initialDate)));
    QCOMPARE(chosen.displayNumber(), display);
    QCOMPARE(chosen.cleanNumber(), clean);
    QCOMPARE(chosen.card.has_value(), !selected.isNull());
    if (chosen.card)
        QCOMPARE(chosen.card->cardNumber, selected);
    if (selected.isNull())
        QCOMPARE(chosen.status(), QString());
}

void TestCardChoice::masksLikeThePressedNumber_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("masked");

    QTest::newRow("no stars in the clicked number: unchanged") << "4100123456" << "4100987654" << "4100987654";
    QTest::newRow("stars at the end") << "AB**" << "ABCDEF" << "AB**";
    QTest::newRow("stars in the middle hide the characters at their places") << "AB**EF" << "ABCDEF" << "AB**EF";
    QTest::newRow("the visible end is the number's own") << "4100****56" << "4100987654" << "4100****54";
    QTest::newRow("stars at the start") << "**CD" << "ABCD" << "**CD";
    QTest::newRow("number used up before the stars") << "AB**" << "AB" << "AB";
    QTest::newRow("number shorter than the pattern") << "ABC*EFGH" << "ABCDE" << "ABC*E";
    QTest::newRow("number longer than the pattern") << "A*" << "ABCDEF" << "A*";
    QTest::newRow("empty number") << "A*" << "" << "";
    QTest::newRow("arabic-indic digits are characters like any other") << "٤١**" << "٤١٠٠" << "٤١**";
}

void TestCardChoice::masksLikeThePressedNumber()
{
    QFETCH(QString, pattern);
    QFETCH(QString, number);
    QFETCH(QString, masked);

    // The pattern is the number the admin clicked; it is kept only when it holds a star.
    const QString kept = CardChoice::maskPatternOf(pattern);
    QCOMPARE(kept, pattern.contains(QLatin1Char('*')) ? pattern : QString());
    QCOMPARE(CardChoice::maskedLike(number, kept), masked);
    // The chosen card is shown so: `number` chosen as the one card when `pattern` was pressed.
    const ChosenCard chosen = CardChoice::choose(cardsFrom({number}), pattern, std::nullopt);
    QCOMPARE(chosen.maskPattern, kept);
    if (!number.isEmpty())
        QCOMPARE(chosen.displayNumber(), masked);
}

void TestCardChoice::duplicateNumbersKeepTheFirstPlaceAndTheLaterCard()
{
    const QList<CardPrintItem> cards =
        cardsFrom({"111|2024-01-01|active", "222|2024-02-02|active", "111|2025-05-05|disabled"});
    const QList<std::pair<QString, CardPrintItem>> listed = CardChoice::byNumber(cards);

    QCOMPARE(listed.size(), 2);
    QCOMPARE(listed.at(0).first, QStringLiteral("111"));
    QCOMPARE(listed.at(1).first, QStringLiteral("222"));
    // The later card under the first card's place.
    QCOMPARE(listed.at(0).second.status, QStringLiteral("disabled"));
    QCOMPARE(listed.at(0).second.createDate, std::optional<QString>(QStringLiteral("2025-05-05")));

    // And the card chosen for "111" is that later card.
    const ChosenCard chosen = CardChoice::choose(cards, QStringLiteral("111"), std::nullopt);
    QCOMPARE(chosen.status(), QStringLiteral("disabled"));
    QVERIFY(chosen.card);
    QCOMPARE(chosen.card->createDate, std::optional<QString>(QStringLiteral("2025-05-05")));
}

void TestCardChoice::textsOfTheChosenCard_data()
{
    QTest::addColumn<QStringList>("cards");
    QTest::addColumn<bool>("active");
    QTest::addColumn<bool>("frozen");
    QTest::addColumn<QString>("chip");
    QTest::addColumn<QString>("statusRow");
    QTest::addColumn<QString>("createDate");

    QTest::newRow("active") << QStringList{"4100123456|2024-03-05T10:00:00|active"} << true << false << "نشط" << "نشط"
                            << "2024/03/05";
    QTest::newRow("disabled") << QStringList{"4100123456|2021-06-15T09:00:00|disabled"} << false << false << "معطل"
                              << "معطل" << "2021/06/15";
    QTest::newRow("frozen") << QStringList{"4100123456|2024-01-01|active|frozen"} << true << true << "نشط" << "نشط"
                            << "2024/01/01";
    // Another status: the chip says disabled, the row says what the server sent.
    QTest::newRow("lost") << QStringList{"4100123456|2024-01-01|lost"} << false << false << "معطل" << "lost"
                          << "2024/01/01";
    QTest::newRow("no creation date") << QStringList{"4100123456||active"} << true << false << "نشط" << "نشط" << "";
    QTest::newRow("no card") << QStringList{} << false << false << "معطل" << "غير معروف" << "";
}

void TestCardChoice::textsOfTheChosenCard()
{
    QFETCH(QStringList, cards);
    QFETCH(bool, active);
    QFETCH(bool, frozen);
    QFETCH(QString, chip);
    QFETCH(QString, statusRow);
    QFETCH(QString, createDate);

    const ChosenCard chosen = CardChoice::choose(cardsFrom(cards), QStringLiteral("4100123456"), std::nullopt);
    QCOMPARE(chosen.isActive(), active);
    QCOMPARE(chosen.isFrozen(), frozen);
    QCOMPARE(chosen.chipText(), chip);
    QCOMPARE(chosen.statusText(), statusRow);
    QCOMPARE(chosen.createDateText(), createDate);
}

QTEST_GUILESS_MAIN(TestCardChoice)
#include "test_card_choice.moc"
