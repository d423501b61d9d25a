// Link port control of the unit's own expander port and of the link option card, over a
// recording SPI master that answers as a PHY behind the link controller: headers, link and speed,
// the protocol each link picks and how it is applied, and a controller that never completes.
#include "Common/Qt/NonVolatileStorageManager.h"
#include "UnitFirmware/Core/PortBPlus/TetherOptionCardDriver.h"
#include "UnitFirmware/Core/Tether/OptionCardLinkDriverInterface.h"
#include "UnitFirmware/Core/Tether/VKDriverBase.h"
#include "tests/support/FrameworkSupport.h"
#include "tests/support/TestSupport.h"
#include "tests/support/unit/RecordingSPIMaster.h"

#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <vector>

namespace LinkPortControlTest {
namespace {

using vntest::cExpectErrorTraces;
using vntest::cRecordingSPIMaster;
using tBytes = std::vector<UBYTE>;

constexpr UBYTE kLink = 0x08;
constexpr UBYTE k10M = kLink | 0x00, k100M = kLink | 0x40, k1G = kLink | 0x80, kDown = 0x00;

/// A PHY behind the controller: the request status completes (unless silent) and the link
/// status byte is what the test sets.
class cScriptedPHY
{
public:
    explicit cScriptedPHY(cRecordingSPIMaster& master)
    {
        master.SetResponder([this](const cRecordingSPIMaster::sTransaction& t) -> tBytes {
            if (t.mSent.size() < 4 || t.mSent[0] != 0x02)
                return {};
            const UWORD address = UWORD(t.mSent[2] | (t.mSent[3] << 8));
            tBytes answer(t.mSent.size(), 0);
            if (address == 0x0800 && !mSilent.load())
                answer[4] = 0x08;
            if (address == 0x0404)
                answer[5] = mStatus.load();
            return answer;
        });
    }
    std::atomic<UBYTE> mStatus{kDown};
    std::atomic<bool> mSilent{false};
};

/// The register writes (01 lo hi value) in the frames, as (address, value).
std::vector<std::pair<UWORD, UBYTE>> RegisterWrites(const std::vector<tBytes>& frames)
{
    std::vector<std::pair<UWORD, UBYTE>> writes;
    for (const tBytes& frame : frames)
        if (frame.size() == 4 && frame[0] == 0x01)
            writes.emplace_back(UWORD(frame[1] | (frame[2] << 8)), frame[3]);
    return writes;
}

class cTestVKDriver : public cVKDriverBase
{
public:
    using cVKDriverBase::cVKDriverBase;
    void UpdateDigitalGain(UWORD) override { }
};

class VKDriverBase : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(mDir.isValid());
        mStorage = std::make_unique<cNonVolatileStorageManager>(mDir.path() + "/nv", 4096, true, false);
        mDriver = std::make_unique<cTestVKDriver>(&mMaster, "VK Test", nullptr, *mStorage, kUnitMAC);
        mDriver->Initialised();
    }

    /// The manager's once-a-second request, then the two ticks that serve it.
    void LocalStatusTicks()
    {
        mDriver->TriggerGetLocalStatus();
        mDriver->TickEvent();
        ASSERT_EQ(mDriver->GetSetupMode(), 1);
        mDriver->TickEvent();
        ASSERT_EQ(mDriver->GetSetupMode(), 0);
    }

    static constexpr unsigned long long kUnitMAC = 0x0000665544332211ull;
    // The driver's status object registers under the driver's name.
    vntest::cFrameworkScope mFramework;
    QTemporaryDir mDir;
    cRecordingSPIMaster mMaster;
    cScriptedPHY mPHY{mMaster};
    std::unique_ptr<cNonVolatileStorageManager> mStorage;
    std::unique_ptr<cTestVKDriver> mDriver;
};

TEST_F(VKDriverBase, ConstructionWritesBothHeadersWithTheUnitsMACThenPortModeTwo)
{
    const auto transactions = mMaster.Transactions();
    ASSERT_EQ(transactions.size(), 3u);
    for (const auto& t : transactions) {
        EXPECT_EQ(t.mConfig.mChipSelect, SPI_CS_11);
        EXPECT_EQ(t.mConfig.mClockFreq, 1000);
        EXPECT_TRUE(t.mConfig.mWriteOnly);
    }
    EXPECT_EQ(transactions[0].mSent, (tBytes{0x03, 0x0F, 0x00, 0x13, 0xFF, 0xFF, 0xFF, 0xFF, 0x55, 0x66,
                                             0xFF, 0xFF, 0x11, 0x22, 0x33, 0x44, 0x00, 0x00, 0xDD, 0x00}));
    EXPECT_EQ(transactions[1].mSent, (tBytes{0x03, 0x11, 0x08, 0x03, 0xFF, 0xFF, 0xFF, 0xFF, 0x55, 0x66, 0xFF,
                                             0xFF, 0x11, 0x22, 0x33, 0x44, 0x00, 0x00, 0xEE, 0x04, 0x00, 0x00}));
    EXPECT_EQ(transactions[2].mSent, (tBytes{0x01, 0x00, 0x19, 0x02}));
    EXPECT_EQ(mDriver->GetTransmitAddress(), 0x1700);
    EXPECT_EQ(mDriver->GetReceiveAddress(), 0x1800);
    EXPECT_EQ(mDriver->GetNewSnakeProtocol(), SNAKE_PROTOCOL_NONE);
    EXPECT_FALSE(mDriver->IsReadyForDiscovery());
}

