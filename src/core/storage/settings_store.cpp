#include "core/storage/settings_store.h"

#include <QFileInfo>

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
    std::unique_ptr<QSettings> &current = instance().m_settings;
    // Changes not yet written go to the previous file as the old store closes, unless that file
    // has been removed meanwhile: whoever removed it wants a store without them (tests start
    // afresh that way), so they must not bring it back.
    if (current->format() == QSettings::IniFormat && !QFileInfo::exists(current->fileName()))
        current->clear();
    current.reset();
    current = std::make_unique<QSettings>(iniPath, QSettings::IniFormat);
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
    // No sync() here: the layout editor stores on every slider step, and a forced flush is a
    // registry flush on Windows and an fsync'd file rewrite elsewhere (20-30 ms each). The value
    // is readable at once; QSettings writes it back from the event loop and when it is destroyed.
    m_settings->setValue(key, value);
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

bool SettingsStore::syncChecked()
{
    m_settings->sync();
    if (m_settings->status() == QSettings::NoError)
        return true;
    // A QSettings keeps reporting its first error for as long as it lives, even once its file can
    // be written again (the admin fixed the folder's rights): a fresh one on the same store,
    // holding everything this one holds, says how it is now.
    auto fresh = std::make_unique<QSettings>(m_settings->fileName(), m_settings->format());
    const QStringList keys = m_settings->allKeys();
    for (const QString &key : keys)
        fresh->setValue(key, m_settings->value(key));
    m_settings = std::move(fresh);
    m_settings->sync();
    return m_settings->status() == QSettings::NoError;
}
