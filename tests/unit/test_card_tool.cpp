// tesseladmin-card as a process: a good run writes a card that scans, and a batch run a page per
// card in list order; every kind of bad input ends with a message on standard error (naming the
// list's entry in a batch), a non-zero exit and no output file (an existing one is left untouched).
#include "support/image_bytes.h"
#include "support/tool_run.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

namespace {

// The exit code starts at -1 so that a default Result does not look like a successful run.
struct Result
{
    int exitCode = -1;
    QString out;
    QString err;
};

// The tool's output as text.
Result run(const QString &program, const QStringList &arguments)
{
    const ToolRun ran = runTool(program, arguments);
    // The values follow the order of the fields in Result. Decoding as UTF-8 is what lets the
    // tests compare the Arabic messages with their literals.
    return {ran.exitCode, QString::fromUtf8(ran.out), QString::fromUtf8(ran.err)};
}

// The second name has a double space inside and a space at its end on purpose. The default card
// must still print "Noor" as the last word, so splitting at spaces may not yield an empty last
// part. The card number is the one rendersACard() passes on the command line.
const QByteArray kPrintData = R"({"user_id": 7, "f_name": "Zafir", "s_name": "Ahmed  Qandil Noor ", "power": 5,
    "renewal_date": "2026-05-31", "national_id": "29001011234567", "cards_total": 1,
    "group_hierarchy": [{"id": 1, "name": "Main", "name_ar": "رئيسي", "type": "default"},
                        {"id": 2, "name": "Men", "name_ar": "رجال", "type": "category"},
                        {"id": 3, "name": "Gold", "name_ar": "ذهبي", "type": "membership"}],
    "cards": [{"id": 1, "card_number": "1234567890", "status": "active", "frozen": false}]})";

// A member's print data as the server sends it, for a batch list.
QJsonObject member(qint64 userId, const QString &fName, const QString &sName, qint64 power,
                   const QJsonArray &groups = {}, const QString &renewal = {})
{
    // The "cards" list stays empty because in a batch the number to print comes from "card_number"
    // in the list entry, beside "print_data".
    QJsonObject data{{"user_id", userId}, {"f_name", fName}, {"s_name", sName}, {"power", power},
                     {"group_hierarchy", groups}, {"cards", QJsonArray{}}};
    // Without a renewal date the key is left out altogether, and the expected page text for such a
    // member has no "Valid till" line.
    if (!renewal.isEmpty())
        data.insert("renewal_date", renewal);
    return data;
}

// This must match the second entry built by threeCards(): member 12, Yara, Salem Hadid. The label
// carries the whole second name, while the printed card shows just its last word. Change both
// together, or the rows of batchRefusesABadListWhole() that use it will fail.
QString labelOfSecond() { return QStringLiteral("البند 2 (العضو رقم 12، Yara Salem Hadid)"); }

} // namespace

class TestCardTool : public QObject
{
    Q_OBJECT

private:
    // One folder serves the whole run and is deleted with the test object. Files written under a
    // fixed name are shared between rows, so each test rewrites the ones it needs.
    QTemporaryDir m_dir;

    QString file(const QString &name, const QByteArray &content)
    {
        // Opening with WriteOnly empties an existing file, so a second call with the same name
        // starts afresh. The folder must already exist, since QFile does not create it. The file
        // is closed when f goes out of scope, so the content is on disk before the caller starts
        // the tool.
        const QString path = m_dir.filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(content);
        return path;
    }

    QString photo()
    {
        return file("photo.jpg", plainPicture({120, 160}, QColor(40, 90, 160), "JPEG"));
    }

    // A photo of its own colour, so that no two cards of a batch share one.
    static void writePhoto(const QString &path, const QColor &color, const char *format)
    {
        QImage image(120, 160, QImage::Format_RGB32);
        image.fill(color);
        // The painter is a temporary that ends with this statement, so it has let go of the image
        // before save() reads it.
        QPainter(&image).fillRect(30, 40, 60, 60, color.darker(200));
        QVERIFY(image.save(path, format));
    }

