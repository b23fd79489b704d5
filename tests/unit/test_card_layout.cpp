// The pure card layout: every element's box for the default layout and a changed one, with text
// sizes from a fixed stand-in measure so the numbers can be checked by hand; the name lines; the
// photo's covering rectangle.
#include "printing/card_layout.h"

#include <QTest>

namespace {

// Every character is half the font size wide and a line is 1.2 font sizes high.
QSizeF fakeMeasure(CardFontRole, double sizePt, const QString &text)
{
    return {0.5 * sizePt * double(text.size()), 1.2 * sizePt};
}

PrintSettings changedSettings()
{
    PrintSettings s;
    s.widthCm = 10;
    s.heightCm = 6;
    s.nameTopCm = 1.2;
    s.nameLeftCm = 0.6;
    s.nameWidthCm = 2.0;
    s.nameFontSize = 20;
    s.groupTopCm = 3.5;
    s.groupLeftCm = 0.2;
    s.groupWidthCm = 2.0;
    s.photoTopCm = 0.3;
    s.photoRightCm = 1.0;
    s.photoWidthCm = 2.0;
    s.photoHeightCm = 3.0;
    s.barcodeBottomCm = 0.5;
    s.barcodeLeftCm = 1.0;
    s.barcodeWidthCm = 5.0;
    s.barcodeHeightCm = 1.2;
    return s;
}

CardLayout layoutNamed(const QString &name)
{
    if (name == "default") {
        CardContent content{{"Zafir Qandil"}, "ID:Main-Men-Gold-05", "Valid till : 05 / 2026", true};
        return layoutCard(PrintSettings{}, content, fakeMeasure);
    }
    CardContent content{cardNameLines("Zafir", {"Ahmed", "Qandil", "Noor"}), "ID:Main-Men-Gold-05", "", true};
    return layoutCard(changedSettings(), content, fakeMeasure);
}

QRectF elementCm(const CardLayout &layout, const QString &element)
{
    if (element == "page")
        return rectPtToCm(QRectF(QPointF(0, 0), layout.pageSizePt));
    if (element.startsWith("name")) {
        const int line = element.mid(4).toInt();
        return line < layout.nameLines.size() ? rectPtToCm(layout.nameLines[line].box) : QRectF();
    }
    if (element == "group")
        return layout.groupLine ? rectPtToCm(layout.groupLine->box) : QRectF();
    if (element == "groupText")
        return layout.groupLine ? rectPtToCm(layout.groupLine->textRect) : QRectF();
    if (element == "renewal")
        return layout.renewalLine ? rectPtToCm(layout.renewalLine->box) : QRectF();
    if (element == "photo")
        return rectPtToCm(layout.photoBox);
    if (element == "barcode")
        return layout.barcodeBox ? rectPtToCm(*layout.barcodeBox) : QRectF();
    return {};
}

} // namespace

