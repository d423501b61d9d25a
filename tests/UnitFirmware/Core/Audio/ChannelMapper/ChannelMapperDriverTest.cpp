// The channel-mapper drivers of both unit families: the one map-word packer, the 64-channel
// unit's SPI frames byte for byte, the mapped driver's three router memories over a heap-backed
// mapper (and without one), which mutex each table is copied under, and a driver tick on its own
// thread against patch writes.
#include "Common/ChannelMapper/AudioSource.h"
#include "Common/MixerConfiguration/MixerConfigurationBase.h"
#include "Common/Qt/NonVolatileStorageManager.h"
#include "UnitFirmware/Core/Hardware/ByteOrder.h"
#include "UnitFirmware/Core/Audio/ChannelMapper/ChannelMapper.h"
#include "UnitFirmware/Core/Audio/ChannelMapper/OrvelChannelMapperDriver.h"
#include "UnitFirmware/Core/Hardware/PembleAndTavish/LinuxMemoryMapper.h"
#include "UnitFirmware/Core/Audio/ChannelMapper/ZynqChannelMapperDriver.h"
#include "VNNet/Core/SyscallSend.h"
#include "VNNet/Core/VNNetMessage.h"

#include "tests/support/FrameworkSupport.h"
#include "tests/support/TestSupport.h"
#include "tests/support/unit/HeapMemoryMapper.h"
#include "tests/support/unit/RecordingSPIMaster.h"

#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using namespace vntest;
using M = cChannelMapper;
using Z = cZynqChannelMapperDriver;
using O = cOrvelChannelMapperDriver;

/// One mapper's world: a temporary non-volatile file, a mixer configuration, the framework.
class DriverTestBase : public ::testing::Test
{
protected:
    // The check runs once the fixture's members are built. A fatal failure here makes googletest
    // skip the test body, so no test runs against storage whose directory could not be created.
    void SetUp() override { ASSERT_TRUE(mDir.isValid()); }

    // Without an argument the driver sends through the fixture's recording master, so a test can
    // read its frames from `mSPI`. A master passed in instead has to outlive the driver, which is
    // why tests declare it first.
    std::unique_ptr<O> MakeOrvel(cSPIMasterBase* spi = nullptr)
    {
        return std::make_unique<O>(spi ? spi : &mSPI, mStorage, mConfiguration, nullptr, 64, 64, EXPANSION_MODULE_NONE);
    }
    // The flag picks 16 or 32 for both channel counts and is also handed on as the sixteen-channel
    // switch, so the counts and the switch cannot disagree. The driver borrows `mapper`, which
    // must outlive it.
    std::unique_ptr<Z> MakeZynq(cLinuxMemoryMapper& mapper, bool sixteen = false)
    {
        return std::make_unique<Z>(mStorage, mConfiguration, nullptr, UBYTE(sixteen ? 16 : 32),
                                   UBYTE(sixteen ? 16 : 32), EXPANSION_MODULE_NONE, sixteen, mapper);
    }

    /// Patches input channel `input` from mix `mix` as the editor does, and delivers it.
    void PatchInput(M& mapper, UWORD input, UWORD mix)
    {
        cVNNetMessage message;
        message.SetConnectionId(0);
        message.SetDestination(mapper.GetHandle());
        message.SetSource(mEditor.GetHandle());
        message.SetMethod(M::PatchTableMethod(M::PATCH_TABLE_INPUT_CHANNELS));
        // The message carries a source for every entry of the input table, not just the changed
        // one. The other entries repeat what the mapper holds now, so only `input` changes;
        // leaving them out would no longer describe the whole table.
        for (UWORD i = 0; i < mapper.GetPatchTableSize(M::PATCH_TABLE_INPUT_CHANNELS); ++i)
            AppendAudioSource(message, i == input ? sAudioSource{AUDIO_SOURCE_MIXER_OUTPUT, mix}
                                                  : mapper.GetPatchSource(M::PATCH_TABLE_INPUT_CHANNELS, i));
        SyscallSendMessage(message);
        // Sending only queues the patch for the framework. Polling here lets the mapper handle it
        // before the helper returns, so callers can look at the dirty marks straight away.
        cFrameworkScope::PollAll();
    }

