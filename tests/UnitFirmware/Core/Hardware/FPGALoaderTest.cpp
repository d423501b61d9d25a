// The FPGA loader over a recording SPI master whose port expander answers INIT and DONE as each
// case scripts, and the 64-channel unit's two loads with their result codes.
#include "UnitFirmware/Core/Hardware/FPGALoader.h"
#include "UnitFirmware/Core/Hardware/Orvel/MainframeFPGAProgramming.h"
#include "tests/support/TestSupport.h"
#include "tests/support/unit/RecordingSPIMaster.h"

#include <gtest/gtest.h>

#include <vector>

namespace FPGALoaderTest {
namespace {

using vntest::cExpectErrorTraces;
using vntest::cRecordingSPIMaster;
using tBytes = std::vector<UBYTE>;

// Single-bit masks on the port. Clearing 0x01 in the idle value 0x3F gives the 0x3E expected while
// PROG_B is asserted; 0x80 and 0x40 are looked for in the byte read back.
constexpr UBYTE kProg = 0x01, kInit = 0x80, kDone = 0x40;

struct sLoadCase
{
    const char* label;
    int initHighAtRead; // 1-based; 0 never
    bool doneHigh;
    // Status reads expected before the image. It equals initHighAtRead when INIT does come up, and
    // is 100, the limit on polling, when it never does.
    int expectedInitReads;
};

class FPGALoader : public ::testing::TestWithParam<sLoadCase>
{
};

// INIT high at the first read gives one read before the image; INIT never high still sends the
// image after exactly 100 reads; DONE decides the result either way.
TEST_P(FPGALoader, PulsesProgBWaitsForInitSendsTheImageOnceAndReadsDone)
{
    const sLoadCase c = GetParam();
    cRecordingSPIMaster master;
    int statusReads = 0;
    bool imageSent = false;
    // INIT and DONE are read through the same chip select, so only their place in the sequence
    // tells them apart. The transfer on SPI_CS_4 marks the change from INIT polling to the DONE
    // read.
    master.SetObserver([&](const cRecordingSPIMaster::sTransaction& t) {
        if (t.mConfig.mChipSelect == SPI_CS_4)
            imageSent = true;
    });
    master.SetResponder([&](const cRecordingSPIMaster::sTransaction& t) -> tBytes {
        if (t.mConfig.mChipSelect != SPI_CS_2)
            return {};
        // After the image the reply carries DONE alone, with INIT low, so a success can only come
        // from the DONE bit.
        if (imageSent)
            return {0x00, UBYTE(c.doneHigh ? kDone : 0)};
        // Counted before the comparison, which makes the count 1-based: with initHighAtRead at 7,
        // reads 1 to 6 answer 0 and read 7 answers kInit.
        ++statusReads;
        // The status is the second byte of the reply, matching the read length of 2 given to the
        // loader; the first byte is filler.
        return {0x00, UBYTE(c.initHighAtRead != 0 && statusReads >= c.initHighAtRead ? kInit : 0)};
    });
    const tBytes image{0xA5, 0x5A, 0x01};
    // Construction alone runs the whole load, so the observer and responder must be in place
    // before this line, and image must stay alive through it.
    const cFPGALoader loader(&master, SPI_CS_4, image.data(), ULONG(image.size()), SPI_CS_1, SPI_CS_2, 3, 2, kProg,
                             kInit, kDone, 0x41, 16000, 3000, 0x3F);
    EXPECT_EQ(loader.GetSuccess(), c.doneHigh) << c.label;

    const auto transactions = master.Transactions();
    // Two PROG_B writes, the INIT reads, one image and one DONE read: 5 transfers when INIT is
    // high at once, 104 when it never rises. This has to be an ASSERT because the indexing below
    // relies on the count.
    ASSERT_EQ(transactions.size(), std::size_t(2 + c.expectedInitReads + 1 + 1)) << c.label;
    // PROG_B asserted then released; the byte between command and port value is zero.
    EXPECT_EQ(transactions[0].mSent, (tBytes{0x41, 0x00, 0x3E})) << c.label;
    EXPECT_EQ(transactions[1].mSent, (tBytes{0x41, 0x00, 0x3F})) << c.label;
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(transactions[i].mConfig.mChipSelect, SPI_CS_1);
        EXPECT_TRUE(transactions[i].mConfig.mWriteOnly);
        EXPECT_EQ(transactions[i].mConfig.mClockFreq, 3000);
    }
    // The INIT reads start at index 2, straight after the PROG_B pair, and must be full transfers,
    // since a write-only one would bring no status back.
    for (int i = 2; i < 2 + c.expectedInitReads; ++i) {
        EXPECT_EQ(transactions[i].mConfig.mChipSelect, SPI_CS_2) << i;
        EXPECT_FALSE(transactions[i].mConfig.mWriteOnly) << i;
    }
    // The image follows the last INIT read, for example at index 9 after seven reads. It uses the
    // fast clock of 16000, where the PROG_B writes use 3000.
    const auto& data = transactions[2 + c.expectedInitReads];
    EXPECT_EQ(data.mConfig.mChipSelect, SPI_CS_4) << c.label;
    EXPECT_EQ(data.mConfig.mClockFreq, 16000);
    EXPECT_TRUE(data.mConfig.mWriteOnly);
    EXPECT_FALSE(data.mConfig.mModeFlag1 || data.mConfig.mModeFlag2);
    EXPECT_EQ(data.mSent, image);
    EXPECT_EQ(transactions.back().mConfig.mChipSelect, SPI_CS_2) << "one DONE read after the image";
}

// Both INIT outcomes are paired with both DONE outcomes except INIT at once with DONE low. A load
// whose INIT never rises can therefore still succeed, and one whose INIT rises can still fail.
INSTANTIATE_TEST_SUITE_P(Cases, FPGALoader,
                         ::testing::Values(sLoadCase{"init at once, done", 1, true, 1},
                                           sLoadCase{"init at read 7, done low", 7, false, 7},
                                           sLoadCase{"init never, done", 0, true, 100},
                                           sLoadCase{"init never, done low", 0, false, 100}));

// The option cards' port is one byte wide: the port value is written after the command byte in
// the same place, so a one-byte transfer carries the port value, not the command.
TEST(FPGALoaderPort, AOneByteTransferCarriesThePortValue)
{
    cRecordingSPIMaster master;
    // Both bits are high in every reply, so polling stops at the first read and the final read
    // reports success. That fixes the sequence at five frames: two PROG_B writes, one INIT read,
    // the image and the DONE read.
    master.SetResponder([](const cRecordingSPIMaster::sTransaction&) { return tBytes{kInit | kDone}; });
    const tBytes image(8, 0xFF);
    // SPI_CS_6 serves as both the PROG_B port and the status port here, and both lengths are 1.
    // The command 0x00 must not appear in any port frame.
    const cFPGALoader loader(&master, SPI_CS_7, image.data(), ULONG(image.size()), SPI_CS_6, SPI_CS_6, 1, 1, kProg,
                             kInit, kDone, 0x00, 16000, 3000, 0x3F);
    EXPECT_TRUE(loader.GetSuccess());
    const auto frames = master.SentFrames();
    ASSERT_EQ(frames.size(), 5u);
    EXPECT_EQ(frames[0], tBytes{0x3E});
    EXPECT_EQ(frames[1], tBytes{0x3F});
    EXPECT_EQ(frames[2], tBytes{0x3F}) << "the status read sends the port value";
    // Frame 3, skipped here, is the image; frame 4 is the DONE read, which again sends the idle
    // value so that PROG_B stays released.
    EXPECT_EQ(frames[4], tBytes{0x3F});
}

struct sMainframeCase
{
    const char* label;
    bool mixDone;
    bool vkDone;
    SLONG result;
    // Text expected in the one error trace, or nullptr when the load must stay silent.
    const char* report;
};

class MainframeFPGAProgramming : public ::testing::TestWithParam<sMainframeCase>
{
};

// A failing mix FPGA leaves the expander FPGA untouched (no transfer on its data select).
TEST_P(MainframeFPGAProgramming, LoadsBothFPGAsWithTheirArgumentsAndGivesTheResultCode)
{
    const sMainframeCase c = GetParam();
    cRecordingSPIMaster master;
    // One status byte answers every read of both loads. Both INIT bits are set, so neither load
    // waits, and the two DONE bits are chosen separately to fail either FPGA on its own.
    master.SetResponder([&](const cRecordingSPIMaster::sTransaction&) -> tBytes {
        const UBYTE status =
            UBYTE(cMainframeFPGAProgramming::MAINFRAME_INIT_MASK | cMainframeFPGAProgramming::VK_INIT_MASK |
                  (c.mixDone ? cMainframeFPGAProgramming::MAINFRAME_DONE_MASK : 0) |
                  (c.vkDone ? cMainframeFPGAProgramming::VK_DONE_MASK : 0));
        return {0xFF, status};
    });
    // Set up before the programming object, because the loads and any trace they give happen in
    // its constructor.
    cExpectErrorTraces expected(c.report ? std::string(".*") + c.report + ".*" : std::string("^$"), c.report ? 1 : 0);
    const cMainframeFPGAProgramming programming(&master);
    EXPECT_EQ(programming.mResult, c.result) << c.label;

    std::vector<cRecordingSPIMaster::sTransaction> images;
    std::vector<tBytes> progWrites;
    // Transfers are sorted by chip select: 3 and 4 carry the two images, 1 carries the PROG_B
    // writes. Status reads on other selects are ignored.
    for (const auto& t : master.Transactions()) {
        if (t.mConfig.mChipSelect == SPI_CS_3 || t.mConfig.mChipSelect == SPI_CS_4)
            images.push_back(t);
        if (t.mConfig.mChipSelect == SPI_CS_1)
            progWrites.push_back(t.mSent);
    }
    ASSERT_GE(images.size(), 1u);
    EXPECT_EQ(images[0].mConfig.mChipSelect, SPI_CS_3);
    EXPECT_EQ(images[0].mLength, cMainframeFPGAProgramming::kMainframeFPGAImageLength);
    EXPECT_EQ(images[0].mConfig.mClockFreq, 32000);
    if (!c.mixDone) {
        EXPECT_EQ(images.size(), 1u) << "the expander FPGA is left alone";
        // The idle port value is 0xFF and the mix FPGA's PROG_B is its lowest bit, so a failed
        // first load leaves one pulse, 0xFE then 0xFF, and no 0xFD for the second FPGA.
        EXPECT_EQ(progWrites, (std::vector<tBytes>{{0xFE}, {0xFF}}));
        return;
    }
    ASSERT_EQ(images.size(), 2u);
    EXPECT_EQ(images[1].mConfig.mChipSelect, SPI_CS_4);
    EXPECT_EQ(images[1].mLength, cMainframeFPGAProgramming::kVKFPGAImageLength);
    EXPECT_EQ(images[1].mConfig.mClockFreq, 16000);
    // The second pulse clears bit 1 instead, 0xFF to 0xFD, and comes only after the first FPGA's
    // line is back at 0xFF.
    EXPECT_EQ(progWrites, (std::vector<tBytes>{{0xFE}, {0xFF}, {0xFD}, {0xFF}}));
}

// The mix failure keeps the expander's DONE high, so result 2 and the single image show that the
// second load was never begun, not that it failed too. Result 3 needs the first load to succeed.
INSTANTIATE_TEST_SUITE_P(Cases, MainframeFPGAProgramming,
                         ::testing::Values(sMainframeCase{"both", true, true, 0, nullptr},
                                           sMainframeCase{"mix fails", false, true, 2, "Mix FPGA Programming failed"},
                                           sMainframeCase{"expander fails", true, false, 3,
                                                          "VK FPGA Programming failed"}));

} // namespace
} // namespace FPGALoaderTest
