// The print preview page in a real window, logged in on the server stand-in: opened from the
// member detail's print request over the home screen, what the options do to the card shown, the
// language kept across pages and restarts, what an admin without the print right sees, a member
// without a photo, the loading view, the dialogs tied to the window, saving the card, and the
// page's accessibility in every state.
#include "app/app_routes.h"
#include "app/theme.h"
#include "controllers/card_controller.h"
#include "controllers/card_print_preview_controller.h"
#include "controllers/member_detail_controller.h"
#include "controllers/member_search_controller.h"
#include "controllers/print_settings_controller.h"
#include "core/network/api_client.h"
#include "data/models/card_choice.h"
#include "framework/navigator.h"
#include "framework/service_registry.h"
#include "framework/toast_center.h"
#include "items/card_pdf_preview_item.h"
#include "printout/live_card_rendering.h"
#include "support/accessibility_check.h"
#include "support/app_harness.h"

#include <QAccessible>
#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QHash>
#include <QLineEdit>
#include <QPrintDialog>
#include <QProcess>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include <QCoroTask>

#include <cmath>

namespace {

// Member 1 of the stand-in: محمد أحمد محمود السيد, Main / Men / Gold, power 5, a photo, the
// cards 4100123456 (active) and 4100987654 (disabled).
constexpr qint64 kMohamed = 1;
// Member 4: no photo.
constexpr qint64 kNoPhoto = 4;
const QString kActiveCard = QStringLiteral("4100123456");

// How many pixels of two pictures of the same size differ noticeably.
int differingPixels(const QImage &a, const QImage &b)
{
    if (a.size() != b.size())
        return std::max(a.width() * a.height(), b.width() * b.height());
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    int count = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto *p = reinterpret_cast<const QRgb *>(x.constScanLine(row));
        const auto *q = reinterpret_cast<const QRgb *>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col) {
            if (std::abs(qRed(p[col]) - qRed(q[col])) + std::abs(qGreen(p[col]) - qGreen(q[col]))
                    + std::abs(qBlue(p[col]) - qBlue(q[col])) > 24)
                ++count;
        }
    }
    return count;
}

// Pixels darker than paper: text, bars, the photo.
int inkedPixels(const QImage &image)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    int count = 0;
    for (int row = 0; row < rgb.height(); ++row) {
        const auto *p = reinterpret_cast<const QRgb *>(rgb.constScanLine(row));
        for (int col = 0; col < rgb.width(); ++col)
            count += qGray(p[col]) < 160 ? 1 : 0;
    }
    return count;
}

// Pixels of about `colour` in a picture.
int pixelsNear(const QImage &image, const QColor &colour)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    int count = 0;
    for (int row = 0; row < rgb.height(); ++row) {
        const auto *p = reinterpret_cast<const QRgb *>(rgb.constScanLine(row));
        for (int col = 0; col < rgb.width(); ++col) {
            if (std::abs(qRed(p[col]) - colour.red()) + std::abs(qGreen(p[col]) - colour.green())
                    + std::abs(qBlue(p[col]) - colour.blue()) < 40)
                ++count;
        }
    }
    return count;
}

// The part of the window's picture that shows the item.
QImage grabItem(QQuickWindow *window, QQuickItem *item)
{
    const double ratio = window->effectiveDevicePixelRatio();
    const QRectF rect(item->mapToScene(QPointF(0, 0)) * ratio, QSizeF(item->width(), item->height()) * ratio);
    return window->grabWindow().copy(rect.toRect());
}

QString text(const QQuickItem *item)
{
    return item ? item->property("text").toString() : QString();
}

// What a screen reader says for the item.
QString accessibleName(QQuickItem *item)
{
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(item);
    return iface ? iface->text(QAccessible::Name) : QString();
}

// Every visible, enabled item that the keyboard can reach, in tree order.
void collectFocusable(QQuickItem *item, QList<QQuickItem *> &found)
{
    if (!item || !item->isVisible() || !item->isEnabled())
        return;
    const QVariant policy = item->property("focusPolicy");
    if (item->activeFocusOnTab() || (policy.isValid() && (policy.toInt() & Qt::TabFocus)))
        found.append(item);
    const auto children = item->childItems();
    for (QQuickItem *child : children)
        collectFocusable(child, found);
}

QString describe(QQuickItem *item)
{
    QString path = QString::fromLatin1(item->metaObject()->className());
    for (QQuickItem *up = item; up; up = up->parentItem()) {
        if (!up->objectName().isEmpty()) {
            path += QStringLiteral(" in ") + up->objectName();
            break;
        }
    }
    return path;
}

} // namespace

class TestCardPrintPreviewScreen : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();

    void openedFromTheMemberDetailOverTheHomeScreen();
    void loadingViewWhileThePhotoIsFetched();
    void showsTheCardAndItsDetails();
    void eachOptionChangesTheCardShown_data();
    void eachOptionChangesTheCardShown();
    void languageSwitchRedrawsAndIsKept();
    void unreadableBarcodeIsWarnedOfUnderThePage();
    void savePdfWritesTheShownDocument();
    void dialogsAreModalToTheProgramWindow_data();
    void dialogsAreModalToTheProgramWindow();
    void settingsOpensTheLayoutEditorOnTop();
    void memberWithoutPhotoShowsTheFailureView();
    void noPrintingForAnAdminWithoutTheRight();
    void everyControlIsNamedAndReachedInReadingOrder();
    void sharpOnAScreenOfTwiceTheDensity();