    // Lists the marked slots in ascending order, which the frame-order test relies on when it
    // builds its expected list. A tick clears the marks, so take this snapshot before ticking.
    static std::vector<UWORD> DirtySlots(M& mapper)
    {
        std::vector<UWORD> markedSlots;
        // The marks are read under the same mutex the driver holds while it copies this table, so
        // the list is never taken halfway through a copy.
        std::lock_guard<std::recursive_mutex> lock(mapper.GetChannelMapMutex());
        for (UWORD i = 0; i < M::kChannelMapSize; ++i)
            if (mapper.GetChannelMap()[i].mDirty)
                markedSlots.push_back(i);
        return markedSlots;
    }
    // Works as `DirtySlots` does, but over the coefficient table and under that table's own mutex.
    // The two lists are therefore separate snapshots, not one atomic view of both tables.
    static std::vector<UWORD> DirtyCoefficients(M& mapper)
    {
        std::vector<UWORD> entries;
        std::lock_guard<std::recursive_mutex> lock(mapper.GetCoefficientMutex());
        for (UWORD i = 0; i < M::kNumberOfCoefficients; ++i)
            if (mapper.GetCoefficients()[i].mDirty)
                entries.push_back(i);
        return entries;
    }

    cRecordingEventLogger mLog;
    // Members are built in the order declared and destroyed in reverse. The directory must come
    // before `mStorage`, whose file path is made from it, and it is removed only after the storage
    // has gone.
    QTemporaryDir mDir;
    cFrameworkScope mFramework{true};
    cRecordingNetObject mEditor{"SM Channel Mapper", 9};
    cNonVolatileStorageManager mStorage{mDir.path() + QStringLiteral("/NonVolatileRamFile"), 65536, false, true};
    cMixerConfiguration mConfiguration{64, 64};
    cRecordingSPIMaster mSPI;
};

// ---- One packer for both drivers ----

struct sWordCase
{
    const char* label;
    RouterStructures::sChannelMap entry;
    ULONG word;
};

// googletest finds this overload by argument-dependent lookup and prints the label for a failing
// case. Without it the parameter would be shown as raw bytes.
void PrintTo(const sWordCase& c, std::ostream* os)
{
    *os << c.label;
}

// The arguments follow the word from its low bits upwards, except that `invert` has no bit in it.
// Sizes that fit the word are 12 bits of coefficient index, 11 of address and 8 of port.
RouterStructures::sChannelMap Entry(UWORD coefficient, UBYTE mute, UBYTE invert, UBYTE port, UWORD address)
{
    RouterStructures::sChannelMap entry;
    entry.mCoefficientIndex = coefficient;
    entry.mMute = mute;
    entry.mInvert = invert;
    entry.mSourcePort = port;
    entry.mSourceAddress = address;
    return entry;
}

class MapWord : public DriverTestBase, public ::testing::WithParamInterface<sWordCase>
{
};

// Both drivers send what the one packer makes, the SPI frame and the mapped slot alike.
TEST_P(MapWord, BothDriversCarryThePackedWord)
{
    const sWordCase& c = GetParam();
    EXPECT_EQ(RouterStructures::ChannelMapWord(c.entry), c.word);
    constexpr UWORD kSlot = 1234;

    auto orvel = MakeOrvel();
    // Building the mapper leaves entries marked. This tick sends them and `Clear` drops their
    // frames, so the next tick's recording holds just the one slot set below.
    orvel->TickEvent();
    mSPI.Clear();
    ASSERT_TRUE(orvel->GetChannelMapper()->SetChannelMap(kSlot, c.entry));
    orvel->TickEvent();
    // An entry frame is 8 bytes: two command bytes, a big-endian address, then the big-endian
    // word. Slot 1234 is 0x04D2, so the frame starts 2D 00 04 D2; for the first case it goes on 02
    // 00 70 05.
    std::vector<UBYTE> frame = {0x2D, 0x00, UBYTE(kSlot >> 8), UBYTE(kSlot), 0, 0, 0, 0};
    PutBE32(&frame[4], c.word);
    EXPECT_EQ(mSPI.SentFrames(), (std::vector<std::vector<UBYTE>>{frame}));
    // The first driver is gone before the second is built on the same storage and configuration,
    // so the two never work on them at once.
    orvel.reset();

    cHeapMemoryMapper mapper;
    auto zynq = MakeZynq(mapper);
    ASSERT_TRUE(zynq->GetChannelMapper()->SetChannelMap(kSlot, c.entry));
    zynq->TickEvent();
    // Mapped slots are 8 bytes apart, so slot 1234 lies 9872 bytes into the block. The 32-bit word
    // is compared as a 64-bit value, which also requires the upper half to be zero.
    EXPECT_EQ(mapper.Read<ULONGLONG>(Z::kChannelMapBase + 8 * kSlot), ULONGLONG(c.word));
}

