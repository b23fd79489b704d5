#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QPdfDocument>
#include <QString>

// The pages of a card PDF made by this program, opened for drawing: for the screen's preview,
// for the printer and for reading the barcode back. QPdfDocument reads from a device it does not
// own and keeps reading from it while pages are drawn, so the bytes and the document live and
// die together here.
class CardPdfPages
{
public:
    // Throws CardPdfError(unreadable) when the bytes are not a PDF with at least one page. The
    // message says what the pages were opened for (to show, to print, ...).
    CardPdfPages(const QByteArray &pdf, const QString &unreadable);
    CardPdfPages(const CardPdfPages &) = delete;
    CardPdfPages &operator=(const CardPdfPages &) = delete;

    QPdfDocument &document() { return m_document; }
    int pageCount() const { return m_document.pageCount(); }

private:
    QBuffer m_buffer;
    QPdfDocument m_document;
};
