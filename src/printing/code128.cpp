#include "printing/code128.h"

#include "printing/card_pdf_error.h"

#include <zint.h>

#include <memory>

std::vector<bool> encodeCode128(const QString &text)
{
    if (text.isEmpty())
        throw CardPdfError(QStringLiteral("لا يوجد رقم بطاقة لترميزه في الباركود"));
    // Sets A, B and C together cover the ASCII characters 0-127; anything else would need the
    // FNC4 extension, which card scanners commonly misread, so such a number is refused outright.
    QByteArray bytes;
    bytes.reserve(text.size());
    for (const QChar c : text) {
        if (c.unicode() > 127)
            throw CardPdfError(QStringLiteral("لا يمكن طباعة الباركود: رقم البطاقة \"%1\" يحتوي على أحرف لا يدعمها Code 128").arg(text));
        bytes.append(char(c.unicode()));
    }

    std::unique_ptr<zint_symbol, decltype(&ZBarcode_Delete)> symbol(ZBarcode_Create(), &ZBarcode_Delete);
    if (!symbol)
        throw CardPdfError(QStringLiteral("تعذّر إنشاء الباركود"));
    symbol->symbology = BARCODE_CODE128;
    symbol->input_mode = DATA_MODE;
    symbol->show_hrt = 0;
    const int status = ZBarcode_Encode(symbol.get(), reinterpret_cast<const unsigned char *>(bytes.constData()),
                                       int(bytes.size()));
    if (status >= ZINT_ERROR) {
        if (status == ZINT_ERROR_TOO_LONG)
            throw CardPdfError(QStringLiteral("لا يمكن طباعة الباركود: رقم البطاقة أطول مما يتسع له Code 128"));
        throw CardPdfError(QStringLiteral("لا يمكن طباعة الباركود لرقم البطاقة \"%1\": %2")
                               .arg(text, QString::fromLatin1(symbol->errtxt)));
    }

    // zint keeps row 0 as a bit field, least significant bit first.
    std::vector<bool> modules(size_t(symbol->width));
    for (int x = 0; x < symbol->width; ++x)
        modules[size_t(x)] = (symbol->encoded_data[0][x >> 3] >> (x & 7)) & 1;
    return modules;
}
