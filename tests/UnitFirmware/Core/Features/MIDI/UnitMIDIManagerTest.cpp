// The unit's "MIDI Manager" on the offline unit of each size: off-node MIDI in, checked on
// "Mixer", "Mix Mixer" and the rooms after a tick; the unit's changes out as MIDI to a subscriber;
// the value conversions; and the bounds of exclusive messages and names.
#include "UnitFirmware/Core/Features/MIDI/UnitMIDIManager.h"

#include "UnitFirmware/Core/Root/AudioCoreDM.h"
#include "UnitFirmware/Core/Audio/Mixer/MixMixer.h"
#include "UnitFirmware/Core/Audio/Mixer/Mixer.h"
#include "UnitFirmware/Core/Features/NameColourManager.h"
#include "UnitFirmware/Core/Features/RoomCombiner.h"
#include "UnitFirmware/Core/Features/SourceSelectorController.h"
#include "UnitFirmware/Core/Scenes/UnitSceneManager.h"
#include "Common/MixerConfiguration/MixerConfigurationBase.h"
#include "Common/Qt/NonVolatileStorageManager.h"
#include "VNNet/Core/PollLock.h"

#include "tests/UnitFirmware/Core/Root/OfflineUnitSupport.h"

#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace UnitMIDIManagerTest {
namespace {

using tBytes = std::vector<UBYTE>;
using M = cUnitMIDIManager;
using nVDXUnitType::eVDXUnitType;

// One row of the parameterised runs. The channel count doubles as the first index out of range for
// both inputs and zones, since those count from 0, and the tests for refused addresses rely on
// that.
struct sSize
{
    const char* label;
    eVDXUnitType type;
    int channels;
};

// GoogleTest finds this by argument-dependent lookup and prints the label for a failing parameter;
// without it the struct would be dumped as raw bytes.
void PrintTo(const sSize& size, std::ostream* os)
{
    *os << size.label;
}

// Gives the form the expected strings are written in: two upper-case digits a byte, with a space
// before all but the first, so {0xB0, 0x06} becomes "B0 06". The expected text must match it
// exactly, spaces included.
std::string Hex(const tBytes& bytes)
{
    std::string text;
    // Just large enough for the longest piece: a space, two digits and the terminating zero.
    char part[4];
    for (UBYTE byte : bytes) {
        std::snprintf(part, sizeof part, "%s%02X", text.empty() ? "" : " ", byte);
        text += part;
    }
    return text;
}

// Wraps a command in the exclusive frame the manager accepts and sends: F0, a fixed header, the
// channel byte, the command, its data, F7. Data must stay below 0x80, because a higher byte would
// be read as a status byte inside the message.
tBytes Exclusive(UBYTE channelByte, UBYTE command, const tBytes& data)
{
    tBytes bytes{0xF0, 0x7D, 0x00, 0x00, 0x50, 0x12, 0x01, 0x00, channelByte, command};
    bytes.insert(bytes.end(), data.begin(), data.end());
    bytes.push_back(0xF7);
    return bytes;
}

// Builds a whole unit for each test and puts a recording client beside it. The client both sends
// the MIDI and subscribes to the manager's output, so a test drives the unit and reads its answers
// through the same message path.
class UnitMIDIManager : public ::testing::TestWithParam<sSize>
{
protected:
    void SetUp() override
    {
        mRoot = vntest::BuildOfflineUnit(GetParam().type, true);
        vntest::cFrameworkScope::PollAll();
        // A fatal failure in SetUp keeps the test body from running, which matters because the
        // lines below and the tests themselves dereference the manager unchecked.
        ASSERT_NE(Manager(), nullptr);
        Manager()->AddObjectToInformList(0, mClient.GetHandle(), M::kOffNodeOut, M::kOffNodeOut, 0, 0, false);
        // Recalls leave the manager as messages too, so subscribing to them lets Recalls() see
        // which scenes were asked for.
        Manager()->AddObjectToInformList(0, mClient.GetHandle(), M::kSceneRecall, M::kSceneRecall, 0, 0, false);
    }
    // The unit is destroyed here rather than with the members, so that it goes while the poll lock
    // is held. The client and the framework are members and outlive it.
    void TearDown() override
    {
        cPollLockGuard lock;
        mRoot.reset();
    }
    cAudioCoreDM& Core() const { return *mRoot->AudioCore(); }
    M* Manager() const { return Core().GetMIDIManager(); }
    cMixer& Mixer() const { return *Core().GetMixer(); }
    cMixMixer& MixMixer() const { return *Core().GetMixMixer(); }

