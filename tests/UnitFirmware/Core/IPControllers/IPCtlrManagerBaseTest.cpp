// The remote-controller link over a fake connection table: the state machine, the firmware
// decisions and upload, the retry timer, the stored target, the name and network settings, and
// controller replies that are short or malformed.
#include "tests/UnitFirmware/Core/IPControllers/IPCtlrTestSupport.h"

#include "Common/MixerConfiguration/MixerConfigurationBase.h"
#include "Common/Qt/NonVolatileStorageManager.h"
#include "VNNet/Core/PollLock.h"
#include "VNNet/Core/RegistryRouter.h"
#include "VNNet/Core/VNNetMessage.h"
#include "VNNet/Core/VNNetMethods.h"

#include "tests/support/FrameworkSupport.h"

#include <gtest/gtest.h>

#include <QtNetwork/QTcpServer>

#include <cstring>
#include <random>

using namespace vntest;

namespace IPCtlrManagerBaseTest {
namespace {

// Registered during static initialization, so the packaged folder exists before the first SetUp()
// clears it. GoogleTest owns the object.
const auto* const kFirmwareFolder = ::testing::AddGlobalTestEnvironment(new cPackagedFirmwareFolder);

constexpr UWORD kConnection = 5;
constexpr UWORD kIdentity = 0x0123;
// The find's answer carries the identity's handle with the high byte first: 0x01, 0x23 is
// kIdentity, 0x0123. Its first byte would also pass as unit type 1, which one test below relies
// on.
const std::vector<UBYTE> kHandle = {0x01, 0x23};
// The 14-byte form of the settings: a flag, three four-byte addresses with the high byte first,
// and a second flag, so 1 + 4 + 4 + 4 + 1.
const std::vector<UBYTE> kSettings = {1, 192, 168, 1, 40, 255, 255, 255, 0, 192, 168, 1, 1, 0};

// Text as it travels in a message. Without nul it makes the unterminated replies that a reader
// must bound by the payload's length.
std::vector<UBYTE> Text(const std::string& text, bool nul = true)
{
    std::vector<UBYTE> bytes(text.begin(), text.end());
    if (nul)
        bytes.push_back(0);
    return bytes;
}

// The controller exists here only as canned replies: a test sends one with Ok() or Fail() and then
// looks at the manager's state, at what it sent and at what its editors were told. Nothing runs in
// the background except the ping, so a test decides when each tick and message is handled.
class IPCtlrLinkTest : public ::testing::Test
{
protected:
    // Tests with a case table call TearDown() and SetUp() again for each case. GoogleTest builds
    // the fixture once per test, so the counters are cleared by hand; the editors' recordings are
    // not, which is why tests compare counts before and after or look at back().
    void SetUp() override
    {
        cPackagedFirmwareFolder::Clear();
        mSeen = 0;
        mHolder.mStateReports = 0;
        mHolder.mErrorReports = 0;
        mHolder.mNameReports = 0;
        // The old table is destroyed first; the assignment alone would build the new one while the
        // old one still existed.
        mTable.reset();
        mTable = std::make_unique<cFakeConnectionTable>();
        mTable->AddHost("panel", kConnection);
        mTable->AddRemoteObject("panel", cIPCtlrManagerBase::kIdentityObjectName, kIdentity);
        // A find stays unanswered until a test replies to it, so the finding state can be observed
        // and either answer chosen.
        mTable->SetAnswerFindsAtOnce(false);
        OpenStore();
        Make(IPCTLR_RQC);
    }
    // Polling after the manager is gone clears messages still queued, so they can't reach the next
    // case.
    void TearDown() override
    {
        mManager.reset();
        cFrameworkScope::PollAll();
    }

    // The assignment opens the new store before it destroys the old one. A test that needs the
    // file closed in between resets mStore itself.
    void OpenStore() { mStore = std::make_unique<cNonVolatileStorageManager>(mDir.path() + "/nv", 8192, false, false); }
    // The old manager must go first, since its successor carries the same object name. Two editors
    // subscribe to both parameters so that a test can tell what the writer hears from what the
    // others hear.
    void Make(eIPControllerManagerType type)
    {
        mManager.reset();
        mManager = MakeNetObject<cTestIPCtlrManager>(mHolder, "RQC Manager 01", type, 0, *mStore, 18, mConfiguration);
        mManager->AddObjectToInformList(0, mEditor.GetHandle(), 4096, 4096, 0, 0, false);
        mManager->AddObjectToInformList(0, mEditor.GetHandle(), 4097, 4097, 0, 0, false);
        mManager->AddObjectToInformList(0, mOther.GetHandle(), 4096, 4096, 0, 0, false);
        mManager->AddObjectToInformList(0, mOther.GetHandle(), 4097, 4097, 0, 0, false);
        cFrameworkScope::PollAll();
    }
    // Each tick is handled completely before the next is posted. A manager that asks for its next
    // tick while handling one therefore gets it, and count ticks mean count steps of the retry
    // countdown.
    static void Tick(int count)
    {
        for (int i = 0; i < count; ++i) {
            cFrameworkScope::PostTick();
            cFrameworkScope::PollAll();
        }
    }
    /// A message from the controller (or, with source 0, its router) to the manager.
    void Deliver(UWORD method, const std::vector<UBYTE>& payload, UWORD source = kIdentity)
    {
        cVNNetMessage message;
        message.SetConnectionId(kConnection);
        message.SetDestination(mManager->GetHandle());
        message.SetSource(source);
        message.SetMethod(method);
        message.AppendDataBufferUBYTES(payload.data(), UWORD(payload.size()));
        gRegistryRouter->PostLocalMessage(message);
        cFrameworkScope::PollAll();
    }
    void Ok(const std::vector<UBYTE>& payload) { Deliver(M_REPLY_OK, payload); }
    void Fail() { Deliver(M_REPLY_FAIL, {}); }
    /// A write of parameter method by the editor.
    void Write(UWORD method, const std::vector<UBYTE>& payload)
    {
        cVNNetMessage message;
        message.SetConnectionId(0);
        message.SetDestination(mManager->GetHandle());
        message.SetSource(mEditor.GetHandle());
        message.SetMethod(method);
        message.AppendDataBufferUBYTES(payload.data(), UWORD(payload.size()));
        gRegistryRouter->PostLocalMessage(message);
        cFrameworkScope::PollAll();
    }
    /// What the manager sent its controller since the last call.
    std::vector<sSeenMessage> NewToController()
    {
        const std::vector<sSeenMessage> sent = mTable->Sent();
        std::vector<sSeenMessage> fresh(sent.begin() + std::ptrdiff_t(std::min(mSeen, sent.size())), sent.end());
        mSeen = sent.size();
        return fresh;
    }
    // Moves the same mark as NewToController(), so a test that needs payloads too must call that
    // one and take the methods from its result.
    std::vector<UWORD> NewMethods()
    {
        std::vector<UWORD> methods;
        for (const sSeenMessage& message : NewToController())
            methods.push_back(message.method);
        return methods;
    }
    /// The payloads the editor was told on parameter method.
    std::vector<std::vector<UBYTE>> Told(UWORD method, const cRecordingNetObject* editor = nullptr) const
    {
        std::vector<std::vector<UBYTE>> told;
        for (const sSeenMessage& message : (editor ? editor : &mEditor)->Received())
            if (message.method == method)
                told.push_back(message.payload);
        return told;
    }

