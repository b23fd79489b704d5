#pragma once

class ServiceRegistry;

// Registers the controllers that live for the whole process, before the first route is built:
// the API client, then login, cards and print settings, in that order (their start hooks begin
// the stored-login check and the layout and font load).
namespace InitialBinding {
void dependencies(ServiceRegistry &registry);
}
