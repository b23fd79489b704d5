#include "app/initial_binding.h"

#include "controllers/auth_controller.h"
#include "controllers/card_controller.h"
#include "controllers/diagnostics_controller.h"
#include "controllers/print_settings_controller.h"
#include "core/network/api_client.h"
#include "framework/service_registry.h"

namespace InitialBinding {

void dependencies(ServiceRegistry &registry)
{
    registry.putUnowned<ApiClient>(&ApiClient::instance());
    registry.put<AuthController>(std::make_unique<AuthController>());
    registry.put<CardController>(std::make_unique<CardController>());
    registry.put<PrintSettingsController>(std::make_unique<PrintSettingsController>());
    registry.put<DiagnosticsController>(std::make_unique<DiagnosticsController>());
}

} // namespace InitialBinding