// The port sits in bits 24 to 31, the address in bits 13 to 23, the enable bit is bit 12 and the
// coefficient index fills bits 0 to 11. For the first case, 2 << 24 is 0x02000000, 3 << 13 is
// 0x6000, enable adds 0x1000 and the index adds 5, giving 0x02007005. Muting takes away just the
// 0x1000. The widest fields fill all 32 bits, which shows that they neither overlap nor leave a
// gap.
INSTANTIATE_TEST_SUITE_P(Table, MapWord,
                         ::testing::Values(sWordCase{"fields in place", Entry(5, 0, 0, 2, 3), 0x02007005},
                                           sWordCase{"silent: enable bit clear, the rest kept", Entry(5, 1, 0, 2, 3),
                                                     0x02006005},
                                           sWordCase{"the invert flag is not sent", Entry(5, 0, 1, 2, 3), 0x02007005},
                                           sWordCase{"widest fields", Entry(0xFFF, 0, 0, 0xFF, 0x7FF), 0xFFFFFFFF},
                                           sWordCase{"nothing", Entry(0, 1, 0, 0, 0), 0x00000000}));

// ---- The 64-channel unit's SPI frames ----

class OrvelFrames : public DriverTestBase
{
};

TEST_F(OrvelFrames, TheSequenceTableGoesOutOnceWhenBuiltInOneFrame)
{
    // Construction alone must send the table: the transactions are copied before anything else is
    // called on the driver, and there must be exactly one.
    auto driver = MakeOrvel();
    const std::vector<cRecordingSPIMaster::sTransaction> sent = mSPI.Transactions();
    ASSERT_EQ(sent.size(), 1u);
    const std::vector<UBYTE>& frame = sent[0].mSent;
    // The size is a 4-byte header plus two bytes for each of the 3730 sequence words: 4 + 7460 =
    // 7464. The header's last two bytes hold 0x8000, in the place where single-entry frames carry
    // their address.
    ASSERT_EQ(frame.size(), 7464u);
    EXPECT_EQ(std::vector<UBYTE>(frame.begin(), frame.begin() + 4), (std::vector<UBYTE>{0x25, 0x00, 0x80, 0x00}));
    const UWORD* words = driver->GetChannelMapper()->GetSequenceRAM();
    for (UWORD i = 0; i < M::kChannelMapSize; ++i)
        ASSERT_EQ(GetBE16(&frame[4 + 2 * size_t(i)]), words[i]) << i;
    const cSPIMasterBase::sSPIConfig& config = sent[0].mConfig;
    EXPECT_EQ(config.mClockFreq, 48000);
    EXPECT_TRUE(config.mWriteOnly);
    EXPECT_FALSE(config.mReadOnly);
    EXPECT_FALSE(config.mDeferredRead);
    EXPECT_EQ(config.mChipSelect, SPI_CS_10);

    mSPI.Clear();
    // The sequence table has no part in the dirty marking used here, so an explicit update sends
    // the whole table again, identical to the frame from construction.
    driver->UpdateSequenceRAM();
    ASSERT_EQ(mSPI.SentFrames().size(), 1u);
    EXPECT_EQ(mSPI.SentFrames()[0], frame);
}

