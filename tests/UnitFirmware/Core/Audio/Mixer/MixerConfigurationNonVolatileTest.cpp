/*
 * Runs a unit's mixer configuration on a temporary storage file and checks what is stored, what
 * the root is told and what subscribers hear. Writes normally travel as messages from an editor
 * object: method 4096 carries the zone layout, method 4097 the stereo input pairs. A new zone
 * count or new ways wait until the root reports the settings as stored, unless the last byte of
 * the write asks for immediate use. The recording root closes that loop by calling back into the
 * configuration. File contents are read after the storage object has gone, because that is when
 * they are written.
 */
#include "UnitFirmware/Core/Audio/Mixer/MixerConfigurationNonVolatile.h"

#include "Common/MixerConfiguration/MixerConfigurationDiscovery.h"
#include "Common/Qt/NonVolatileStorageManager.h"
#include "UnitFirmware/Core/Audio/Mixer/MixerConfigurationRootInterface.h"
#include "VNNet/Core/SyscallSend.h"
#include "VNNet/Core/VNNetMessage.h"

#include "tests/support/FrameworkSupport.h"
#include "tests/support/TestSupport.h"

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using vntest::cFrameworkScope;
using vntest::cRecordingNetObject;
using vntest::cTraceCapture;
using vntest::sSeenMessage;

/// The unit root as the configuration sees it: records each call; when told that the settings
/// are stored it applies the waiting change, as the root does after telling its objects.
class cRecordingRoot : public cMixerConfigurationRootInterface
{
public:
    void MixerConfigAboutToChange() override { mCalls.push_back("about to change"); }
    // Both routes to a new layout pass through here. For an immediate write the configuration
    // makes this call itself; for a waiting one the test makes it, standing in for a finished
    // store. Forwarding the call is what makes the configuration apply the layout, which then
    // shows up as a "changed" entry after the "stored" one.
    void CurrentSettingsStored(bool immediate) override
    {
        mCalls.push_back(immediate ? "stored immediate" : "stored");
        if (mConfiguration)
            mConfiguration->CurrentSettingsStored(immediate);
    }
    void MixerConfigChanged(bool immediate) override
    {
        mCalls.push_back(immediate ? "changed immediate" : "changed, restore");
    }
    void InputStereoChanged(UBYTE pair) override { mCalls.push_back("input pair " + std::to_string(pair)); }
    void ZoneStereoChanged(UBYTE pair) override { mCalls.push_back("zone pair " + std::to_string(pair)); }
    void StereosChanged() override { mCalls.push_back("stereos"); }

    // Not owned. While it is null, calls are recorded but not forwarded, so a waiting layout would
    // stay waiting. It has to be cleared before the configuration it points to is destroyed.
    cMixerConfigurationNonVolatile* mConfiguration = nullptr;
    std::vector<std::string> mCalls;
};

struct sUnitSize
{
    const char* label;
    UBYTE inputs;
    UBYTE mixes;
    // Zone count on a new or reset file. The mixes above it are the room for ways: 64 - 52 = 12
    // and 32 - 26 = 6, but 16 - 16 = 0, so a 16-channel test must lower the zone count before it
    // can use ways.
    UBYTE defaultZones;
};

const sUnitSize k64{"64 channels", 64, 64, 52};
const sUnitSize k32{"32 channels", 32, 32, 26};
const sUnitSize k16{"16 channels", 16, 16, 16};

// Far more than the largest layout needs (133 bytes for 64 channels), so the unit-size tests can
// also check that the rest of the file stays zero.
constexpr qint64 kStorageSize = 4096;

