#pragma once

#include <QObject>

class QQuickWindow;

// Enter and Return press the focused button, as Space does: the buttons of this Qt version
// answer only Space, and people who work with the keyboard expect both. Installed once on the
// program's window, it covers every button of every screen and dialog.
class KeyboardActivation : public QObject
{
    Q_OBJECT
public:
    static void install(QQuickWindow *window);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit KeyboardActivation(QQuickWindow *window);

    QQuickWindow *m_window;
};