// A tick sends the marked coefficients in index order, then the marked map entries in slot
// order, each with the mark cleared; the next tick has nothing to send.
TEST_F(OrvelFrames, ATickSendsTheMarkedCoefficientsThenTheMarkedEntries)
{
    auto driver = MakeOrvel();
    M& mapper = *driver->GetChannelMapper();
    driver->TickEvent(); // the entries made when the mapper was built
    EXPECT_TRUE(DirtySlots(mapper).empty());
    EXPECT_TRUE(DirtyCoefficients(mapper).empty());
    mSPI.Clear();

    driver->SetUnitInputGain(3, 1536); // through the preamps' seam: input 3's coefficient pair
    PatchInput(mapper, 7, 20);
    // Both lists are taken before the tick, because the tick clears the marks and the expected
    // frames could not be worked out afterwards.
    const std::vector<UWORD> markedSlots = DirtySlots(mapper);
    const std::vector<UWORD> coefficients = DirtyCoefficients(mapper);
    ASSERT_FALSE(markedSlots.empty());
    ASSERT_EQ(coefficients.size(), 2u);

    driver->TickEvent();
    std::vector<std::vector<UBYTE>> expected;
    for (UWORD i : coefficients) {
        std::vector<UBYTE> frame = {0x2D, 0x00, 0, 0, 0, 0, 0, 0};
        // Coefficients and map slots share one address field. Coefficient 5 goes to 0xC005 and the
        // last one, 537, to 0xC219, while slots end at 3729, or 0x0E91, so the ranges cannot meet
        // and 0xC000 tells them apart.
        PutBE16(&frame[2], UWORD(0xC000 + i));
        PutBE32(&frame[4], ULONG(mapper.GetCoefficient(i)));
        expected.push_back(frame);
    }
    for (UWORD slot : markedSlots) {
        std::vector<UBYTE> frame = {0x2D, 0x00, 0, 0, 0, 0, 0, 0};
        PutBE16(&frame[2], slot);
        PutBE32(&frame[4], RouterStructures::ChannelMapWord(mapper.GetChannelMapEntry(slot)));
        expected.push_back(frame);
    }
    EXPECT_EQ(mSPI.SentFrames(), expected);
    // The sum is taken in unsigned 32-bit arithmetic, where a value and its negation wrap round to
    // exactly 0, as in 1 + 0xFFFFFFFF. This checks the pair without depending on which of the two
    // is negative.
    EXPECT_EQ(ULONG(mapper.GetCoefficient(coefficients[0])) + ULONG(mapper.GetCoefficient(coefficients[1])), 0u)
        << "the pair is the gain and its negation";
    EXPECT_TRUE(DirtySlots(mapper).empty());
    EXPECT_TRUE(DirtyCoefficients(mapper).empty());

    mSPI.Clear();
    driver->TickEvent();
    EXPECT_TRUE(mSPI.SentFrames().empty());
}

/// An SPI master that runs a probe inside every transaction.
class cProbingSPIMaster : public cRecordingSPIMaster
{
public:
    // The probe runs on the thread that is sending, before the frame is recorded, so whatever
    // locks the driver took for this transaction are still held. It gets its own copy of the
    // bytes.
    void SPITransaction(sSPIConfig& config, UBYTE* buffer, ULONG length) override
    {
        // An empty probe is skipped. The sequence frame sent while the driver is being built
        // passes through here before a test has had the chance to set one.
        if (mProbe)
            mProbe(std::vector<UBYTE>(buffer, buffer + length));
        cRecordingSPIMaster::SPITransaction(config, buffer, length);
    }
    std::function<void(const std::vector<UBYTE>&)> mProbe;
};