/// A unit's configuration on a temporary non-volatile file, with its recording root, a writer
/// (the editor) and another subscriber of both parameters.
class UnitConfiguration : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(mDir.isValid()); }
    void TearDown() override { Stop(); }

    // Calling this again after Stop() reopens the same path, which is how the tests model a
    // restart. The recorded root calls are kept across it, so a test that wants a fresh list
    // clears them itself.
    void Start(const sUnitSize& size)
    {
        mSize = size;
        // Unaligned cells, so that the file shows the layout byte for byte.
        mStorage = std::make_unique<cNonVolatileStorageManager>(mPath, kStorageSize, false, false);
        mConfiguration = std::make_unique<cMixerConfigurationNonVolatile>(*mStorage, &mRoot, size.inputs, size.mixes,
                                                                          size.defaultZones);
        // Set after construction, so a call made while the configuration is being built would be
        // recorded but not forwarded.
        mRoot.mConfiguration = mConfiguration.get();
        // Both objects subscribe to both parameters without asking for the current value (the
        // sixth argument is 0), so their counts start at zero and a later message stems from a
        // write.
        for (UWORD method : {UWORD(4096), UWORD(4097)}) {
            mConfiguration->AddObjectToInformList(0, mEditor.GetHandle(), method, method, 0, 0, false);
            mConfiguration->AddObjectToInformList(0, mOther.GetHandle(), method, method, 0, 0, false);
        }
    }

    /// The unit stops: the object goes, then the storage, which writes the file.
    void Stop()
    {
        // The root's raw pointer goes first, so it can't outlive the object. A second Stop(), as
        // TearDown() makes after a test has already stopped the unit, finds empty pointers and
        // does nothing.
        mRoot.mConfiguration = nullptr;
        mConfiguration.reset();
        mStorage.reset();
    }

    // Call Stop() first, or the file may not hold the latest values yet. A file that can't be
    // opened gives an empty array, which then fails the comparison in the caller.
    QByteArray File() const
    {
        QFile file(mPath);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Use it between Stop() and Start(), so that the storage neither overwrites the patch nor
    // misses it. A failed ASSERT leaves this helper but not the calling test.
    void PatchFile(int offset, const std::vector<UBYTE>& bytes)
    {
        QFile file(mPath);
        // ReadWrite keeps the existing contents; WriteOnly alone would truncate the file and lose
        // the cells around the patch.
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.seek(offset));
        ASSERT_EQ(file.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size())), qint64(bytes.size()));
    }

    /// A zone layout write: ways and pair bytes by index, everything else 0.
    std::vector<UBYTE> Layout(UBYTE zones, const std::map<int, UBYTE>& ways, const std::map<int, UBYTE>& pairs,
                              UBYTE flag) const
    {
        // Zone count, one way byte per mix, one byte per zone pair, then the flag: 32 + 16 + 2 =
        // 50 bytes for 32 mixes. The ways come before the pairs here, while the stored file has
        // the pairs before the ways. With 64 mixes, pair 10 is byte 1 + 64 + 10 = 75 of the
        // payload but byte 35 + 10 = 45 of the file.
        std::vector<UBYTE> payload(size_t(mSize.mixes + mSize.mixes / 2 + 2), 0);
        payload[0] = zones;
        for (const auto& way : ways)
            payload[size_t(1 + way.first)] = way.second;
        for (const auto& pair : pairs)
            payload[size_t(1 + mSize.mixes + pair.first)] = pair.second;
        // 1 asks for the layout at once; 0 lets a changed zone count or changed ways wait for the
        // store.
        payload.back() = flag;
        return payload;
    }

    void Write(UWORD method, const std::vector<UBYTE>& payload)
    {
        cVNNetMessage message;
        message.SetConnectionId(0);
        message.SetDestination(mConfiguration->GetHandle());
        // The source decides who hears the result: an input pair write is passed on to the other
        // subscribers but not to this one, while a zone layout result reaches the writer too.
        message.SetSource(mEditor.GetHandle());
        message.SetMethod(method);
        vntest::AppendPayload(message, payload);
        SyscallSendMessage(message);
        // Delivers the write and the messages it causes, so callers can check the outcome as soon
        // as this returns.
        cFrameworkScope::PollAll();
    }

    /// The flag bytes of the zone layouts a subscriber received after the first `skip` ones,
    /// each checked against the live configuration's own layout.
    std::vector<int> InformFlags(const cRecordingNetObject& subscriber, int skip = 0) const
    {
        std::vector<int> flags;
        for (const sSeenMessage& seen : subscriber.Received()) {
            // The short circuit keeps other methods from using up the skip count. With skip = 1
            // the first layout tests 1 > 0 and is passed over, the second tests 0 > 0 and is kept.
            if (seen.method != 4096 || skip-- > 0)
                continue;
            cVNNetMessage expected;
            // The expected bytes come from the configuration as it is now, not as it was when the
            // message was sent. Older layouts must therefore be skipped, or they fail here. The
            // flag is copied from the received message, so this comparison doesn't check it; the
            // caller compares the returned flags.
            mConfiguration->WriteZoneLayout(expected, seen.payload.back() != 0);
            EXPECT_EQ(seen.payload,
                      std::vector<UBYTE>(expected.GetDataBuffer(), expected.GetDataBuffer() + expected.GetLength()));
            flags.push_back(seen.payload.back());
        }
        return flags;
    }

    std::vector<int> StereoZonePairs() const
    {
        std::vector<int> pairs;
        for (int pair = 0; pair < mConfiguration->GetNumberOfZonePairs(); ++pair)
            if (mConfiguration->IsZoneStereoPair(pair))
                pairs.push_back(pair);
        return pairs;
    }

    // Mixes with 0 ways are left out, so comparing the whole map also catches a way that turned up
    // on an unexpected mix.
    std::map<int, int> Ways() const
    {
        std::map<int, int> ways;
        for (int mix = 0; mix < mConfiguration->GetNumberOfMixes(); ++mix)
            if (mConfiguration->GetXOverWays(mix) != 0)
                ways[mix] = mConfiguration->GetXOverWays(mix);
        return ways;
    }

    // The order of these members matters. The path is built from the folder, the framework exists
    // before the net objects, and destruction runs backwards: the configuration goes before its
    // storage, and the storage before the folder its file lies in.
    QTemporaryDir mDir;
    QString mPath = mDir.path() + QStringLiteral("/NonVolatileRamFile");
    cFrameworkScope mFramework{true};
    cRecordingRoot mRoot;
    cRecordingNetObject mEditor{"Editor", 2};
    cRecordingNetObject mOther{"Other Client", 2};
    sUnitSize mSize = k32;
    std::unique_ptr<cNonVolatileStorageManager> mStorage;
    std::unique_ptr<cMixerConfigurationNonVolatile> mConfiguration;
};

