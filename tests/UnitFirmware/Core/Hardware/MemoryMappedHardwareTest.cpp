/*
 * Runs the memory-mapped SPI, GPIO and video drivers on heap memory in place of the hardware and
 * reads the results back by physical address. A register there just keeps what was last written,
 * so a test seeds whatever the hardware would have supplied and sees requests stay pending. Each
 * driver maps its blocks when it is made and must unmap them when it is destroyed, so the mapper
 * has to outlive it. A recording logger catches the reports of refused calls, and a mapper that
 * returns null shows that the drivers also run without hardware.
 */
#include "UnitFirmware/Core/Hardware/PembleAndTavish/AXISPIMaster.h"
#include "UnitFirmware/Core/Hardware/PembleAndTavish/AXIToSPIVideoController.h"
#include "UnitFirmware/Core/Hardware/PembleAndTavish/LinuxMemoryMapper.h"
#include "UnitFirmware/Core/Hardware/PembleAndTavish/ZynqPSGPIODriver.h"

#include "tests/support/TestSupport.h"
#include "tests/support/unit/HeapMemoryMapper.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

using vntest::cHeapMemoryMapper;
using vntest::cRecordingEventLogger;

// Reads through the mapper rather than the driver, so it shows what really landed at the
// register's physical address.
ULONG SPIRegister(const cHeapMemoryMapper& mapper, ULONG offset)
{
    return mapper.Read<ULONG>(cAXISPIMaster::kRegisterBase + offset);
}

TEST(NullMapping, EveryDriverOfTheLayerMakesNoAccessAndDoesNotFail)
{
    // Made before the drivers so that a report from any constructor or call in this test would be
    // caught by the final check.
    cRecordingEventLogger logger;
    cLinuxMemoryMapper mapper;
    // A null mapping is what each driver below is given, so each has to check its pointers before
    // an access.
    EXPECT_EQ(mapper.MapMemory(0x81000000, 40), nullptr);
    EXPECT_EQ(mapper.GetPageSize(), 0u);
    EXPECT_EQ(mapper.GetPageMask(), 0u);

    cAXISPIMaster spi(mapper);
    EXPECT_FALSE(spi.HasDevice());
    cSPIMasterBase::sSPIConfig config;
    config.mChipSelect = SPI_CS_0;
    UBYTE buffer[4] = {1, 2, 3, 4};
    spi.SPITransaction(config, buffer, sizeof buffer);
    // With no device the transfer leaves the caller's buffer alone; the first byte is still the
    // one put in, not a reply.
    EXPECT_EQ(buffer[0], 1);

    cZynqPSGPIODriver gpio(mapper);
    EXPECT_FALSE(gpio.GetGPIState(HW_GPIO_0));
    EXPECT_FALSE(gpio.HasDevice());
    gpio.SetGPOState(HW_GPIO_13, true);

    cAXIToSPIVideoController video(mapper);
    // The picture has the size the controller accepts, so the update is not turned away for its
    // size before it comes to the missing memory.
    std::vector<ULONG> pixels(160 * 128, 0xFF112233);
    video.UpdateScreen({pixels.data(), 160, 128, 160}, QRect(0, 0, 160, 128));
    EXPECT_TRUE(logger.Reports().empty());
}

TEST(AXISPIMaster, ClockDividerCodes)
{
    // Each pair of rows stands on either side of a limit, and the limits halve: 25000, 12500,
    // 6250, 3125 and 1562. A clock equal to a limit takes the higher code, so 25000 gives 3 while
    // 25001 still gives 2.
    const std::pair<UWORD, ULONG> cases[] = {{48000, 2}, {25001, 2}, {25000, 3}, {12501, 3}, {12500, 4}, {6251, 4},
                                             {6250, 5},  {3126, 5},  {3125, 6},  {1563, 6},  {1562, 7},  {1000, 7}};
    for (const auto& c : cases)
        EXPECT_EQ(cAXISPIMaster::ClockDividerCode(c.first), c.second) << c.first;
}

