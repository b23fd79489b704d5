/*
 * Registers the C++ types that screens import as Tessel.Core 1.0, so it must run before an engine
 * loads a screen using them. Controllers are registered by name only, the app context as a
 * singleton, and the layout editor's two types as ones QML may create.
 */
#include "app/qml_types.h"

#include "app/app_context.h"
#include "app/navigator.h"
#include "app/toast_center.h"
#include "controllers/auth_controller.h"
#include "controllers/card_controller.h"
#include "controllers/home_controller.h"
#include "controllers/member_search_controller.h"
#include "controllers/print_settings_controller.h"
#include "controllers/version_check_controller.h"
#include "printing/layout_editor_row_model.h"
#include "printing/live_card_preview_item.h"

#include <QCoroQml>
#include <QQmlEngine>

namespace {
constexpr auto kUri = "Tessel.Core";
// QML reports this text as the error when a screen tries to create one of the controllers.
const QString kFromCpp = QStringLiteral("created by the program, not by screens");

template<typename T>
void registerController(const char *name)
{
    qmlRegisterUncreatableType<T>(kUri, 1, 0, name, kFromCpp);
}
} // namespace

void registerQmlTypes()
{
    // Registration is process-wide, so later calls return at once, however many engines are built.
    static bool registered = false;
    if (registered)
        return;
    registered = true;

    QCoro::Qml::registerTypes();
    // A callback, not a fixed instance: screen tests build one engine after another.
    qmlRegisterSingletonType<AppContext>(kUri, 1, 0, "App", [](QQmlEngine *, QJSEngine *) -> QObject * {
        AppContext *context = &AppContext::instance();
        // Without this the engine would own the object the callback returns and delete it on
        // closing, leaving the next engine a dangling instance.
        QJSEngine::setObjectOwnership(context, QJSEngine::CppOwnership);
        return context;
    });
    registerController<Navigator>("Navigator");
    registerController<ToastCenter>("ToastCenter");
    registerController<AuthController>("AuthController");
    registerController<CardController>("CardController");
    registerController<HomeController>("HomeController");
    registerController<PrintSettingsController>("PrintSettingsController");
    registerController<MemberSearchController>("MemberSearchController");
    registerController<VersionCheckController>("VersionCheckController");
    // The layout editor makes its own preview item and row model.
    qmlRegisterType<LiveCardPreviewItem>(kUri, 1, 0, "LiveCardPreviewItem");
    qmlRegisterType<LayoutEditorRowModel>(kUri, 1, 0, "LayoutEditorRowModel");
}
