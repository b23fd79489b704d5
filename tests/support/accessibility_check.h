#pragma once

#include <QAccessible>
#include <QString>
#include <QStringList>

class QQuickItem;
class QQuickWindow;

// What a screen reader gets from the program's windows, for screen tests.
//
// Every screen test calls TESSEL_VERIFY_CONTROLS_NAMED(window) on each screen and dialog it
// reaches: the check walks the live item tree (pages, popups and the overlay) and fails on any
// visible, enabled control that takes the keyboard focus or clicks but has no accessible name.
namespace AccessibilityCheck {

// Switches the accessibility layer on for this process, through the session's AT-SPI bus where
// there is one; call once, after the application object exists and before the first window
// (controls set up their names, roles and actions only while it is on).
void activate();

// The controls that a screen reader could reach but not name, one line each ("QQuickToolButton
// 'railLogoutButton' in homeScreen > navigationRail"); empty when every one has a name.
[[nodiscard]] QStringList unnamedControls(QQuickWindow *window);

// The accessible name a screen reader hears for the item; empty when it has none. For a password
// field, which Qt 6.4 publishes without a name, its description.
[[nodiscard]] QString accessibleName(QQuickItem *item);

// Depth-first search of the window's accessibility tree, as an assistive technology sees it:
// the first visible object with `role` whose name is `name` (or starts with it, when `prefix`);
// a password field by its description.
[[nodiscard]] QAccessibleInterface *find(QQuickWindow *window, QAccessible::Role role, const QString &name,
                                         bool prefix = false);
// Every visible object with `role`, in tree order.
[[nodiscard]] QList<QAccessibleInterface *> findAll(QQuickWindow *window, QAccessible::Role role);

// The accessibility tree as text, one object a line (role number, name), for failure messages.
[[nodiscard]] QString describeTree(QQuickWindow *window);

// Sets a text field's value through its accessible interface; false when it is not editable.
bool setText(QAccessibleInterface *field, const QString &text);
// Presses a control through its accessible action; false when it offers no press action.
bool press(QAccessibleInterface *control);

} // namespace AccessibilityCheck

#define TESSEL_VERIFY_CONTROLS_NAMED(window)                                                                          \
    do {                                                                                                              \
        const QStringList unnamed_ = AccessibilityCheck::unnamedControls(window);                                      \
        QVERIFY2(unnamed_.isEmpty(), qPrintable(QStringLiteral("controls without an accessible name:\n  ")           \
                                                + unnamed_.join(QStringLiteral("\n  "))));                            \
    } while (false)