TEST(AXISPIMaster, ChipSelectMasksAndTheSelectsThisUnitLacks)
{
    // Selects are active low: each mask is all ones with a single bit cleared. The order is not
    // that of the numbers: SPI_CS_0 clears bit 4, SPI_CS_5 bit 0 and SPI_CS_9 bit 9.
    const std::pair<eSPIChipSelect, ULONG> masks[] = {{SPI_CS_0, 0xFFFFFFEF}, {SPI_CS_5, 0xFFFFFFFE},
                                                      {SPI_CS_6, 0xFFFFFFFB}, {SPI_CS_7, 0xFFFFFFFD},
                                                      {SPI_CS_8, 0xFFFFFBFF}, {SPI_CS_9, 0xFFFFFDFF}};
    for (const auto& mask : masks)
        EXPECT_EQ(cAXISPIMaster::ChipSelectTranslation(mask.first), mask.second) << int(mask.first);

    // Starts recording only after the valid selects, so the seven reports belong to the seven
    // missing ones.
    cRecordingEventLogger logger;
    // A select the unit lacks gives all ones, which pulls no line low, and is reported once per
    // call.
    for (eSPIChipSelect lacking : {SPI_CS_1, SPI_CS_2, SPI_CS_3, SPI_CS_4, SPI_CS_10, SPI_CS_11, SPI_CS_12})
        EXPECT_EQ(cAXISPIMaster::ChipSelectTranslation(lacking), 0xFFFFFFFFu) << int(lacking);
    EXPECT_EQ(logger.Reports().size(), 7u);
    EXPECT_TRUE(logger.Contains("Invalid Chip Select"));
}

TEST(AXISPIMaster, ConfigurationWordBits)
{
    const struct
    {
        bool readOnly, writeOnly, flag1, flag2;
        // Each option owns one bit, so the last case is their sum: 0x08 + 0x10 + 0x20 + 0x40 =
        // 0x78.
        ULONG word;
    } cases[] = {{false, false, false, false, 0x00}, {true, false, false, false, 0x08},
                 {false, true, false, false, 0x10},  {false, false, true, false, 0x20},
                 {false, false, false, true, 0x40},  {true, true, true, true, 0x78}};
    for (const auto& c : cases) {
        // A fresh configuration for each case, so no option carries over from the one before.
        cSPIMasterBase::sSPIConfig config;
        config.mReadOnly = c.readOnly;
        config.mWriteOnly = c.writeOnly;
        config.mModeFlag1 = c.flag1;
        config.mModeFlag2 = c.flag2;
        EXPECT_EQ(cAXISPIMaster::ConfigWord(config).mValue, c.word);
    }
}

class AXISPIMasterMapped : public ::testing::Test
{
protected:
    // Declared before the driver, so it is built first and destroyed last; the driver's destructor
    // still needs it to unmap.
    cHeapMemoryMapper mMapper;
    // Held by pointer so that a test can destroy the driver early and then look at the mapper.
    std::unique_ptr<cAXISPIMaster> mSPI = std::make_unique<cAXISPIMaster>(mMapper);
};

TEST_F(AXISPIMasterMapped, MapsItsBlocksSetsTheBufferAddressesAndUnmapsThem)
{
    EXPECT_TRUE(mSPI->HasDevice());
    // The hardware is given physical addresses, not the pointers the driver itself uses. The
    // receive buffer begins 0x400000 bytes after the transmit buffer.
    EXPECT_EQ(SPIRegister(mMapper, cAXISPIMaster::REG_TX_ADDRESS), 0x20000000u);
    EXPECT_EQ(SPIRegister(mMapper, cAXISPIMaster::REG_RX_ADDRESS), 0x20400000u);
    const auto maps = mMapper.Maps();
    ASSERT_EQ(maps.size(), 2u);
    EXPECT_EQ(maps[0].mPhysicalAddress, 0x81000000u);
    EXPECT_EQ(maps[0].mLength, 40u);
    EXPECT_EQ(maps[1].mPhysicalAddress, 0x20000000u);
    // One mapping covers both buffers: 0x400000 bytes up to the receive buffer and 0x200 bytes for
    // it.
    EXPECT_EQ(maps[1].mLength, 0x400200u);
    // Destroys the driver while the mapper can still be asked: both mappings must be gone, and
    // each unmap must match its map.
    mSPI.reset();
    EXPECT_EQ(mMapper.LiveMappings(), 0u);
    EXPECT_EQ(mMapper.BadUnmaps(), 0);
}

