/*
 * Exercises the USB side against a scripted device on a pseudo-terminal, comparing the exact bytes
 * of each request and feeding back chosen replies. The manager opens the path and queries the
 * version; the GPIO driver works through the manager, while the SPI master and the MAC address
 * reader use the file it opened. Requests start with a two-byte length that counts the whole
 * frame, followed by a command byte. Replies have no such header, so a caller that reads too few
 * or too many bytes would upset the next exchange. The firmware tests cover framing, checksums,
 * resending and giving up.
 */
#include "UnitFirmware/Core/Hardware/Orvel/MacAddressManager.h"
#include "UnitFirmware/Core/Hardware/Orvel/USBHWGPIODriver.h"
#include "UnitFirmware/Core/Hardware/Orvel/USBManager.h"
#include "UnitFirmware/Core/Hardware/Orvel/USBSPIMaster.h"

#include "tests/support/TestSupport.h"
#include "tests/support/unit/RecordingGPIODriver.h"
#include "tests/support/unit/ScriptedUSBDevice.h"

#include <gtest/gtest.h>

#include <QtCore/QTemporaryDir>

#include <cstdio>
#include <memory>
#include <numeric>
#include <vector>

namespace USBInterfaceTest {
namespace {

using vntest::cRecordingEventLogger;
using vntest::cScriptedUSBDevice;
using tFrame = cScriptedUSBDevice::tFrame;

// Decodes the frame length and the mode word. It reads at and at + 1 unchecked, so the frame must
// be known to reach that far.
UWORD BE16(const tFrame& bytes, std::size_t at)
{
    return UWORD((bytes[at] << 8) | bytes[at + 1]);
}

// Decodes the transfer size and the firmware size, sum and checksum fields. The casts keep the
// shifts unsigned, as a high byte of 0x80 or more would overflow an int.
ULONG BE32(const tFrame& bytes, std::size_t at)
{
    return (ULONG(bytes[at]) << 24) | (ULONG(bytes[at + 1]) << 16) | (ULONG(bytes[at + 2]) << 8) | bytes[at + 3];
}

/// A manager opened on a scripted device; the version query is answered and forgotten.
class USBInterfaceTest : public ::testing::Test
{
protected:
    // Opening the manager already sends one frame, the version query. It is awaited before the
    // clear; otherwise it could arrive later and be counted among a test's own frames. A failed
    // ASSERT here keeps the test body from running.
    void SetUp() override
    {
        ASSERT_TRUE(mDevice.IsOpen()) << "no pseudo-terminal on this machine";
        mManager = std::make_unique<cUSBManager>(mDevice.Path(), "Version 1.1", mMutex);
        ASSERT_FALSE(mManager->GetError());
        ASSERT_TRUE(mDevice.WaitForFrames(1));
        mDevice.ClearFrames();
    }

    /// Waits for the device to have taken count frames and returns them.
    std::vector<tFrame> FramesAfter(std::size_t count)
    {
        // A timeout is recorded as a failure but does not stop the test, and the list returned may
        // be shorter or longer than count. Tests that index into it therefore assert its size
        // first or compare the whole list.
        EXPECT_TRUE(mDevice.WaitForFrames(count));
        return mDevice.Frames();
    }

