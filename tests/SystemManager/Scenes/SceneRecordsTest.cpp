// The preset records the Presets screen edits one scene at a time (control string, IP string,
// track playback), its recall scope and its pickers, against a scripted scene engine and recording
// stand-ins of the three unit objects, with the Syscall thread dispatching as in the program.
#include "SystemManager/App/SystemManager.h"
#include "SystemManager/Core/GridSelectionBackend.h"
#include "SystemManager/Scenes/SafesFilterGrid.h"
#include "SystemManager/Scenes/SceneManagerBackend.h"

#include "Common/EventLog/EventLogServer.h"
#include "Common/Scenes/UnitSceneSafesOrRecallFilter.h"
#include "VNNet/Core/PollLock.h"
#include "VNNet/Core/SyscallInterface.h"
#include "VNNet/Core/SystemBuilder.h"

#include "tests/SystemManager/Core/StubConnectedUnit.h"
#include "tests/SystemManager/Scenes/ScriptedSceneEngine.h"
#include "tests/support/FrameworkSupport.h"
#include "tests/support/SyscallFramework.h"
#include "tests/support/TestSupport.h"

#include <QtCore/QCoreApplication>
#include <QtTest/QSignalSpy>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace scenetest;
using vntest::WaitUntil;

// The characters alone, with neither count nor NUL; callers put the framing a message needs in
// front or behind.
tBytes Bytes(const std::string& text)
{
    return tBytes(text.begin(), text.end());
}

/// bytes without its last n.
tBytes Cut(tBytes bytes, size_t n)
{
    // n must not exceed the size: the subtraction is unsigned and would wrap to a huge length.
    bytes.resize(bytes.size() - n);
    return bytes;
}

tBytes Zeros(size_t n)
{
    // The parentheses matter: in braces, n and 0 would be taken as a list of values and not as a
    // count and a fill byte.
    return tBytes(n, 0);
}

/// The IP record's value as the live object gets it (second version, no version byte).
tBytes IPValue(UBYTE protocol, const std::string& address, UWORD port, const tBytes& data)
{
    // Layout: protocol byte (0 for TCP, 1 otherwise), 16 address bytes, port word, count word,
    // data. For "hello" that makes 1 + 16 + 2 + 2 + 5 = 26 bytes. A stored record has a version
    // byte in front, which callers add themselves.
    tBytes value{protocol};
    // The address field has a fixed width filled up with zeros. The copy below does not check the
    // length, so address may have at most 16 characters.
    tBytes field(16, 0);
    std::copy(address.begin(), address.end(), field.begin());
    return value + field + Word(port) + Word(UWORD(data.size())) + data;
}

/// A 16-input unit (the third type) with a playback track list; inputs 1 and 2 are a pair while
/// pairedInputs is set.
class cTrackUnit : public vntest::cStubConnectedUnit
{
public:
    // The channels are bare QObjects carrying just the two dynamic properties set here, the name
    // ("Ch1" to "Ch16") and the stereo right-hand flag.
    cTrackUnit()
    {
        for (int n = 0; n < 16; ++n) {
            mChannels.emplace_back(new QObject);
            mChannels.back()->setProperty("name", QStringLiteral("Ch%1").arg(n + 1));
            mChannels.back()->setProperty("isStereoRHS", false);
        }
    }
    int unitNumberOfInputs() const override { return 16; }
    int unitNumberOfMixes() const override { return 8; }
    int numberOfZones() const override { return 8; }
    int ConnectedUnitType() const override { return type; }
    QObject* inputChannelBackend(int n) const override
    {
        // The flag is refreshed on each look-up, so a test can flip pairedInputs while a backend
        // is open and the next look-up sees it. Index 1 is the second input, the right-hand side
        // of the pair.
        mChannels[1]->setProperty("isStereoRHS", pairedInputs);
        return n >= 0 && n < 16 ? mChannels[size_t(n)].get() : nullptr;
    }
    // Zones hand out the first eight input objects, so the second zone also carries whatever
    // stereo flag the second input has.
    QObject* zoneChannelBackend(int n) const override { return n >= 0 && n < 8 ? mChannels[size_t(n)].get() : nullptr; }
    // Returns the list as it is at the time of the call, so a test can refill tracks between two
    // pickers without a new unit.
    QList<QPair<int, QString>> PlaybackTracks() const override { return tracks; }
    QList<QPair<int, QString>> tracks;
    bool pairedInputs = false;
    int type = 3;

private:
    // Owns the channel objects; the look-ups above give out raw pointers that are valid only as
    // long as this unit lives.
    std::vector<std::unique_ptr<QObject>> mChannels;
};

class SceneRecordsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        mLogServer = MakeNetObject<cEventLogServer>("Event Log Server");
        mManager = std::make_unique<cSystemManager>();
        mEngine = MakeNetObject<cScriptedSceneEngine>();
        mMIDI = MakeNetObject<cRecordingUnitObject>("Scene Custom MIDI");
        mPlayback = MakeNetObject<cRecordingUnitObject>("Playback Manager");
        mIP = MakeNetObject<cRecordingUnitObject>("Custom IP Send");
    }
    void TearDown() override
    {
        // The backend goes first, while the manager, the engine and the unit objects it works with
        // still exist.
        if (mBackend)
            mBackend->UnregisterAndDeleteLater();
        // No event loop is running here to carry out the deferred delete, so it is sent by hand;
        // otherwise the backend would outlive the objects reset below.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        mManager.reset();
        mIP.reset();
        mPlayback.reset();
        mMIDI.reset();
        mEngine.reset();
        mLogServer.reset();
        // The framework stops last, after the objects that were created on it are gone.
        mFramework.Stop();
    }
    // Without a unit the system manager itself serves as the connected unit, which is enough for
    // tests that need no channels or tracks.
    void MakeBackend(cConnectedUnit* unit = nullptr)
    {
        cPollLockGuard lock;
        mBackend = new cSceneManagerBackend(unit ? *unit : *mManager);
    }
    bool WaitForIdle()
    {
        // All four conditions must hold at the same moment. Tests wait for this before they count
        // requests or hold replies to a number, so that start-up traffic does not mix with their
        // own.
        return WaitUntil([&] {
            return mBackend->LookupsDone() && mBackend->AllHeadersFetched() && mBackend->ActiveRequest() == 0 &&
                   !gSystemBuilder->IsBusy();
        });
    }
    // Returns a copy in order of sending, so the caller can inspect it without the lock. Two calls
    // give two separate vectors: never pair iterators from different calls.
    std::vector<tBytes> Requests(UWORD method)
    {
        cPollLockGuard lock;
        return mEngine->Requests(method);
    }
    std::vector<std::pair<UWORD, tBytes>> Received(const tNetObjectPtr<cRecordingUnitObject>& object)
    {
        cPollLockGuard lock;
        return object->mReceived;
    }
    // The scene number counts from 0 and the record is the complete stored form, version byte
    // included. Storing again under the same scene and name replaces the earlier record.
    void Store(int scene, const std::string& name, const tBytes& record)
    {
        cPollLockGuard lock;
        mEngine->mRecords[{scene, name}] = record;
    }
    // For checks that something did not happen: such a check would pass too early if a request or
    // signal were still on its way.
    void Settle()
    {
        EXPECT_TRUE(vntest::LetPendingLand());
        // The names signal comes once its collation timer has run.
        if (mBackend) {
            EXPECT_TRUE(WaitForTimers(*mBackend));
        }
        // The timers may have set off new work, so what is pending is given time to land once
        // more.
        EXPECT_TRUE(vntest::LetPendingLand());
    }

    // Declared before the framework, so it is constructed earlier and destroyed later, and can
    // record throughout the framework's life.
    vntest::cRecordingEventLogger mLog;
    vntest::cRunningFramework mFramework{false};
    tNetObjectPtr<cEventLogServer> mLogServer;
    std::unique_ptr<cSystemManager> mManager;
    tNetObjectPtr<cScriptedSceneEngine> mEngine;
    tNetObjectPtr<cRecordingUnitObject> mMIDI;
    tNetObjectPtr<cRecordingUnitObject> mPlayback;
    tNetObjectPtr<cRecordingUnitObject> mIP;
    // Not owned by a smart pointer: TearDown retires it through UnregisterAndDeleteLater. It stays
    // null until MakeBackend has run.
    cSceneManagerBackend* mBackend = nullptr;
};

// Reading both strings: the requests name the records with a length byte and no NUL; what the
// dialog gets for each stored form. A damaged record (cut short of its own count, an IP record the
// reader refuses) counts as none, reported, so no bytes beyond the reply are read.
TEST_F(SceneRecordsTest, ControlAndIPStringsAsStoredAndDamaged)
{
    struct sCase
    {
        const char* what;
        // Kept apart from the bytes, because a record of no bytes (the last case) is something
        // else than no record: it is reported, a missing one is not.
        bool hasMIDI;
        tBytes midi;
        bool hasIP;
        tBytes ip;
        QList<int> expectedMIDI;
        QString address;
        bool tcp;
        int port;
        QList<int> expectedIP;
        const char* report; // "" when none is expected
    };
    // A control string record is version, count, bytes: {1, 3, 0x90, 0x05, 0x7F} holds three,
    // while {1, 9, 0x90} promises nine and has one. The first IP version has a one-byte count (2,
    // then "ok") where the second has a word. Cut by 2, the "abcdef" record still counts 6 data
    // bytes but holds 4.
    const sCase cases[] = {
        {"none stored", false, {}, false, {}, {}, "", false, 0, {}, ""},
        {"both stored",
         true,
         {1, 3, 0x90, 0x05, 0x7F},
         true,
         tBytes{2} + IPValue(1, "127.0.0.1", 9000, Bytes("hello")),
         {0x90, 0x05, 0x7F},
         "127.0.0.1",
         false,
         9000,
         {'h', 'e', 'l', 'l', 'o'},
         ""},
        {"first IP version, TCP",
         true,
         {1, 0},
         true,
         tBytes{1, 0} + Bytes("10.0.0.2") + Zeros(8) + Word(23) + tBytes{2, 'o', 'k'},
         {},
         "10.0.0.2",
         true,
         23,
         {'o', 'k'},
         ""},
        {"control string cut short", true, {1, 9, 0x90}, false, {}, {}, "", false, 0, {}, "control string record"},
        {"control string without its count", true, {1}, false, {}, {}, "", false, 0, {}, "control string record"},
        {"IP record cut short",
         false,
         {},
         true,
         tBytes{2, 0, '1', '0'},
         {},
         "",
         false,
         0,
         {},
         "damaged IP string record"},
        {"IP data cut short",
         false,
         {},
         true,
         Cut(tBytes{2} + IPValue(0, "10.0.0.9", 80, Bytes("abcdef")), 2),
         {},
         "",
         false,
         0,
         {},
         "damaged IP string record"},
        {"IP record of no bytes", false, {}, true, tBytes{}, {}, "", false, 0, {}, "empty IP string record"},
    };
    MakeBackend();
    ASSERT_TRUE(WaitForIdle());
    // Each case gets a scene of its own, from 20 on, so that no record stored for an earlier case
    // is found.
    int scene = 20;
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.hasMIDI)
            Store(scene, "Scene Custom MIDI", c.midi);
        if (c.hasIP)
            Store(scene, "Custom IP Send", c.ip);
        // The spies are in place before the request, so a quick reply cannot slip past them.
        QSignalSpy ready(mBackend, &cSceneManagerBackend::customMIDIAndIPReady);
        QSignalSpy midiChanged(mBackend, &cSceneManagerBackend::customMIDIForSceneChanged);
        mBackend->requestCustomMIDIAndIPForScene(scene);
        // The ready signal is expected in each case, the damaged ones included: a record counted
        // as none still opens the dialog, with empty fields.
        ASSERT_TRUE(WaitUntil([&] { return ready.count() == 1; }));
        EXPECT_EQ(midiChanged.count(), 1) << "the control string is stored before the ready signal";
        // A case without a record expects empty values even after a case that had some, so the
        // previous scene's strings must be replaced, not left standing.
        EXPECT_EQ(mBackend->customMIDIForScene(), c.expectedMIDI);
        EXPECT_EQ(mBackend->customIPAddressForScene(), c.address);
        EXPECT_EQ(mBackend->customIPIsTCPForScene(), c.tcp);
        EXPECT_EQ(mBackend->customIPPortForScene(), c.port);
        EXPECT_EQ(mBackend->customIPMessageForScene(), c.expectedIP);
        // The error text is waited for separately, as it need not be there yet when the ready
        // signal comes.
        if (*c.report) {
            EXPECT_TRUE(WaitUntil([&] { return mBackend->lastRecordError().contains(QLatin1String(c.report)); }))
                << mBackend->lastRecordError().toStdString();
        }
        ++scene;
    }
    // The first two requests belong to scene 20, control string before IP string: scene word, then
    // the name's length (17 and 14), then the name.
    EXPECT_EQ(Requests(262).front(), Word(20) + tBytes{17} + Bytes("Scene Custom MIDI"));
    EXPECT_EQ(Requests(262).at(1), Word(20) + tBytes{14} + Bytes("Custom IP Send"));
}