    /// Target "panel", allowed, the retry's first attempt made: a find request waits.
    void StartAttempt()
    {
        mManager->SetTargetHostName("panel");
        mManager->SetInhibitConnection(false);
        Tick(cIPCtlrManagerBase::kRetryCountdown + 1);
        ASSERT_EQ(mTable->HeldFindCount(), 1);
        ASSERT_EQ(mManager->GetIPConnectionState(), IP_CONNECTING);
    }
    /// Runs the link up to state, with the controller of unitType reporting version.
    void DriveTo(cIPCtlrManagerBase::eState state, int unitType = 1, const std::string& version = "V1.07")
    {
        StartAttempt();
        if (state == cIPCtlrManagerBase::STATE_FIND_IDENTITY)
            return;
        Ok(kHandle);
        if (state == cIPCtlrManagerBase::STATE_FIND_UNIT_TYPE)
            return;
        Ok({UBYTE(unitType)});
        if (state == cIPCtlrManagerBase::STATE_FIND_VERSION)
            return;
        Ok(Text(version));
        // Both states follow the same version reply. Which one is reached depends on the unit
        // type, the version and the packaged files, so a caller sets those up first; the default
        // type 1 has no firmware and goes on to the name.
        if (state == cIPCtlrManagerBase::STATE_FIRMWARE_UPDATE || state == cIPCtlrManagerBase::STATE_FIND_UNIT_NAME)
            return;
        Ok(Text("Lobby Panel"));
        if (state == cIPCtlrManagerBase::STATE_FIND_NETWORK_SETTINGS)
            return;
        Ok(kSettings);
    }

