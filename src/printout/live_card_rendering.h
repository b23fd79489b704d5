#pragma once

#include "data/models/print_settings_model.h"
#include "printing/card_document.h"
#include "printing/card_renderer.h"

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QSize>
#include <QFutureWatcher>

#include <memory>
#include <optional>



// The layout editor's "real" view: the card PDF exactly as the print path makes it, for a fixed
// sample member, rendered back to pixels for the panel. Unlike the sketch it uses the card fonts,
// the PDF's own scale and a real Code 128.

// The sample member: "Zafir Qandil", groups named like the sketch's in both languages, power 5,
// renewal May 2026, a drawn photo, card number "123456789012". The barcode and the membership
// components follow the layout's own switches, as the sketch does.
[[nodiscard]] CardPrintRequest liveSampleCardRequest(const PrintSettings &settings);

// A drawn portrait (JPEG, so it takes the same embedding path as a member's photo). Made once.
[[nodiscard]] QByteArray liveSamplePhotoJpeg();

// The card renderer with the two card fonts from the assets, loaded once per process and then
// shared. Throws CardPdfError (Arabic) when a font is missing or unreadable; a later call tries
// again.
[[nodiscard]] std::shared_ptr<const CardRenderer> liveCardRenderer();

// The sample card as PDF bytes for `settings` and the card language `lang`. Throws CardPdfError.
[[nodiscard]] QByteArray liveSampleCardPdf(const PrintSettings &settings, const QString &lang,
                                           const CardRenderer &renderer);

// The first page of `pdf` as an image of exactly `pixels`, on white paper (the PDF leaves the card
// unpainted). Throws CardPdfError when the bytes do not read as a PDF or the page cannot be drawn.
[[nodiscard]] QImage renderCardPdfPage(const QByteArray &pdf, const QSize &pixels);

// Both steps: the sample card for `settings` drawn at `pixels`.
[[nodiscard]] QImage renderLiveSampleCard(const PrintSettings &settings, const QString &lang, const QSize &pixels);

// Makes the real view away from the user-interface thread, so a drag stays smooth while the card
// is written and rendered. The newest request wins: while one card is being made, later requests
// only replace the one that waits, and it starts as soon as the running one is done; every finished
// card is shown, and the last change of a drag is always the one shown in the end.
class LiveCardRenderer : public QObject
{
    Q_OBJECT
public:
    explicit LiveCardRenderer(QObject *parent = nullptr);
    ~LiveCardRenderer() override;

    void request(const PrintSettings &settings, const QString &lang, const QSize &pixels);
    [[nodiscard]] bool isBusy() const { return m_running; }

Q_SIGNALS:
    // A card has finished; `error` (Arabic) when it failed, with a null image.
    void rendered(const QImage &image, const QString &error);

private:
    struct Request
    {
        PrintSettings settings;
        QString lang;
        QSize pixels;
    };
    struct Result
    {
        QImage image;
        QString error;
    };
    void start(const Request &request);
    void finish();

    bool m_running = false;
    std::optional<Request> m_waiting;
    QFutureWatcher<Result> m_watcher;
};
