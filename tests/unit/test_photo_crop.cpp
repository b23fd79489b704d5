#include "controllers/pick_image.h"
#include "framework/toast_center.h"
#include "support/image_bytes.h"

#include <QImageReader>
#include <QPainter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include <sys/stat.h>

namespace {

const QColor kRed(220, 30, 30);
const QColor kGreen(30, 180, 60);
const QColor kBlue(30, 60, 220);
const QColor kYellow(240, 220, 20);
const QColor kWhite(Qt::white);

// A point of the rendered square, in fractions of its side, and the colour expected there.
struct Probe
{
    QPointF at;
    QColor colour;
};

// Four quadrants of different colours around the picture's centre, so that every quarter turn
// and every mirror shows in the corners.
QImage quadrants(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    const int cx = width / 2;
    const int cy = height / 2;
    painter.fillRect(0, 0, cx, cy, kRed);
    painter.fillRect(cx, 0, width - cx, cy, kGreen);
    painter.fillRect(0, cy, cx, height - cy, kBlue);
    painter.fillRect(cx, cy, width - cx, height - cy, kYellow);
    return image;
}

bool near(const QColor &a, const QColor &b)
{
    return std::abs(a.red() - b.red()) <= 12 && std::abs(a.green() - b.green()) <= 12
        && std::abs(a.blue() - b.blue()) <= 12;
}

QString name(const QColor &colour)
{
    if (near(colour, kRed))
        return QStringLiteral("red");
    if (near(colour, kGreen))
        return QStringLiteral("green");
    if (near(colour, kBlue))
        return QStringLiteral("blue");
    if (near(colour, kYellow))
        return QStringLiteral("yellow");
    if (near(colour, kWhite))
        return QStringLiteral("white");
    return colour.name();
}

QList<Probe> corners(const QColor &topLeft, const QColor &topRight, const QColor &bottomLeft, const QColor &bottomRight)
{
    return {{{0.25, 0.25}, topLeft}, {{0.75, 0.25}, topRight}, {{0.25, 0.75}, bottomLeft}, {{0.75, 0.75}, bottomRight}};
}

// A PNG whose header declares a picture of `width` x `height` but whose pixel data is a few
// meaningless bytes: refusing it by its size must not need its pixels, and a reader that went on
// decoding would report a damaged file instead.
QByteArray pngHeaderOnly(quint32 width, quint32 height)
{
    return pngDeclaring(width, height, "not pixels");
}

} // namespace

Q_DECLARE_METATYPE(Probe)
Q_DECLARE_METATYPE(QList<Probe>)

class TestPhotoCrop : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();

    void rendersWhatTheViewShows_data();
    void rendersWhatTheViewShows();
    void approvalHandsOverOnce();
    void approvalWithoutPictureHandsNothingOver();
    void closingDuringApprovalHandsNothingOver();
    void refusesFilesThatAreNoUsablePhoto_data();
    void refusesFilesThatAreNoUsablePhoto();
    void secondPictureReplacesTheFirst();
    void cancelledPickAndCameraChangeNothing();
    void squareIsAtMost1024_data();
    void squareIsAtMost1024();
    void viewShowsThePictureDecodedOnce();
    void namedPipeIsRefusedWithoutWaiting();
    void decompressionBombIsRefusedFromItsHeader();
    void refusedHandOverKeepsTheCrop();

private:
    QString write(const QString &fileName, const QByteArray &bytes);
    QByteArray approveAndWait(PickImage &picker);

    QTemporaryDir m_dir;
    QString m_landscape;
    QString m_portrait;
    // The picker's own toasts, apart from the window's.
    ToastCenter m_toasts{nullptr};
};

void TestPhotoCrop::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_landscape = write(QStringLiteral("landscape.png"), encoded(quadrants(400, 300), "png"));
    m_portrait = write(QStringLiteral("portrait.png"), encoded(quadrants(300, 400), "png"));
}

