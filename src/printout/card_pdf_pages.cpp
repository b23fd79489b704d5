#include "printout/card_pdf_pages.h"

#include "printing/card_pdf_error.h"

CardPdfPages::CardPdfPages(const QByteArray &pdf, const QString &unreadable)
{
    m_buffer.setData(pdf);
    m_buffer.open(QIODevice::ReadOnly);
    m_document.load(&m_buffer);
    if (m_document.status() != QPdfDocument::Status::Ready || m_document.pageCount() < 1)
        throw CardPdfError(unreadable);
}
