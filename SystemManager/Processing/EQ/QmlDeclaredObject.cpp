/*
 * Sets native ownership when QML begins the object, before its property bindings.
 */
#include "SystemManager/Processing/EQ/QmlDeclaredObject.h"

#include <QtQml/QQmlEngine>

void cQmlDeclaredObject::classBegin()
{
    QQmlEngine::setObjectOwnership(this, QQmlEngine::CppOwnership);
}
