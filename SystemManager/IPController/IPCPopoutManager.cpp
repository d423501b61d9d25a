/*
 * Hands out simulators by controller type and slot, building one only when none in the list
 * matches. The list holds plain pointers, so a simulator leaves it before its deferred deletion
 * runs.
 */
#include "SystemManager/IPController/IPCPopoutManager.h"

#include "SystemManager/IPController/IPCSimulatorBackend.h"

#include <cstdio>

cIPCPopoutManager::cIPCPopoutManager(const char* unitPrefix, QObject* parent)
    : cQObjectCppOwned(parent)
{
    std::snprintf(mUnitPrefix, sizeof mUnitPrefix, "%s", unitPrefix ? unitPrefix : "");
}

cIPCPopoutManager::~cIPCPopoutManager() = default;

cIPCSimulatorBackend* cIPCPopoutManager::addIPSimulator(int Slot, nSystemManagerControllers::eControllerType Type)
{
    for (cIPCSimulatorBackend* simulator : mSimulators)
        if (simulator->Type() == Type && simulator->Slot() == Slot)
            return simulator;
    char name[32];
    // The first is "Sim 0"; this name starts every driver name of the simulator.
    std::snprintf(name, sizeof name, "Sim %d", GetNextId());
    auto* simulator = new cIPCSimulatorBackend(mUnitPrefix, name, this, Type, Slot);
    mSimulators.append(simulator);
    return simulator;
}

void cIPCPopoutManager::removeIpSimulator(cIPCSimulatorBackend* Simulator)
{
    if (!Simulator)
        return;
    Simulator->DestroyDrivers();
    mSimulators.removeOne(Simulator);
    Simulator->deleteLater();
}

void cIPCPopoutManager::DestroySims()
{
    // Each removal shortens the list, so the first entry is taken again until none is left.
    while (!mSimulators.isEmpty())
        removeIpSimulator(mSimulators.first());
}
