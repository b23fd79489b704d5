#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

inline constexpr qsizetype kMaxPhotoBytes = qsizetype{10} * 1024 * 1024;

// The demo portrait of a member: a coloured placeholder with the member's initials, 480 x 600,
// as JPEG. For an orientation other than 1 the pixels are stored turned accordingly and an EXIF
// orientation tag says how to turn them back, as cameras do.
QByteArray drawDemoPortrait(std::int64_t memberId, const QString &initials, int exifOrientation);

// An upright JPEG no larger than 200 x 200 (EXIF orientation applied, so image views that ignore
// EXIF still show it the right way up). Empty when the bytes are not an image.
QByteArray makeThumbnail(const QByteArray &imageBytes);

// What an upload is stored as: JPEG bytes unchanged, other image formats re-encoded as JPEG.
// Empty when the bytes are not a readable image.
QByteArray storedPhotoFromUpload(const QByteArray &uploaded);

// Inserts an APP1 EXIF segment with just an orientation tag after the JFIF header.
QByteArray withExifOrientation(const QByteArray &jpeg, int orientation);
