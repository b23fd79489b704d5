#include "reader/card_number.h"

#include <QTest>

// One whole message of the reader and the card number the program takes from it.
class TestCardNumber : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void extractCardNumber_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("number");

        // The reader's label, then the digits, whatever their number.
        QTest::newRow("label, leading zeros kept") << "Card ID: 00123456" << "00123456";
        QTest::newRow("label written together, five digits") << "CardID12345" << "12345";
        QTest::newRow("label with line end") << "Card ID:\r\n9876543\r\n" << "9876543";
        QTest::newRow("label, colons and tabs") << "Card\tID::\t 4455667" << "4455667";
        // Two cards in one message: the later one is the card presented last.
        QTest::newRow("last label wins") << "Card ID: 111111 Card ID: 222222" << "222222";
        QTest::newRow("last label with digits wins") << "Card ID: 3456789\r\nCard ID:\r\n" << "3456789";
        QTest::newRow("label amid other text") << "OK>Card ID: 5566778 [beep]" << "5566778";
        // Without the label: all digits, when there are at least six.
        QTest::newRow("lower case is not the label") << "card id: 1234567" << "1234567";
        QTest::newRow("lower case, five digits") << "card id: 12345" << "";
        QTest::newRow("digits split by dashes") << "12-34-56" << "123456";
        QTest::newRow("five digits in all") << "12-34-5" << "";
        QTest::newRow("bare number") << "0004829471\r\n" << "0004829471";
        QTest::newRow("label without digits, digits elsewhere") << "reader 12 Card ID:\nserial 3456" << "123456";
        QTest::newRow("label without digits, too few elsewhere") << "Card ID:\n" << "";
        // Half a label is no label.
        QTest::newRow("label cut short, no digits") << "Card I" << "";
        QTest::newRow("label cut short, digits") << "D: 7654321\r\n" << "7654321";
        // Only ASCII digits count.
        QTest::newRow("Arabic-Indic digits ignored") << "رقم ١٢٣٤٥٦٧" << "";
        QTest::newRow("full-width digits after the label") << "Card ID: １２３４５６" << "";
        QTest::newRow("empty") << "" << "";
    }

    void extractCardNumber()
    {
        QFETCH(QString, text);
        QFETCH(QString, number);
        QCOMPARE(::extractCardNumber(text), number);
    }
};

QTEST_GUILESS_MAIN(TestCardNumber)
#include "test_card_number.moc"
