#pragma once

#include <QList>
#include <QString>

class QObject;
class QQuickItem;

// Finding the items of a live QML scene by objectName, for screen tests.

// Every item below `root` (the root included) with this objectName, visible or not.
QList<QQuickItem *> allNamed(QQuickItem *root, const QString &name);
// The first of them, depth first; null when there is none.
QQuickItem *firstNamed(QQuickItem *root, const QString &name);
// The first visible one, list delegates included; null when there is none.
QQuickItem *visibleNamed(QQuickItem *root, const QString &name);
// An object with this objectName declared anywhere under `root`: popups and dialogs are no items,
// but the item that declares or makes one is its parent.
QObject *objectNamed(QQuickItem *root, const QString &name);
// The first visible item with this objectName that a popup or dialog holds (its content, header
// and footer); null when there is none or no popup.
QQuickItem *visibleInPopup(QObject *popup, const QString &name);

// A QML Image has finished loading, either way (Image.Ready or Image.Error).
bool imageSettled(const QQuickItem *image);

// The photo of a member row's round avatar (`avatarPhoto`), or null.
QQuickItem *avatarPhoto(QQuickItem *row);
// That photo has finished loading, either way: the row shows what it will show (its pixels are
// then worth checking).
bool avatarSettled(QQuickItem *row);