TEST_F(AXISPIMasterMapped, AReadSendsFromTheTransmitBufferAndCopiesTheReceiveBufferBack)
{
    // Nothing is clocked in on heap memory, so the reply is placed in the receive buffer
    // beforehand.
    for (ULONG i = 0; i < 6; ++i)
        mMapper.Write<UBYTE>(cAXISPIMaster::kRxBufferBase + i, UBYTE(0xC0 + i));
    cSPIMasterBase::sSPIConfig config;
    // Lies between the limits 12500 and 6250, so the divider code expected below is 4.
    config.mClockFreq = 10000;
    config.mChipSelect = SPI_CS_9;
    config.mModeFlag2 = true;
    UBYTE buffer[6] = {1, 2, 3, 4, 5, 6};
    mSPI->SPITransaction(config, buffer, sizeof buffer);

    // The transmit buffer must hold the bytes the caller passed in, although the caller's buffer
    // has been overwritten with the reply by now.
    for (ULONG i = 0; i < 6; ++i)
        EXPECT_EQ(mMapper.Read<UBYTE>(cAXISPIMaster::kBufferBase + i), UBYTE(i + 1));
    EXPECT_EQ(SPIRegister(mMapper, cAXISPIMaster::REG_LENGTH), 6u);
    EXPECT_EQ(SPIRegister(mMapper, cAXISPIMaster::REG_CLOCK_DIVIDER), 4u);
    EXPECT_EQ(SPIRegister(mMapper, cAXISPIMaster::REG_CHIP_SELECT), 0xFFFFFDFFu);
    EXPECT_EQ(SPIRegister(mMapper, cAXISPIMaster::REG_VALUE), 4u);
    EXPECT_EQ(SPIRegister(mMapper, cAXISPIMaster::REG_CONFIG), 0x40u); // start bit written and cleared
    EXPECT_EQ(std::vector<UBYTE>(buffer, buffer + 6), (std::vector<UBYTE>{0xC0, 0xC1, 0xC2, 0xC3, 0xC4, 0xC5}));
}

TEST_F(AXISPIMasterMapped, AReadOnlyTransferSendsNothingAndAWriteOnlyOneReadsNothing)
{
    mMapper.Write<UBYTE>(cAXISPIMaster::kRxBufferBase, 0x77);
    cSPIMasterBase::sSPIConfig readOnly;
    readOnly.mReadOnly = true;
    readOnly.mChipSelect = SPI_CS_5;
    UBYTE buffer[1] = {0x99};
    mSPI->SPITransaction(readOnly, buffer, 1);
    // The caller's 0x99 must not reach the transmit buffer, which keeps its initial zero.
    EXPECT_EQ(mMapper.Read<UBYTE>(cAXISPIMaster::kBufferBase), 0);
    EXPECT_EQ(buffer[0], 0x77);

    cSPIMasterBase::sSPIConfig writeOnly;
    writeOnly.mWriteOnly = true;
    writeOnly.mChipSelect = SPI_CS_5;
    // 600 bytes would be too many for the 0x200-byte receive buffer, but a write-only transfer is
    // held only to the transmit buffer's size.
    std::vector<UBYTE> big(600, 0x42);
    mSPI->SPITransaction(writeOnly, big.data(), ULONG(big.size()));
    EXPECT_EQ(SPIRegister(mMapper, cAXISPIMaster::REG_LENGTH), 600u);
    EXPECT_EQ(mMapper.Read<UBYTE>(cAXISPIMaster::kBufferBase + 599), 0x42);
    // The receive buffer still holds 0x77 from the start of the test, so an unwanted copy back
    // would change this byte.
    EXPECT_EQ(big[0], 0x42);
}