struct sLinkCase
{
    const char* label;
    UBYTE status;
    bool linkUp;
    eSnakeProtocol protocol;
    std::vector<std::pair<UWORD, UBYTE>> writes; // after the request and the 0x0406 write
    UWORD transmit;
    bool hubMode;
};

// 100 Mbit/s picks Wirepath, 1 Gbit/s hub mode (port mode 3, then 0x0202 and the hub windows);
// 10 Mbit/s is ignored and leaves the link down.
TEST_F(VKDriverBase, ALinkComingUpPicksItsProtocolByItsSpeed)
{
    const sLinkCase cases[] = {
        {"100M", k100M, true, SNAKE_PROTOCOL_WIREPATH, {{0x0406, 1}, {0x1900, 6}}, 0x1700, false},
        {"1G", k1G, true, SNAKE_PROTOCOL_HUB_MODE, {{0x0406, 1}, {0x1900, 3}, {0x0202, 1}}, 0x0900, true},
        {"10M", k10M, false, SNAKE_PROTOCOL_NONE, {{0x0406, 1}}, 0x1700, false},
    };
    for (const sLinkCase& c : cases) {
        mDriver.reset(); // its status object's name is free before the next one registers
        SetUp();
        mMaster.Clear();
        mPHY.mStatus = c.status;
        LocalStatusTicks();
        EXPECT_EQ(mDriver->IsLinkUp(0), c.linkUp) << c.label;
        EXPECT_EQ(mDriver->IsReadyForDiscovery(), c.linkUp) << c.label;
        EXPECT_EQ(mDriver->GetNewSnakeProtocol(), c.protocol) << c.label;
        EXPECT_FALSE(mDriver->IsProtocolChangePending()) << c.label;
        EXPECT_EQ(RegisterWrites(mMaster.SentFrames()), c.writes) << c.label;
        EXPECT_EQ(mDriver->GetTransmitAddress(), c.transmit) << c.label;
        EXPECT_EQ(mDriver->GetDeviceManager()->IsHubMode(), c.hubMode) << c.label;
        EXPECT_EQ(mDriver->IsVorrinLinkUp(0), c.linkUp && c.protocol == SNAKE_PROTOCOL_HUB_MODE) << c.label;
        EXPECT_EQ(mDriver->IsWirepathLinkReady(), c.linkUp && c.protocol == SNAKE_PROTOCOL_WIREPATH) << c.label;
        // The same link on the next reading changes nothing.
        mMaster.Clear();
        LocalStatusTicks();
        EXPECT_EQ(RegisterWrites(mMaster.SentFrames()), (std::vector<std::pair<UWORD, UBYTE>>{{0x0406, 1}})) << c.label;
    }
}

TEST_F(VKDriverBase, ALossSelectsWirepathAndTheManagerAsksForTheProtocolInUse)
{
    mPHY.mStatus = k1G;
    LocalStatusTicks();
    ASSERT_EQ(mDriver->GetNewSnakeProtocol(), SNAKE_PROTOCOL_HUB_MODE);
    mPHY.mStatus = kDown;
    mMaster.Clear();
    LocalStatusTicks();
    EXPECT_FALSE(mDriver->IsLinkUp(0));
    EXPECT_EQ(mDriver->GetSnakeProtocol(), SNAKE_PROTOCOL_WIREPATH);
    EXPECT_EQ(RegisterWrites(mMaster.SentFrames()), (std::vector<std::pair<UWORD, UBYTE>>{{0x0406, 1}, {0x1900, 6}}));
    EXPECT_EQ(mDriver->GetTransmitAddress(), 0x1700);
    EXPECT_FALSE(mDriver->GetDeviceManager()->IsHubMode());
    // The protocol in use asked for again: the pending flag, nothing changes.
    EXPECT_FALSE(mDriver->RequestSnakeProtocolChange(SNAKE_PROTOCOL_WIREPATH));
    EXPECT_FALSE(mDriver->IsProtocolChangePending());
    EXPECT_TRUE(mDriver->RequestSnakeProtocolChange(SNAKE_PROTOCOL_TOBRIN));
    EXPECT_TRUE(mDriver->RequestSnakeProtocolChange(SNAKE_PROTOCOL_TOBRIN)) << "pending until applied";
    mMaster.Clear();
    LocalStatusTicks();
    EXPECT_EQ(RegisterWrites(mMaster.SentFrames()), (std::vector<std::pair<UWORD, UBYTE>>{{0x0406, 1}, {0x1900, 2}}));
    EXPECT_EQ(mDriver->GetSnakeProtocol(), SNAKE_PROTOCOL_TOBRIN);
    // A value above 2 is refused without a register write.
    EXPECT_TRUE(mDriver->RequestSnakeProtocolChange(eSnakeProtocol(5)));
    mMaster.Clear();
    {
        cExpectErrorTraces expected(".*Unhandled mNewSnakeProtocol 5.*");
        LocalStatusTicks();
    }
    EXPECT_EQ(RegisterWrites(mMaster.SentFrames()), (std::vector<std::pair<UWORD, UBYTE>>{{0x0406, 1}}));
}

