#include "UnitFirmware/Core/Features/RoomCombiner.h"

#include "Common/MixerConfiguration/MixerConfigurationBase.h"
#include "Common/Qt/NonVolatileStorageManager.h"
#include "VNNet/Core/PollLock.h"
#include "VNNet/Core/SyscallInterface.h"
#include "VNNet/Core/SyscallSend.h"
#include "VNNet/Core/VNNetMessage.h"

#include "tests/support/FrameworkSupport.h"
#include "tests/support/SystemBuilderQueue.h"
#include "tests/support/TestSupport.h"

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vntest;

namespace {

using tBytes = std::vector<UBYTE>;
using C = cRoomCombinerController;

/// Every mixer call and MIDI call, as one line each, in the order made.
class cRecordingRooms : public cRoomZoneCombiningInterface, public cRoomMIDIManagerInterface
{
public:
    void MixerZoneIsCombined(bool combined, UBYTE zone) override { Add("mixer", combined, zone); }
    void MixMixerZoneIsCombined(bool combined, UBYTE zone, UBYTE lead) override
    {
        Add("mix mixer", combined, zone, lead);
    }
    void ExpanderReturnZoneIsCombined(bool combined, UBYTE zone) override { Add("returns", combined, zone); }
    void SendRoomGain(UBYTE room, UWORD gain) override
    {
        mMIDI.push_back("gain " + std::to_string(room) + " " + std::to_string(gain));
    }
    void NewRoomSource(UBYTE room, UBYTE source, UBYTE colour, const char* name) override
    {
        mMIDI.push_back("source " + std::to_string(room) + " " + std::to_string(source) + " " + std::to_string(colour) +
                        " " + name);
    }
    void SendRoomDivider(UBYTE a, UBYTE b, bool closed) override
    {
        mMIDI.push_back("divider " + std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(closed));
    }

    std::vector<std::string> mCalls;
    std::vector<std::string> mMIDI;

private:
    void Add(const char* who, bool combined, int zone, int lead = -1)
    {
        std::string line = std::string(who) + (combined ? " on " : " off ") + std::to_string(zone);
        if (lead >= 0)
            line += " with " + std::to_string(lead);
        mCalls.push_back(line);
    }
};

/// "Room Combiner" over a temporary store, a recording set of mixers and MIDI manager, with an
/// editor that records what it hears. Messages are delivered on the test thread.
class RoomCombiner : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(mDir.isValid());
        mConfiguration.SetNumberOfZones(16);
    }
    void TearDown() override { Destroy(); }

    C& Make()
    {
        if (!mStore)
            mStore = std::make_unique<cNonVolatileStorageManager>(mDir.path() + "/nv", 64 * 1024, false, true);
        cPollLockGuard lock;
        mRooms = MakeNetObject<C>(C::kName, *mStore, mConfiguration, &mRecorder);
        mRooms->SetUnitMIDIManager(&mRecorder);
        return *mRooms;
    }
    void Destroy()
    {
        {
            cPollLockGuard lock;
            mRooms.reset();
        }
        mStore.reset();
    }
    cRoomDividers& Dividers() { return *mRooms->GetRoomDividers(); }

    void SendTo(cNetObject& target, UWORD method, const tBytes& payload)
    {
        cVNNetMessage message;
        message.SetConnectionId(0);
        message.SetDestination(target.GetHandle());
        message.SetSource(mSender.GetHandle());
        message.SetMethod(method);
        for (UBYTE byte : payload)
            message.AppendDataBufferUBYTE(byte);
        SyscallSendMessage(message);
        cFrameworkScope::PollAll();
    }
    void Send(UWORD method, const tBytes& payload) { SendTo(*mRooms, method, payload); }
    void SendWord(UWORD method, UWORD word) { Send(method, {UBYTE(word >> 8), UBYTE(word)}); }
    void Divider(int a, int b, bool closed) { SendTo(Dividers(), cRoomDividers::DividerMethod(a, b), {closed}); }
    void Subscribe(cNetObject& target, UWORD method)
    {
        target.AddObjectToInformList(0, mEditor.GetHandle(), method, method, 0, 0, false);
        cFrameworkScope::PollAll();
    }
    void Subscribe(UWORD method) { Subscribe(*mRooms, method); }
    /// A configuration message: zones of rooms 0..15 (others 255) and a layout (others 255).
    static tBytes Configuration(const std::vector<UBYTE>& zones, const std::vector<UBYTE>& layout = {})
    {
        tBytes bytes(C::kConfigurationLength, 255);
        std::copy(zones.begin(), zones.end(), bytes.begin());
        std::copy(layout.begin(), layout.end(), bytes.begin() + 16);
        return bytes;
    }
    std::vector<tBytes> Values(UWORD method) const
    {
        std::vector<tBytes> values;
        for (const sSeenMessage& seen : mEditor.Received())
            if (seen.method == method)
                values.push_back(seen.payload);
        return values;
    }
    static tBytes Word(UWORD word) { return {UBYTE(word >> 8), UBYTE(word)}; }
    tBytes Status(cNetObject& target)
    {
        SendTo(target, M_ALL_GET_CURRENT_STORE, {});
        tBytes reply;
        for (const sSeenMessage& seen : mSender.Received())
            if (seen.method == M_REPLY_OK)
                reply = seen.payload;
        return reply;
    }

    cRecordingEventLogger mLog;
    QTemporaryDir mDir;
    cFrameworkScope mFramework{true};
    cMixerConfiguration mConfiguration{16, 16};
    std::unique_ptr<cNonVolatileStorageManager> mStore;
    cRecordingRooms mRecorder;
    tNetObjectPtr<C> mRooms;
    cRecordingNetObject mEditor{"Editor", 8};
    /// Sends every message, so that the editor hears what is passed on.
    cRecordingNetObject mSender{"Sender", 8};
};