    // The manager comes last so that it is destroyed first, while the device and the mutex it was
    // given still exist.
    cScriptedUSBDevice mDevice;
    TCriticalSection mMutex;
    std::unique_ptr<cUSBManager> mManager;
};

TEST(USBInterfaceOffline, WithoutADevicePathNothingOpensAndNothingFails)
{
    cRecordingEventLogger logger;
    TCriticalSection mutex;
    // A null path selects offline operation: no file, no error, and a placeholder name and
    // version. Every call below has to cope with that.
    cUSBManager manager(nullptr, "Version 1.1", mutex);
    EXPECT_STREQ(manager.GetDeviceName(), "Dummy");
    EXPECT_STREQ(manager.GetVersion(), "Unknown");
    EXPECT_FALSE(manager.GetError());
    EXPECT_EQ(manager.GetFile(), nullptr);
    EXPECT_FALSE(manager.USBGetPortPin(17));
    manager.USBSetPortPin(17, true);
    EXPECT_FALSE(manager.UpdateFirmware(nullptr));

    cUSBHWGPIODriver gpio(&manager);
    EXPECT_FALSE(gpio.GetGPIState(HW_GPIO_21));
    EXPECT_FALSE(gpio.HasDevice());
    // The GPIO driver must tolerate a missing manager as well as a manager without a device.
    EXPECT_FALSE(cUSBHWGPIODriver(nullptr).HasDevice());

    cUSBSPIMaster spi(manager.GetFile());
    EXPECT_FALSE(spi.HasDevice());
    cSPIMasterBase::sSPIConfig config;
    // The buffer doubles as send and receive storage. With no device neither call may write to it,
    // so its last byte stays 4.
    UBYTE buffer[4] = {1, 2, 3, 4};
    spi.SPITransaction(config, buffer, sizeof buffer);
    spi.SPIDeferredRead(config, buffer, sizeof buffer);
    EXPECT_EQ(buffer[3], 4);

    cMacAddressManager mac(manager.GetFile());
    EXPECT_EQ(mac.GetMacAddress(), 0u);
    EXPECT_TRUE(logger.Reports().empty());
}

TEST(USBInterfaceOpen, AnUnopenableDeviceSetsTheErrorAndReportsIt)
{
    QTemporaryDir folder;
    // The folder exists but its subfolder does not, so opening fails with error 2, no such file or
    // directory. The byte array is kept in a variable because the manager is handed a pointer into
    // it.
    const QByteArray path = (folder.path() + "/missing/usb0").toLocal8Bit();
    cRecordingEventLogger logger;
    TCriticalSection mutex;
    cUSBManager manager(path.constData(), "Version 1.1", mutex);
    EXPECT_TRUE(manager.GetError());
    EXPECT_EQ(manager.GetFile(), nullptr);
    EXPECT_STREQ(manager.GetDeviceName(), path.constData());
    EXPECT_TRUE(logger.Contains("Unable to open " + QString::fromLocal8Bit(path)));
    EXPECT_TRUE(logger.Contains("Error 2 - "));
}

// A device reply to the version query and the outcome expected from it: error flag, stored version
// text and log fragment.
struct sVersionCase
{
    const char* reply;
    bool error;
    const char* version;
    const char* report; // expected fragment, or null for none
};

class USBVersionQuery : public ::testing::TestWithParam<sVersionCase>
{
};

TEST_P(USBVersionQuery, IsAskedOnOpeningAndJudged)
{
    const sVersionCase c = GetParam();
    cScriptedUSBDevice device(cScriptedUSBDevice::DefaultResponder(c.reply));
    ASSERT_TRUE(device.IsOpen());
    // The version is judged inside the manager's constructor, so the logger must exist before the
    // manager does.
    cRecordingEventLogger logger;
    TCriticalSection mutex;
    cUSBManager manager(device.Path(), "Version 1.1", mutex);
    // The device takes frames on its own schedule, so element 0 may be read only after the wait.
    // The expected frame is length 3, then command 0x01.
    ASSERT_TRUE(device.WaitForFrames(1));
    EXPECT_EQ(device.Frames()[0], (tFrame{0x00, 0x03, 0x01}));
    EXPECT_EQ(manager.GetError(), c.error);
    EXPECT_STREQ(manager.GetVersion(), c.version);
    // The file stays open even when the version text is unusable; only the error flag and the
    // version string show the failure.
    EXPECT_EQ(manager.GetFile() != nullptr, true);
    if (c.report != nullptr)
        EXPECT_TRUE(logger.Contains(c.report)) << c.report;
    else
        EXPECT_TRUE(logger.Reports().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Replies, USBVersionQuery,
    ::testing::Values(sVersionCase{"Version 1.1", false, "Version 1.1", nullptr},
                      // Another version is used normally; the mismatch is only reported.
                      sVersionCase{
                          "Version 1.0", false, "Version 1.0",
                          "Device version is Version 1.0, when it should be Version 1.1. System update required."},
                      // Twelve bytes without a terminator must not be read past.
                      sVersionCase{"Version 12.34", false, "Version 12.3", "Device version is Version 12.3,"},
                      sVersionCase{"Garbage text", true, "USB Failed", "Failed to get Version = "},
                      sVersionCase{"", true, "USB Failed", "Failed to get Version = "}));

TEST_F(USBInterfaceTest, PinsAreReadAndWrittenInTheirFrames)
{
    // Only pin reads, command 0x0A, are answered, with 1 for pin 32 and 0 for others. Writes get
    // no reply, since a stray byte would be taken as the answer to a later read.
    mDevice.SetResponder(
        [](const tFrame& frame) { return frame[2] == 0x0A ? tFrame{UBYTE(frame[3] == 32)} : tFrame{}; });
    EXPECT_TRUE(mManager->USBGetPortPin(32));
    EXPECT_FALSE(mManager->USBGetPortPin(88));
    mManager->USBSetPortPin(90, true);
    mManager->USBSetPortPin(91, false);
    // The frames must arrive in call order. A read is four bytes long and a write five, the extra
    // byte being the level.
    EXPECT_EQ(
        FramesAfter(4),
        (std::vector<tFrame>{
            {0x00, 0x04, 0x0A, 32}, {0x00, 0x04, 0x0A, 88}, {0x00, 0x05, 0x0B, 90, 1}, {0x00, 0x05, 0x0B, 91, 0}}));
}

TEST_F(USBInterfaceTest, GPIODriverSetsItsDefaultsAndMapsIdentsToPins)
{
    cUSBHWGPIODriver gpio(mManager.get());
    // Constructing the driver is enough to send these five writes. Their order is that of idents
    // 1, 0, 2, 4 and 3, translated to pins.
    EXPECT_EQ(FramesAfter(5), (std::vector<tFrame>{{0x00, 0x05, 0x0B, 17, 0},
                                                   {0x00, 0x05, 0x0B, 73, 0},
                                                   {0x00, 0x05, 0x0B, 11, 1},
                                                   {0x00, 0x05, 0x0B, 77, 1},
                                                   {0x00, 0x05, 0x0B, 56, 1}}));
    const std::pair<eHWGPIOIdents, UBYTE> pins[] = {
        {HW_GPIO_0, 73},  {HW_GPIO_1, 17},  {HW_GPIO_2, 11},  {HW_GPIO_3, 56},  {HW_GPIO_4, 77},  {HW_GPIO_16, 27},
        {HW_GPIO_17, 32}, {HW_GPIO_18, 88}, {HW_GPIO_19, 89}, {HW_GPIO_20, 90}, {HW_GPIO_21, 72}, {HW_GPIO_22, 76}};
    for (const auto& pin : pins)
        EXPECT_EQ(cUSBHWGPIODriver::GetGPIOFromIdent(pin.first), pin.second) << int(pin.first);

    cRecordingEventLogger logger;
    // Idents 5 to 15 have no pin and give 0 with one report each. These eleven and the
    // out-of-range 40 below make the twelve reports expected.
    for (int ident = 5; ident <= 15; ++ident)
        EXPECT_EQ(cUSBHWGPIODriver::GetGPIOFromIdent(eHWGPIOIdents(ident)), 0) << ident;
    EXPECT_EQ(cUSBHWGPIODriver::GetGPIOFromIdent(eHWGPIOIdents(40)), 0);
    EXPECT_EQ(logger.Reports().size(), 12u);
    EXPECT_TRUE(logger.Contains("No GPIO with that Ident"));

    mDevice.ClearFrames();
    mDevice.SetResponder([](const tFrame& frame) { return frame[2] == 0x0A ? tFrame{1} : tFrame{}; });
    // Goes through the whole chain: ident 21 becomes pin 72, and the device's reply byte of 1
    // comes back as true.
    EXPECT_TRUE(gpio.GetGPIState(HW_GPIO_21));
    gpio.SetGPOState(HW_GPIO_18, true);
    EXPECT_EQ(FramesAfter(2), (std::vector<tFrame>{{0x00, 0x04, 0x0A, 72}, {0x00, 0x05, 0x0B, 88, 1}}));
}

// Checks the base class on its own through a recording driver, by ident rather than pin. The
// sequence matches the five start-up frames of the USB driver.
TEST(HWGPIODriverBase, DefaultStatesInOrder)
{
    vntest::cRecordingGPIODriver gpio;
    gpio.SetupGPODefaultStates();
    EXPECT_EQ(gpio.Writes(),
              (std::vector<vntest::cRecordingGPIODriver::tWrite>{
                  {HW_GPIO_1, false}, {HW_GPIO_0, false}, {HW_GPIO_2, true}, {HW_GPIO_4, true}, {HW_GPIO_3, true}}));
}

TEST(USBSPIMasterCodes, ChipSelectAndClockTables)
{
    // Indexed by chip select, so the order of the entries matters and there must be one for each.
    const UBYTE codes[] = {58, 34, 15, 14, 9, 40, 83, 41, 18, 44, 95, 43, 10};
    for (int cs = 0; cs < NUMBER_OF_SPI_CHIP_SELECTS; ++cs)
        EXPECT_EQ(cUSBSPIMaster::TranslateSPI_CS(eSPIChipSelect(cs)), codes[cs]) << cs;
    cRecordingEventLogger logger;
    // 13 is one past the last chip select. It falls back to 58, the code of chip select 0, and is
    // reported.
    EXPECT_EQ(cUSBSPIMaster::TranslateSPI_CS(eSPIChipSelect(13)), 58);
    EXPECT_TRUE(logger.Contains("Undefined CS translation!"));

    // The pairs sit on either side of each threshold, and each lower limit is inclusive: 48000
    // still gives code 0 while 47999 gives 1. Anything below 2000, zero included, gives 7.
    const std::pair<UWORD, UBYTE> clocks[] = {{65535, 0}, {48000, 0}, {47999, 1}, {32000, 1}, {31999, 2}, {16000, 2},
                                              {15999, 3}, {9600, 3},  {9599, 4},  {4800, 4},  {4799, 5},  {3000, 5},
                                              {2999, 6},  {2000, 6},  {1999, 7},  {1000, 7},  {0, 7}};
    for (const auto& clock : clocks)
        EXPECT_EQ(cUSBSPIMaster::TranslateClockFreq(clock.first), clock.second) << clock.first;
}

// The word is built from flag 1 in bit 15, flag 2 in bit 14, the clock code from bit 10 up and
// write-only in bit 8. In the last row 9600 has code 3, so 0x8000 + 0x4000 + 0x0C00 + 0x0100 =
// 0xCD00.
TEST(USBSPIMasterCodes, ModeWordBits)
{
    const struct
    {
        bool flag1, flag2, writeOnly;
        UWORD clock;
        UWORD mode;
    } cases[] = {{false, false, false, 48000, 0x0000}, {false, false, true, 48000, 0x0100},
                 {false, false, false, 1000, 0x1C00},  {true, false, false, 48000, 0x8000},
                 {false, true, false, 48000, 0x4000},  {true, true, true, 9600, 0xCD00}};
    for (const auto& c : cases) {
        cSPIMasterBase::sSPIConfig config;
        config.mModeFlag1 = c.flag1;
        config.mModeFlag2 = c.flag2;
        config.mWriteOnly = c.writeOnly;
        config.mClockFreq = c.clock;
        config.mReadOnly = true; // not part of the word
        EXPECT_EQ(cUSBSPIMaster::ModeWord(config), c.mode);
    }
}

// A transfer length in bytes and the total size, header included, of each frame it must produce.
struct sSPICase
{
    ULONG length;
    std::vector<std::size_t> frameLengths;
};

// The parameter interface is mixed in by itself because the fixture already derives from the
// GoogleTest base class; TestWithParam would bring in that base a second time.
class USBSPIFrames : public USBInterfaceTest, public ::testing::WithParamInterface<sSPICase>
{
};

TEST_P(USBSPIFrames, ATransactionIsAStartFrameAndDataFramesOfAtMost512Bytes)
{
    const sSPICase c = GetParam();
    cUSBSPIMaster spi(mManager->GetFile());
    cSPIMasterBase::sSPIConfig config;
    config.mWriteOnly = true;
    config.mClockFreq = 16000;
    config.mChipSelect = SPI_CS_3;
    std::vector<UBYTE> data(c.length);
    // Multiplying by the odd number 7 gives 256 different values before the pattern repeats, so
    // bytes dropped or swapped at a frame boundary are noticed.
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = UBYTE(i * 7 + 3);
    spi.SPITransaction(config, data.data(), c.length);

    const auto frames = FramesAfter(c.frameLengths.size());
    ASSERT_EQ(frames.size(), c.frameLengths.size());
    std::vector<UBYTE> carried;
    for (std::size_t f = 0; f < frames.size(); ++f) {
        const tFrame& frame = frames[f];
        ASSERT_EQ(frame.size(), c.frameLengths[f]);
        EXPECT_EQ(BE16(frame, 0), frame.size());
        // The start frame has ten header bytes: length, command, total data length, chip select
        // code and mode word. Later frames have only four, so their data begins at offset 4.
        if (f == 0) {
            EXPECT_EQ(frame[2], 0x02);
            EXPECT_EQ(BE32(frame, 3), c.length);
            EXPECT_EQ(frame[7], 14);           // chip select 3
            EXPECT_EQ(BE16(frame, 8), 0x0900); // clock code 2, write-only
            carried.insert(carried.end(), frame.begin() + 10, frame.end());
        } else {
            EXPECT_EQ(frame[2], 0x03);
            EXPECT_EQ(frame[3], 0x00);
            carried.insert(carried.end(), frame.begin() + 4, frame.end());
        }
    }
    // Joining the data parts must give back the input exactly, with nothing lost or repeated at
    // the boundaries.
    EXPECT_EQ(carried, data);
}

// The lengths lie on and just past multiples of 512. 1300 splits into 512 + 512 + 276, and with
// headers of 10, 4 and 4 that is 522, 516 and 280. A length of 0 still sends the bare start frame.
INSTANTIATE_TEST_SUITE_P(Lengths, USBSPIFrames,
                         ::testing::Values(sSPICase{0, {10}}, sSPICase{1, {11}}, sSPICase{512, {522}},
                                           sSPICase{513, {522, 5}}, sSPICase{1024, {522, 516}},
                                           sSPICase{1300, {522, 516, 280}}, sSPICase{1537, {522, 516, 516, 5}}));

TEST_F(USBInterfaceTest, AReadFollowsOnlyTheStartFrame)
{
    // 1300 bytes: the reply covers the start frame's 512 bytes; the rest of the buffer keeps
    // what was sent.
    cUSBSPIMaster spi(mManager->GetFile());
    cSPIMasterBase::sSPIConfig config;
    config.mChipSelect = SPI_CS_0;
    // The filler marks bytes the reply did not reach.
    std::vector<UBYTE> data(1300, 0xEE);
    spi.SPITransaction(config, data.data(), ULONG(data.size()));
    const auto frames = FramesAfter(3);
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(BE16(frames[0], 8) & 0x0100, 0); // not write-only
    // The reply counts up from 1 and wraps as a byte, so data[255] is 0 and data[256] is 1 again.
    for (std::size_t i = 0; i < 512; ++i)
        ASSERT_EQ(data[i], UBYTE(i + 1)) << i;
    for (std::size_t i = 512; i < data.size(); ++i)
        ASSERT_EQ(data[i], 0xEE) << i;
}

TEST_F(USBInterfaceTest, TheMixFPGAReturnsFourBytesFewer)
{
    // The device offers more than asked; the master must take six of the ten and leave the
    // rest, of which a deferred read of eight (less the four) then collects four.
    mDevice.SetResponder([](const tFrame& frame) {
        // Yields the 20 bytes 11 to 30 for a start frame. For other commands the loop condition
        // fails at once and the reply is empty.
        tFrame reply;
        for (UBYTE b = 11; b <= 30 && frame[2] == 0x02; ++b)
            reply.push_back(b);
        return reply;
    });
    cUSBSPIMaster spi(mManager->GetFile());
    cSPIMasterBase::sSPIConfig config;
    config.mChipSelect = SPI_CS_10;
    // The last four bytes hold marker values, which must survive because only 10 - 4 = 6 bytes are
    // read back.
    UBYTE buffer[10] = {0, 0, 0, 0, 0, 0, 0xA6, 0xA7, 0xA8, 0xA9};
    spi.SPITransaction(config, buffer, sizeof buffer);
    EXPECT_EQ(std::vector<UBYTE>(buffer, buffer + 10),
              (std::vector<UBYTE>{11, 12, 13, 14, 15, 16, 0xA6, 0xA7, 0xA8, 0xA9}));
    EXPECT_EQ(FramesAfter(1)[0][7], 95);

    UBYTE later[8] = {};
    // Continues in the same reply: 8 - 4 = 4 bytes, 17 to 20, and the other four stay zero.
    spi.SPIDeferredRead(config, later, sizeof later);
    EXPECT_EQ(std::vector<UBYTE>(later, later + 8), (std::vector<UBYTE>{17, 18, 19, 20, 0, 0, 0, 0}));
}

TEST_F(USBInterfaceTest, ADeferredTransactionReadsNothingUntilAsked)
{
    mDevice.SetResponder([](const tFrame& frame) { return frame[2] == 0x02 ? tFrame{31, 32, 33} : tFrame{}; });
    cUSBSPIMaster spi(mManager->GetFile());
    cSPIMasterBase::sSPIConfig deferred;
    deferred.mChipSelect = SPI_CS_8;
    // With this flag set the transaction sends its frame and returns, leaving the reply waiting in
    // the device file until SPIDeferredRead fetches it.
    deferred.mDeferredRead = true;
    UBYTE sent[3] = {1, 2, 3};
    spi.SPITransaction(deferred, sent, sizeof sent);
    EXPECT_EQ(std::vector<UBYTE>(sent, sent + 3), (std::vector<UBYTE>{1, 2, 3}));
    ASSERT_EQ(FramesAfter(1).size(), 1u);
    spi.SPIDeferredRead(deferred, sent, sizeof sent);
    EXPECT_EQ(std::vector<UBYTE>(sent, sent + 3), (std::vector<UBYTE>{31, 32, 33}));
}

TEST_F(USBInterfaceTest, AShortTransferToTheMixFPGAReadsNothingBack)
{
    // Four bytes fewer than two would wrap round to a read of about four billion bytes.
    mDevice.SetResponder([](const tFrame& frame) { return frame[2] == 0x0A ? tFrame{1} : tFrame{}; });
    cUSBSPIMaster spi(mManager->GetFile());
    cSPIMasterBase::sSPIConfig config;
    config.mChipSelect = SPI_CS_10;
    UBYTE buffer[2] = {0x55, 0x66};
    spi.SPITransaction(config, buffer, sizeof buffer);
    EXPECT_EQ(buffer[0], 0x55);
    EXPECT_EQ(buffer[1], 0x66);
    // The limit lies at four bytes: 4 leaves nothing to read and 5 leaves one. Chip select 9 has
    // no such deduction, so its 2 stays 2.
    EXPECT_EQ(cUSBSPIMaster::ReplyLength(SPI_CS_10, 4), 0u);
    EXPECT_EQ(cUSBSPIMaster::ReplyLength(SPI_CS_10, 5), 1u);
    EXPECT_EQ(cUSBSPIMaster::ReplyLength(SPI_CS_9, 2), 2u);
    // The next exchange still reads its own reply.
    EXPECT_TRUE(mManager->USBGetPortPin(32));
}

TEST_F(USBInterfaceTest, TheMacAddressIsReadLeastSignificantFirstAndLogged)
{
    cRecordingEventLogger logger;
    // The query and the log entry both come from the constructor, which is why the logger is
    // declared first.
    cMacAddressManager mac(mManager->GetFile());
    EXPECT_EQ(FramesAfter(1)[0], (tFrame{0x00, 0x03, 0x14}));
    // The first reply byte, 0x01, ends up in the lowest eight bits, while the text below starts
    // from the highest byte.
    EXPECT_EQ(mac.GetMacAddress(), 0x060504030201ull);
    ASSERT_EQ(logger.Reports().size(), 1u);
    EXPECT_EQ(logger.Reports()[0].level, 3);
    EXPECT_EQ(logger.Reports()[0].text, "Tether MAC Address: 06:05:04:03:02:01");

    // Six two-digit groups, five colons and the terminator need exactly 18 characters.
    char text[18];
    cMacAddressManager::FormatMacAddress(0xA1B2C3D4E5F6ull, text);
    EXPECT_STREQ(text, "A1:B2:C3:D4:E5:F6");
}

/// A temporary image file of size bytes, byte i being (i * 13 + 5) mod 256.
std::FILE* MakeImage(std::size_t size)
{
    // The temporary file disappears when it is closed, so each test closes its image and has
    // nothing to delete.
    std::FILE* image = std::tmpfile();
    for (std::size_t i = 0; i < size; ++i)
        std::fputc(int((i * 13 + 5) & 0xFF), image);
    // Writing leaves the position at the end, from where a reader would find an empty image.
    std::rewind(image);
    return image;
}

TEST_F(USBInterfaceTest, FirmwareGoesOutInAcknowledgedFramesWithSizeSumAndChecksums)
{
    std::FILE* image = MakeImage(1000);
    ASSERT_TRUE(mManager->UpdateFirmware(image));
    const auto frames = FramesAfter(2);
    ASSERT_EQ(frames.size(), 2u);
    // Adds up the image bytes independently of the manager, for comparison with the sum field of
    // the first frame.
    ULONG sum = 0;
    for (std::size_t i = 0; i < 1000; ++i)
        sum += (i * 13 + 5) & 0xFF;

    const tFrame& first = frames[0];
    // Only the first frame carries the image size and sum, so its header takes 16 bytes and leaves
    // 496 of 512 for data. The remaining 504 bytes fill the second frame behind its 8-byte header.
    ASSERT_EQ(first.size(), 496u + 16);
    EXPECT_EQ(BE16(first, 0), 512);
    EXPECT_EQ(first[2], 0x0C);
    EXPECT_EQ(first[3], 0); // first phase
    EXPECT_EQ(BE32(first, 8), 1000u);
    EXPECT_EQ(BE32(first, 12), sum);
    // The checksum covers everything after itself, which in the first frame includes the size and
    // sum fields. The ULONG start value makes the addition 32 bits or wider rather than wrapping
    // at a byte.
    EXPECT_EQ(BE32(first, 4), std::accumulate(first.begin() + 8, first.end(), ULONG(0)));
    for (std::size_t i = 0; i < 496; ++i)
        ASSERT_EQ(first[16 + i], UBYTE(i * 13 + 5)) << i;

    const tFrame& second = frames[1];
    ASSERT_EQ(second.size(), 504u + 8);
    EXPECT_EQ(second[2], 0x0C);
    EXPECT_EQ(second[3], 1);
    EXPECT_EQ(BE32(second, 4), std::accumulate(second.begin() + 8, second.end(), ULONG(0)));
    // The data continues at image offset 496, so the expected values are shifted by that amount.
    for (std::size_t i = 0; i < 504; ++i)
        ASSERT_EQ(second[8 + i], UBYTE((496 + i) * 13 + 5)) << i;
    std::fclose(image);

    mDevice.ClearFrames();
    // An empty image counts as a success and sends no frame at all.
    std::FILE* empty = MakeImage(0);
    EXPECT_TRUE(mManager->UpdateFirmware(empty));
    std::fclose(empty);
    EXPECT_TRUE(mDevice.Frames().empty());
}

TEST_F(USBInterfaceTest, ARefusedFirmwareFrameIsSentAgain)
{
    int replies = 0;
    mDevice.SetResponder([&replies](const tFrame& frame) {
        if (frame[2] != 0x0C)
            return tFrame{};
        // The second frame is refused once.
        return tFrame{UBYTE(++replies == 2 ? 1 : 0)};
    });
    std::FILE* image = MakeImage(600);
    EXPECT_TRUE(mManager->UpdateFirmware(image));
    std::fclose(image);
    // 600 bytes split into 496 + 104, normally two frames. The third is the repeat, and it must
    // match the refused one byte for byte, phase and checksum included.
    const auto frames = FramesAfter(3);
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[0].size(), 512u);
    EXPECT_EQ(frames[1].size(), 8u + 104);
    EXPECT_EQ(frames[2], frames[1]);
}

TEST_F(USBInterfaceTest, ADeviceThatKeepsRefusingAFrameEndsTheUpdate)
{
    // Without a limit the same frame would be sent for ever.
    mDevice.SetResponder([](const tFrame& frame) { return frame[2] == 0x0C ? tFrame{1} : tFrame{}; });
    cRecordingEventLogger logger;
    std::FILE* image = MakeImage(100);
    EXPECT_FALSE(mManager->UpdateFirmware(image));
    std::fclose(image);
    // The single frame of this 100-byte image is sent as often as the limit allows, unchanged each
    // time. The update then fails and reports offset 0, as no data was ever accepted.
    const auto frames = FramesAfter(cUSBManager::kMaxFirmwareFrameAttempts);
    EXPECT_EQ(frames.size(), std::size_t(cUSBManager::kMaxFirmwareFrameAttempts));
    for (const tFrame& frame : frames)
        EXPECT_EQ(frame, frames[0]);
    EXPECT_TRUE(logger.Contains(QString("Firmware frame at offset 0 refused %1 times; update abandoned")
                                    .arg(cUSBManager::kMaxFirmwareFrameAttempts)));
}

} // namespace

} // namespace USBInterfaceTest