    // The folder must outlive the store that writes into it, and the framework must outlive the
    // net objects. The manager comes after everything it was built on, so it is destroyed before
    // them.
    QTemporaryDir mDir;
    cFrameworkScope mFramework{false};
    std::unique_ptr<cFakeConnectionTable> mTable;
    cMixerConfiguration mConfiguration{16, 16};
    cRecordingHolder mHolder;
    cRecordingNetObject mEditor{"Editor", 4};
    cRecordingNetObject mOther{"Other Editor", 4};
    std::unique_ptr<cNonVolatileStorageManager> mStore;
    tNetObjectPtr<cTestIPCtlrManager> mManager;
    size_t mSeen = 0;
};

using S = cIPCtlrManagerBase::eState;

TEST_F(IPCtlrLinkTest, EveryStateAnswersOkAndFailAsItsTableSays)
{
    // One row is one reply in one state: what the machine is in, what it hears, and then the
    // state, the messages and the link state that must follow.
    struct sCase
    {
        S state;
        bool ok;
        std::vector<UBYTE> reply;
        S next;
        std::vector<UWORD> sent;
        eIPConnectionState link;
        const char* trace; // expected error report, or none
    };
    // A failed find ends the attempt, while a failed query leaves the machine waiting where it is.
    // The link counts as connected from the moment the version is accepted, so a failed name or
    // settings query doesn't take that back.
    const std::vector<sCase> cases = {
        {S::STATE_FIND_IDENTITY, true, kHandle, S::STATE_FIND_UNIT_TYPE, {4096}, IP_CONNECTING, nullptr},
        {S::STATE_FIND_IDENTITY, false, {}, S::STATE_FIND_IDENTITY, {}, IP_NOT_CONNECTED, nullptr},
        {S::STATE_FIND_UNIT_TYPE, true, {1}, S::STATE_FIND_VERSION, {4097}, IP_CONNECTING, nullptr},
        {S::STATE_FIND_UNIT_TYPE, false, {}, S::STATE_FIND_UNIT_TYPE, {}, IP_CONNECTING, nullptr},
        {S::STATE_FIND_VERSION, true, Text("V1.00"), S::STATE_FIND_UNIT_NAME, {4100}, IP_CONNECTED, nullptr},
        {S::STATE_FIND_VERSION, false, {}, S::STATE_FIND_VERSION, {}, IP_CONNECTING, nullptr},
        {S::STATE_FIND_UNIT_NAME, true, Text("Lobby"), S::STATE_FIND_NETWORK_SETTINGS, {4102}, IP_CONNECTED, nullptr},
        {S::STATE_FIND_UNIT_NAME, false, {}, S::STATE_FIND_UNIT_NAME, {}, IP_CONNECTED, nullptr},
        {S::STATE_FIND_NETWORK_SETTINGS, true, kSettings, S::STATE_CONNECTED, {}, IP_CONNECTED, nullptr},
        {S::STATE_FIND_NETWORK_SETTINGS, false, {}, S::STATE_FIND_NETWORK_SETTINGS, {}, IP_CONNECTED, nullptr},
        {S::STATE_CONNECTED, true, {1, 2}, S::STATE_CONNECTED, {}, IP_CONNECTED, nullptr},
        {S::STATE_CONNECTED, false, {}, S::STATE_CONNECTED, {}, IP_CONNECTED, nullptr},
        {S::STATE_FIRMWARE_UPDATE, true, {}, S::STATE_FIRMWARE_UPDATE, {4099}, IP_UPDATING, nullptr},
        // The controller refused the image: the upload ends and the link is reset.
        {S::STATE_FIRMWARE_UPDATE, false, {}, S::STATE_FIND_IDENTITY, {}, IP_NOT_CONNECTED, "ACTION_ERROR"},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(std::to_string(int(c.state)) + (c.ok ? " OK" : " FAIL"));
        TearDown();
        SetUp();
        cPackagedFirmwareFolder::Write("RQCFirmwareVersion.txt", "V1.07");
        cPackagedFirmwareFolder::Write("RQCFirmware.bin", TestImage(1025));
        // Only type 3 with the older version V1.06 leads into an upload. The other rows use type
        // 1, for which the packaged files play no part.
        const bool upload = c.state == S::STATE_FIRMWARE_UPDATE;
        DriveTo(c.state, upload ? 3 : 1, upload ? "V1.06" : "V1.07");
        ASSERT_EQ(mManager->GetFSMState(), c.state);
        // Discards what the drive to this state sent, so the check below sees only the answer to
        // the reply under test.
        NewToController();
        const int assignments = mManager->mAssignments;
        // Created after the drive and destroyed at the end of the pass, so the expected report
        // must come from this one reply.
        std::unique_ptr<cExpectErrorTraces> expected;
        if (c.trace)
            expected = std::make_unique<cExpectErrorTraces>(c.trace);
        if (c.ok)
            Ok(c.reply);
        else
            Fail();
        EXPECT_EQ(mManager->GetFSMState(), c.next);
        EXPECT_EQ(NewMethods(), c.sent);
        EXPECT_EQ(mManager->GetIPConnectionState(), c.link);
        // The network settings are the last thing read, so the assignment happens once, when they
        // are accepted, and at no other step.
        EXPECT_EQ(mManager->mAssignments - assignments, c.state == S::STATE_FIND_NETWORK_SETTINGS && c.ok ? 1 : 0);
        if (upload && !c.ok) {
            EXPECT_FALSE(mManager->IsFirmwareImageOpen());
        }
    }
}

TEST_F(IPCtlrLinkTest, ACompleteLinkStoresAndTellsWhatTheControllerReported)
{
    DriveTo(S::STATE_CONNECTED);
    EXPECT_EQ(mManager->GetConnectionId(), kConnection);
    EXPECT_EQ(mManager->GetIdentityHandle(), kIdentity);
    EXPECT_EQ(mManager->GetUnitType(), 1);
    EXPECT_STREQ(mManager->GetVersion(), "V1.07");
    EXPECT_STREQ(mManager->GetUnitName(), "Lobby Panel");
    EXPECT_EQ(Told(4096).back(), Text("Lobby Panel"));
    EXPECT_EQ(Told(4097).back(), kSettings);
    const cIPCtlrManagerBase::sNetworkSettings expected{true, 0xC0A80128, 0xFFFFFF00, 0xC0A80101, false};
    EXPECT_TRUE(mManager->GetNetworkSettings() == expected);
    // Each query went to the identity over the link's connection.
    for (const sSeenMessage& message : mTable->Sent()) {
        // The handle here is the one taken from the find's answer, so a wrong byte order in
        // reading 0x01, 0x23 would show up as a wrong destination.
        EXPECT_EQ(message.connectionId, kConnection);
        EXPECT_EQ(message.destination, kIdentity);
        EXPECT_EQ(message.source, mManager->GetHandle());
        EXPECT_TRUE(message.payload.empty());
    }
    // Not connected -> connecting -> connected, each reported once.
    EXPECT_EQ(mHolder.mStateReports, 2);
    EXPECT_EQ(mHolder.mErrorReports, 0);
    // A connected manager asks for no tick (after the one it asked for while connecting).
    Tick(1);
    // The count is taken after one extra tick, because the tick asked for while connecting is
    // still delivered and would otherwise look like activity.
    const int ticks = mManager->mTicks;
    Tick(3);
    EXPECT_EQ(mManager->mTicks, ticks);
}

TEST_F(IPCtlrLinkTest, FirmwareDecisionsFollowTheControllersVersionAndThePackagedFiles)
{
    struct sCase
    {
        const char* name;
        eIPControllerManagerType type;
        int unitType;
        const char* version;
        // A std::string with an explicit length, because one row has a NUL inside its text: V2.00,
        // the NUL and garbage make 5 + 1 + 7 = 13 bytes.
        std::string versionFile; // "-": absent
        bool image;
        bool upload;
        bool event; // "Updating IP Controller Firmware to - ..." recorded
        eIPConnectionState link;
        const char* trace;
    };
    // The versions are compared without outer blanks and without regard to case, so " v1.07 \n"
    // equals V1.07. A missing file never blocks the link: it is reported and the link goes on
    // without an update. With the image missing, the event is still recorded, since the version
    // has already called for an update.
    const std::vector<sCase> cases = {
        {"same version, file in other case between blanks", IPCTLR_RQC, 3, "V1.07", " v1.07 \n", true, false, false,
         IP_CONNECTED, nullptr},
        {"older controller", IPCTLR_RQC, 3, "V1.06", " v1.07 \n", true, true, true, IP_UPDATING, nullptr},
        {"file text up to its NUL", IPCTLR_RQD, 4, "V2.00", std::string("V2.00\0garbage", 13), true, false, false,
         IP_CONNECTED, nullptr},
        {"never updated", IPCTLR_RQA, 6, "V9.99x", "V1.07", true, false, false, IP_CONNECTED, nullptr},
        {"no firmware on this byte", IPCTLR_RQC, 1, "V1.06", "V1.07", true, false, false, IP_CONNECTED, nullptr},
        {"GPIO remote", IPCTLR_GPIO, 8, "V0.01", "V0.02", true, true, true, IP_UPDATING, nullptr},
        {"RQB", IPCTLR_RQB, 17, "V3.00", "V3.01", true, true, true, IP_UPDATING, nullptr},
        {"RQB without firmware", IPCTLR_RQB, 18, "V3.00", "V3.01", true, false, false, IP_CONNECTED, nullptr},
        {"missing version file", IPCTLR_RQC, 3, "V1.06", "-", true, false, false, IP_CONNECTED,
         "Could not open Firmware Version file .*RQCFirmwareVersion.txt. Update will not complete."},
        {"missing image", IPCTLR_RQC, 3, "V1.06", "V1.07", false, false, true, IP_CONNECTED,
         "Could not open Firmware Binary file. Connection will not be completed."},
    };
    // Indexed by the numeric value of the manager type, so the rows must keep the order of that
    // enumeration. RQD, for example, is 1, as the log text in the wrong-type test shows.
    const char* const files[][2] = {{"RQCFirmwareVersion.txt", "RQCFirmware.bin"},
                                    {"RQDFirmwareVersion.txt", "RQDFirmware.bin"},
                                    {"RQAFirmwareVersion.txt", "RQAFirmware.bin"},
                                    {"RQEFirmwareVersion.txt", "RQEFirmware.bin"},
                                    {"RQBFirmwareVersion.txt", "RQBFirmware.bin"}};
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        // SetUp() has made an RQC manager; this replaces it with one of the case's type on the
        // same store.
        Make(c.type);
        cRecordingEventLogger log;
        if (c.versionFile != "-")
            cPackagedFirmwareFolder::Write(files[c.type][0],
                                           QByteArray(c.versionFile.data(), int(c.versionFile.size())));
        if (c.image)
            cPackagedFirmwareFolder::Write(files[c.type][1], TestImage(100));
        // Must be in place before the drive, because the version reply inside DriveTo() is what
        // makes the manager open the files.
        std::unique_ptr<cExpectErrorTraces> expected;
        if (c.trace)
            expected = std::make_unique<cExpectErrorTraces>(c.trace);
        // Stops after the version reply, so the machine is now either asking for the name or
        // uploading. That choice is what the case checks.
        DriveTo(S::STATE_FIND_UNIT_NAME, c.unitType, c.version);
        EXPECT_EQ(mManager->GetIPConnectionState(), c.link);
        const std::vector<UWORD> sent = NewMethods();
        ASSERT_FALSE(sent.empty());
        // The last message shows the decision: 4098 is the image header, 4100 the name query.
        EXPECT_EQ(sent.back(), c.upload ? 4098 : 4100);
        EXPECT_EQ(mManager->GetFSMState(), c.upload ? S::STATE_FIRMWARE_UPDATE : S::STATE_FIND_UNIT_NAME);
        EXPECT_EQ(log.Contains("Updating IP Controller Firmware to - "), c.event);
        // A missing file is no wrong controller: the error flag would stop the retry, so it must
        // stay clear here.
        EXPECT_FALSE(mManager->GetErrorState());
    }
}

TEST_F(IPCtlrLinkTest, AnUpdateRecordsThePackagedVersionAsAnEvent)
{
    cRecordingEventLogger log;
    // Outer blanks are dropped and the tab with its following blank becomes a single blank, while
    // the letter case stays. The event text therefore ends in "v1.07 b".
    cPackagedFirmwareFolder::Write("RQCFirmwareVersion.txt", "  v1.07\t b \n");
    cPackagedFirmwareFolder::Write("RQCFirmware.bin", TestImage(10));
    DriveTo(S::STATE_FIRMWARE_UPDATE, 3, "V1.06");
    bool found = false;
    for (const cRecordingEventLogger::sReport& report : log.Reports())
        if (report.text == "Updating IP Controller Firmware to - v1.07 b") {
            found = true;
            EXPECT_EQ(report.level, 3);
        }
    EXPECT_TRUE(found);
}

TEST_F(IPCtlrLinkTest, AWrongUnitTypeSetsTheErrorFlagAndStopsTheRetry)
{
    // An RQD manager meets unit type 3, which belongs to an RQC, so the type reply itself is
    // refused.
    Make(IPCTLR_RQD);
    cRecordingEventLogger log;
    DriveTo(S::STATE_FIND_VERSION, 3);
    EXPECT_TRUE(mManager->GetErrorState());
    // Setting the flag is reported to the holder once; the second report, checked further down,
    // comes from clearing it.
    EXPECT_EQ(mHolder.mErrorReports, 1);
    EXPECT_EQ(NewMethods(), std::vector<UWORD>{4096}); // no version query
    bool found = false;
    for (const cRecordingEventLogger::sReport& report : log.Reports())
        if (report.text == "Invalid IP Controller: MT: 1, UT: 3") {
            found = true;
            EXPECT_EQ(report.level, 4);
        }
    EXPECT_TRUE(found);
    // No further attempt while the flag stays set; a reset clears it and the retry resumes.
    Tick(3 * (cIPCtlrManagerBase::kRetryCountdown + 1));
    // Three whole retry periods have passed, yet the one find counted is still the one from
    // StartAttempt().
    EXPECT_EQ(mTable->HeldFindCount(), 1);
    // The link isn't connected here, but the reset still has to clear the flag, or this manager
    // would never try again.
    mManager->Disconnect();
    EXPECT_FALSE(mManager->GetErrorState());
    EXPECT_EQ(mHolder.mErrorReports, 2);
    Tick(cIPCtlrManagerBase::kRetryCountdown + 1);
    EXPECT_EQ(mTable->HeldFindCount(), 2);
}

TEST_F(IPCtlrLinkTest, TheImageGoesOutAsHeaderAndChunksOfAtMost512Bytes)
{
    struct sCase
    {
        int size;
        std::vector<int> chunks;
    };
    // The sizes around the chunk limit: 1025 leaves one byte over, 512 fills one chunk with no
    // empty one after it, and 0 sends no chunk.
    const std::vector<sCase> cases = {{1025, {512, 512, 1}}, {0, {}}, {512, {512}}, {1, {1}}};
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.size);
        TearDown();
        SetUp();
        const QByteArray image = TestImage(c.size);
        cPackagedFirmwareFolder::Write("RQCFirmwareVersion.txt", "V1.07");
        cPackagedFirmwareFolder::Write("RQCFirmware.bin", image);
        DriveTo(S::STATE_FIRMWARE_UPDATE, 3, "V1.06");
        const std::vector<sSeenMessage> header = NewToController();
        ASSERT_EQ(header.back().method, 4098);
        const ULONG sum = ByteSum(image);
        // The header is two four-byte numbers with the high byte first, the sum of the image's
        // bytes and then its size. 1025 is 0x401, so its size bytes are 0, 0, 4, 1.
        const std::vector<UBYTE> golden = {UBYTE(sum >> 24),    UBYTE(sum >> 16),    UBYTE(sum >> 8),    UBYTE(sum),
                                           UBYTE(c.size >> 24), UBYTE(c.size >> 16), UBYTE(c.size >> 8), UBYTE(c.size)};
        EXPECT_EQ(header.back().payload, golden);
        QByteArray received;
        // The first Ok() acknowledges the header and each later one the chunk before. Exactly one
        // chunk answers each of them, so the manager never has two unacknowledged chunks under
        // way.
        for (const int length : c.chunks) {
            Ok({});
            const std::vector<sSeenMessage> chunk = NewToController();
            ASSERT_EQ(chunk.size(), 1u);
            EXPECT_EQ(chunk[0].method, 4099);
            EXPECT_EQ(int(chunk[0].payload.size()), length);
            received.append(reinterpret_cast<const char*>(chunk[0].payload.data()), int(chunk[0].payload.size()));
            EXPECT_EQ(mManager->GetIPConnectionState(), IP_UPDATING);
        }
        EXPECT_EQ(received, image);
        // The acknowledgement of the last chunk (of the header for an empty image) ends it.
        Ok({});
        EXPECT_TRUE(NewToController().empty());
        EXPECT_EQ(mManager->GetIPConnectionState(), IP_NOT_CONNECTED);
        EXPECT_EQ(mManager->GetFSMState(), S::STATE_FIND_IDENTITY);
        EXPECT_FALSE(mManager->IsFirmwareImageOpen());
        // The retry reconnects and reads the version again.
        Tick(cIPCtlrManagerBase::kRetryCountdown + 1);
        // One find from the first attempt and one from the retry: the upload leaves the link ready
        // to start over without outside help.
        EXPECT_EQ(mTable->HeldFindCount(), 2);
    }
}

