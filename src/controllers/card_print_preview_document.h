#pragma once

#include "data/models/print_settings_model.h"
#include "printing/card_document.h"

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <functional>

class PrintSettingsController;

// The print preview's card document: the card of the current choices made anew whenever they,
// the layout, the card language or the card fonts change (changes that come together make one
// document), kept for the preview pane with the layout and barcode number it was made with, and
// its barcode read back from the pane's picture of it: a card whose barcode would not scan is
// warned of under the page. Part of CardPrintPreviewController.
class CardPrintPreviewDocument : public QObject
{
    Q_OBJECT

public:
    // What the document is made of, asked each time it is made.
    struct Source
    {
        // A card can be made at all (the photo is there); without it the document is empty.
        std::function<bool()> ready;
        // The print of the current choices; may throw CardPdfError to refuse the card.
        std::function<CardPrintRequest()> request;
        // What the current choices' barcode encodes; "" when they draw none.
        std::function<QString()> barcodeNumber;
    };

    // The layout, the language and the renderer come from `settings`, whose changes remake the
    // document.
    CardPrintPreviewDocument(Source source, PrintSettingsController &settings, QObject *parent = nullptr);

    [[nodiscard]] bool ready() const { return m_source.ready(); }
    // What the barcode of a card made now would encode ("" for none).
    [[nodiscard]] QString barcodeNumber() const { return m_source.barcodeNumber(); }

    // The card of the current choices, with the layout and language as they are now; empty
    // without a photo. Throws CardPdfError.
    QCoro::Task<QByteArray> generate();

    // The current document (empty while there is no photo or it could not be made).
    [[nodiscard]] const QByteArray &pdf() const { return m_pdf; }
    // Goes up by one whenever `pdf` or `error` changes: the pane renders afresh.
    [[nodiscard]] int revision() const { return m_revision; }
    // Why the last document could not be made, shown in place of the page; "" when it was.
    [[nodiscard]] const QString &error() const { return m_error; }
    // The layout `pdf` was made with, and the number its barcode must read as ("" when it carries
    // no barcode): what a pane that draws the page needs to check it.
    [[nodiscard]] const PrintSettings &layout() const { return m_layout; }
    [[nodiscard]] const QString &pdfBarcodeNumber() const { return m_pdfBarcodeNumber; }
    // Shown under the preview when its barcode does not read back; "" otherwise.
    [[nodiscard]] const QString &barcodeWarning() const { return m_barcodeWarning; }

    // Makes the document anew now.
    void refresh();
    // Makes it anew once the changes of this moment are all in (nothing while there is no photo).
    void scheduleRefresh();
    // The choices changed: the document is made anew, and a warning about a barcode that is no
    // longer drawn goes at once.
    void choicesChanged();

    // The current document's page drawn to fit `boxPx`; its barcode is read from that same
    // picture to set `barcodeWarning`. Null while there is no document.
    QImage renderPreview(const QSize &boxPx);
    // For a pane that draws the page itself: reads the barcode from the picture it already has,
    // sets `barcodeWarning` and returns it.
    QString checkPreviewImage(const QImage &image);
    // For a pane that reads the barcode of its picture away from the user-interface thread: what
    // was read from the picture of document `revision`. An answer for an older document is dropped.
    void setPreviewBarcodeRead(int revision, const QStringList &decoded);

Q_SIGNALS:
    // `pdf`, `revision` or `error` changed.
    void pdfChanged();
    void barcodeWarningChanged();

private:
    QCoro::Task<void> regenerate();
    void setPreview(QByteArray pdf, QString error, const PrintSettings &layout, QString barcodeNumber);
    void setBarcodeWarning(const QString &warning);
    // Whether the current choices put a barcode on the card at all.
    [[nodiscard]] bool barcodeDrawn() const { return !m_source.barcodeNumber().isEmpty(); }

    Source m_source;
    PrintSettingsController &m_settings;

    QByteArray m_pdf;
    // The layout `m_pdf` was made with: where the preview's picture has its barcode.
    PrintSettings m_layout;
    // What the barcode of `m_pdf` encodes; "" when it has none.
    QString m_pdfBarcodeNumber;
    QString m_error;
    int m_revision = 0;
    QString m_barcodeWarning;
    bool m_refreshQueued = false;
    bool m_generating = false;
    bool m_generateAgain = false;
};
