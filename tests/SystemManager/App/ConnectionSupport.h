#pragma once

// The system manager connecting over the program's own stack (Syscall thread, ticks, connection
// table, a TCP server on a loopback port), to units built in this process: a whole offline unit
// of one size, or a unit of a few objects for the failures. The test thread is the GUI thread.

#include "SystemManager/App/SystemManager.h"

#include "Common/EventLog/BaseEventLogger.h"
#include "Common/EventLog/EventLogServer.h"
#include "Common/EventLog/EventLoggerController.h"
#include "Common/Misc/FileLocations.h"
#include "SystemManager/App/DiscoveryObject.h"
#include "SystemManager/App/OfflineRunner.h"
#include "UnitFirmware/Core/Root/Orvel/ZRBoxOrvel.h"
#include "UnitFirmware/Core/Root/PembleAndTavish/ZRBoxPemble.h"
#include "UnitFirmware/Core/Root/ZRBox.h"
#include "UnitFirmware/Core/System/ZRIdentification.h"
#include "VNNet/Core/NetObject.h"
#include "VNNet/Core/PollLock.h"
#include "VNNet/Core/RegistryRouter.h"
#include "VNNet/Core/SyscallInterface.h"
#include "VNNet/Core/SyscallSend.h"
#include "VNNet/Core/SystemBuilder.h"

#include "tests/SystemManager/App/ServicesTestPeers.h"
#include "tests/support/LoopbackStack.h"
#include "tests/support/TestSupport.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QSharedMemory>
#include <QtTest/QSignalSpy>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

/// Reaches what only the connection road sets.
class cSystemManagerTestPeer
{
public:
    static void SetConnecting(cSystemManager& manager, int inputs)
    {
        cConnectionRoadTestPeer::SetState(manager.Road(), eConnectionState::Connecting);
        SetFactsCapacities(manager.Facts(), inputs, manager.Facts().NumberOfMixes());
    }
    static void SetUnitType(cSystemManager& manager, int type)
    {
        cUnitFacts::sCapacities capacities = manager.Facts().Capacities();
        capacities.mUnitType = type;
        manager.Facts().SetCapacities(capacities);
    }
    static void SetMaxPriorEventsWaits(cSystemManager& manager, int waits)
    {
        manager.Road().SetMaxPriorEventsWaits(waits);
    }
    static void ClearConnectedUnitName(cSystemManager& manager)
    {
        cConnectionRoadTestPeer::SetConnectedUnitName(manager.Road(), QString());
    }
};

namespace vntest {

/// A unit's identification that reports another firmware version in its box type.
class cVersionedIdentification : public cZRIdentification
{
public:
    cVersionedIdentification(cLinuxGPIO* switches, const char* boxTypeAndVersion)
        : cZRIdentification(switches, HW_FAILURE_NONE, nVDXUnitType::VDX_T_TAVISH, "VDX-T-Unit", "Fake Unit")
        , mText(boxTypeAndVersion)
    {
    }
    void EntrypointMessage(cVNNetMessage& message) override
    {
        if (message.GetMethod() != CMD_BOX_TYPE) {
            cZRIdentification::EntrypointMessage(message);
            return;
        }
        cVNNetMessage reply;
        reply.SetConnectionId(message.GetConnectionId());
        reply.SetDestination(message.GetSource());
        reply.SetSource(mHandle);
        reply.SetMethod(M_REPLY_OK);
        reply.AppendDataBufferString(mText.c_str());
        SyscallSendMessage(reply);
    }

private:
    std::string mText;
};

/// The user's Disconnect, to its end: the disconnection goes on once the system builder is idle,
/// so a test that looks at what is left, or connects again, waits for it as the program's own
/// event loop would.
inline void DisconnectFromUnit(cSystemManager& manager)
{
    manager.disconnectFromUnit();
    EXPECT_TRUE(WaitUntil([&] { return manager.ConnectionState() == eConnectionState::NotConnected; }, 20000))
        << "the disconnection did not end";
}

/// Whether some process holds the offline-unit lock of that size: a segment of its key exists.
inline bool OfflineLockHeld(nVDXUnitType::eVDXUnitType type)
{
    QSharedMemory probe(QString::fromLatin1(cOfflineRunner::OfflineInstanceLockKey(type)));
    if (!probe.attach())
        return false;
    probe.detach();
    return true;
}

struct sUnitSize
{
    const char* mLabel;
    nVDXUnitType::eVDXUnitType mType;
    int mInputs;
    int mLocalOutputs;
    int mMicPres;
    const char* mName;
};

inline void PrintTo(const sUnitSize& size, std::ostream* os)
{
    *os << size.mLabel;
}

// The offline unit of each size, as Run Offline makes it.
inline constexpr sUnitSize kUnit64{"64 channels", nVDXUnitType::VDX_L_ORVEL, 64, 12, 12, "Offline VDX-L"};
inline constexpr sUnitSize kUnit32{"32 channels", nVDXUnitType::VDX_M_PEMBLE, 32, 12, 12, "Offline VDX-M"};
inline constexpr sUnitSize kUnit16{"16 channels", nVDXUnitType::VDX_T_TAVISH, 16, 8, 8, "Offline VDX-T"};

/// A parameterised test's name for a size: "64Channels".
inline std::string UnitSizeTestName(const ::testing::TestParamInfo<sUnitSize>& info)
{
    return std::to_string(info.param.mInputs) + "Channels";
}

/// The stack, the editor's event-log server, a system manager, and what the test builds.
class cConnectionFixture
{
public:
    explicit cConnectionFixture(bool eventLogServer = true)
    {
        if (eventLogServer)
            mEventLogServer = MakeNetObject<cEventLogServer>("Event Log Server");
        mManager = std::make_unique<cSystemManager>();
        // Its offline units serve other clients on any free port: the unit port belongs to a
        // program running on the same machine, and to the program test's own runs.
        mManager->Offline().SetServerPort(0);
    }
    ~cConnectionFixture()
    {
        mManager.reset();
        DeliverDeletes();
        {
            cPollLockGuard lock;
            mIdentification.reset();
            mUnit.reset();
            mEventLogServer.reset();
        }
    }
    cConnectionFixture(const cConnectionFixture&) = delete;
    cConnectionFixture& operator=(const cConnectionFixture&) = delete;