class TestCardLayout : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void boxes_data()
    {
        QTest::addColumn<QString>("layout");
        QTest::addColumn<QString>("element");
        QTest::addColumn<QRectF>("expectedCm"); // a null rect: the element is left out

        // Default layout; name 84 x 16.8 pt, number 95 x 12 pt, renewal 121 x 13.2 pt.
        QTest::newRow("default page") << "default" << "page" << QRectF(0, 0, 8.585, 5.398);
        QTest::newRow("default name") << "default" << "name0" << QRectF(0.4, 1.7, 2.9633333333, 0.5926666667);
        QTest::newRow("default one name line") << "default" << "name1" << QRectF();
        // The number is narrower than its box: the box is W x W*h/w, the text centred in it.
        QTest::newRow("default number box") << "default" << "group" << QRectF(0.5, 3.0, 4.0, 0.5052631579);
        QTest::newRow("default number text") << "default" << "groupText"
                                             << QRectF(0.5, 3.0409649123, 3.3513888889, 0.4233333333);
        QTest::newRow("default renewal") << "default" << "renewal"
                                         << QRectF(0.5, 4.6323333333, 4.2686111111, 0.4656666667);
        QTest::newRow("default photo") << "default" << "photo" << QRectF(5.705, 0.65, 2.22, 2.46);
        QTest::newRow("default barcode") << "default" << "barcode" << QRectF(0.3, 3.598, 4.0, 0.8);

        // Changed layout; three name parts make two lines, the second 170 pt wide and shrunk to
        // 2 cm, the number shrunk to its 2 cm box, no renewal date.
        QTest::newRow("changed page") << "changed" << "page" << QRectF(0, 0, 10, 6);
        QTest::newRow("changed first name") << "changed" << "name0" << QRectF(0.6, 1.2, 1.7638888889, 0.8466666667);
        QTest::newRow("changed second name") << "changed" << "name1" << QRectF(0.6, 2.0466666667, 2.0, 0.2823529412);
        QTest::newRow("changed number box") << "changed" << "group" << QRectF(0.2, 3.5, 2.0, 0.2526315789);
        QTest::newRow("changed number fills box") << "changed" << "groupText" << QRectF(0.2, 3.5, 2.0, 0.2526315789);
        QTest::newRow("changed no renewal") << "changed" << "renewal" << QRectF();
        QTest::newRow("changed photo") << "changed" << "photo" << QRectF(7.0, 0.3, 2.0, 3.0);
        QTest::newRow("changed barcode") << "changed" << "barcode" << QRectF(1.0, 4.3, 5.0, 1.2);
    }

    void boxes()
    {
        QFETCH(QString, layout);
        QFETCH(QString, element);
        QFETCH(QRectF, expectedCm);
        const QRectF actual = elementCm(layoutNamed(layout), element);
        if (expectedCm.isNull()) {
            QVERIFY2(actual.isNull(), qPrintable(element + " should be left out"));
            return;
        }
        const auto near = [](double a, double b) { return std::abs(a - b) < 1e-7; };
        QVERIFY2(near(actual.x(), expectedCm.x()) && near(actual.y(), expectedCm.y())
                     && near(actual.width(), expectedCm.width()) && near(actual.height(), expectedCm.height()),
                 qPrintable(QStringLiteral("%1: got %2 %3 %4 %5 cm").arg(element).arg(actual.x(), 0, 'f', 10)
                                .arg(actual.y(), 0, 'f', 10).arg(actual.width(), 0, 'f', 10).arg(actual.height(), 0, 'f', 10)));
    }

    void defaultPageInPoints()
    {
        const CardLayout layout = layoutCard(PrintSettings{}, {}, fakeMeasure);
        QCOMPARE(QString::number(layout.pageSizePt.width(), 'f', 4), QStringLiteral("243.3543"));
        QCOMPARE(QString::number(layout.pageSizePt.height(), 'f', 4), QStringLiteral("153.0142"));
        QVERIFY(layout.nameLines.isEmpty());
        QVERIFY(!layout.groupLine);
        QVERIFY(!layout.renewalLine);
        QVERIFY(!layout.barcodeBox);
    }

    void nameLines_data()
    {
        QTest::addColumn<QStringList>("parts");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("none") << QStringList{} << QStringList{"Zafir "};
        QTest::newRow("one") << QStringList{"Noor"} << QStringList{"Zafir Noor"};
        QTest::newRow("two") << QStringList{"Qandil", "Noor"} << QStringList{"Zafir Qandil Noor"};
        QTest::newRow("three") << QStringList{"Ahmed", "Qandil", "Noor"} << QStringList{"Zafir", "Ahmed Qandil Noor"};
        QTest::newRow("four") << QStringList{"a", "b", "c", "d"} << QStringList{"Zafir", "a b c d"};
    }

    void nameLines()
    {
        QFETCH(QStringList, parts);
        QFETCH(QStringList, lines);
        QCOMPARE(cardNameLines("Zafir", parts), lines);
    }

    void halfSizeLineLiftsTheNextLine()
    {
        // A first line twice as wide as the block is drawn at half size, so the second line
        // starts half a line height higher than it would at full size.
        PrintSettings s;
        s.nameWidthCm = ptToCm(0.5 * 14 * 10 / 2); // half of "AAAAAAAAAA" at 14 pt
        const CardLayout layout = layoutCard(s, {{"AAAAAAAAAA", "B"}, "", "", false}, fakeMeasure);
        QCOMPARE(layout.nameLines.size(), 2);
        QCOMPARE(layout.nameLines[0].scale, 0.5);
        QCOMPARE(layout.nameLines[1].box.top() - layout.nameLines[0].box.top(), 0.5 * 1.2 * 14);
        QCOMPARE(layout.nameLines[1].scale, 1.0);
    }

    void coverRect_data()
    {
        QTest::addColumn<QSizeF>("image");
        QTest::addColumn<QRectF>("box");
        QTest::addColumn<QRectF>("expected");
        QTest::newRow("taller image: width fits, height overflows")
            << QSizeF(100, 400) << QRectF(10, 20, 50, 100) << QRectF(10, 20 - 50, 50, 200);
        QTest::newRow("wider image: height fits") << QSizeF(400, 100) << QRectF(0, 0, 50, 100) << QRectF(-175, 0, 400, 100);
        QTest::newRow("small image is enlarged") << QSizeF(5, 10) << QRectF(0, 0, 50, 100) << QRectF(0, 0, 50, 100);
    }

    void coverRect()
    {
        QFETCH(QSizeF, image);
        QFETCH(QRectF, box);
        QFETCH(QRectF, expected);
        QCOMPARE(::coverRect(image, box), expected);
    }
};

QTEST_GUILESS_MAIN(TestCardLayout)
#include "test_card_layout.moc"
