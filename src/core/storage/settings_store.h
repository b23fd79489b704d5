#pragma once

#include <QSettings>
#include <QString>
#include <QVariant>

#include <memory>
#include <optional>

// The plain, per-user settings store (the registry on Windows, an ini file elsewhere): the card
// layout, the reader port, the server address. Never holds a secret.
class SettingsStore
{
public:
    static SettingsStore &instance();

    // Stores everything in `iniPath` instead of the platform's store (tests, portable installs).
    static void useFile(const QString &iniPath);

    [[nodiscard]] std::optional<QString> text(const QString &key) const;
    void setText(const QString &key, const QString &value);
    void remove(const QString &key);
    // False when the store cannot be written (read-only file, no access).
    [[nodiscard]] bool isWritable() const;
    void sync();
    // Writes every change out now and says whether that worked. False leaves the changes readable
    // here (until the program ends) but not stored.
    [[nodiscard]] bool syncChecked();

    [[nodiscard]] QSettings &settings() { return *m_settings; }

private:
    SettingsStore();
    std::unique_ptr<QSettings> m_settings;
};