TEST_F(IPCtlrLinkTest, AttemptsComeEvery251TicksAndOnlyWhenDue)
{
    struct sCase
    {
        const char* host;
        bool inhibit;
        std::vector<int> attemptTicks; // after construction, in 1000 ticks
    };
    // An attempt is due when the countdown of 250 has run out, so one comes every 251 ticks: 251,
    // 502 and 753, with 1004 just beyond the loop. Without a target, or while inhibited, none
    // comes.
    const std::vector<sCase> cases = {
        {"panel", false, {251, 502, 753}},
        {"10.0.0", false, {251, 502, 753}}, // two dots: a name
        {"", false, {}},
        {"panel", true, {}},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.host);
        TearDown();
        SetUp();
        // This host is known but has no identity object, so its finds fail. The name has only two
        // dots and must not be taken for an address, which would be pinged before any find.
        mTable->AddHost("10.0.0", 6);
        // Answered at once, each find is over before the next attempt is due, so no open request
        // can hide or delay a later one.
        mTable->SetAnswerFindsAtOnce(true);
        mManager->SetTargetHostName(c.host);
        mManager->SetInhibitConnection(c.inhibit);
        cSendRecorder recorder;
        std::vector<int> attempts;
        for (int tick = 1; tick <= 1000; ++tick) {
            // Comparing the count before and after a single tick ties each attempt to the exact
            // tick that caused it.
            const int before = recorder.FindRequestsFor(std::string(c.host) + "/IP Controller Identity");
            Tick(1);
            if (recorder.FindRequestsFor(std::string(c.host) + "/IP Controller Identity") > before)
                attempts.push_back(tick);
        }
        // On panel the identity answers and the unit-type query waits; on 10.0.0 there is none.
        EXPECT_EQ(attempts, c.attemptTicks);
    }
}