// ---------------------------------------------------------------------------------------------
// The stored layout of each unit size: start sentinel, zones, input pairs, zone pairs, ways,
// end sentinel, in that order, written with the defaults on a new file.

class StoredLayout : public UnitConfiguration, public ::testing::WithParamInterface<sUnitSize>
{
};

TEST_P(StoredLayout, NewFileGetsTheDefaultsBetweenTheSentinels)
{
    const sUnitSize& size = GetParam();
    Start(size);
    EXPECT_TRUE(mConfiguration->IsKeptInStorage());
    EXPECT_STREQ(mConfiguration->GetName(), "Mixer Configuration");
    EXPECT_EQ(mConfiguration->GetNumberOfParameters(), 2);
    EXPECT_EQ(mConfiguration->GetNumberOfInputs(), size.inputs);
    EXPECT_EQ(mConfiguration->GetNumberOfMixes(), size.mixes);
    EXPECT_EQ(mConfiguration->GetNumberOfZones(), size.defaultZones);
    EXPECT_TRUE(StereoZonePairs().empty());
    EXPECT_TRUE(Ways().empty());
    // For 64 channels 2 + 1 + 32 + 32 + 64 + 2 = 133 bytes, for 32 channels 69 and for 16 channels
    // 37. Unaligned cells make the allocated size equal this plain sum.
    const int cells = 2 + 1 + size.inputs / 2 + size.mixes / 2 + size.mixes + 2;
    EXPECT_EQ(mStorage->AllocatedBytes(), cells);
    Stop();

    // The whole file is expected, not just the cells: the pair and way tables must be zero, and so
    // must everything after the end sentinel.
    QByteArray expected(int(kStorageSize), '\0');
    // Sentinels are stored low byte first: 7953 is 0x1F11, so the file starts with 0x11, 0x1F.
    expected[0] = char(7953 & 0xFF);
    expected[1] = char(7953 >> 8);
    expected[2] = char(size.defaultZones);
    expected[cells - 2] = char(30382 & 0xFF);
    expected[cells - 1] = char(30382 >> 8);
    EXPECT_EQ(File().toHex().toStdString(), expected.toHex().toStdString());
}

INSTANTIATE_TEST_SUITE_P(UnitSizes, StoredLayout, ::testing::Values(k64, k32, k16),
                         [](const ::testing::TestParamInfo<sUnitSize>& info) {
                             // The test name is built from the input count because the labels
                             // contain spaces, which GoogleTest does not accept in a test name.
                             return "Inputs" + std::to_string(info.param.inputs);
                         });

TEST_F(UnitConfiguration, SurvivesARestart)
{
    Start(k64);
    // The flag of 1 applies the layout within this call. With 0 it would still be waiting at
    // Stop(), and the default zone count would be in the file.
    Write(4096, Layout(40, {{0, 2}, {4, 3}}, {{2, 1}, {10, 1}}, 1));
    Write(4097, std::vector<UBYTE>(32, 0));
    std::vector<UBYTE> inputs(32, 0);
    // Pair 31 is the last of the 32 input pairs, so the end of that table is covered, right before
    // the zone pairs begin.
    inputs[5] = 1;
    inputs[31] = 1;
    Write(4097, inputs);
    ASSERT_EQ(mConfiguration->GetNumberOfZones(), 40);
    Stop();

    // Each table at its place: zones at 2, input pairs from 3, zone pairs from 35, ways from 67.
    const QByteArray file = File();
    struct sByte
    {
        int offset;
        int value;
    };
    // Each table starts where the one before it ends: 3 + 32 = 35, then 35 + 32 = 67. The zero
    // expected at 67 + 5 shows that the 3 ways of mix 4 did not spill into its neighbour.
    for (const sByte& byte : {sByte{2, 40}, sByte{3 + 5, 1}, sByte{3 + 31, 1}, sByte{35 + 2, 1}, sByte{35 + 10, 1},
                              sByte{67 + 0, 2}, sByte{67 + 4, 3}, sByte{67 + 5, 0}})
        EXPECT_EQ(UBYTE(file[byte.offset]), byte.value) << "offset " << byte.offset;

    // Drops the calls from the first run, so that the check at the end sees just those made while
    // rebuilding from the file.
    mRoot.mCalls.clear();
    Start(k64);
    EXPECT_EQ(mConfiguration->GetNumberOfZones(), 40);
    EXPECT_EQ(StereoZonePairs(), (std::vector<int>{2, 10}));
    EXPECT_EQ(Ways(), (std::map<int, int>{{0, 2}, {4, 3}}));
    EXPECT_TRUE(mConfiguration->IsInputStereoPair(5));
    EXPECT_TRUE(mConfiguration->IsInputStereoPair(31));
    EXPECT_FALSE(mConfiguration->IsInputStereoPair(4));
    EXPECT_TRUE(mRoot.mCalls.empty()) << "building tells the root nothing";
}

