#pragma once

#include <QString>

#include <stdexcept>

// Any failure to produce the card document (photo, font, barcode, the PDF writer itself). The
// text is Arabic because the preview shows it in place of the page and printing shows it as a
// toast.
class CardPdfError : public std::runtime_error
{
public:
    explicit CardPdfError(const QString &message)
        : std::runtime_error(message.toStdString())
        , m_message(message)
    {
    }

    [[nodiscard]] QString message() const { return m_message; }

private:
    QString m_message;
};
