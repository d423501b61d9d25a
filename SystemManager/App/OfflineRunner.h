#pragma once

#include "Common/Misc/VDXUnitType.h"
#include "VNNet/Core/PollLock.h"

#include <QtCore/QSharedMemory>
#include <QtCore/QString>

#include <memory>
#include <string>

class cVNNetTCPServer;
class cZRBox;

/// How a start of an offline unit ended.
enum class eOfflineStart
{
    Started,
    /// Another process runs that size: nothing was built.
    SizeRunsElsewhere,
    /// The disk holding the size's data folder has no room for the unit's non-volatile memory:
    /// nothing was built and the size's lock was let go.
    DiskFull,
};

/// Runs a unit offline: the unit's own control software built in this process and reached by
/// its local names, other clients reaching it through a TCP server on the unit port, and one
/// process per unit size on the computer (a shared-memory lock per size). Owned by the system
/// manager; GUI thread, the unit and its server made under the poll lock and stopped off it.
class cOfflineRunner
{
public:
    cOfflineRunner();
    /// DeleteUnit.
    ~cOfflineRunner();
    cOfflineRunner(const cOfflineRunner&) = delete;
    cOfflineRunner& operator=(const cOfflineRunner&) = delete;

    /// The lock key of a size ("VDXLOfflineRunning", ...); null for any other type.
    static const char* OfflineInstanceLockKey(nVDXUnitType::eVDXUnitType type);
    /// "Offline " and the size's model name, as the unit is named.
    static std::string OfflineUnitName(nVDXUnitType::eVDXUnitType type);
    /// True when this process may run an offline unit of that size (it then holds the lock
    /// until ReleaseInstanceLock); a stale lock of a process that died is cleared first. Types
    /// other than the three sizes need no lock.
    bool GrabUniqueInstanceLockForOfflineUnit(nVDXUnitType::eVDXUnitType type);
    /// Lets go of the lock this process holds, if any.
    void ReleaseInstanceLock();

    /// Takes the size's lock, points the data folders at that size and builds the unit and its
    /// TCP server. Nothing is left built or held when it does not start (eOfflineStart).
    eOfflineStart Start(nVDXUnitType::eVDXUnitType type);
    /// Takes ownership of a unit built in this process (made and initialised under the poll
    /// lock), deleting another one it held; null deletes the one held.
    void Adopt(std::unique_ptr<cZRBox> root);
    /// Stops the unit: its TCP server and MIDI server go, the messages it still has queued are
    /// delivered, its non-volatile image is written to its file, and the unit goes (its objects
    /// leave the registry). Nothing when there is none. Never under the poll lock: the MIDI
    /// server's thread and the Syscall thread are waited for, and both take it.
    void DeleteUnit();

    bool IsRunning() const { return mRoot != nullptr; }
    cZRBox* Root() const { return mRoot.get(); }
    cVNNetTCPServer* Server() const { return mServer.get(); }
    /// The port the TCP server listens on: the unit port unless a test moves it (0: any free
    /// port).
    void SetServerPort(quint16 port) { mServerPort = port; }

private:
    QSharedMemory mInstanceLock;
    quint16 mServerPort = 51321; // the unit port
    tNetObjectPtr<cZRBox> mRoot;
    tNetObjectPtr<cVNNetTCPServer> mServer;
};