// Writers and a tick on another thread meet only through the mapper's mutexes: each frame of a
// table goes out holding that table's mutex, and never both.
TEST_F(OrvelFrames, EachTableIsCopiedUnderItsOwnMutexAlone)
{
    cProbingSPIMaster spi;
    auto driver = MakeOrvel(&spi);
    M& mapper = *driver->GetChannelMapper();
    driver->SetUnitInputGain(0, 1024);
    struct sHeld
    {
        bool coefficients;
        bool map;
    };
    std::vector<std::pair<UWORD, sHeld>> seen;
    spi.mProbe = [&](const std::vector<UBYTE>& sent) {
        // The mutexes are recursive, so `try_lock` on the ticking thread would succeed even while
        // that thread holds them. Asking from a second thread is what makes a held mutex visible.
        sHeld held{};
        // Another thread finds a mutex taken exactly when the tick holds it.
        std::thread probe([&] {
            // A failed attempt means the mutex is held. A successful one is undone at once by the
            // same thread, as otherwise the driver would block when it next needs that mutex.
            held.coefficients = !mapper.GetCoefficientMutex().try_lock();
            if (!held.coefficients)
                mapper.GetCoefficientMutex().unlock();
            held.map = !mapper.GetChannelMapMutex().try_lock();
            if (!held.map)
                mapper.GetChannelMapMutex().unlock();
        });
        // The join comes before `held` is read, so the probe thread has finished writing it, and
        // the transaction does not go on until both mutexes have been tried.
        probe.join();
        seen.push_back({GetBE16(&sent[2]), held});
    };
    driver->TickEvent();
    ASSERT_FALSE(seen.empty());
    bool mapStarted = false;
    for (const auto& frame : seen) {
        const bool coefficientFrame = frame.first >= 0xC000;
        EXPECT_FALSE(coefficientFrame && mapStarted) << "every coefficient before the first entry";
        mapStarted = mapStarted || !coefficientFrame;
        // These two comparisons together demand exactly one held mutex. Address 0xC000 must show
        // the coefficient mutex taken and the map mutex free; slot 0 must show the reverse.
        EXPECT_EQ(frame.second.coefficients, coefficientFrame) << frame.first;
        EXPECT_EQ(frame.second.map, !coefficientFrame) << frame.first;
    }
    // Guards against an empty result: without a map frame, the ordering and mutex checks above
    // would say nothing about the map table.
    EXPECT_TRUE(mapStarted);
}

TEST_F(OrvelFrames, AnIndexOutsideItsTableIsReportedAndSendsNothing)
{
    auto driver = MakeOrvel();
    mSPI.Clear();
    // The table sizes are the first indexes past the end, the last valid ones being 537 and 3729.
    // This pins the boundary itself: a check written with `>` in place of `>=` would let both
    // through.
    driver->WriteCoeffRAM(M::kNumberOfCoefficients);
    driver->WriteChannelMap(M::kChannelMapSize);
    EXPECT_TRUE(mSPI.SentFrames().empty());
    EXPECT_TRUE(mLog.Contains("Coefficient index 538 out of range"));
    EXPECT_TRUE(mLog.Contains("Channel map slot 3730 out of range"));
}

// ---- The 32- and 16-channel units' mapped router memories ----

class ZynqMemories : public DriverTestBase
{
};

TEST_F(ZynqMemories, MapsThreeMemoriesCopiesTheSequenceAndUnmapsThemAll)
{
    cHeapMemoryMapper mapper;
    {
        // The driver lives in an inner block while the mapper stays outside it, so the mapper can
        // still be asked about its mappings after the driver's destructor has run.
        auto driver = MakeZynq(mapper, true);
        EXPECT_TRUE(driver->GetChannelMapper()->IsSixteenChannelUnit());
        EXPECT_FALSE(driver->GetChannelMapper()->HasTetherPort());
        EXPECT_TRUE(driver->IsMapped());
        const std::vector<cHeapMemoryMapper::sMapRecord> maps = mapper.Maps();
        ASSERT_EQ(maps.size(), 3u);
        EXPECT_EQ(maps[0].mPhysicalAddress, 0x80040000u);
        // Lengths follow from 8 bytes per entry, although the entries themselves are narrower:
        // 3730 * 8 = 29840 for the map and sequence blocks, and 538 * 8 = 4304 for the
        // coefficients.
        EXPECT_EQ(maps[0].mLength, 29840u);
        EXPECT_EQ(maps[1].mPhysicalAddress, 0x80000000u);
        EXPECT_EQ(maps[1].mLength, 29840u);
        EXPECT_EQ(maps[2].mPhysicalAddress, 0x80060000u);
        EXPECT_EQ(maps[2].mLength, 4304u);
        const UWORD* words = driver->GetChannelMapper()->GetSequenceRAM();
        // Each 16-bit sequence word has a 64-bit slot to itself, so the index is scaled by 8 here,
        // not by 2 as in the SPI frame.
        for (UWORD i = 0; i < M::kChannelMapSize; ++i)
            ASSERT_EQ(mapper.Read<ULONGLONG>(Z::kSequenceRAMBase + 8 * ULONG(i)), ULONGLONG(words[i])) << i;
    }
    EXPECT_EQ(mapper.LiveMappings(), 0u);
    EXPECT_EQ(mapper.Unmaps().size(), 3u);
    EXPECT_EQ(mapper.BadUnmaps(), 0);
}

