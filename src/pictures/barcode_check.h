#pragma once

#include <QImage>
#include <QString>
#include <QStringList>

// Reads the card's barcode back from a picture of the card, the way a scanner at the club's door
// would see it. Nothing here knows about PDFs or printers: a picture goes in, texts come out.
namespace BarcodeCheck {

// The text of every Code 128 symbol that zbar finds in `image`, in the order found; empty when
// there is none (or the image is null). Only Code 128 is looked for: that is what the card
// carries, and other symbologies would only add false finds in the photo or the lettering.
[[nodiscard]] QStringList decodeBarcodes(const QImage &image);

// True when the picture's barcode reads back as exactly `expected`: at least one symbol was
// found, and every symbol found says `expected`.
[[nodiscard]] bool readsAs(const QStringList &decoded, const QString &expected);

// The line shown when a card's barcode would not scan; the print is refused with it as well.
[[nodiscard]] QString unreadableMessage();

} // namespace BarcodeCheck