// A fresh store: no zone, an empty layout, every divider closed, each room its own group; nothing
// is told to the mixers. What was kept is found again after a restart.
TEST_F(RoomCombiner, AFreshStoreAndARestart)
{
    C& rooms = Make();
    for (int r = 0; r < 16; ++r) {
        EXPECT_EQ(rooms.GetRoomZone(r), 255);
        EXPECT_EQ(rooms.GetLowestConnectedRoom(r), r);
        EXPECT_STREQ(rooms.GetZoneName(r), "Unknown");
        for (int b = r + 1; b < 16; ++b)
            EXPECT_TRUE(Dividers().IsClosed(r, b));
    }
    EXPECT_EQ(rooms.GetLayoutCell(0), 255);
    EXPECT_TRUE(mRecorder.mCalls.empty());

    Send(C::kConfiguration, Configuration({3, 4}, {0, 0, 1}));
    Divider(0, 1, false);
    ASSERT_EQ(rooms.GetLowestConnectedRoom(1), 0);
    Destroy();
    mRecorder.mCalls.clear();
    C& again = Make();
    EXPECT_EQ(again.GetRoomZone(0), 3);
    EXPECT_EQ(again.GetRoomZone(1), 4);
    EXPECT_EQ(again.GetLayoutCell(2), 1);
    EXPECT_FALSE(Dividers().IsClosed(0, 1));
    EXPECT_EQ(again.GetLowestConnectedRoom(1), 0);
    // An open divider kept across the restart combines its zones again at start.
    EXPECT_EQ(mRecorder.mCalls, (std::vector<std::string>{"mixer on 4", "mix mixer on 4 with 3", "returns on 4"}));
}

