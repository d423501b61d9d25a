#include "QtGUIComponents/QObjectCppOwned.h"

#include <QtQml/QQmlEngine>

cQObjectCppOwned::cQObjectCppOwned(QObject* parent)
    : QObject(parent)
{
    QQmlEngine::setObjectOwnership(this, QQmlEngine::CppOwnership);
}

cQObjectCppOwned::~cQObjectCppOwned() = default;
