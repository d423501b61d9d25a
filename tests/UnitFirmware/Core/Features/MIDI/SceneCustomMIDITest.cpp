// "Scene Custom MIDI" on the offline unit of each size: a status set stores the preset's string and
// sends it to the unit's "MIDI Manager" (which acts on it and passes it on); command 256 stores
// without sending; refused statuses keep the string and send nothing.
#include "UnitFirmware/Core/Features/MIDI/SceneCustomMIDI.h"

#include "UnitFirmware/Core/Root/AudioCoreDM.h"
#include "UnitFirmware/Core/Features/MIDI/UnitMIDIManager.h"
#include "UnitFirmware/Core/Audio/Mixer/Mixer.h"
#include "VNNet/Core/PollLock.h"
#include "VNNet/Core/VNNetMethods.h"

#include "tests/UnitFirmware/Core/Root/OfflineUnitSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace SceneCustomMIDITest {
namespace {

using tBytes = std::vector<UBYTE>;
using nVDXUnitType::eVDXUnitType;

// Gives two upper-case digits a byte with single spaces between: {0x90, 0x05, 0x7F} becomes "90 05
// 7F". Text is empty only before the first byte, so no space leads; no bytes give "".
std::string Hex(const tBytes& bytes)
{
    std::string text;
    // Room for exactly a space, two digits and the terminating zero.
    char part[4];
    for (UBYTE byte : bytes) {
        std::snprintf(part, sizeof part, "%s%02X", text.empty() ? "" : " ", byte);
        text += part;
    }
    return text;
}

// Takes head by value, so the caller's bytes stay as they were; used to put version and length
// bytes before a string.
tBytes Concat(tBytes head, const tBytes& tail)
{
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

class SceneCustomMIDI : public ::testing::TestWithParam<eVDXUnitType>
{
protected:
    void SetUp() override
    {
        mRoot = vntest::BuildOfflineUnit(GetParam(), true);
        vntest::cFrameworkScope::PollAll();
        ASSERT_NE(Object(), nullptr);
        ASSERT_TRUE(Object()->HasSubscribers(cSceneCustomMIDI::kStringParameter)) << "linked to the MIDI manager";
        // Subscribes the client to what the manager passes on, under the same method number that
        // Heard() filters by. Without this link Heard() would stay empty and the checks that
        // nothing is sent would prove nothing.
        Manager()->AddObjectToInformList(0, mClient.GetHandle(), cMIDIManager::kOffNodeOut, cMIDIManager::kOffNodeOut,
                                         0, 0, false);
    }
    void TearDown() override
    {
        // Goes before the lock is taken: the server's relays take the poll lock themselves, so
        // waiting for their thread under it could deadlock.
        mRoot->DestroyTCPMIDIServerThread();
        cPollLockGuard lock;
        mRoot.reset();
    }
    cSceneCustomMIDI* Object() const { return mRoot->SceneCustomMIDI(); }
    cUnitMIDIManager* Manager() const { return mRoot->AudioCore()->GetMIDIManager(); }
    const cMixer& Mixer() const { return *mRoot->AudioCore()->GetMixer(); }
    // Ticks and polls after sending, so a test can check the mixer, Heard() and Status() as soon
    // as this returns.
    void Send(UWORD method, const tBytes& payload)
    {
        vntest::SendFrom(mClient, cSceneCustomMIDI::kName, method, payload);
        vntest::cFrameworkScope::PostTick();
        vntest::cFrameworkScope::PollAll();
    }
    /// What the MIDI manager passed on since the last call, one line per message.
    std::vector<std::string> Heard()
    {
        std::vector<std::string> heard;
        const std::vector<vntest::sSeenMessage> received = mClient.Received();
        for (size_t i = mHeardUpTo; i < received.size(); ++i)
            if (received[i].method == cMIDIManager::kOffNodeOut)
                heard.push_back(Hex(received[i].payload));
        // Moves past every message, status replies too, so the next call starts with what arrives
        // after this one.
        mHeardUpTo = received.size();
        return heard;
    }
    /// The status block a status request answers.
    std::string Status()
    {
        // Replies to earlier requests stay in the list; starting behind them keeps an old answer
        // from being taken for this one. No tick follows the request, so the reply must be there
        // when SendFrom returns.
        const size_t before = mClient.Received().size();
        vntest::SendFrom(mClient, cSceneCustomMIDI::kName, M_ALL_GET_CURRENT_STORE, {});
        const std::vector<vntest::sSeenMessage> received = mClient.Received();
        for (size_t i = before; i < received.size(); ++i)
            if (received[i].method == M_REPLY_OK)
                return Hex(received[i].payload);
        return "no reply";
    }

    vntest::cFrameworkScope mFramework{true};
    vntest::cRecordingEventLogger mLog;
    vntest::cRecordingNetObject mClient{"Scene MIDI Test Client", 4};
    std::unique_ptr<cZRBox> mRoot;
    // Index into mClient.Received() of the first message Heard() has not looked at.
    size_t mHeardUpTo = 0;
};

} // namespace

TEST_P(SceneCustomMIDI, AStatusSetStoresTheStringAndSendsItToTheMIDIManager)
{
    EXPECT_EQ(Status(), "01 00") << "empty at start";
    // Version 1, length 3, then the string: a note on whose note number 5 picks input 5 and whose
    // velocity 7F mutes it.
    Send(M_ALL_SET_CURRENT_STORE, {0x01, 0x03, 0x90, 0x05, 0x7F});
    EXPECT_NE(Mixer().Input(5).mMute, 0) << "the MIDI manager acted on the string";
    EXPECT_EQ(Heard(), std::vector<std::string>({"90 05 7F"}));
    EXPECT_EQ(Status(), "01 03 90 05 7F");
    // The recall form that honours safes sends too.
    Send(M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED, {0x01, 0x03, 0x90, 0x06, 0x7F});
    EXPECT_EQ(Heard(), std::vector<std::string>({"90 06 7F"}));
    EXPECT_NE(Mixer().Input(6).mMute, 0);
}

TEST_P(SceneCustomMIDI, EmptyStringsAndCommand256SendNothing)
{
    Send(M_ALL_SET_CURRENT_STORE, {0x01, 0x00});
    EXPECT_TRUE(Heard().empty());
    EXPECT_EQ(Status(), "01 00");
    // The command's payload has no version byte: length 2, then C0 05. The status still answers
    // with version 1 in front.
    Send(cSceneCustomMIDI::kStoreCommand, {0x02, 0xC0, 0x05});
    EXPECT_TRUE(Heard().empty()) << "command 256 stores without sending";
    EXPECT_EQ(Status(), "01 02 C0 05");
}

TEST_P(SceneCustomMIDI, AFullStringOf49BytesIsStoredAndSentWhole)
{
    tBytes string;
    for (int i = 0; i < 16; ++i)
        string.insert(string.end(), {0x90, UBYTE(i), 0x00});
    string.push_back(0xF8); // 49 bytes: 16 note messages and a clock
    ASSERT_EQ(string.size(), 49u);
    Send(M_ALL_SET_CURRENT_STORE, Concat({0x01, 49}, string));
    EXPECT_EQ(Status(), Hex(Concat({0x01, 49}, string)));
    std::string heard;
    // Joins the messages with single spaces, so how the manager splits the string does not matter;
    // 49 bytes make 49 * 3 - 1 = 146 characters.
    for (const std::string& line : Heard())
        heard += (heard.empty() ? "" : " ") + line;
    EXPECT_EQ(heard.size(), Hex(string).size()) << heard;
}

TEST_P(SceneCustomMIDI, RefusedStatusesKeepTheStringAndSendNothing)
{
    // Stored by the command so that nothing is sent and Heard() starts empty; each case below must
    // leave this string in place.
    Send(cSceneCustomMIDI::kStoreCommand, {0x02, 0xC0, 0x05});
    struct sCase
    {
        const char* what;
        UWORD method;
        tBytes payload;
        const char* report;
    };
    // The cases with length 50 carry all 50 bytes, so only the limit of 49 can refuse them;
    // "length past the message" claims 5 bytes and brings 2. An empty status is reported as
    // version 0.
    const sCase cases[] = {
        {"wrong version", M_ALL_SET_CURRENT_STORE, {0x02, 0x03, 0x90, 0x05, 0x7F}, "Mismatched version numbers: 2"},
        // A refused length used to send the previous preset's string again.
        {"length 50", M_ALL_SET_CURRENT_STORE, Concat({0x01, 50}, tBytes(50, 0x90)),
         "Length 50 greater max allowed MIDI string length"},
        {"length past the message", M_ALL_SET_CURRENT_STORE, {0x01, 0x05, 0x90, 0x05}, "runs past the message"},
        {"command with length 50", cSceneCustomMIDI::kStoreCommand, Concat({50}, tBytes(50, 0x90)),
         "Length 50 greater max allowed MIDI string length"},
        {"empty status", M_ALL_SET_CURRENT_STORE, {}, "Mismatched version numbers: 0"},
        {"status without length", M_ALL_SET_CURRENT_STORE, {0x01}, "without its MIDI string length"},
    };
    // All cases run on one unit without storing the string again, so a case that changed it would
    // fail the later ones too.
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.what);
        Send(c.method, c.payload);
        EXPECT_TRUE(Heard().empty());
        EXPECT_EQ(Status(), "01 02 C0 05");
        EXPECT_TRUE(mLog.Contains(c.report)) << c.report;
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, SceneCustomMIDI,
                         ::testing::Values(nVDXUnitType::VDX_L_ORVEL, nVDXUnitType::VDX_M_PEMBLE,
                                           nVDXUnitType::VDX_T_TAVISH));

} // namespace SceneCustomMIDITest