    void Send(const char* object, UWORD method, const tBytes& payload)
    {
        vntest::SendFrom(mClient, object, method, payload);
    }
    /// Off-node MIDI to the manager, then one tick.
    void MIDI(const tBytes& bytes, bool tick = true)
    {
        // The handlers run on this send, but level and mute changes stay pending until a tick.
        // Passing false for the tick lets a test stack several messages into one tick.
        Send(M::kName, M::kOffNodeIn, bytes);
        if (tick)
            Tick();
    }
    // The poll must follow the post: it runs the tick and delivers the reports that come of it, so
    // the checks after this call see the finished state.
    void Tick()
    {
        vntest::cFrameworkScope::PostTick();
        vntest::cFrameworkScope::PollAll();
    }
    /// What the client heard from the manager since the last call, one line per message.
    std::vector<std::string> Heard()
    {
        std::vector<std::string> heard;
        const std::vector<vntest::sSeenMessage> received = mClient.Received();
        for (size_t i = mHeardUpTo; i < received.size(); ++i)
            if (received[i].method == M::kOffNodeOut)
                heard.push_back(Hex(received[i].payload));
        // The mark moves past messages of other methods as well, so they are skipped for good.
        // Calling Heard() and ignoring its result therefore discards what setup steps caused, as
        // several tests do.
        mHeardUpTo = received.size();
        return heard;
    }
    // Reads the client's whole history, not just what is new since Heard(), so the result builds
    // up over a test. The scene number is two bytes, high byte first: 01 F4 is scene 500.
    std::vector<UWORD> Recalls() const
    {
        std::vector<UWORD> recalls;
        for (const vntest::sSeenMessage& seen : mClient.Received())
            if (seen.method == M::kSceneRecall && seen.payload.size() == 2)
                recalls.push_back(UWORD(seen.payload[0] << 8 | seen.payload[1]));
        return recalls;
    }

    // Declared first and so destroyed last: the client and the unit both need the framework while
    // they exist.
    vntest::cFrameworkScope mFramework{true};
    vntest::cRecordingNetObject mClient{"MIDI Test Client", 8};
    std::unique_ptr<cZRBox> mRoot;
    size_t mHeardUpTo = 0;
};

const sSize k64{"64 channels", nVDXUnitType::VDX_L_ORVEL, 64};
const sSize k32{"32 channels", nVDXUnitType::VDX_M_PEMBLE, 32};
const sSize k16{"16 channels", nVDXUnitType::VDX_T_TAVISH, 16};

} // namespace

TEST_P(UnitMIDIManager, IsMadeOnEverySizeAndHandedToTheMixersRoomsAndAudioCore)
{
    // The manager answers for the mixers: a fader moved through "Mixer" is heard as MIDI.
    Send("Mixer", cMixer::kInputGain + 2, {0x80, 0x00});
    // Running status: one B0 followed by three controller pairs. Controller 99 (63) carries the
    // channel index 2, controller 98 (62) the parameter 17 for level, and controller 6 the value
    // 69, decimal 105, which is 0 dB, the 0x8000 sent to the mixer.
    EXPECT_EQ(Heard(), std::vector<std::string>({"B0 63 02 62 17 06 69"}));
    Send("Mixer", cMixer::kOutputMute + 1, {1});
    // A mute goes out as note on with velocity 7F, followed under running status by the same note
    // with velocity 0, which changes nothing when received. The low digit of 91 marks a zone,
    // where 90 would be an input.
    EXPECT_EQ(Heard(), std::vector<std::string>({"91 01 7F 01 00"}));
    // The room dividers report through it too; MIDI opens one (a change MIDI made is not sent back).
    Send(cRoomDividers::kName, cRoomDividers::DividerMethod(1, 2), {0});
    // An opened divider is reported with value 3F after the two room indices; the 7F sent below
    // closes the same divider again.
    EXPECT_EQ(Heard(), std::vector<std::string>({"F0 7D 00 00 50 12 01 00 00 0E 01 02 3F F7"}));
    MIDI(Exclusive(0, M::kRoomDivider, {0x01, 0x02, 0x7F}));
    EXPECT_TRUE(Core().GetRoomCombiner()->GetRoomDividers()->IsClosed(1, 2));
    EXPECT_TRUE(Heard().empty());
}

