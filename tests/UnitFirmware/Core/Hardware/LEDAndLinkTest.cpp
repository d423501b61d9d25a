// The status LED ("Front Panel RGB LED" and its two drivers), the Ethernet switch set-ups, the
// link-status drivers and the factory test module, against the recording fakes and a scripted
// USB device.
#include "UnitFirmware/Core/Hardware/EthernetSwitchSetup.h"
#include "UnitFirmware/Core/Hardware/MixFPGAFastTetherStatusDriver.h"
#include "UnitFirmware/Core/Hardware/ModMiniTestDriver.h"
#include "UnitFirmware/Core/Hardware/Orvel/RGBLEDUSBDriver.h"
#include "UnitFirmware/Core/Hardware/RGBLED.h"
#include "VNNet/Core/VNNetMethods.h"

#include "tests/UnitFirmware/Core/Hardware/BoardTestSupport.h"
#include "tests/support/unit/HeapMemoryMapper.h"
#include "tests/support/unit/RecordingGPIODriver.h"
#include "tests/support/unit/RecordingSPIMaster.h"

#include <array>

namespace LEDAndLinkTest {
namespace {

using namespace vntest;
using tFrame = cScriptedUSBDevice::tFrame;
using tColour = std::array<UBYTE, 3>;

/// An LED driver that notes every colour it is given.
class cNotingLEDDriver : public cRGBLEDDriver
{
public:
    // Notes the call before handing it to the base, which still does its own work. A test can then
    // compare the noted calls with the levels the driver has stored.
    void SetRGBLED(UBYTE red, UBYTE green, UBYTE blue) override
    {
        mCalls.push_back({red, green, blue});
        cRGBLEDDriver::SetRGBLED(red, green, blue);
    }
    std::vector<tColour> mCalls;
};

struct sLEDCase
{
    const char* label;
    UWORD method;
    // A single level travels as two bytes with the low byte second; the message for all three
    // carries one byte for each colour.
    std::vector<UBYTE> payload;
    tColour after; // from 10, 20, 30
};

void PrintTo(const sLEDCase& c, std::ostream* os)
{
    *os << c.label;
}

class RGBLEDObject : public BoardTest, public ::testing::WithParamInterface<sLEDCase>
{
};

// One driver call per message, with all three stored levels; the message goes on unchanged.
TEST_P(RGBLEDObject, EachMessageSetsItsLevelsWithOneCall)
{
    // The levels are read back twice, once from the calls the driver received and once from the
    // net object, so a level stored but not passed on would show up.
    const sLEDCase& c = GetParam();
    cNotingLEDDriver driver;
    cRGBLEDNetObject& led = *driver.GetNetObject();
    // The object switches the LED off while the driver is still being made (its own override
    // is not reached yet): the base keeps the dark colour pending.
    EXPECT_TRUE(driver.IsPending());
    EXPECT_EQ((tColour{driver.Red(), driver.Green(), driver.Blue()}), (tColour{0, 0, 0}));
    // Gives all three levels known, different values, so a case that sets one level also proves
    // the other two are kept. Green, for instance, turns 10, 20, 30 into 10, 0x80, 30.
    Send(led, PARAMETER_BASE + 3, {10, 20, 30});
    // A second listener on the same method shows what the object passes on. It must get the
    // payload as it was sent, so the red case still carries its 0x01 high byte although only 0xFF
    // is used.
    cRecordingNetObject other("Other Editor", 1);
    led.AddObjectToInformList(0, other.GetHandle(), c.method, c.method, 0, 0, false);
    // The message that set the starting colour made a driver call too; it is dropped so that
    // exactly one call is expected below.
    driver.mCalls.clear();
    Send(led, c.method, c.payload);
    EXPECT_EQ(driver.mCalls, std::vector<tColour>{c.after});
    EXPECT_EQ((tColour{led.Red(), led.Green(), led.Blue()}), c.after);
    ASSERT_EQ(other.CountReceived(c.method), 1);
    EXPECT_EQ(other.Received().back().payload, c.payload);
}

// The high byte of a single level is ignored: 0x01, 0xFF gives red 0xFF, and 0x12, 0x00 gives blue
// 0 rather than 0x12.
INSTANTIATE_TEST_SUITE_P(Table, RGBLEDObject,
                         ::testing::Values(sLEDCase{"RedLowByte", PARAMETER_BASE, {0x01, 0xFF}, {0xFF, 20, 30}},
                                           sLEDCase{"Green", PARAMETER_BASE + 1, {0x00, 0x80}, {10, 0x80, 30}},
                                           sLEDCase{"Blue", PARAMETER_BASE + 2, {0x12, 0x00}, {10, 20, 0}},
                                           sLEDCase{"AllThree", PARAMETER_BASE + 3, {1, 2, 3}, {1, 2, 3}}),
                         [](const ::testing::TestParamInfo<sLEDCase>& info) { return std::string(info.param.label); });

TEST_F(BoardTest, ShortColoursAreRefusedAndNewSubscribersHearEachLevel)
{
    cNotingLEDDriver driver;
    cRGBLEDNetObject& led = *driver.GetNetObject();
    Send(led, PARAMETER_BASE + 3, {200, 100, 50});
    driver.mCalls.clear();
    // Two bytes are one too few for the three-colour message, and one byte is too few for a single
    // level. Both must be dropped before the driver is called, leaving 200, 100, 50 stored.
    Send(led, PARAMETER_BASE + 3, {1, 2});
    Send(led, PARAMETER_BASE, {1});
    EXPECT_TRUE(driver.mCalls.empty());
    EXPECT_TRUE(mLog.Contains("is short"));
    // A new subscriber is told the current value at once. Green is still 100 after the refused
    // messages and goes out in the two-byte form, 0, 100.
    Subscribe(led, PARAMETER_BASE + 1, true);
    ASSERT_EQ(Received(PARAMETER_BASE + 1).size(), 1u);
    EXPECT_EQ(Received(PARAMETER_BASE + 1)[0], (std::vector<UBYTE>{0, 100}));
}

TEST_F(BoardTest, TheUSBLEDSendsThePendingColourOnTheNextTickAndGoesDarkAtTheEnd)
{
    sUSBBench usb;
    ASSERT_NE(usb.File(), nullptr);
    {
        // The driver lives in an inner scope so that its destructor runs before the last frames
        // are checked.
        cRGBLEDUSBDriver driver(usb.File());
        EXPECT_EQ(usb.Frames(1), (std::vector<tFrame>{{0x00, 0x06, 0x0D, 0, 0, 0}})) << "the dark start";
        Send(*driver.GetNetObject(), PARAMETER_BASE + 3, {0x10, 0x20, 0x30});
        // Replaces the colour set by the message just before it. Both arrive before a tick, so
        // only 255, 0, 0 may reach the device.
        driver.SetRGBLED(255, 0, 0);
        EXPECT_EQ(usb.mDevice.Frames().size(), 1u) << "nothing before the tick";
        driver.TickEvent();
        // The first tick clears the pending colour, so this second one must send nothing; the
        // total of three frames at the end would otherwise be exceeded.
        driver.TickEvent();
        EXPECT_EQ(usb.Frames(2).back(), (tFrame{0x00, 0x06, 0x0D, 0xFF, 0x00, 0x00})) << "once, the last colour";
    }
    // Destroying the driver sends black directly, without waiting for another tick.
    EXPECT_EQ(usb.Frames(3).back(), (tFrame{0x00, 0x06, 0x0D, 0, 0, 0}));
    EXPECT_EQ(usb.mDevice.Frames().size(), 3u);
}

TEST_F(BoardTest, WithoutADeviceTheLEDSendsNothingAndKeepsItsColour)
{
    cRGBLEDUSBDriver driver(nullptr);
    driver.SetRGBLED(1, 2, 3);
    driver.TickEvent();
    // The tick uses up the pending colour even though there is no device to send it to, and no
    // transmit error is logged for the missing file.
    EXPECT_FALSE(driver.IsPending());
    EXPECT_EQ(driver.Red(), 1);
    EXPECT_FALSE(mLog.Contains("Error Tx File"));
}

struct sPanel : cRGBLEDDisplay
{
    // Keeps each colour in the order it is shown, so a colour shown twice or an extra dark one
    // would be seen.
    void SetRGBLED(UBYTE red, UBYTE green, UBYTE blue) override { mShown.push_back({red, green, blue}); }
    std::vector<tColour> mShown;
};

TEST_F(BoardTest, TheSmallerUnitsShowTheColourOnTheFrontPanelAtOnce)
{
    sPanel panel;
    cRGBLEDDriverPemble driver(&panel);
    Send(*driver.GetNetObject(), PARAMETER_BASE + 3, {255, 0, 0});
    // No tick is given, so the colour must have gone straight through. The single entry also shows
    // that making the driver put no dark colour on the panel.
    EXPECT_EQ(panel.mShown, std::vector<tColour>{(tColour{255, 0, 0})});
}

// ---- Ethernet switch ----

// Each management access is 00 08 11 10, data, command; a read command (bit 11) takes a reply.
TEST_F(BoardTest, TheSwitchIsSetUpAndAPortChangeGoesOutOnTheNextTick)
{
    // Plays the switch's side: byte 6 is the command's high byte, and its 0x08 is bit 11 of the
    // command. 0x9A61 therefore gets the two reply bytes, while 0x9661 gets none.
    sUSBBench usb(RespondingWith([](const tFrame& frame) {
        return frame.size() == 8 && (frame[6] & 0x08) != 0 ? tFrame{0x34, 0x12} : tFrame{};
    }));
    ASSERT_NE(usb.File(), nullptr);
    // Builds the expected frame with the high byte first in both words: access(0xC013, 0x96C1)
    // ends in C0 13 96 C1.
    const auto access = [](UWORD data, UWORD command) {
        return tFrame{0x00, 0x08, 0x11, 0x10, UBYTE(data >> 8), UBYTE(data), UBYTE(command >> 8), UBYTE(command)};
    };
    cEthernetSwitchSetupOrvel ethernet(usb.File());
    EXPECT_TRUE(ethernet.HasRunStartUp());
    const std::vector<tFrame> startUp{access(0xC013, 0x96C1), access(0x0000, 0x9AC1), access(0x0000, 0x9799),
                                      access(0x9469, 0x9798), access(0x2100, 0x9799), access(0x9460, 0x9798),
                                      access(0xA100, 0x9799), access(0x9460, 0x9798)};
    // The constructor has already sent the whole sequence, and the comparison fixes its order as
    // well as its contents.
    EXPECT_EQ(usb.Frames(8), startUp);
    // Requests carry the high byte first but replies the low byte first, so 0x34, 0x12 must come
    // back as 0x1234.
    EXPECT_EQ(ethernet.ReadWriteGSwitchSMI(0, 0x9A61), 0x1234) << "the reply's first byte is the low one";
    // The read above made a ninth frame. It is taken before the clear so that the port change is
    // counted from zero.
    usb.Frames(9);
    usb.mDevice.ClearFrames();

    ethernet.SetPortEnabledState(true);
    // Overrides the enable before any tick has passed, so only this last state may be sent: one
    // write of 16 followed by one read.
    ethernet.SetPortEnabledState(false);
    EXPECT_TRUE(usb.mDevice.Frames().empty());
    ethernet.TickEvent();
    EXPECT_EQ(usb.Frames(2), (std::vector<tFrame>{access(16, 0x9661), access(0, 0x9A61)}));
    // With the change already sent, a further tick must add no frames.
    ethernet.TickEvent();
    EXPECT_FALSE(ethernet.IsPortChangePending());
    EXPECT_EQ(usb.mDevice.Frames().size(), 2u);
}

TEST_F(BoardTest, TheSmallerUnitsSwitchTheirPortWithOneOutputAtOnce)
{
    cRecordingGPIODriver gpio;
    cEthernetSwitchSetupPemble ethernet(&gpio);
    ethernet.SetPortEnabledState(true);
    // Exactly one write is expected, so making the object must not touch the output by itself.
    EXPECT_EQ(gpio.Writes(), (std::vector<cRecordingGPIODriver::tWrite>{{HW_GPIO_6, true}}));
    ethernet.SetPortEnabledState(false);
    EXPECT_FALSE(gpio.Output(HW_GPIO_6));
}

// ---- Link status ----

struct sLinkCase
{
    bool portB;
    bool expander;
    // Bit 0 is set in every case; port B adds 0x08 and the expander 0x04, so both together give
    // 0x0D.
    UBYTE mask;
    // The memory-mapped unit uses other bits for the same facts: port B is 1 and the expander 2,
    // so both give 3.
    ULONG registerValue;
};

void PrintTo(const sLinkCase& c, std::ostream* os)
{
    *os << "Port B " << c.portB << ", expander " << c.expander;
}

class LinkStatus : public ::testing::TestWithParam<sLinkCase>
{
};

TEST_P(LinkStatus, PresenceBecomesTheMaskAndTheRegisterOnTheNextTick)
{
    const sLinkCase& c = GetParam();
    cRecordingSPIMaster spi;
    cMixFPGAFastTetherStatusDriver orvel(&spi);
    cHeapMemoryMapper mapper;
    cPembleMixFPGAFastTetherStatusDriver pemble(mapper);
    for (cMixFPGAFastTetherStatusDriverBase* driver : {static_cast<cMixFPGAFastTetherStatusDriverBase*>(&orvel),
                                                       static_cast<cMixFPGAFastTetherStatusDriverBase*>(&pemble)}) {
        driver->SetPortBPresence(c.portB);
        driver->SetExpanderPresence(c.expander);
        // Holds even when both are absent, so the case with neither present still sends its frame
        // with mask 0x01.
        EXPECT_TRUE(driver->IsChanged());
        driver->TickEvent();
        // The second tick shows that a change is sent once and not repeated on every tick.
        driver->TickEvent();
        EXPECT_FALSE(driver->IsChanged());
    }
    const std::vector<cRecordingSPIMaster::sTransaction> sent = spi.Transactions();
    ASSERT_EQ(sent.size(), 1u) << "one frame for the change";
    EXPECT_EQ(sent[0].mSent, (std::vector<UBYTE>{0xE1, 0x00, 0x80, 0x00, c.mask}));
    EXPECT_TRUE(sent[0].mConfig.mWriteOnly);
    EXPECT_EQ(sent[0].mConfig.mChipSelect, SPI_CS_10);
    EXPECT_EQ(sent[0].mConfig.mClockFreq, 48000);
    EXPECT_EQ(mapper.Read<ULONG>(cPembleMixFPGAFastTetherStatusDriver::kRegisterBase), c.registerValue);
}

INSTANTIATE_TEST_SUITE_P(Table, LinkStatus,
                         ::testing::Values(sLinkCase{false, false, 0x01, 0}, sLinkCase{true, false, 0x09, 1},
                                           sLinkCase{false, true, 0x05, 2}, sLinkCase{true, true, 0x0D, 3}));

TEST(LinkStatusRead, TheStatusReadIsFourteenBytesAndNotWriteOnly)
{
    cRecordingSPIMaster spi;
    cMixFPGAFastTetherStatusDriver orvel(&spi);
    orvel.ReadStatus();
    const auto sent = spi.Transactions();
    ASSERT_EQ(sent.size(), 1u);
    std::vector<UBYTE> expected{0xE0, 0x00, 0x80};
    // Pads the three leading bytes with eleven zeros to the full length of the transfer.
    expected.resize(14, 0);
    EXPECT_EQ(sent[0].mSent, expected);
    EXPECT_FALSE(sent[0].mConfig.mWriteOnly);
}

// ---- Test module ----

struct sModuleCase
{
    UBYTE answer;
    bool passed;
};

void PrintTo(const sModuleCase& c, std::ostream* os)
{
    *os << "answer " << int(c.answer);
}

class TestModule : public ::testing::TestWithParam<sModuleCase>
{
};

TEST_P(TestModule, TheModulePassesOnItsPatternAndIsToldSo)
{
    const sModuleCase& c = GetParam();
    cRecordingSPIMaster spi;
    // Only the read-only transfer is answered, with the byte of the case; the two writes get an
    // empty reply.
    spi.SetResponder([&c](const cRecordingSPIMaster::sTransaction& t) {
        return t.mConfig.mReadOnly ? std::vector<UBYTE>{c.answer} : std::vector<UBYTE>{};
    });
    cModMiniTestDriver module(&spi);
    EXPECT_EQ(module.IsTestPassed(), c.passed);
    const auto sent = spi.Transactions();
    // Making the module and asking for its result take three transfers in all: a write on one
    // select, then a read and a write back on another.
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0].mConfig.mChipSelect, SPI_CS_9);
    EXPECT_EQ(sent[0].mSent, std::vector<UBYTE>{0x36});
    EXPECT_TRUE(sent[0].mConfig.mWriteOnly);
    EXPECT_EQ(sent[1].mConfig.mChipSelect, SPI_CS_8);
    EXPECT_TRUE(sent[1].mConfig.mReadOnly);
    EXPECT_EQ(sent[2].mConfig.mChipSelect, SPI_CS_8);
    // The module is told the outcome on the same select it was read from: 0x1B for a pass, 0x00
    // for a failure.
    EXPECT_EQ(sent[2].mSent, std::vector<UBYTE>{UBYTE(c.passed ? 0x1B : 0x00)});
    for (const auto& t : sent)
        EXPECT_EQ(t.mConfig.mClockFreq, 1000);
    // The two top bits of the answer are masked off, so 0xA1 reads as 0x21. This read comes after
    // the copy of the transfers was taken and does not disturb their count.
    EXPECT_EQ(module.ReadStatusMessage(&spi), UBYTE(c.answer & 0x3F));
}

// 0xA1 and 0x21 differ only in the masked bits and both pass; 0x22 differs in the low bits and
// fails.
INSTANTIATE_TEST_SUITE_P(Table, TestModule,
                         ::testing::Values(sModuleCase{0xA1, true}, sModuleCase{0x21, true}, sModuleCase{0x22, false},
                                           sModuleCase{0x00, false}));

} // namespace

} // namespace LEDAndLinkTest
