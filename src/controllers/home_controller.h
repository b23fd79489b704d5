#pragma once

#include "app/controller.h"

// Remembers which destination of the home screen's navigation rail is highlighted.
class HomeController : public Controller
{
    Q_OBJECT
    /// Highlighted rail destination: 0 members, 1 settings (settings opens a page instead).
    Q_PROPERTY(int selectedIndex READ selectedIndex WRITE setSelectedIndex NOTIFY selectedIndexChanged)

public:
    using Controller::Controller;

    [[nodiscard]] int selectedIndex() const { return m_selectedIndex; }
    Q_INVOKABLE void setSelectedIndex(int index);

Q_SIGNALS:
    void selectedIndexChanged();

private:
    int m_selectedIndex = 0;
};
