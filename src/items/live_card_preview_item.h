#pragma once

#include "data/models/print_settings_model.h"
#include "printout/live_card_rendering.h"
#include "printing/live_preview_layout.h"

#include <QFont>
#include <QImage>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

#include <optional>

// The card in the layout editor's preview panel. It only draws: the sketch comes from
// layoutLivePreview(), the real view from renderLiveSampleCard(). Give it the panel's inner area
// (the panel less its 16 px margin); the card box is fitted into the item and centred.
class LiveCardPreviewItem : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    /// The layout to draw.
    Q_PROPERTY(PrintSettings settings READ settings WRITE setSettings NOTIFY settingsChanged)
    /// Card language of the sample membership number: "ar", anything else English.
    Q_PROPERTY(QString language READ language WRITE setLanguage NOTIFY languageChanged)
    /// Shows the real card PDF of the sample member instead of the sketch.
    Q_PROPERTY(bool realRendering READ realRendering WRITE setRealRendering NOTIFY realRenderingChanged)
    /// The card box in item coordinates (empty while the card has no size).
    Q_PROPERTY(QRectF cardBox READ cardBox NOTIFY cardBoxChanged)
    /// Why the real view could not be drawn (Arabic), or "" when it was.
    Q_PROPERTY(QString renderError READ renderError NOTIFY renderErrorChanged)

public:
    explicit LiveCardPreviewItem(QQuickItem *parent = nullptr);

    [[nodiscard]] const PrintSettings &settings() const { return m_settings; }
    void setSettings(const PrintSettings &settings);
    [[nodiscard]] QString language() const { return m_language; }
    void setLanguage(const QString &language);
    [[nodiscard]] bool realRendering() const { return m_realRendering; }
    void setRealRendering(bool on);
    [[nodiscard]] QRectF cardBox() const { return m_layout.cardBox; }
    [[nodiscard]] QString renderError() const { return m_renderError; }

    // What the next paint will draw, brought up to date: the sketch's geometry and, in the real
    // view, a new card asked for (it arrives later, see realCardRendered). Runs on the GUI thread
    // before each frame (polish); paint() itself only draws. Public so that a frame can be
    // prepared without a window (benchmarks, tests).
    void prepareFrame();
    // The device pixels per logical pixel the real view is rendered for; the window's when shown.
    void setRenderScale(double scale);

    void paint(QPainter *painter) override;

    // The sketch's text measure: the interface font, unhinted so sizes scale exactly.
    [[nodiscard]] static PreviewTextMeasure textMeasure();

Q_SIGNALS:
    void settingsChanged();
    void languageChanged();
    void realRenderingChanged();
    void cardBoxChanged();
    void renderErrorChanged();
    // A newly rendered real card (or its failure) is in place for the next paint.
    void realCardRendered();

protected:
    void updatePolish() override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;
    void itemChange(ItemChange change, const ItemChangeData &value) override;

private:
    void invalidate(bool realViewToo);
    void setRenderError(const QString &error);
    void paintSketch(QPainter *painter) const;
    void paintCardFrame(QPainter *painter, double scale);

    PrintSettings m_settings;
    QString m_language = QStringLiteral("en");
    bool m_realRendering = false;
    double m_renderScale = 0; // 0: the window's

    bool m_layoutDirty = true;
    bool m_realDirty = true;
    LivePreviewLayout m_layout;
    // The bars as the last barcode painter drew them; rebuilt when a new painter says it must
    // repaint or the barcode box changes size.
    std::optional<PreviewBarcodePainter> m_barPainter;
    QSizeF m_barBoxSize;
    QList<QRectF> m_barRects;

    LiveCardRenderer m_renderer;
    QImage m_realImage;
    QString m_renderError;
    QImage m_layer;
    QImage m_shadow;
    QSizeF m_shadowFor;
};