// The rows run in order on one unit, and later ones build on earlier ones. The velocity 0 row
// needs the mute from the row before, controller 6 alone needs the registers left by the NRPN
// rows, and the step needs input 3 at +10 dB.
TEST_P(UnitMIDIManager, MutesAndLevelsAreAppliedAtTheTick)
{
    struct sCase
    {
        const char* what;
        tBytes bytes;
        // Looks at the mixer after the tick. Target gains are in 1/256 dB, so 2560 is +10 dB, and
        // a step of 3F lowers the level by one MIDI value, here from 127 to 126.
        std::function<bool(const cMixer&)> check;
    };
    const sCase cases[] = {
        {"90 05 7F mutes input 5", {0x90, 0x05, 0x7F}, [](const cMixer& m) { return m.Input(5).mMute != 0; }},
        {"90 05 00 changes nothing", {0x90, 0x05, 0x00}, [](const cMixer& m) { return m.Input(5).mMute != 0; }},
        {"90 05 01 unmutes", {0x90, 0x05, 0x01}, [](const cMixer& m) { return m.Input(5).mMute == 0; }},
        {"91 05 40 mutes zone 5", {0x91, 0x05, 0x40}, [](const cMixer& m) { return m.Output(5).mMute != 0; }},
        {"92 1F 7F mutes group 31", {0x92, 0x1F, 0x7F}, [](const cMixer& m) { return m.IsGroupMuted(31); }},
        {"NRPN 0x17 105 is exactly 0 dB",
         {0xB0, 0x63, 0x03, 0x62, 0x17, 0x06, 0x69},
         [](const cMixer& m) { return m.Input(3).mGain.mTargetGain == 0; }},
        {"value 0 is off",
         {0xB0, 0x63, 0x03, 0x62, 0x17, 0x06, 0x00},
         [](const cMixer& m) { return m.Input(3).mGain.mTargetGain == cMixer::kOff; }},
        {"controller 6 alone keeps the registers: +10 dB",
         {0xB0, 0x06, 0x7F},
         [](const cMixer& m) { return m.Input(3).mGain.mTargetGain == 2560; }},
        {"zone level",
         {0xB1, 0x63, 0x02, 0x62, 0x17, 0x06, 0x69},
         [](const cMixer& m) { return m.Output(2).mGain.mTargetGain == 0; }},
        {"group level",
         {0xB2, 0x63, 0x04, 0x62, 0x17, 0x06, 0x7F},
         [](const cMixer& m) { return m.Group(4).mTargetGain == 2560; }},
        {"a step down from +10 dB",
         {0xB0, 0x63, 0x03, 0x62, 0x20, 0x06, 0x3F},
         [](const cMixer& m) { return m.Input(3).mGain.mTargetGain == SWORD(M::MIDIByteToCCValue(126) - 0x8000); }},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.what);
        MIDI(c.bytes);
        EXPECT_TRUE(c.check(Mixer()));
    }
}

// Calls the handlers directly, because their return value says whether a message was taken, which
// a message sent from the client could not show.
TEST_P(UnitMIDIManager, WhatAddressesNothingIsNotTaken)
{
    M& manager = *Manager();
    // Valid indices end at one less than this, so on the 16-channel unit input 16 is the first
    // refused.
    const UBYTE channels = UBYTE(GetParam().channels);
    struct sCase
    {
        const char* what;
        bool taken;
        bool result;
    };
    // The calls run while the table is being filled, and a braced list is evaluated from top to
    // bottom, so the row order is part of the test. A parameter register set in one row is what
    // the value rows after it refer to. Bank 3 also survives the refused bank 4, which makes
    // program 0x75 scene 3 * 128 + 117 = 501.
    const sCase cases[] = {
        {"92 20 7F: group 32", false, manager.ProcessNoteOn(2, 32, 127)},
        {"a note on the room channel", false, manager.ProcessNoteOn(3, 1, 127)},
        {"an input beyond the unit", false, manager.ProcessNoteOn(0, channels, 127)},
        {"velocity 0 is taken", true, manager.ProcessNoteOn(0, 1, 0)},
        {"bank 3", true, manager.ProcessControlChange(0, 0, 3, true)},
        {"bank 4", false, manager.ProcessControlChange(0, 0, 4, true)},
        {"controller 7", false, manager.ProcessControlChange(0, 7, 4, true)},
        {"index register", true, manager.ProcessControlChange(0, 99, 1, true)},
        {"parameter 0x1C", true, manager.ProcessControlChange(0, 98, 0x1C, true)},
        {"a value for 0x1C", false, manager.ProcessControlChange(0, 6, 1, true)},
        {"its LSB", false, manager.ProcessControlChange(0, 38, 1, true)},
        {"parameter 0x18", true, manager.ProcessControlChange(0, 98, 0x18, true)},
        {"trim on a zone", false, manager.ProcessControlChange(1, 6, 1, true)},
        {"parameter 0x20", true, manager.ProcessControlChange(0, 98, 0x20, true)},
        {"a step of 5", false, manager.ProcessControlChange(0, 6, 5, true)},
        {"the port's registers are its own", false, manager.ProcessControlChange(0, 6, 1, false)},
        {"a scene above 500 is taken", true, manager.ProcessProgramChange(0x75)},
        {"channel 4 is not the unit's", false, manager.MIDIChannelIsValid(0x94)},
        {"channel 3 is", true, manager.MIDIChannelIsValid(0x93)},
    };
    for (const sCase& c : cases)
        EXPECT_EQ(c.result, c.taken) << c.what;
}

