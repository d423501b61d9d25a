// The Waves card: its manager rows and FPGA load, and "Port B Waves3" as a client and the
// Ethernet switch see it across restarts.
#include "UnitFirmware/Core/PortBPlus/PortBPlusManager.h"
#include "UnitFirmware/Core/PortBPlus/PortBPlusWaves3.h"

#include "Common/Qt/NonVolatileStorageManager.h"
#include "UnitFirmware/Core/Hardware/EthernetSwitchSetup.h"
#include "VNNet/Core/SyscallSend.h"
#include "VNNet/Core/VNNetMessage.h"
#include "tests/support/FrameworkSupport.h"
#include "tests/support/TestSupport.h"
#include "tests/support/unit/RecordingGPIODriver.h"
#include "tests/support/unit/RecordingSPIMaster.h"

#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace PortBPlusWaves3Test {
namespace {

using namespace vntest;
using tBytes = std::vector<UBYTE>;

// Checks the Waves card driver in two settings. Through the manager, a scripted SPI responder
// plays the backplane, the card id and the FPGA, and the recorded transactions show what was
// loaded. On its own, the driver has its networked object written by messages while this switch
// notes each call before passing it to the base. Storage and driver are rebuilt on a restart, but
// the directory, switch and clients stay, so a setting can only reach the new driver through the
// stored file.
class cRecordingSwitch : public cEthernetSwitchSetup
{
public:
    void SetPortEnabledState(bool enabled) override
    {
        mStates.push_back(enabled);
        cEthernetSwitchSetup::SetPortEnabledState(enabled);
    }
    std::vector<bool> mStates;
};

// Chip select 6 answers two questions, told apart by clock: at the manager's clock it gives the
// card id, at any other the FPGA status, 0x80 | 0x40 = 0xC0 when done and 0x80 when not. The
// arguments are captured by value because the responder runs after this function has returned.
cRecordingSPIMaster::tResponder Card(UBYTE id, bool done)
{
    return [id, done](const cRecordingSPIMaster::sTransaction& t) -> tBytes {
        if (t.mConfig.mChipSelect == SPI_CS_5)
            return {0x7D};
        if (t.mConfig.mChipSelect == SPI_CS_6)
            return {t.mConfig.mClockFreq == cPortBPlusManager::kSPIClockKHz ? id : UBYTE(0x80 | (done ? 0x40 : 0))};
        return {};
    };
}

// Ids 33 and 35 get the Waves driver, which writes 0x5F and loads its 464,196-byte image; a failed
// load is reported with code 4 and the card kept.
TEST(Waves3Rows, BothIdsLoadTheImageAndAFailureIsKept)
{
    // Declared first so that it is destroyed last, after the managers and their networked objects.
    cFrameworkScope framework{true};
    for (UBYTE id : {UBYTE(33), UBYTE(35)}) {
        cRecordingSPIMaster spi;
        cRecordingGPIODriver gpio;
        // The manager's constructor runs the whole start-up, so the responder has to be in place
        // before it.
        spi.SetResponder(Card(id, true));
        cPortBPlusManager manager(&gpio, &spi, SPI_CS_5, SPI_CS_6, SPI_CS_7, nullptr, nullptr);
        ASSERT_NE(dynamic_cast<cPortBPlusWaves3*>(manager.GetCardDriver()), nullptr) << int(id);
        ULONG loaded = 0;
        bool idleWritten = false;
        for (const auto& t : spi.Transactions()) {
            // Each match overwrites the length, so the check below holds only if the last write on
            // this chip select carries the whole image in one transaction.
            if (t.mConfig.mChipSelect == SPI_CS_7 && t.mConfig.mWriteOnly)
                loaded = t.mLength;
            if (t.mConfig.mChipSelect == SPI_CS_6 && t.mConfig.mWriteOnly && t.mSent == tBytes{0x5F} &&
                t.mConfig.mClockFreq == 3000)
                idleWritten = true;
        }
        EXPECT_EQ(loaded, 464196u);
        EXPECT_TRUE(idleWritten);
        EXPECT_EQ(manager.GetHardwareFailure(), 0u);
        EXPECT_EQ(manager.GetCardDriver()->GetNetObject(), nullptr);
    }
    cRecordingSPIMaster spi;
    cRecordingGPIODriver gpio;
    spi.SetResponder(Card(33, false));
    // Set up before the manager, since the failing load is traced from inside its constructor.
    cExpectErrorTraces expected(".*FPGA Programming failed.*");
    cPortBPlusManager manager(&gpio, &spi, SPI_CS_5, SPI_CS_6, SPI_CS_7, nullptr, nullptr);
    ASSERT_NE(dynamic_cast<cPortBPlusWaves3*>(manager.GetCardDriver()), nullptr);
    EXPECT_EQ(manager.GetHardwareFailure(), 4u);
}

class Waves3Object : public ::testing::Test
{
protected:
    void Start()
    {
        // The old driver goes before the storage its object was created with is replaced.
        mDriver.reset();
        mStorage =
            std::make_unique<cNonVolatileStorageManager>(mDir.path() + QStringLiteral("/nv"), 0x10000, false, true);
        mDriver = std::make_unique<cPortBPlusWaves3>(nullptr, SPI_CS_6, SPI_CS_7, &mSwitch);
        mDriver->CreateNetObjects(*mStorage);
        cFrameworkScope::PollAll();
        ASSERT_NE(mDriver->GetWavesObject(), nullptr);
    }
    void Send(UWORD method, const tBytes& payload)
    {
        cVNNetMessage message;
        message.SetConnectionId(0);
        message.SetDestination(mDriver->GetWavesObject()->GetHandle());
        message.SetSource(mEditor.GetHandle());
        message.SetMethod(method);
        for (UBYTE byte : payload)
            message.AppendDataBufferUBYTE(byte);
        SyscallSendMessage(message);
        cFrameworkScope::PollAll();
    }
    // Returns the newest payload, as mClient also keeps those from earlier calls.
    tBytes SyncUp()
    {
        mDriver->GetWavesObject()->UpdateNewObject(0, mClient.GetHandle(), 4096, 4096);
        cFrameworkScope::PollAll();
        const auto received = mClient.Received();
        return received.empty() ? tBytes{} : received.back().payload;
    }