struct sCorruptionCase
{
    const char* label;
    int offset; // in the 32-channel layout; negative counts from the end sentinel's end
    std::vector<UBYTE> bytes;
};

class CorruptStorage : public UnitConfiguration, public ::testing::WithParamInterface<sCorruptionCase>
{
};

TEST_P(CorruptStorage, ResetsToTheDefaults)
{
    const sCorruptionCase& c = GetParam();
    Start(k32);
    // Every table gets a value that differs from its default, so a partial reset can't pass for a
    // full one.
    Write(4096, Layout(20, {{3, 1}}, {{1, 1}}, 1));
    Write(4097, std::vector<UBYTE>(16, 1));
    ASSERT_EQ(mConfiguration->GetNumberOfZones(), 20);
    Stop();

    const int cells = 2 + 1 + 16 + 16 + 32 + 2;
    // The 32-channel layout has 69 cells, so offset -1 is byte 68, the high byte of the end
    // sentinel.
    PatchFile(c.offset >= 0 ? c.offset : cells + c.offset, c.bytes);
    Start(k32);
    EXPECT_EQ(mConfiguration->GetNumberOfZones(), 26) << c.label;
    EXPECT_TRUE(StereoZonePairs().empty()) << c.label;
    EXPECT_TRUE(Ways().empty()) << c.label;
    for (int pair = 0; pair < 16; ++pair)
        EXPECT_FALSE(mConfiguration->IsInputStereoPair(pair)) << c.label << " pair " << pair;
    // Stopping writes the repaired cells to the file, which is read next.
    Stop();
    // The sentinels are right again afterwards.
    const QByteArray file = File();
    EXPECT_EQ(UBYTE(file[0]) | UBYTE(file[1]) << 8, 7953) << c.label;
    EXPECT_EQ(UBYTE(file[cells - 2]) | UBYTE(file[cells - 1]) << 8, 30382) << c.label;
}

// One damaged byte is enough: 0x12 at offset 0 turns the start sentinel from 7953 into 7954. The
// last two cases leave both sentinels intact, so the values themselves must be checked: three
// mixes with 9 ways make 27 where the 20 stored zones leave 12 mixes, and 33 zones exceed 32
// mixes.
INSTANTIATE_TEST_SUITE_P(Damage, CorruptStorage,
                         ::testing::Values(sCorruptionCase{"start sentinel", 0, {0x12}},
                                           sCorruptionCase{"end sentinel", -1, {0x00}},
                                           sCorruptionCase{"both sentinels zeroed", 0, {0, 0}},
                                           // Right sentinels, but ways that cannot fit above the zones.
                                           sCorruptionCase{"invalid layout", 2 + 1 + 16 + 16, {9, 9, 9}},
                                           sCorruptionCase{"more zones than mixes", 2, {33}}));

TEST_F(UnitConfiguration, WithoutRoomInTheStorageItWorksInMemory)
{
    // 16 bytes can't hold the 69 this layout needs. The storage is made directly instead of
    // through Start(), so the fixture's own configuration stays empty and a local one is tested.
    mStorage = std::make_unique<cNonVolatileStorageManager>(mPath, 16, false, false);
    // Capturing starts before construction, because the message about memory comes from there.
    cTraceCapture trace;
    cMixerConfigurationNonVolatile configuration(*mStorage, &mRoot, 32, 32, 26);
    const QString output = trace.Stop();
    EXPECT_FALSE(configuration.IsKeptInStorage());
    EXPECT_TRUE(output.contains("kept in memory only")) << output.toStdString();
    EXPECT_EQ(configuration.GetNumberOfZones(), 26);
    mRoot.mConfiguration = &configuration;
    cVNNetMessage write;
    write.SetMethod(4096);
    for (UBYTE byte : std::vector<UBYTE>(32 + 16 + 1, 0))
        write.AppendDataBufferUBYTE(byte);
    write.AppendDataBufferUBYTE(1);
    // The value comes first and the index second: this sets byte 0, the zone count, to 10. The
    // bytes appended before are 49 zeros and the flag 1, which makes the full 50.
    write.SetDataBufferUBYTE(10, 0);
    EXPECT_TRUE(configuration.SetNumberOfZonesZoneStereoPairsAndXOverWays(write));
    EXPECT_EQ(configuration.GetNumberOfZones(), 10);
    // The local configuration is destroyed at the end of this test, before the root, so the root
    // must let go of it here.
    mRoot.mConfiguration = nullptr;
}