private:
    bool login(const QString &user, const QString &password);
    CardPrintDataModel printData(qint64 memberId);
    // Opens the page for a card of the member and waits until its first page is drawn (when
    // `withPage`); the page's controller.
    CardPrintPreviewController *open(qint64 memberId, const QString &cardNumber, const QVariant &createDate = {},
                                     bool withPage = true);
    [[nodiscard]] CardPdfPreviewItem *preview() const;
    // Waits for a page newer than `revision` to be on screen and gives it.
    QImage nextPage(int revision);
    void closePage();

    AppHarness m_app;
    // Print data as an admin with the print right fetched it (the stand-in refuses it to others).
    QHash<qint64, CardPrintDataModel> m_printData;
};

void TestCardPrintPreviewScreen::initTestCase()
{
    QVERIFY(m_app.startServer());
    QVERIFY(login(QStringLiteral("admin"), QStringLiteral("admin123")));
    for (const qint64 member : {kMohamed, kNoPhoto}) {
        m_printData.insert(member, printData(member));
        QCOMPARE(m_printData.value(member).userId, member);
    }
}

void TestCardPrintPreviewScreen::cleanup()
{
    if (m_app.currentRoute() == QString::fromLatin1(AppRoutes::CardPrintPreview)
        || m_app.currentRoute() == QString::fromLatin1(AppRoutes::PrintSettings))
        closePage();
}

bool TestCardPrintPreviewScreen::login(const QString &user, const QString &password)
{
    if (!m_app.openWindow())
        return false;
    // Wide enough for the 400 px options and a 1000 px page beside them.
    m_app.window()->resize(1500, 980);
    return m_app.loginThroughScreen(user, password);
}

CardPrintDataModel TestCardPrintPreviewScreen::printData(qint64 memberId)
{
    auto *cards = ServiceRegistry::instance().find<CardController>();
    if (!cards)
        return {};
    const std::optional<CardPrintDataModel> data = QCoro::waitFor(cards->fetchPrintData(memberId));
    return data.value_or(CardPrintDataModel());
}

CardPrintPreviewController *TestCardPrintPreviewScreen::open(qint64 memberId, const QString &cardNumber,
                                                              const QVariant &createDate, bool withPage)
{
    const CardPrintDataModel data = m_printData.contains(memberId) ? m_printData.value(memberId) : printData(memberId);
    if (data.userId != memberId) {
        qWarning() << "no print data for member" << memberId;
        return nullptr;
    }
    AppRoutes::openCardPrintPreview(
        {data, cardNumber,
         createDate.isValid() && !createDate.isNull() ? std::optional<QString>(createDate.toString()) : std::nullopt});
    if (!m_app.waitForItem(QStringLiteral("cardPrintPreviewScreen")))
        return nullptr;
    auto *controller = ServiceRegistry::instance().find<CardPrintPreviewController>();
    if (controller && withPage
        && !QTest::qWaitFor([&] { return preview() && preview()->shownRevision() > 0 && !preview()->busy(); }, 20000))
        qWarning() << "the first page was not drawn";
    return controller;
}

CardPdfPreviewItem *TestCardPrintPreviewScreen::preview() const
{
    return qobject_cast<CardPdfPreviewItem *>(m_app.item(QStringLiteral("cardPreview")));
}

QImage TestCardPrintPreviewScreen::nextPage(int revision)
{
    const bool drawn = QTest::qWaitFor(
        [&] {
            auto *controller = ServiceRegistry::instance().find<CardPrintPreviewController>();
            return controller && preview() && preview()->shownRevision() > revision
                && preview()->shownRevision() == controller->document().revision() && !preview()->busy();
        },
        20000);
    return drawn ? preview()->shownImage() : QImage();
}

void TestCardPrintPreviewScreen::closePage()
{
    while (m_app.currentRoute() != QString::fromLatin1(AppRoutes::Home) && Navigator::current()
           && Navigator::current()->routeNames().size() > 1)
        Navigator::current()->back();
    QVERIFY(m_app.waitForRoute(QString::fromLatin1(AppRoutes::Home)));
    // The page's controller went with it.
    QTRY_VERIFY(!ServiceRegistry::instance().find<CardPrintPreviewController>());
}