// Opening (0, 2) then (2, 5): rooms 0, 2 and 5 form one group led by room 0; room 5's zone is combined
// with room 0's as its source, through the three mixers in order; 4913 reports 0 for the three rooms.
// Closing (2, 5) again splits room 5 off and gives its zone its own stored gain.
TEST_F(RoomCombiner, OpeningDividersGroupsRoomsAndCombinesTheirZones)
{
    C& rooms = Make();
    Send(C::kConfiguration, Configuration({6, 255, 8, 255, 255, 10}));
    Subscribe(C::kLowestRooms);
    Subscribe(UWORD(C::kZoneGain + 5));
    SendWord(UWORD(C::kZoneGain + 5), 20000); // the mixer's gain of zone 10
    Divider(0, 2, false);
    mRecorder.mCalls.clear();
    Divider(2, 5, false);
    EXPECT_EQ(mRecorder.mCalls, (std::vector<std::string>{"mixer on 10", "mix mixer on 10 with 6", "returns on 10"}));
    const std::vector<tBytes> tables = Values(C::kLowestRooms);
    ASSERT_EQ(tables.size(), 2u);
    EXPECT_EQ(tables.back(), (tBytes{0, 1, 0, 3, 4, 0, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}));
    EXPECT_EQ(Values(UWORD(C::kZoneGain + 5)).back(), Word(C::kUnityGain)) << "a following zone runs at unity";
    EXPECT_EQ(mRecorder.mMIDI, (std::vector<std::string>{"divider 0 2 0", "divider 2 5 0"}));

    mRecorder.mCalls.clear();
    Divider(2, 5, true);
    EXPECT_EQ(mRecorder.mCalls,
              (std::vector<std::string>{"mixer off 10", "mix mixer off 10 with 10", "returns off 10"}));
    EXPECT_EQ(Values(UWORD(C::kZoneGain + 5)).back(), Word(20000)) << "its own gain again";
    EXPECT_EQ(rooms.GetLowestConnectedRoom(5), 5);
}

// Rooms without zones still group and inform 4913, but no mixer is called; a divider with a >= b is
// reported, changes nothing and is still passed on; the same state again does nothing.
TEST_F(RoomCombiner, RoomsWithoutZonesAndInvalidDividers)
{
    C& rooms = Make();
    Subscribe(C::kLowestRooms);
    Subscribe(Dividers(), cRoomDividers::DividerMethod(5, 3));
    Divider(3, 7, false);
    EXPECT_EQ(rooms.GetLowestConnectedRoom(7), 3);
    EXPECT_EQ(Values(C::kLowestRooms).size(), 1u);
    EXPECT_TRUE(mRecorder.mCalls.empty());
    Divider(3, 7, false);
    EXPECT_EQ(Values(C::kLowestRooms).size(), 1u) << "unchanged";

    Divider(5, 3, false);
    EXPECT_TRUE(mLog.Contains("Invalid room divider, RoomNumber1 = 5, RoomNumber2 = 3"));
    EXPECT_EQ(Values(cRoomDividers::DividerMethod(5, 3)), std::vector<tBytes>{tBytes{0}});
    EXPECT_TRUE(Dividers().IsClosed(3, 5));
    EXPECT_EQ(Values(C::kLowestRooms).size(), 1u);
}

// A gain set for a following room is the group's: stored as the lead's, sent to the lead's zone
// and to every room of the group, and out over MIDI for each room; a new subscriber of a following
// room's zone gain gets the lead's gain, while its informs carry unity.
TEST_F(RoomCombiner, GainsActOnTheWholeGroup)
{
    C& rooms = Make();
    Send(C::kConfiguration, Configuration({0, 255, 2, 255, 255, 5}));
    Divider(2, 5, false);
    for (int r : {2, 5})
        Subscribe(UWORD(C::kRoomGain + r));
    Subscribe(UWORD(C::kZoneGain + 2));
    mRecorder.mMIDI.clear();
    SendWord(UWORD(C::kRoomGain + 5), 30000);
    EXPECT_EQ(rooms.GetRoomGain(2), 30000);
    EXPECT_EQ(Values(UWORD(C::kZoneGain + 2)), std::vector<tBytes>{Word(30000)});
    EXPECT_EQ(Values(UWORD(C::kRoomGain + 2)), std::vector<tBytes>{Word(30000)});
    EXPECT_EQ(Values(UWORD(C::kRoomGain + 5)), std::vector<tBytes>{Word(30000)}) << "passed on";
    EXPECT_EQ(mRecorder.mMIDI, (std::vector<std::string>{"gain 5 30000", "gain 2 30000"}));

    rooms.AddObjectToInformList(0, mEditor.GetHandle(), 0x7000, UWORD(C::kZoneGain + 5), 0, 1, false);
    cFrameworkScope::PollAll();
    EXPECT_EQ(Values(0x7000), std::vector<tBytes>{Word(30000)});

    // From MIDI: the whole group, the room itself included; nothing sent back; room 16 refused.
    mRecorder.mMIDI.clear();
    {
        cPollLockGuard lock;
        rooms.MIDISetRoomGain(5, 25000);
        rooms.MIDISetRoomGain(16, 1);
    }
    cFrameworkScope::PollAll();
    EXPECT_EQ(Values(UWORD(C::kRoomGain + 5)).back(), Word(25000));
    EXPECT_EQ(Values(UWORD(C::kZoneGain + 2)).back(), Word(25000));
    EXPECT_TRUE(mRecorder.mMIDI.empty());
    EXPECT_TRUE(mLog.Contains("room 16 is not one of the 16 rooms"));
}