    // Three members in a folder of their own under `name`: the first photo named relative to the
    // list, the second by its absolute path, the third a PNG a folder up from the list, relative.
    QJsonArray threeCards(const QString &name)
    {
        const QString folder = m_dir.filePath(name);
        // QVERIFY leaves the enclosing function with a plain return, which does not compile in one
        // that returns a QJsonArray. The lambda gives it a void function to leave. A failure here
        // is recorded but does not stop threeCards() itself.
        [&] { QVERIFY(QDir().mkpath(folder + "/lists/photos")); }();
        writePhoto(folder + "/lists/photos/first.jpg", QColor(200, 60, 60), "JPEG");
        writePhoto(folder + "/second.jpg", QColor(60, 160, 60), "JPEG");
        writePhoto(folder + "/third.png", QColor(60, 60, 200), "PNG");
        // Only the first member gets groups. The other two have nothing but their power for the
        // number, as in "ID:03" and "ID:12".
        const QJsonArray groups{QJsonObject{{"id", 1}, {"name", "Main"}, {"name_ar", "رئيسي"}, {"type", "default"}},
                                QJsonObject{{"id", 2}, {"name", "Men"}, {"name_ar", "رجال"}, {"type", "category"}}};
        // Member numbers 11 to 13 and card numbers ending in 11 to 13 run in step with the list,
        // so a test can work out from the position what a page or a message must hold. The
        // absolute path of the second photo is also used directly by the "photo-big" row, which
        // opens it from the list entry.
        return {QJsonObject{{"print_data", member(11, "Zafir", "Ahmed Qandil Noor", 5, groups, "2026-05-31")},
                            {"photo", "photos/first.jpg"}, {"card_number", "4100000011"}},
                QJsonObject{{"print_data", member(12, "Yara", "Salem Hadid", 3)},
                            {"photo", QDir(folder).absoluteFilePath("second.jpg")}, {"card_number", "4100000012"}},
                QJsonObject{{"print_data", member(13, "Omar", "Kamal", 12)},
                            {"photo", "../third.png"}, {"card_number", "4100000013"}}};
    }

    // The list file of a batch, beside the first card's photo folder.
    QString listFile(const QString &name, const QByteArray &content)
    {
        // Call threeCards() with the same name first, because it creates the lists folder that
        // this file goes into. The list has to lie there for "photos/first.jpg" and "../third.png"
        // to lead to the photos.
        return file(name + "/lists/cards.json", content);
    }

    Result tool(const QStringList &arguments) { return run(QStringLiteral(TESSEL_CARD_TOOL_PATH), arguments); }

    // The "-" sends the text to standard output instead of a file. simplified() turns line breaks
    // and runs of spaces into single spaces, so an expected card text can be written as one line.
    QString text(const QString &pdf) { return run("pdftotext", {pdf, "-"}).out.simplified(); }

private Q_SLOTS:
    // Qt Test calls this before the other tests and skips them all if it fails, so none of them
    // runs without a folder to write to.
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void rendersACard_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("expectedText");
        // An empty scan means that no barcode may be found on the card.
        QTest::addColumn<QString>("expectedScan");
        QTest::addColumn<QString>("pageSize");

