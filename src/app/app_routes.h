#pragma once

#include "app/navigator.h"

#include <vector>

// The named routes of the program, in order: login, home, print settings, and the print preview,
// a full page over the home screen opened with a member's print data and card.
namespace AppRoutes {
inline constexpr auto Login = "/login";
inline constexpr auto Home = "/home";
inline constexpr auto PrintSettings = "/print-settings";
inline constexpr auto CardPrintPreview = "/card-print-preview";

const std::vector<RouteEntry> &routes();
}