TEST_P(UnitMIDIManager, TwoLevelsInOneTickReachTheMixerOnceTheLastWinning)
{
    // Subscribes to the mixer itself, so that the count shows how often the level of input 2 was
    // really set, not how often MIDI asked for it.
    Mixer().AddObjectToInformList(0, mClient.GetHandle(), cMixer::kInputGain + 2, cMixer::kInputGain + 2, 0, 0, false);
    MIDI({0xB0, 0x63, 0x02, 0x62, 0x17, 0x06, 0x40, 0x06, 0x69}, false);
    MIDI({0xB0, 0x63, 0x02, 0x62, 0x17, 0x06, 0x10}, false);
    // Carries no channel or parameter and relies on the registers left by the message before. The
    // values for input 2 arrive as 40, 69, 10 and 69, and the last one stands: 0 dB.
    MIDI({0xB0, 0x06, 0x69}, false);
    EXPECT_EQ(mClient.CountReceived(cMixer::kInputGain + 2), 0) << "nothing is applied inside the handlers";
    Tick();
    EXPECT_EQ(mClient.CountReceived(cMixer::kInputGain + 2), 1);
    EXPECT_EQ(Mixer().Input(2).mGain.mTargetGain, 0);
    // Nothing is pending any more, so a further tick must not bring a second report.
    Tick();
    EXPECT_EQ(mClient.CountReceived(cMixer::kInputGain + 2), 1);
}

TEST_P(UnitMIDIManager, SendLevelsAndMutesReachBothMatrices)
{
    // Used below as a destination index one past the last zone.
    const UBYTE zones = UBYTE(GetParam().channels);
    // Input 1 to zone 2 at 0 dB and muted; zone 3 to zone 1 at +10 dB and muted.
    MIDI(Exclusive(0, M::kSendLevel, {0x01, 0x01, 0x02, 0x69}), false);
    // Send data is the source, the destination channel (1 for zones), the destination zone and the
    // value. The channel byte of the frame picks the source's kind: 0 for an input, held in
    // "Mixer", and 1 for a zone, held in "Mix Mixer".
    MIDI(Exclusive(0, M::kSendMute, {0x01, 0x01, 0x02, 0x7F}), false);
    MIDI(Exclusive(1, M::kSendLevel, {0x03, 0x01, 0x01, 0x7F}), false);
    MIDI(Exclusive(1, M::kSendMute, {0x03, 0x01, 0x01, 0x40}));
    EXPECT_EQ(Mixer().Input(1).mXpointGain[2].mTargetGain, 0);
    EXPECT_NE(Mixer().Input(1).mXpointMute[2], 0);
    EXPECT_EQ(MixMixer().SendGain(3, 1).mTargetGain, 2560);
    EXPECT_TRUE(MixMixer().IsMuted(3, 1));
    // A step down on each.
    MIDI(Exclusive(0, M::kSendLevelStep, {0x01, 0x01, 0x02, 0x3F}), false);
    MIDI(Exclusive(1, M::kSendLevelStep, {0x03, 0x01, 0x01, 0x3F}));
    // The byte went from 105 to 104. Control values are offset by 0x8000, hence the subtraction to
    // get the mixer's signed gain.
    EXPECT_EQ(Mixer().Input(1).mXpointGain[2].mTargetGain, SWORD(M::MIDIByteToCCValue(104) - 0x8000));
    EXPECT_EQ(MixMixer().SendGain(3, 1).mTargetGain, SWORD(M::MIDIByteToCCValue(126) - 0x8000));
    // Not taken: a destination zone beyond the unit, a destination channel other than zones, a
    // command cut short before its value.
    for (const tBytes& bytes :
         {Exclusive(0, M::kSendLevel, {0x01, 0x01, zones, 0x69}), Exclusive(0, M::kSendLevel, {0x01, 0x00, 0x02, 0x69}),
          Exclusive(0, M::kSendLevel, {0x01, 0x01, 0x02})}) {
        SCOPED_TRACE(Hex(bytes));
        MIDI(bytes);
        // The level was left at 104 rather than 0 dB so that a wrongly accepted 69 would show up
        // here.
        EXPECT_EQ(Mixer().Input(1).mXpointGain[2].mTargetGain, SWORD(M::MIDIByteToCCValue(104) - 0x8000));
    }
}

