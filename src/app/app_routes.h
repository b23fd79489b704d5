#pragma once

#include "data/models/card_print_preview_request.h"
#include "framework/navigator.h"
#include "framework/route_names.h"

#include <vector>

// What each named route shows and how its controllers are made.
namespace AppRoutes {
const std::vector<RouteEntry> &routes();

// Pushes the print preview over the current page for the request (the member's print data and
// the card pressed).
void openCardPrintPreview(const CardPrintPreviewRequest &request);
}
