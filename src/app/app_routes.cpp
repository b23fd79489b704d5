#include "app/app_routes.h"

#include "controllers/auth_controller.h"
#include "controllers/batch_print_controller.h"
#include "controllers/card_controller.h"
#include "controllers/card_print_preview_controller.h"
#include "controllers/home_controller.h"
#include "controllers/member_detail_controller.h"
#include "controllers/member_search_controller.h"
#include "controllers/print_list_controller.h"
#include "controllers/print_settings_controller.h"
#include "controllers/serial_port_controller.h"
#include "controllers/serial_port_list_model.h"
#include "controllers/version_check_controller.h"
#include "core/network/api_client.h"
#include "core/storage/settings_store.h"
#include "core/utils/logging.h"
#include "framework/service_registry.h"
#include "framework/toast_center.h"
#include "reader/serial_port_helper.h"

#include <QQmlEngine>

#include <optional>

namespace {

QUrl screen(const char *file)
{
    return QUrl(QStringLiteral("qrc:/qt/qml/Tessel/qml/views/") + QString::fromLatin1(file));
}

// The process's client: the one start-up registers, or for a route built without start-up (a
// tool) the same process-wide one.
ApiClient &client(ServiceRegistry &registry)
{
    ApiClient *registered = registry.find<ApiClient>();
    return registered ? *registered : ApiClient::instance();
}

// The layout and card language every card page shares: the one start-up registers, or for a page
// opened without start-up one made now (it then goes with the page).
PrintSettingsController &printSettings(ServiceRegistry &registry)
{
    if (auto *registered = registry.find<PrintSettingsController>())
        return *registered;
    return *registry.put<PrintSettingsController>(
        std::make_unique<PrintSettingsController>(SettingsStore::instance(), ToastCenter::instance()));
}

// Creating the home screen registers its own controllers; they belong to the "/home" route and
// go with it at logout, so the next login starts with an empty list and a fresh version check.
// The card controller of start-up is kept (the registry drops the offered one). The screen gets
// its route's controllers as properties; the process-wide ones it reaches as singletons.
QVariantMap buildHome(ServiceRegistry &registry)
{
    // The services are looked up here, once; the controllers get what they use.
    auto *auth = registry.find<AuthController>();
    ApiClient &api = client(registry);
    ToastCenter &toasts = ToastCenter::instance();
    SettingsStore &store = SettingsStore::instance();
    auto *search = registry.put<MemberSearchController>(std::make_unique<MemberSearchController>(api));
    CardController *cards = registry.find<CardController>();
    if (!cards)
        cards = registry.put<CardController>(std::make_unique<CardController>(api));
    auto *home = registry.put<HomeController>(std::make_unique<HomeController>());
    auto *version = registry.put<VersionCheckController>(
        std::make_unique<VersionCheckController>(api, toasts, VersionCheckController::buildVersionInfo()));
    // The detail area follows the selection: the same member again keeps what is shown, another
    // one replaces it.
    auto *detail = registry.put<MemberDetailController>(std::make_unique<MemberDetailController>(api, *cards, toasts));
    // Its add-card dialog registers its controllers here, and reads through the desk's reader
    // below when there is one.
    detail->setAddCardDialogServices({registry, toasts, SerialPortHelper::instance(), store});
    // A card's print control opens the preview over the home screen.
    detail->setPreviewOpener(&AppRoutes::openCardPrintPreview);
    QObject::connect(search, &MemberSearchController::selectedMemberChanged, detail, [search, detail] {
        if (search->selectedMember())
            detail->open(*search->selectedMember());
    });
    // The members chosen for a batch print; the result rows show which are in it. It goes with
    // the route, so a logout empties it.
    auto *printList = registry.put<PrintListController>(std::make_unique<PrintListController>());
    QObject::connect(printList, &PrintListController::membersChanged, search,
                     [search, printList] { search->results()->setPrintListIds(printList->ids()); });
    // A replaced photo shows in the member's result row too, not only in his detail.
    QObject::connect(detail, &MemberDetailController::photoReplaced, search, &MemberSearchController::photoReplaced);
    // The admin's record is a plain value read when the screen is built: without a record the
    // rail says "Admin", with one it shows his user name even when that is empty.
    const QString adminName = auth && auth->admin() ? auth->admin()->username : QStringLiteral("Admin");
    // The desk's card reader: listened to while the home screen is there, when a reader port has
    // been chosen before (without one nothing listens and nothing is shown). The add-card dialog
    // finds it registered and reads through it; closing the dialog leaves it listening.
    SerialPortController *reader = nullptr;
    SerialPortListModel *readerPorts = nullptr;
    const std::optional<QString> savedPort = store.text(QString::fromLatin1(SerialPortController::kSettingsKey));
    if (savedPort && !savedPort->isEmpty()) {
        reader = registry.find<SerialPortController>();
        if (!reader)
            reader = registry.put<SerialPortController>(
                std::make_unique<SerialPortController>(SerialPortHelper::instance(), store));
        readerPorts = new SerialPortListModel(reader, reader);
        QQmlEngine::setObjectOwnership(reader, QQmlEngine::CppOwnership);
        QQmlEngine::setObjectOwnership(readerPorts, QQmlEngine::CppOwnership);
    }
    return {
        {QStringLiteral("search"), QVariant::fromValue(search)},
        {QStringLiteral("home"), QVariant::fromValue(home)},
        {QStringLiteral("version"), QVariant::fromValue(version)},
        {QStringLiteral("detail"), QVariant::fromValue(detail)},
        {QStringLiteral("printList"), QVariant::fromValue(printList)},
        {QStringLiteral("adminName"), adminName},
        {QStringLiteral("reader"), QVariant::fromValue(reader)},
        {QStringLiteral("readerPorts"), QVariant::fromValue(readerPorts)},
    };
}

// The preview's controller belongs to its page: made for the member and card it is opened with
// (openCardPrintPreview), removed (and closed) when the page goes.
QVariantMap buildCardPrintPreview(ServiceRegistry &registry, const CardPrintPreviewRequest &request)
{
    qCDebug(lcPrint).noquote() << request.cardNumber;
    // Only one preview page is ever open; one still registered from elsewhere would be handed back
    // in place of the new member's.
    registry.remove<CardPrintPreviewController>();
    auto *controller = registry.put<CardPrintPreviewController>(std::make_unique<CardPrintPreviewController>(
            request.printData, request.cardNumber, request.createDate, client(registry), printSettings(registry),
            ToastCenter::instance()));
    return {{QStringLiteral("controller"), QVariant::fromValue(controller)}};
}

// The batch page's controller belongs to the page: made from the print list as it is when the
// page opens, removed (and closed) when the page goes.
QVariantMap buildBatchPrint(ServiceRegistry &registry)
{
    registry.remove<BatchPrintController>();
    auto *printList = registry.find<PrintListController>();
    auto *controller = registry.put<BatchPrintController>(std::make_unique<BatchPrintController>(
            printList ? printList->members() : QList<MemberModel>(), client(registry), ToastCenter::instance(),
            printSettings(registry), printList));
    return {{QStringLiteral("controller"), QVariant::fromValue(controller)}};
}

} // namespace

namespace AppRoutes {

const std::vector<RouteEntry> &routes()
{
    static const std::vector<RouteEntry> table{
        {QString::fromLatin1(Login), screen("auth/LoginScreen.qml"), {}},
        {QString::fromLatin1(Home), screen("home/HomeScreen.qml"), buildHome},
        {QString::fromLatin1(PrintSettings), screen("card/PrintSettingsScreen.qml"), {}},
        // Opened only for a card, by openCardPrintPreview.
        {QString::fromLatin1(CardPrintPreview), screen("card/CardPrintPreviewScreen.qml"), {}},
        {QString::fromLatin1(BatchPrint), screen("card/BatchPrintScreen.qml"), buildBatchPrint},
    };
    return table;
}

void openCardPrintPreview(const CardPrintPreviewRequest &request)
{
    Navigator *navigator = Navigator::current();
    if (!navigator)
        return;
    navigator->push(QString::fromLatin1(CardPrintPreview),
                    [request](ServiceRegistry &registry) { return buildCardPrintPreview(registry, request); });
}

} // namespace AppRoutes