// New zones through 4096 close every divider first; the same zones with another layout change only
// the layout; a zone that is no mix of the unit becomes none with a report; a short message is
// refused; a right half or a zone beyond the configured count is stored unchanged.
TEST_F(RoomCombiner, ConfigurationThroughTheParameter)
{
    mConfiguration.SetNumberOfZones(8);
    mConfiguration.SetZoneStereoPair(1, true);
    C& rooms = Make();
    Subscribe(C::kConfiguration);
    Subscribe(C::kLowestRooms);
    Send(C::kConfiguration, Configuration({0, 1}));
    Divider(0, 1, false);
    mRecorder.mCalls.clear();
    Send(C::kConfiguration, Configuration({0, 3, 12}, {7}));
    EXPECT_TRUE(Dividers().IsClosed(0, 1)) << "closed by the new zones";
    EXPECT_EQ(rooms.GetLowestConnectedRoom(1), 1);
    EXPECT_EQ(mRecorder.mCalls, (std::vector<std::string>{"mixer off 1", "mix mixer off 1 with 1", "returns off 1"}))
        << "recombined with the zones it had";
    EXPECT_EQ(rooms.GetRoomZone(1), 3) << "a right half through 4096 is kept";
    EXPECT_EQ(rooms.GetRoomZone(2), 12) << "beyond the configured zones, still a mix of the unit";
    EXPECT_EQ(rooms.GetLayoutCell(0), 7);

    Divider(0, 1, false);
    Send(C::kConfiguration, Configuration({0, 3, 12}, {9}));
    EXPECT_FALSE(Dividers().IsClosed(0, 1)) << "the same zones keep the dividers";
    EXPECT_EQ(rooms.GetLayoutCell(0), 9);

    Send(C::kConfiguration, Configuration({0, 3, 16}));
    EXPECT_EQ(rooms.GetRoomZone(2), 255);
    EXPECT_TRUE(mLog.Contains("zone 16 for room 2 is not a mix of this unit"));
    EXPECT_EQ(Values(C::kConfiguration).back()[2], 255) << "subscribers hear what is stored";

    const size_t heard = Values(C::kConfiguration).size();
    tBytes shortMessage = Configuration({5});
    shortMessage.pop_back();
    Send(C::kConfiguration, shortMessage);
    EXPECT_EQ(rooms.GetRoomZone(0), 0);
    EXPECT_EQ(Values(C::kConfiguration).size(), heard);
}