// A control string of a wrong version or longer than 50 is not delivered (the dialog keeps the
// previous one) while the IP read still runs; an IP record of an unknown version delivers nothing
// and the dialog does not open.
TEST_F(SceneRecordsTest, RefusedRecordsKeepThePreviousValues)
{
    MakeBackend();
    ASSERT_TRUE(WaitForIdle());
    // A valid record of version 1 with two bytes sets the values that the refused records must
    // leave alone.
    Store(1, "Scene Custom MIDI", {1, 2, 0xB0, 0x07});
    QSignalSpy ready(mBackend, &cSceneManagerBackend::customMIDIAndIPReady);
    mBackend->requestCustomMIDIAndIPForScene(1);
    ASSERT_TRUE(WaitUntil([&] { return ready.count() == 1; }));
    ASSERT_EQ(mBackend->customMIDIForScene(), (QList<int>{0xB0, 0x07}));

    // The first record has the wrong version. The second is complete, with 51 bytes as its count
    // says, so it is refused for its length alone and not as damaged.
    for (const tBytes& stored : {tBytes{2, 1, 0x90}, tBytes{1, 51} + Zeros(51)}) {
        Store(2, "Scene Custom MIDI", stored);
        // The spy runs on through the whole test, so each round waits for one signal more than it
        // started with.
        const int before = ready.count();
        mBackend->requestCustomMIDIAndIPForScene(2);
        ASSERT_TRUE(WaitUntil([&] { return ready.count() == before + 1; })) << "the IP part still opens the dialog";
        EXPECT_EQ(mBackend->customMIDIForScene(), (QList<int>{0xB0, 0x07}));
    }
    Store(3, "Custom IP Send", {3, 0});
    mBackend->requestCustomMIDIAndIPForScene(3);
    // Eight requests: four reads (scene 1, scene 2 twice, scene 3) with a control string and an IP
    // string request each.
    ASSERT_TRUE(WaitUntil([&] { return Requests(262).size() == 8 && mBackend->ActiveRequest() == 0; }));
    Settle();
    // The three signals are those of scene 1 and of the two rounds on scene 2.
    EXPECT_EQ(ready.count(), 3) << "no dialog for an IP record of an unknown version";
}