TEST_F(IPCtlrLinkTest, ANewAttemptDoesNotTakeTheFindAnswerForAControllerReply)
{
    StartAttempt();
    Ok(kHandle);
    Fail(); // unit type refused: the machine waits in state 1
    ASSERT_EQ(mManager->GetFSMState(), S::STATE_FIND_UNIT_TYPE);
    NewToController();
    // The find is now answered without waiting for the test, so the machine must already be back
    // in the finding state when the attempt sends it.
    mTable->SetAnswerFindsAtOnce(true);
    Tick(cIPCtlrManagerBase::kRetryCountdown + 1);
    // The find's answer was not read as a unit type (its first byte, 1, would pass as one and
    // the version be asked for): the identity is stored again and the type asked for.
    EXPECT_EQ(NewMethods(), std::vector<UWORD>{4096});
    EXPECT_EQ(mManager->GetFSMState(), S::STATE_FIND_UNIT_TYPE);
}

TEST_F(IPCtlrLinkTest, ADottedTargetIsPingedFirstAndFoundOnTheAttemptAfter)
{
    QTcpServer listening;
    ASSERT_TRUE(listening.listen(QHostAddress::LocalHost));
    // A port that was just in use and is closed again gives a target that refuses the ping.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 closedPort = closed.serverPort();
    closed.close();
    struct sCase
    {
        quint16 port;
        bool reached;
    };
    const std::vector<sCase> cases = {{listening.serverPort(), true}, {closedPort, false}};
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.reached ? "answering" : "refusing");
        TearDown();
        SetUp();
        mTable->AddHost("127.0.0.1", 6);
        mTable->SetAnswerFindsAtOnce(false);
        // The settings are static, so each case sets its own port before the target is allowed,
        // and the defaults are put back after the loop.
        cIPCtlrManagerBase::SetPingSettings({c.port, 2000});
        mManager->SetTargetHostName("127.0.0.1");
        mManager->SetInhibitConnection(false);
        cSendRecorder recorder;
        // The first attempt on a dotted target only starts the ping. No find may go out yet,
        // although the link already shows connecting.
        Tick(cIPCtlrManagerBase::kRetryCountdown + 1);
        EXPECT_EQ(recorder.FindRequestsFor("127.0.0.1/IP Controller Identity"), 0);
        EXPECT_EQ(mManager->GetIPConnectionState(), IP_CONNECTING);
        // The ping runs on its own thread; its result is read at the next attempt.
        ASSERT_TRUE(WaitUntil([&] { return mManager->IsAddressTestFinished(); }, 20000));
        // One tick short of the next attempt. The finished ping must not trigger a find by itself;
        // its result is used at the 251st tick, which follows.
        Tick(cIPCtlrManagerBase::kRetryCountdown);
        EXPECT_EQ(recorder.FindRequestsFor("127.0.0.1/IP Controller Identity"), 0);
        Tick(1);
        // A refused ping holds the find back, so an address where nobody listens never gets as far
        // as the router.
        EXPECT_EQ(recorder.FindRequestsFor("127.0.0.1/IP Controller Identity"), c.reached ? 1 : 0);
    }
    cIPCtlrManagerBase::SetPingSettings(sTcpPingSettings());
}

