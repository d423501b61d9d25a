/*
 * Marks a QObject as owned by native code whenever it has no parent to keep the QML engine from
 * collecting it.
 */
#include "QtGUIComponents/QObjectCppOwned.h"

#include <QtQml/QQmlEngine>

cQObjectCppOwned::cQObjectCppOwned(QObject* parent)
    : QObject(parent)
{
    if (!parent)
        QQmlEngine::setObjectOwnership(this, QQmlEngine::CppOwnership);
}

cQObjectCppOwned::~cQObjectCppOwned() = default;

void cQObjectCppOwned::LeaveParent()
{
    QQmlEngine::setObjectOwnership(this, QQmlEngine::CppOwnership);
    setParent(nullptr);
}
