// The editor's power-supply hub linked to the offline unit of each size, with the Syscall thread
// and ticks running as in the program: the hub gets its first message at once (the monitor answers
// a new subscriber from its cache), then the unit's supplies as each size reports them.
#include "SystemManager/App/SystemManager.h"
#include "SystemManager/Core/ParamHub.h"
#include "SystemManager/Core/ParamHubDrivers.h"

#include "Common/EventLog/EventLogServer.h"
#include "Common/Misc/FileLocations.h"
#include "UnitFirmware/Core/Root/Orvel/ZRBoxOrvel.h"
#include "UnitFirmware/Core/Root/PembleAndTavish/ZRBoxPemble.h"
#include "VNNet/Core/PollLock.h"
#include "VNNet/Core/SyscallInterface.h"
#include "VNNet/Core/SystemBuilder.h"
#include "VNNet/Core/VNNetMethods.h"

#include "tests/support/SyscallFramework.h"
#include "tests/support/TestSupport.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtTest/QSignalSpy>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using nVDXUnitType::eVDXUnitType;
using vntest::WaitUntil;

const auto* const kHome = ::testing::AddGlobalTestEnvironment(new vntest::cTemporaryHome);

struct sSizeCase
{
    eVDXUnitType type;
    bool psu1Good; // what the size reports once its monitor has looked
};

void PrintTo(const sSizeCase& c, std::ostream* os)
{
    *os << cZRBox::ModelName(c.type);
}

class PSUHub : public ::testing::TestWithParam<sSizeCase>
{
};

TEST_P(PSUHub, TheHubHearsTheMonitorAtOnceAndThenTheSupplies)
{
    const sSizeCase& c = GetParam();
    vntest::cRunningFramework framework(true);
    auto logServer = MakeNetObject<cEventLogServer>("Event Log Server");
    cFileLocations::ConfigureForUnitType(c.type);
    QFile::remove(cFileLocations::NonVolatileFilePath());
    std::unique_ptr<cZRBox> unit;
    {
        cPollLockGuard lock;
        if (c.type == nVDXUnitType::VDX_L_ORVEL)
            unit = std::make_unique<cZRBoxOrvel>(nullptr, false, c.type);
        else
            unit = std::make_unique<cZRBoxPemble>(nullptr, false, c.type);
        unit->Initialise((std::string("Offline ") + cZRBox::ModelName(c.type)).c_str());
    }
    auto manager = std::make_unique<cSystemManager>();
    cParamHub* hub = [] {
        cPollLockGuard lock;
        return new cParamHub("SM PSUStatus Hub", "Unit PSU Status Monitor", 2, false, false);
    }();
    QSignalSpy first(hub, &cParamHub::firstMessageReceivedSignal);
    hub->RequestSignalOnFirstMessage(PARAMETER_BASE);
    hub->BoolDriverForParam(PARAMETER_BASE, false);
    hub->BoolDriverForParam(PARAMETER_BASE + 1, false);
    manager->SetPSUStatusHub(hub);
    ASSERT_TRUE(WaitUntil([&] { return first.count() == 1; }));

    // The monitor looks at its driver every 26 ticks (about half a second).
    if (c.psu1Good)
        EXPECT_TRUE(WaitUntil([&] { return manager->psu1Good(); }));
    else
        EXPECT_FALSE(WaitUntil([&] { return manager->psu1Good(); }, 1500));
    EXPECT_FALSE(manager->psu2Good()) << "no size has a good DC input offline";

    manager->SetPSUStatusHub(nullptr);
    hub->UnregisterAndDeleteLater();
    EXPECT_TRUE(WaitUntil([] { return !gSystemBuilder->IsBusy(); }));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    manager.reset();
    {
        cPollLockGuard lock;
        unit.reset();
    }
    logServer.reset();
    framework.Stop();
}

INSTANTIATE_TEST_SUITE_P(Sizes, PSUHub,
                         ::testing::Values(sSizeCase{nVDXUnitType::VDX_L_ORVEL, false},
                                           sSizeCase{nVDXUnitType::VDX_M_PEMBLE, true},
                                           sSizeCase{nVDXUnitType::VDX_T_TAVISH, true}));

} // namespace
