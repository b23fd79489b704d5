#include "support/quick_items.h"

#include <QQuickItem>

QList<QQuickItem *> allNamed(QQuickItem *root, const QString &name)
{
    QList<QQuickItem *> found;
    if (!root)
        return found;
    if (root->objectName() == name)
        found.append(root);
    const auto children = root->childItems();
    for (QQuickItem *child : children)
        found += allNamed(child, name);
    return found;
}

QQuickItem *firstNamed(QQuickItem *root, const QString &name)
{
    return allNamed(root, name).value(0);
}

QQuickItem *visibleNamed(QQuickItem *root, const QString &name)
{
    if (!root)
        return nullptr;
    // isVisible() is also false under a hidden parent. A hidden match does not end the search, so
    // a later visible item of the same name is still found.
    if (root->objectName() == name && root->isVisible())
        return root;
    const auto children = root->childItems();
    for (QQuickItem *child : children)
        if (QQuickItem *found = visibleNamed(child, name))
            return found;
    return nullptr;
}

QObject *objectNamed(QQuickItem *root, const QString &name)
{
    if (!root)
        return nullptr;
    // Covers the QObject descendants; the walk below reaches items whose QObject parent lies
    // elsewhere.
    if (QObject *found = root->findChild<QObject *>(name))
        return found;
    const auto children = root->childItems();
    for (QQuickItem *child : children)
        if (QObject *found = objectNamed(child, name))
            return found;
    return nullptr;
}

QQuickItem *visibleInPopup(QObject *popup, const QString &name)
{
    const auto items = popup ? popup->findChildren<QQuickItem *>(name) : QList<QQuickItem *>();
    for (QQuickItem *item : items)
        if (item->isVisible())
            return item;
    return nullptr;
}

QQuickItem *avatarPhoto(QQuickItem *row)
{
    // value(0) gives null for an empty list, where first() needs an element.
    return allNamed(row, QStringLiteral("avatarPhoto")).value(0);
}

bool imageSettled(const QQuickItem *image)
{
    const int status = image ? image->property("status").toInt() : -1;
    return status == 1 /* Image.Ready */ || status == 3 /* Image.Error */;
}

bool avatarSettled(QQuickItem *row)
{
    return imageSettled(avatarPhoto(row));
}