// A status that differs only in the layout is stored but not informed; new zones are validated
// (right halves and zones beyond the count become none) and informed; bad versions and short blocks
// change nothing. The status reads back in its byte layout.
TEST_F(RoomCombiner, StatusBlocks)
{
    mConfiguration.SetNumberOfZones(8);
    mConfiguration.SetZoneStereoPair(1, true);
    C& rooms = Make();
    Send(C::kConfiguration, Configuration({0, 2}));
    Subscribe(C::kConfiguration);
    tBytes status(C::kStatusLength, 255);
    status[0] = 1;
    status[1] = 0;
    status[2] = 2;
    status[1 + 16 + 5] = 4;
    Send(M_ALL_SET_CURRENT_STORE, status);
    EXPECT_EQ(rooms.GetLayoutCell(5), 4);
    EXPECT_TRUE(Values(C::kConfiguration).empty());
    EXPECT_EQ(Status(rooms), status);

    status[3] = 3; // a right half
    status[4] = 9; // beyond the 8 zones
    status[5] = 6;
    Send(M_ALL_SET_CURRENT_STORE, status);
    EXPECT_EQ(rooms.GetRoomZone(2), 255);
    EXPECT_EQ(rooms.GetRoomZone(3), 255);
    EXPECT_EQ(rooms.GetRoomZone(4), 6);
    ASSERT_EQ(Values(C::kConfiguration).size(), 1u);
    EXPECT_EQ(Values(C::kConfiguration)[0].size(), 272u);

    // Scene-safe: 14 is ignored.
    tBytes other = status;
    other[1] = 4;
    Send(M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED, other);
    EXPECT_EQ(rooms.GetRoomZone(0), 0);

    other[0] = 2;
    Send(M_ALL_SET_CURRENT_STORE, other);
    EXPECT_TRUE(mLog.Contains("Version number mismatch, Version  = 2"));
    other[0] = 1;
    other.resize(272);
    Send(M_ALL_SET_CURRENT_STORE, other);
    EXPECT_EQ(rooms.GetRoomZone(0), 0);

    // The dividers: 121 bytes, divider (a, b) at 1 + b(b - 1)/2 + a; applied when safe only by 10.
    tBytes dividers = Status(Dividers());
    ASSERT_EQ(dividers.size(), 121u);
    EXPECT_EQ(dividers, tBytes(121, 1)) << "version 1, every divider closed";
    dividers[cRoomDividers::StatusOffset(2, 5)] = 0;
    EXPECT_EQ(cRoomDividers::StatusOffset(2, 5), 13);
    SendTo(Dividers(), M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED, dividers);
    EXPECT_TRUE(Dividers().IsClosed(2, 5)) << "scene-safe";
    {
        cPollLockGuard lock;
        rooms.SetDividersRecallFilter(false);
    }
    SendTo(Dividers(), M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED, dividers);
    EXPECT_FALSE(Dividers().IsClosed(2, 5));
    EXPECT_EQ(rooms.GetLowestConnectedRoom(5), 2);
    tBytes cut = Status(Dividers());
    cut[cRoomDividers::StatusOffset(2, 5)] = 1;
    cut.pop_back();
    SendTo(Dividers(), M_ALL_SET_CURRENT_STORE, cut);
    EXPECT_FALSE(Dividers().IsClosed(2, 5)) << "a short block is refused";
}

// A mixer-configuration change revalidates the zones and informs 4096, but keeps the groups.
TEST_F(RoomCombiner, AConfigurationChangeValidatesZonesButKeepsGroups)
{
    C& rooms = Make();
    Send(C::kConfiguration, Configuration({0, 3, 14}));
    Divider(0, 1, false);
    Subscribe(C::kConfiguration);
    mRecorder.mCalls.clear();
    mConfiguration.SetZoneStereoPair(1, true);
    mConfiguration.SetNumberOfZones(12);
    {
        cPollLockGuard lock;
        rooms.MixerConfigChanged(mConfiguration);
    }
    cFrameworkScope::PollAll();
    EXPECT_EQ(rooms.GetRoomZone(1), 255);
    EXPECT_EQ(rooms.GetRoomZone(2), 255);
    EXPECT_EQ(rooms.GetLowestConnectedRoom(1), 0) << "not regrouped";
    EXPECT_TRUE(mRecorder.mCalls.empty());
    EXPECT_EQ(Values(C::kConfiguration).size(), 1u);
    {
        cPollLockGuard lock;
        rooms.MixerConfigChanged(mConfiguration);
    }
    cFrameworkScope::PollAll();
    EXPECT_EQ(Values(C::kConfiguration).size(), 1u) << "nothing changed, nothing informed";
}

