#pragma once

#include "framework/controller.h"

#include <QString>

class ServiceRegistry;
class SettingsStore;
class ToastCenter;

// What a technician needs to look into a problem of this office's program, in one text for the
// clipboard: the program's version and build, the server it talks to and the version that server
// publishes, Qt's version, the platform, the card reader's port and the last lines of the log.
// Nothing secret: no token or password is read here, and the log lines are masked already.
// Made at start-up; the settings screen reaches it as a singleton.
class DiagnosticsController : public Controller
{
    Q_OBJECT

public:
    // The published version comes from the version check the home route registers, when there
    // is one; the reader port from the settings store. The copy is confirmed in `toasts`.
    DiagnosticsController(ServiceRegistry &registry, SettingsStore &settings, ToastCenter &toasts,
                          QObject *parent = nullptr);

    // The text as copied, assembled anew on each call.
    [[nodiscard]] QString text() const;
    // Puts text() on the clipboard and says so with a toast.
    Q_INVOKABLE void copyToClipboard();

private:
    ServiceRegistry &m_registry;
    SettingsStore &m_settings;
    ToastCenter &m_toasts;
};
