#pragma once

// A unit's "Mixer Configuration" in this process and a system manager connected to it, on a
// framework the test thread dispatches itself (ticks included): every step runs to its end
// before the test looks.

#include "SystemManager/App/SystemManager.h"
#include "SystemManager/Channels/ChannelMapperManager.h"
#include "SystemManager/Core/MixerConfigurationDiscovery.h"
#include "SystemManager/Core/ParamHub.h"

#include "Common/EventLog/EventLogServer.h"
#include "Common/Qt/NonVolatileStorageManager.h"
#include "UnitFirmware/Core/Audio/Mixer/MixerConfigurationNonVolatile.h"
#include "VNNet/Core/PollLock.h"
#include "VNNet/Core/RegistryRouter.h"
#include "VNNet/Core/VNNetMessage.h"

#include "tests/SystemManager/App/ServicesTestPeers.h"
#include "tests/support/FrameworkSupport.h"
#include "tests/support/TestSupport.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QTemporaryDir>

#include <memory>
#include <vector>

class cDiscoveryObjectBase;

/// Sets what the connection road sets: the unit's capacities, name and connection state.
class cSystemManagerTestPeer
{
public:
    static void SetCapacities(cSystemManager& manager, int inputs, int mixes)
    {
        SetFactsCapacities(manager.Facts(), inputs, mixes);
    }
    static void SetConnected(cSystemManager& manager, const QString& unitName)
    {
        cConnectionRoadTestPeer::SetState(manager.Road(), eConnectionState::Connected);
        cConnectionRoadTestPeer::SetConnectedUnitName(manager.Road(), unitName);
    }
    static void SetConnectionState(cSystemManager& manager, eConnectionState state)
    {
        cConnectionRoadTestPeer::SetState(manager.Road(), state);
    }
    static void SetUnitPathName(cSystemManager& manager, const QByteArray& name)
    {
        manager.Facts().SetUnitPathName(name);
    }
    static void SetMicPresAndOutputs(cSystemManager& manager, int micPres, int localOutputs)
    {
        cUnitFacts::sCapacities capacities = manager.Facts().Capacities();
        capacities.mMicPres = micPres;
        capacities.mLocalOutputs = localOutputs;
        manager.Facts().SetCapacities(capacities);
    }
    /// What the input strips take of the graph: the patch tables and the mixer and input-name
    /// hubs, the hubs without a target. ClearModels takes them down.
    static void MakePatchesAndStripHubs(cSystemManager& manager)
    {
        cUnitObjectGraphTestPeer::MakePatchesAndStripHubs(manager.Graph());
    }
};

namespace vntest {

class cMixerConfigurationFixture
{
public:
    cMixerConfigurationFixture() = default;
    ~cMixerConfigurationFixture() { Release(); }
    cMixerConfigurationFixture(const cMixerConfigurationFixture&) = delete;
    cMixerConfigurationFixture& operator=(const cMixerConfigurationFixture&) = delete;

    /// A unit of mixes mixes and as many inputs, starting with defaultZones zones.
    void MakeUnit(int mixes, int defaultZones)
    {
        mStorage = std::make_unique<cNonVolatileStorageManager>(mFolder.path() + "/NonVolatileRam", 4096, true, false);
        mUnit = MakeNetObject<cMixerConfigurationNonVolatile>(*mStorage, nullptr, UBYTE(mixes), UBYTE(mixes),
                                                              UBYTE(defaultZones));
        mManager = std::make_unique<cSystemManager>();
        cSystemManagerTestPeer::SetCapacities(*mManager, mixes, mixes);
        mManager->CreateMixerConfigurationDiscovery();
        Settle();
    }

    void Release()
    {
        if (mManager)
            mManager->ReleaseMixerConfigurationDiscovery();
        Settle();
        mManager.reset();
        mUnit.reset();
        mStorage.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        {
            cPollLockGuard lock;
            mEventLogServer.reset();
        }
    }

    /// Ticks and delivers until both the message queue and the GUI thread's queue are quiet.
    static void Settle() { vntest::Settle(); }

    /// A parameter message from the unit's object to the receive hub, as a unit would send it.
    void FromUnit(UWORD method, const std::vector<UBYTE>& payload)
    {
        cVNNetMessage message;
        message.SetConnectionId(0);
        message.SetSource(mUnit->GetHandle());
        message.SetDestination(gRegistryRouter->GetHandle(cSystemManagerMixerConfigurationDiscovery::kReceiveHubName));
        message.SetMethod(method);
        message.AppendDataBufferUBYTES(payload.data(), UWORD(payload.size()));
        gRegistryRouter->PostLocalMessage(message);
        Settle();
    }

    cSystemManagerMixerConfigurationDiscovery& Discovery() { return *mManager->MixerConfigurationDiscovery(); }

    QTemporaryDir mFolder;
    cFrameworkScope mFramework{true};
    tNetObjectPtr<cEventLogServer> mEventLogServer = MakeNetObject<cEventLogServer>("Event Log Server");
    std::unique_ptr<cNonVolatileStorageManager> mStorage;
    tNetObjectPtr<cMixerConfigurationNonVolatile> mUnit;
    std::unique_ptr<cSystemManager> mManager;
};

} // namespace vntest
