// The MADI card: its manager row and FPGA load, the control bytes its setters make, the frame
// exchange, "Port B MADI Mk2" as a client sees it (statuses, settings, current store, recall
// filter) and the driver's and object's ticks on two threads.
#include "UnitFirmware/Core/PortBPlus/PortBPlusMADI.h"
#include "UnitFirmware/Core/PortBPlus/PortBPlusManager.h"

#include "Common/Qt/NonVolatileStorageManager.h"
#include "VNNet/Core/SyscallSend.h"
#include "VNNet/Core/VNNetMessage.h"
#include "tests/support/FrameworkSupport.h"
#include "tests/support/TestSupport.h"
#include "tests/support/unit/RecordingGPIODriver.h"
#include "tests/support/unit/RecordingSPIMaster.h"

#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace PortBPlusMADITest {
namespace {

using namespace vntest;
using tBytes = std::vector<UBYTE>;

cRecordingSPIMaster::tResponder Card(bool done)
{
    return [done](const cRecordingSPIMaster::sTransaction& t) -> tBytes {
        if (t.mConfig.mChipSelect == SPI_CS_5)
            return {0x7D};
        if (t.mConfig.mChipSelect == SPI_CS_6)
            return {t.mConfig.mClockFreq == cPortBPlusManager::kSPIClockKHz ? UBYTE(42)
                                                                            : UBYTE(0x80 | (done ? 0x40 : 0))};
        return {};
    };
}

// Id 42: 0x7F, the 2,192,012-byte image, then 0x81 and a frame due at the next tick; a failed load
// is reported, code 4, no 0x81, and the card kept.
TEST(MADIRows, TheCardLoadsThenRunsOrReportsItsFailure)
{
    cFrameworkScope framework{true};
    for (bool done : {true, false}) {
        cRecordingSPIMaster spi;
        cRecordingGPIODriver gpio;
        spi.SetResponder(Card(done));
        std::unique_ptr<cExpectErrorTraces> expected;
        if (!done)
            expected = std::make_unique<cExpectErrorTraces>(".*Port B Plus MADI Mk2 FPGA Programming failed.*");
        cPortBPlusManager manager(&gpio, &spi, SPI_CS_5, SPI_CS_6, SPI_CS_7, nullptr, nullptr);
        auto* madi = dynamic_cast<cPortBPlusMADIMk2Driver*>(manager.GetCardDriver());
        ASSERT_NE(madi, nullptr);
        ULONG loaded = 0;
        tBytes progWrites;
        for (const auto& t : spi.Transactions()) {
            if (t.mConfig.mChipSelect == SPI_CS_7 && t.mConfig.mWriteOnly)
                loaded = t.mLength;
            if (t.mConfig.mChipSelect == SPI_CS_6 && t.mConfig.mWriteOnly && t.mLength == 1)
                progWrites.push_back(t.mSent.at(0));
        }
        EXPECT_EQ(loaded, 2192012u);
        EXPECT_EQ(progWrites.front(), 0x7F);
        EXPECT_EQ(progWrites.back() == 0x81, done);
        EXPECT_EQ(madi->IsSendNow(), done);
        EXPECT_EQ(manager.GetHardwareFailure(), done ? 0u : 4u);
    }
}

TEST(MADIDriver, SettersMakeTheControlBytes)
{
    cPortBPlusMADIMk2Driver driver(nullptr, SPI_CS_6, SPI_CS_7);
    driver.SetRxMode(MADI_RX_96K_SMUX);
    EXPECT_EQ(driver.GetLinkControl(0), 0x20);
    EXPECT_EQ(driver.GetLinkControl(1), 0x20);
    EXPECT_EQ(driver.GetRateControl(), 0xF0);
    driver.SetIgnores(1, false, true, false, false);
    EXPECT_EQ(driver.GetLinkControl(1), 0x21);
    driver.SetIgnores(1, false, true, false, true);
    EXPECT_EQ(driver.GetLinkControl(1), 0x25) << "mode bits untouched";
    driver.SetIgnores(1, true, false, true, false);
    EXPECT_EQ(driver.GetLinkControl(1), 0x2A);
    driver.SetRxMode(MADI_RX_96K_HIGH_SPEED);
    EXPECT_EQ(driver.GetLinkControl(1), 0x1A);
    driver.SetRxMode(MADI_RX_48K);
    EXPECT_EQ(driver.GetLinkControl(0), 0x00);
    EXPECT_EQ(driver.GetRateControl(), 0x00);
    {
        cExpectErrorTraces expected(".*Unknown MADIRxMode = 7.*");
        driver.SetRxMode(MADI_RX_96K_SMUX);
        driver.SetRxMode(eMADIRxMode(7));
    }
    EXPECT_EQ(driver.GetLinkControl(0), 0x00);
    EXPECT_EQ(driver.GetRateControl(), 0xF0) << "rate unchanged";
    driver.SetWordClockDirection(true);
    driver.SetRedundant(true);
    driver.SetSyncSource(2);
    EXPECT_EQ(driver.GetGeneralControl(), 0x26);
    {
        cExpectErrorTraces expected(".*Invalid Sync Source = 3.*");
        driver.SetSyncSource(3);
    }
    EXPECT_EQ(driver.GetGeneralControl(), 0x26);
    driver.SetWordClockDirection(false);
    driver.SetRedundant(false);
    EXPECT_EQ(driver.GetGeneralControl(), 0x02);
    {
        cExpectErrorTraces expected(".*Invalid Link Number = 4.*");
        driver.SetIgnores(4, false, false, false, true);
    }
    EXPECT_EQ(driver.GetLinkControl(0), 0x04);
}

class MADICard : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(mDir.isValid());
        mSPI.SetResponder([this](const cRecordingSPIMaster::sTransaction& t) -> tBytes {
            if (t.mConfig.mChipSelect == SPI_CS_7 && t.mLength == 7) {
                const UWORD a = mStatus[0], b = mStatus[1];
                return {0x01, 0x00, UBYTE(a >> 8), UBYTE(a), 0, UBYTE(b >> 8), UBYTE(b)};
            }
            return {};
        });
        Start();
    }
    void Start()
    {
        mDriver.reset();
        mStorage =
            std::make_unique<cNonVolatileStorageManager>(mDir.path() + QStringLiteral("/nv"), 0x10000, false, true);
        mDriver = std::make_unique<cPortBPlusMADIMk2Driver>(&mSPI, SPI_CS_6, SPI_CS_7);
        mDriver->CreateNetObjects(*mStorage);
        cFrameworkScope::PollAll();
        mObject = mDriver->GetMADIObject();
        ASSERT_NE(mObject, nullptr);
        for (UWORD method = 4096; method < 4132; ++method)
            mObject->AddObjectToInformList(0, mClient.GetHandle(), method, method, 0, 0, false);
    }
    void Send(UWORD method, const tBytes& payload)
    {
        cVNNetMessage message;
        message.SetConnectionId(0);
        message.SetDestination(mObject->GetHandle());
        message.SetSource(mEditor.GetHandle());
        message.SetMethod(method);
        for (UBYTE byte : payload)
            message.AppendDataBufferUBYTE(byte);
        SyscallSendMessage(message);
        cFrameworkScope::PollAll();
    }
    std::vector<tBytes> Frames() const
    {
        std::vector<tBytes> frames;
        for (const auto& t : mSPI.Transactions())
            if (t.mConfig.mChipSelect == SPI_CS_7 && t.mLength == 7)
                frames.push_back(t.mSent);
        return frames;
    }
    /// The card reports status, the driver's tick reads it, the object's tick informs it.
    std::vector<UWORD> CardReports(UWORD link0, UWORD link1)
    {
        mStatus[0] = link0;
        mStatus[1] = link1;
        mDriver->SendMADIControlMessage();
        const size_t before = mClient.Received().size();
        mObject->ActionTick();
        cFrameworkScope::PollAll();
        std::vector<UWORD> methods;
        const auto received = mClient.Received();
        for (size_t k = before; k < received.size(); ++k)
            methods.push_back(received[k].method);
        return methods;
    }

    QTemporaryDir mDir;
    cFrameworkScope mFramework{true};
    cRecordingSPIMaster mSPI;
    std::atomic<UWORD> mStatus[2] = {{0}, {0}};
    std::unique_ptr<cNonVolatileStorageManager> mStorage;
    cRecordingNetObject mEditor{"SM Editor", 8};
    cRecordingNetObject mClient{"SM Client", 200};
    std::unique_ptr<cPortBPlusMADIMk2Driver> mDriver;
    cPortBPlusMADINetObject* mObject = nullptr;
};