// Writing: each string goes to its live object, then the scene stores it (256, name with NUL and
// two zero bytes) or, when empty, removes it (257); the control string before the IP string.
TEST_F(SceneRecordsTest, WritesGoToTheLiveObjectThenStoreOrRemove)
{
    MakeBackend();
    ASSERT_TRUE(WaitForIdle());
    ASSERT_TRUE(mBackend->setCustomMIDIAndIPForScene(4, {0x90, 0x05, 0x7F}, QStringLiteral("127.0.0.1"), false, 9000,
                                                     {'h', 'e', 'l', 'l', 'o'}));
    ASSERT_TRUE(WaitUntil([&] { return Requests(256).size() == 2 && mBackend->ActiveRequest() == 0; }));
    // The live object takes the count and the bytes without the version byte that a stored record
    // begins with.
    EXPECT_EQ(Received(mMIDI), (std::vector<std::pair<UWORD, tBytes>>{{256, {3, 0x90, 0x05, 0x7F}}}));
    EXPECT_EQ(Received(mIP),
              (std::vector<std::pair<UWORD, tBytes>>{{256, IPValue(1, "127.0.0.1", 9000, Bytes("hello"))}}));
    EXPECT_EQ(Requests(256).at(0), Word(4) + Text("Scene Custom MIDI") + Zeros(2));
    EXPECT_EQ(Requests(256).at(1), Word(4) + Text("Custom IP Send") + Zeros(2));
    // The screen's own values follow the write at once; nothing was read back from the scene in
    // this test.
    EXPECT_EQ(mBackend->customIPPortForScene(), 9000);

    // An empty address is accepted here because the IP string is empty too.
    ASSERT_TRUE(mBackend->setCustomMIDIAndIPForScene(4, {}, QString(), true, 0, {}));
    ASSERT_TRUE(WaitUntil([&] { return Requests(257).size() == 2 && mBackend->ActiveRequest() == 0; }));
    // Even for a removal the live object is sent its empty value first: a count of 0 here, and an
    // IP value of zeros below.
    EXPECT_EQ(Received(mMIDI).back(), (std::pair<UWORD, tBytes>{256, {0}}));
    EXPECT_EQ(Received(mIP).back(), (std::pair<UWORD, tBytes>{256, IPValue(0, "", 0, {})}));
    EXPECT_EQ(Requests(257),
              (std::vector<tBytes>{Word(4) + Text("Scene Custom MIDI"), Word(4) + Text("Custom IP Send")}));

    // The counts run on from above: this is the third store, after the two strings.
    ASSERT_TRUE(mBackend->setPlaybackInfoForScene(4, 7, 4));
    ASSERT_TRUE(WaitUntil([&] { return Requests(256).size() == 3 && mBackend->ActiveRequest() == 0; }));
    // Track 0 means no track, so the record is removed although a mode (2) is given. The live
    // object still gets both numbers.
    ASSERT_TRUE(mBackend->setPlaybackInfoForScene(4, 0, 2));
    ASSERT_TRUE(WaitUntil([&] { return Requests(257).size() == 3 && mBackend->ActiveRequest() == 0; }));
    // The payload is the track as a word followed by the mode as one byte.
    EXPECT_EQ(Received(mPlayback),
              (std::vector<std::pair<UWORD, tBytes>>{{4100, Word(7) + tBytes{4}}, {4100, Word(0) + tBytes{2}}}));
    EXPECT_EQ(Requests(256).back(), Word(4) + Text("Playback Manager") + Zeros(2));
    EXPECT_EQ(Requests(257).back(), Word(4) + Text("Playback Manager"));
}

// What the unit would refuse or could not use is refused before anything is sent, reported: the
// unit's control-string object takes 49 bytes (a longer one would leave the scene with its old
// string while the screen showed the new one), and the address is dialled as dotted IPv4.
TEST_F(SceneRecordsTest, InvalidStringsAreRefusedBeforeSending)
{
    struct sCase
    {
        const char* what;
        QList<int> midi;
        QString address;
        int port;
        QList<int> ip;
        const char* report;
    };
    // The values 0 to 49: fifty bytes that are each valid, so only their number can be refused.
    // The first 49 serve as the accepted string further down.
    QList<int> fifty;
    for (int i = 0; i < 50; ++i)
        fifty.append(i);
    const QList<int> hello{'h', 'i'};
    // Each case breaks one rule and is valid otherwise, so the report shows which check refused
    // it. "010.000.000.0001" has 16 characters, one too many.
    const sCase cases[] = {
        {"50 control bytes", fifty, "10.0.0.1", 80, hello, "maximum byte length of 49"},
        {"a control number above 255", {0x90, 256}, "10.0.0.1", 80, hello, "outside 0 to 255"},
        {"a negative IP number", {}, "10.0.0.1", 80, {-1}, "outside 0 to 255"},
        {"port above 65535", {}, "10.0.0.1", 65536, hello, "Port must be from 0 to 65535"},
        {"three numbers", {}, "10.0.1", 80, hello, "Invalid IP address"},
        {"longer than 15 characters", {}, "010.000.000.0001", 80, hello, "Invalid IP address"},
        {"a name", {}, "unit.local", 80, hello, "Invalid IP address"},
        {"no address with a string", {}, "", 80, hello, "Invalid IP address"},
        {"1001 IP bytes", {}, "10.0.0.1", 80, QList<int>() << QVector<int>(1001, 65).toList(), "1000"},
    };
    MakeBackend();
    ASSERT_TRUE(WaitForIdle());
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.what);
        QSignalSpy changed(mBackend, &cSceneManagerBackend::customMIDIForSceneChanged);
        // The call returns false at once, and the values on the screen must not have changed by
        // then.
        EXPECT_FALSE(mBackend->setCustomMIDIAndIPForScene(6, c.midi, c.address, false, c.port, c.ip));
        EXPECT_EQ(changed.count(), 0) << "the screen keeps what the unit holds";
        EXPECT_TRUE(WaitUntil([&] { return mBackend->lastRecordError().contains(QLatin1String(c.report)); }))
            << mBackend->lastRecordError().toStdString();
    }
    // The longest string accepted, one byte below the first refused case.
    QList<int> fortyNine = fifty.mid(0, 49);
    EXPECT_TRUE(mBackend->setCustomMIDIAndIPForScene(6, fortyNine, QString(), false, 0, {}));
    // One store only: the IP string is empty, so it is removed with 257 and does not count here.
    ASSERT_TRUE(WaitUntil([&] { return Requests(256).size() == 1 && mBackend->ActiveRequest() == 0; }));
    Settle();
    // The refused cases came before this write, so anything they had sent would have been recorded
    // by now and raise the count.
    EXPECT_EQ(Received(mMIDI).size(), 1u) << "only the valid write went out";
    // One count byte and the 49 bytes of the string.
    EXPECT_EQ(Received(mMIDI).front().second.size(), 50u);
    // 70000 does not fit the word in which the track is sent, and mode 5 lies above stereo, which
    // is 4.
    EXPECT_FALSE(mBackend->setPlaybackInfoForScene(6, 70000, 4));
    EXPECT_FALSE(mBackend->setPlaybackInfoForScene(6, 1, 5));
}

