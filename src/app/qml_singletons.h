#pragma once

#include "controllers/auth_controller.h"
#include "controllers/card_controller.h"
#include "controllers/diagnostics_controller.h"
#include "controllers/print_settings_controller.h"
#include "framework/navigator.h"
#include "framework/service_registry.h"

#include <QJSEngine>
#include <QQmlEngine>
#include <QtQml/qqmlregistration.h>

// The process-wide instances as singletons of Tessel.Core. The registry (or the window, for the
// navigator) makes them; each engine only asks for the instance that is there when it first
// needs it, and never owns it.
//
// To give QML another registry-made instance, add one line at the bottom.

namespace QmlSingletons {

template<typename T>
T *expose(T *instance, QJSEngine *engine)
{
    if (!instance) {
        engine->throwError(QStringLiteral("%1 is not there yet").arg(QString::fromLatin1(T::staticMetaObject.className())));
        return nullptr;
    }
    QJSEngine::setObjectOwnership(instance, QJSEngine::CppOwnership);
    return instance;
}

} // namespace QmlSingletons

#define TESSEL_QML_SINGLETON(Type, Instance)                                                                           \
    struct Type##Singleton                                                                                             \
    {                                                                                                                  \
        Q_GADGET                                                                                                       \
        QML_FOREIGN(Type)                                                                                              \
        QML_NAMED_ELEMENT(Type)                                                                                        \
        QML_SINGLETON                                                                                                  \
    public:                                                                                                            \
        static Type *create(QQmlEngine *, QJSEngine *engine) { return QmlSingletons::expose(Instance, engine); }      \
    };

TESSEL_QML_SINGLETON(Navigator, Navigator::current())
TESSEL_QML_SINGLETON(AuthController, ServiceRegistry::instance().find<AuthController>())
TESSEL_QML_SINGLETON(CardController, ServiceRegistry::instance().find<CardController>())
TESSEL_QML_SINGLETON(PrintSettingsController, ServiceRegistry::instance().find<PrintSettingsController>())
TESSEL_QML_SINGLETON(DiagnosticsController, ServiceRegistry::instance().find<DiagnosticsController>())
