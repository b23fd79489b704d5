#pragma once

#include "app/navigator.h"

#include <vector>

// The three named routes of the program, in order: login, home, print settings.
namespace AppRoutes {
inline constexpr auto Login = "/login";
inline constexpr auto Home = "/home";
inline constexpr auto PrintSettings = "/print-settings";

const std::vector<RouteEntry> &routes();
}