// A locked scene refuses the store: the screen is told, where it showed nothing before.
TEST_F(SceneRecordsTest, ARefusedStoreIsReported)
{
    MakeBackend();
    ASSERT_TRUE(WaitForIdle());
    {
        // The lock is held just for the change and is free again before the test waits on work of
        // the Syscall thread.
        cPollLockGuard lock;
        mEngine->mRefuse = true;
    }
    QSignalSpy error(mBackend, &cSceneManagerBackend::lastRecordErrorChanged);
    // True means only that the write was accepted for sending; the scene's refusal arrives later,
    // through the error signal.
    ASSERT_TRUE(mBackend->setPlaybackInfoForScene(8, 3, 2));
    ASSERT_TRUE(WaitUntil([&] { return error.count() == 1; }));
    // Scenes count from 0 in the calls and from 1 on the screen, so scene 8 is reported as preset
    // 9.
    EXPECT_EQ(mBackend->lastRecordError(), QStringLiteral("Preset 9 refused its track playback (is it locked?)"));
    EXPECT_TRUE(mLog.Contains(QStringLiteral("refused its track playback")));
}

// Track playback: the UWORD at byte 1 and the mode at byte 3; a reply under 4 bytes or a FAIL
// gives track 0 and mode 0.
TEST_F(SceneRecordsTest, PlaybackReadsAndShortReplies)
{
    // The track's high byte comes first: {1, 1, 2, 3} gives 1 * 256 + 2 = 258 and mode 3. With
    // four bytes that is also the shortest reply accepted, and {1, 0, 7} is one byte short.
    const struct
    {
        bool stored;
        tBytes record;
        int track;
        int mode;
    } cases[] = {
        {true, {1, 0, 7, 4, 0}, 7, 4}, {true, {1, 1, 2, 3}, 258, 3}, {true, {1, 0, 7}, 0, 0}, {false, {}, 0, 0}};
    MakeBackend();
    ASSERT_TRUE(WaitForIdle());
    int scene = 30;
    for (const auto& c : cases) {
        SCOPED_TRACE(scene);
        if (c.stored)
            Store(scene, "Playback Manager", c.record);
        // Track 99 and mode 1 occur in no expected result, so a reply that failed to reset the
        // values would show.
        mBackend->setPlaybackInfoForScene(0, 99, 1); // a value to be overwritten
        QSignalSpy ready(mBackend, &cSceneManagerBackend::playbackInfoReady);
        mBackend->requestPlaybackInfoForScene(scene);
        ASSERT_TRUE(WaitUntil([&] { return ready.count() == 1; }));
        EXPECT_EQ(mBackend->playbackTrackForScene(), c.track);
        EXPECT_EQ(mBackend->playbackChannelForScene(), c.mode);
        ++scene;
    }
    EXPECT_EQ(Requests(262).front(), Word(30) + tBytes{16} + Bytes("Playback Manager"));
}

// The queue serves scope, control string, IP string, playback, then the writes: control string,
// IP string, playback; all after the headers and before the name.
TEST_F(SceneRecordsTest, RecordRequestsAreServedInTheirOrder)
{
    {
        // Holding back the headers' reply keeps the queue from moving on, so that all requests
        // below are waiting together when it is released.
        cPollLockGuard lock;
        mEngine->mHoldBulk = true;
    }
    MakeBackend();
    // The headers request must be out before anything is queued, otherwise the hold would not yet
    // be in effect.
    ASSERT_TRUE(WaitUntil([&] { return Requests(4109).size() == 1; }));
    // The calls are made in the reverse of the expected order, so the sequence seen at the end can
    // come only from the queue's priorities and not from the order of calling.
    mBackend->SetSceneName(1, QStringLiteral("Named"));
    mBackend->setPlaybackInfoForScene(2, 5, 4);
    mBackend->setCustomMIDIAndIPForScene(2, {1}, QStringLiteral("10.0.0.1"), true, 1, {2});
    mBackend->requestPlaybackInfoForScene(2);
    mBackend->requestCustomMIDIAndIPForScene(2);
    mBackend->setSafesFiltersFromScene(2);
    {
        cPollLockGuard lock;
        // The hold is lifted before the held reply is released, so that later bulk requests are
        // answered as usual.
        mEngine->mHoldBulk = false;
        mEngine->ReleaseHeld();
    }
    // The name request is the last in the order, so once it has been seen and nothing is active,
    // the others have been served.
    ASSERT_TRUE(WaitUntil([&] { return Requests(268).size() == 1 && mBackend->ActiveRequest() == 0; }));
    std::vector<std::pair<UWORD, std::string>> order;
    {
        cPollLockGuard lock;
        // The engine's full list is read directly, since Requests() picks out one method and loses
        // the order between methods.
        for (const auto& request : mEngine->mRequests) {
            const tBytes& p = request.second;
            // A read's name follows the scene word and the length byte, hence 3 bytes are skipped.
            // A store's name follows the scene word and ends before the NUL and two zero bytes,
            // hence 2 are skipped and 3 dropped. Scope and name requests are noted by method
            // alone.
            if (request.first == 262)
                order.push_back({262, std::string(p.begin() + 3, p.end())});
            else if (request.first == 256 || request.first == 271 || request.first == 268)
                order.push_back({request.first, request.first == 256 ? std::string(p.begin() + 2, p.end() - 3) : ""});
        }
    }
    EXPECT_EQ(order, (std::vector<std::pair<UWORD, std::string>>{{271, ""},
                                                                 {262, "Scene Custom MIDI"},
                                                                 {262, "Custom IP Send"},
                                                                 {262, "Playback Manager"},
                                                                 {256, "Scene Custom MIDI"},
                                                                 {256, "Custom IP Send"},
                                                                 {256, "Playback Manager"},
                                                                 {268, ""}}));
}