void TestCardPrintPreviewScreen::openedFromTheMemberDetailOverTheHomeScreen()
{
    // The member selected on the home screen, as the detail screen shows him: his card list, the
    // numbers masked as the server lists them.
    QQuickItem *field = m_app.waitForItem(QStringLiteral("searchField"));
    QVERIFY(field);
    m_app.click(field);
    m_app.typeText(QStringLiteral("4100123456"));
    m_app.pressKey(Qt::Key_Return);
    QQuickItem *row = m_app.waitForItem(QStringLiteral("memberRow0"), 15000);
    QVERIFY(row);
    m_app.click(row);
    QQuickItem *selectedName = m_app.waitForItem(QStringLiteral("selectedMemberName"));
    QVERIFY(selectedName);
    const QString memberName = text(selectedName);
    auto *search = ServiceRegistry::instance().find<MemberSearchController>();
    QVERIFY(search && search->selectedMember());
    auto *cards = ServiceRegistry::instance().find<CardController>();
    QVERIFY(cards);
    MemberDetailController detail(ApiClient::instance(), *cards, ToastCenter::instance());
    QCoro::waitFor(detail.load(*search->selectedMember()));
    const QList<CardModel> listed = detail.cards()->cards();
    // The older of his two cards, known by its creation date behind the shared masked beginning.
    const auto older = std::find_if(listed.begin(), listed.end(), [](const CardModel &card) {
        return card.createDate() == QStringLiteral("2021-06-15T09:00:00");
    });
    QVERIFY(older != listed.end());
    QVERIFY2(older->cardNumber().contains(QLatin1Char('*')), qPrintable(older->cardNumber()));

    // As the home route has it: the preview pushed over the home screen.
    detail.setPreviewOpener(&AppRoutes::openCardPrintPreview);

    QSignalSpy toasts(&ToastCenter::instance(), &ToastCenter::toastRequested);
    QCoro::waitFor(detail.openPrintPreview(older->cardNumber(), older->createDate()));
    QVERIFY(m_app.waitForItem(QStringLiteral("cardPrintPreviewScreen")));
    QCOMPARE(Navigator::current()->routeNames(),
             QStringList({QString::fromLatin1(AppRoutes::Home), QString::fromLatin1(AppRoutes::CardPrintPreview)}));
    // The home screen is beneath, out of sight.
    QVERIFY(!m_app.item(QStringLiteral("homeScreen")));
    auto *controller = ServiceRegistry::instance().find<CardPrintPreviewController>();
    QVERIFY(controller);
    QCOMPARE(controller->chosenCard().cleanNumber(), QStringLiteral("4100987654"));
    QVERIFY(QTest::qWaitFor([&] { return preview() && preview()->shownRevision() > 0 && !preview()->busy(); }, 20000));
    QCOMPARE(text(m_app.item(QStringLiteral("displayCardNumber"))),
             CardChoice::maskedLike(QStringLiteral("4100987654"), older->cardNumber()));
    QVERIFY(text(m_app.item(QStringLiteral("displayCardNumber"))).startsWith(QStringLiteral("4100*")));
    QCOMPARE(text(m_app.item(QStringLiteral("statusChipText"))), QStringLiteral("معطل"));
    QCOMPARE(text(m_app.item(QStringLiteral("createDateRowValue"))), QStringLiteral("2021/06/15"));
    QVERIFY(inkedPixels(preview()->shownImage()) > 5000);
    // The preview replaced the stop-gap toast of the membership number: nothing is announced.
    QCOMPARE(toasts.count(), 0);
    m_app.saveScreenshot(QStringLiteral("print_preview_from_detail"));
    TESSEL_VERIFY_CONTROLS_NAMED(m_app.window());

    // Back returns to the home screen with the member as he was.
    m_app.click(m_app.item(QStringLiteral("backButton")));
    QVERIFY(m_app.waitForRoute(QString::fromLatin1(AppRoutes::Home)));
    QTRY_VERIFY(!ServiceRegistry::instance().find<CardPrintPreviewController>());
    QCOMPARE(text(m_app.waitForItem(QStringLiteral("selectedMemberName"))), memberName);
    QVERIFY(m_app.item(QStringLiteral("memberRow0"))->property("selected").toBool());
}

void TestCardPrintPreviewScreen::loadingViewWhileThePhotoIsFetched()
{
    m_app.server().setLatency(2500, QStringLiteral("/api/v1/users/%1/photo").arg(kMohamed));
    CardPrintPreviewController *controller = open(kMohamed, kActiveCard, {}, false);
    m_app.server().reset();
    QVERIFY(controller);
    QVERIFY(controller->isLoading());
    QQuickItem *loading = m_app.waitForItem(QStringLiteral("loadingView"));
    QVERIFY(loading);
    QCOMPARE(text(m_app.item(QStringLiteral("loadingText"))), QStringLiteral("جاري تحميل بيانات الكرت..."));
    QVERIFY(!m_app.item(QStringLiteral("previewPanes")));
    QVERIFY(!m_app.item(QStringLiteral("photoFailedView")));
    // The title bar is there from the start.
    QVERIFY(m_app.item(QStringLiteral("printButton")));
    QVERIFY(m_app.item(QStringLiteral("languageSegments")));
    m_app.saveScreenshot(QStringLiteral("print_preview_loading"));
    TESSEL_VERIFY_CONTROLS_NAMED(m_app.window());

    // The photo arrives: the two panes replace the busy view, with the card drawn.
    QVERIFY(m_app.waitForItem(QStringLiteral("previewPanes"), 20000));
    QVERIFY(!m_app.item(QStringLiteral("loadingView")));
    QVERIFY(QTest::qWaitFor([&] { return preview() && preview()->shownRevision() > 0; }, 20000));
    QVERIFY(inkedPixels(preview()->shownImage()) > 5000);
}