TEST_F(IPCtlrLinkTest, TheTargetIsKeptAcrossARestartAndClearedByWrongSentinels)
{
    struct sCase
    {
        const char* written;
        int corruptAt; // byte of the stored record to spoil, or -1
        const char* kept;
    };
    // The stored name holds 16 characters, so the 20-character one loses its last four. A record
    // with either sentinel spoiled counts as empty, even though the name between them is intact.
    const std::vector<sCase> cases = {
        {"panel", -1, "panel"},
        {"a-name-of-20-chars!!", -1, "a-name-of-20-cha"},
        {"panel", 0, ""},  // start sentinel
        {"panel", 20, ""}, // end sentinel
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(std::string(c.written) + " " + std::to_string(c.corruptAt));
        TearDown();
        // The folder is shared by the cases, so the file is removed to keep one case's target from
        // being read by the next.
        QFile::remove(mDir.path() + "/nv");
        SetUp();
        mManager->SetTargetHostName(c.written);
        // The order matters: the manager goes first, then the store is flushed and closed. Only
        // then is the file complete on disk and free to be changed behind the store's back.
        mManager.reset();
        mStore->Flush();
        mStore.reset();
        if (c.corruptAt >= 0) {
            QFile file(mDir.path() + "/nv");
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            // Byte 0 lies in the start sentinel and byte 20 in the end sentinel, so the two rows
            // spoil one end of the record each and leave the name untouched.
            ASSERT_TRUE(file.seek(c.corruptAt));
            ASSERT_EQ(file.write("\x5A", 1), 1);
        }
        OpenStore();
        Make(IPCTLR_RQC);
        // Loading happens in the manager's constructor, so the value can be checked without a
        // tick.
        EXPECT_STREQ(mManager->GetTargetHostName(), c.kept);
        // The sentinels hold again: the next start keeps what this one has.
        mManager.reset();
        mStore->Flush();
        mStore.reset();
        OpenStore();
        Make(IPCTLR_RQC);
        EXPECT_STREQ(mManager->GetTargetHostName(), c.kept);
    }
}

TEST_F(IPCtlrLinkTest, TheSameTargetChangesNothingAndAnotherRestartsTheController)
{
    DriveTo(S::STATE_CONNECTED);
    NewToController();
    const int reports = mHolder.mStateReports;
    // Setting the current name again must not cut a working link: nothing is sent and no state is
    // reported.
    mManager->SetTargetHostName("panel");
    EXPECT_EQ(mManager->GetIPConnectionState(), IP_CONNECTED);
    EXPECT_TRUE(NewToController().empty());
    EXPECT_EQ(mHolder.mStateReports, reports);
    // A different name ends the link. 4104 has to go out while the old connection is still known,
    // before the reset forgets it.
    mManager->SetTargetHostName("other");
    cFrameworkScope::PollAll();
    EXPECT_EQ(NewMethods(), std::vector<UWORD>{4104});
    EXPECT_EQ(mManager->GetIPConnectionState(), IP_NOT_CONNECTED);
    EXPECT_EQ(Told(4096).back(), Text(""));
    // The reset clears what the editors show as well: an empty name and 14 zero bytes, the full
    // length of a settings record.
    EXPECT_EQ(Told(4097).back(), std::vector<UBYTE>(14, 0));
    EXPECT_STREQ(mManager->GetUnitName(), "");
    // 0xFFFF stands for no connection, so messages of the old one no longer match this link.
    EXPECT_EQ(mManager->GetConnectionId(), 0xFFFF);
}

TEST_F(IPCtlrLinkTest, InhibitingDisconnectsAndStopsTheRetry)
{
    DriveTo(S::STATE_CONNECTED);
    NewToController();
    // Inhibiting a connected link sends the controller the same 4104 as a change of target, and
    // then resets the link.
    mManager->SetInhibitConnection(true);
    EXPECT_EQ(NewMethods(), std::vector<UWORD>{4104});
    EXPECT_EQ(mManager->GetIPConnectionState(), IP_NOT_CONNECTED);
    Tick(2 * (cIPCtlrManagerBase::kRetryCountdown + 1));
    // Still the single find from StartAttempt(): two full retry periods of 251 ticks brought no
    // new one.
    EXPECT_EQ(mTable->HeldFindCount(), 1);
    // Not connected: no restart goes out.
    mManager->Disconnect();
    EXPECT_TRUE(NewToController().empty());
}

TEST_F(IPCtlrLinkTest, NameAndSettingsWrittenWhileNotConnectedAreNotTaken)
{
    // The manager is still inhibited, so the link stays down for the whole test while a target is
    // set that the refused writes must leave alone.
    mManager->SetTargetHostName("panel");
    cFrameworkScope::PollAll();
    struct sCase
    {
        UWORD method;
        std::vector<UBYTE> written;
        const char* trace;
        std::vector<UBYTE> told;
    };
    // The writer is told the unchanged value in return, so its display doesn't keep text that was
    // never accepted. The three-byte write fails on its length and is reported with a message of
    // its own.
    const std::vector<sCase> cases = {
        {4096, Text("New Name"), "SetUnitName when not connected", Text("")},
        {4097, kSettings, "SetNetworkSettings when not connected", std::vector<UBYTE>(14, 0)},
        {4097, {1, 2, 3}, "Network settings of 3 bytes refused, 14 needed.*", std::vector<UBYTE>(14, 0)},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.trace);
        const size_t before = Told(c.method).size();
        {
            // The inner block ends the expectation right after the write, so the report is checked
            // against this write alone.
            cExpectErrorTraces expected(c.trace);
            Write(c.method, c.written);
        }
        ASSERT_EQ(Told(c.method).size(), before + 1);
        EXPECT_EQ(Told(c.method).back(), c.told);
        EXPECT_TRUE(NewToController().empty());
        EXPECT_STREQ(mManager->GetTargetHostName(), "panel");
    }
}

