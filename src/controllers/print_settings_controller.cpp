#include "controllers/print_settings_controller.h"

#include "core/storage/settings_store.h"
#include "core/utils/logging.h"
#include "core/utils/parse_error.h"
#include "framework/toast_center.h"
#include "printing/asset_path.h"
#include "printing/card_document.h"
#include "printing/card_pdf_error.h"
#include "printing/card_pdf_writer.h"
#include "printing/card_renderer.h"
#include "printing/layout_file.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaProperty>

namespace {

// The fields the editor may change one by one: every stored field but the language (setLanguage)
// and the unused font family.
bool isEditableField(const QString &key)
{
    return key != QLatin1String("defaultLanguage") && key != QLatin1String("fontFamily");
}

bool isNumber(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return true;
    default:
        return false;
    }
}

} // namespace

PrintSettingsController::PrintSettingsController(SettingsStore &store, ToastCenter &toasts, QObject *parent)
    : Controller(parent)
    , m_store(store)
    , m_toasts(toasts)
{
}

PrintSettingsController::~PrintSettingsController() = default;

void PrintSettingsController::onInit()
{
    _loadSettings();
    // The fonts themselves are read when a card is first drawn, not here: the login screen has
    // no use for them. That they are there is said once at start-up, loudly: without these
    // files no card can be printed, and the admin only finds out when printing (a red toast
    // then).
    if (const QStringList missing = missingCardFonts(); !missing.isEmpty()) {
        qCCritical(lcPrint).noquote() << QStringLiteral("card fonts missing: %1 not found in %2; cards cannot be printed")
                                             .arg(missing.join(QStringLiteral(", ")),
                                                  assetSearchRoots().join(QStringLiteral(", ")));
    }
}

void PrintSettingsController::setSettings(const PrintSettings &settings)
{
    m_settings = settings;
    // Always announced: a field changed in place must redraw the editor and the preview as well.
    Q_EMIT settingsChanged();
}

void PrintSettingsController::setPreviewLanguage(const QString &lang)
{
    if (m_previewLanguage == lang)
        return;
    m_previewLanguage = lang;
    Q_EMIT previewLanguageChanged();
}

void PrintSettingsController::_loadSettings()
{
    const std::optional<QString> stored = m_store.text(QString::fromLatin1(kSettingsKey));
    if (stored) {
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(stored->toUtf8(), &error);
        try {
            if (error.error != QJsonParseError::NoError || !document.isObject())
                throw ParseError(QStringLiteral("إعدادات الطباعة المخزنة ليست كائن JSON"));
            setSettings(PrintSettings::fromJson(document.object()));
        } catch (const ParseError &failure) {
            // The defaults stay in use and the stored text is left as it is until the next change.
            qCWarning(lcPrint) << "stored print settings not loaded:" << failure.message();
        }
    }
    setPreviewLanguage(m_settings.defaultLanguage);
}

bool PrintSettingsController::_saveSettings()
{
    m_store.setText(QString::fromLatin1(kSettingsKey), QString::fromUtf8(m_settings.toJsonText()));
    // A slider drag stores every step but writes the store out once, when the drag ends: a write
    // is a file rewrite (a registry flush on Windows) of some milliseconds each.
    if (m_changeDepth > 0)
        return true;
    return _writeOutSettings();
}

bool PrintSettingsController::_writeOutSettings()
{
    if (m_store.syncChecked())
        return true;
    // Said at once, in red: otherwise the layout looks stored and is gone after a restart.
    qCWarning(lcPrint) << "print settings could not be stored; the change stays in memory until the program ends";
    m_toasts.failure(QStringLiteral("خطأ"), QStringLiteral("تعذّر حفظ إعدادات الطباعة في ملف الإعدادات؛ التغيير مطبّق "
                                                          "حتى إغلاق البرنامج فقط"));
    return false;
}

void PrintSettingsController::_loadFonts()
{
    // Fonts that fail to load leave the ones loaded before (none at first).
    std::shared_ptr<const CardRenderer> loaded = CardRenderer::fromAssets();
    if (loaded->ready() || !m_renderer)
        m_renderer = std::move(loaded);
    Q_EMIT fontsChanged();
}

bool PrintSettingsController::fontsLoaded() const
{
    if (!m_renderer)
        m_renderer = CardRenderer::fromAssets();
    return m_renderer->ready();
}

std::shared_ptr<const CardRenderer> PrintSettingsController::renderer()
{
    if (!fontsLoaded())
        _loadFonts();
    return m_renderer;
}

void PrintSettingsController::updateSettings(const QVariantMap &changes)
{
    const UndoStep before = currentUndoStep();
    PrintSettings updated = m_settings;
    const QMetaObject &meta = PrintSettings::staticMetaObject;
    for (auto it = changes.cbegin(); it != changes.cend(); ++it) {
        const int index = meta.indexOfProperty(it.key().toLatin1().constData());
        const QMetaProperty property = index >= 0 ? meta.property(index) : QMetaProperty();
        if (!property.isValid() || !property.isWritable() || !isEditableField(it.key())) {
            qCWarning(lcPrint) << "updateSettings: not an editable layout field:" << it.key();
            continue;
        }
        const QVariant &value = it.value();
        bool accepted = false;
        switch (property.typeId()) {
        case QMetaType::Double:
            accepted = isNumber(value) && property.writeOnGadget(&updated, QVariant(value.toDouble()));
            break;
        case QMetaType::Bool:
            accepted = value.typeId() == QMetaType::Bool && property.writeOnGadget(&updated, value);
            break;
        case QMetaType::Int: {
            // A whole number only; 600.5 dpi is not a resolution.
            const double number = value.toDouble();
            accepted = isNumber(value) && number == std::floor(number) && std::abs(number) <= 1e9
                && property.writeOnGadget(&updated, QVariant(int(number)));
            break;
        }
        default:
            break;
        }
        if (!accepted)
            qCWarning(lcPrint) << "updateSettings: wrong kind of value for" << it.key() << value;
    }
    setSettings(updated);
    _saveSettings();
    recordUndoStep(before);
}

