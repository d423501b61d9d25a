/*
 * Converts GUI names to registry names and back, and makes a networked object only when the asked
 * name differs from the current object's.
 */
#include "QtGUIComponents/VNNetDrivers/DriverNaming.h"

#include "VNNet/Core/DebugTrace.h"
#include "VNNet/Core/NetObject.h"
#include "VNNet/Core/PollLock.h"

#include <QtCore/QByteArray>

#include <cstring>

namespace nDriverNaming {

bool NameNetObject(const QString& name, const std::function<cNetObject*()>& current,
                   const std::function<bool(const char* registryName)>& make)
{
    if (name.isEmpty())
        return false;
    // The registry holds names in the local 8-bit encoding.
    const QByteArray registryName = name.toLocal8Bit();
    // Taken before current() is asked, so that the object whose name is compared is still the
    // driver's object when make runs.
    cPollLockGuard lock;
    if (const cNetObject* object = current()) {
        if (object->GetName() && std::strcmp(object->GetName(), registryName.constData()) == 0)
            return false;
        DEBUG_ERR_TRACE("Driver already has a net object");
    }
    return make(registryName.constData());
}

QString NetObjectName(const cNetObject* object)
{
    return object && object->GetName() ? QString::fromLocal8Bit(object->GetName()) : QString();
}

} // namespace nDriverNaming