QString TestPhotoCrop::write(const QString &fileName, const QByteArray &bytes)
{
    const QString path = m_dir.filePath(fileName);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write a test file");
    return path;
}

QByteArray TestPhotoCrop::approveAndWait(PickImage &picker)
{
    QSignalSpy cropped(&picker, &PickImage::cropped);
    picker.approve();
    // A small crop may be handed over before approve() returns.
    if (cropped.isEmpty() && !cropped.wait(20000))
        return {};
    return cropped.first().first().toByteArray();
}

void TestPhotoCrop::rendersWhatTheViewShows_data()
{
    QTest::addColumn<bool>("portrait");
    // R, L: quarter turn right or left; +, -: zoom in or out by a toolbar step; 0: reset;
    // "d x y": a drag of x, y pixels in a view whose frame is 300 px wide.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<int>("side");
    QTest::addColumn<QList<Probe>>("probes");

    const auto upright = corners(kRed, kGreen, kBlue, kYellow);
    QTest::newRow("as picked: the shorter side") << false << QStringList{} << 300 << upright;
    QTest::newRow("portrait as picked") << true << QStringList{} << 300 << upright;
    QTest::newRow("quarter turn right") << false << QStringList{"R"} << 300 << corners(kBlue, kRed, kYellow, kGreen);
    QTest::newRow("quarter turn left") << false << QStringList{"L"} << 300 << corners(kGreen, kYellow, kRed, kBlue);
    QTest::newRow("half turn") << false << QStringList{"R", "R"} << 300 << corners(kYellow, kBlue, kGreen, kRed);
    QTest::newRow("portrait turned right") << true << QStringList{"R"} << 300 << corners(kBlue, kRed, kYellow, kGreen);
    QTest::newRow("four right turns are the start") << false << QStringList{"R", "R", "R", "R"} << 300 << upright;
    QTest::newRow("left then right is the start") << false << QStringList{"L", "R"} << 300 << upright;
    QTest::newRow("zoom in: fewer source pixels") << false << QStringList{"+"} << 254 << upright;
    // 1.18 x 0.85 = 1.003: one pixel less than at the start, not the start.
    QTest::newRow("zoom in then out") << false << QStringList{"+", "-"} << 299 << upright;
    QTest::newRow("zoom out: white above and below")
        << false << QStringList{"-"} << 353
        << (upright + QList<Probe>{{{0.5, 0.02}, kWhite}, {{0.5, 0.98}, kWhite}, {{0.02, 0.3}, kRed}});
    // At the start the probe sees the green half; the picture moved right shows red there.
    QTest::newRow("drag right") << false << QStringList{"d 50 0"} << 300
                                << QList<Probe>{{{0.58, 0.25}, kRed}, {{0.9, 0.25}, kGreen}, {{0.02, 0.5}, kBlue}};
    QTest::newRow("drag down past the edge") << false << QStringList{"d 0 60"} << 300
                                             << (upright + QList<Probe>{{{0.5, 0.1}, kWhite}});
    // The picture turns about its own centre, which the drag has moved.
    QTest::newRow("drag, then turn right")
        << false << QStringList{"d 50 0", "R"} << 300
        << QList<Probe>{{{0.05, 0.5}, kWhite}, {{0.5, 0.25}, kBlue}, {{0.9, 0.25}, kRed}, {{0.5, 0.9}, kYellow}};
    QTest::newRow("zoom about the frame's centre keeps the centre")
        << false << QStringList{"+", "+", "+"} << 183 << upright;
    QTest::newRow("reset undoes everything") << false << QStringList{"R", "+", "d 40 -20", "0"} << 300 << upright;
}