TEST_P(UnitMIDIManager, ProgramChangesRecallScenesAndScenesAreReported)
{
    // Bank and program make the scene number: 3 * 128 + 0x74 = 384 + 116 = 500, the highest scene
    // recalled.
    MIDI({0xB0, 0x00, 0x03, 0xC0, 0x74});
    MIDI({0xC0, 0x75});                   // scene 501: taken, nothing recalled
    MIDI({0xB0, 0x00, 0x04, 0xC0, 0x00}); // bank 4 is not taken: still bank 3, scene 384
    EXPECT_EQ(Recalls(), std::vector<UWORD>({500, 384}));
    // Drops whatever the recalls above caused, so the next check sees just the report of scene
    // 300.
    Heard();
    Send(M::kName, M::kLastScene, {0x01, 0x2C}); // scene 300
    // Scene 300 splits into bank 2 and program 44 (2C), as 2 * 128 + 44 = 300.
    EXPECT_EQ(Heard(), std::vector<std::string>({"B0 00 02 C0 2C"}));
    // Reporting a scene also moves the manager's bank, which was 3 from the messages above.
    EXPECT_EQ(Manager()->GetBank(), 2);
    // Request kind 0C repeats the last reported scene in the same form as the report itself.
    MIDI(Exclusive(0, M::kRequest, {0x0C}));
    EXPECT_EQ(Heard(), std::vector<std::string>({"B0 00 02 C0 2C"}));
    Send(M::kName, M::kLastScene, {0x01, 0xF5}); // 501: not reported
    EXPECT_TRUE(Heard().empty());
}

TEST_P(UnitMIDIManager, RequestsAreAnsweredWithTheUnitsReports)
{
    Send("Mixer", cMixer::kInputMute + 4, {1});
    // 0x8A00 is 0x0A00, or 2560, above the 0 dB point at 0x8000: +10 dB, which the request below
    // must return as 7F.
    Send("Mixer", cMixer::kGroupGain + 7, {0x8A, 0x00});
    // The two changes above were reported on their own; they are dropped so that each answer below
    // is caused by its request.
    Heard();
    struct sCase
    {
        const char* what;
        tBytes request;
        std::vector<std::string> answer;
    };
    // Answers use the form of spontaneous reports. An unmuted state is 3F and not 0, because
    // velocity 0 changes nothing; a send that is off has level 0, and a trim of 0 dB is 3F.
    // Requests that are out of range, unknown or cut short get silence, not an error message.
    const sCase cases[] = {
        {"input mute", Exclusive(0, M::kRequest, {0x09, 0x04}), {"90 04 7F 04 00"}},
        {"zone mute", Exclusive(1, M::kRequest, {0x09, 0x04}), {"91 04 3F 04 00"}},
        {"group level", Exclusive(2, M::kRequest, {0x0B, 0x17, 0x07}), {"B2 63 07 62 17 06 7F"}},
        {"input trim", Exclusive(0, M::kRequest, {0x0B, 0x18, 0x00}), {"B0 63 00 62 18 06 3F"}},
        {"send level",
         Exclusive(0, M::kRequest, {0x0F, 0x02, 0x00, 0x01, 0x01}),
         {"F0 7D 00 00 50 12 01 00 00 02 00 01 01 00 F7"}},
        {"zone send mute",
         Exclusive(1, M::kRequest, {0x0F, 0x03, 0x00, 0x01, 0x01}),
         {"F0 7D 00 00 50 12 01 00 01 03 00 01 01 3F F7"}},
        {"a zone beyond the unit", Exclusive(1, M::kRequest, {0x09, UBYTE(GetParam().channels)}), {}},
        {"an unknown kind", Exclusive(0, M::kRequest, {0x0D}), {}},
        {"a request cut short", Exclusive(0, M::kRequest, {0x0B, 0x17}), {}},
        {"a group colour",
         Exclusive(2, M::kColourRequest, {0x00}),
         {"F0 7D 00 00 50 12 01 00 02 0C 00 " + Hex({*Core().GetControlGroupChannelColour(0)}) + " F7"}},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.what);
        MIDI(c.request);
        // Compares the whole list, so an extra report fails as surely as a missing one.
        EXPECT_EQ(Heard(), c.answer);
    }
}

