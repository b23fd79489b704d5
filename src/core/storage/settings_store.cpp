#include "core/storage/settings_store.h"

namespace {
constexpr auto kOrganisation = "Velmora";
constexpr auto kApplication = "tesseladmin";
}

SettingsStore::SettingsStore()
    : m_settings(std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                             QString::fromLatin1(kOrganisation),
                                             QString::fromLatin1(kApplication)))
{
}

SettingsStore &SettingsStore::instance()
{
    static SettingsStore store;
    return store;
}

void SettingsStore::useFile(const QString &iniPath)
{
    instance().m_settings = std::make_unique<QSettings>(iniPath, QSettings::IniFormat);
}

std::optional<QString> SettingsStore::text(const QString &key) const
{
    const QVariant value = m_settings->value(key);
    if (!value.isValid())
        return std::nullopt;
    return value.toString();
}

void SettingsStore::setText(const QString &key, const QString &value)
{
    m_settings->setValue(key, value);
    m_settings->sync();
}

void SettingsStore::remove(const QString &key)
{
    m_settings->remove(key);
    m_settings->sync();
}

bool SettingsStore::isWritable() const
{
    return m_settings->isWritable();
}

void SettingsStore::sync()
{
    m_settings->sync();
}
