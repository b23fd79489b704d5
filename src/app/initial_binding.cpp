#include "app/initial_binding.h"

#include "controllers/auth_controller.h"
#include "controllers/card_controller.h"
#include "controllers/diagnostics_controller.h"
#include "controllers/print_settings_controller.h"
#include "core/network/api_client.h"
#include "core/storage/settings_store.h"
#include "framework/service_registry.h"
#include "framework/toast_center.h"

namespace InitialBinding {

void dependencies(ServiceRegistry &registry)
{
    // The process's services are looked up here, once, and handed to the controllers that use
    // them; no controller reaches for them itself.
    ApiClient &api = ApiClient::instance();
    ToastCenter &toasts = ToastCenter::instance();
    SettingsStore &store = SettingsStore::instance();
    registry.putUnowned<ApiClient>(&api);
    // The card controller first: the login hands it the admin's record for the permissions.
    auto *cards = registry.put<CardController>(std::make_unique<CardController>(api));
    registry.put<AuthController>(std::make_unique<AuthController>(api, toasts, cards));
    registry.put<PrintSettingsController>(std::make_unique<PrintSettingsController>(store, toasts));
    registry.put<DiagnosticsController>(std::make_unique<DiagnosticsController>(registry, store, toasts));
}

} // namespace InitialBinding
