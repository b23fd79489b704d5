#pragma once

#include <QCoroTask>

class QDialog;
class QWindow;

// Opens `dialog` over `owner`, the program's window, and ends with the dialog's result once it is
// closed. The program's window is a QML window, not a widget, so a dialog cannot be its child
// widget: it is tied to it as a transient window instead, and blocks it (and only it) while open.
// Without a window to tie it to, it blocks the whole program.
QCoro::Task<int> showOverWindow(QDialog *dialog, QWindow *owner);
