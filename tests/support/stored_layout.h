#pragma once

#include "controllers/print_settings_controller.h"
#include "core/storage/settings_store.h"
#include "framework/toast_center.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <memory>

// The card layout as the settings store holds it, read back by the layout tests.

// The key the layout is stored under, spelt out here so that a renamed key fails the tests.
inline const QString kLayoutKey = QStringLiteral("print_settings");

// The stored layout's text; empty when none is stored.
inline QString storedLayoutText()
{
    return SettingsStore::instance().text(kLayoutKey).value_or(QString());
}

// The stored layout as a JSON object; empty when none is stored.
inline QJsonObject storedLayout()
{
    return QJsonDocument::fromJson(storedLayoutText().toUtf8()).object();
}

// The keys of a stored layout's text in the order they are written.
inline QStringList keysInTextOrder(const QString &text)
{
    QStringList keys;
    static const QRegularExpression key(QStringLiteral("\"([A-Za-z]+)\":"));
    for (auto it = key.globalMatch(text); it.hasNext();)
        keys << it.next().captured(1);
    return keys;
}

// Points the settings store at `file`, emptied first, and returns a print settings controller that
// has read it: the default layout, whatever an earlier test stored.
inline std::unique_ptr<PrintSettingsController> freshPrintSettings(const QString &file)
{
    QFile::remove(file);
    SettingsStore::useFile(file);
    auto settings = std::make_unique<PrintSettingsController>(SettingsStore::instance(), ToastCenter::instance());
    settings->onInit();
    return settings;
}
