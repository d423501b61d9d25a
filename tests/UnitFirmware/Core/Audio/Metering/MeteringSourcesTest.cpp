// The meter-to-dB table against a single-precision reference, "Metering Sources" packing the
// driver's slots into its blocks, and the 64-channel metering driver over a scripted SPI master.
#include "UnitFirmware/Core/Audio/AudioStartUpConstants.h"
#include "UnitFirmware/Core/Audio/Metering/MeterTodBLookup.h"
#include "UnitFirmware/Core/Audio/Metering/MeteringDriverBase.h"
#include "UnitFirmware/Core/Audio/Metering/MeteringSources.h"
#include "UnitFirmware/Core/Audio/Metering/MeteringDriver.h"

#include "VNNet/Core/PollLock.h"
#include "VNNet/Core/TickDemand.h"

#include "tests/UnitFirmware/Core/Audio/Blocks/BlockTestBench.h"
#include "tests/support/unit/RecordingSPIMaster.h"

#include <cmath>
#include <string>
#include <vector>

namespace MeteringSourcesTest {
namespace {

using vntest::cBlockTestBench;
using vntest::cRecordingSPIMaster;
using vntest::tBytes;

// ---- The table ----

/// The reference: each fit by Horner's rule, every step rounded to single precision.
SWORD Reference(int i)
{
    static const std::vector<std::vector<float>> fits = {
        {-15669583872.0f, 1354736384.0f, -44888940.0f, 782648.9375f, -14753.2236328125f},
        {-3825582.25f, 2645969.5f, -701389.6875f, 97831.1171875f, -10129.40234375f},
        {4465.51708984375f, -11887.314453125f, 13108.21484375f, -5671.6298828125f}};
    const std::vector<float>& fit = i <= 510 ? fits[0] : i <= 4094 ? fits[1] : fits[2];
    const float x = std::ldexp(float(i), -14);
    volatile float sum = fit[0];
    for (size_t k = 1; k < fit.size(); ++k) {
        volatile float product = sum * x;
        sum = product + fit[k];
    }
    const double value = std::trunc(double(sum));
    return SWORD(std::fmax(-32768.0, std::fmin(32767.0, value)));
}

TEST(MeterTodBLookup, EveryEntryIsTheLiteralOrTheSinglePrecisionFit)
{
    const cMeterLevelTodBConvertLookup& table = gMeterTodBLookup;
    EXPECT_EQ(&table, &GetMeterTodBLookup()) << "one table for the program";
    const std::pair<int, SWORD> pinned[] = {{0, -32767},   {1, -21551},   {31, -13939}, {62, -12397},
                                            {4096, -3067}, {8192, -1531}, {16383, 14}};
    for (const auto& entry : pinned)
        EXPECT_EQ(table.Entry(entry.first), entry.second) << entry.first;
    double worst = 0;
    for (int i = 63; i < 16383; ++i) {
        ASSERT_EQ(table.Entry(i), Reference(i)) << i;
        worst = std::max(worst, std::fabs(table.Entry(i) - 256.0 * 20.0 * std::log10(i / 16384.0)));
    }
    // The piecewise fit follows 20 log10 closely (in 1/256 dB).
    EXPECT_LT(worst, 0.35 * 256);
}

TEST(MeterTodBLookup, ScalesAndFullScale)
{
    const cMeterLevelTodBConvertLookup& table = gMeterTodBLookup;
    nAudioStartUpConstants::Build(); // the start-up list builds it too; nothing changes
    struct sCase
    {
        const char* scale;
        ULONG level;
        SWORD dB;
    };
    const sCase cases[] = {
        {"21", 0, -32767},         {"21", 0x1FFFFF, 14},      {"21", 0x200000, 0},
        {"21", 0xFFFFFF, 0},       {"21", 4096 * 128, -3067}, {"21", 4096 * 128 + 127, -3067},
        {"23", 0, -32767},         {"23", 0x7FFFFF, 14},      {"23", 0x800000, 0},
        {"23", 8192 * 512, -1531}, {"dyn", 0, -32767},        {"dyn", 0x7FFF, 14},
        {"dyn", 0x8000, 0},        {"dyn", 8192, -3067},
    };
    for (const sCase& c : cases) {
        const std::string scale = c.scale;
        const SWORD dB = scale == "21"   ? table.FromScale21(c.level)
                         : scale == "23" ? table.FromScale23(c.level)
                                         : table.GetdBFromMeter(c.level);
        EXPECT_EQ(dB, c.dB) << c.scale << " " << c.level;
    }
}

// ---- "Metering Sources" ----

/// A metering driver whose slots the test writes.
class cSlotsDriver : public cMeteringDriverBase, public cAECMeterDataSource
{
public:
    cSlotsDriver(UBYTE inputs, UBYTE zones)
        : cMeteringDriverBase("Metering Sources", inputs, zones)
    {
    }
    void TickEvent() override { }
    bool ReadsMeters() const override { return mReads; }
    ULONG* Slots() { return MeterSlots(); }
    bool mReads = true;
    const ULONG* GetAECMeterData() const override { return mAEC; }
    ULONG mAEC[kMeterCount] = {};
};

SWORD At(const tBytes& payload, size_t offset)
{
    return SWORD(UWORD(payload.at(offset) << 8 | payload.at(offset + 1)));
}

class MeteringSourcesBench : public cBlockTestBench
{
protected:
    void TearDown() override
    {
        cPollLockGuard lock;
        mDriver.reset();
    }
    void Make(UBYTE channels)
    {
        cPollLockGuard lock;
        mDriver = std::make_unique<cSlotsDriver>(channels, channels);
    }
    cMeteringSources& Sources() { return *mDriver->GetMeteringSources(); }
    void SubscribeBlocks()
    {
        for (UWORD method : {0x1001, 0x1002, 0x1003, 0x1007, 0x1008})
            Subscribe(Sources(), mEditor, method);
    }
    /// The last payload of method.
    tBytes Last(UWORD method)
    {
        const std::vector<tBytes> values = Values(mEditor, method);
        return values.empty() ? tBytes() : values.back();
    }

