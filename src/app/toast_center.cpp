/*
 * Passes each notice on as a signal and stores none; without a connected listener it is lost.
 */
#include "app/toast_center.h"

ToastCenter &ToastCenter::instance()
{
    static ToastCenter center;
    return center;
}

void ToastCenter::show(const QString &title, const QString &message, Kind kind, Position position)
{
    Q_EMIT toastRequested(title, message, kind, position);
}
