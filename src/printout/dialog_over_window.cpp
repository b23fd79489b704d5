#include "printout/dialog_over_window.h"

#include <QDialog>
#include <QPointer>
#include <QWindow>

#include <QCoroSignal>

QCoro::Task<int> showOverWindow(QDialog *dialog, QWindow *owner)
{
    const QPointer<QWindow> parentWindow = owner;
    dialog->setWindowModality(parentWindow ? Qt::WindowModal : Qt::ApplicationModal);
    if (parentWindow) {
        dialog->winId(); // makes the dialog's own window, which can then be tied to the owner
        dialog->windowHandle()->setTransientParent(parentWindow);
    }
    dialog->show();
    co_return co_await qCoro(dialog, &QDialog::finished);
}
