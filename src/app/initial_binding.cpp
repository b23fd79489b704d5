#include "app/initial_binding.h"

#include "controllers/auth_controller.h"
#include "controllers/card_controller.h"
#include "controllers/diagnostics_controller.h"
#include "controllers/print_settings_controller.h"
#include "core/network/api_client.h"
#include "core/storage/settings_store.h"
#include "framework/service_registry.h"

namespace InitialBinding {

void dependencies(ServiceRegistry &registry)
{
    // The process's services are looked up here, once, and handed to the controllers that use
    // them; no controller reaches for them itself.
    ApiClient &api = ApiClient::instance();
    registry.putUnowned<ApiClient>(&api);
    registry.put<AuthController>(std::make_unique<AuthController>(api));
    registry.put<CardController>(std::make_unique<CardController>());
    registry.put<PrintSettingsController>(std::make_unique<PrintSettingsController>());
    registry.put<DiagnosticsController>(std::make_unique<DiagnosticsController>(registry, SettingsStore::instance()));
}

} // namespace InitialBinding