TEST_F(AXISPIMasterMapped, RefusesWhatItsBuffersCannotHoldAndDeferredReads)
{
    cRecordingEventLogger logger;
    cSPIMasterBase::sSPIConfig read;
    read.mChipSelect = SPI_CS_5;
    std::vector<UBYTE> big(600, 0x42);
    // The same 600 bytes that pass as write-only are refused here, because the reply would not fit
    // in 512 bytes.
    mSPI->SPITransaction(read, big.data(), ULONG(big.size()));
    EXPECT_TRUE(logger.Contains("Too much data for Rx buffer size"));
    // The length register is still zero, so the refusal came before the transfer was set up.
    EXPECT_EQ(SPIRegister(mMapper, cAXISPIMaster::REG_LENGTH), 0u);

    uFSPIConfigReg writeOnly;
    writeOnly.mValue = uFSPIConfigReg::kWriteOnly;
    // Write-only, so that only the transmit limit can refuse it. The vector holds just 600 bytes,
    // far fewer than the length claims, so the check must come before any byte is copied.
    mSPI->SPITransaction(writeOnly, big.data(), cAXISPIMaster::kTxBufferSize + 1, 2, 0xFFFFFFFE, 4);
    EXPECT_TRUE(logger.Contains("Too much data for Tx buffer size"));
    EXPECT_EQ(SPIRegister(mMapper, cAXISPIMaster::REG_LENGTH), 0u);

    cSPIMasterBase::sSPIConfig deferred;
    deferred.mDeferredRead = true;
    // Four bytes fit either buffer, so the deferred flag alone is the reason for the refusal.
    mSPI->SPITransaction(deferred, big.data(), 4);
    EXPECT_TRUE(logger.Contains("AXISPIMaster doesn't support deferred reads"));
    mSPI->SPIDeferredRead(deferred, big.data(), 4);
    EXPECT_TRUE(logger.Contains("SPIDeferredRead not available on this platform"));
    EXPECT_EQ(SPIRegister(mMapper, cAXISPIMaster::REG_LENGTH), 0u);
}

TEST(ZynqPSGPIO, IdentTable)
{
    // Idents do not follow the order of banks or bits, so each line is listed by hand: ident 0 is
    // bit 5 of bank 1, and its mask is 1 << 5 = 0x20.
    const struct
    {
        int ident;
        UBYTE bank;
        int bit;
    } lines[] = {{0, 1, 5},  {1, 1, 6},  {2, 2, 13}, {3, 2, 10}, {4, 2, 11},  {5, 2, 9},   {6, 2, 28},  {7, 1, 7},
                 {8, 0, 30}, {9, 0, 31}, {10, 1, 0}, {11, 1, 1}, {12, 0, 22}, {13, 0, 23}, {14, 2, 30}, {15, 2, 8},
                 {23, 2, 0}, {24, 2, 1}, {25, 2, 2}, {26, 2, 3}, {27, 2, 4},  {28, 2, 5}};
    for (const auto& line : lines) {
        // Starts at a number that is no bank in the table, so a call that failed to set it would
        // be noticed.
        UBYTE bank = 99;
        EXPECT_EQ(cZynqPSGPIODriver::GetGPIOMaskFromIdent(eHWGPIOIdents(line.ident), bank), 1u << line.bit)
            << line.ident;
        EXPECT_EQ(bank, line.bank) << line.ident;
    }
    cRecordingEventLogger logger;
    // Idents without a line give an empty mask and bank 255. A caller has to test for these before
    // using the bank to pick a register.
    for (int ident : {16, 17, 18, 19, 20, 21, 22, 29}) {
        UBYTE bank = 0;
        EXPECT_EQ(cZynqPSGPIODriver::GetGPIOMaskFromIdent(eHWGPIOIdents(ident), bank), 0u) << ident;
        EXPECT_EQ(bank, 255) << ident;
    }
    EXPECT_EQ(logger.Reports().size(), 8u);
    EXPECT_TRUE(logger.Contains("No GPO with that Ident"));
}

TEST(ZynqPSGPIO, RegisterLevelOperationsSetClearAndReadMaskBits)
{
    volatile ULONG data = 0x00000100;
    // Only the masked bit changes and the rest of the word is kept: 0x100 becomes 0x120, and
    // clearing bit 8 then leaves 0x20.
    cZynqPSGPIODriver::SetGPOState(&data, 1u << 5, true);
    EXPECT_EQ(data, 0x00000120u);
    EXPECT_TRUE(cZynqPSGPIODriver::GetGPIState(&data, 1u << 5));
    cZynqPSGPIODriver::SetGPOState(&data, 1u << 8, false);
    EXPECT_EQ(data, 0x00000020u);
    EXPECT_FALSE(cZynqPSGPIODriver::GetGPIState(&data, 1u << 8));
    // An empty mask, as an unknown ident gives, must change nothing.
    cZynqPSGPIODriver::SetGPOState(&data, 0, false);
    EXPECT_EQ(data, 0x00000020u);
    // A null register, as a missing mapping gives, is ignored on a write and reads as off.
    cZynqPSGPIODriver::SetGPOState(nullptr, 1, true);
    EXPECT_FALSE(cZynqPSGPIODriver::GetGPIState(nullptr, 1));
}

