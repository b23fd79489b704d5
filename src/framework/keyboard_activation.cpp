/*
 * Filters the window's key events and replaces Return or Enter with Space while an enabled button
 * has the focus; other events pass through.
 */
#include "framework/keyboard_activation.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QQuickItem>
#include <QQuickWindow>

void KeyboardActivation::install(QQuickWindow *window)
{
    // The window is the filter's parent and deletes it.
    window->installEventFilter(new KeyboardActivation(window));
}

KeyboardActivation::KeyboardActivation(QQuickWindow *window)
    : QObject(window)
    , m_window(window)
{
}

bool KeyboardActivation::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_window || (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease))
        return false;
    const auto *key = static_cast<QKeyEvent *>(event);
    if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
        || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return false;
    QQuickItem *focused = m_window->activeFocusItem();
    if (!focused || !focused->isEnabled() || !focused->inherits("QQuickAbstractButton"))
        return false;
    // Press and release are each translated, so the button sees a full Space stroke. The new event
    // passes this same filter again and gets through because its key is Space.
    QKeyEvent space(event->type(), Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "), key->isAutoRepeat());
    QCoreApplication::sendEvent(m_window, &space);
    return true;
}
