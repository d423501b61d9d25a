#include "SystemManager/App/OfflineRunner.h"
#include "SystemManager/App/SystemManager.h"

#include "UnitFirmware/Gui/QtScreenDrawing.h"
#include "Common/Misc/FileLocations.h"
#include "Common/Misc/SharedMemoryKey.h"
#include "Common/Qt/NonVolatileStorageManager.h"
#include "UnitFirmware/Core/Root/Orvel/ZRBoxOrvel.h"
#include "UnitFirmware/Core/Root/PembleAndTavish/ZRBoxPemble.h"
#include "UnitFirmware/Core/Root/ZRBox.h"
#include "VNNet/Core/DebugTrace.h"
#include "VNNet/Core/SyscallInterface.h"
#include "VNNet/QT/VNNetTCPServer.h"

#include <cstdio>

namespace {
/// The offline unit's name ("Offline VDX-L", ...) fits the unit's 16-byte name.
constexpr int kUnitNameBytes = 16;
/// How long a stopping unit gives the Syscall thread to deliver what is queued: far more than
/// it takes on a loaded machine, bounded so that a stalled dispatcher cannot hold the stop.
constexpr int kDeliveryWaitMs = 5000;
} // namespace

cOfflineRunner::cOfflineRunner()
{
    // The front panels of the units it runs draw text and their animation with Qt.
    cQtScreenDrawing::Install();
}

cOfflineRunner::~cOfflineRunner()
{
    DeleteUnit();
}

const char* cOfflineRunner::OfflineInstanceLockKey(nVDXUnitType::eVDXUnitType type)
{
    switch (type) {
    case nVDXUnitType::VDX_L_ORVEL: return "VDXLOfflineRunning";
    case nVDXUnitType::VDX_M_PEMBLE: return "VDXMOfflineRunning";
    case nVDXUnitType::VDX_T_TAVISH: return "VDXTOfflineRunning";
    default: return nullptr;
    }
}

std::string cOfflineRunner::OfflineUnitName(nVDXUnitType::eVDXUnitType type)
{
    char name[kUnitNameBytes];
    std::snprintf(name, sizeof name, "Offline %s", cZRBox::ModelName(type));
    return name;
}

bool cOfflineRunner::GrabUniqueInstanceLockForOfflineUnit(nVDXUnitType::eVDXUnitType type)
{
    const char* key = OfflineInstanceLockKey(type);
    if (!key)
        return true;
    mInstanceLock.setKey(QString::fromLatin1(key));
    const eSharedMemoryClaim claim = ClaimSharedMemoryKey(mInstanceLock);
    if (claim == eSharedMemoryClaim::Failed)
        DEBUG_ERR_TRACE("Offline unit lock %s not taken: %s", key, qPrintable(mInstanceLock.errorString()));
    return claim == eSharedMemoryClaim::Taken;
}

void cOfflineRunner::ReleaseInstanceLock()
{
    mInstanceLock.detach();
}

eOfflineStart cOfflineRunner::Start(nVDXUnitType::eVDXUnitType type)
{
    if (!GrabUniqueInstanceLockForOfflineUnit(type))
        return eOfflineStart::SizeRunsElsewhere;
    cFileLocations::ConfigureForUnitType(type);
    DEBUG_DIAGNOSTIC_TRACE("Running Offline... %d", int(type));

    // The room for the unit's non-volatile memory is taken before the unit is built: without it
    // the unit would forget every setting it is given, without a word. Its own storage then finds
    // the room its file needs already taken.
    if (cNonVolatileStorageManager(cFileLocations::NonVolatileFilePath(), qint64(cZRBox::kNonVolatileSize), false, true)
            .OutOfSpace()) {
        ReleaseInstanceLock();
        return eOfflineStart::DiskFull;
    }

    const std::string name = OfflineUnitName(type);
    cPollLockGuard lock;
    if (type == nVDXUnitType::VDX_M_PEMBLE || type == nVDXUnitType::VDX_T_TAVISH)
        mRoot.reset(new cZRBoxPemble(nullptr, false, type));
    else
        mRoot.reset(new cZRBoxOrvel(nullptr, false, nVDXUnitType::VDX_L_ORVEL));
    mRoot->Initialise(name.c_str());
    mServer.reset(new cVNNetTCPServer(nullptr, mServerPort));
    return eOfflineStart::Started;
}

void cOfflineRunner::Adopt(std::unique_ptr<cZRBox> root)
{
    // The one held before goes under the poll lock, as every unit this runner deletes.
    mRoot.reset(root.release());
}

void cSystemManager::AdoptOfflineUnit(std::unique_ptr<cZRBox> root)
{
    mOffline.Adopt(std::move(root));
}

void cOfflineRunner::DeleteUnit()
{
    if (!mRoot && !mServer)
        return;
    // The waits below are for threads that take the poll lock: held here, they would never end.
    if (SyscallMessagesPollLockHeldByThisThread())
        DEBUG_ERR_TRACE("Offline unit stopped under the poll lock");
    // No new client reaches the unit from here on.
    mServer.reset();
    // The server thread takes the poll lock to delete each client's relay, even one whose client
    // left long ago.
    if (mRoot) {
        mRoot->DestroyTCPMIDIServerThread();
        // A started e-mail sender thread stops before the manager it sends for goes.
        mRoot->DestroyEmailNotificationManagerThread();
    }
    if (!mRoot)
        return;
    // A setting the unit took may still be on its way between the unit's own objects (a zone's
    // crossover slope reaches the way blocks that keep it by messages): they are delivered first.
    if (!SyscallWaitUntilQueueDelivered(kDeliveryWaitMs))
        DEBUG_DIAGNOSTIC_TRACE("Offline unit stopped with %u messages queued",
                               unsigned(SyscallGetNumberOfMessagesInBuffer()));
    cPollLockGuard lock;
    // Its settings are in the file before its objects go.
    if (cNonVolatileStorageManager* storage = mRoot->NonVolatileStorage())
        storage->Flush();
    mRoot.reset();
}
