/*
 * Splits rail taps in two: the settings and the print list push a page on the current navigator
 * and leave the index untouched, while other indexes become the highlight.
 */
#include "controllers/home_controller.h"

#include "framework/navigator.h"
#include "framework/route_names.h"

void HomeController::setSelectedIndex(int index)
{
    if (m_selectedIndex == index)
        return;
    m_selectedIndex = index;
    Q_EMIT selectedIndexChanged();
}

void HomeController::chooseDestination(int index)
{
    if (index == Settings || index == PrintList) {
        if (Navigator *navigator = Navigator::current())
            navigator->push(QString::fromLatin1(index == Settings ? AppRoutes::PrintSettings : AppRoutes::BatchPrint));
        return;
    }
    setSelectedIndex(index);
}
