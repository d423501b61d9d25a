#include "SystemManager/Processing/EQ/PEQDriverInterface.h"

#include <QtCore/QMetaMethod>

void cPEQDriverInterface::connectNotify(const QMetaMethod& signal)
{
    // Only this class's own signals: a QML context or a guard may listen to destroyed().
    if (signal.enclosingMetaObject() == &cPEQDriverInterface::staticMetaObject)
        Watch();
    cQObjectCppOwned::connectNotify(signal);
}