    /// The offline start's build of a unit of this size, with a fresh non-volatile file.
    static std::unique_ptr<cZRBox> BuildUnit(const sUnitSize& size)
    {
        cFileLocations::ConfigureForUnitType(size.mType);
        QFile::remove(cFileLocations::NonVolatileFilePath());
        cPollLockGuard lock;
        std::unique_ptr<cZRBox> root;
        if (size.mType == nVDXUnitType::VDX_L_ORVEL)
            root = std::make_unique<cZRBoxOrvel>(nullptr, false, size.mType);
        else
            root = std::make_unique<cZRBoxPemble>(nullptr, false, size.mType);
        root->Initialise((std::string("Offline ") + cZRBox::ModelName(size.mType)).c_str());
        return root;
    }

    /// Only a "Box Identification" at the other end.
    void MakeIdentification(eHardwareFailure failure, std::vector<int> switchesOn = {}, int expansionModule = 63)
    {
        for (int i = 1; i <= 6; ++i)
            mSwitches.SetSwitch(i - 1, std::find(switchesOn.begin(), switchesOn.end(), i) != switchesOn.end());
        cPollLockGuard lock;
        mIdentification.reset(); // its name is taken until it goes
        mIdentification.reset(
            new cZRIdentification(&mSwitches, failure, nVDXUnitType::VDX_T_TAVISH, "VDX-T-Unit", "Fake Unit"));
        mIdentification->SetExpansionModuleType(expansionModule);
    }

    void MakeVersionedIdentification(const char* boxTypeAndVersion)
    {
        cPollLockGuard lock;
        mIdentification.reset();
        mIdentification.reset(new cVersionedIdentification(&mSwitches, boxTypeAndVersion));
    }

    /// The typed address that reaches this process's objects over TCP.
    QString Address()
    {
        mManager->Road().SetAddressCheckTarget(mStack.ServerPort(), 2000);
        return QString::fromLatin1(cLoopbackStack::kHost);
    }

    /// Runs the offline unit of a size as its Run Offline button does and waits until the editor
    /// is connected to it: its profiles asked for, its graph linked, the road ended in success.
    /// Call it under ASSERT_NO_FATAL_FAILURE.
    void RunOfflineAndConnect(void (cSystemManager::*run)())
    {
        (mManager.get()->*run)();
        ASSERT_TRUE(WaitForEnquiry());
        ASSERT_TRUE(WaitForGraph());
        ASSERT_TRUE(WaitForSuccess());
    }
    void RunOfflineAndConnect(nVDXUnitType::eVDXUnitType type)
    {
        switch (type) {
        case nVDXUnitType::VDX_L_ORVEL: RunOfflineAndConnect(&cSystemManager::runOfflineOrvel); break;
        case nVDXUnitType::VDX_M_PEMBLE: RunOfflineAndConnect(&cSystemManager::runOfflinePemble); break;
        default: RunOfflineAndConnect(&cSystemManager::runOfflineTavish); break;
        }
    }

    /// Until the road has asked the unit for its profiles (the enquiry succeeded) or failed.
    bool WaitForEnquiry(int timeoutMs = 30000)
    {
        return WaitUntil(
            [&] {
                return mManager->UserProfileManager() || mManager->ConnectionState() == eConnectionState::NotConnected;
            },
            timeoutMs);
    }
    /// Until the graph exists and every queued link is made.
    bool WaitForGraph(int timeoutMs = 60000)
    {
        return WaitUntil(
            [&] {
                return mManager->ConnectionState() == eConnectionState::NotConnected ||
                       (mManager->Graph().PSUStatusHub() && gSystemBuilder && !gSystemBuilder->IsBusy() &&
                        mManager->Graph().InitialConnectionCompleted());
            },
            timeoutMs);
    }

    /// Until the input strips have linked and the road has ended, successful or not; whether it
    /// succeeded.
    bool WaitForSuccess(int timeoutMs = 180000)
    {
        WaitUntil([&] { return mManager->ConnectionState() != eConnectionState::Connecting; }, timeoutMs);
        return mManager->ConnectionState() == eConnectionState::Connected;
    }

    static void DeliverDeletes()
    {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    /// Registered names that begin with "SM ", in handle order.
    static std::vector<std::string> EditorObjectNames()
    {
        std::vector<std::string> names;
        cPollLockGuard lock;
        for (UWORD handle = 1; handle < 60000; ++handle)
            if (gRegistryRouter->GetObject(handle)) {
                const std::string name = gRegistryRouter->GetObjectName(handle);
                if (name.rfind("SM ", 0) == 0)
                    names.push_back(name);
            }
        return names;
    }

    /// The program's event logger, which the event-log servers answer from.
    std::unique_ptr<cEventLoggerController> mLogger{cEventLoggerController::InitEventLogger(new cBaseEventLogger())};
    cLoopbackStack mStack;
    tNetObjectPtr<cEventLogServer> mEventLogServer;
    cLinuxGPIO mSwitches;
    tNetObjectPtr<cZRIdentification> mIdentification;
    std::unique_ptr<cZRBox> mUnit; // a unit reached by address (deleted under the poll lock)
    std::unique_ptr<cSystemManager> mManager;
};

} // namespace vntest