// The defaults are pushed at construction; 4120 := 2 sets both links' mode bits and the rate, goes
// to the card at the next tick and is passed on; the card is polled every 50 ticks otherwise.
TEST_F(MADICard, ASettingGoesToTheCardAtTheNextTick)
{
    EXPECT_STREQ(mObject->GetName(), "Port B MADI Mk2");
    EXPECT_EQ(mObject->GetNumberOfParameters(), 36);
    EXPECT_EQ(mDriver->GetGeneralControl(), 0x20) << "word clock out by default";
    mDriver->TickEvent();
    mSPI.Clear();
    Send(4120, {2});
    EXPECT_EQ(mClient.CountReceived(4120), 1) << "passed on to the subscribers";
    mDriver->TickEvent();
    ASSERT_EQ(Frames().size(), 1u);
    EXPECT_EQ(Frames()[0], (tBytes{0x01, 0x00, 0x00, 0x20, 0x20, 0xF0, 0x20}));
    for (int tick = 0; tick < 49; ++tick)
        mDriver->TickEvent();
    EXPECT_EQ(Frames().size(), 1u);
    mDriver->TickEvent();
    EXPECT_EQ(Frames().size(), 2u);
    // Link 1 ignores parity, then also active.
    Send(4127, {1});
    EXPECT_EQ(mDriver->GetLinkControl(1), 0x21);
    Send(4131, {1});
    EXPECT_EQ(mDriver->GetLinkControl(1), 0x25);
    EXPECT_EQ(mDriver->GetLinkControl(0), 0x20);
}

