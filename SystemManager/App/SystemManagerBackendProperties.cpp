// The system manager's properties that read the per-unit backends of the object graph's table.
#include "SystemManager/App/SystemManager.h"

#include "SystemManager/App/UnitBackendTable.h"
#include "SystemManager/Channels/XOverGraphBackend.h"
#include "SystemManager/Processing/AEC/AECBackend.h"
#include "VNNet/QT/MultiUnitFinder.h"

QObject* cSystemManager::signalGeneratorBackend() const
{
    // The text is the lookup key into the backend table, here and in the other getters of this
    // form. The compiler cannot match it against the table, so a property renamed in one place
    // must be renamed in the other as well.
    return UnitBackend("signalGeneratorBackend");
}

QObject* cSystemManager::sceneCrossfadeBackend() const
{
    return UnitBackend("sceneCrossfadeBackend");
}

QObject* cSystemManager::chromaticMeterBackend() const
{
    return UnitBackend("chromaticMeterBackend");
}

QObject* cSystemManager::tobrinStatusBackendUnit() const
{
    return UnitBackend("tobrinStatusBackendUnit");
}

QObject* cSystemManager::portBBackend() const
{
    return UnitBackend("portBBackend");
}

QObject* cSystemManager::sslMIDIBackend() const
{
    return UnitBackend("sslMIDIBackend");
}

QObject* cSystemManager::ipcHub() const
{
    return UnitBackend("ipcHub");
}

QObject* cSystemManager::internalGPIOManager() const
{
    return UnitBackend("internalGPIOManager");
}

QObject* cSystemManager::ipcPopoutManager() const
{
    return UnitBackend("ipcPopoutManager");
}

// Comes from a global rather than from the object graph, so every system manager returns the same
// finder.
cMultiUnitFinder* cSystemManager::UnitFinder() const
{
    return gMultiUnitFinder;
}

QObject* cSystemManager::meteringBallisticsBackend() const
{
    return UnitBackend("meteringBallisticsBackend");
}

QObject* cSystemManager::emailNotificationBackend() const
{
    return UnitBackend("emailNotificationBackend");
}

QObject* cSystemManager::customControllerConfigTransferClient() const
{
    return UnitBackend("customControllerConfigTransferClient");
}

QObject* cSystemManager::rtaBackend() const
{
    return UnitBackend("rtaBackend");
}

// Works in two steps: the property name becomes an index in the unit backend table, and the graph
// returns the backend it holds under that index. The getters that pass a name here therefore hold
// no pointer of their own and ask the graph afresh on each call.
QObject* cSystemManager::UnitBackend(const char* property) const
{
    return mGraph.Backend(nUnitBackends::IndexOfProperty(property));
}

// Returns the manager's own member; this backend is not looked up by name in the table.
QObject* cSystemManager::xoverGraphBackend() const
{
    return mXOverGraphBackend;
}

QObject* cSystemManager::ammManagerBackend() const
{
    return UnitBackend("ammManagerBackend");
}

QObject* cSystemManager::aecBackend() const
{
    return UnitBackend("aecBackend");
}

// The typed way in for C++ callers: it asks the graph directly, with no name lookup and no cast,
// while aecBackend() goes through the table and gives a plain QObject.
cAECBackend* cSystemManager::AECBackend() const
{
    return mGraph.AECBackend();
}

// Rooms() casts this result to cRoomsBackend, so the object behind this name has to stay of that
// class, or Rooms() returns null.
QObject* cSystemManager::roomsBackend() const
{
    return UnitBackend("roomsBackend");
}

QObject* cSystemManager::copyResetBackend() const
{
    return UnitBackend("copyResetBackend");
}

QObject* cSystemManager::assignGrid() const
{
    return UnitBackend("assignGrid");
}

QObject* cSystemManager::directOutFormBackend() const
{
    return UnitBackend("directOutFormBackend");
}

QObject* cSystemManager::ioGrid() const
{
    return UnitBackend("ioGrid");
}

QObject* cSystemManager::audioPlaybackBackend() const
{
    return UnitBackend("audioPlaybackBackend");
}

QObject* cSystemManager::sceneManager() const
{
    return UnitBackend("sceneManager");
}

QObject* cSystemManager::scheduledEventsManager() const
{
    return UnitBackend("scheduledEventsManager");
}