// Left unbounded, a controller that never completes the PHY request (or a master without a
// device behind it answering zeros) would hold the unit's tick for ever: the wait gives up after
// a fixed number of reads with one report, and the link stays as it was.
TEST_F(VKDriverBase, AControllerThatNeverCompletesReturnsWithinTheBoundAndKeepsTheLink)
{
    mPHY.mStatus = k100M;
    LocalStatusTicks();
    ASSERT_TRUE(mDriver->IsLinkUp(0));
    mPHY.mSilent = true;
    mPHY.mStatus = kDown;
    cExpectErrorTraces expected(".*did not complete the PHY request.*");
    mMaster.Clear();
    LocalStatusTicks();
    const auto frames = mMaster.SentFrames();
    EXPECT_EQ(frames.size(), std::size_t(1 + cLinkPortControl::kMaxCompletionReads)) << "request, then the reads";
    EXPECT_TRUE(mDriver->IsLinkUp(0));
    EXPECT_EQ(mDriver->GetSnakeProtocol(), SNAKE_PROTOCOL_WIREPATH);
    LocalStatusTicks();
    EXPECT_EQ(expected.Seen(), 1) << "one report for the run of expired waits";
    // Once the controller answers again the loss is seen.
    mPHY.mSilent = false;
    LocalStatusTicks();
    EXPECT_FALSE(mDriver->IsLinkUp(0));
}

// ---- The link option card ----

class cFakeLinkDriver : public cOptionCardLinkDriverInterface
{
public:
    void LinkDown() override { ++mLinkDowns; }
    void SetProtocol(eSnakeProtocol protocol) override { mProtocols.push_back(protocol); }
    int mLinkDowns = 0;
    std::vector<eSnakeProtocol> mProtocols;
};

TEST(TetherOptionCard, TheCardReadsItsPHYEveryFiftyTicksAndTellsItsLinkDriver)
{
    cRecordingSPIMaster master;
    cScriptedPHY phy(master);
    cTetherOptionCardDriver card(&master, SPI_CS_6, SPI_CS_7, false);
    EXPECT_EQ(master.SentFrames(), (std::vector<tBytes>{{0x3F}}));
    EXPECT_EQ(card.GetProtocol(), SNAKE_PROTOCOL_HUB_MODE);
    EXPECT_FALSE(card.IsLinkUp());
    cFakeLinkDriver link;
    card.SetLinkDriver(&link);
    phy.mStatus = k1G;
    master.Clear();
    for (int tick = 0; tick < cTetherOptionCardDriver::kTicksPerLocalStatus - 1; ++tick)
        card.TickEvent();
    EXPECT_TRUE(master.Transactions().empty()) << "nothing before the 50th tick";
    card.TickEvent();
    EXPECT_TRUE(card.IsLinkUp());
    EXPECT_EQ(RegisterWrites(master.SentFrames()),
              (std::vector<std::pair<UWORD, UBYTE>>{{0x0406, 1}, {0x1900, 3}, {0x0202, 1}}));
    for (const auto& t : master.Transactions())
        EXPECT_EQ(t.mConfig.mChipSelect, SPI_CS_7);
    EXPECT_EQ(link.mProtocols, std::vector<eSnakeProtocol>{SNAKE_PROTOCOL_HUB_MODE});
    // A loss calls LinkDown once and applies Wirepath.
    phy.mStatus = kDown;
    for (int tick = 0; tick < 2 * cTetherOptionCardDriver::kTicksPerLocalStatus; ++tick)
        card.TickEvent();
    EXPECT_EQ(link.mLinkDowns, 1);
    EXPECT_FALSE(card.IsLinkUp());
    EXPECT_EQ(link.mProtocols, (std::vector<eSnakeProtocol>{SNAKE_PROTOCOL_HUB_MODE, SNAKE_PROTOCOL_WIREPATH}));
    EXPECT_FALSE(card.RequestSnakeProtocolChange(SNAKE_PROTOCOL_WIREPATH));
}

} // namespace
} // namespace LinkPortControlTest