void TestPhotoCrop::rendersWhatTheViewShows()
{
    QFETCH(bool, portrait);
    QFETCH(QStringList, steps);
    QFETCH(int, side);
    QFETCH(QList<Probe>, probes);

    PickImage picker(m_toasts);
    QVERIFY(QCoro::waitFor(picker.load(QUrl::fromLocalFile(portrait ? m_portrait : m_landscape))));
    for (const QString &step : steps) {
        if (step == QLatin1String("R"))
            picker.rotateRight();
        else if (step == QLatin1String("L"))
            picker.rotateLeft();
        else if (step == QLatin1String("+"))
            picker.zoomIn();
        else if (step == QLatin1String("-"))
            picker.zoomOut();
        else if (step == QLatin1String("0"))
            picker.reset();
        else {
            const QStringList parts = step.split(u' ');
            picker.dragBy(parts.at(1).toDouble(), parts.at(2).toDouble(), 300);
        }
    }

    const QByteArray bytes = approveAndWait(picker);
    QVERIFY(bytes.startsWith(QByteArray("\x89PNG\r\n\x1a\n", 8)));
    const QImage square = QImage::fromData(bytes, "PNG");
    QCOMPARE(square.width(), side);
    QCOMPARE(square.height(), side);
    for (const Probe &probe : probes) {
        const QPoint at(int(probe.at.x() * side), int(probe.at.y() * side));
        const QColor seen = square.pixelColor(at);
        QVERIFY2(near(seen, probe.colour), qPrintable(QStringLiteral("at %1,%2: %3, expected %4")
                                                          .arg(at.x())
                                                          .arg(at.y())
                                                          .arg(name(seen), name(probe.colour))));
    }
    QImage shown = square;
    shown.save(QStringLiteral(TESSEL_ARTIFACTS_DIR "/photo_crop_%1.png")
                   .arg(QString::fromLatin1(QTest::currentDataTag()).replace(QRegularExpression(QStringLiteral("[^a-z0-9]+")), QStringLiteral("_"))));
}

void TestPhotoCrop::approvalHandsOverOnce()
{
    PickImage picker(m_toasts);
    QVERIFY(QCoro::waitFor(picker.load(QUrl::fromLocalFile(m_landscape))));
    QSignalSpy cropped(&picker, &PickImage::cropped);
    QSignalSpy uploading(&picker, &PickImage::isUploadingChanged);

    // A double click on the approve button.
    picker.approve();
    picker.approve();
    QTRY_VERIFY_WITH_TIMEOUT(!cropped.isEmpty(), 20000);
    QTest::qWait(200);
    QCOMPARE(cropped.count(), 1);

    // Back to the empty state, ready for another picture.
    QVERIFY(!picker.hasImage());
    QVERIFY(!picker.isUploading());
    QCOMPARE(uploading.count(), 2);
    picker.approve();
    QTest::qWait(100);
    QCOMPARE(cropped.count(), 1);
}

void TestPhotoCrop::approvalWithoutPictureHandsNothingOver()
{
    PickImage picker(m_toasts);
    QSignalSpy cropped(&picker, &PickImage::cropped);
    picker.approve();
    QTest::qWait(100);
    QCOMPARE(cropped.count(), 0);
    QVERIFY(!picker.isUploading());
}

void TestPhotoCrop::closingDuringApprovalHandsNothingOver()
{
    // Large enough that its crop cannot be rendered before approve() returns.
    const QString large = write(QStringLiteral("large.png"), encoded(quadrants(2400, 1800), "png"));
    PickImage picker(m_toasts);
    QVERIFY(QCoro::waitFor(picker.load(QUrl::fromLocalFile(large))));
    QSignalSpy cropped(&picker, &PickImage::cropped);
    picker.approve();
    QVERIFY(picker.isUploading());
    picker.close(); // the dialog is dismissed while the crop renders
    QTest::qWait(3000);
    QCOMPARE(cropped.count(), 0);
}

