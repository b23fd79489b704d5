#pragma once

#include <QString>

// What the build says about the running program.
class AppContext
{
public:
    // The running version, e.g. "1.0.0".
    [[nodiscard]] static QString version();
    // The build number the build was given ("0" for local builds).
    [[nodiscard]] static QString buildNumber();
};