// ---------------------------------------------------------------------------------------------
// Writes of the zone layout, on a 32-channel unit that starts with 26 mono zones and no ways.

struct sWriteCase
{
    const char* label;
    std::vector<UBYTE> setup;   // applied first (immediate), when given
    std::vector<UBYTE> payload; // the write
    // When false, a layout that needs to wait would remain unapplied; the cases that use false are
    // immediate, change at most zone pairs, or are refused.
    bool storeCompletes;        // the root finishes storing the settings afterwards
    std::vector<std::string> rootCalls;
    // The flag sent to subscribers is not simply the one written. It is 1 whenever a layout went
    // through the apply step, even after a write with flag 0, and 0 when pairs changed in place or
    // the old layout is sent back. An empty list means that nothing was sent, as for a write that
    // is too short.
    std::vector<int> informFlags;
    int zones;
    std::vector<int> stereoZonePairs;
    std::map<int, int> ways;
    const char* report; // part of the expected report, or null
};

// Same format as the fixture's Layout(), but usable in the case tables, which are built without a
// fixture object. Zone pairs start at byte 1 + 32 = 33.
std::vector<UBYTE> Layout32(UBYTE zones, const std::map<int, UBYTE>& ways, const std::map<int, UBYTE>& pairs,
                            UBYTE flag)
{
    std::vector<UBYTE> payload(32 + 16 + 2, 0);
    payload[0] = zones;
    for (const auto& way : ways)
        payload[size_t(1 + way.first)] = way.second;
    for (const auto& pair : pairs)
        payload[size_t(33 + pair.first)] = pair.second;
    payload.back() = flag;
    return payload;
}

// Drops the flag byte, leaving 49 of the 50 bytes. The payload must not be empty.
std::vector<UBYTE> WithoutLastByte(std::vector<UBYTE> payload)
{
    payload.pop_back();
    return payload;
}

// The first entry comes from the write, the second from the test reporting the store as finished,
// the third from the layout then being applied.
const std::vector<std::string> kWaited = {"about to change", "stored", "changed, restore"};
const std::vector<std::string> kImmediate = {"stored immediate", "changed immediate"};

class ZoneLayoutWrite : public UnitConfiguration, public ::testing::WithParamInterface<sWriteCase>
{
};

TEST_P(ZoneLayoutWrite, FollowsTheWriteFlow)
{
    const sWriteCase& c = GetParam();
    Start(k32);
    // A setup layout has to carry flag 1, since nothing completes a store at this point.
    if (!c.setup.empty())
        Write(4096, c.setup);
    mRoot.mCalls.clear();
    // Counts taken after the setup tell InformFlags() how many earlier layouts to skip; those no
    // longer match the live configuration.
    const int editorBefore = mEditor.CountReceived(4096);
    const int otherBefore = mOther.CountReceived(4096);

    cTraceCapture trace;
    Write(4096, c.payload);
    // Called directly and not as a message, so the informs it queues need the poll that follows.
    if (c.storeCompletes)
        mRoot.CurrentSettingsStored(false);
    cFrameworkScope::PollAll();
    const QString output = trace.Stop();

    EXPECT_EQ(mRoot.mCalls, c.rootCalls) << c.label;
    EXPECT_EQ(InformFlags(mOther, otherBefore), c.informFlags) << c.label;
    EXPECT_EQ(InformFlags(mEditor, editorBefore), c.informFlags) << c.label << ": the writer hears the result too";
    EXPECT_EQ(mConfiguration->GetNumberOfZones(), c.zones) << c.label;
    EXPECT_EQ(StereoZonePairs(), c.stereoZonePairs) << c.label;
    EXPECT_EQ(Ways(), c.ways) << c.label;
    // Holds for the rejected layouts too: they end in the old layout or in all mixes as mono
    // zones, both of which are valid.
    EXPECT_TRUE(mConfiguration->IsConfigValid()) << c.label;
    if (c.report) {
        EXPECT_TRUE(output.contains(c.report)) << c.label << ": " << output.toStdString();
    } else {
        EXPECT_FALSE(output.contains("ERROR")) << c.label << ": " << output.toStdString();
    }
}

