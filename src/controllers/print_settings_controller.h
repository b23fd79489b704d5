#pragma once

#include "app/controller.h"
#include "data/models/card_print_data_model.h"
#include "data/models/print_settings_model.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <QCoroTask>

#include <memory>
#include <optional>

class CardFont;
class QWindow;

// Owns the card layout (stored under "print_settings"), the language of the printed card and the
// two card fonts, and turns a member's print data into the card document and a print job.
class PrintSettingsController : public Controller
{
    Q_OBJECT
    /// The current card layout.
    Q_PROPERTY(PrintSettings settings READ settings NOTIFY settingsChanged)
    /// Language of the printed card ("en" or "ar"); only the group names depend on it.
    Q_PROPERTY(QString previewLanguage READ previewLanguage NOTIFY previewLanguageChanged)
    /// Both card fonts are loaded.
    Q_PROPERTY(bool fontsLoaded READ fontsLoaded NOTIFY fontsChanged)

public:
    explicit PrintSettingsController(QObject *parent = nullptr);
    ~PrintSettingsController() override;

    // Loads the stored layout, then the fonts.
    void onInit() override;

    [[nodiscard]] const PrintSettings &settings() const { return m_settings; }
    [[nodiscard]] QString previewLanguage() const { return m_previewLanguage; }
    [[nodiscard]] std::shared_ptr<const CardFont> boldFont() const { return m_boldFont; }
    [[nodiscard]] std::shared_ptr<const CardFont> mediumFont() const { return m_mediumFont; }
    [[nodiscard]] bool fontsLoaded() const { return m_boldFont && m_mediumFont; }

    // Replaces the given fields (keys as stored: the 21 lengths and sizes, the five switches and
    // "dpi"; "defaultLanguage" and "fontFamily" are not changed here), stores the record and
    // notifies. A value of the wrong kind is skipped; ranges are the editor's business.
    Q_INVOKABLE void updateSettings(const QVariantMap &changes);
    // Back to the default layout, stored; the card language in use stays until the next start.
    Q_INVOKABLE void resetToDefaults();
    Q_INVOKABLE void setLanguage(const QString &lang);

    // The card as a one-page PDF from the current layout and language. Throws CardPdfError.
    QCoro::Task<QByteArray> generateCardPdf(QString cardNumber, CardPrintData printData, bool showBarcode,
                                            bool showCategory, bool showDefault, bool showMembership,
                                            bool showPower, QStringList selectedNames);
    // Generates the card and hands it to the platform print dialog, window-modal to `window` (the
    // window the print was asked from; from QML, the screen's Window.window); ends when the dialog
    // is done. Failures (generation, dialog) are thrown to the caller.
    QCoro::Task<void> printCard(QString cardNumber, CardPrintData printData, bool showBarcode, bool showCategory,
                                bool showDefault, bool showMembership, bool showPower, QStringList selectedNames,
                                QWindow *window = nullptr);

    [[nodiscard]] static QString _buildGroupId(const CardPrintData &printData, const QString &lang,
                                               bool showCategory, bool showDefault, bool showMembership,
                                               bool showPower);
    [[nodiscard]] static QString _buildRenewalDate(const std::optional<QString> &renewalDate);

    // The settings key of the stored layout.
    static constexpr const char *kSettingsKey = "print_settings";

    void _loadSettings();
    void _saveSettings();
    void _loadFonts();

Q_SIGNALS:
    void settingsChanged();
    void previewLanguageChanged();
    void fontsChanged();

private:
    void setSettings(const PrintSettings &settings);
    void setPreviewLanguage(const QString &lang);

    PrintSettings m_settings;
    QString m_previewLanguage = QStringLiteral("en");
    std::shared_ptr<const CardFont> m_boldFont;
    std::shared_ptr<const CardFont> m_mediumFont;
};