// Status bits to parameters: 0x0D40 is 64 channels, signal, lock and OK; bit 9 is the clock
// status (not the signal bit again); only what changed is informed.
TEST_F(MADICard, StatusWordsInformOnlyWhatChanged)
{
    EXPECT_EQ(CardReports(0, 0), std::vector<UWORD>{});
    EXPECT_EQ(CardReports(0x0D40, 0), (std::vector<UWORD>{4096, 4098, 4102, 4104}));
    EXPECT_EQ(mObject->GetLastSent(4096), 64);
    EXPECT_EQ(mObject->GetLastSent(4100), 0);
    EXPECT_EQ(CardReports(0x0D40, 0), std::vector<UWORD>{});
    EXPECT_EQ(CardReports(0x0D40, 0x0800), std::vector<UWORD>{4105});
    EXPECT_EQ(CardReports(0x0F40, 0x0800), std::vector<UWORD>{4100});
    EXPECT_EQ(CardReports(0xFFFF, 0x0800), (std::vector<UWORD>{4096, 4106, 4108, 4110, 4112, 4114}));
    EXPECT_EQ(mObject->GetLastSent(4116), 0);
    EXPECT_EQ(mObject->GetLastSent(4118), 0);
}

// Both links moving in one exchange are both read: a move of link 0 once left link 1's word
// unread, so its lamps kept their old state until link 1 moved again on its own.
TEST_F(MADICard, BothLinksMovingInOneExchangeAreBothInformed)
{
    EXPECT_EQ(CardReports(0x0D40, 0x0D38), (std::vector<UWORD>{4096, 4098, 4102, 4104, 4097, 4099, 4103, 4105}));
    EXPECT_EQ(mDriver->GetLinkStatus(1), 0x0D38);
    EXPECT_EQ(mObject->GetLastSent(4097), 56);
}

// The current store round-trips, survives a restart, is refused for another version or when short,
// and a recall that is not forced leaves a recall-safe card alone.
TEST_F(MADICard, TheCurrentStoreRoundTripsAndHonoursTheRecallFilter)
{
    const tBytes store{1, 2, 1, 0, 1, 0, 1, 0, 0, 1, 0, 0, 1};
    Send(10, store);
    EXPECT_EQ(mClient.CountReceived(4120), 1);
    EXPECT_EQ(mClient.CountReceived(4124), 0);
    EXPECT_EQ(mDriver->GetLinkControl(0), 0x21);
    EXPECT_EQ(mDriver->GetLinkControl(1), 0x2C);
    EXPECT_EQ(mDriver->GetGeneralControl(), 0x05);
    Start();
    std::vector<UBYTE> back;
    mObject->GetStatus(back);
    EXPECT_EQ(back, store);
    Send(11, {});
    EXPECT_EQ(mEditor.Received().back().payload, store);
    mDriver->SetRecallFilter(true);
    Send(14, {1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    mObject->GetStatus(back);
    EXPECT_EQ(back, store);
    {
        cExpectErrorTraces expected(".*Mismatched version numbers.*");
        Send(10, {2, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    }
    {
        cExpectErrorTraces expected(".*Short current store.*");
        Send(10, {1, 0, 0});
    }
    mObject->GetStatus(back);
    EXPECT_EQ(back, store);
    mDriver->SetRecallFilter(false);
    Send(14, {1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    mObject->GetStatus(back);
    EXPECT_EQ(back, (tBytes{1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

// The driver's tick (unit thread) and the setters and object tick (Syscall thread) meet on the
// control bytes and statuses (run under ThreadSanitizer too).
TEST_F(MADICard, DriverAndObjectTicksOnTwoThreads)
{
    std::atomic<bool> stop{false};
    std::thread unitTick([&] {
        for (int k = 0; k < 500; ++k) {
            mStatus[0] = UWORD(k % 2 ? 0x0D40 : 0);
            mDriver->TickEvent();
        }
        stop = true;
    });
    int rounds = 0;
    while (!stop || rounds < 10) {
        Send(UWORD(4120 + rounds % 3), {UBYTE(rounds % 2)});
        mObject->ActionTick();
        ++rounds;
    }
    unitTick.join();
    mStatus[0] = 0x0D40;
    mDriver->SendMADIControlMessage();
    mObject->ActionTick();
    EXPECT_EQ(mObject->GetLastSent(4096), 64);
}

} // namespace
} // namespace PortBPlusMADITest
