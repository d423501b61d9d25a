// The channel name and colour managers: defaults and parameter numbering for each kind, name
// and colour writes (cut to 8 bytes, passed on unchanged), sync-ups, status blocks with the
// recall filter, the cells across a restart, and short or unterminated messages, which are
// never read past their end.
#include "UnitFirmware/Core/Features/NameColourManager.h"

#include "VNNet/Core/PollLock.h"

#include "tests/UnitFirmware/Core/Audio/Blocks/BlockTestBench.h"

#include <cstring>
#include <string>

namespace NameColourManagerTest {
namespace {

using vntest::cBlockTestBench;
using vntest::cRecordingEventLogger;
using vntest::tBytes;

tBytes NameBytes(const std::string& name)
{
    tBytes bytes(cNameColourManager::kNameCell, 0);
    std::memcpy(bytes.data(), name.data(), std::min<size_t>(name.size(), cNameColourManager::kNameLength));
    return bytes;
}

struct sKind
{
    const char* name;
    UBYTE channels;
    UBYTE colour;
    const char* prefix;
    const char* first;
    const char* last;
};

void PrintTo(const sKind& kind, std::ostream* os)
{
    *os << kind.name;
}

const sKind kInputs{cNameColourManager::kInputManagerName, 64, 2, "Input ", "Input 1", "Input 64"};
const sKind kZones{cNameColourManager::kZoneManagerName, 64, 4, "Zone ", "Zone 1", "Zone 64"};
const sKind kGroups{cNameColourManager::kGroupManagerName, 32, 1, "Group ", "Group 1", "Group 32"};

class NameColourBench : public cBlockTestBench
{
protected:
    void TearDown() override { mManager.reset(); }

    cNameColourManager& Make(const sKind& kind)
    {
        mManager = MakeNetObject<cNameColourManager>(kind.name, kind.channels, kind.colour, kind.prefix, *mStore, 1);
        Deliver();
        return *mManager;
    }
    /// The status block the manager replies with.
    tBytes Status()
    {
        const size_t before = Values(mEditor, M_REPLY_OK).size();
        Send(*mManager, M_ALL_GET_CURRENT_STORE, {}, mEditor);
        const std::vector<tBytes> replies = Values(mEditor, M_REPLY_OK);
        return replies.size() > before ? replies.back() : tBytes();
    }

