#pragma once

#include "printing/photo_check.h"

#include <QByteArray>

// What the bytes of any picture are, from their structure or header alone: no pixel is decoded.
// JPEG and PNG are walked as the card writer walks them (inspectPhoto); any other type gets only
// its header read, through Qt's image readers, for its type and size; decoding it shows the rest.
[[nodiscard]] PhotoInspection inspectPicture(const QByteArray &bytes);