// The scope: a full block read builds the scope screens (a short one is a FAIL: no editor,
// reported); a second read drops the first editor before it is queued; "Copy To..." sends the
// edited block to each chosen scene with 272 and keeps the editor; once the unit's stereo pairs
// changed under an open editor, neither "Copy To..." nor OK sends anything.
TEST_F(SceneRecordsTest, RecallScopeReadEditAndCopy)
{
    // The filter class writes the block itself, so its length and layout are exactly what the
    // reader expects.
    cUnitSceneSafesOrRecallFilter stored;
    cVNNetMessage form;
    form.SetLength(cUnitSceneSafesOrRecallFilter::GetMessageLength());
    int position = 0;
    ASSERT_TRUE(stored.AddSceneSafesOrRecallFilterToVNNetMessage(form, position));
    const tBytes block(form.GetDataBuffer(), form.GetDataBuffer() + form.GetLength());
    {
        cPollLockGuard lock;
        mEngine->mFilters[2] = block;
        // One byte short is enough to make the read fail.
        mEngine->mFilters[3] = tBytes(block.begin(), block.end() - 1);
    }
    cTrackUnit unit;
    MakeBackend(&unit);
    ASSERT_TRUE(WaitForIdle());

    // The failing read goes first, while there is no editor yet, so the null check below shows
    // that none was built.
    mBackend->setSafesFiltersFromScene(3);
    ASSERT_TRUE(WaitUntil([&] { return mBackend->lastRecordError().contains(QLatin1String("cut short")); }));
    EXPECT_EQ(mBackend->combinedSafesFiltersBackend(), nullptr);

    mBackend->setSafesFiltersFromScene(2);
    ASSERT_TRUE(WaitUntil([&] { return mBackend->combinedSafesFiltersBackend() != nullptr; }));
    // A QPointer turns null when its object is destroyed, which shows below that the first editor
    // is really deleted and not just replaced.
    QPointer<QObject> first = mBackend->combinedSafesFiltersBackend();
    EXPECT_EQ(first->parent(), mBackend);
    EXPECT_FALSE(mBackend->combinedSafesFiltersBackend()->Grids().isEmpty());
    mBackend->gridItemChosen(cSceneManagerBackend::GRID_FILTER_COPY, 2, 0); // "Copy From..."
    EXPECT_EQ(mBackend->combinedSafesFiltersBackend(), nullptr) << "dropped before the read is queued";
    ASSERT_TRUE(WaitUntil([&] { return mBackend->combinedSafesFiltersBackend() != nullptr; }));
    // The old editor is deleted later, not at once, so the deferred deletion is carried out here
    // before the check.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());

    // Both scenes come from one choice in the picker; each gets a request with its scene word in
    // front of the block.
    mBackend->gridItemsChosen(cSceneManagerBackend::GRID_FILTER_COPY, {3, 7});
    ASSERT_TRUE(WaitUntil([&] { return Requests(272).size() == 2; }));
    ASSERT_EQ(Requests(272).at(0).size(), 2u + block.size());
    // Kept in a variable because the comparisons below need iterators into one and the same copy.
    const std::vector<tBytes> copies = Requests(272);
    EXPECT_EQ(tBytes(copies[0].begin(), copies[0].begin() + 2), Word(3));
    EXPECT_EQ(tBytes(copies[1].begin(), copies[1].begin() + 2), Word(7));
    EXPECT_TRUE(std::equal(copies[0].begin() + 2, copies[0].end(), copies[1].begin() + 2)) << "the same block to both";
    EXPECT_NE(mBackend->combinedSafesFiltersBackend(), nullptr) << "the editor stays";

    unit.pairedInputs = true; // the unit's pairs changed while the editor was open
    // Both ways of sending are tried while the pairs differ: OK for scene 2 and a copy to scene 9.
    mBackend->applySafesFiltersToScene(2);
    mBackend->gridItemsChosen(cSceneManagerBackend::GRID_FILTER_COPY, {9});
    Settle();
    EXPECT_EQ(Requests(272).size(), 2u) << "nothing from screens that no longer match the unit";
    EXPECT_TRUE(mBackend->lastRecordError().contains(QLatin1String("changed while it was edited")));

    // With the pairs as they were when the editor was built, OK works again without a new read:
    // the refusal above left the editor open.
    unit.pairedInputs = false;
    mBackend->applySafesFiltersToScene(2);
    ASSERT_TRUE(WaitUntil([&] { return Requests(272).size() == 3; }));
    const tBytes applied = Requests(272).back();
    EXPECT_EQ(tBytes(applied.begin(), applied.begin() + 2), Word(2));
    // Unlike a copy, OK ends the editing and drops the editor.
    EXPECT_EQ(mBackend->combinedSafesFiltersBackend(), nullptr);
    mBackend->gridItemChosen(3, 1, 0); // an unknown picker does nothing
    Settle();
    // The three reads are scene 3, scene 2 and "Copy From..."; neither the unknown picker nor OK
    // added one.
    EXPECT_EQ(Requests(271).size(), 3u);
}