    cRecordingEventLogger mLog;
    tNetObjectPtr<cNameColourManager> mManager;
};

class NameColourKinds : public NameColourBench, public ::testing::WithParamInterface<sKind>
{
};

TEST_P(NameColourKinds, FreshStorageGivesTheDefaultsAndTheirStatus)
{
    const sKind& kind = GetParam();
    cNameColourManager& manager = Make(kind);
    EXPECT_EQ(manager.GetNumberOfParameters(), 2 * kind.channels);
    EXPECT_EQ(manager.GetFirstColourParameter(), PARAMETER_BASE + kind.channels);
    EXPECT_STREQ(manager.GetChannelName(0), kind.first);
    EXPECT_STREQ(manager.GetChannelName(UBYTE(kind.channels - 1)), kind.last);
    EXPECT_EQ(manager.GetChannelName(kind.channels), nullptr);
    EXPECT_EQ(manager.GetChannelColour(kind.channels), nullptr);

    const tBytes status = Status();
    ASSERT_EQ(status.size(), size_t(1 + 10 * kind.channels));
    EXPECT_EQ(status[0], 1);
    for (int channel = 0; channel < kind.channels; ++channel) {
        const std::string name = std::string(kind.prefix) + std::to_string(channel + 1);
        EXPECT_EQ(tBytes(status.begin() + 1 + 9 * channel, status.begin() + 10 + 9 * channel), NameBytes(name))
            << channel;
        EXPECT_EQ(status[size_t(1 + 9 * kind.channels + channel)], kind.colour) << channel;
    }

    // Sync-ups: a name as its 9-byte cell, a colour as one byte; anything else is no parameter.
    manager.UpdateNewObject(0, mEditor.GetHandle(), 0x5000, UWORD(PARAMETER_BASE + kind.channels - 1));
    manager.UpdateNewObject(0, mEditor.GetHandle(), 0x5001, UWORD(PARAMETER_BASE + kind.channels));
    manager.UpdateNewObject(0, mEditor.GetHandle(), 0x5002, UWORD(PARAMETER_BASE + 2 * kind.channels));
    Deliver();
    EXPECT_EQ(Values(mEditor, 0x5000), (std::vector<tBytes>{NameBytes(kind.last)}));
    EXPECT_EQ(Values(mEditor, 0x5001), (std::vector<tBytes>{{kind.colour}}));
    EXPECT_TRUE(Values(mEditor, 0x5002).empty());
    EXPECT_TRUE(mLog.Contains("Method undefined at this level"));
}

INSTANTIATE_TEST_SUITE_P(Kinds, NameColourKinds, ::testing::Values(kInputs, kZones, kGroups));

// A name longer than 8 bytes is kept cut to 8, and the message goes on to the other subscribers
// as it came, whether or not it changed anything; the name bytes stay what was sent (Latin-1).
TEST_F(NameColourBench, WritesAreCutKeptAndPassedOnUnchanged)
{
    cNameColourManager& manager = Make(kGroups);
    const UWORD name4 = PARAMETER_BASE + 4;
    const UWORD colour4 = PARAMETER_BASE + 32 + 4;
    Subscribe(manager, mEditor, name4);
    Subscribe(manager, mEditor, colour4);
    const tBytes longName{'L', 'o', 'u', 'n', 'g', 'e', ' ', 0xC9, 'a', 's', 't', '2', 0};
    Send(manager, name4, longName, mOther);
    EXPECT_EQ(std::string(manager.GetChannelName(4)), std::string("Lounge \xC9"));
    Send(manager, name4, longName, mOther);
    Send(manager, colour4, {9}, mOther);
    EXPECT_EQ(*manager.GetChannelColour(4), 9);
    EXPECT_EQ(Values(mEditor, name4), (std::vector<tBytes>{longName, longName}));
    EXPECT_EQ(Values(mEditor, colour4), (std::vector<tBytes>{{9}}));
    EXPECT_TRUE(Values(mOther, name4).empty()) << "never back to the sender";

    // The service calls: only a difference is stored and informed, as a 9-byte name.
    manager.SetChannelName(4, "Lounge \xC9zzz");
    manager.SetChannelColour(4, 9);
    Deliver();
    EXPECT_EQ(Values(mEditor, name4).size(), 2u);
    manager.SetChannelName(4, "Bar");
    manager.SetChannelColour(4, 3);
    Deliver();
    EXPECT_EQ(Values(mEditor, name4).back(), NameBytes("Bar"));
    EXPECT_EQ(Values(mEditor, colour4).back(), tBytes{3});
    // Store without informing, then inform on request.
    manager.StoreChannelName(4, "Quiet");
    Deliver();
    EXPECT_EQ(Values(mEditor, name4).size(), 3u);
    manager.InformOtherObjectsOfNewName(4);
    Deliver();
    EXPECT_EQ(Values(mEditor, name4).back(), NameBytes("Quiet"));
}

// Method 10 changes every channel; method 14 (a recall) leaves a channel whose recall filter is
// set; a block equal to what is stored sends nothing.
TEST_F(NameColourBench, StatusBlocksAndTheRecallFilter)
{
    cNameColourManager& manager = Make(kInputs);
    for (UWORD method = PARAMETER_BASE; method < PARAMETER_BASE + 128; ++method)
        Subscribe(manager, mEditor, method);
    const tBytes fresh = Status();
    Send(manager, M_ALL_SET_CURRENT_STORE, fresh, mEditor);
    EXPECT_TRUE(Values(mEditor, PARAMETER_BASE).empty());
    EXPECT_EQ(Methods(mEditor).size(), 1u) << "only the status reply";

    tBytes scene = fresh;
    for (int channel : {2, 5}) {
        const tBytes name = NameBytes("Scene" + std::to_string(channel));
        std::copy(name.begin(), name.end(), scene.begin() + 1 + 9 * channel);
        scene[size_t(1 + 9 * 64 + channel)] = 7;
    }
    manager.SetChannelRecallFilter(5, true);
    manager.SetChannelRecallFilter(200, true); // beyond the channels: ignored
    Send(manager, M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED, scene, mEditor);
    EXPECT_STREQ(manager.GetChannelName(2), "Scene2");
    EXPECT_EQ(*manager.GetChannelColour(2), 7);
    EXPECT_STREQ(manager.GetChannelName(5), "Input 6");
    EXPECT_EQ(*manager.GetChannelColour(5), 2);
    // Names first, then colours, each in channel order.
    const std::vector<UWORD> methods = Methods(mEditor);
    ASSERT_GE(methods.size(), 2u);
    EXPECT_EQ(std::vector<UWORD>(methods.end() - 2, methods.end()),
              (std::vector<UWORD>{PARAMETER_BASE + 2, PARAMETER_BASE + 64 + 2}));

    Send(manager, M_ALL_SET_CURRENT_STORE, scene, mEditor);
    EXPECT_STREQ(manager.GetChannelName(5), "Scene5");
    EXPECT_EQ(*manager.GetChannelColour(5), 7);
    EXPECT_EQ(Values(mEditor, PARAMETER_BASE + 2).size(), 1u);
}

// What a peer sends is read only as far as it goes: a short block is refused whole, a name
// without its zero ends at the message's end, an empty write is refused.
TEST_F(NameColourBench, ShortAndUnterminatedMessagesAreNeverReadPast)
{
    cNameColourManager& manager = Make(kZones);
    Subscribe(manager, mEditor, PARAMETER_BASE + 1);
    const tBytes fresh = Status();

    tBytes renamed = fresh;
    renamed[1] = 'X';
    tBytes cut(renamed.begin(), renamed.end() - 1);
    Send(manager, M_ALL_SET_CURRENT_STORE, cut, mEditor);
    Send(manager, M_ALL_SET_CURRENT_STORE, {}, mEditor);
    EXPECT_STREQ(manager.GetChannelName(0), "Zone 1");
    EXPECT_TRUE(mLog.Contains("Short status block rejected"));

    tBytes version = renamed;
    version[0] = 3;
    Send(manager, M_ALL_SET_CURRENT_STORE, version, mEditor);
    EXPECT_TRUE(mLog.Contains("Bad version number in NameColourManager message, Version = 3"));
    EXPECT_STREQ(manager.GetChannelName(0), "Zone 1");

    // An unterminated name of 3 bytes: exactly those 3, nothing from beyond the message.
    Send(manager, PARAMETER_BASE + 1, {'A', 'B', 'C'}, mOther);
    EXPECT_STREQ(manager.GetChannelName(1), "ABC");
    Send(manager, PARAMETER_BASE + 1, {}, mOther);
    Send(manager, PARAMETER_BASE + 64 + 1, {}, mOther);
    EXPECT_STREQ(manager.GetChannelName(1), "ABC");
    EXPECT_EQ(*manager.GetChannelColour(1), 4);
    EXPECT_EQ(Values(mEditor, PARAMETER_BASE + 1).size(), 1u) << "a refused write is not passed on";

    // A status whose name cells have no zero: each name is its 8 bytes.
    tBytes full = fresh;
    for (int i = 0; i < 9; ++i)
        full[size_t(1 + 9 * 3 + i)] = UBYTE('a' + i);
    Send(manager, M_ALL_SET_CURRENT_STORE, full, mEditor);
    EXPECT_STREQ(manager.GetChannelName(3), "abcdefgh");
}

TEST_F(NameColourBench, NamesAndColoursSurviveARestart)
{
    cNameColourManager& manager = Make(kGroups);
    Send(manager, PARAMETER_BASE + 31, {'S', 't', 'a', 'g', 'e', 0}, mEditor);
    Send(manager, PARAMETER_BASE + 32, {12}, mEditor);
    mManager.reset();
    CloseStore();
    // Start sentinel, 32 name cells of 9 bytes, 32 colours, end sentinel.
    const tBytes file = FileBytes(0, 2 + 9 * 32 + 32 + 2);
    EXPECT_EQ(tBytes(file.begin(), file.begin() + 2), (tBytes{0xD6, 0xC1}));
    EXPECT_EQ(tBytes(file.begin() + 2 + 9 * 31, file.begin() + 2 + 9 * 32), NameBytes("Stage"));
    EXPECT_EQ(file[2 + 9 * 32], 12);
    EXPECT_EQ(tBytes(file.end() - 2, file.end()), (tBytes{0xC1, 0xD3}));

    OpenStore();
    cNameColourManager& again = Make(kGroups);
    EXPECT_STREQ(again.GetChannelName(31), "Stage");
    EXPECT_STREQ(again.GetChannelName(30), "Group 31");
    EXPECT_EQ(*again.GetChannelColour(0), 12);
    EXPECT_EQ(*again.GetChannelColour(1), 1);
    again.Reset(5, "Bus", 10);
    EXPECT_STREQ(again.GetChannelName(31), "Bus41");
    EXPECT_EQ(*again.GetChannelColour(31), 5);
}

} // namespace

} // namespace NameColourManagerTest
