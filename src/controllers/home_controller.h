#pragma once

#include "framework/controller.h"

#include <QtQml/qqmlregistration.h>

// Remembers which destination of the home screen's navigation rail is highlighted.
class HomeController : public Controller
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("registered by the home route")
    /// Highlighted rail destination: 0 members, 1 settings, 2 the print list (the last two open
    /// a page instead).
    Q_PROPERTY(int selectedIndex READ selectedIndex WRITE setSelectedIndex NOTIFY selectedIndexChanged)

public:
    // The rail's destinations.
    enum Destination { Members = 0, Settings = 1, PrintList = 2 };
    Q_ENUM(Destination)

    using Controller::Controller;

    [[nodiscard]] int selectedIndex() const { return m_selectedIndex; }
    Q_INVOKABLE void setSelectedIndex(int index);
    // The admin chose a destination: the settings and the print list's batch screen open on top
    // of the home screen and the highlight stays on the members; the members destination is
    // highlighted.
    Q_INVOKABLE void chooseDestination(int index);

Q_SIGNALS:
    void selectedIndexChanged();

private:
    int m_selectedIndex = 0;
};
