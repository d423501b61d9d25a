/*
 * Checks a driver's stored settings and what it derives from them: gain lookups, control words,
 * register windows and local status reads. A minimal subclass shows the base answers, while the
 * other tests use the fixture's driver with its manager and scripted link. Settings are kept per
 * input or per digital pair whether or not a device is there, but on Tobrin a control word stays 0
 * until a device holds the port. Several tests switch discovery off so that its frames do not mix
 * with what they count.
 */
#include "tests/UnitFirmware/Core/Tether/TobrinLinkFixture.h"

#include "UnitFirmware/Core/Audio/AudioStartUpConstants.h"
#include "UnitFirmware/Core/Tether/TobrinNetObject.h"

#include <gtest/gtest.h>

#include <vector>

namespace TobrinDriverBaseTest {
namespace {

using vntest::cExpectErrorTraces;
using vntest::sScriptedExpander;
using tBytes = std::vector<UBYTE>;

/// Only what a derived driver must give: the base answers everything else.
class cBareDriver : public cTobrinDriverBase
{
public:
    using cTobrinDriverBase::cTobrinDriverBase;
    void UpdateDigitalGain(UWORD) override { }
};

class TobrinDriverBase : public vntest::cTobrinLinkFixture
{
};

TEST_F(TobrinDriverBase, BaseAnswersAndDefaults)
{
    // A second driver beside the fixture's own, built on the same SPI master and storage. It is
    // never ticked, so these are the values straight after construction.
    cBareDriver driver(mMaster.get(), SPI_CS_11, "Bare", nullptr, *mStorage);
    EXPECT_FALSE(driver.IsVorrinLinkUp(0));
    EXPECT_FALSE(driver.IsRedundantLinkMode());
    EXPECT_TRUE(driver.SupportsDeviceNames());
    EXPECT_FALSE(driver.IsHubModeAtStart());
    EXPECT_FALSE(driver.IsWirepathLinkReady());
    EXPECT_TRUE(driver.IsReadyForDiscovery());
    EXPECT_FALSE(driver.RequestSnakeProtocolChange(SNAKE_PROTOCOL_TOBRIN));
    EXPECT_FALSE(driver.GetDeviceOption1());
    EXPECT_FALSE(driver.GetDeviceOption2());
    for (UBYTE link = 0; link < 8; ++link)
        EXPECT_FALSE(driver.IsLinkUp(link)) << int(link);
    EXPECT_EQ(driver.GetSnakeProtocol(), SNAKE_PROTOCOL_NONE);
    for (int input = 0; input < cTobrinDriverBase::kNumberOfInputs; ++input) {
        EXPECT_TRUE(driver.GetPad(UBYTE(input)));
        EXPECT_FALSE(driver.GetPhPwr(UBYTE(input)));
        EXPECT_EQ(driver.GetGain(UBYTE(input)), 0);
    }
    for (int pair = 0; pair < cTobrinDriverBase::kNumberOfPairs; ++pair) {
        EXPECT_EQ(driver.GetSampleRate(UBYTE(pair)), DIGITAL_OUTPUT_RATE_3);
        EXPECT_FALSE(driver.GetSRCBypass(UBYTE(pair)));
    }
    // Slots run from 0 to 9. Asking for slot 10 gives an empty record, with ID 255 for unassigned
    // and state 0, instead of reading past the table.
    EXPECT_EQ(driver.GetDeviceDetails(10).mAssignedID, 255);
    EXPECT_EQ(driver.GetDeviceDetails(10).mConnectionState, 0);
}

TEST_F(TobrinDriverBase, GainIsClampedAndTakesTheLookupOfItsDevice)
{
    // Gain is held in steps of 1/256, so the upper limit of 15360 is 60 * 256. Negative requests
    // end at 0, and 20000 ends at 15360.
    struct sCase
    {
        SWORD requested, stored;
    } const cases[] = {{-32767, 0}, {-1, 0}, {0, 0}, {2560, 2560}, {15360, 15360}, {20000, 15360}};
    for (const sCase& c : cases) {
        mDriver->SetGain(5, c.requested);
        EXPECT_EQ(mDriver->GetGain(5), c.stored) << c.requested;
        // No device holds the port yet: no preamp to set.
        EXPECT_EQ(mDriver->GetControlWord(5), 0) << c.requested;
    }
    // Inputs end at 127. The checks on 127 make sure that a rejected index did not change the last
    // valid entry.
    mDriver->SetGain(128, 2560); // beyond the inputs: ignored
    mDriver->SetPad(200, false);
    EXPECT_EQ(mDriver->GetGain(127), 0);
    EXPECT_TRUE(mDriver->GetPad(127));

    // A Wirepath device on input 5 reads the other table.
    mDriver->SetLink(0, true);
    sScriptedExpander vka = Expander(0, 0, 1);
    vka.mVersion[0] = '/';
    mLink->AddExpander(vka);
    ASSERT_TRUE(TickUntil([&] { return Manager().GetDevicePresent(0); }));
    // The result packs two values: the setting in the low 16 bits and the correction in the high
    // 16, read back as signed. A gain of 10 * 256 selects table entry 10.
    const ULONG lookup = mDriver->GetMicPreLookup(5, 10 * 256);
    EXPECT_EQ(lookup & 0xFFFF, nAudioStartUpConstants::kMicPreLookupTableA[10].mSetting);
    EXPECT_EQ(SWORD(lookup >> 16), nAudioStartUpConstants::kMicPreLookupTableA[10].mCorrection);
}

// Mask 0x6 picks the two bits under test: 0x4 is the pad and 0x2 is phantom power. The default of
// pad on and phantom off gives 0x4, both on give 0x6, and phantom alone gives 0x2.
TEST_F(TobrinDriverBase, WirepathControlWordCarriesPadAndPhantomBits)
{
    mDriver->UseProtocol(SNAKE_PROTOCOL_WIREPATH);
    mDriver->UpdateMicPreData(SNAKE_PROTOCOL_WIREPATH);
    EXPECT_EQ(mDriver->GetControlWord(3) & 0x6, 0x4); // pad on, phantom off
    mDriver->SetPhPwr(3, true);
    EXPECT_EQ(mDriver->GetControlWord(3) & 0x6, 0x6);
    mDriver->SetPad(3, false);
    EXPECT_EQ(mDriver->GetControlWord(3) & 0x6, 0x2);
    // Rebuilding all words must start from the stored settings: input 3 keeps its 0x2, and the
    // untouched input 4 keeps the default.
    mDriver->UpdateMicPreData(SNAKE_PROTOCOL_WIREPATH);
    EXPECT_EQ(mDriver->GetControlWord(3) & 0x6, 0x2);
    EXPECT_EQ(mDriver->GetControlWord(4) & 0x6, 0x4); // pad on, phantom off
    const int before = mDriver->DigitalGainUpdates();
    mDriver->UpdateMicPreData(SNAKE_PROTOCOL_TOBRIN);
    // One digital gain update for each of the 128 inputs, even though no device is connected.
    EXPECT_EQ(mDriver->DigitalGainUpdates() - before, 128);
    EXPECT_EQ(mDriver->GetControlWord(3), 0); // no device holds the port
}

TEST_F(TobrinDriverBase, ProtocolSetsTheRegisterWindows)
{
    struct sCase
    {
        eSnakeProtocol protocol;
        UWORD transmit, receive;
        bool hubMode;
    } const cases[] = {{SNAKE_PROTOCOL_HUB_MODE, 0x0900, 0x0A00, true},
                       {SNAKE_PROTOCOL_TOBRIN, 0x1700, 0x1800, false},
                       {SNAKE_PROTOCOL_WIREPATH, 0x1700, 0x1800, false}};
    // The same driver goes through all the cases without being rebuilt, so the second one also
    // proves that hub mode can be left again.
    for (const auto& c : cases) {
        mDriver->UseProtocol(c.protocol);
        EXPECT_EQ(mDriver->GetTransmitAddress(), c.transmit) << c.protocol;
        EXPECT_EQ(mDriver->GetReceiveAddress(), c.receive) << c.protocol;
        EXPECT_EQ(Manager().IsHubMode(), c.hubMode) << c.protocol;
    }
}

TEST_F(TobrinDriverBase, LocalStatusReadBytes)
{
    // Filled with 9 so that the zeros checked below must have been written by the read.
    UBYTE out[3] = {9, 9, 9};
    mDriver->ReadLocalStatus(0x1234, 3, out);
    const auto transactions = mMaster->Transactions();
    ASSERT_EQ(transactions.size(), 1u);
    // The address 0x1234 goes out low byte first, as 0x34 and 0x12. The three zeros after it clock
    // in the three bytes asked for, so the transaction cannot be write-only.
    EXPECT_EQ(transactions[0].mSent, (tBytes{0x02, 0x02, 0x34, 0x12, 0, 0, 0}));
    EXPECT_FALSE(transactions[0].mConfig.mWriteOnly);
    EXPECT_EQ(tBytes(out, out + 3), (tBytes{0, 0, 0}));
    // Asked for once a second by the manager's status round.
    EXPECT_FALSE(mDriver->IsLocalStatusRequested());
    mDriver->SetReadyForDiscovery(false);
    // 50 ticks of 20 ms make the one second in which the manager's round must have asked once.
    Tick(50);
    EXPECT_TRUE(mDriver->IsLocalStatusRequested());
}

TEST_F(TobrinDriverBase, StereoLinkAndUpdateStateReportWhatTheyCannotAnswer)
{
    // The driver answers from its status object, which keeps the flag.
    EXPECT_FALSE(mDriver->GetStereoLink(4));
    mDriver->GetTobrinNetObject()->SetStereoLink(4, true);
    EXPECT_TRUE(mDriver->GetStereoLink(4));
    {
        cExpectErrorTraces expected(".*ChannelPair = 20 out-of-range.*");
        EXPECT_FALSE(mDriver->GetStereoLink(20));
    }
    // Slot 0 has had no update, so there is no finished state to return to idle and the call is
    // reported as an error.
    cExpectErrorTraces expected(".*Attempting to reset from invalid update state.*");
    mDriver->UpdateCompleteStateSent(0);
}

TEST_F(TobrinDriverBase, DigitalPairSettingsStoreAndSendNothingWithoutADevice)
{
    // Discovery frames would otherwise end up in the list that has to be empty at the end.
    mDriver->SetReadyForDiscovery(false);
    mDriver->SetSRCBypass(3, true);
    mDriver->SetSampleRate(3, DIGITAL_OUTPUT_RATE_1);
    mDriver->SetSRCBypass(64, true);
    EXPECT_TRUE(mDriver->GetSRCBypass(3));
    EXPECT_EQ(mDriver->GetSampleRate(3), DIGITAL_OUTPUT_RATE_1);
    EXPECT_EQ(Manager().QueuedMessageCount(), 0);
    // The empty queue covers the moment of the calls; ticking on shows that nothing is sent later
    // either.
    Tick(10);
    EXPECT_TRUE(mLink->SentFrames().empty());
}

} // namespace
} // namespace TobrinDriverBaseTest