// The three scene pickers and the track picker: titles, grid types, "None" choices, pages.
TEST_F(SceneRecordsTest, Pickers)
{
    cTrackUnit unit;
    MakeBackend(&unit);
    ASSERT_TRUE(WaitForIdle());
    // A page holds 32 tracks: 33 fill one page and leave 1 on the second, 40 leave 8. Numbers
    // start at 100, so current track 139 is the last of 40 and opens tab 1. Track 5 is not in the
    // list, so the first tab opens with nothing highlighted.
    const struct
    {
        int tracks;
        int current;
        int pages;
        int lastPageItems;
        int initialTab;
        int highlighted; // unique index, -1 for none
    } cases[] = {{0, 0, 0, 0, 0, -1}, {33, 0, 2, 1, 0, -1}, {40, 139, 2, 8, 1, 139}, {40, 5, 2, 8, 0, -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tracks);
        unit.tracks.clear();
        for (int i = 0; i < c.tracks; ++i)
            unit.tracks.append({100 + i, QStringLiteral("Track %1").arg(i)});
        // The picker takes the current track from the value set here, without waiting for the
        // write to reach the unit.
        mBackend->setPlaybackInfoForScene(0, c.current, 4);
        // The caller owns the picker, so it is deleted at the end of each round.
        std::unique_ptr<cGridSelectionTabsBackend> tabs(mBackend->createTrackGridSelection());
        EXPECT_EQ(tabs->title(), QStringLiteral("Select track"));
        EXPECT_EQ(tabs->gridType(), 1);
        EXPECT_TRUE(tabs->isSingleSelectionMode());
        EXPECT_EQ(tabs->topLevelChoice(), QStringLiteral("Select None"));
        // "Select None" can be chosen whether or not a track is set; it delivers 0, the number
        // that stands for no track.
        EXPECT_TRUE(tabs->topLevelChoiceActive());
        EXPECT_EQ(tabs->topLevelChoiceParam1(), 0);
        // The picker reports to this backend, through the gridItemChosen calls made further down.
        EXPECT_EQ(tabs->resultObject(), mBackend);
        ASSERT_EQ(tabs->Grids().size(), c.pages);
        EXPECT_EQ(tabs->initialTab(), c.initialTab);
        int highlighted = -1;
        for (cGridSelectionBackend* page : tabs->Grids()) {
            EXPECT_EQ(page->columns(), 4);
            EXPECT_EQ(page->itemWidth(), 200);
            EXPECT_EQ(page->itemHeight(), 30);
            for (cGridSelectionBackendItem* item : page->Items())
                if (item->highlighted())
                    highlighted = item->param1();
        }
        // Without tracks there are no pages at all, and taking the first or last of an empty list
        // would be undefined.
        if (c.pages > 0) {
            EXPECT_EQ(tabs->Grids().back()->title(), QStringLiteral("Page %1").arg(c.pages));
            EXPECT_EQ(tabs->Grids().back()->Items().size(), c.lastPageItems);
            EXPECT_EQ(tabs->Grids().front()->Items().front()->text(), QStringLiteral("100: Track 0"));
        }
        EXPECT_EQ(highlighted, c.highlighted);
    }
    QSignalSpy track(mBackend, &cSceneManagerBackend::trackPopupSelectedItem);
    // The chosen track's number comes out as the first argument of the signal, and 0 for "Select
    // None".
    mBackend->gridItemChosen(cSceneManagerBackend::GRID_TRACK, 104, 0);
    mBackend->gridItemChosen(cSceneManagerBackend::GRID_TRACK, 0, 0);
    ASSERT_EQ(track.count(), 2);
    EXPECT_EQ(track.at(0).at(0).toInt(), 104);
    EXPECT_EQ(track.at(1).at(0).toInt(), 0);
}

// The split-mono warnings show only on the 64-input unit, for a mode that does not suit the setting.
TEST_F(SceneRecordsTest, SplitMonoWarningsOnlyOnTheLargestUnit)
{
    cTrackUnit unit;
    unit.type = 1;
    MakeBackend(&unit);
    ASSERT_TRUE(WaitForIdle());
    const QString stereoWarning =
        QStringLiteral("(Warning: stereo playback mode not available with Split Mono active - playback disabled)");
    const QString monoWarning =
        QStringLiteral("(Warning: mono playback mode not available with Split Mono inactive - will play as stereo)");
    EXPECT_EQ(mBackend->playbackModeWarning(4, true), stereoWarning);
    EXPECT_EQ(mBackend->playbackModeWarning(0, true), stereoWarning) << "an old mode shows as stereo";
    EXPECT_EQ(mBackend->playbackModeWarning(2, false), monoWarning);
    // Mode 3 is a mono mode and suits an active Split Mono, as stereo suits an inactive one below:
    // no warning.
    EXPECT_EQ(mBackend->playbackModeWarning(3, true), QString());
    EXPECT_EQ(mBackend->playbackModeWarning(4, false), QString());
    // The unit's type is asked at each call, so the same backend stops warning once the type
    // changes.
    unit.type = 2;
    EXPECT_EQ(mBackend->playbackModeWarning(4, true), QString());
}