// With 26 zones on 32 mixes there is room for 6 ways. Ways of 2 and 1 fit and wait for the store;
// 7 do not, so the unit falls back to 32 mono zones and drops the pairs. A write with flag 0 and
// the same zones and ways changes pairs in place, reporting each changed pair and then "stereos"
// once. With flag 1 even an identical layout takes the immediate route.
INSTANTIATE_TEST_SUITE_P(
    Writes, ZoneLayoutWrite,
    ::testing::Values(sWriteCase{"nothing differs", {}, Layout32(26, {}, {}, 0), false, {}, {0}, 26, {}, {}, nullptr},
                      sWriteCase{"a zone pair only",
                                 {},
                                 Layout32(26, {}, {{2, 1}}, 0),
                                 false,
                                 {"zone pair 2", "stereos"},
                                 {0},
                                 26,
                                 {2},
                                 {},
                                 nullptr},
                      sWriteCase{"two zone pairs",
                                 {},
                                 Layout32(26, {}, {{0, 1}, {5, 1}}, 0),
                                 false,
                                 {"zone pair 0", "zone pair 5", "stereos"},
                                 {0},
                                 26,
                                 {0, 5},
                                 {},
                                 nullptr},
                      sWriteCase{"a pair taken apart",
                                 Layout32(26, {}, {{3, 1}}, 1),
                                 Layout32(26, {}, {}, 0),
                                 false,
                                 {"zone pair 3", "stereos"},
                                 {0},
                                 26,
                                 {},
                                 {},
                                 nullptr},
                      sWriteCase{"a stereo byte of 2 counts as set",
                                 {},
                                 Layout32(26, {}, {{4, 2}}, 0),
                                 false,
                                 {"zone pair 4", "stereos"},
                                 {0},
                                 26,
                                 {4},
                                 {},
                                 "Bad conversion to boolean for UBYTE with value 0x2"},
                      sWriteCase{"a new zone count waits for the store",
                                 {},
                                 Layout32(20, {}, {}, 0),
                                 true,
                                 kWaited,
                                 {1},
                                 20,
                                 {},
                                 {},
                                 nullptr},
                      sWriteCase{"new ways wait for the store",
                                 {},
                                 Layout32(26, {{0, 2}, {7, 1}}, {}, 0),
                                 true,
                                 kWaited,
                                 {1},
                                 26,
                                 {},
                                 {{0, 2}, {7, 1}},
                                 nullptr},
                      sWriteCase{"pairs travel with a waiting layout",
                                 {},
                                 Layout32(20, {}, {{1, 1}}, 0),
                                 true,
                                 kWaited,
                                 {1},
                                 20,
                                 {1},
                                 {},
                                 nullptr},
                      sWriteCase{"immediate with nothing different",
                                 {},
                                 Layout32(26, {}, {}, 1),
                                 false,
                                 kImmediate,
                                 {1},
                                 26,
                                 {},
                                 {},
                                 nullptr},
                      sWriteCase{"immediate new layout",
                                 {},
                                 Layout32(24, {{1, 1}}, {{3, 1}}, 1),
                                 false,
                                 kImmediate,
                                 {1},
                                 24,
                                 {3},
                                 {{1, 1}},
                                 nullptr},
                      sWriteCase{"ways that do not fit: all mixes mono zones",
                                 Layout32(26, {}, {{2, 1}}, 1),
                                 Layout32(26, {{0, 7}}, {{2, 1}}, 0),
                                 true,
                                 kWaited,
                                 {1},
                                 32,
                                 {},
                                 {},
                                 "Invalid Mixer Config!"},
                      sWriteCase{"more zones than mixes",
                                 {},
                                 Layout32(40, {}, {}, 1),
                                 false,
                                 kImmediate,
                                 {1},
                                 32,
                                 {},
                                 {},
                                 "Invalid Mixer Config!"},
                      // Pairing zone 4 doubles its 4 ways to 8, more than the 6 mixes above 26 zones: the
                      // pairing would leave a layout whose ways lie beyond the mixes, so it is refused and the
                      // unchanged layout is sent back.
                      sWriteCase{"pairing zones whose ways no longer fit",
                                 Layout32(26, {{4, 4}}, {}, 1),
                                 Layout32(26, {{4, 4}}, {{2, 1}}, 0),
                                 false,
                                 {},
                                 {0},
                                 26,
                                 {},
                                 {{4, 4}},
                                 "Invalid Mixer Config!"},
                      // One byte short of the layout: read by index it would run past the payload.
                      sWriteCase{"a write shorter than the layout",
                                 {},
                                 WithoutLastByte(Layout32(20, {}, {}, 1)),
                                 false,
                                 {},
                                 {},
                                 26,
                                 {},
                                 {},
                                 "shorter than its 50 bytes"},
                      sWriteCase{"an empty write", {}, {}, false, {}, {}, 26, {}, {}, "Zone layout of 0 bytes"}));

