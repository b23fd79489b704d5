// The layout editor's live card: the sketch's geometry against the pure layout function (card box
// for several panel sizes, photo placeholder, texts in both languages, barcode box and module
// sequence, the painter's repaint rule), the item's drawing of it, and the real view: the sample
// card PDF rendered back to pixels, its barcode read by zbarimg and its texts by pdftotext.
#include "items/live_card_preview_item.h"
#include "printing/card_pdf_error.h"
#include "printout/live_card_rendering.h"
#include "printing/live_preview_layout.h"
#include "support/tool_run.h"

#include <QDir>
#include <QFile>
#include <QMetaProperty>
#include <QPainter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <limits>

namespace {

// Text measured by a rule simple enough to compute by hand: half the size per character, lines
// one and a quarter sizes high.
QSizeF fakeMeasure(double sizePx, bool, const QString &text)
{
    return {0.5 * sizePx * double(text.size()), 1.25 * sizePx};
}

PrintSettings withChanges(const QVariantMap &changes)
{
    PrintSettings settings;
    const QMetaObject &meta = PrintSettings::staticMetaObject;
    for (auto it = changes.cbegin(); it != changes.cend(); ++it)
        meta.property(meta.indexOfProperty(it.key().toLatin1())).writeOnGadget(&settings, it.value());
    return settings;
}

bool near(const QRectF &a, const QRectF &b, double tolerance = 0.006)
{
    return std::abs(a.x() - b.x()) < tolerance && std::abs(a.y() - b.y()) < tolerance
        && std::abs(a.width() - b.width()) < tolerance && std::abs(a.height() - b.height()) < tolerance;
}

QString describe(const QRectF &r)
{
    return QStringLiteral("(%1, %2, %3 x %4)").arg(r.x(), 0, 'f', 4).arg(r.y(), 0, 'f', 4).arg(r.width(), 0, 'f', 4).arg(r.height(), 0, 'f', 4);
}

QString artifactPath(const QString &name)
{
    QDir().mkpath(QStringLiteral(TESSEL_ARTIFACTS_DIR));
    return QStringLiteral(TESSEL_ARTIFACTS_DIR "/") + name;
}

bool isDark(QRgb pixel)
{
    return qGray(pixel) < 80 && qAlpha(pixel) > 200;
}

} // namespace

