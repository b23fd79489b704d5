#pragma once

#include <QObject>

// Base of every controller kept in the service registry. The registry calls onInit() right after
// an instance is first registered (where it starts its first asynchronous loads) and onClose()
// when it removes the instance (where it stops what it started).
class Controller : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    virtual void onInit() { }
    virtual void onClose() { }
};