void PrintSettingsController::resetToDefaults()
{
    const UndoStep before = currentUndoStep();
    setSettings(PrintSettings{});
    _saveSettings();
    _loadFonts();
    recordUndoStep(before);
}

void PrintSettingsController::setLanguage(const QString &lang)
{
    const UndoStep before = currentUndoStep();
    setPreviewLanguage(lang);
    PrintSettings updated = m_settings;
    updated.defaultLanguage = lang;
    setSettings(updated);
    _saveSettings();
    recordUndoStep(before);
}

PrintSettingsController::UndoStep PrintSettingsController::currentUndoStep() const
{
    return {m_settings, m_previewLanguage};
}

void PrintSettingsController::pushUndoStep(const UndoStep &step)
{
    const bool couldUndo = canUndo();
    m_undoSteps.append(step);
    while (m_undoSteps.size() > kMaxUndoSteps)
        m_undoSteps.removeFirst();
    if (!couldUndo)
        Q_EMIT canUndoChanged();
}

void PrintSettingsController::recordUndoStep(const UndoStep &before)
{
    // Inside a grouped change the state from its start becomes the step, at endChange().
    if (m_changeDepth > 0 || before == currentUndoStep())
        return;
    pushUndoStep(before);
}

void PrintSettingsController::beginChange()
{
    if (m_changeDepth++ == 0)
        m_changeStart = currentUndoStep();
}

void PrintSettingsController::endChange()
{
    if (m_changeDepth == 0 || --m_changeDepth > 0)
        return;
    const bool changed = m_changeStart && *m_changeStart != currentUndoStep();
    if (changed)
        pushUndoStep(*m_changeStart);
    m_changeStart.reset();
    if (changed)
        _writeOutSettings();
}

void PrintSettingsController::undo()
{
    const bool couldUndo = canUndo();
    std::optional<UndoStep> step;
    // A drag whose end never arrived (its control went away) is the step to take back.
    if (m_changeDepth > 0) {
        if (m_changeStart && *m_changeStart != currentUndoStep())
            step = *m_changeStart;
        m_changeDepth = 0;
        m_changeStart.reset();
    }
    if (!step) {
        if (m_undoSteps.isEmpty())
            return;
        step = m_undoSteps.takeLast();
    }
    setPreviewLanguage(step->previewLanguage);
    setSettings(step->settings);
    _saveSettings();
    if (canUndo() != couldUndo)
        Q_EMIT canUndoChanged();
}

void PrintSettingsController::clearUndoHistory()
{
    // A drag whose end never came has stored its steps; they are written out now.
    if (m_changeDepth > 0) {
        m_changeDepth = 0;
        _writeOutSettings();
    }
    m_changeStart.reset();
    if (m_undoSteps.isEmpty())
        return;
    m_undoSteps.clear();
    Q_EMIT canUndoChanged();
}

namespace {

// The file dialogs hand over addresses; only files on this machine are read or written.
QString localFilePath(const QUrl &file)
{
    if (file.isLocalFile())
        return file.toLocalFile();
    if (file.scheme().isEmpty())
        return file.path();
    return {};
}

} // namespace

bool PrintSettingsController::exportLayout(const QUrl &file)
{
    const QString error = writeLayoutFile(m_settings, localFilePath(file));
    if (!error.isEmpty()) {
        qCWarning(lcPrint) << "layout export failed:" << error;
        m_toasts.failure(QStringLiteral("تعذّر التصدير"), error);
        return false;
    }
    m_toasts.success(QStringLiteral("تم"), QStringLiteral("تم تصدير إعدادات الطباعة إلى الملف"));
    return true;
}

bool PrintSettingsController::importLayout(const QUrl &file)
{
    const LayoutFileRead read = readLayoutFile(localFilePath(file));
    if (!read.settings) {
        qCWarning(lcPrint) << "layout import refused:" << read.error;
        m_toasts.failure(QStringLiteral("تعذّر الاستيراد"), read.error);
        return false;
    }
    const UndoStep before = currentUndoStep();
    // As when the stored layout is loaded: the card language is the layout's.
    setPreviewLanguage(read.settings->defaultLanguage);
    setSettings(*read.settings);
    const bool stored = _saveSettings();
    recordUndoStep(before);
    // A store that could not be written has said so in red; no green toast contradicts it.
    if (!stored)
        return false;
    m_toasts.success(QStringLiteral("تم"), QStringLiteral("تم استيراد إعدادات الطباعة من الملف"));
    return true;
}

QString PrintSettingsController::_buildGroupId(const CardPrintData &printData, const QString &lang,
                                               bool showCategory, bool showDefault, bool showMembership,
                                               bool showPower)
{
    return cardGroupId(printData, lang, showCategory, showDefault, showMembership, showPower);
}

QString PrintSettingsController::_buildRenewalDate(const std::optional<QString> &renewalDate)
{
    return CardTexts::renewalLine(renewalDate);
}