void TestCardPrintPreviewScreen::showsTheCardAndItsDetails()
{
    CardPrintPreviewController *controller = open(kMohamed, QStringLiteral("4100******"));
    QVERIFY(controller);
    QVERIFY(m_app.item(QStringLiteral("previewPanes")));
    QVERIFY(!m_app.item(QStringLiteral("loadingView")));
    QVERIFY(!m_app.item(QStringLiteral("photoFailedView")));

    QCOMPARE(text(m_app.item(QStringLiteral("previewTitle"))), QStringLiteral("معاينة الكرت"));
    // The masked number as the list showed it; the first card with that beginning.
    QCOMPARE(text(m_app.item(QStringLiteral("displayCardNumber"))), QStringLiteral("4100******"));
    QCOMPARE(controller->chosenCard().cleanNumber(), kActiveCard);
    QCOMPARE(text(m_app.item(QStringLiteral("statusChipText"))), QStringLiteral("نشط"));
    QCOMPARE(text(m_app.item(QStringLiteral("statusRowValue"))), QStringLiteral("نشط"));
    QVERIFY(!m_app.item(QStringLiteral("frozenRow")));
    QCOMPARE(text(m_app.item(QStringLiteral("firstName"))), controller->fName());
    // Only the last word of the second name at first.
    const QStringList parts = controller->choices().sNameParts();
    QVERIFY(parts.size() >= 2);
    for (int i = 0; i < parts.size(); ++i) {
        QQuickItem *row = m_app.item(QStringLiteral("namePart%1").arg(i));
        QVERIFY(row);
        QCOMPARE(text(row), parts.at(i));
        QCOMPARE(row->property("checked").toBool(), i == parts.size() - 1);
    }
    QCOMPARE(text(m_app.item(QStringLiteral("groupIdText"))), controller->groupId());
    QVERIFY(!controller->groupId().isEmpty());
    QCOMPARE(text(m_app.item(QStringLiteral("powerOption"))), QStringLiteral("الولوية: 05"));
    QVERIFY(m_app.item(QStringLiteral("printButton")));
    QVERIFY(m_app.item(QStringLiteral("previewPrintAction")));

    // The page is the document, drawn for the screen's pixels: 1000 px wide here, and exactly
    // what QtPdf makes of the controller's bytes.
    CardPdfPreviewItem *page = preview();
    const double ratio = m_app.window()->effectiveDevicePixelRatio();
    QCOMPARE(page->pageRect().width(), 1000.0);
    QCOMPARE(page->shownPixels().width(), int(std::lround(1000 * ratio)));
    const QImage shown = page->shownImage();
    QCOMPARE(differingPixels(shown, renderCardPdfPage(controller->document().pdf(), page->shownPixels())), 0);
    QVERIFY2(inkedPixels(shown) > 5000, "the card shows no text or photo");

    // And the window shows those pixels one to one: sharp, not stretched.
    const QImage window = m_app.window()->grabWindow();
    const QRectF rect(page->mapToScene(page->pageRect().topLeft()) * ratio, QSizeF(page->shownPixels()));
    const QImage onScreen = window.copy(rect.toRect());
    QVERIFY2(differingPixels(onScreen, shown) < shown.width() * shown.height() / 1000,
             qPrintable(QStringLiteral("%1 pixels differ").arg(differingPixels(onScreen, shown))));
    m_app.saveScreenshot(ratio == 1.0 ? QStringLiteral("print_preview") : QStringLiteral("print_preview_2x"));
    TESSEL_VERIFY_CONTROLS_NAMED(m_app.window());

    // At rest the page draws nothing: an animation left running (a busy indicator hidden in
    // mid-fade does that) redraws the window for as long as the page is open.
    QTest::qWait(800);
    int frames = 0;
    const auto counting = connect(m_app.window(), &QQuickWindow::frameSwapped, this, [&] { ++frames; });
    QTest::qWait(1000);
    disconnect(counting);
    QCOMPARE(frames, 0);
}

void TestCardPrintPreviewScreen::eachOptionChangesTheCardShown_data()
{
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("property");
    QTest::addRow("ticking a name part") << QStringLiteral("namePart0") << QString();
    QTest::addRow("unticking the last name part") << QStringLiteral("namePart%LAST") << QString();
    QTest::addRow("default group off") << QStringLiteral("defaultGroupOption") << QStringLiteral("showDefaultGroup");
    QTest::addRow("category off") << QStringLiteral("categoryGroupOption") << QStringLiteral("showCategoryGroup");
    QTest::addRow("membership off") << QStringLiteral("membershipGroupOption") << QStringLiteral("showMembershipGroup");
    QTest::addRow("power off") << QStringLiteral("powerOption") << QStringLiteral("showPower");
    QTest::addRow("barcode on") << QStringLiteral("barcodeOption") << QStringLiteral("showBarcode");
}