TEST_F(UnitConfiguration, AWaitingLayoutChangesNothingUntilTheStoreCompletes)
{
    Start(k32);
    // Zone count, ways and a pair all differ from the defaults, so the checks below would notice
    // any part that was applied early.
    Write(4096, Layout32(12, {{0, 3}}, {{0, 1}}, 0));
    EXPECT_EQ(mRoot.mCalls, (std::vector<std::string>{"about to change"}));
    EXPECT_EQ(mConfiguration->GetNumberOfZones(), 26);
    EXPECT_TRUE(Ways().empty());
    EXPECT_TRUE(StereoZonePairs().empty());
    EXPECT_EQ(mOther.CountReceived(4096), 0);

    // A later write replaces what waits.
    Write(4096, Layout32(14, {}, {}, 0));
    // Just one completion for two writes: the second layout replaced the first as a whole, so
    // neither its 12 zones nor its 3 ways appear, and subscribers hear a single result.
    mRoot.CurrentSettingsStored(false);
    EXPECT_EQ(mConfiguration->GetNumberOfZones(), 14);
    EXPECT_TRUE(Ways().empty());
    cFrameworkScope::PollAll();
    EXPECT_EQ(InformFlags(mOther), (std::vector<int>{1}));
}

TEST_F(UnitConfiguration, WithoutARootAWaitingChangeIsAppliedAtOnce)
{
    mStorage = std::make_unique<cNonVolatileStorageManager>(mPath, kStorageSize, false, false);
    // With a null root nobody could report the store as finished, so a write with flag 0 has to
    // take effect within the call instead of waiting.
    cMixerConfigurationNonVolatile configuration(*mStorage, nullptr, 16, 16, 16);
    cVNNetMessage write;
    for (UBYTE byte : std::vector<UBYTE>(16 + 8 + 2, 0))
        write.AppendDataBufferUBYTE(byte);
    write.SetDataBufferUBYTE(8, 0);
    // Byte 1 + 16 + 1 = 18 is zone pair 1, after the zone count and the 16 way bytes.
    write.SetDataBufferUBYTE(1, 1 + 16 + 1);
    EXPECT_TRUE(configuration.SetNumberOfZonesZoneStereoPairsAndXOverWays(write));
    EXPECT_EQ(configuration.GetNumberOfZones(), 8);
    EXPECT_TRUE(configuration.IsZoneStereoPair(1));
}

// ---------------------------------------------------------------------------------------------

struct sInputWriteCase
{
    const char* label;
    std::vector<UBYTE> payload;
    std::vector<std::string> rootCalls;
    std::vector<int> stereoInputPairs;
    // Whether the other subscriber receives the write. This also holds for a write that changes
    // nothing; a write that is too short is not passed on.
    bool passedOn;
    const char* report = nullptr;
};

class InputPairsWrite : public UnitConfiguration, public ::testing::WithParamInterface<sInputWriteCase>
{
};

// One byte per input pair of a 32-channel unit, so the listed pairs must lie in 0 to 15. A value
// other than 1 tests how unusual bytes are read.
std::vector<UBYTE> Inputs16(const std::vector<int>& stereo, UBYTE value = 1)
{
    std::vector<UBYTE> payload(16, 0);
    for (int pair : stereo)
        payload[size_t(pair)] = value;
    return payload;
}

TEST_P(InputPairsWrite, ChangesPairsAndPassesTheWriteOn)
{
    const sInputWriteCase& c = GetParam();
    Start(k32);
    // Starting with pair 3 stereo lets the cases cover clearing a pair as well as setting one.
    Write(4097, Inputs16({3}));
    mRoot.mCalls.clear();
    const int editorBefore = mEditor.CountReceived(4097);
    const int otherBefore = mOther.CountReceived(4097);

    cTraceCapture trace;
    Write(4097, c.payload);
    const QString output = trace.Stop();
    if (c.report) {
        EXPECT_TRUE(output.contains(c.report)) << c.label << ": " << output.toStdString();
    } else {
        EXPECT_FALSE(output.contains("ERROR")) << c.label << ": " << output.toStdString();
    }
    EXPECT_EQ(mRoot.mCalls, c.rootCalls) << c.label;
    std::vector<int> pairs;
    for (int pair = 0; pair < 16; ++pair)
        if (mConfiguration->IsInputStereoPair(pair))
            pairs.push_back(pair);
    EXPECT_EQ(pairs, c.stereoInputPairs) << c.label;
    // To the other subscribers as it came, never back to the writer.
    EXPECT_EQ(mOther.CountReceived(4097) - otherBefore, c.passedOn ? 1 : 0) << c.label;
    EXPECT_EQ(mEditor.CountReceived(4097) - editorBefore, 0) << c.label;
    if (c.passedOn) {
        // The payload goes out exactly as written: a byte of 0x80 is not turned into 1, and a
        // write of 20 bytes keeps its extra 4.
        EXPECT_EQ(mOther.Received().back().payload, c.payload) << c.label;
    }
}