// Sources: a count above 20 is held to 20; a source of 20 or more is refused; a following room
// shows its lead's sources, counts and names; a room source sets the group's source and goes out
// over MIDI for every room of the group; MIDI sets a source only below the group's count.
TEST_F(RoomCombiner, SourcesNamesAndColours)
{
    C& rooms = Make();
    Send(C::kConfiguration, Configuration({0, 2}));
    SendTo(rooms, UWORD(C::kSourceCount + 0), {25});
    EXPECT_EQ(rooms.GetSourceCount(0), 20);
    EXPECT_TRUE(mLog.Contains("25 sources for room 0 held to 20"));
    SendTo(rooms, UWORD(C::kSourceCount + 1), {2});
    const tBytes name = {'M', 'i', 'c', 0};
    Send(UWORD(C::kSourceName + 20 * 0 + 1), name);
    Send(UWORD(C::kSourceColour + 20 * 0 + 1), {7});
    EXPECT_STREQ(rooms.GetSourceName(0, 1), "Mic");

    Subscribe(UWORD(C::kSourceCount + 1));
    Subscribe(UWORD(C::kSourceName + 20 * 1 + 1));
    Subscribe(UWORD(C::kRoomSource + 0));
    Subscribe(UWORD(C::kRoomSource + 1));
    Divider(0, 1, false);
    EXPECT_EQ(Values(UWORD(C::kSourceCount + 1)), std::vector<tBytes>{tBytes{20}}) << "the lead's count";
    ASSERT_EQ(Values(UWORD(C::kSourceName + 21)).size(), 1u);
    EXPECT_EQ(Values(UWORD(C::kSourceName + 21))[0].size(), 17u);
    EXPECT_STREQ(reinterpret_cast<const char*>(Values(UWORD(C::kSourceName + 21))[0].data()), "Mic");
    // The following room's own name arrives: its subscribers still see the lead's.
    Send(UWORD(C::kSourceName + 21), {'T', 'V', 0});
    EXPECT_STREQ(reinterpret_cast<const char*>(Values(UWORD(C::kSourceName + 21)).back().data()), "Mic");

    mRecorder.mMIDI.clear();
    Send(UWORD(C::kRoomSource + 1), {1});
    EXPECT_EQ(rooms.GetCurrentSource(0), 1);
    EXPECT_EQ(Values(UWORD(C::kRoomSource + 0)).back(), tBytes{1});
    EXPECT_EQ(mRecorder.mMIDI, (std::vector<std::string>{"source 1 1 0 TV", "source 0 1 0 TV"}));
    Send(UWORD(C::kRoomSource + 1), {20});
    EXPECT_EQ(rooms.GetCurrentSource(0), 1);
    EXPECT_TRUE(mLog.Contains("source 20 for room 1 refused"));

    {
        cPollLockGuard lock;
        rooms.MIDINewSourceSelectorSource(1, 19);
        EXPECT_EQ(rooms.GetCurrentSource(0), 19);
        rooms.MIDINewSourceSelectorSource(1, 20);
        rooms.MIDINewSourceSelectorSource(17, 0);
    }
    EXPECT_EQ(rooms.GetCurrentSource(0), 19);
    EXPECT_TRUE(mLog.Contains("room 17 is not one of the 16 rooms"));

    // A zone name is cut to 8 characters and read only from the payload.
    Send(UWORD(C::kZoneName + 3), {'L', 'o', 'n', 'g', 'e', 'r', 'N', 'a', 'm', 'e', 0});
    EXPECT_STREQ(rooms.GetZoneName(3), "LongerNa");
    Send(UWORD(C::kZoneName + 4), {'A', 'B'});
    EXPECT_STREQ(rooms.GetZoneName(4), "AB");
}

// The MIDI divider entry point and the reset: rooms above 15 refused, a >= b ignored, no MIDI back;
// the reset closes and informs each open divider without regrouping by itself.
TEST_F(RoomCombiner, MIDIDividersAndTheReset)
{
    C& rooms = Make();
    Subscribe(Dividers(), cRoomDividers::DividerMethod(4, 9));
    {
        cPollLockGuard lock;
        Dividers().MIDINewDivider(4, 9, false);
        Dividers().MIDINewDivider(9, 4, false);
        Dividers().MIDINewDivider(4, 16, false);
    }
    cFrameworkScope::PollAll();
    EXPECT_FALSE(Dividers().IsClosed(4, 9));
    EXPECT_EQ(rooms.GetLowestConnectedRoom(9), 4);
    EXPECT_EQ(Values(cRoomDividers::DividerMethod(4, 9)), std::vector<tBytes>{tBytes{0}});
    EXPECT_TRUE(mRecorder.mMIDI.empty());
    EXPECT_TRUE(mLog.Contains("room 16 is not one of the 16 rooms"));
    {
        cPollLockGuard lock;
        Dividers().ResetRoomDividers();
    }
    cFrameworkScope::PollAll();
    EXPECT_TRUE(Dividers().IsClosed(4, 9));
    EXPECT_EQ(Values(cRoomDividers::DividerMethod(4, 9)).back(), tBytes{1});
    EXPECT_EQ(rooms.GetLowestConnectedRoom(9), 4) << "the owner regroups itself";
}