void TestPhotoCrop::refusesFilesThatAreNoUsablePhoto_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("logged"); // the start of the reason in the debug line

    const QByteArray png = encoded(quadrants(64, 48), "png");
    QTest::newRow("text under a photo's name") << "letter.jpg" << QByteArray("Dear member,\nthis is no photo.\n")
                                                << "not an image";
    QTest::newRow("cut-off PNG") << "cut.png" << png.left(png.size() / 2) << "damaged image";
    QTest::newRow("PNG with a broken header") << "broken.png" << QByteArray(png).replace(16, 8, QByteArray(8, '\xff'))
                                              << "damaged image";
    QTest::newRow("drawing, not a photo")
        << "drawing.png"
        << QByteArray("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\"><rect width=\"10\" "
                      "height=\"10\"/></svg>")
        << "not a";
    QTest::newRow("wider than 12000 px") << "wide.png" << encoded(quadrants(12001, 2), "png")
                                         << "image of 12001 x 2 px is larger";
    QTest::newRow("12000 x 12000: 144 megapixels") << "bomb.png" << pngHeaderOnly(12000, 12000)
                                                   << "image of 12000 x 12000 px is larger";
    QTest::newRow("a JPEG cut off, its end marker put back")
        << "cut.jpg" << [] {
               const QByteArray jpeg = encoded(quadrants(640, 480), "jpeg");
               return jpeg.left(jpeg.size() / 2) + QByteArray("\xFF\xD9");
           }() << "damaged image";
    QTest::newRow("huge, refused by its header alone") << "huge.png" << pngHeaderOnly(20000, 20000)
                                                       << "image of 20000 x 20000 px is larger";
}

void TestPhotoCrop::refusesFilesThatAreNoUsablePhoto()
{
    QFETCH(QString, fileName);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, logged);

    PickImage picker(m_toasts);
    QVERIFY(QCoro::waitFor(picker.load(QUrl::fromLocalFile(m_landscape))));
    picker.rotateRight();
    picker.zoomIn();
    const QPointF offset = picker.offset();

    QSignalSpy toasts(&m_toasts, &ToastCenter::toastRequested);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^PickImage error: ") + QRegularExpression::escape(logged)));
    QVERIFY(!QCoro::waitFor(picker.load(QUrl::fromLocalFile(write(fileName, bytes)))));

    // The picker stays as it was, with the admin's framing, and says why in red.
    QCOMPARE(picker.imageUrl(), QUrl::fromLocalFile(m_landscape));
    QCOMPARE(picker.imageSize(), QSize(400, 300));
    QCOMPARE(picker.rotation(), 90);
    QCOMPARE(picker.zoom(), PhotoCrop::kZoomInStep);
    QCOMPARE(picker.offset(), offset);
    QVERIFY(!picker.isLoadingImage());
    QCOMPARE(toasts.count(), 1);
    QCOMPARE(toasts.first().at(0).toString(), QStringLiteral("خطأ"));
    QCOMPARE(toasts.first().at(1).toString(), QStringLiteral("تعذر فتح الصورة"));
    QCOMPARE(toasts.first().at(2).value<ToastCenter::Kind>(), ToastCenter::Kind::Failure);
}

void TestPhotoCrop::secondPictureReplacesTheFirst()
{
    PickImage picker(m_toasts);
    QSignalSpy changed(&picker, &PickImage::imageChanged);
    QVERIFY(QCoro::waitFor(picker.load(QUrl::fromLocalFile(m_landscape))));
    picker.rotateLeft();
    picker.dragBy(30, 0, 300);

    // "تغيير الصورة": the new picture starts upright, unzoomed and centred.
    QVERIFY(QCoro::waitFor(picker.load(QUrl::fromLocalFile(m_portrait))));
    QCOMPARE(changed.count(), 2);
    QCOMPARE(picker.imageUrl(), QUrl::fromLocalFile(m_portrait));
    QCOMPARE(picker.imageSize(), QSize(300, 400));
    QCOMPARE(picker.rotation(), 0);
    QCOMPARE(picker.offset(), QPointF());
    const QImage square = QImage::fromData(approveAndWait(picker), "PNG");
    QCOMPARE(square.size(), QSize(300, 300));
    QVERIFY(near(square.pixelColor(75, 75), kRed));
}