// Names go out inside exclusive messages: a byte at or above 0x80 would be a status byte and end
// the message for every client, so it goes as '?'; a short name is padded with 0.
TEST_P(UnitMIDIManager, NameAnswersCarryEightSafeBytes)
{
    // The literal is split because a hex escape takes in all hex digits that follow: unsplit, the
    // "Ab" would become part of the \xE9 escape.
    Core().GetInputNameColourManager()->SetChannelName(4, "Mic\xE9"
                                                          "Ab");
    Core().GetZoneNameColourManager()->SetChannelName(0, "Lobby");
    // The same kind of request as the next one, spelled out byte by byte, so the frame is also
    // tested without the helper. It asks for the name of input 4.
    MIDI({0xF0, 0x7D, 0x00, 0x00, 0x50, 0x12, 0x01, 0x00, 0x00, 0x09, 0x04, 0xF7});
    MIDI(Exclusive(1, M::kNameRequest, {0x00}));
    EXPECT_EQ(Heard(), std::vector<std::string>({"F0 7D 00 00 50 12 01 00 00 0A 04 4D 69 63 3F 41 62 00 00 F7",
                                                 "F0 7D 00 00 50 12 01 00 01 0A 00 4C 6F 62 62 79 00 00 00 F7"}));
    // Command 13's room source name likewise, and its colour byte kept below 0x80.
    Manager()->NewRoomSource(2, 1, 0x85, "Caf\xE9");
    // NewRoomSource was called directly and not through Send, so the report still has to be
    // delivered before it can be read.
    vntest::cFrameworkScope::PollAll();
    // Colour 0x85 goes out as 05, its low seven bits. Unlike the name answers above, the name here
    // is not padded: F7 follows its fourth byte.
    EXPECT_EQ(Heard(), std::vector<std::string>({"F0 7D 00 00 50 12 01 00 00 0D 02 01 05 43 61 66 3F F7"}));
}

// The last recalled scene starts as none: a request before the scene manager's first report
// answers nothing rather than a made-up scene 0.
TEST(UnitMIDIManagerAlone, SceneRequestBeforeAnyReportAnswersNothing)
{
    vntest::cFrameworkScope framework(true);
    vntest::cRecordingNetObject client("MIDI Test Client", 2);
    tNetObjectPtr<M> manager;
    {
        cPollLockGuard lock;
        // No mixer, rooms or other partners are given, just the channel count, so whatever the
        // manager answers can come from its own state alone.
        manager = MakeNetObject<M>(M::kName, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, UBYTE(16));
        manager->AddObjectToInformList(0, client.GetHandle(), M::kOffNodeOut, M::kOffNodeOut, 0, 0, false);
    }
    vntest::SendFrom(client, M::kName, M::kOffNodeIn, Exclusive(0, M::kRequest, {0x0C}));
    // 0xFFFF stands for no scene yet. Scene 0 could not, as it is a real scene.
    EXPECT_EQ(manager->GetLastSceneNumber(), 0xFFFF);
    EXPECT_EQ(client.CountReceived(M::kOffNodeOut), 0);
    // Scene 0 reported by the scene side does go out, which separates it from the silence before.
    vntest::SendFrom(client, M::kName, M::kLastScene, {0x00, 0x00});
    EXPECT_EQ(client.CountReceived(M::kOffNodeOut), 1);
    // The manager must go under the lock, so it is reset by hand. The guard, declared last, is
    // then released before the client and the framework are destroyed.
    cPollLockGuard lock;
    manager.reset();
}

