#pragma once

#include "data/models/card_print_data_model.h"
#include "data/models/print_settings_model.h"
#include "framework/controller.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

#include <QCoroTask>

#include <memory>
#include <optional>


// Owns the card layout (stored under "print_settings"), the language of the printed card and the
// two card fonts, and turns a member's print data into the card document.
class CardRenderer;
class SettingsStore;
class ToastCenter;

class PrintSettingsController : public Controller
{
    Q_OBJECT
    /// The current card layout.
    Q_PROPERTY(PrintSettings settings READ settings NOTIFY settingsChanged)
    /// Language of the printed card ("en" or "ar"); only the group names depend on it.
    Q_PROPERTY(QString previewLanguage READ previewLanguage NOTIFY previewLanguageChanged)
    /// Both card fonts are loaded (read the first time this is asked).
    Q_PROPERTY(bool fontsLoaded READ fontsLoaded NOTIFY fontsChanged)
    /// A change of this visit to the layout editor can be undone.
    Q_PROPERTY(bool canUndo READ canUndo NOTIFY canUndoChanged)

public:
    // The layout is kept in `store`; a layout that cannot be stored, and the layout file's export
    // and import, are told in `toasts`.
    PrintSettingsController(SettingsStore &store, ToastCenter &toasts, QObject *parent = nullptr);
    ~PrintSettingsController() override;

    // Loads the stored layout, then the fonts.
    void onInit() override;

    [[nodiscard]] const PrintSettings &settings() const { return m_settings; }
    [[nodiscard]] QString previewLanguage() const { return m_previewLanguage; }
    [[nodiscard]] bool fontsLoaded() const;
    // What draws the cards, with the card fonts. When they were not there at start-up they are
    // looked for again here, so fonts put in place later are used without a restart.
    [[nodiscard]] std::shared_ptr<const CardRenderer> renderer();

    // Replaces the given fields (keys as stored: the 21 lengths and sizes, the five switches and
    // "dpi"; "defaultLanguage" and "fontFamily" are not changed here), stores the record and
    // notifies. A value of the wrong kind is skipped; ranges are the editor's business.
    Q_INVOKABLE void updateSettings(const QVariantMap &changes);
    // Back to the default layout, stored; the card language in use stays until the next start.
    Q_INVOKABLE void resetToDefaults();
    Q_INVOKABLE void setLanguage(const QString &lang);

    // Undo for the layout editor: every change is stored at once, so a slip is taken back here
    // rather than by resetting everything. One step is one updateSettings, setLanguage,
    // resetToDefaults or importLayout, or everything between beginChange() and endChange() (a
    // slider drag). Undo restores the layout and the card language as they were before the step,
    // and stores them.
    Q_INVOKABLE void beginChange();
    Q_INVOKABLE void endChange();
    Q_INVOKABLE void undo();
    // A new visit of the editor starts with nothing to undo.
    Q_INVOKABLE void clearUndoHistory();
    [[nodiscard]] bool canUndo() const { return !m_undoSteps.isEmpty(); }

    // The current layout as a layout file (the 29 stored keys). A green toast on success, a red
    // one with the reason on failure.
    Q_INVOKABLE bool exportLayout(const QUrl &file);
    // Loads a layout file as the current layout (one undo step) and stores it; the card language
    // becomes the file's. A file that does not load as a layout (a value outside the editor's
    // range for it included) changes nothing and its reason goes to a red toast. A store that
    // cannot be written is said in red too, and the imported layout then lasts until the program
    // ends. True when imported and stored.
    Q_INVOKABLE bool importLayout(const QUrl &file);

    // The settings key of the stored layout.
    static constexpr const char *kSettingsKey = "print_settings";

Q_SIGNALS:
    void settingsChanged();
    void previewLanguageChanged();
    void fontsChanged();
    void canUndoChanged();

private:
    friend class TestCardTexts;

    void _loadSettings();
    // Stores the current layout; false (and a red toast) when the store could not be written.
    bool _saveSettings();
    // Writes the store out and checks that it worked; a failure is said with a red toast.
    bool _writeOutSettings();
    void _loadFonts();

    [[nodiscard]] static QString _buildGroupId(const CardPrintData &printData, const QString &lang,
                                               bool showCategory, bool showDefault, bool showMembership,
                                               bool showPower);
    [[nodiscard]] static QString _buildRenewalDate(const std::optional<QString> &renewalDate);

    void setSettings(const PrintSettings &settings);
    void setPreviewLanguage(const QString &lang);

    SettingsStore &m_store;
    ToastCenter &m_toasts;
    PrintSettings m_settings;
    QString m_previewLanguage = QStringLiteral("en");
    // Made when first asked for (fontsLoaded, renderer), then kept.
    mutable std::shared_ptr<const CardRenderer> m_renderer;

    // What an undo step restores.
    struct UndoStep
    {
        PrintSettings settings;
        QString previewLanguage;
        bool operator==(const UndoStep &) const = default;
    };
    [[nodiscard]] UndoStep currentUndoStep() const;
    // Called after a change with the state from before it; outside a grouped change it becomes a
    // step unless nothing changed.
    void recordUndoStep(const UndoStep &before);
    void pushUndoStep(const UndoStep &step);
    // Enough for any editing session; the oldest steps go first.
    static constexpr int kMaxUndoSteps = 500;
    QList<UndoStep> m_undoSteps;
    int m_changeDepth = 0;
    std::optional<UndoStep> m_changeStart;
};
