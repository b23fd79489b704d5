#include "pictures/barcode_check.h"

#include <QPainter>

#include <zbar.h>

#include <cstring>
#include <memory>

// zbar.h puts its C interface into namespace zbar when compiled as C++.
using namespace zbar;

namespace {

// zbar reads 8-bit grey. The card's bars are drawn on no background, so a picture with an alpha
// channel is first laid on white paper: transparent black would otherwise read as black.
QImage toGrey(const QImage &image)
{
    if (!image.hasAlphaChannel())
        return image.convertToFormat(QImage::Format_Grayscale8);
    QImage paper(image.size(), QImage::Format_RGB32);
    paper.fill(Qt::white);
    {
        QPainter painter(&paper);
        painter.drawImage(0, 0, image);
    }
    return paper.convertToFormat(QImage::Format_Grayscale8);
}

struct ScannerDeleter
{
    void operator()(zbar_image_scanner_t *scanner) const { zbar_image_scanner_destroy(scanner); }
};
struct ImageDeleter
{
    void operator()(zbar_image_t *image) const { zbar_image_destroy(image); }
};

} // namespace

namespace BarcodeCheck {

QStringList decodeBarcodes(const QImage &image)
{
    if (image.isNull() || image.width() < 1 || image.height() < 1)
        return {};
    const QImage grey = toGrey(image);

    // zbar wants the rows packed, without QImage's 32-bit row padding.
    const int width = grey.width();
    const int height = grey.height();
    QByteArray packed(qsizetype(width) * height, Qt::Uninitialized);
    for (int y = 0; y < height; ++y)
        std::memcpy(packed.data() + qsizetype(y) * width, grey.constScanLine(y), size_t(width));

    std::unique_ptr<zbar_image_scanner_t, ScannerDeleter> scanner(zbar_image_scanner_create());
    zbar_image_scanner_set_config(scanner.get(), ZBAR_NONE, ZBAR_CFG_ENABLE, 0);
    zbar_image_scanner_set_config(scanner.get(), ZBAR_CODE128, ZBAR_CFG_ENABLE, 1);

    std::unique_ptr<zbar_image_t, ImageDeleter> zimage(zbar_image_create());
    zbar_image_set_format(zimage.get(), zbar_fourcc('Y', '8', '0', '0'));
    zbar_image_set_size(zimage.get(), unsigned(width), unsigned(height));
    // No clean-up function: `packed` outlives the scan.
    zbar_image_set_data(zimage.get(), packed.constData(), size_t(packed.size()), nullptr);

    QStringList texts;
    if (zbar_scan_image(scanner.get(), zimage.get()) <= 0)
        return texts;
    for (const zbar_symbol_t *symbol = zbar_image_first_symbol(zimage.get()); symbol;
         symbol = zbar_symbol_next(symbol)) {
        if (zbar_symbol_get_type(symbol) != ZBAR_CODE128)
            continue;
        texts << QString::fromUtf8(zbar_symbol_get_data(symbol), int(zbar_symbol_get_data_length(symbol)));
    }
    return texts;
}

bool readsAs(const QStringList &decoded, const QString &expected)
{
    if (decoded.isEmpty())
        return false;
    for (const QString &text : decoded) {
        if (text != expected)
            return false;
    }
    return true;
}

QString unreadableMessage()
{
    return QStringLiteral("الباركود غير مقروء: عدّل أبعاد الباركود في إعدادات الطباعة");
}

} // namespace BarcodeCheck