        QTest::newRow("defaults: last name word, layout's barcode off")
            << QStringList{} << "Zafir Noor ID:Main-Men-Gold-05 Valid till : 05 / 2026" << "" << "243.354 x 153.014";
        QTest::newRow("barcode and chosen names")
            << QStringList{"--barcode", "--names", "Ahmed Qandil"}
            << "Zafir Ahmed Qandil ID:Main-Men-Gold-05 Valid till : 05 / 2026" << "CODE-128:1234567890"
            << "243.354 x 153.014";
        // With three of the four parts switched off, only the category is left, and no stray
        // hyphen stays around it.
        QTest::newRow("components off") << QStringList{"--no-default", "--no-membership", "--no-power"}
                                        << "Zafir Noor ID:Men Valid till : 05 / 2026" << "" << "243.354 x 153.014";
        // An empty --names is a choice in itself: it prints the first name alone instead of
        // falling back to the last word of the second name. With no parts left, the "ID:" text
        // goes too.
        QTest::newRow("no components, no names") << QStringList{"--no-default", "--no-category", "--no-membership", "--no-power", "--names", ""}
                                                 << "Zafir Valid till : 05 / 2026" << "" << "243.354 x 153.014";
        // LAYOUT is replaced by a real path in the test. The page size follows from the 10 x 6 cm
        // of that layout: 10 / 2.54 x 72 = 283.465 points and 6 / 2.54 x 72 = 170.079 points.
        QTest::newRow("layout with barcode on and another size")
            << QStringList{"--layout", "LAYOUT"} << "Zafir Noor ID:Main-Men-Gold-05 Valid till : 05 / 2026"
            << "CODE-128:1234567890" << "283.465 x 170.079";
        // The command line wins over the layout file, which has showBarcode set to true.
        QTest::newRow("layout's barcode switched off") << QStringList{"--layout", "LAYOUT", "--no-barcode"}
                                                       << "Zafir Noor ID:Main-Men-Gold-05 Valid till : 05 / 2026" << ""
                                                       << "283.465 x 170.079";
        // The expected text is what pdftotext extracts from the page, with the power ahead of the
        // Arabic names. It is not the order in which the number is composed, where the default
        // group comes first.
        QTest::newRow("arabic card") << QStringList{"--language", "ar", "--no-category"}
                                     << "Zafir Noor ID:05-ذهبي-رئيسي Valid till : 05 / 2026" << "" << "243.354 x 153.014";
    }

    void rendersACard()
    {
        QFETCH(QStringList, options);
        QFETCH(QString, expectedText);
        QFETCH(QString, expectedScan);
        QFETCH(QString, pageSize);
        const QString layout = file("layout.json", R"({"widthCm": 10, "heightCm": 6, "showBarcode": true})");
        options.replaceInStrings(QRegularExpression("^LAYOUT$"), layout);
        const QString out = m_dir.filePath(QStringLiteral("card-%1.pdf").arg(QTest::currentDataTag()).replace(' ', '_'));

        const Result result = tool(QStringList{"--print-data", file("data.json", kPrintData), "--photo", photo(),
                                               "--card-number", "1234567890", "-o", out}
                                   + options);
        QVERIFY2(result.exitCode == 0, qPrintable(result.err));
        QVERIFY2(result.err.isEmpty(), qPrintable(result.err));
        // pdftotext puts the right-to-left run in reading order; compare without bidi marks.
        QString actual = text(out);
        actual.remove(QRegularExpression("[\\x{200E}\\x{200F}\\x{202A}-\\x{202E}]"));
        QCOMPARE(actual, expectedText);
        QVERIFY(run("pdfinfo", {out}).out.contains("Page size:      " + pageSize + " pts")
                || run("pdfinfo", {out}).out.contains(pageSize));
        QCOMPARE(scannedPdfBarcode(out, out + "-scan"), expectedScan);
    }

    // The card's fonts are its own: the tool never reads the system's font configuration (which
    // takes longer than the card). A broken one, that any reader of it would complain about,
    // leaves the run silent and the card whole.
    void systemFontConfigurationIsNeverRead()
    {
        const QStringList arguments{"--print-data", file("data.json", kPrintData), "--photo", photo(), "--card-number",
                                    "1234567890", "-o", m_dir.filePath(QStringLiteral("card-broken-fonts-conf.pdf"))};
        const QString brokenConfiguration = file("fonts.conf", "this is no fontconfig file");
        // Only for the tool's run: this test process reads fonts too.
        const QByteArray before = qgetenv("FONTCONFIG_FILE");
        qputenv("FONTCONFIG_FILE", QFile::encodeName(brokenConfiguration));
        const Result result = tool(arguments);
        if (before.isNull())
            qunsetenv("FONTCONFIG_FILE");
        else
            qputenv("FONTCONFIG_FILE", before);

        QVERIFY2(result.exitCode == 0, qPrintable(result.err));
        QVERIFY2(result.err.isEmpty(), qPrintable(result.err));
        QCOMPARE(text(arguments.constLast()), QStringLiteral("Zafir Noor ID:Main-Men-Gold-05 Valid till : 05 / 2026"));
    }

    // The tool draws cards and nothing else: of Qt it loads the core alone, no windows, widgets,
    // network or PDF reader, and not Qt Gui either (its pictures go through cairo).
    void loadsNoQtButTheCore()
    {
        const Result linked = run("ldd", {QStringLiteral(TESSEL_CARD_TOOL_PATH)});
        QCOMPARE(linked.exitCode, 0);
        QVERIFY2(linked.out.contains("libQt6Core.so"), qPrintable(linked.out));
        QStringList others;
        for (const QString &line : linked.out.split('\n')) {
            const QString library = line.trimmed().section(' ', 0, 0);
            if (library.startsWith("libQt6") && !library.startsWith("libQt6Core."))
                others << library;
        }
        QVERIFY2(others.isEmpty(), qPrintable(others.join(", ")));
    }

    void badInputWritesNothing_data()
    {
        QTest::addColumn<QString>("case_");
        // The needle is a piece of the expected message that points at the cause, so a run that
        // fails for some other reason does not pass the row.
        QTest::addColumn<QString>("needle");
        QTest::newRow("missing print data") << "missing-data" << "data-missing.json";
        QTest::newRow("print data not json") << "bad-json" << "JSON";
        QTest::newRow("print data wrong kind") << "wrong-kind" << "power";
        QTest::newRow("photo is no image") << "not-image" << "صورة";
        QTest::newRow("missing photo") << "missing-photo" << "photo-missing.jpg";
        QTest::newRow("layout not json") << "bad-layout" << "JSON";
        QTest::newRow("layout wrong kind") << "layout-kind" << "dpi";
        QTest::newRow("number Code 128 cannot carry") << "bad-number" << "Code 128";
        QTest::newRow("unknown language") << "bad-language" << "fr";
        QTest::newRow("no output given") << "no-output" << "-o";
        QTest::newRow("photo cut in half") << "cut-photo" << "غير مكتملة";
        QTest::newRow("photo claiming 30000 px") << "huge-photo" << "12000";
        QTest::newRow("photo over 32 MiB") << "big-photo" << "32";
        // /dev/zero never ends and reports a size of 0, so a check of the file size beforehand
        // cannot catch it. The limit has to hold while the data is being read, here and in the
        // next row.
        QTest::newRow("photo read from a device") << "device-photo" << "32";
        QTest::newRow("print data read from a device") << "device-data" << "32";
        QTest::newRow("layout font size 0") << "layout-range" << "حجم خط الاسم";
        QTest::newRow("layout card 1e-300 cm wide") << "layout-width" << "عرض الكرت";
    }

    void badInputWritesNothing()
    {
        QFETCH(QString, case_);
        QFETCH(QString, needle);
        // The test starts from input that is good throughout, and the branches below spoil one
        // thing each. The refusal can then be put down to that one thing.
        QString data = file("data.json", kPrintData);
        QString photoPath = photo();
        QString number = "1234567890";
        // The barcode is switched on because the default layout leaves it off, and the
        // "bad-number" row needs the number to be encoded for its refusal.
        QStringList extra{"--barcode"};
        if (case_ == "missing-data")
            data = m_dir.filePath("data-missing.json");
        else if (case_ == "bad-json")
            data = file("bad.json", "{\"f_name\": ");
        else if (case_ == "wrong-kind")
            data = file("kind.json", R"({"f_name": "Zafir", "power": "5"})");
        else if (case_ == "not-image")
            photoPath = file("photo.txt", "no image here");
        else if (case_ == "missing-photo")
            photoPath = m_dir.filePath("photo-missing.jpg");
        else if (case_ == "bad-layout")
            extra << "--layout" << file("bad-layout.json", "widthCm=9");
        else if (case_ == "layout-kind")
            extra << "--layout" << file("kind-layout.json", R"({"dpi": 600.5})");
        else if (case_ == "bad-number")
            number = QStringLiteral("١٢٣٤");
        else if (case_ == "bad-language")
            extra << "--language" << "fr";
        else if (case_ == "cut-photo")
            photoPath = QStringLiteral(TESSEL_FIXTURES_DIR "/photos/cut-in-half.jpg");
        else if (case_ == "huge-photo")
            photoPath = QStringLiteral(TESSEL_FIXTURES_DIR "/photos/claims-30000px.jpg");
        else if (case_ == "big-photo") {
            // A good JPEG followed by 33 MiB of nothing (a sparse file: no disk space used).
            photoPath = photo();
            QFile big(photoPath);
            // ReadWrite keeps the JPEG data that is already there, where WriteOnly would empty the
            // file. The new size is 34,603,008 bytes in total, just above 32 MiB, which is
            // 33,554,432.
            QVERIFY(big.open(QIODevice::ReadWrite) && big.resize(33 * 1024 * 1024));
        } else if (case_ == "device-photo")
            photoPath = "/dev/zero";
        else if (case_ == "device-data")
            data = "/dev/zero";
        else if (case_ == "layout-range")
            extra << "--layout" << file("range-layout.json", R"({"nameFontSize": 0})");
        else if (case_ == "layout-width")
            extra << "--layout" << file("width-layout.json", R"({"widthCm": 1e-300})");

        // An earlier card at the target stays as it was; a fresh target is not created.
        const QString existing = file("existing.pdf", "earlier card");
        const QString fresh = m_dir.filePath("fresh-" + case_ + ".pdf");
        // The same bad input runs twice, once onto an existing file and once onto a new name. For
        // "no-output" the -o option is left out, so both runs are the same and neither target may
        // be touched.
        for (const QString &out : {existing, fresh}) {
            QStringList arguments{"--print-data", data, "--photo", photoPath, "--card-number", number};
            if (case_ != "no-output")
                arguments << "-o" << out;
            const Result result = tool(arguments + extra);
            // Any non-zero code will do here, because the table mixes wrong usage with bad file
            // content. The tests that expect exactly 1 or 2 tell these apart.
            QVERIFY2(result.exitCode != 0, qPrintable(result.err));
            QVERIFY2(result.err.contains(needle), qPrintable(result.err));
        }
        QFile kept(existing);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), QByteArray("earlier card"));
        QVERIFY(!QFile::exists(fresh));
        // No temporary file is left behind either.
        QCOMPARE(QDir(m_dir.path()).entryList({"*.pdf*"}, QDir::Files).filter(case_).size(), 0);
    }

    // What another desk's layout file or an office's photo may really be: refused with exit
    // status 1, the Arabic reason and no card, before any page or picture is made from it.
    void refusesLayoutsAndPhotosNoEditorOrCameraMakes_data()
    {
        // An empty text cannot be confused with a layout under test, as each layout row holds at
        // least a JSON object.
        QTest::addColumn<QString>("layout"); // content of --layout; empty: none given
        QTest::addColumn<QString>("photoKind"); // "bomb": a PNG declaring 12000 x 12000
        QTest::addColumn<QString>("reason");

        // At this size the picture would be 60 / 2.54 x 1200, or about 28,346 pixels a side. The
        // expected reason names the width and its allowed range, which is a check on the layout's
        // own values.
        QTest::newRow("a 60 x 60 cm card at 1200 dpi") << R"({"widthCm":60,"heightCm":60,"dpi":1200,"showBarcode":true})"
                                                       << "" << "عرض الكرت (widthCm) هي 60 سم، وهي خارج المدى المسموح 5.0 - 15.0 سم";
        QTest::newRow("the name far to the left") << R"({"nameLeftCm": -1e30})" << ""
                                                  << "مسافة الاسم من اليسار (nameLeftCm) هي -1e+30 سم";
        QTest::newRow("the name far to the right") << R"({"nameLeftCm": 100000})" << ""
                                                   << "مسافة الاسم من اليسار (nameLeftCm) هي 100000 سم";
        // Neither value is wrong alone: 5 cm is the smallest width allowed, and 5 cm from the left
        // is a fine place on a wider card. Together they start the name exactly at the right edge,
        // so the two have to be checked against each other.
        QTest::newRow("the name beyond a 5 cm card") << R"({"widthCm": 5, "nameLeftCm": 5})" << ""
                                                     << "الاسم يقع كله خارج الكرت";
        QTest::newRow("a decompression bomb as the photo") << "" << "bomb" << "12000 × 12000 بكسل";
    }

    void refusesLayoutsAndPhotosNoEditorOrCameraMakes()
    {
        QFETCH(QString, layout);
        QFETCH(QString, photoKind);
        QFETCH(QString, reason);
        QStringList arguments{"--print-data", file("data.json", kPrintData), "--card-number", "1234567890", "--barcode"};
        if (!layout.isEmpty())
            arguments << "--layout" << file("desk.json", layout.toUtf8());
        if (photoKind == "bomb") {
            // A header declaring 12000 x 12000 (144 megapixels, 576 MB decoded), a few bytes of data.
            arguments << "--photo" << file("bomb.png", pngDeclaring(12000, 12000, QByteArray(64, 'x')));
        } else {
            arguments << "--photo" << photo();
        }
        const QString out = m_dir.filePath(QStringLiteral("refused.pdf"));
        QFile::remove(out);
        const Result result = tool(arguments + QStringList{"-o", out});
        QCOMPARE(result.exitCode, 1);
        QVERIFY2(result.err.contains(reason), qPrintable(result.err));
        QVERIFY(!QFile::exists(out));
    }

    void batchDrawsAPagePerCardInListOrder_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("pageSize");
        QTest::addColumn<QStringList>("pageTexts");

        // Each member's name parts are his own first selection: the last word of his second name.
        QTest::newRow("barcode on, every component")
            << QStringList{"--barcode"} << "243.354 x 153.014"
            << QStringList{"Zafir Noor ID:Main-Men-05 Valid till : 05 / 2026", "Yara Hadid ID:03", "Omar Kamal ID:12"};
        // Without the power the second and third members have no part left for the number, and
        // "ID:" disappears from their pages. The first page keeps its two groups.
        QTest::newRow("layout's size and barcode, arabic, power left out")
            << QStringList{"--layout", "LAYOUT", "--language", "ar", "--no-power"} << "283.465 x 170.079"
            << QStringList{"Zafir Noor ID:رجال-رئيسي Valid till : 05 / 2026", "Yara Hadid", "Omar Kamal"};
    }

    void batchDrawsAPagePerCardInListOrder()
    {
        QFETCH(QStringList, options);
        QFETCH(QString, pageSize);
        QFETCH(QStringList, pageTexts);
        const QString name = QStringLiteral("batch-%1").arg(QTest::currentDataTag()).replace(' ', '_');
        const QString list = listFile(name, QJsonDocument(threeCards(name)).toJson());
        options.replaceInStrings(QRegularExpression("^LAYOUT$"),
                                 file(name + "/layout.json", R"({"widthCm": 10, "heightCm": 6, "showBarcode": true})"));
        const QString out = m_dir.filePath(name + "/cards.pdf");

        const Result result = tool(QStringList{"--batch", list, "-o", out} + options);
        QVERIFY2(result.exitCode == 0, qPrintable(result.err));
        QVERIFY2(result.err.isEmpty(), qPrintable(result.err));

        const QString info = run("pdfinfo", {"-f", "1", "-l", "99", out}).out;
        QVERIFY2(info.contains(QRegularExpression("^Pages: +3$", QRegularExpression::MultilineOption)), qPrintable(info));
        QCOMPARE(info.count(QRegularExpression("^Page +\\d+ size:", QRegularExpression::MultilineOption)), 3);
        QCOMPARE(info.count(QRegularExpression("^Page +\\d+ size: +" + QRegularExpression::escape(pageSize) + " pts$",
                                               QRegularExpression::MultilineOption)),
                 3);
        const QStringList numbers{"4100000011", "4100000012", "4100000013"};
        for (int page = 1; page <= 3; ++page) {
            QString text = run("pdftotext", {"-f", QString::number(page), "-l", QString::number(page), out, "-"}).out.simplified();
            text.remove(QRegularExpression("[\\x{200E}\\x{200F}\\x{202A}-\\x{202E}]"));
            QCOMPARE(text, pageTexts.at(page - 1));
            QCOMPARE(scannedPdfBarcode(out, QStringLiteral("%1-page-%2").arg(out).arg(page), page),
                     "CODE-128:" + numbers.at(page - 1));
        }
    }

    void batchVerbosePrintsALinePerCard()
    {
        const QString list = listFile("verbose", QJsonDocument(threeCards("verbose")).toJson());
        const Result result = tool({"--batch", list, "--barcode", "--verbose", "-o", m_dir.filePath("verbose/cards.pdf")});
        QVERIFY2(result.exitCode == 0, qPrintable(result.err));
        const QStringList lines = result.err.split('\n', Qt::SkipEmptyParts);
        // Three lines in all: besides one per card, --verbose may add no heading or summary on
        // standard error.
        QCOMPARE(lines.size(), 3);
        for (int i = 0; i < 3; ++i) {
            // Positions in the messages count from 1. For i = 0 the line must hold card 1 of 3,
            // member 11 and number 4100000011.
            QVERIFY2(lines.at(i).contains(QStringLiteral("البطاقة %1 من 3").arg(i + 1)), qPrintable(lines.at(i)));
            QVERIFY2(lines.at(i).contains(QStringLiteral("العضو رقم %1").arg(11 + i)), qPrintable(lines.at(i)));
            QVERIFY2(lines.at(i).contains(QStringLiteral("410000001%1").arg(1 + i)), qPrintable(lines.at(i)));
        }
    }

    void batchRefusesABadListWhole_data()
    {
        QTest::addColumn<QString>("case_");
        QTest::addColumn<QString>("entry"); // how the message points at the bad entry; empty: the list itself
        QTest::addColumn<QString>("needle");

        // The first five rows concern the list as a whole, so they leave the entry empty. The test
        // then expects the path of the list in the message and no entry number.
        QTest::newRow("list not JSON") << "not-json" << "" << "JSON";
        QTest::newRow("list not an array") << "object" << "" << "مصفوفة";
        QTest::newRow("empty list") << "empty" << "" << "فارغ";
        QTest::newRow("more cards than a run takes") << "too-many" << "" << "1000";
        QTest::newRow("list over 32 MiB") << "big-list" << "" << "32";
        // The colon right after the number shows that no member is named: without a usable
        // "print_data" object there is no member number or name to give.
        QTest::newRow("entry not an object") << "entry-number" << "البند 2:" << "كائن";
        QTest::newRow("print data missing") << "no-print-data" << "البند 2:" << "\"print_data\" مفقود";
        QTest::newRow("print data a string") << "print-data-string" << "البند 2:" << "print_data";
        QTest::newRow("photo a number") << "photo-number" << labelOfSecond() << "\"photo\" يجب أن يكون نصًا";
        QTest::newRow("photo empty") << "photo-empty" << labelOfSecond() << "\"photo\" فارغ";
        QTest::newRow("card number missing") << "no-number" << labelOfSecond() << "\"card_number\" مفقود";
        QTest::newRow("card number a JSON number") << "number-number" << labelOfSecond() << "card_number";
        // The power is a text here, so the print data as a whole does not parse. The message must
        // still name the member, whose own fields are good.
        QTest::newRow("print data of a wrong kind, member still named") << "power-string" << labelOfSecond() << "power";
        QTest::newRow("photo file missing") << "photo-missing" << labelOfSecond() << "missing.jpg";
        QTest::newRow("photo no image") << "photo-text" << labelOfSecond() << "ليس صورة صالحة";
        QTest::newRow("photo cut in half") << "photo-cut" << labelOfSecond() << "غير مكتملة";
        QTest::newRow("photo over 32 MiB") << "photo-big" << labelOfSecond() << "32";
        QTest::newRow("masked card number") << "number-masked" << labelOfSecond() << "Code 128";
        QTest::newRow("empty card number") << "number-empty" << labelOfSecond() << "لا يوجد رقم بطاقة";
        // Whole in its structure, so only drawing it shows the damage: the last card is named.
        QTest::newRow("photo whose data stops early, end marker put back")
            << "photo-sealed" << "البند 3 (العضو رقم 13، Omar Kamal)" << "premature end";
        // The second entry has a wrong power and the third a missing photo. The message has to
        // name the second, so the result must follow the order of the list and not the kind of
        // check that fails.
        QTest::newRow("two bad entries: the first is named") << "two-bad" << labelOfSecond() << "power";
    }

    void batchRefusesABadListWhole()
    {
        QFETCH(QString, case_);
        QFETCH(QString, entry);
        QFETCH(QString, needle);
        const QString name = "bad-" + case_;
        QJsonArray cards = threeCards(name);
        // These are copies, as QJsonArray and QJsonObject are values. A change to them has no
        // effect until it is put back into cards further down.
        QJsonObject second = cards.at(1).toObject();
        QJsonObject secondData = second.value("print_data").toObject();
        QByteArray content;
        if (case_ == "entry-number")
            cards.replace(1, 5);
        else if (case_ == "no-print-data")
            second.remove("print_data");
        else if (case_ == "print-data-string")
            second.insert("print_data", "{}");
        else if (case_ == "photo-number")
            second.insert("photo", 7);
        else if (case_ == "photo-empty")
            second.insert("photo", "");
        else if (case_ == "no-number")
            second.remove("card_number");
        else if (case_ == "number-number")
            second.insert("card_number", qint64{4100000012});
        else if (case_ == "power-string" || case_ == "two-bad")
            secondData.insert("power", "3");
        else if (case_ == "photo-missing")
            second.insert("photo", "photos/missing.jpg");
        else if (case_ == "photo-text")
            second.insert("photo", file(name + "/photo.txt", "no image here"));
        else if (case_ == "photo-cut")
            second.insert("photo", TESSEL_FIXTURES_DIR "/photos/cut-in-half.jpg");
        else if (case_ == "photo-big") {
            // A good JPEG followed by 33 MiB of nothing (a sparse file: no disk space used).
            QFile big(second.value("photo").toString());
            // The second photo is the one given by an absolute path, so the test can open it
            // straight from the list entry. A relative path would be looked up from the test's own
            // working folder.
            QVERIFY(big.open(QIODevice::ReadWrite) && big.resize(33 * 1024 * 1024));
        } else if (case_ == "number-masked")
            second.insert("card_number", "4100****12");
        else if (case_ == "number-empty")
            second.insert("card_number", "");
        else if (case_ == "photo-sealed") {
            QFile cut(TESSEL_FIXTURES_DIR "/photos/cut-in-half.jpg");
            QVERIFY(cut.open(QIODevice::ReadOnly));
            QJsonObject third = cards.at(2).toObject();
            // FF D9 is the JPEG end marker. The half file without it serves the "photo-cut" row,
            // where the photo is reported as incomplete; with it the file ends like a whole one.
            // The result goes into the third entry, so the label expected in this row is that of
            // Omar Kamal.
            third.insert("photo", file(name + "/sealed.jpg", cut.readAll() + "\xFF\xD9"));
            cards.replace(2, third);
        }
        if (case_ == "two-bad") {
            QJsonObject third = cards.at(2).toObject();
            third.insert("photo", "photos/missing.jpg");
            cards.replace(2, third);
        }
        // For "entry-number" the second entry is already the number 5, and putting the object back
        // would undo that.
        if (case_ != "entry-number") {
            // The print data is put back only where it was changed. Doing it in each case would
            // restore the key that "no-print-data" removed and overwrite the text set by
            // "print-data-string".
            if (case_ == "power-string" || case_ == "two-bad")
                second.insert("print_data", secondData);
            cards.replace(1, second);
        }
        // The branches after this replace the text for the cases that concern the list as a whole.
        // "big-list" is different: it keeps this good list and stretches the written file.
        content = QJsonDocument(cards).toJson();
        if (case_ == "not-json")
            content = "[{\"print_data\": ";
        else if (case_ == "object")
            content = QJsonDocument(cards.at(0).toObject()).toJson();
        else if (case_ == "empty")
            content = "[]";
        else if (case_ == "too-many") {
            QJsonArray many;
            // One entry over the limit of 1000 that the message names. The entries are copies of a
            // good one, so the count is the only thing wrong with the list.
            for (int i = 0; i < 1001; ++i)
                many.append(cards.at(0));
            content = QJsonDocument(many).toJson();
        }
        const QString list = listFile(name, content);
        if (case_ == "big-list") {
            QFile big(list);
            QVERIFY(big.open(QIODevice::ReadWrite) && big.resize(33 * 1024 * 1024));
        }

        // An earlier document at the target stays as it was; a fresh target is not created.
        const QString existing = file(name + "/existing.pdf", "earlier cards");
        const QString fresh = m_dir.filePath(name + "/fresh.pdf");
        for (const QString &out : {existing, fresh}) {
            const Result result = tool({"--batch", list, "--barcode", "-o", out});
            // Exactly 1 is expected: the command line itself is right and the content is bad.
            // Wrong usage ends with 2, as batchRefusesOptionsOfOneCard() checks.
            QVERIFY2(result.exitCode == 1, qPrintable(result.err));
            QVERIFY2(result.err.contains(needle), qPrintable(result.err));
            // One message, pointing at the entry (or the list) and at no other.
            QCOMPARE(result.err.count('\n'), 1);
            if (entry.isEmpty()) {
                // A message about the list as a whole gives its path, since there is no entry to
                // point at, and must not contain the word for an entry.
                QVERIFY2(result.err.contains(list), qPrintable(result.err));
                QVERIFY2(!result.err.contains("البند"), qPrintable(result.err));
            } else {
                QVERIFY2(result.err.contains(entry), qPrintable(result.err));
            }
            // The first entry is good in each case that names an entry, so it may not be blamed.
            // The third may be named only in the "photo-sealed" row, whose expected label starts
            // with it.
            QVERIFY2(!result.err.contains("البند 1") && (entry.startsWith("البند 3") || !result.err.contains("البند 3")),
                     qPrintable(result.err));
        }
        QFile kept(existing);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), QByteArray("earlier cards"));
        QVERIFY(!QFile::exists(fresh));
        // No temporary file is left behind either.
        QCOMPARE(QDir(m_dir.filePath(name)).entryList({"*.pdf*"}, QDir::Files), QStringList{"existing.pdf"});
    }

    // What the list brings for each card cannot also come from the command line; a usage error,
    // before anything is read.
    void batchRefusesOptionsOfOneCard_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("needle");
        QTest::newRow("print data") << QStringList{"--print-data", "data.json"} << "--print-data";
        QTest::newRow("photo") << QStringList{"--photo", "photo.jpg"} << "--photo";
        QTest::newRow("card number") << QStringList{"--card-number", "1234567890"} << "--card-number";
        QTest::newRow("names") << QStringList{"--names", "Noor"} << "--names";
        // This row has no extra option, and the test takes that as the sign to leave out -o as
        // well.
        QTest::newRow("no output") << QStringList{} << "-o";
    }

    void batchRefusesOptionsOfOneCard()
    {
        QFETCH(QStringList, options);
        QFETCH(QString, needle);
        const QString list = listFile("options", QJsonDocument(threeCards("options")).toJson());
        const QString out = m_dir.filePath("options/cards.pdf");
        QStringList arguments{"--batch", list};
        // With an option under test -o is given too, so the option is the only thing wrong with
        // the command line.
        if (!options.isEmpty())
            arguments << options << "-o" << out;
        const Result result = tool(arguments);
        // 2 stands for wrong usage here, in contrast to the 1 for bad content. The files named in
        // the options, such as data.json, are not created, so the message must be about the option
        // and not about a missing file.
        QCOMPARE(result.exitCode, 2);
        QVERIFY2(result.err.contains(needle), qPrintable(result.err));
        QVERIFY(!QFile::exists(out));
    }

    void targetThatIsNoFileIsLeftAlone_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("named pipe") << "fifo";
        QTest::newRow("link to a named pipe") << "link";
        QTest::newRow("folder") << "folder";
    }

    void targetThatIsNoFileIsLeftAlone()
    {
        QFETCH(QString, kind);
        // The pipe has the row's kind in its name because mkfifo() fails if the name is already
        // taken, and the folder is shared by the rows.
        const QString pipe = m_dir.filePath("pipe-" + kind);
        QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
        QString target = pipe;
        if (kind == "link") {
            target = m_dir.filePath("link-to-pipe");
            // The link leads to the pipe made above. The tool must see through the link to find
            // that the target is no regular file, and must leave both in place.
            QVERIFY(QFile::link(pipe, target));
        } else if (kind == "folder") {
            target = m_dir.filePath("folder");
            QVERIFY(QDir().mkpath(target));
        }

        // The input is good, so the target is the only reason to refuse. Opening a pipe for
        // writing waits until something reads from it, and nothing does here, so a tool that
        // opened the target before looking at its kind could hang instead of giving the message.
        const Result result = tool({"--print-data", file("data.json", kPrintData), "--photo", photo(), "--card-number",
                                    "1234567890", "-o", target});
        QVERIFY(result.exitCode != 0);
        QVERIFY2(result.err.contains("ليس ملفًا عاديًا"), qPrintable(result.err));
        // The pipe is still a pipe (a device node, for root, would still be the device).
        struct stat info{};
        // lstat() looks at the name itself and does not follow links, so a regular file or a link
        // put in the pipe's place would be noticed.
        QCOMPARE(::lstat(QFile::encodeName(pipe).constData(), &info), 0);
        QVERIFY(S_ISFIFO(info.st_mode));
        if (kind == "link")
            QVERIFY(QFileInfo(target).isSymLink());
        if (kind == "folder")
            QVERIFY(QFileInfo(target).isDir());
    }
};

// The macro starts a QCoreApplication, so no display is needed for these tests. The .moc file has
// to be included after it or anywhere below the class, because a Q_OBJECT class in a .cpp file
// gets its generated code from there.
QTEST_GUILESS_MAIN(TestCardTool)
#include "test_card_tool.moc"