/// Records the ident writes the default states make.
class cRecordingPSGPIO : public cZynqPSGPIODriver
{
public:
    using cZynqPSGPIODriver::cZynqPSGPIODriver;
    // Notes the write and then passes it on, so the real driver code still runs on the mapped
    // page.
    void SetGPOState(eHWGPIOIdents ident, bool on) override
    {
        mWrites.emplace_back(int(ident), on);
        cZynqPSGPIODriver::SetGPOState(ident, on);
    }
    std::vector<std::pair<int, bool>> mWrites;
};

TEST(ZynqPSGPIO, MapsOnePageSetsItsDefaultsInOrderAndDrivesNoLine)
{
    // Outlives the driver's scope so that the unmapping can be checked after the driver is gone.
    cHeapMemoryMapper mapper;
    {
        cRecordingPSGPIO gpio(mapper);
        const auto maps = mapper.Maps();
        ASSERT_EQ(maps.size(), 1u);
        EXPECT_EQ(maps[0].mPhysicalAddress, 0xE000A000u);
        EXPECT_EQ(maps[0].mLength, cHeapMemoryMapper::kPageSize);

        gpio.SetupGPODefaultStates();
        // The order counts as well as the levels: ident 1 is written before 0, and 4 before 3.
        const std::vector<std::pair<int, bool>> expected = {
            {1, false}, {0, false},  {2, true},   {4, true},   {3, true},   {7, false},  {10, false}, {11, false},
            {6, false}, {15, false}, {23, false}, {24, false}, {25, false}, {26, false}, {27, false}, {28, false}};
        EXPECT_EQ(gpio.mWrites, expected);

        gpio.SetGPOState(HW_GPIO_13, true);
        gpio.SetupGPO(HW_GPIO_13);
        EXPECT_FALSE(gpio.GetGPIState(HW_GPIO_13));
        // Walks the whole page word by word: neither the defaults nor the write to HW_GPIO_13 may
        // have left a bit in any register.
        for (ULONG offset = 0; offset < cHeapMemoryMapper::kPageSize; offset += 4)
            ASSERT_EQ(mapper.Read<ULONG>(0xE000A000 + offset), 0u) << offset;
    }
    EXPECT_EQ(mapper.LiveMappings(), 0u);
    EXPECT_EQ(mapper.BadUnmaps(), 0);
}

/// Notes the controller's enable slot as its registers are unmapped.
class cEnableWatchingMapper : public cHeapMemoryMapper
{
public:
    void UnMapMemory(void* mapping, ULONG physicalAddress, ULONG length) override
    {
        // The slot has to be read before the base call, because the mapping is gone afterwards.
        // Other blocks are skipped, since the driver unmaps its frame buffer through here too.
        if (physicalAddress == cAXIToSPIVideoController::kRegisterBase)
            mEnableAtUnmap = Read<ULONGLONG>(physicalAddress);
        cHeapMemoryMapper::UnMapMemory(mapping, physicalAddress, length);
    }
    // Starts at a value that is neither on nor off, so the check for 0 fails if the registers were
    // never unmapped.
    ULONGLONG mEnableAtUnmap = 99;
};

class VideoControllerTest : public ::testing::Test
{
protected:
    // Slots are 64 bits wide, so slot n lies n * 8 bytes into the register block.
    ULONGLONG Slot(int slot) const
    {
        return mMapper.Read<ULONGLONG>(cAXIToSPIVideoController::kRegisterBase + ULONG(slot) * 8);
    }
    // Rows in the frame buffer are 256 words apart although the picture is 160 wide, so (0, 1)
    // lies 1024 bytes after (0, 0).
    ULONG Pixel(int x, int y) const
    {
        return mMapper.Read<ULONG>(cAXIToSPIVideoController::kFrameBufferAddress + ULONG(y * 256 + x) * 4);
    }
    sARGBImageView Image() const { return {mPixels.data(), 160, 128, 160}; }