void TestPhotoCrop::cancelledPickAndCameraChangeNothing()
{
    PickImage picker(m_toasts);
    QSignalSpy changed(&picker, &PickImage::imageChanged);
    QSignalSpy toasts(&m_toasts, &ToastCenter::toastRequested);
    QVERIFY(!QCoro::waitFor(picker.load(QUrl())));
    picker.pickFromCamera();
    QTest::qWait(50);
    QVERIFY(!picker.hasImage());
    QCOMPARE(changed.count(), 0);
    QCOMPARE(toasts.count(), 0);
    QCOMPARE(PickImage::nameFilters(),
             QStringList{QStringLiteral("Images (*.jpg *.jpeg *.png *.bmp *.webp *.gif *.tif *.tiff *.apng)")});
}

void TestPhotoCrop::squareIsAtMost1024_data()
{
    QTest::addColumn<int>("zoomSteps");
    QTest::addColumn<int>("side");

    // A phone photo, 3000 x 2250: its square is not rendered at 2250 px (a PNG of 10 MiB and
    // more) but at 1024; zoomed in far enough, at the source's own pixels again.
    QTest::newRow("as picked") << 0 << 1024;
    QTest::newRow("zoomed in three steps: 1369 source px") << 3 << 1024;
    QTest::newRow("zoomed in ten steps: 430 source px") << 10 << 430;
}

void TestPhotoCrop::squareIsAtMost1024()
{
    QFETCH(int, zoomSteps);
    QFETCH(int, side);
    static const QString large = write(QStringLiteral("phone.png"), encoded(quadrants(3000, 2250), "png"));
    PickImage picker(m_toasts);
    QVERIFY(QCoro::waitFor(picker.load(QUrl::fromLocalFile(large))));
    for (int i = 0; i < zoomSteps; ++i)
        picker.zoomIn();
    const QByteArray bytes = approveAndWait(picker);
    QVERIFY(bytes.startsWith(QByteArray("\x89PNG\r\n\x1a\n", 8)));
    const QImage square = QImage::fromData(bytes, "PNG");
    QCOMPARE(square.size(), QSize(side, side));
    for (const Probe &probe : corners(kRed, kGreen, kBlue, kYellow)) {
        const QColor seen = square.pixelColor(int(probe.at.x() * side), int(probe.at.y() * side));
        QVERIFY2(near(seen, probe.colour), qPrintable(name(seen)));
    }
}

void TestPhotoCrop::viewShowsThePictureDecodedOnce()
{
    // Qt's process-wide allocation limit is Qt's own before and after: the picker keeps to its
    // own limits.
    const int limit = QImageReader::allocationLimit();
    const QString path = write(QStringLiteral("changing.png"), encoded(quadrants(2600, 1950), "png"));
    PickImage picker(m_toasts);
    QVERIFY(QCoro::waitFor(picker.load(QUrl::fromLocalFile(path))));
    QCOMPARE(QImageReader::allocationLimit(), limit);

    // The crop view is given the decoded picture, scaled down for the screen, not the file.
    const QImage shown = picker.previewImage();
    QCOMPARE(shown.size(), QSize(2048, 1536));
    QVERIFY(near(shown.pixelColor(10, 10), kRed));
    QVERIFY(near(shown.pixelColor(2040, 1530), kYellow));
    QCOMPARE(picker.previewImageValue().value<QImage>(), shown);

    // The file changes on disk after it was picked: what is cropped is what was shown.
    write(QStringLiteral("changing.png"), plainPicture({2600, 1950}, kBlue, "png"));
    const QImage square = QImage::fromData(approveAndWait(picker), "PNG");
    QVERIFY(near(square.pixelColor(100, 100), kRed));
    QVERIFY(near(square.pixelColor(900, 900), kYellow));
}