void TestCardPrintPreviewScreen::eachOptionChangesTheCardShown()
{
    QFETCH(QString, option);
    QFETCH(QString, property);
    CardPrintPreviewController *controller = open(kMohamed, kActiveCard);
    QVERIFY(controller);
    option.replace(QStringLiteral("%LAST"), QString::number(controller->choices().sNameParts().size() - 1));
    const QImage before = preview()->shownImage();
    const int revision = preview()->shownRevision();
    const QString groupId = controller->groupId();
    const QStringList names = controller->choices().selectedNames();
    const bool wasOn = property.isEmpty() ? false : controller->property(qPrintable(property)).toBool();

    QQuickItem *row = m_app.item(option);
    QVERIFY(row);
    const bool wasChecked = row->property("checked").toBool();
    m_app.click(row);
    QTRY_COMPARE(row->property("checked").toBool(), !wasChecked);

    const QImage after = nextPage(revision);
    QVERIFY(!after.isNull());
    QVERIFY2(differingPixels(before, after) > 200,
             qPrintable(QStringLiteral("only %1 pixels changed").arg(differingPixels(before, after))));
    if (property.isEmpty()) {
        QVERIFY(controller->choices().selectedNames() != names);
    } else {
        QCOMPARE(controller->property(qPrintable(property)).toBool(), !wasOn);
        if (property != QStringLiteral("showBarcode")) {
            QVERIFY(controller->groupId() != groupId);
            QCOMPARE(text(m_app.item(QStringLiteral("groupIdText"))), controller->groupId());
        }
    }
    // The box follows the controller: a second click puts the card back as it was.
    const int changed = preview()->shownRevision();
    m_app.click(row);
    QTRY_COMPARE(row->property("checked").toBool(), wasChecked);
    const QImage back = nextPage(changed);
    QVERIFY(!back.isNull());
    QVERIFY(differingPixels(before, back) < 50);
}

void TestCardPrintPreviewScreen::languageSwitchRedrawsAndIsKept()
{
    auto *settings = ServiceRegistry::instance().find<PrintSettingsController>();
    QVERIFY(settings);
    settings->setLanguage(QStringLiteral("en"));
    CardPrintPreviewController *controller = open(kMohamed, kActiveCard);
    QVERIFY(controller);
    QQuickItem *english = m_app.item(QStringLiteral("language_en"));
    QQuickItem *arabic = m_app.item(QStringLiteral("language_ar"));
    QVERIFY(english && arabic);
    QVERIFY(english->property("selected").toBool());
    const QString englishTitle = text(m_app.item(QStringLiteral("defaultGroupOption")));
    const QString englishId = controller->groupId();
    const QImage before = preview()->shownImage();
    const int revision = preview()->shownRevision();

    m_app.click(arabic);
    QTRY_VERIFY(arabic->property("selected").toBool());
    QVERIFY(!english->property("selected").toBool());
    QCOMPARE(settings->previewLanguage(), QStringLiteral("ar"));
    const QImage after = nextPage(revision);
    QVERIFY(differingPixels(before, after) > 200);
    // The group names in the rows and the membership number follow.
    QVERIFY(text(m_app.item(QStringLiteral("defaultGroupOption"))) != englishTitle);
    QVERIFY(controller->groupId() != englishId);
    QCOMPARE(text(m_app.item(QStringLiteral("groupIdText"))), controller->groupId());
    m_app.saveScreenshot(QStringLiteral("print_preview_arabic"));
    TESSEL_VERIFY_CONTROLS_NAMED(m_app.window());

    // The next page opens in Arabic ...
    closePage();
    QVERIFY(open(kMohamed, kActiveCard));
    QVERIFY(m_app.item(QStringLiteral("language_ar"))->property("selected").toBool());
    closePage();

    // ... and so does the program's next start.
    m_app.closeWindow();
    QVERIFY(m_app.openWindowKeepingTokens());
    m_app.window()->resize(1500, 980);
    QVERIFY(m_app.waitForRoute(QString::fromLatin1(AppRoutes::Home)));
    QVERIFY(open(kMohamed, kActiveCard));
    QVERIFY(m_app.item(QStringLiteral("language_ar"))->property("selected").toBool());
    m_app.click(m_app.item(QStringLiteral("language_en")));
    QTRY_COMPARE(ServiceRegistry::instance().find<PrintSettingsController>()->previewLanguage(), QStringLiteral("en"));
}

