// Running a unit offline: the unit's own control software built in this process, one process per
// unit size on the computer, reached by the editor through local paths and by other clients
// through a TCP server on the unit port.
#include "SystemManager/SystemManager.h"

#include "Common/Misc/FileLocations.h"
#include "UnitFirmware/Core/Orvel/ZRBoxOrvel.h"
#include "UnitFirmware/Core/PembleAndTavish/ZRBoxPemble.h"
#include "UnitFirmware/Core/ZRBox.h"
#include "VNNet/Core/DebugTrace.h"
#include "VNNet/Core/PollLock.h"
#include "VNNet/QT/VNNetTCPServer.h"

#include <cstdio>

const char* cSystemManager::OfflineInstanceLockKey(nVDXUnitType::eVDXUnitType type)
{
    switch (type) {
    case nVDXUnitType::VDX_L_ORVEL:
        return "VDXLOfflineRunning";
    case nVDXUnitType::VDX_M_PEMBLE:
        return "VDXMOfflineRunning";
    case nVDXUnitType::VDX_T_TAVISH:
        return "VDXTOfflineRunning";
    default:
        return nullptr;
    }
}

void cSystemManager::runOfflineOrvel()
{
    if (!isConnectedOffline())
        RunOffline(nVDXUnitType::VDX_L_ORVEL);
}

void cSystemManager::runOfflinePemble()
{
    if (!isConnectedOffline())
        RunOffline(nVDXUnitType::VDX_M_PEMBLE);
}

void cSystemManager::runOfflineTavish()
{
    if (!isConnectedOffline())
        RunOffline(nVDXUnitType::VDX_T_TAVISH);
}

bool cSystemManager::GrabUniqueInstanceLockForOfflineUnit(nVDXUnitType::eVDXUnitType type)
{
    const char* key = OfflineInstanceLockKey(type);
    if (!key)
        return true;
    mOfflineInstanceLock.setKey(QString::fromLatin1(key));
    // A segment left by a process that died has nobody attached: attaching and detaching again
    // removes it. One that a live process holds survives this.
    if (mOfflineInstanceLock.attach())
        mOfflineInstanceLock.detach();
    if (mOfflineInstanceLock.attach()) {
        // Another process runs this size. Staying attached would keep its segment alive after it
        // ends, and every later try of this process would then fail for good.
        mOfflineInstanceLock.detach();
        return false;
    }
    if (!mOfflineInstanceLock.create(1, QSharedMemory::ReadWrite)) {
        // Lost a race with another process starting the same size at the same moment.
        DEBUG_ERR_TRACE("Offline unit lock %s not taken: %s", key,
                        mOfflineInstanceLock.errorString().toLocal8Bit().constData());
        return false;
    }
    return true;
}

void cSystemManager::RunOffline(nVDXUnitType::eVDXUnitType type)
{
    const char* model = cZRBox::ModelName(type);
    if (mConnectionState != 0 || mOfflineUnitRoot || mEnquiry || mDottedIPAddressCheck) {
        // The road would ignore the connect below and leave the unit built and the lock held.
        // An offline unit in the way is the user's own, still starting: nothing to say.
        if (!mOfflineUnitRoot)
            showMainDialog(QStringLiteral("Unable to run offline unit of type %1\nDisconnect from %2 first.")
                               .arg(QLatin1String(model),
                                    mConnectedUnitNameOrAddress.isEmpty() ? QStringLiteral("the connected unit")
                                                                          : mConnectedUnitNameOrAddress),
                           false);
        return;
    }
    if (!GrabUniqueInstanceLockForOfflineUnit(type)) {
        showMainDialog(QStringLiteral("Unable to run offline unit of type ") + QLatin1String(model) +
                           QStringLiteral("\nAnother instance of that offline unit type is already running."),
                       false);
        return;
    }
    cFileLocations::ConfigureForUnitType(type);
    DEBUG_DIAGNOSTIC_TRACE("Running Offline... %d", int(type));

    char name[kMaxUnitNameLength];
    std::snprintf(name, sizeof name, "Offline %s", model);
    {
        cPollLockGuard lock;
        cZRBox* root = nullptr;
        if (type == nVDXUnitType::VDX_M_PEMBLE || type == nVDXUnitType::VDX_T_TAVISH)
            root = new cZRBoxPemble(nullptr, false, type);
        else
            root = new cZRBoxOrvel(nullptr, false, nVDXUnitType::VDX_L_ORVEL);
        mOfflineUnitRoot = root;
        root->Initialise(name);
        mOfflineTCPServer = new cVNNetTCPServer(this, mOfflineServerPort);
    }
    emit isConnectedOfflineChanged();
    DEBUG_DIAGNOSTIC_TRACE("Connecting to %s...", name);
    connectToUnit(QString(), QStringLiteral("Admin"), QString());
}