    std::unique_ptr<cSlotsDriver> mDriver;
};

// Each slot array lands at its block, position and scale (full scale 0x200000 at scale 21,
// 0x800000 at scale 23: the level 0x1FFFFF reads 14 at scale 21 and entry 4095 at 23).
TEST_F(MeteringSourcesBench, EachArrayLandsAtItsPlaceAndScale)
{
    Make(64);
    SubscribeBlocks();
    const cMeterLevelTodBConvertLookup& table = gMeterTodBLookup;
    const SWORD at21 = 14;
    const SWORD at23 = table.Entry(0x1FFFFF / 512);
    ULONG* meters = mDriver->Slots();
    // Input 5 in arrays I0 to I8, zone 9 in Z0 to Z9, monitor 3, analyser bands A7 and B30.
    for (int k = 0; k < 9; ++k)
        meters[64 * k + 5] = 0x1FFFFF;
    for (int k = 0; k < 10; ++k)
        meters[704 + 64 * k + 9] = 0x1FFFFF;
    meters[1344 + 3] = 0x1FFFFF;
    meters[1352 + 7] = 0x1FFFFF;
    meters[1383 + 30] = 0x1FFFFF;
    Tick();

    const tBytes block1 = Last(0x1001);
    ASSERT_EQ(block1.size(), 12u * 64);
    for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(At(block1, 10 * 5 + 2 * k), at21) << "I" << k;
        EXPECT_EQ(At(block1, 10 * 4 + 2 * k), -32767) << "input 4 is silent";
    }
    const tBytes block2 = Last(0x1002);
    ASSERT_EQ(block2.size(), 8u * 64);
    EXPECT_EQ(At(block2, 8 * 5), at21);
    EXPECT_EQ(At(block2, 8 * 5 + 2), at21);
    EXPECT_EQ(At(block2, 8 * 5 + 4), at23);
    EXPECT_EQ(At(block2, 8 * 5 + 6), at23);
    const tBytes mix = Last(0x1003);
    ASSERT_EQ(mix.size(), 20u * 64);
    for (int k = 0; k < 10; ++k)
        EXPECT_EQ(At(mix, 20 * 9 + 2 * k), k < 8 ? at21 : at23) << "Z" << k;
    EXPECT_EQ(At(mix, 20 * 8), -32767);
    const tBytes monitor = Last(0x1007);
    ASSERT_EQ(monitor.size(), 140u);
    EXPECT_EQ(At(monitor, 2 * 3), at23);
    EXPECT_EQ(At(monitor, 2 * (8 + 7)), at21);
    EXPECT_EQ(At(monitor, 2 * (8 + 31 + 30)), at21);
    EXPECT_EQ(At(monitor, 2 * (8 + 31 + 29)), -32767);
    EXPECT_TRUE(Values(mEditor, 0x1008).empty()) << "no echo-cancellation module";
}

struct sSizeCase
{
    UBYTE channels;
    size_t block1, block2, mix;
};

class MeteringSourcesSizes : public MeteringSourcesBench, public ::testing::WithParamInterface<sSizeCase>
{
};

// The first block packs five values per input at 10 x input, is 12 x inputs long and its last
// 2 x inputs bytes are zero on every tick, also when the reused buffer held another block before.
TEST_P(MeteringSourcesSizes, BlockLengthsAndTheFirstBlocksZeroTail)
{
    const sSizeCase& c = GetParam();
    Make(c.channels);
    SubscribeBlocks();
    ULONG* meters = mDriver->Slots();
    for (int i = 0; i < 1414; ++i)
        meters[i] = 0x100000; // every level -6 dB at scale 21
    for (int tick = 0; tick < 2; ++tick)
        Tick();
    ASSERT_EQ(Values(mEditor, 0x1001).size(), 2u);
    const tBytes block1 = Last(0x1001);
    EXPECT_EQ(block1.size(), c.block1);
    EXPECT_EQ(Last(0x1002).size(), c.block2);
    EXPECT_EQ(Last(0x1003).size(), c.mix);
    for (size_t i = 0; i < c.channels; ++i)
        for (int k = 0; k < 5; ++k)
            ASSERT_EQ(At(block1, 10 * i + 2 * k), -1531) << i;
    EXPECT_EQ(tBytes(block1.begin() + 10 * c.channels, block1.end()), tBytes(2 * c.channels, 0));
}

INSTANTIATE_TEST_SUITE_P(Sizes, MeteringSourcesSizes,
                         ::testing::Values(sSizeCase{64, 768, 512, 1280}, sSizeCase{32, 384, 256, 640},
                                           sSizeCase{16, 192, 128, 320}));

TEST_F(MeteringSourcesBench, MeteringOffSendsNothingUntilSwitchedOn)
{
    Make(16);
    SubscribeBlocks();
    Send(Sources(), 0x1000, {0}, mOther);
    Tick();
    EXPECT_TRUE(mEditor.Received().empty());
    EXPECT_FALSE(Sources().IsEnabled());
    vntest::cRecordingEventLogger log;
    Send(Sources(), 0x1000, {}, mOther);
    EXPECT_TRUE(log.Contains("without its byte"));
    EXPECT_FALSE(Sources().IsEnabled()) << "a short switch changes nothing";
    Send(Sources(), 0x1000, {1}, mOther);
    Tick();
    EXPECT_EQ(Values(mEditor, 0x1001).size(), 1u);
    EXPECT_EQ(Values(mEditor, 0x1007).size(), 1u);
}

// Only a driver that reads meters keeps the ticks going for its subscribers; slots that never
// change reach a new subscriber at the next tick all the same, and again only when asked (a new
// subscriber, the switch turned on), not at every tick that other work runs: each copy would
// make the program's meters draw again.
TEST_F(MeteringSourcesBench, OnlyADriverThatReadsMetersKeepsTheTicksGoing)
{
    for (const bool reads : {false, true}) {
        {
            cPollLockGuard lock;
            mDriver.reset();
        }
        Make(16);
        mDriver->mReads = reads;
        mDriver->Slots()[3] = 0x1FFFFF;
        const int alwaysTicking = cTickDemand::Instance().AlwaysTicking();
        const size_t blocks = Values(mEditor, 0x1001).size();
        SubscribeBlocks();
        EXPECT_EQ(cTickDemand::Instance().AlwaysTicking(), alwaysTicking + (reads ? 1 : 0)) << "reads " << reads;
        Tick();
        ASSERT_EQ(Values(mEditor, 0x1001).size(), blocks + 1) << "reads " << reads;
        EXPECT_EQ(At(Last(0x1001), 10 * 3), 14);
        Tick();
        Tick();
        EXPECT_EQ(Values(mEditor, 0x1001).size(), blocks + (reads ? 3 : 1)) << "reads " << reads;
        Send(Sources(), 0x1000, {0}, mOther);
        Tick();
        Send(Sources(), 0x1000, {1}, mOther);
        Tick();
        Tick();
        EXPECT_EQ(Values(mEditor, 0x1001).size(), blocks + (reads ? 5 : 2)) << "reads " << reads;
        EXPECT_EQ(At(Last(0x1001), 10 * 3), 14);
        {
            cPollLockGuard lock;
            for (UWORD method : {0x1001, 0x1002, 0x1003, 0x1007, 0x1008})
                Sources().RemoveObjectFromInformList(0, mEditor.GetHandle(), method, method, false);
        }
        EXPECT_EQ(cTickDemand::Instance().AlwaysTicking(), alwaysTicking) << "no subscriber left";
    }
}

TEST_F(MeteringSourcesBench, TheEchoCancellerBlockOnlyWithItsController)
{
    Make(16);
    SubscribeBlocks();
    EXPECT_EQ(mDriver->GetMeterAECDataPointer(), nullptr);
    mDriver->mAEC[0] = 0x7FFFFF;
    mDriver->mAEC[47] = 0x800000;
    mDriver->SetAECController(mDriver.get());
    Tick();
    const tBytes aec = Last(0x1008);
    ASSERT_EQ(aec.size(), 96u);
    EXPECT_EQ(At(aec, 0), 14);
    EXPECT_EQ(At(aec, 2), -32767);
    EXPECT_EQ(At(aec, 94), 0);
    // The blocks go out in parameter order.
    const std::vector<UWORD> methods = Methods(mEditor);
    EXPECT_EQ(methods, (std::vector<UWORD>{0x1001, 0x1002, 0x1003, 0x1007, 0x1008}));
}

// ---- The 64-channel metering driver over a scripted master ----

/// Reply r (counted over the tick's deferred reads) carries in group g the value bytes
/// AA, r, g, 5A: a slot keeps the low three, r << 16 | g << 8 | 0x5A.
std::vector<UBYTE> ScriptedReply(int read, ULONG length)
{
    std::vector<UBYTE> reply(length, 0xEE);
    reply[0] = 0x11;
    reply[1] = 0x22;
    for (ULONG g = 0; 2 + 6 * g + 6 <= length; ++g) {
        UBYTE* group = &reply[2 + 6 * g];
        group[0] = 0xE1;
        group[1] = UBYTE(g);
        group[2] = 0xAA;
        group[3] = UBYTE(read);
        group[4] = UBYTE(g);
        group[5] = 0x5A;
    }
    return reply;
}

ULONG Expected(int read, int group)
{
    return ULONG(read) << 16 | ULONG(group) << 8 | 0x5A;
}

class MeteringDriverBench : public cBlockTestBench
{
protected:
    void SetUp() override
    {
        cBlockTestBench::SetUp();
        mSPI.SetResponder([this](const cRecordingSPIMaster::sTransaction& t) {
            return t.mDeferredRead ? ScriptedReply(mReads++, t.mLength) : std::vector<UBYTE>();
        });
        cPollLockGuard lock;
        mDriver = std::make_unique<cMeteringDriver>("Metering Sources", &mSPI, 64, 64);
    }
    void TearDown() override
    {
        cPollLockGuard lock;
        mDriver.reset();
    }