void TestCardPrintPreviewScreen::unreadableBarcodeIsWarnedOfUnderThePage()
{
    auto *settings = ServiceRegistry::instance().find<PrintSettingsController>();
    CardPrintPreviewController *controller = open(kMohamed, kActiveCard);
    QVERIFY(controller);
    const int before = preview()->shownRevision();
    m_app.click(m_app.item(QStringLiteral("barcodeOption")));
    QVERIFY(!nextPage(before).isNull());
    QVERIFY(!m_app.item(QStringLiteral("barcodeWarning")));

    // Ten digits in the narrowest barcode the editor allows (1 cm) on its widest card (15 cm):
    // the bars blur together on a page drawn about 1000 px wide.
    const PrintSettings layoutBefore = settings->settings();
    const int readable = preview()->shownRevision();
    settings->updateSettings({{QStringLiteral("widthCm"), 15.0}, {QStringLiteral("barcodeWidthCm"), 1.0}});
    QVERIFY(!nextPage(readable).isNull());
    QQuickItem *warning = m_app.waitForItem(QStringLiteral("barcodeWarning"));
    QVERIFY(warning);
    QCOMPARE(text(warning), QStringLiteral("الباركود غير مقروء: عدّل أبعاد الباركود في إعدادات الطباعة"));
    // Right under the page, in orange, inside the window.
    const QRectF page = preview()->mapRectToScene(preview()->pageRect());
    const QRectF line = warning->mapRectToScene(QRectF(0, 0, warning->width(), warning->height()));
    QVERIFY2(line.top() >= page.bottom() && line.top() - page.bottom() < 30,
             qPrintable(QStringLiteral("page ends at %1, the warning starts at %2").arg(page.bottom()).arg(line.top())));
    QVERIFY(line.bottom() <= m_app.window()->height());
    QVERIFY(pixelsNear(grabItem(m_app.window(), warning), Theme().warning) > 100);
    m_app.saveScreenshot(QStringLiteral("print_preview_barcode_warning"));
    TESSEL_VERIFY_CONTROLS_NAMED(m_app.window());

    // Switching the barcode off leaves nothing to warn of.
    m_app.click(m_app.item(QStringLiteral("barcodeOption")));
    QTRY_VERIFY(!m_app.item(QStringLiteral("barcodeWarning")));
    settings->updateSettings({{QStringLiteral("widthCm"), layoutBefore.widthCm},
                              {QStringLiteral("barcodeWidthCm"), layoutBefore.barcodeWidthCm}});
}

void TestCardPrintPreviewScreen::savePdfWritesTheShownDocument()
{
    CardPrintPreviewController *controller = open(kMohamed, kActiveCard);
    QVERIFY(controller);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString target = dir.filePath(QStringLiteral("saved card.pdf"));

    QSignalSpy toasts(&ToastCenter::instance(), &ToastCenter::toastRequested);
    m_app.click(m_app.item(QStringLiteral("savePdfAction")));
    QFileDialog *dialog = nullptr;
    QVERIFY(QTest::qWaitFor([&] { return (dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget())); }, 10000));
    QCOMPARE(dialog->acceptMode(), QFileDialog::AcceptSave);
    // The proposed name is the member's first name and "_card.pdf".
    auto *nameField = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    QVERIFY(nameField);
    QCOMPARE(nameField->text(), controller->fName() + QStringLiteral("_card.pdf"));
    dialog->grab().save(QStringLiteral(TESSEL_ARTIFACTS_DIR "/print_preview_save_dialog.png"));

    // The admin types the whole path over the proposed name.
    nameField->setText(target);
    QMetaObject::invokeMethod(dialog, "accept");
    QTRY_COMPARE(toasts.count(), 1);
    QCOMPARE(toasts.at(0).at(0).toString(), QStringLiteral("تم الحفظ"));
    QCOMPARE(toasts.at(0).at(2).value<ToastCenter::Kind>(), ToastCenter::Kind::Success);
    QCOMPARE(toasts.at(0).at(1).toString(), QStringLiteral("حُفظ الكرت في saved card.pdf"));
    QFile saved(target);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QCOMPARE(saved.readAll(), controller->document().pdf());
    saved.close();

    // Saving again over an older file replaces it whole.
    QFile old(target);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("an older file");
    old.close();
    toasts.clear();
    const int revision = preview()->shownRevision();
    m_app.click(m_app.item(QStringLiteral("powerOption")));
    nextPage(revision);
    QVERIFY(controller->output().savePdfTo(target));
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QCOMPARE(saved.readAll(), controller->document().pdf());

    // A place that cannot be written leaves a red toast, nothing half-written.
    toasts.clear();
    const QString unwritable = dir.filePath(QStringLiteral("missing-folder/card.pdf"));
    QVERIFY(!controller->output().savePdfTo(unwritable));
    QCOMPARE(toasts.count(), 1);
    QCOMPARE(toasts.at(0).at(0).toString(), QStringLiteral("خطأ"));
    QVERIFY(!QFile::exists(unwritable));
}

void TestCardPrintPreviewScreen::dialogsAreModalToTheProgramWindow_data()
{
    QTest::addColumn<QString>("control");
    QTest::addRow("title bar print") << QStringLiteral("printButton");
    QTest::addRow("preview print action") << QStringLiteral("previewPrintAction");
    QTest::addRow("save PDF") << QStringLiteral("savePdfAction");
}