    // Members are destroyed in reverse order: the driver goes before the switch and storage it
    // uses, and the directory goes last.
    QTemporaryDir mDir;
    cFrameworkScope mFramework{true};
    cRecordingSwitch mSwitch;
    std::unique_ptr<cNonVolatileStorageManager> mStorage;
    cRecordingNetObject mEditor{"SM Editor", 8};
    cRecordingNetObject mClient{"SM Client", 8};
    std::unique_ptr<cPortBPlusWaves3> mDriver;
};

// First start: off, the switch told off, a new subscriber gets 0. A write of 1 tells the switch,
// reaches the subscribers and survives a restart; scene stores leave it alone.
TEST_F(Waves3Object, TheBridgeIsAppliedKeptAndLeftAloneByScenes)
{
    ASSERT_TRUE(mDir.isValid());
    Start();
    EXPECT_STREQ(mDriver->GetWavesObject()->GetName(), "Port B Waves3");
    EXPECT_EQ(mDriver->GetWavesObject()->GetNumberOfParameters(), 1);
    EXPECT_EQ(mSwitch.mStates, std::vector<bool>{false});
    EXPECT_EQ(SyncUp(), tBytes{0});
    mDriver->GetWavesObject()->AddObjectToInformList(0, mClient.GetHandle(), 4096, 4096, 0, 0, false);
    // SyncUp has already delivered a 4096 message, so the write is measured as growth from this
    // count.
    const int before = mClient.CountReceived(4096);
    Send(4096, {1});
    EXPECT_EQ(mSwitch.mStates, (std::vector<bool>{false, true}));
    EXPECT_EQ(mClient.CountReceived(4096), before + 1);
    Send(10, {1, 0});
    Send(14, {1, 0});
    EXPECT_TRUE(mDriver->GetWavesObject()->GetBridge());
    Start();
    EXPECT_EQ(mSwitch.mStates.back(), true);
    EXPECT_EQ(SyncUp(), tBytes{1});
    {
        // The inner scope limits the expected trace to this one empty write, which must leave the
        // bridge on.
        cExpectErrorTraces expected(".*Short message.*");
        Send(4096, {});
    }
    EXPECT_TRUE(mDriver->GetWavesObject()->GetBridge());
}

} // namespace
} // namespace PortBPlusWaves3Test