// The exact round trip holds for levels. Trim and mic-pre values are truncated on the way back, so
// some return one lower, as the rows for 64 show.
TEST(UnitMIDIManagerConversions, EveryLevelRoundTripsAndTheSampleRowsHold)
{
    for (int v = 0; v <= 127; ++v)
        EXPECT_EQ(M::CCValueToMIDIByte(M::MIDIByteToCCValue(UBYTE(v))), v) << v;
    struct sRow
    {
        const char* what;
        long actual;
        long expected;
    };
    // Trim spreads 0x6800 to 0x9800 over 127 steps: 64 gives 26624 + 64 * 12288 / 127 = 32816, or
    // 0x8030, which truncates back to 63. Byte 63 would fall at 32719 on that line but must give
    // exactly 0x8000, so that 0 dB can be reached. Mic-pre works alike from 1280 to 15360: 64
    // gives 1280 + 7095 = 8375. Values outside a range go to its nearest end.
    const sRow rows[] = {
        {"level 105", M::MIDIByteToCCValue(105), 0x8000},
        {"level 127", M::MIDIByteToCCValue(127), 0x8A00},
        {"level 1 (-47.55 dB)", M::MIDIByteToCCValue(1) - 0x8000, -12172},
        {"level 0", M::MIDIByteToCCValue(0), 0},
        {"0x8000 back", M::CCValueToMIDIByte(0x8000), 105},
        {"0x5000 back", M::CCValueToMIDIByte(0x5000), 1},
        {"0xFFFF back", M::CCValueToMIDIByte(0xFFFF), 127},
        {"trim 0 (-24 dB)", M::MIDIByteToTrim(0), 0x6800},
        {"trim 127 (+24 dB)", M::MIDIByteToTrim(127), 0x9800},
        {"trim 63", M::MIDIByteToTrim(63), 0x8000},
        {"trim 64", M::MIDIByteToTrim(64), 0x8030},
        {"0x8030 back", M::CCTrimValueToMIDIByte(0x8030), 63},
        {"trim 0x6800 back", M::CCTrimValueToMIDIByte(0x6800), 0},
        {"trim 0x9800 back", M::CCTrimValueToMIDIByte(0x9800), 127},
        {"mic-pre 0 (+5 dB)", M::MIDIByteToMicPreGain(0), 1280},
        {"mic-pre 127 (+60 dB)", M::MIDIByteToMicPreGain(127), 15360},
        {"mic-pre 64", M::MIDIByteToMicPreGain(64), 8375},
        {"8375 back", M::MicPreGainToMIDIByte(8375), 63},
        {"minus infinity back", M::MicPreGainToMIDIByte(-32767), 0},
        {"above +60 dB back", M::MicPreGainToMIDIByte(20000), 127},
    };
    for (const sRow& row : rows)
        EXPECT_EQ(row.actual, row.expected) << row.what;
}

// GoogleTest expands the suite when the program starts, so the parameterised test defined below
// this line runs on the three sizes too.
INSTANTIATE_TEST_SUITE_P(Sizes, UnitMIDIManager, ::testing::Values(k64, k32, k16),
                         [](const ::testing::TestParamInfo<sSize>& info) {
                             // Test names may hold just letters, digits and underscores, so the
                             // channel count is used; the label has a space in it.
                             return std::to_string(info.param.channels);
                         });

// End to end on the unit: a zone's source selector with inputs 1 and 2 and no fades; exclusive
// command 8 selects input 2, which raises its crosspoint into zone 1 in "Mixer" and is reported
// as command 8; a request of kind 0F 08 answers the settings; room 1, given zone 1, shows the
// selector's sources.
TEST_P(UnitMIDIManager, SourceSelectionByMIDIReachesTheMixerAndTheRooms)
{
    const char* selector = "Source Select Controller 01";
    tBytes sources(80, 0);
    sources[0] = 1;
    sources[4] = 1;
    sources[7] = 1; // input 2 (index 1)
    Send(selector, cSourceSelectorController::kSources, sources);
    // Filled with 255 first, because a 0 is a real index here and would assign something.
    tBytes rooms(cRoomCombinerController::kConfigurationLength, 255);
    rooms[0] = 0; // room 1 has zone 1
    Send(cRoomCombinerController::kName, cRoomCombinerController::kConfiguration, rooms);
    // Drops the reports caused by configuring the selector and the rooms.
    Heard();

    // Selector 0, source 1, both counted from 0. A selection made by MIDI is reported back to the
    // sender, unlike a divider moved by MIDI.
    MIDI(Exclusive(0, M::kSourceSelect, {0x00, 0x01}));
    const cSourceSelectorController& controller = *Core().GetSourceSelectorController(0);
    EXPECT_EQ(controller.GetCurrentSource(), 1);
    EXPECT_EQ(Mixer().Input(1).mXpointGain[0].mTargetGain, 0) << "on level 0 dB through the link";
    // The source that was left must be off, not merely lower, so that one input at a time feeds
    // the zone.
    EXPECT_EQ(Mixer().Input(0).mXpointGain[0].mTargetGain, cMixer::kOff);
    // The selection, then the mixer's own reports of the two crosspoints it changed.
    EXPECT_EQ(Heard(),
              std::vector<std::string>(
                  {"F0 7D 00 00 50 12 01 00 00 08 00 01 00 " + Hex(tBytes{'S', 'o', 'u', 'r', 'c', 'e', '1'}) + " F7",
                   "F0 7D 00 00 50 12 01 00 00 02 00 01 00 00 F7", "F0 7D 00 00 50 12 01 00 00 02 01 01 00 69 F7"}));

    // In this answer each name fills eight bytes, so the seven letters of "Source0" are followed
    // by one 0. In the selection report above the name ends without padding.
    MIDI(Exclusive(0, M::kRequest, {0x0F, 0x08, 0x00}));
    EXPECT_EQ(Heard(),
              std::vector<std::string>(
                  {"F0 7D 00 00 50 12 01 00 00 08 00 02 01 00 00 " +
                   Hex(tBytes{'S', 'o', 'u', 'r', 'c', 'e', '0', 0, 'S', 'o', 'u', 'r', 'c', 'e', '1', 0}) + " F7"}));
    const cRoomCombinerController& combiner = *Core().GetRoomCombiner();
    EXPECT_EQ(combiner.GetSourceCount(0), 2);
    EXPECT_EQ(combiner.GetCurrentSource(0), 1);
    EXPECT_STREQ(combiner.GetSourceName(0, 1), "Source1");
}