    cRecordingSPIMaster mSPI;
    int mReads = 0;
    std::unique_ptr<cMeteringDriver> mDriver;
};

// One tick: per processor a bank toggle, all its requests, then all its replies.
TEST_F(MeteringDriverBench, ATickTogglesRequestsThenReadsEachProcessor)
{
    mDriver->TickEvent();
    struct sExpected
    {
        std::string kind;
        tBytes head;
        ULONG length;
    };
    std::vector<sExpected> expected;
    auto processor = [&](UBYTE command, const std::vector<UWORD>& addresses, ULONG length) {
        expected.push_back({"toggle", {UBYTE(command | 0x0D), 0x00, 0xE3, 0x00, 0, 0, 0, 0}, 8});
        for (UWORD address : addresses)
            expected.push_back({"request", {UBYTE(command | 0x08), 0x00, UBYTE(address >> 8), UBYTE(address)}, length});
        for (size_t k = 0; k < addresses.size(); ++k)
            expected.push_back({"read", {}, length});
    };
    processor(0x60, {0xE100, 0xE280, 0xE500, 0xE000, 0xE080, 0xE180, 0xE300, 0xE200, 0xE480, 0xE380, 0xE400}, 390);
    processor(0x80, {0xE000, 0xE080, 0xE180, 0xE200, 0xE380, 0xE400, 0xE500, 0xE280, 0xE300, 0xE480}, 390);
    std::vector<UWORD> monitor;
    for (UWORD address = 0xE000; address <= 0xE200; address += 0x20)
        monitor.push_back(address);
    processor(0xC0, monitor, 54);

    const std::vector<cRecordingSPIMaster::sTransaction> sent = mSPI.Transactions();
    ASSERT_EQ(sent.size(), expected.size());
    for (size_t i = 0; i < sent.size(); ++i) {
        const cRecordingSPIMaster::sTransaction& t = sent[i];
        const sExpected& e = expected[i];
        const std::string kind = t.mDeferredRead ? "read" : t.mConfig.mWriteOnly ? "toggle" : "request";
        ASSERT_EQ(kind, e.kind) << i;
        EXPECT_EQ(t.mLength, e.length) << i;
        EXPECT_EQ(t.mConfig.mChipSelect, SPI_CS_10);
        EXPECT_EQ(t.mConfig.mClockFreq, 48000);
        EXPECT_TRUE(t.mConfig.mDeferredRead);
        EXPECT_FALSE(t.mConfig.mModeFlag1 || t.mConfig.mModeFlag2);
        if (kind == "read")
            continue;
        EXPECT_EQ(tBytes(t.mSent.begin(), t.mSent.begin() + long(e.head.size())), e.head) << i;
        EXPECT_EQ(tBytes(t.mSent.begin() + long(e.head.size()), t.mSent.end()), tBytes(t.mLength - e.head.size(), 0))
            << "zeros up to the frame's length, " << i;
    }
}

// Reply k of a processor fills its 64 slots; the monitor's first 16 replies fill the analyser
// bands k and k + 16 (band 31 does not exist), the 17th the monitor meters.
TEST_F(MeteringDriverBench, RepliesFillTheirSlots)
{
    mDriver->TickEvent();
    const ULONG* meters = mDriver->GetMeterSlots();
    for (int k = 0; k < 21; ++k)
        for (int g = 0; g < 64; ++g)
            ASSERT_EQ(meters[64 * k + g], Expected(k, g)) << "block " << k << " meter " << g;
    const ULONG* analyserA = meters + 1352;
    const ULONG* analyserB = meters + 1383;
    for (int band = 0; band < 31; ++band) {
        const int read = 21 + band % 16;
        const int group = band < 16 ? 0 : 1;
        EXPECT_EQ(analyserA[band], Expected(read, group)) << band;
        EXPECT_EQ(analyserB[band], Expected(read, group + 2)) << band;
    }
    for (int u = 0; u < 8; ++u)
        EXPECT_EQ(meters[1344 + u], Expected(37, u));
}

TEST(MeteringDriverExtract, ASlotKeepsTheValuesLowThreeBytes)
{
    const UBYTE reply[] = {0x00, 0x00, 0xE1, 0x00, 0x12, 0x34, 0x56, 0x78, 0xE1, 0x01, 0xFF, 0x00, 0x00, 0x01};
    ULONG meters[2] = {};
    cMeteringDriver::ExtractFDSPMeterData(reply, meters, 2);
    EXPECT_EQ(meters[0], 0x345678u);
    EXPECT_EQ(meters[1], 0x000001u);
}

// Without a device nothing is sent, every slot stays 0 and "Metering Sources" publishes silence.
TEST_F(MeteringDriverBench, WithoutADeviceTheSlotsStayZeroAndTheMetersSilent)
{
    mSPI.SetHasDevice(false);
    Subscribe(*mDriver->GetMeteringSources(), mEditor, 0x1003);
    mDriver->TickEvent();
    Tick();
    EXPECT_TRUE(mSPI.Transactions().empty());
    const ULONG* meters = mDriver->GetMeterSlots();
    EXPECT_TRUE(std::all_of(meters, meters + 1414, [](ULONG slot) { return slot == 0; }));
    const std::vector<tBytes> mix = Values(mEditor, 0x1003);
    ASSERT_EQ(mix.size(), 1u);
    for (size_t i = 0; i < mix[0].size(); i += 2)
        ASSERT_EQ(At(mix[0], i), -32767) << i;
    EXPECT_EQ(mDriver->GetMeterAECDataPointer(), nullptr);
}

// A failed read leaves zeros, not the previous reply.
TEST_F(MeteringDriverBench, AReadThatBringsNothingLeavesZeros)
{
    mDriver->TickEvent();
    mSPI.SetResponder([](const cRecordingSPIMaster::sTransaction&) { return std::vector<UBYTE>(); });
    mDriver->TickEvent();
    const ULONG* meters = mDriver->GetMeterSlots();
    EXPECT_TRUE(std::all_of(meters, meters + 1414, [](ULONG slot) { return slot == 0; }));
}

} // namespace

} // namespace MeteringSourcesTest
