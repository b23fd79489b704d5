#pragma once

#include <QString>

// Finds one of the application's own asset files (e.g. "assets/fonts/Gill-Sans/GillSans-Bold.ttf"):
// next to the installed program first, then in the source tree the program was built from, so a
// developer's build and the tools find the same files. Empty when neither holds it.
[[nodiscard]] QString resolveAssetPath(const QString &relativePath);