TEST_F(ZynqMemories, ATickWritesTheMarkedSlotsOnceAndZeroExtended)
{
    cHeapMemoryMapper mapper;
    auto driver = MakeZynq(mapper);
    M& mapper32 = *driver->GetChannelMapper();
    driver->TickEvent();
    // After the first tick the memory must match the mapper in every slot. That gives a known
    // starting point with no marks left, so the marks seen below come from the gain and the patch
    // alone.
    for (UWORD slot = 0; slot < M::kChannelMapSize; ++slot)
        ASSERT_EQ(mapper.Read<ULONGLONG>(Z::kChannelMapBase + 8 * ULONG(slot)),
                  ULONGLONG(RouterStructures::ChannelMapWord(mapper32.GetChannelMapEntry(slot))))
            << slot;
    EXPECT_TRUE(DirtySlots(mapper32).empty());

    // A muting gain makes a negative coefficient pair entry 0 and its partner: the markedSlots hold the
    // 32-bit pattern, not a sign-extended one.
    driver->SetUnitInputGain(0, 512);
    const std::vector<UWORD> coefficients = DirtyCoefficients(mapper32);
    ASSERT_EQ(coefficients.size(), 2u);
    PatchInput(mapper32, 2, 9);
    const std::vector<UWORD> markedSlots = DirtySlots(mapper32);
    ASSERT_FALSE(markedSlots.empty());
    // Slots the tick must leave alone are poisoned first.
    for (UWORD slot = 0; slot < M::kChannelMapSize; ++slot)
        mapper.Write<ULONGLONG>(Z::kChannelMapBase + 8 * ULONG(slot), 0xDEADBEEFDEADBEEFull);
    driver->TickEvent();
    // The cast through `ULONG` drops the sign before widening. A coefficient of -1 must therefore
    // read back as 0x00000000FFFFFFFF; casting straight to 64 bits would expect all ones.
    for (UWORD i : coefficients)
        EXPECT_EQ(mapper.Read<ULONGLONG>(Z::kCoefficientBase + 8 * ULONG(i)),
                  ULONGLONG(ULONG(mapper32.GetCoefficient(i))));
    // Makes sure that the comparison above really covered a negative value, since for positive
    // ones sign and zero extension give the same result.
    EXPECT_LT(mapper32.GetCoefficient(coefficients[1]), 0);
    for (UWORD slot = 0; slot < M::kChannelMapSize; ++slot) {
        const bool marked = std::find(markedSlots.begin(), markedSlots.end(), slot) != markedSlots.end();
        // The poison is non-zero in both halves, so this catches two things: an unmarked slot that
        // was touched, and a marked slot where only the low 32 bits were stored and the old upper
        // half remained.
        ASSERT_EQ(mapper.Read<ULONGLONG>(Z::kChannelMapBase + 8 * ULONG(slot)),
                  marked ? ULONGLONG(RouterStructures::ChannelMapWord(mapper32.GetChannelMapEntry(slot)))
                         : 0xDEADBEEFDEADBEEFull)
            << slot;
    }
    // Nothing marked: a tick writes nothing.
    mapper.Write<ULONGLONG>(Z::kChannelMapBase + 8 * ULONG(markedSlots[0]), 0);
    // The marks were cleared by the tick before, so the zero just planted over an already copied
    // slot has to survive this one.
    driver->TickEvent();
    EXPECT_EQ(mapper.Read<ULONGLONG>(Z::kChannelMapBase + 8 * ULONG(markedSlots[0])), 0u);
}

/// A mapper that maps only some of the blocks asked for.
class cPartialMapper : public cHeapMemoryMapper
{
public:
    // `refused` is the physical base address of the one block to withhold, compared exactly;
    // requests for other addresses go to the heap mapper.
    explicit cPartialMapper(ULONG refused)
        : mRefused(refused)
    {
    }
    void* MapMemory(ULONG physicalAddress, ULONG length) override
    {
        // A refused request never reaches the base class, so it is not counted among the live
        // mappings. With three blocks asked for and one refused, two remain.
        return physicalAddress == mRefused ? nullptr : cHeapMemoryMapper::MapMemory(physicalAddress, length);
    }

private:
    ULONG mRefused;
};

