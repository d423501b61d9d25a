#pragma once

#include "QtGUIComponents/QObjectCppOwned.h"
#include "SystemManager/ExternalControl/ControllerTypes.h"

#include <QtCore/QList>
#include <QtCore/QObject>

class cIPCSimulatorBackend;

/// The on-screen controller simulators of the connected (or offline) unit, one per controller
/// model and slot, behind the pop-out windows: made on request, the existing one handed back for
/// a slot already shown, dropped when a window closes or the unit goes. Simulator numbers are
/// never reused, so the simulators' driver names stay unique. GUI thread.
class cIPCPopoutManager : public cQObjectCppOwned
{
    Q_OBJECT

public:
    /// unitPrefix: empty for the offline unit, else the unit name and "/".
    cIPCPopoutManager(const char* unitPrefix, QObject* parent);
    ~cIPCPopoutManager() override;

    /// The simulator of that model and slot (slot 0 for the unit's own GPIO).
    Q_INVOKABLE cIPCSimulatorBackend* addIPSimulator(int Slot, nSystemManagerControllers::eControllerType Type);
    /// Its drivers' objects go now, the simulator with the event loop.
    Q_INVOKABLE void removeIpSimulator(cIPCSimulatorBackend* Simulator);

    /// Every simulator goes, oldest first.
    void DestroySims();
    /// The next simulator number, then counts it.
    int GetNextId() { return mNextId++; }
    /// The same as the system manager's release of a per-unit backend.
    void DestroyDrivers() { DestroySims(); }

    const QList<cIPCSimulatorBackend*>& Simulators() const { return mSimulators; }

private:
    char mUnitPrefix[64] = {};
    QList<cIPCSimulatorBackend*> mSimulators;
    int mNextId = 0;
};