class TestLivePreview : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void geometry_data()
    {
        QTest::addColumn<QVariantMap>("changes");
        QTest::addColumn<QSizeF>("area");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("element");
        QTest::addColumn<QRectF>("expected");
        QTest::addColumn<QString>("text");

        const QVariantMap defaults;
        const QSizeF panel(308, 194);
        const QVariantMap barcodeOn{{"showBarcode", true}};

        // Card box: the card's aspect fitted into the area and centred; elements keep their scale.
        QTest::newRow("card, default, 308 x 194") << defaults << panel << "en" << "card" << QRectF(0, 0.1692, 308, 193.6615) << "";
        QTest::newRow("card, default, tall panel") << defaults << QSizeF(308, 600) << "en" << "card" << QRectF(0, 203.1692, 308, 193.6615) << "";
        QTest::newRow("card, default, low panel") << defaults << QSizeF(308, 150) << "en" << "card" << QRectF(34.7197, 0, 238.5606, 150) << "";
        QTest::newRow("card, default, wide panel") << defaults << QSizeF(400, 300) << "en" << "card" << QRectF(0, 24.2458, 400, 251.5084) << "";
        QTest::newRow("card, portrait card") << QVariantMap{{"widthCm", 5.0}, {"heightCm", 10.0}} << QSizeF(308, 500) << "en" << "card" << QRectF(29, 0, 250, 500) << "";
        QTest::newRow("card, square card") << QVariantMap{{"widthCm", 10.0}, {"heightCm", 10.0}} << QSizeF(308, 308) << "en" << "card" << QRectF(0, 0, 308, 308) << "";
        QTest::newRow("card, no area") << defaults << QSizeF(0, 0) << "en" << "card" << QRectF() << "";
        QTest::newRow("card, zero height") << QVariantMap{{"heightCm", 0.0}} << panel << "en" << "card" << QRectF() << "";

        // Photo: the right distance turned into a left one from the card width at preview scale.
        QTest::newRow("photo box") << defaults << panel << "en" << "photo" << QRectF(215.6205, 24.5668, 83.9049, 92.9757) << "";
        QTest::newRow("photo box, any panel") << defaults << QSizeF(308, 150) << "en" << "photo" << QRectF(215.6205, 24.5668, 83.9049, 92.9757) << "";
        QTest::newRow("photo icon") << defaults << panel << "en" << "icon" << QRectF(244.9872, 51.1760, 25.1715, 25.1715) << "";
        QTest::newRow("photo label") << defaults << panel << "en" << "photoLabel" << QRectF(247.5043, 78.3475, 20.1372, 12.5857) << "صورة";

        // Name: the bold sample in a row px(nameWidthCm) wide, shrunk to fit, never enlarged.
        QTest::newRow("name") << defaults << panel << "en" << "name" << QRectF(15.118, 64.2515, 151.18, 17.5) << "Zafir Qandil";
        QTest::newRow("name text, natural size") << defaults << panel << "en" << "nameText" << QRectF(15.118, 64.2515, 84, 17.5) << "Zafir Qandil";
        QTest::newRow("name text, shrunk") << QVariantMap{{"nameWidthCm", 1.0}} << panel << "en" << "nameText" << QRectF(15.118, 64.2515, 37.795, 7.8740) << "Zafir Qandil";

        // Membership sample in both languages; too wide in English at the default size.
        QTest::newRow("group, english, shrunk") << defaults << panel << "en" << "groupText" << QRectF(18.8975, 113.385, 151.18, 11.4530) << "ID:Default-Category-Membership-05";
        QTest::newRow("group box, english") << defaults << panel << "en" << "group" << QRectF(18.8975, 113.385, 151.18, 11.4530) << "ID:Default-Category-Membership-05";
        QTest::newRow("group, arabic") << defaults << panel << "ar" << "groupText" << QRectF(18.8975, 113.385, 115, 12.5) << "ID:افتراضي-فئة-عضوية-05";
        QTest::newRow("group, any other language is english") << defaults << panel << "fr" << "groupText" << QRectF(18.8975, 113.385, 151.18, 11.4530) << "ID:Default-Category-Membership-05";
        QTest::newRow("group, power only") << QVariantMap{{"showGroupDefault", false}, {"showGroupCategory", false}, {"showGroupMembership", false}} << panel << "ar" << "groupText" << QRectF(18.8975, 113.385, 25, 12.5) << "ID:05";
        QTest::newRow("group, category and membership") << QVariantMap{{"showGroupDefault", false}, {"showGroupPower", false}} << panel << "en" << "groupText" << QRectF(18.8975, 113.385, 110, 12.5) << "ID:Category-Membership";
        QTest::newRow("group, all off: empty text") << QVariantMap{{"showGroupDefault", false}, {"showGroupCategory", false}, {"showGroupMembership", false}, {"showGroupPower", false}} << panel << "en" << "groupText" << QRectF(18.8975, 113.385, 0, 12.5) << "";

        // Renewal line: natural size, bottom edge above the fitted box's bottom.
        QTest::newRow("renewal") << defaults << panel << "en" << "renewal" << QRectF(18.8975, 168.5730, 121, 13.75) << "Valid till : 05 / 2026";
        QTest::newRow("renewal, low panel") << defaults << QSizeF(308, 150) << "en" << "renewal" << QRectF(18.8975, 124.9115, 121, 13.75) << "Valid till : 05 / 2026";

        // Barcode box from the fitted box's bottom; absent while switched off.
        QTest::newRow("barcode") << barcodeOn << panel << "en" << "barcode" << QRectF(11.3385, 125.6305, 151.18, 30.236) << "123456789012";
        QTest::newRow("barcode off") << defaults << panel << "en" << "barcode" << QRectF() << "";
    }

    void geometry()
    {
        QFETCH(QVariantMap, changes);
        QFETCH(QSizeF, area);
        QFETCH(QString, language);
        QFETCH(QString, element);
        QFETCH(QRectF, expected);
        QFETCH(QString, text);

        const LivePreviewLayout layout = layoutLivePreview(withChanges(changes), area, language, fakeMeasure);
        QRectF actual;
        QString actualText;
        if (element == "card") {
            actual = layout.cardBox;
        } else if (element == "photo") {
            actual = layout.photo.box;
        } else if (element == "icon") {
            actual = layout.photo.iconRect;
        } else if (element == "photoLabel") {
            actual = layout.photo.label.textRect;
            actualText = layout.photo.label.text;
            QCOMPARE(layout.photo.label.sizePx * 1.0, 0.12 * 2.22 * 37.795);
        } else if (element == "name" || element == "nameText") {
            actual = element == "name" ? layout.name.box : layout.name.textRect;
            actualText = layout.name.text;
            QVERIFY(layout.name.bold);
            QCOMPARE(layout.name.sizePx, withChanges(changes).nameFontSize);
        } else if (element == "group" || element == "groupText") {
            actual = element == "group" ? layout.groupId.box : layout.groupId.textRect;
            actualText = layout.groupId.text;
            QVERIFY(!layout.groupId.bold);
        } else if (element == "renewal") {
            actual = layout.renewal.textRect;
            actualText = layout.renewal.text;
        } else if (element == "barcode") {
            QCOMPARE(layout.barcode.has_value(), !expected.isNull());
            if (layout.barcode) {
                actual = layout.barcode->box;
                actualText = layout.barcode->painter.data;
            }
        }
        QVERIFY2(near(actual, expected), qPrintable(describe(actual) + " expected " + describe(expected)));
        QCOMPARE(actualText, text);
    }

    // The default barcode: module width 3.0853 px, the first bar one module in, 61 modules drawn so
    // the pattern ends 188.20 px from the box's left edge, 37.02 px past its right edge.
    void barcodeModules()
    {
        PrintSettings settings;
        settings.showBarcode = true;
        const LivePreviewLayout layout = layoutLivePreview(settings, {308, 194}, "en", fakeMeasure);
        QVERIFY(layout.barcode);
        const PreviewBarcodePainter &painter = layout.barcode->painter;
        QVERIFY(std::abs(painter.barWidth - 3.0853) < 1e-4);
        QCOMPARE(painter.barHeight, 0.8 * 37.795);

        QString sequence;
        for (const bool module : painter.modules())
            sequence += module ? '1' : '0';
        QCOMPARE(sequence, QString("0 1100 0 0110 0 1001 0 0101 0 0011 0 1110 0 1011 0 0111 0 1101 0 1010 0 1100 0 0110 0").remove(' '));

        const QList<QRectF> bars = painter.bars();
        QCOMPARE(bars.size(), int(sequence.count('1')));
        QVERIFY(std::abs(bars.first().left() - 3.0853) < 1e-4);
        QVERIFY(std::abs(bars.last().right() - (sequence.lastIndexOf('1') + 1) * painter.barWidth) < 1e-9);
        QVERIFY(std::abs(painter.patternWidth() - 188.2037) < 1e-3);
        QVERIFY(std::abs(painter.patternWidth() - layout.barcode->box.width() - 37.0237) < 1e-3);
        for (const QRectF &bar : bars) {
            QCOMPARE(bar.top(), 0.0);
            QCOMPARE(bar.height(), painter.barHeight);
            QVERIFY(std::abs(bar.width() - painter.barWidth) < 1e-9);
        }
        // Adjacent bar modules ("11" of the digit 1) stay two rectangles side by side.
        QVERIFY(std::abs(bars[0].right() - bars[1].left()) < 1e-9);
    }

    void barcodePattern_data()
    {
        QTest::addColumn<QString>("character");
        QTest::addColumn<QString>("pattern");
        const char *patterns[] = {"1010", "1100", "0110", "1001", "0101", "0011", "1110", "1011", "0111", "1101"};
        for (int digit = 0; digit < 10; ++digit)
            QTest::addRow("digit %d", digit) << QString::number(digit) << patterns[digit];
        QTest::newRow("letter counts as 0") << "A" << "1010";
        QTest::newRow("arabic-indic digit counts as 0") << "٣" << "1010";
    }

    void barcodePattern()
    {
        QFETCH(QString, character);
        QFETCH(QString, pattern);
        QString actual;
        for (const bool module : previewBarcodePattern(character.at(0)))
            actual += module ? '1' : '0';
        QCOMPARE(actual, pattern);
    }

    void shouldRepaint_data()
    {
        QTest::addColumn<QVariantMap>("before");
        QTest::addColumn<QVariantMap>("after");
        QTest::addColumn<bool>("repaint");
        QTest::addColumn<bool>("barsChange"); // the bars differ although the rule may say no

        const QVariantMap on{{"showBarcode", true}};
        QVariantMap wider = on;
        wider.insert("barcodeWidthCm", 5.0);
        QVariantMap taller = on;
        taller.insert("barcodeHeightCm", 1.5);
        QVariantMap moved = on;
        moved.insert("barcodeLeftCm", 1.0);
        QTest::newRow("same layout") << on << on << false << false;
        QTest::newRow("width changes the module") << on << wider << true << true;
        QTest::newRow("height alone keeps the module") << on << taller << false << true;
        QTest::newRow("moving keeps the module") << on << moved << false << false;
    }

    void shouldRepaint()
    {
        QFETCH(QVariantMap, before);
        QFETCH(QVariantMap, after);
        QFETCH(bool, repaint);
        QFETCH(bool, barsChange);
        const LivePreviewLayout a = layoutLivePreview(withChanges(before), {308, 194}, "en", fakeMeasure);
        const LivePreviewLayout b = layoutLivePreview(withChanges(after), {308, 194}, "en", fakeMeasure);
        QCOMPARE(b.barcode->painter.shouldRepaint(a.barcode->painter), repaint);
        QCOMPARE(b.barcode->painter.bars() != a.barcode->painter.bars(), barsChange);
    }

    void shouldRepaintNaN()
    {
        PreviewBarcodePainter a;
        a.barWidth = std::numeric_limits<double>::quiet_NaN();
        PreviewBarcodePainter b = a;
        QVERIFY(b.shouldRepaint(a));
    }

    // The item draws what the layout says: white card, bars black where the sequence has a bar and
    // white in its spaces, also past the barcode box; the grey photo placeholder.
    void itemDrawsTheSketch()
    {
        LiveCardPreviewItem item;
        item.setSize({308, 194});
        PrintSettings settings;
        settings.showBarcode = true;
        item.setSettings(settings);
        item.setLanguage("ar");
        item.prepareFrame();
        QVERIFY(near(item.cardBox(), QRectF(0, 0.1692, 308, 193.6615), 0.001));

        QImage image(308, 194, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        item.paint(&painter);
        painter.end();
        image.save(artifactPath("live_preview_sketch.png"));

        const LivePreviewLayout layout = layoutLivePreview(settings, {308, 194}, "ar", LiveCardPreviewItem::textMeasure());
        const QPointF origin = layout.cardBox.topLeft() + layout.barcode->box.topLeft();
        const double module = layout.barcode->painter.barWidth;
        const std::vector<bool> modules = layout.barcode->painter.modules();
        const int y = int(origin.y() + layout.barcode->box.height() / 2);
        for (std::size_t i = 0; i < modules.size(); ++i) {
            const int x = int(origin.x() + (double(i) + 0.5) * module);
            const QRgb pixel = image.pixel(x, y);
            QVERIFY2(isDark(pixel) == modules[i], qPrintable(QStringLiteral("module %1 at x %2: %3").arg(i).arg(x).arg(pixel, 8, 16)));
        }
        // A corner of the photo placeholder (away from the icon) is its light grey.
        const QPointF photoCorner = layout.cardBox.topLeft() + layout.photo.box.topLeft() + QPointF(4, 4);
        QCOMPARE(QColor(image.pixel(photoCorner.toPoint())), QColor(0xE0, 0xE0, 0xE0));
        // Paper between the elements is white; the name is drawn near-black.
        QCOMPARE(QColor(image.pixel(290, 180)), QColor(Qt::white));
        const QRectF name = layout.name.textRect.translated(layout.cardBox.topLeft());
        int inked = 0;
        for (int x = int(name.left()); x < int(name.right()); ++x)
            inked += qGray(image.pixel(x, int(name.center().y()))) < 100 ? 1 : 0;
        QVERIFY2(inked > 5, qPrintable(QString::number(inked)));
    }

    // The real view: the sample card as the print path makes it, read back by real tools.
    void realRendering_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("groupWord");
        QTest::newRow("english") << "en" << "ID:Default-Category-Membership-05";
        QTest::newRow("arabic") << "ar" << "عضوية";
    }

    void realRendering()
    {
        QFETCH(QString, language);
        QFETCH(QString, groupWord);
        PrintSettings settings;
        settings.showBarcode = true;

        const QByteArray pdf = liveSampleCardPdf(settings, language, *liveCardRenderer());
        QTemporaryDir dir;
        const QString pdfPath = dir.filePath("sample.pdf");
        QFile file(pdfPath);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(pdf);
        file.close();
        const QString text = QString::fromUtf8(runTool("pdftotext", {pdfPath, "-"}).out);
        QVERIFY2(text.contains("Zafir Qandil"), qPrintable(text));
        QVERIFY2(text.contains("Valid till : 05 / 2026"), qPrintable(text));
        QVERIFY2(text.contains(groupWord), qPrintable(text));

        // 100 px per cm: the sample photo and the barcode where the layout puts them.
        const QSize pixels(859, 540);
        const QImage image = renderCardPdfPage(pdf, pixels);
        QCOMPARE(image.size(), pixels);
        const QString png = artifactPath(QStringLiteral("live_preview_real_%1.png").arg(language));
        QVERIFY(image.save(png));
        const QString decoded = QString::fromUtf8(runTool("zbarimg", {"-q", png}).out).trimmed();
        QCOMPARE(decoded, QStringLiteral("CODE-128:123456789012"));

        // Photo box: 5.705 to 7.925 cm across, 0.65 to 3.11 cm down; its middle is the drawn
        // portrait, not paper. The paper right of the name and above the photo stays white.
        const QRgb middle = image.pixel(682, 188);
        QVERIFY2(qGray(middle) < 235, qPrintable(QString::number(middle, 16)));
        QCOMPARE(QColor(image.pixel(820, 30)), QColor(Qt::white));
        QCOMPARE(QColor(image.pixel(500, 20)), QColor(Qt::white));
    }

    void realRenderingFailure()
    {
        QVERIFY_THROWS_EXCEPTION(CardPdfError, (void)renderCardPdfPage("not a pdf", {100, 60}));
        QVERIFY_THROWS_EXCEPTION(CardPdfError, (void)renderCardPdfPage(QByteArray(), {100, 60}));
    }

    // In the real view the item draws the rendered card into the card box.
    void itemDrawsTheRealCard()
    {
        LiveCardPreviewItem item;
        item.setSize({308, 194});
        PrintSettings settings;
        settings.showBarcode = true;
        item.setSettings(settings);
        item.setRealRendering(true);
        item.setRenderScale(2);
        QSignalSpy rendered(&item, &LiveCardPreviewItem::realCardRendered);
        item.prepareFrame();
        QVERIFY(rendered.wait(20'000));
        QCOMPARE(item.renderError(), QString());

        QImage image(616, 388, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(2);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        item.paint(&painter);
        painter.end();
        QVERIFY(image.save(artifactPath("live_preview_real_item.png")));
        // The sample portrait's jacket near the bottom of the photo box, in device pixels.
        const LivePreviewLayout layout = layoutLivePreview(settings, {308, 194}, "en", fakeMeasure);
        const double pxPerCm = layout.cardBox.width() / 8.585 * 2;
        const QRgb jacket = image.pixel(int((5.705 + 1.11) * pxPerCm), int((0.65 + 2.3) * pxPerCm));
        QVERIFY2(qGray(jacket) < 120, qPrintable(QString::number(jacket, 16)));
    }

    // Changes that come faster than cards are made: the panel ends on the last one.
    void realViewEndsOnTheLastChange()
    {
        LiveCardPreviewItem item;
        item.setSize({308, 194});
        item.setRenderScale(1);
        item.setRealRendering(true);
        QSignalSpy rendered(&item, &LiveCardPreviewItem::realCardRendered);
        PrintSettings settings;
        for (int step = 0; step < 6; ++step) {
            settings.showBarcode = step % 2 == 0; // the last change switches the barcode off
            settings.barcodeLeftCm = 0.3 + step * 0.05;
            item.setSettings(settings);
            item.prepareFrame();
        }
        QVERIFY(rendered.wait(20'000));
        // Until no further card comes; then look at what is drawn.
        while (rendered.wait(3000)) {
        }
        QCOMPARE(item.renderError(), QString());
        QImage image(308, 194, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        item.paint(&painter);
        painter.end();
        QVERIFY(image.save(artifactPath("live_preview_real_last_change.png")));
        // Where the barcode stood (0.5 cm from the left, 1 to 1.8 cm above the bottom) is paper.
        const double pxPerCm = item.cardBox().width() / 8.585;
        const int y = int(item.cardBox().bottom() - 1.4 * pxPerCm);
        int dark = 0;
        for (int x = int(0.6 * pxPerCm); x < int(4.2 * pxPerCm); ++x)
            dark += isDark(image.pixel(x, y)) ? 1 : 0;
        QCOMPARE(dark, 0);
        QVERIFY(rendered.size() < 6); // intermediate layouts were skipped, not queued one by one
    }
};

QTEST_MAIN(TestLivePreview)
#include "test_live_preview.moc"