// Without its memory a table is never written (the writers used to write through the missing
// mapping) and keeps its marks, so nothing is lost when a mapping is there to take it.
TEST_F(ZynqMemories, WithoutAMappingNothingIsWrittenAndTheMarksStay)
{
    cLinuxMemoryMapper none;
    auto driver = MakeZynq(none);
    EXPECT_FALSE(driver->IsMapped());
    M& mapper = *driver->GetChannelMapper();
    // Setting a gain changes the mapper's own table and marks it there, so it works without any
    // mapped memory.
    driver->SetUnitInputGain(1, 256);
    const std::vector<UWORD> markedSlots = DirtySlots(mapper);
    const std::vector<UWORD> coefficients = DirtyCoefficients(mapper);
    ASSERT_FALSE(markedSlots.empty());
    ASSERT_FALSE(coefficients.empty());
    driver->TickEvent();
    // The direct writers are called as well as the tick, because each has to cope with a missing
    // mapping by itself. Index 0 is valid, so a range report cannot be what stops them.
    driver->UpdateSequenceRAM();
    driver->WriteCoeffRAM(0);
    driver->WriteChannelMap(0);
    EXPECT_EQ(DirtySlots(mapper), markedSlots);
    EXPECT_EQ(DirtyCoefficients(mapper), coefficients);
    // A missing mapping is passed over silently; only an index outside its table leads to a
    // report.
    EXPECT_TRUE(mLog.Reports().empty());
    driver.reset();

    // Only the coefficient memory missing: the map is copied, the coefficients keep their marks.
    cPartialMapper partial(Z::kCoefficientBase);
    // The tables are handled independently: with two of three mappings present, the tick still
    // copies the map and clears its marks, while the coefficient marks wait.
    driver = MakeZynq(partial);
    driver->SetUnitInputGain(1, 256);
    const std::vector<UWORD> markedCoefficients = DirtyCoefficients(*driver->GetChannelMapper());
    ASSERT_FALSE(markedCoefficients.empty());
    driver->TickEvent();
    EXPECT_TRUE(DirtySlots(*driver->GetChannelMapper()).empty());
    EXPECT_EQ(DirtyCoefficients(*driver->GetChannelMapper()), markedCoefficients);
    driver->WriteCoeffRAM(2);
    EXPECT_EQ(partial.LiveMappings(), 2u);
    // `driver` was declared before `partial` and would otherwise be destroyed after it, leaving
    // its destructor to unmap through a mapper that no longer exists.
    driver.reset(); // before the mapper it borrows
}

TEST_F(ZynqMemories, AnIndexOutsideItsTableIsReportedAndWritesNothing)
{
    cHeapMemoryMapper mapper;
    auto driver = MakeZynq(mapper);
    driver->WriteCoeffRAM(M::kNumberOfCoefficients);
    driver->WriteChannelMap(M::kChannelMapSize);
    EXPECT_TRUE(mLog.Contains("Coefficient index 538 out of range"));
    EXPECT_TRUE(mLog.Contains("Channel map slot 3730 out of range"));
}

// ---- A driver tick on its own thread ----

class DriverThreads : public DriverTestBase
{
protected:
    /// Patches and gains change on this thread while tick runs on another; both stop, a last tick
    /// copies what came after its last turn.
    template <typename tTick>
    void WriteWhileTicking(cChannelMapperDriver& driver, tTick tick)
    {
        M& mapper = *driver.GetChannelMapper();
        std::atomic<bool> stop{false};
        std::atomic<long> ticks{0};
        // The thread borrows `stop`, `ticks` and `tick` by reference from this frame, so it must
        // be joined before the function returns. The yield gives the writing thread a chance at
        // the mutexes between ticks.
        std::thread ticker([&] {
            while (!stop.load()) {
                tick();
                ++ticks;
                std::this_thread::yield();
            }
        });
        // Inputs and mixes stay below 32, so the same rounds fit both drivers. Round 7 patches
        // input 7 from mix 35 % 32 = 3 and sets gain 7 to -1792. The lowest gain is -256 * 29 =
        // -7424, well inside a signed 16-bit value.
        for (int round = 0; round < 100; ++round) {
            PatchInput(mapper, UWORD(round % 32), UWORD((round * 5) % 32));
            driver.SetUnitInputGain(UBYTE(round % 12), SWORD(-256 * (round % 30)));
        }
        // Two more ticks are awaited, not one: the first to be counted may have begun before the
        // last write, but the second must have started after it.
        const long seen = ticks.load();
        while (ticks.load() < seen + 2)
            std::this_thread::yield();
        stop = true;
        // Joining first means the closing tick runs alone, and the caller can then compare the
        // tables without another thread changing marks or memory.
        ticker.join();
        tick();
    }
};