// From pair 3, a write of pairs 0 and 15 changes three pairs, reported in ascending order before
// one "stereos". In the 0x80 case pair 3 is already set, so just pair 7 counts as changed. The
// 15-byte write is refused as a whole, leaving pair 3 as it was.
INSTANTIATE_TEST_SUITE_P(
    Writes, InputPairsWrite,
    ::testing::Values(
        sInputWriteCase{"equal to the stored pairs", Inputs16({3}), {}, {3}, true},
        sInputWriteCase{"one more pair", Inputs16({3, 9}), {"input pair 9", "stereos"}, {3, 9}, true},
        sInputWriteCase{"pairs swapped",
                        Inputs16({0, 15}),
                        {"input pair 0", "input pair 3", "input pair 15", "stereos"},
                        {0, 15},
                        true},
        sInputWriteCase{"any byte but 0 is set",
                        Inputs16({3, 7}, 0x80),
                        {"input pair 7", "stereos"},
                        {3, 7},
                        true,
                        "Bad conversion to boolean for UBYTE with value 0x80"},
        sInputWriteCase{"longer than the pairs", std::vector<UBYTE>(20, 0), {"input pair 3", "stereos"}, {}, true},
        // Short: read by index it would run past the payload; refused and not passed on.
        sInputWriteCase{"one byte short",
                        std::vector<UBYTE>(15, 1),
                        {},
                        {3},
                        false,
                        "Input pairs of 15 bytes for \"Mixer Configuration\" are shorter than their 16 bytes"}));

TEST_F(UnitConfiguration, NewSubscribersGetTheCurrentValues)
{
    Start(k16);
    // Lowering the zones to 10 leaves 6 mixes for ways, which the default of 16 zones would not.
    Write(4096, Layout(10, {{10, 2}}, {{2, 1}}, 1));
    Write(4097, {1, 0, 0, 0, 0, 0, 0, 1});
    cRecordingNetObject late("Late Subscriber", 2);
    // The sixth argument of 1 asks for the current value on subscribing, unlike the subscriptions
    // made in Start().
    mConfiguration->AddObjectToInformList(0, late.GetHandle(), 4096, 4096, 0, 1, false);
    mConfiguration->AddObjectToInformList(0, late.GetHandle(), 4097, 4097, 0, 1, false);
    cFrameworkScope::PollAll();
    std::vector<sSeenMessage> values;
    // Messages with lower method numbers are not parameter values and are left out, so the count
    // and order below cover the two parameters alone.
    for (const sSeenMessage& seen : late.Received())
        if (seen.method >= 4096)
            values.push_back(seen);
    ASSERT_EQ(values.size(), 2u);
    EXPECT_EQ(values[0].method, 4096);
    // 10 zones, zone 1's... none; ways of mix 10 = 2; zone pair 2; flag 0.
    std::vector<UBYTE> layout(16 + 8 + 2, 0);
    // The flag stays 0 although the layout was written with 1: the value sent on subscribing
    // carries the current state, not a copy of the write.
    layout[0] = 10;
    layout[1 + 10] = 2;
    layout[1 + 16 + 2] = 1;
    EXPECT_EQ(values[0].payload, layout);
    EXPECT_EQ(values[1].method, 4097);
    EXPECT_EQ(values[1].payload, (std::vector<UBYTE>{1, 0, 0, 0, 0, 0, 0, 1}));
}

// The unit's object and a networked copy in the same process: the copy links itself, is brought
// up to date at once, and follows every applied change.
TEST_F(UnitConfiguration, ANetworkedCopyFollowsTheUnit)
{
    Start(k32);
    Write(4096, Layout32(22, {{0, 2}}, {{1, 1}}, 1));
    Write(4097, Inputs16({4}));
    // Created after both writes, so it can't have heard them and has to fetch the current values
    // itself.
    cMixerConfigurationDiscovery copy("", "Copy Of Mixer Configuration", 32, 32);
    cFrameworkScope::PollAll();
    EXPECT_EQ(copy.GetNumberOfZones(), 22);
    EXPECT_EQ(copy.GetXOverWays(0), 2);
    EXPECT_TRUE(copy.IsZoneStereoPair(1));
    EXPECT_TRUE(copy.IsInputStereoPair(4));
    EXPECT_FALSE(copy.IsInputStereoPair(5));

    // Flag 0 with a new zone count makes this layout wait; the copy must keep 22 zones until the
    // store is reported as finished.
    Write(4096, Layout32(20, {}, {{1, 1}}, 0));
    EXPECT_EQ(copy.GetNumberOfZones(), 22) << "not before the change is applied";
    mRoot.CurrentSettingsStored(false);
    cFrameworkScope::PollAll();
    EXPECT_EQ(copy.GetNumberOfZones(), 20);
    EXPECT_EQ(copy.GetXOverWays(0), 0);

    Write(4097, Inputs16({4, 5}));
    EXPECT_TRUE(copy.IsInputStereoPair(5));
}

} // namespace