TEST_F(IPCtlrLinkTest, NameAndSettingsWrittenWhileConnectedGoToTheController)
{
    // One row is one write on a connected link: what goes to the controller, which target the
    // manager uses afterwards, and how often the holder hears of a new name.
    struct sCase
    {
        const char* target;
        UWORD method;
        std::vector<UBYTE> written;
        std::vector<UWORD> sent;
        const char* newTarget;
        int nameReports;
    };
    const std::vector<sCase> cases = {
        {"panel", 4096, Text("Hall"), {4101, 4104}, "Hall", 1},
        {"panel", 4096, Text("A name longer than sixteen"), {4101, 4104}, "A name longer th", 1},
        {"10.1.2.3", 4096, Text("Hall"), {4101, 4104}, "10.1.2.3", 0},
        {"panel", 4097, kSettings, {4103, 4104}, "panel", 0},
        {"10.1.2.3", 4097, kSettings, {4103, 4104}, "192.168.1.40", 0},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(std::string(c.target) + " " + std::to_string(c.method));
        TearDown();
        SetUp();
        // The dotted host shares the connection and identity of panel, so the same replies work
        // for both kinds of target.
        mTable->AddHost("10.1.2.3", kConnection);
        mTable->AddRemoteObject("10.1.2.3", cIPCtlrManagerBase::kIdentityObjectName, kIdentity);
        mManager->SetTargetHostName(c.target);
        mManager->SetInhibitConnection(false);
        // Straight into the link, past the ping of a dotted target.
        mManager->SetAndInformIPConnectionState(IP_CONNECTING);
        // Nothing asked for a find here, but the machine is in its finding state and the link
        // shows connecting, so the handle is accepted as that answer.
        Deliver(M_REPLY_OK, kHandle); // as the find's answer
        Ok({1});
        Ok(Text("V1.07"));
        Ok(Text("Lobby"));
        Ok(kSettings);
        ASSERT_EQ(mManager->GetIPConnectionState(), IP_CONNECTED);
        NewToController();
        // Counted before the write, because the earlier cases and the link's own name and settings
        // are already in the editor's recording.
        const size_t told = Told(c.method).size();
        Write(c.method, c.written);
        const std::vector<sSeenMessage> sent = NewToController();
        std::vector<UWORD> methods;
        for (const sSeenMessage& message : sent)
            methods.push_back(message.method);
        EXPECT_EQ(methods, c.sent);
        if (c.method == 4096) {
            // The size less one leaves out the NUL: "Hall" gives min(16, 4) = 4 characters, the
            // long name 16. A single NUL is then added, so the controller gets at most 17 bytes.
            std::vector<UBYTE> name(c.written.begin(), c.written.begin() + std::min<size_t>(16, c.written.size() - 1));
            name.push_back(0);
            EXPECT_EQ(sent[0].payload, name);
        } else {
            EXPECT_EQ(sent[0].payload, c.written);
        }
        EXPECT_STREQ(mManager->GetTargetHostName(), c.newTarget);
        EXPECT_EQ(mHolder.mNameReports, c.nameReports);
        // Each accepted write is followed by 4104, after which the link is down and has to be
        // built up again with the new values.
        EXPECT_EQ(mManager->GetIPConnectionState(), IP_NOT_CONNECTED);
        // The reset's empty value to every editor, then the written one passed on to the others.
        ASSERT_EQ(Told(c.method).size(), told + 1);
        EXPECT_EQ(Told(c.method).back(), c.method == 4096 ? Text("") : std::vector<UBYTE>(14, 0));
        // The writer isn't sent its own value back, but the other editor gets it last and as it
        // was written. For the long name that is the full text, not the 16 characters kept.
        EXPECT_EQ(Told(c.method, &mOther).back(), c.written);
    }
}

TEST_F(IPCtlrLinkTest, ShortOrUnterminatedRepliesAreReadWithinTheirPayload)
{
    struct sCase
    {
        const char* name;
        S state;
        std::vector<UBYTE> reply;
        S next;
        const char* trace;
    };
    // Replies with a fixed size are refused when short and leave the state as a failure would.
    // Texts are never too short: the end of the payload ends them, and an empty one counts as an
    // empty text.
    const std::vector<sCase> cases = {
        {"find without handle",
         S::STATE_FIND_IDENTITY,
         {0x01},
         S::STATE_FIND_IDENTITY,
         "Controller reply without its identity handle .1 bytes, 2 needed. taken as failed.*"},
        {"unit type without byte",
         S::STATE_FIND_UNIT_TYPE,
         {},
         S::STATE_FIND_UNIT_TYPE,
         "Controller reply without its unit type .0 bytes, 1 needed. taken as failed.*"},
        {"short settings",
         S::STATE_FIND_NETWORK_SETTINGS,
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13},
         S::STATE_FIND_NETWORK_SETTINGS,
         "Controller reply without its network settings .13 bytes, 14 needed.*"},
        {"version without NUL", S::STATE_FIND_VERSION, Text("V1.2", false), S::STATE_FIND_UNIT_NAME, nullptr},
        {"empty version", S::STATE_FIND_VERSION, {}, S::STATE_FIND_UNIT_NAME, nullptr},
        {"long name without NUL", S::STATE_FIND_UNIT_NAME, Text("ABCDEFGHIJKLMNOPQRSTUVWXYZ", false),
         S::STATE_FIND_NETWORK_SETTINGS, nullptr},
        {"empty name", S::STATE_FIND_UNIT_NAME, {}, S::STATE_FIND_NETWORK_SETTINGS, nullptr},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        DriveTo(c.state);
        std::unique_ptr<cExpectErrorTraces> expected;
        if (c.trace)
            expected = std::make_unique<cExpectErrorTraces>(c.trace);
        Ok(c.reply);
        EXPECT_EQ(mManager->GetFSMState(), c.next);
        if (c.state == S::STATE_FIND_VERSION) {
            // A version is kept to at most 6 characters. The expected value comes from the
            // payload's own bytes, so anything read beyond its end would show as a difference.
            EXPECT_EQ(std::string(mManager->GetVersion()), std::string(c.reply.begin(), c.reply.end()).substr(0, 6));
        }
        if (c.state == S::STATE_FIND_UNIT_NAME) {
            const std::string name(c.reply.begin(), c.reply.end());
            // Twenty-six letters without a NUL are cut to the first 16, ABCDEFGHIJKLMNOP, and the
            // editor is told the same text with a NUL added.
            EXPECT_EQ(std::string(mManager->GetUnitName()), name.substr(0, 16));
            EXPECT_EQ(Told(4096).back(), Text(name.substr(0, 16)));
        }
    }
}

