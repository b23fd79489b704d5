/*
 * Turns the raw argument lists of a QSignalSpy into typed Toast values, which tests compare field
 * by field or search with hasToast.
 */
#pragma once

#include "framework/toast_center.h"

#include <QList>
#include <QSignalSpy>
#include <QString>

#include <algorithm>

// The toasts the admin was shown, read from a spy on ToastCenter::toastRequested.
struct Toast
{
    QString title;
    QString message;
    ToastCenter::Kind kind = ToastCenter::Kind::Info;
    ToastCenter::Position position = ToastCenter::Position::Top;
};

inline QList<Toast> toastsOf(const QSignalSpy &spy)
{
    QList<Toast> toasts;
    // One entry per emission, oldest first, so constLast() of the result is the newest toast.
    for (const QList<QVariant> &args : spy)
        toasts.append({args.at(0).toString(), args.at(1).toString(), args.at(2).value<ToastCenter::Kind>(),
                       args.at(3).value<ToastCenter::Position>()});
    return toasts;
}

// The position is not compared; one match anywhere in the spy is enough.
inline bool hasToast(const QSignalSpy &spy, const QString &title, const QString &message, ToastCenter::Kind kind)
{
    const QList<Toast> toasts = toastsOf(spy);
    return std::any_of(toasts.begin(), toasts.end(), [&](const Toast &t) {
        return t.title == title && t.message == message && t.kind == kind;
    });
}