TEST_F(DriverThreads, TheMappedRouterEndsWithTheMappersTables)
{
    cHeapMemoryMapper memory;
    auto driver = MakeZynq(memory);
    WriteWhileTicking(*driver, [&] { driver->TickEvent(); });
    M& mapper = *driver->GetChannelMapper();
    // Every slot is compared, changed or not, so an entry whose mark was cleared without its
    // latest value being copied would show up as a difference.
    for (UWORD slot = 0; slot < M::kChannelMapSize; ++slot)
        ASSERT_EQ(memory.Read<ULONGLONG>(Z::kChannelMapBase + 8 * ULONG(slot)),
                  ULONGLONG(RouterStructures::ChannelMapWord(mapper.GetChannelMapEntry(slot))))
            << slot;
    for (UWORD i = 0; i < M::kNumberOfCoefficients; ++i)
        ASSERT_EQ(memory.Read<ULONGLONG>(Z::kCoefficientBase + 8 * ULONG(i)),
                  ULONGLONG(ULONG(mapper.GetCoefficient(i))))
            << i;
}

TEST_F(DriverThreads, TheLastFrameOfEachEntryCarriesTheMappersValue)
{
    auto driver = MakeOrvel();
    WriteWhileTicking(*driver, [&] { driver->TickEvent(); });
    // These arrays replay the recorded frames in sending order. A later frame for the same address
    // overwrites an earlier one, so what remains is the value the router would end with.
    std::vector<ULONG> map(M::kChannelMapSize, 0);
    std::vector<bool> mapSeen(M::kChannelMapSize, false);
    std::vector<ULONG> coefficients(M::kNumberOfCoefficients, 0);
    std::vector<bool> coefficientSeen(M::kNumberOfCoefficients, false);
    for (const std::vector<UBYTE>& frame : mSPI.SentFrames()) {
        // Single-entry frames are 8 bytes long. This leaves out the 7464-byte sequence frame from
        // construction, whose address field would otherwise be taken for a map slot.
        if (frame.size() != 8)
            continue;
        const UWORD address = GetBE16(&frame[2]);
        if (address >= 0xC000) {
            coefficients[address - 0xC000] = GetBE32(&frame[4]);
            coefficientSeen[address - 0xC000] = true;
        } else {
            map[address] = GetBE32(&frame[4]);
            mapSeen[address] = true;
        }
    }
    M& mapper = *driver->GetChannelMapper();
    // Slots that never had a frame are skipped, because the zero in `map` is then only the initial
    // fill and not a value that was sent.
    for (UWORD slot = 0; slot < M::kChannelMapSize; ++slot)
        if (mapSeen[slot]) {
            ASSERT_EQ(map[slot], RouterStructures::ChannelMapWord(mapper.GetChannelMapEntry(slot))) << slot;
        }
    for (UWORD i = 0; i < M::kNumberOfCoefficients; ++i)
        if (coefficientSeen[i]) {
            ASSERT_EQ(coefficients[i], ULONG(mapper.GetCoefficient(i))) << i;
        }
    // The loops above pass over entries without a frame, so this makes sure the coefficient check
    // did not pass for lack of any. Gain 0 is written in rounds 0, 12, 24 and so on.
    EXPECT_TRUE(coefficientSeen[0]) << "the gains written reached the router";
    EXPECT_TRUE(DirtySlots(mapper).empty());
    EXPECT_TRUE(DirtyCoefficients(mapper).empty());
}

} // namespace