TEST_F(IPCtlrLinkTest, TheEndOfTheLinksConnectionResetsTheLink)
{
    // Pairs a state with the connection that ends, and says whether this link has to notice.
    struct sCase
    {
        S state;
        UWORD ended;
        bool reset;
    };
    const std::vector<sCase> cases = {
        {S::STATE_CONNECTED, kConnection, true},
        {S::STATE_CONNECTED, 9, false},
        {S::STATE_FIND_VERSION, kConnection, true},
        // Connecting, still finding: the end of a connection to the target host.
        {S::STATE_FIND_IDENTITY, kConnection, true},
        {S::STATE_FIND_IDENTITY, 9, false},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(std::to_string(int(c.state)) + " " + std::to_string(c.ended));
        TearDown();
        SetUp();
        // Gives connection 9 a host of its own, so its end is a real event that belongs to someone
        // else.
        mTable->AddHost("elsewhere", 9);
        DriveTo(c.state);
        // Taken before the event, because a link that isn't concerned must keep its state, which
        // differs between the rows.
        const eIPConnectionState before = mManager->GetIPConnectionState();
        gRegistryRouter->ConnectionTerminated(c.ended, false);
        cFrameworkScope::PollAll();
        EXPECT_EQ(mManager->GetIPConnectionState(), c.reset ? IP_NOT_CONNECTED : before);
        EXPECT_EQ(mManager->GetFSMState(), c.reset ? S::STATE_FIND_IDENTITY : c.state);
    }
}

TEST_F(IPCtlrLinkTest, ANewSubscriberIsToldTheNameAndSettings)
{
    DriveTo(S::STATE_CONNECTED);
    cRecordingNetObject late("Late Editor", 4);
    // The subscriber picks its own method numbers: it wants parameter 4096 delivered as 4200 and
    // 4097 as 4201. No write follows, so whatever it receives comes from subscribing.
    mManager->AddObjectToInformList(0, late.GetHandle(), 4200, 4096, 0, 1, false);
    mManager->AddObjectToInformList(0, late.GetHandle(), 4201, 4097, 0, 1, false);
    cFrameworkScope::PollAll();
    // Keeps the last payload for each method, and a method that never arrived yields an empty one,
    // which fails the comparison.
    std::map<UWORD, std::vector<UBYTE>> told;
    for (const sSeenMessage& message : late.Received())
        told[message.method] = message.payload;
    EXPECT_EQ(told[4200], Text("Lobby Panel"));
    EXPECT_EQ(told[4201], kSettings);
}

TEST_F(IPCtlrLinkTest, IdleManagersAskForNoTick)
{
    // The fixture's own manager isn't needed here and is removed before the idle ones are made.
    mManager.reset();
    std::vector<tNetObjectPtr<cTestIPCtlrManager>> managers;
    for (int i = 0; i < 120; ++i) {
        const std::string name = "Idle Manager " + std::to_string(i);
        managers.push_back(MakeNetObject<cTestIPCtlrManager>(mHolder, name.c_str(), IPCTLR_RQA, UBYTE(i), *mStore, 18,
                                                             mConfiguration));
    }
    // An attempt needs both a target and permission. Each of these two managers has only one of
    // them and must stay as quiet as the rest.
    managers[7]->SetTargetHostName("panel");  // still inhibited
    managers[8]->SetInhibitConnection(false); // no target
    Tick(1);                                  // the one tick each asks for when made
    std::vector<int> ticks;
    for (const auto& manager : managers)
        ticks.push_back(manager->mTicks);
    // Five ticks go round while nobody has asked for one, so the counts must not move at all.
    Tick(5);
    for (size_t i = 0; i < managers.size(); ++i)
        EXPECT_EQ(managers[i]->mTicks, ticks[i]) << i;
    // One with work ticks at every tick.
    managers[7]->SetInhibitConnection(false);
    Tick(5);
    // Counting down is work too: five ticks are far short of the 251 for an attempt, yet the
    // manager needs each of them.
    EXPECT_EQ(managers[7]->mTicks, ticks[7] + 5);
    EXPECT_EQ(managers[9]->mTicks, ticks[9]);
}

TEST_F(IPCtlrLinkTest, RandomRepliesAndWritesLeaveTheLinkConsistent)
{
    // Random input draws reports that can't be foreseen, so the pattern accepts whatever text
    // comes.
    cExpectErrorTraces anyReport(".*", 0);
    cPackagedFirmwareFolder::Write("RQCFirmwareVersion.txt", "V1.07");
    cPackagedFirmwareFolder::Write("RQCFirmware.bin", TestImage(700));
    // The fixed seed repeats the same sequence on each run, so a failing round named by the trace
    // can be run again.
    std::mt19937 random(20261214);
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE(round);
        TearDown();
        SetUp();
        // Starts from one of the first six states, with unit types 1 to 4. Some of those don't
        // suit an RQC, and V1.06 with type 3 opens an upload, so the steps below also begin in
        // error and upload situations.
        DriveTo(S(random() % 6), 1 + int(random() % 4), random() % 2 ? "V1.06" : "V1.07");
        for (int step = 0; step < 8; ++step) {
            // 0 to 39 bytes covers empty replies, ones shorter than the 14 of the settings, and
            // texts beyond the 16 characters of a name.
            std::vector<UBYTE> payload(random() % 40);
            for (UBYTE& byte : payload)
                byte = UBYTE(random());
            // Two of the five values fall to the default, so accepted replies are the most
            // frequent step and the machine gets deeper into the link. A tick run of up to 299 can
            // pass the 251 of a retry.
            switch (random() % 5) {
            case 0: Fail(); break;
            case 1: Write(UWORD(4096 + random() % 2), payload); break;
            case 2: Tick(int(random() % 300)); break;
            default: Ok(payload); break;
            }
            // What must hold after any input: texts within their lengths and terminated, a state
            // within the table, and an image open exactly while the machine is updating. A file
            // left open after a reset, or closed in mid-upload, breaks the last one.
            ASSERT_LE(std::strlen(mManager->GetUnitName()), 16u);
            ASSERT_LE(std::strlen(mManager->GetVersion()), 6u);
            ASSERT_LE(std::strlen(mManager->GetTargetHostName()), 16u);
            ASSERT_LT(int(mManager->GetFSMState()), int(cIPCtlrManagerBase::kNumberOfStates));
            ASSERT_EQ(mManager->IsFirmwareImageOpen(), mManager->GetFSMState() == S::STATE_FIRMWARE_UPDATE);
        }
    }
}

} // namespace
} // namespace IPCtlrManagerBaseTest