void TestCardPrintPreviewScreen::dialogsAreModalToTheProgramWindow()
{
    QFETCH(QString, control);
    QVERIFY(open(kMohamed, kActiveCard));
    QSignalSpy toasts(&ToastCenter::instance(), &ToastCenter::toastRequested);
    m_app.click(m_app.item(control));
    QDialog *dialog = nullptr;
    QVERIFY(QTest::qWaitFor([&] { return (dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget())); }, 10000));
    if (control == QStringLiteral("savePdfAction"))
        QVERIFY(qobject_cast<QFileDialog *>(dialog));
    else
        QVERIFY(qobject_cast<QPrintDialog *>(dialog));
    // Tied to the program's window and blocking it alone, right to left.
    QCOMPARE(dialog->windowModality(), Qt::WindowModal);
    QVERIFY(dialog->windowHandle());
    QCOMPARE(dialog->windowHandle()->transientParent(), static_cast<QWindow *>(m_app.window()));
    QCOMPARE(dialog->layoutDirection(), Qt::RightToLeft);
    dialog->grab().save(QStringLiteral(TESSEL_ARTIFACTS_DIR "/print_preview_dialog_%1.png").arg(control));

    // Cancelled: nothing printed or saved, nothing to announce, the page as it was.
    QMetaObject::invokeMethod(dialog, "reject");
    QTRY_VERIFY(!QApplication::activeModalWidget());
    QTest::qWait(200);
    QCOMPARE(toasts.count(), 0);
    QCOMPARE(m_app.currentRoute(), QString::fromLatin1(AppRoutes::CardPrintPreview));
}

void TestCardPrintPreviewScreen::settingsOpensTheLayoutEditorOnTop()
{
    QVERIFY(open(kMohamed, kActiveCard));
    m_app.click(m_app.item(QStringLiteral("settingsButton")));
    QVERIFY(m_app.waitForRoute(QString::fromLatin1(AppRoutes::PrintSettings)));
    QCOMPARE(Navigator::current()->routeNames(),
             QStringList({QString::fromLatin1(AppRoutes::Home), QString::fromLatin1(AppRoutes::CardPrintPreview),
                          QString::fromLatin1(AppRoutes::PrintSettings)}));
    // The preview stays beneath, with its controller.
    QVERIFY(ServiceRegistry::instance().find<CardPrintPreviewController>());
    Navigator::current()->back();
    QVERIFY(m_app.waitForItem(QStringLiteral("cardPrintPreviewScreen")));
    QVERIFY(ServiceRegistry::instance().find<CardPrintPreviewController>());
}

void TestCardPrintPreviewScreen::memberWithoutPhotoShowsTheFailureView()
{
    QSignalSpy toasts(&ToastCenter::instance(), &ToastCenter::toastRequested);
    CardPrintPreviewController *controller = open(kNoPhoto, QString(), {}, false);
    QVERIFY(controller);
    QQuickItem *failed = m_app.waitForItem(QStringLiteral("photoFailedView"));
    QVERIFY(failed);
    QCOMPARE(text(m_app.item(QStringLiteral("photoFailedText"))), QStringLiteral("فشل في تحميل الصورة"));
    QVERIFY(!m_app.item(QStringLiteral("previewPanes")));
    QVERIFY(!m_app.item(QStringLiteral("loadingView")));
    QVERIFY(!m_app.item(QStringLiteral("cardPreview")));
    m_app.saveScreenshot(QStringLiteral("print_preview_no_photo"));
    TESSEL_VERIFY_CONTROLS_NAMED(m_app.window());
    // The red error sign is drawn above the text: 48 px of it, red where the shape is.
    const QImage view = grabItem(m_app.window(), failed);
    const double ratio = m_app.window()->effectiveDevicePixelRatio();
    const int red = pixelsNear(view, Theme().error);
    QVERIFY2(red > 300 * ratio * ratio && red < 48 * 48 * ratio * ratio,
             qPrintable(QStringLiteral("%1 red pixels").arg(red)));

    // The title bar's print button is there and does nothing.
    m_app.click(m_app.item(QStringLiteral("printButton")));
    QTest::qWait(300);
    QCOMPARE(toasts.count(), 0);
    QVERIFY(!QApplication::activeModalWidget());
}

void TestCardPrintPreviewScreen::noPrintingForAnAdminWithoutTheRight()
{
    QVERIFY(login(QStringLiteral("clerk"), QStringLiteral("clerk123")));
    CardPrintPreviewController *controller = open(kMohamed, kActiveCard);
    QVERIFY(controller);
    QVERIFY(!m_app.item(QStringLiteral("printButton")));
    QVERIFY(!m_app.item(QStringLiteral("previewPrintAction")));
    // Every option still works, and the card is still shown.
    QVERIFY(m_app.item(QStringLiteral("savePdfAction")));
    const int revision = preview()->shownRevision();
    m_app.click(m_app.item(QStringLiteral("powerOption")));
    QVERIFY(!nextPage(revision).isNull());
    m_app.saveScreenshot(QStringLiteral("print_preview_clerk"));
    TESSEL_VERIFY_CONTROLS_NAMED(m_app.window());
}

