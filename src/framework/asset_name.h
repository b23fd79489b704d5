#pragma once

#include <QString>

#include <algorithm>

// Whether `name` is a plain name of one of the program's own pictures or icons: lower-case
// letters, digits, "_" and "-", never a path. The image providers take nothing else from QML.
inline bool isPlainAssetName(const QString &name)
{
    return !name.isEmpty() && std::all_of(name.cbegin(), name.cend(), [](QChar c) {
        return (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'_' || c == u'-';
    });
}