    // Must come before the controller, which maps through it when built and unmaps through it when
    // destroyed.
    cEnableWatchingMapper mMapper;
    std::unique_ptr<cAXIToSPIVideoController> mVideo = std::make_unique<cAXIToSPIVideoController>(mMapper);
    // Every pixel holds its own position, y in the second byte and x in the lowest, so a pixel
    // copied to the wrong place is recognised. (159, 127) is 0xFF007F9F.
    std::vector<ULONG> mPixels = [] {
        std::vector<ULONG> pixels(160 * 128);
        for (int y = 0; y < 128; ++y)
            for (int x = 0; x < 160; ++x)
                pixels[std::size_t(y * 160 + x)] = 0xFF000000u | ULONG(y << 8) | ULONG(x);
        return pixels;
    }();
};

TEST_F(VideoControllerTest, IsEnabledWithTheFrameBufferAddressAndDisabledAtTheEnd)
{
    EXPECT_EQ(Slot(cAXIToSPIVideoController::SLOT_ENABLE), 1u);
    EXPECT_EQ(Slot(cAXIToSPIVideoController::SLOT_FRAME_BUFFER_ADDRESS), 0x20400200u);
    EXPECT_EQ(Slot(cAXIToSPIVideoController::SLOT_FRAME_BUFFER_ADDRESS_2), 0x20400200u);
    mVideo.reset();
    // The enable slot must already be 0 when the registers are unmapped, so the controller is
    // stopped before its memory is given up.
    EXPECT_EQ(mMapper.mEnableAtUnmap, 0u);
    EXPECT_EQ(mMapper.LiveMappings(), 0u);
    EXPECT_EQ(mMapper.BadUnmaps(), 0);
}

TEST_F(VideoControllerTest, CopiesTheRectangleIntoRowsOf256WordsAndPostsItToAThenB)
{
    // A rectangle made from two corners includes both, so this one is 3 pixels wide and 2 high.
    mVideo->UpdateScreen(Image(), QRect(QPoint(10, 20), QPoint(12, 21)));
    // Goes one pixel past the rectangle on every side, where the frame buffer must still be zero.
    for (int y = 19; y <= 22; ++y)
        for (int x = 9; x <= 13; ++x) {
            const bool inside = x >= 10 && x <= 12 && y >= 20 && y <= 21;
            EXPECT_EQ(Pixel(x, y), inside ? 0xFF000000u | ULONG(y << 8) | ULONG(x) : 0u) << x << "," << y;
        }
    // The request's rectangle is posted as left, right, top and bottom, with the last column and
    // row included.
    EXPECT_EQ(Slot(cAXIToSPIVideoController::SLOT_REQUEST_A_PENDING), 1u);
    EXPECT_EQ(Slot(cAXIToSPIVideoController::SLOT_REQUEST_A_RECT + 0), 10u);
    EXPECT_EQ(Slot(cAXIToSPIVideoController::SLOT_REQUEST_A_RECT + 1), 12u);
    EXPECT_EQ(Slot(cAXIToSPIVideoController::SLOT_REQUEST_A_RECT + 2), 20u);
    EXPECT_EQ(Slot(cAXIToSPIVideoController::SLOT_REQUEST_A_RECT + 3), 21u);

    // Nothing clears A's pending slot here, so the second update has to use B. Its size of 2 by 3
    // gives the last column 1 and the last row 2.
    mVideo->UpdateScreen(Image(), QRect(0, 0, 2, 3));
    EXPECT_EQ(Slot(cAXIToSPIVideoController::SLOT_REQUEST_B_PENDING), 1u);
    EXPECT_EQ(Slot(cAXIToSPIVideoController::SLOT_REQUEST_B_RECT + 1), 1u);
    EXPECT_EQ(Slot(cAXIToSPIVideoController::SLOT_REQUEST_B_RECT + 3), 2u);
    EXPECT_EQ(Slot(cAXIToSPIVideoController::SLOT_REQUEST_A_RECT + 0), 10u); // A untouched
}

TEST_F(VideoControllerTest, TheWholeScreenReachesTheLastPixelOfTheLastRow)
{
    // The last row ends 0x7C bytes beyond the block's nominal 0x20000 bytes: the mapping must
    // cover it, or the update writes outside the mapped memory.
    mVideo->UpdateScreen(Image(), QRect(0, 0, 160, 128));
    EXPECT_EQ(Pixel(159, 127), 0xFF007F9Fu);
    EXPECT_EQ(Pixel(0, 0), 0xFF000000u);
    bool found = false;
    // The mapping begins 0x200 bytes before the first pixel, so it needs those as well as 128 rows
    // of 1024 bytes: 0x20200 in all.
    for (const auto& map : mMapper.Maps())
        if (map.mPhysicalAddress == cAXIToSPIVideoController::kFrameBufferBlock) {
            found = true;
            EXPECT_GE(map.mLength, 0x200u + 128 * 256 * 4);
        }
    EXPECT_TRUE(found);
}