void TestPhotoCrop::namedPipeIsRefusedWithoutWaiting()
{
    // A pipe named like a photo: opening it for reading would wait for a writer that never
    // comes. Picked twice, as an admin who sees nothing happen would.
    const QString pipe = m_dir.filePath(QStringLiteral("photo.jpg"));
    QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    PickImage picker(m_toasts);
    QSignalSpy toasts(&m_toasts, &ToastCenter::toastRequested);
    for (int i = 0; i < 2; ++i) {
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^PickImage error: not a regular file: ")));
        QVERIFY(!QCoro::waitFor(picker.load(QUrl::fromLocalFile(pipe))));
    }
    QCOMPARE(toasts.count(), 2);
    QVERIFY(!picker.isLoadingImage());
    // Nothing is left waiting on the pipe: Qt's shared pool is idle, and the next pick works.
    QCOMPARE(QThreadPool::globalInstance()->activeThreadCount(), 0);
    QVERIFY(QCoro::waitFor(picker.load(QUrl::fromLocalFile(m_landscape))));
    QCOMPARE(picker.imageSize(), QSize(400, 300));
}

void TestPhotoCrop::decompressionBombIsRefusedFromItsHeader()
{
    // 12000 x 12000 passes the side limit, and would take 576 MB decoded. Refused from its
    // header alone (its data is a few meaningless bytes: a decoder that went on would say
    // "damaged" instead), and the picker keeps the picture it had.
    const QString path = write(QStringLiteral("bomb.png"), pngHeaderOnly(12000, 12000));
    PickImage picker(m_toasts);
    QVERIFY(QCoro::waitFor(picker.load(QUrl::fromLocalFile(m_portrait))));
    QSignalSpy toasts(&m_toasts, &ToastCenter::toastRequested);
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(QStringLiteral("^PickImage error: image of 12000 x 12000 px is larger than "
                                                           "12000 px on a side or 50 megapixels")));
    QVERIFY(!QCoro::waitFor(picker.load(QUrl::fromLocalFile(path))));
    QCOMPARE(toasts.count(), 1);
    QCOMPARE(toasts.first().at(2).value<ToastCenter::Kind>(), ToastCenter::Kind::Failure);
    QCOMPARE(picker.imageSize(), QSize(300, 400));
}

void TestPhotoCrop::refusedHandOverKeepsTheCrop()
{
    PickImage picker(m_toasts);
    picker.setWaitsForHandOver(true);
    QVERIFY(QCoro::waitFor(picker.load(QUrl::fromLocalFile(m_landscape))));
    picker.rotateRight();
    picker.zoomIn();
    QSignalSpy cropped(&picker, &PickImage::cropped);

    // Handed over, and still approving until the receiver says how it went.
    picker.approve();
    QTRY_COMPARE_WITH_TIMEOUT(cropped.count(), 1, 20000);
    QVERIFY(picker.isUploading());
    picker.approve();
    QTest::qWait(100);
    QCOMPARE(cropped.count(), 1);

    // Refused (the upload failed): the picture and its framing stay, and it can be approved again.
    picker.handOverFinished(false);
    QVERIFY(!picker.isUploading());
    QVERIFY(picker.hasImage());
    QCOMPARE(picker.rotation(), 90);
    QCOMPARE(picker.zoom(), PhotoCrop::kZoomInStep);
    picker.approve();
    QTRY_COMPARE_WITH_TIMEOUT(cropped.count(), 2, 20000);
    QCOMPARE(cropped.at(1).first().toByteArray(), cropped.at(0).first().toByteArray());

    // Taken: the picker empties.
    picker.handOverFinished(true);
    QVERIFY(!picker.isUploading());
    QVERIFY(!picker.hasImage());
    QCOMPARE(picker.rotation(), 0);
}

QTEST_MAIN(TestPhotoCrop)
#include "test_photo_crop.moc"