// The manager hands itself to the room combiner and its dividers when made and in
// SetAsMainMIDIManager, and takes itself back before it goes: a divider changed after that reaches
// no manager (under AddressSanitizer a report through a gone manager would be a use after free).
TEST(UnitMIDIManagerAlone, IsHandedOutWhenMadeAndTakenBackBeforeItGoes)
{
    vntest::cFrameworkScope framework(true);
    // Declared before the storage that keeps its files in it, so the directory is removed after
    // the storage is gone.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    cNonVolatileStorageManager storage(dir.path() + "/nv", 64 * 1024, false, true);
    cMixerConfiguration configuration(16, 16);
    configuration.SetNumberOfZones(16);
    vntest::cRecordingNetObject first("First Client", 2);
    vntest::cRecordingNetObject second("Second Client", 2);
    // The pointers live outside the locked blocks: objects are made and destroyed under the poll
    // lock, while the sends between those blocks run without it.
    tNetObjectPtr<cRoomCombinerController> rooms;
    tNetObjectPtr<M> a;
    tNetObjectPtr<M> b;
    {
        cPollLockGuard lock;
        rooms = MakeNetObject<cRoomCombinerController>(cRoomCombinerController::kName, storage, configuration,
                                                       static_cast<cRoomZoneCombiningInterface*>(nullptr));
        a = MakeNetObject<M>("MIDI Manager A", nullptr, nullptr, nullptr, rooms.get(), nullptr, &configuration, nullptr,
                             UBYTE(16));
        a->AddObjectToInformList(0, first.GetHandle(), M::kOffNodeOut, M::kOffNodeOut, 0, 0, false);
    }
    cRoomDividers& dividers = *rooms->GetRoomDividers();
    // The calls below alternate between open and closed, so each is a real change and a missing
    // report can't be blamed on an unchanged divider.
    const auto divider = [&](bool closed) {
        vntest::SendFrom(first, cRoomDividers::kName, cRoomDividers::DividerMethod(0, 1), {UBYTE(closed)});
    };
    divider(false);
    EXPECT_EQ(first.CountReceived(M::kOffNodeOut), 1);
    {
        cPollLockGuard lock;
        // Making the second manager is enough to take over the rooms; the first still exists but
        // no longer hears the dividers.
        b = MakeNetObject<M>("MIDI Manager B", nullptr, nullptr, nullptr, rooms.get(), nullptr, &configuration, nullptr,
                             UBYTE(16));
        b->AddObjectToInformList(0, second.GetHandle(), M::kOffNodeOut, M::kOffNodeOut, 0, 0, false);
    }
    divider(true);
    EXPECT_EQ(first.CountReceived(M::kOffNodeOut), 1);
    EXPECT_EQ(second.CountReceived(M::kOffNodeOut), 1) << "the newest manager is the main one";
    {
        cPollLockGuard lock;
        // Hands the rooms back to the older manager without making a new one.
        a->SetAsMainMIDIManager();
    }
    divider(false);
    EXPECT_EQ(first.CountReceived(M::kOffNodeOut), 2);
    EXPECT_EQ(second.CountReceived(M::kOffNodeOut), 1);
    {
        cPollLockGuard lock;
        // The main manager is destroyed here while the other still exists. The rooms do not fall
        // back to that one, so its client's count stays at 1 below.
        a.reset();
    }
    divider(true);
    // The divider itself must still work when there is no manager to report to.
    EXPECT_TRUE(dividers.IsClosed(0, 1));
    EXPECT_EQ(second.CountReceived(M::kOffNodeOut), 1);
    cPollLockGuard lock;
    // The manager goes before the rooms, because it was given a plain pointer to them and takes
    // itself back from them on its way out.
    b.reset();
    rooms.reset();
}

} // namespace UnitMIDIManagerTest
