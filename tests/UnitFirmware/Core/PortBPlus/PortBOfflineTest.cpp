// The offline unit of each size as a client sees its Port B: no card, "Option Card Discovery" 0
// and not writable, 128 socket types of 0, and nothing reported about the slot.
#include "UnitFirmware/Core/PortBPlus/OptionCardDiscoveryNetObject.h"
#include "UnitFirmware/Core/PortBPlus/PortBPlusManager.h"
#include "UnitFirmware/Core/PortBPlus/PortBSocketType.h"
#include "tests/UnitFirmware/Core/Root/OfflineUnitSupport.h"
#include "VNNet/Core/VNNetMethods.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace PortBOfflineTest {
namespace {

using namespace vntest;

struct sSize
{
    const char* label;
    nVDXUnitType::eVDXUnitType type;
};

void PrintTo(const sSize& size, std::ostream* os)
{
    *os << size.label;
}

class PortBOffline : public ::testing::TestWithParam<sSize>
{
protected:
    void TearDown() override
    {
        cPollLockGuard lock;
        mRoot.reset();
    }

    /// A subscription with sync-up from the client, as the editor makes it; delivers everything.
    void Subscribe(const char* object, UWORD method)
    {
        const UWORD handle = mClient.GetHandle();
        QueueFrom(mClient, object, M_OBJECT_ADD_TO_INFORM_LIST,
                  {0, 0, UBYTE(handle >> 8), UBYTE(handle), UBYTE(method >> 8), UBYTE(method), UBYTE(method >> 8),
                   UBYTE(method), 0, 1});
        cFrameworkScope::PollAll();
    }
    /// What the object told the client under method.
    std::vector<std::vector<UBYTE>> Told(const char* object, UWORD method) const
    {
        const UWORD source = gRegistryRouter->GetHandle(object);
        std::vector<std::vector<UBYTE>> told;
        for (const sSeenMessage& seen : mClient.Received())
            if (seen.method == method && seen.source == source)
                told.push_back(seen.payload);
        return told;
    }

    // The offline build reports what it lacks (DSP images and the like): not what is tested
    // here; the slot's own reports are looked for in the log.
    cExpectErrorTraces mOfflineReports;
    cRecordingEventLogger mLog;
    cFrameworkScope mFramework{true};
    cRecordingNetObject mClient{"SM PortB Client", 256};
    std::unique_ptr<cZRBox> mRoot;
};

TEST_P(PortBOffline, NoCardIsFoundAndEverySocketTypeIsZero)
{
    mRoot = BuildOfflineUnit(GetParam().type, true);
    cFrameworkScope::PollAll();
    cPortBPlusManager* manager = mRoot->AudioCore()->GetPortBPlusManager();
    ASSERT_NE(manager, nullptr);
    EXPECT_FALSE(manager->IsCardPresent());
    EXPECT_EQ(manager->GetCardDriver(), nullptr);
    EXPECT_EQ(mRoot->PortBCardDriver(), nullptr) << "no card object joins the scenes";

    Subscribe("Option Card Discovery", 4096);
    EXPECT_EQ(Told("Option Card Discovery", 4096), (std::vector<std::vector<UBYTE>>{{0}}));
    SendFrom(mClient, "Option Card Discovery", 4096, {40});
    EXPECT_TRUE(mLog.Contains("Option Card ID cannot be set"));
    EXPECT_EQ(manager->GetDiscoveryObject()->GetCardId(), 0);
    EXPECT_EQ(Told("Option Card Discovery", 4096).size(), 1u) << "a refused write is not passed on";

    for (UWORD channel = 0; channel < 128; ++channel)
        Subscribe("Port B Socket Type", UWORD(4096 + channel));
    for (UWORD channel = 0; channel < 128; ++channel)
        ASSERT_EQ(Told("Port B Socket Type", UWORD(4096 + channel)), (std::vector<std::vector<UBYTE>>{{0}})) << channel;
    EXPECT_FALSE(mLog.Contains("Card type not supported"));
    EXPECT_FALSE(mLog.Contains("I/O Port H/W failed"));
}

INSTANTIATE_TEST_SUITE_P(Sizes, PortBOffline,
                         ::testing::Values(sSize{"64 channels", nVDXUnitType::VDX_L_ORVEL},
                                           sSize{"32 channels", nVDXUnitType::VDX_M_PEMBLE},
                                           sSize{"16 channels", nVDXUnitType::VDX_T_TAVISH}));

} // namespace
} // namespace PortBOfflineTest