// The scene pickers through the system manager's scene grid.
TEST_F(SceneRecordsTest, ScenePickers)
{
    {
        // Set before the backend exists, so that its start-up read already finds scene 3.
        cPollLockGuard lock;
        mEngine->mPowerUp = 3;
    }
    MakeBackend();
    ASSERT_TRUE(WaitForIdle());
    // Waited for on its own, since WaitForIdle does not look at the power-up scene.
    ASSERT_TRUE(WaitUntil([&] { return mBackend->powerUpSceneNumber() == 3; }));
    const struct
    {
        // The function that makes the picker, so that one loop can check all three.
        std::function<cGridSelectionTabsBackend*(cSceneManagerBackend&)> make;
        const char* title;
        int type;
        bool none;
        bool several;
    } cases[] = {
        {[](cSceneManagerBackend& b) { return b.createUnitStartupSceneGridSelection(); }, "Select Preset", 0, true,
         false},
        {[](cSceneManagerBackend& b) { return b.createFilterCopyFromGridSelection(); },
         "Select Preset to copy Recall Scope from", 2, false, false},
        {[](cSceneManagerBackend& b) { return b.createFilterCopyToGridSelection(); },
         "Select Presets to apply current Recall Scope to", 2, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        std::unique_ptr<cGridSelectionTabsBackend> tabs(c.make(*mBackend));
        ASSERT_NE(tabs, nullptr);
        EXPECT_EQ(tabs->title(), QLatin1String(c.title));
        EXPECT_EQ(tabs->gridType(), c.type);
        EXPECT_EQ(tabs->hasTopLevelChoice(), c.none);
        // Only "Copy To..." takes several scenes; the other two need exactly one answer.
        EXPECT_EQ(tabs->isSingleSelectionMode(), !c.several);
        EXPECT_EQ(tabs->resultObject(), mBackend);
    }
    mBackend->gridItemChosen(cSceneManagerBackend::GRID_STARTUP_SCENE, 6, 0);
    mBackend->gridItemChosen(cSceneManagerBackend::GRID_STARTUP_SCENE, -1, -1); // "None"
    ASSERT_TRUE(WaitUntil([&] { return Requests(4097).size() == 2; }));
    // -1 for "None" is sent as a 16-bit word and so arrives as 0xFFFF.
    EXPECT_EQ(Requests(4097), (std::vector<tBytes>{Word(6), Word(0xFFFF)}));
}

} // namespace

namespace {

// The dialogs' checks: the control string's limit is what the unit's object takes (49), the IP
// string's 1000 in every format; positions of invalid numbers; ports.
TEST(SceneRecordDialogChecks, MessagesOfTheControlAndIPStringsAndPort)
{
    QStringList fortyNine, fifty;
    // The first 49 numbers go into one list and the last into the other; the line after the loop
    // joins them into a list of 50.
    for (int i = 0; i < 50; ++i)
        (i < 49 ? fortyNine : fifty) << QStringLiteral("7F");
    fifty = fortyNine + fifty;
    // Base 16 or 10 reads numbers, base 0 takes the text as it stands. The limit applies to
    // numbers, not characters: 49 hex numbers take 146 characters and pass. "G5" is no hex number
    // and 300 exceeds a byte. The 50 numbers refused as a control string are accepted as an IP
    // string.
    const struct
    {
        bool ip;
        QString text;
        int base;
        const char* error;
    } cases[] = {
        {false, QStringLiteral("90 05 7F"), 16, ""},
        {false, QStringLiteral("144,5,127"), 10, ""},
        {false, fortyNine.join(' '), 16, ""},
        {false, fifty.join(' '), 16, "External Control String exceeded maximum byte length of 49"},
        {false, QStringLiteral("90 G5"), 16, "Invalid External Control String (near character"},
        {false, QStringLiteral("300"), 10, "Invalid External Control String (near character"},
        {true, QString(1000, QLatin1Char('a')), 0, ""},
        {true, QString(1001, QLatin1Char('a')), 0, "External Control String exceeded maximum byte length of 1000"},
        {true, fifty.join(' '), 16, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.left(20).toStdString());
        const QString error = c.ip ? cSceneManagerBackend::ipStringError(c.text, c.base)
                                   : cSceneManagerBackend::controlStringError(c.text, c.base);
        // Only the beginning is compared, because the message for an invalid number goes on with
        // its position.
        if (*c.error)
            EXPECT_TRUE(error.startsWith(QLatin1String(c.error))) << error.toStdString();
        else
            EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    }
    // Both ends of the range are valid, and blanks around the number are ignored.
    for (const char* port : {"0", "65535", " 80 "})
        EXPECT_TRUE(cSceneManagerBackend::portError(QLatin1String(port)).isEmpty()) << port;
    // One beyond each end, nothing at all, and a letter o in place of a zero.
    for (const char* port : {"65536", "-1", "", "8o"})
        EXPECT_EQ(cSceneManagerBackend::portError(QLatin1String(port)), QStringLiteral("Port must be from 0 to 65535"))
            << port;
    // The mode choices and what they stand for; other received modes show as stereo.
    EXPECT_EQ(cSceneManagerBackend::playbackModeNames(), (QStringList{"Mono1", "Mono2", "Stereo"}));
    const int modes[][2] = {{2, 0}, {3, 1}, {4, 2}, {0, 2}, {1, 2}};
    for (const auto& m : modes)
        EXPECT_EQ(cSceneManagerBackend::playbackModeIndex(m[0]), m[1]) << m[0];
    // Going from index to mode and back gives the same index. The other way round is not unique,
    // as modes 0, 1 and 4 all share index 2.
    for (int index = 0; index < 3; ++index)
        EXPECT_EQ(cSceneManagerBackend::playbackModeIndex(cSceneManagerBackend::playbackModeForIndex(index)), index);
}

} // namespace