TEST_F(VideoControllerTest, ClipsARectangleReachingPastTheScreen)
{
    // Edges beyond the screen would read past the picture and write past the frame buffer.
    mVideo->UpdateScreen(Image(), QRect(QPoint(150, 120), QPoint(400, 300)));
    EXPECT_EQ(Pixel(159, 127), 0xFF007F9Fu);
    // Column 160 lies in the unused part of the row, between the picture's width and the 256-word
    // step, and must stay untouched.
    EXPECT_EQ(Pixel(160, 120), 0u);
    // The posted request must carry the clipped edges, 159 and 127, and not the 400 and 300 asked
    // for.
    EXPECT_EQ(Slot(cAXIToSPIVideoController::SLOT_REQUEST_A_RECT + 1), 159u);
    EXPECT_EQ(Slot(cAXIToSPIVideoController::SLOT_REQUEST_A_RECT + 3), 127u);
}

TEST_F(VideoControllerTest, AnImageOfAnotherSizeIsReportedAndDropped)
{
    cRecordingEventLogger logger;
    // The picture turned on its side has just as many pixels, so only a check of width and height
    // can tell it apart.
    mVideo->UpdateScreen({mPixels.data(), 128, 160, 128}, QRect(0, 0, 10, 10));
    EXPECT_TRUE(logger.Contains("Image is the wrong size (128, 160)"));
    EXPECT_EQ(Pixel(1, 1), 0u);
    // A dropped picture must not post a request either, or the hardware would be asked to show
    // pixels that were not copied.
    EXPECT_EQ(Slot(cAXIToSPIVideoController::SLOT_REQUEST_A_PENDING), 0u);
}

TEST_F(VideoControllerTest, WithBothRequestsPendingWaitsForAThenPostsToIt)
{
#if defined(__SANITIZE_THREAD__)
    // The register is plain memory here, polled without atomics as the hardware's is; a second
    // thread playing the hardware is a race by construction.
    GTEST_SKIP() << "plays the hardware from a second thread";
#endif
    // Marks both requests as taken by hand, so the update finds no free one and has to wait.
    mMapper.Write<ULONGLONG>(
        cAXIToSPIVideoController::kRegisterBase + 8 * cAXIToSPIVideoController::SLOT_REQUEST_A_PENDING, 1);
    mMapper.Write<ULONGLONG>(
        cAXIToSPIVideoController::kRegisterBase + 8 * cAXIToSPIVideoController::SLOT_REQUEST_B_PENDING, 1);
    volatile ULONGLONG* pendingA = reinterpret_cast<volatile ULONGLONG*>(mMapper.Find(
        cAXIToSPIVideoController::kRegisterBase + 8 * cAXIToSPIVideoController::SLOT_REQUEST_A_PENDING, 8));
    // Checked before the thread is started: leaving the test with a thread not yet joined would
    // end the whole program.
    ASSERT_NE(pendingA, nullptr);
    std::atomic<bool> released{false};
    std::thread hardware([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        // Set before the slot is cleared, so once the update sees A free this flag is already
        // true. An update that did not wait would return while it is still false.
        released = true;
        __atomic_store_n(const_cast<ULONGLONG*>(pendingA), 0, __ATOMIC_SEQ_CST);
    });
    mVideo->UpdateScreen(Image(), QRect(QPoint(5, 6), QPoint(7, 8)));
    EXPECT_TRUE(released.load());
    hardware.join();
    // Pending again after the thread cleared it, with the new rectangle beside it, so the waiting
    // update took A.
    EXPECT_EQ(Slot(cAXIToSPIVideoController::SLOT_REQUEST_A_PENDING), 1u);
    EXPECT_EQ(Slot(cAXIToSPIVideoController::SLOT_REQUEST_A_RECT + 0), 5u);
    EXPECT_EQ(Slot(cAXIToSPIVideoController::SLOT_REQUEST_A_RECT + 3), 8u);
}

} // namespace