void TestCardPrintPreviewScreen::everyControlIsNamedAndReachedInReadingOrder()
{
    QVERIFY(login(QStringLiteral("admin"), QStringLiteral("admin123")));
    CardPrintPreviewController *controller = open(kMohamed, kActiveCard);
    QVERIFY(controller);

    QList<QQuickItem *> controls;
    collectFocusable(m_app.item(QStringLiteral("cardPrintPreviewScreen")), controls);
    QVERIFY2(controls.size() > 10, qPrintable(QString::number(controls.size())));
    QStringList unnamed;
    for (QQuickItem *control : std::as_const(controls)) {
        if (accessibleName(control).trimmed().isEmpty())
            unnamed << describe(control);
    }
    QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(QStringLiteral("\n"))));
    QCOMPARE(accessibleName(m_app.item(QStringLiteral("settingsButton"))), QStringLiteral("إعدادات الطباعة"));
    QCOMPARE(accessibleName(m_app.item(QStringLiteral("barcodeOption"))), QStringLiteral("إظهار الباركود"));

    // Tab goes through the title bar, then the options from the top, then the preview's actions.
    const int parts = int(controller->choices().sNameParts().size());
    QStringList expected{QStringLiteral("backButton"), QStringLiteral("language_en"), QStringLiteral("language_ar"),
                         QStringLiteral("printButton"), QStringLiteral("settingsButton")};
    for (int i = 0; i < parts; ++i)
        expected << QStringLiteral("namePart%1").arg(i);
    expected << QStringLiteral("defaultGroupOption") << QStringLiteral("categoryGroupOption")
             << QStringLiteral("membershipGroupOption") << QStringLiteral("powerOption")
             << QStringLiteral("barcodeOption") << QStringLiteral("previewPrintAction")
             << QStringLiteral("savePdfAction");
    m_app.item(QStringLiteral("backButton"))->forceActiveFocus(Qt::TabFocusReason);
    QStringList visited{m_app.window()->activeFocusItem()->objectName()};
    for (int i = 1; i < expected.size(); ++i) {
        m_app.pressKey(Qt::Key_Tab);
        QQuickItem *focused = m_app.window()->activeFocusItem();
        visited << (focused ? focused->objectName() : QString());
    }
    QCOMPARE(visited, expected);

    // Space ticks the focused box, as a click does.
    QQuickItem *barcode = m_app.item(QStringLiteral("barcodeOption"));
    barcode->forceActiveFocus(Qt::TabFocusReason);
    const bool before = controller->showBarcode();
    m_app.pressKey(Qt::Key_Space);
    QTRY_COMPARE(controller->showBarcode(), !before);
    QCOMPARE(barcode->property("checked").toBool(), !before);
    // And Space on a language segment chooses it.
    m_app.item(QStringLiteral("language_ar"))->forceActiveFocus(Qt::TabFocusReason);
    m_app.pressKey(Qt::Key_Space);
    QTRY_COMPARE(ServiceRegistry::instance().find<PrintSettingsController>()->previewLanguage(), QStringLiteral("ar"));
    m_app.item(QStringLiteral("language_en"))->forceActiveFocus(Qt::TabFocusReason);
    m_app.pressKey(Qt::Key_Return);
    QTRY_COMPARE(ServiceRegistry::instance().find<PrintSettingsController>()->previewLanguage(), QStringLiteral("en"));
}

void TestCardPrintPreviewScreen::sharpOnAScreenOfTwiceTheDensity()
{
    if (m_app.window()->effectiveDevicePixelRatio() != 1.0)
        QSKIP("already the run at twice the density");
    if (QStandardPaths::findExecutable(QStringLiteral("xvfb-run")).isEmpty())
        QSKIP("xvfb-run is needed for a display of twice the density");
    // The same checks in a program of its own on a display scaled by two: the page is drawn for
    // 2000 device pixels (on the worker, being large) and shown 1:1, and the options still redraw
    // it.
    QProcess run;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_SCALE_FACTOR"), QStringLiteral("2"));
    environment.remove(QStringLiteral("DISPLAY"));
    run.setProcessEnvironment(environment);
    run.setProcessChannelMode(QProcess::MergedChannels);
    run.start(QStringLiteral("xvfb-run"),
              {QStringLiteral("-a"), QStringLiteral("-s"), QStringLiteral("-screen 0 3200x2000x24"),
               QCoreApplication::applicationFilePath(), QStringLiteral("showsTheCardAndItsDetails"),
               QStringLiteral("eachOptionChangesTheCardShown:power off")});
    QVERIFY(run.waitForFinished(240000));
    const QString output = QString::fromUtf8(run.readAll());
    QVERIFY2(run.exitStatus() == QProcess::NormalExit && run.exitCode() == 0, qPrintable(output.right(4000)));
    QVERIFY2(output.contains(QStringLiteral("PASS   : TestCardPrintPreviewScreen::showsTheCardAndItsDetails()")),
             qPrintable(output.right(4000)));
}

int main(int argc, char *argv[])
{
    prepareScreenTestEnvironment();
    QApplication application(argc, argv);
    TestCardPrintPreviewScreen test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_card_print_preview_screen.moc"
