#pragma once

#include "data/models/print_settings_model.h"

#include <QFutureWatcher>
#include <QImage>
#include <QPointer>
#include <QQuickItem>
#include <QRectF>
#include <QSize>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <optional>

class CardPrintPreviewController;
Q_MOC_INCLUDE("controllers/card_print_preview_controller.h")

// The print preview's page: the controller's card document drawn with QtPdf, fitted into the item
// (at most `maximumPageWidth` logical pixels wide) and centred. The page is rendered for the
// window's device pixels, so it is as sharp as the screen allows, and drawn 1:1 from that picture.
// The picture is made before the next frame (on a worker when it is large), and its barcode is
// read on a worker thread; the newest document wins, and what the picture's barcode reads goes
// back to the controller (its barcodeWarning). A document that cannot be drawn leaves the page
// empty and says why in renderError.
class CardPdfPreviewItem : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    /// Whose document to show.
    Q_PROPERTY(CardPrintPreviewController *controller READ controller WRITE setController NOTIFY controllerChanged)
    /// The widest the page is drawn, in logical pixels.
    Q_PROPERTY(qreal maximumPageWidth READ maximumPageWidth WRITE setMaximumPageWidth NOTIFY maximumPageWidthChanged)
    /// Where the page is (or will be) drawn, in item coordinates; empty while there is no document.
    Q_PROPERTY(QRectF pageRect READ pageRect NOTIFY pageRectChanged)
    /// The document revision whose page is on screen; 0 while none is.
    Q_PROPERTY(int shownRevision READ shownRevision NOTIFY shownChanged)
    /// Size of the page picture on screen, in device pixels.
    Q_PROPERTY(QSize shownPixels READ shownPixels NOTIFY shownChanged)
    /// A page is being rendered.
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    /// Why the page could not be drawn (Arabic); "" when it was.
    Q_PROPERTY(QString renderError READ renderError NOTIFY renderErrorChanged)
    /// What stands in place of the page: why the document could not be made, else why it could
    /// not be drawn; "" while neither failed.
    Q_PROPERTY(QString errorText READ errorText NOTIFY errorTextChanged)

public:
    explicit CardPdfPreviewItem(QQuickItem *parent = nullptr);
    ~CardPdfPreviewItem() override;

    [[nodiscard]] CardPrintPreviewController *controller() const { return m_controller; }
    void setController(CardPrintPreviewController *controller);
    [[nodiscard]] qreal maximumPageWidth() const { return m_maximumPageWidth; }
    void setMaximumPageWidth(qreal width);
    [[nodiscard]] QRectF pageRect() const { return m_pageRect; }
    [[nodiscard]] int shownRevision() const { return m_shownRevision; }
    [[nodiscard]] QSize shownPixels() const { return m_image.size(); }
    [[nodiscard]] bool busy() const { return m_running; }
    [[nodiscard]] QString renderError() const { return m_renderError; }
    [[nodiscard]] QString errorText() const;

    // The picture on screen (tests compare renders by it).
    [[nodiscard]] QImage shownImage() const { return m_image; }

    // The first page of `pdf` at exactly `pixels`, on white card stock, opaque. Throws
    // CardPdfError when the bytes do not read as a PDF or the page cannot be drawn. Safe on any
    // thread.
    [[nodiscard]] static QImage renderPicture(const QByteArray &pdf, const QSize &pixels);

Q_SIGNALS:
    void controllerChanged();
    void maximumPageWidthChanged();
    void pageRectChanged();
    void shownChanged();
    void busyChanged();
    void renderErrorChanged();
    void errorTextChanged();

protected:
    void updatePolish() override;
    QSGNode *updatePaintNode(QSGNode *oldNode, UpdatePaintNodeData *data) override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;
    void itemChange(ItemChange change, const ItemChangeData &value) override;
    void releaseResources() override;

private:
    struct Job
    {
        int revision = 0;
        QByteArray pdf;
        QSize pixels;
        PrintSettings layout;
        bool readBarcode = false;
        // Already drawn: the worker only reads its barcode.
        QImage image;
    };
    struct Result
    {
        int revision = 0;
        QImage image;
        QStringList decoded;
        QString error;
        // The worker drew the picture (rather than only reading it).
        bool drawn = false;
    };

    static constexpr qint64 kDrawnInPlacePixels = 1'000'000;

    static Result render(const Job &job);
    void documentChanged();
    void updatePageRect();
    [[nodiscard]] double devicePixelRatio() const;
    [[nodiscard]] QSize wantedPixels() const;
    void start(Job job);
    void finish();
    void showPicture(int revision, QImage image);
    void clearPage();
    void setRenderError(const QString &error);
    void setRunning(bool running);

    QPointer<CardPrintPreviewController> m_controller;
    qreal m_maximumPageWidth = 1000;
    QRectF m_pageRect;

    bool m_running = false;
    std::optional<Job> m_waiting;
    // What the running job (or the picture shown) was made for, so a repeat request is not rendered.
    int m_requestedRevision = 0;
    QSize m_requestedPixels;
    QFutureWatcher<Result> m_watcher;

    QImage m_image;
    int m_shownRevision = 0;
    bool m_textureDirty = false;
    QString m_renderError;
};