// The room links: for a room with a zone, the mixer's zone gain both ways, the meters (the right
// one only for a stereo left zone), the zone's name and colour; with remove the same commands
// again; the source selectors only once they are enabled.
TEST_F(RoomCombiner, RoomLinks)
{
    mConfiguration.SetZoneStereoPair(2, true);
    Make();
    const auto queued = [] {
        std::vector<std::string> lines;
        for (const sParameterLinkingCommand& c : cSystemBuilderTestPeer(*gSystemBuilder).Queue())
            if (std::string(c.mDestinationPath) == C::kName)
                lines.push_back(std::string(c.mSourcePath) + " " + std::to_string(c.SourceParam) + " " +
                                std::to_string(c.DestParam) + (c.Sync ? " sync" : "") + (c.Bidirect ? " both" : "") +
                                (c.Remove ? " remove" : ""));
        return lines;
    };
    ASSERT_TRUE(queued().empty());
    Send(C::kConfiguration, Configuration({255, 4}));
    EXPECT_EQ(queued(), (std::vector<std::string>{
                            "Mixer 28932 4098 sync both",
                            "Metering Repeater 5068 4130",
                            "Metering Repeater 5069 4146",
                            "Zone Channel Name Colour Manager 4100 4162 sync",
                            "Zone Channel Name Colour Manager 4164 4178 sync",
                        }));

    // Enabled: at once the source count of each room's zone's selector; then per counted source
    // its name and colour and the current source both ways; the next zones unlink all of it first.
    {
        cPollLockGuard lock;
        mRooms->SetSourceSelectorLinksEnabled(true);
    }
    EXPECT_EQ(queued().size(), 6u);
    EXPECT_EQ(queued().back(), "Source Select Controller 05 4159 4194 sync");
    Send(C::kConfiguration, Configuration({255, 6}));
    std::vector<std::string> lines = queued();
    ASSERT_EQ(lines.size(), 18u);
    EXPECT_EQ(lines[6], "Source Select Controller 05 4160 4210 sync both remove");
    EXPECT_EQ(lines[7], "Mixer 28932 4098 sync both remove");
    EXPECT_EQ(lines[12], "Source Select Controller 05 4159 4194 sync remove");
    EXPECT_EQ(lines[13], "Mixer 28934 4098 sync both");
    EXPECT_EQ(lines[17], "Source Select Controller 07 4159 4194 sync");
    Send(UWORD(C::kSourceCount + 1), {2});
    lines = queued();
    ASSERT_EQ(lines.size(), 23u);
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 18, lines.end()),
              (std::vector<std::string>{
                  "Source Select Controller 07 4117 4245 sync",
                  "Source Select Controller 07 4137 4565 sync",
                  "Source Select Controller 07 4118 4246 sync",
                  "Source Select Controller 07 4138 4566 sync",
                  "Source Select Controller 07 4160 4210 sync both",
              }));
    // Turned off, every selector link goes.
    {
        cPollLockGuard lock;
        mRooms->SetSourceSelectorLinksEnabled(false);
    }
    lines = queued();
    ASSERT_EQ(lines.size(), 29u);
    EXPECT_EQ(lines[23], "Source Select Controller 07 4117 4245 sync remove");
    EXPECT_EQ(lines[27], "Source Select Controller 07 4160 4210 sync both remove");
    EXPECT_EQ(lines[28], "Source Select Controller 07 4159 4194 sync remove");
}

} // namespace
