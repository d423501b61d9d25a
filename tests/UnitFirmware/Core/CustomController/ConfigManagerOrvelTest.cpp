// The unit's custom-controller service on the offline unit of each size: the request-path
// resolution as one table of edge cases, every name it returns registered on the unit, the
// re-resolution after configuration and automatic-mixer changes, the users and the scene names.
#include "UnitFirmware/Core/CustomController/ConfigManagerOrvel.h"
#include "UnitFirmware/Core/CustomController/SceneNames.h"
#include "UnitFirmware/Core/Scenes/UnitSceneManager.h"
#include "UnitFirmware/Core/System/UserProfileManager.h"

#include "VNNet/Core/PollLock.h"
#include "VNNet/Core/RegistryRouter.h"
#include "VNNet/Core/SyscallInterface.h"
#include "VNNet/Core/SystemBuilder.h"

#include "tests/UnitFirmware/Core/Root/OfflineUnitSupport.h"
#include "tests/UnitFirmware/Core/Scenes/SceneEngineSupport.h"
#include "tests/support/SystemBuilderQueue.h"
#include "tests/support/FrameworkSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace ConfigManagerOrvelTest {
namespace {

using CustomController::cConfigManagerOrvel;
using CustomController::cSceneNames;
using tEntries = cConfigManagerOrvel::tEntries;

struct sSize
{
    nVDXUnitType::eVDXUnitType type;
    const char* label;
};

const sSize kSizes[] = {
    {nVDXUnitType::VDX_L_ORVEL, "L"}, {nVDXUnitType::VDX_M_PEMBLE, "M"}, {nVDXUnitType::VDX_T_TAVISH, "T"}};

// GoogleTest finds this through the namespace of its argument and prints the label for a
// parameter; without it the raw bytes of the struct would appear in the test output.
void PrintTo(const sSize& size, std::ostream* os)
{
    *os << size.label;
}

/// Layout of a case: zones, stereo input pairs and stereo zone pairs.
struct sLayout
{
    // Eight zones unless a case says otherwise, which makes zone 7 the last that resolves.
    int zones = 8;
    // Pair indices counted from 0: pair p joins the inputs, or for the list below the zones, 2p
    // and 2p + 1. A pair not listed is mono.
    std::vector<int> inputPairs;
    std::vector<int> zonePairs;
};

// One request path, the layout it is resolved against, and the complete answer. The layout belongs
// to the case, so neighbouring rows can show the same path under mono and stereo.
struct sCase
{
    const char* path;
    sLayout layout;
    UWORD status;
    tEntries entries;
};

// The answer for an unknown path still holds one entry, so a reader may take the last entry
// without checking for an empty list.
const tEntries kNotFound = {{"", 0}};

// Builds a complete unit for each test, so changes to profiles, scenes or subscriptions do not
// carry over through the unit object.
class OfflineCustomController : public ::testing::TestWithParam<sSize>
{
protected:
    void SetUp() override
    {
        // Scenes are cleaned before the unit is built and once more after it is gone, so a unit
        // does not start with scenes that another test left behind.
        scenetest::CleanScenes();
        mRoot = vntest::BuildOfflineUnit(GetParam().type, true);
        // The unit's links, the scene-name ones among them, are made.
        ASSERT_NO_FATAL_FAILURE(vntest::DrainLinks());
        // Manager() dereferences this pointer without a check, so a missing service has to end the
        // test here.
        ASSERT_NE(mRoot->CustomControllerConfigManager(), nullptr);
    }
    void TearDown() override
    {
        {
            // The lock covers the destruction of the unit and is released before the scenes are
            // cleaned.
            cPollLockGuard lock;
            mRoot.reset();
        }
        scenetest::CleanScenes();
    }
    cConfigManagerOrvel& Manager() { return *mRoot->CustomControllerConfigManager(); }
    // Makes a separate configuration with the unit's numbers of inputs and mixes. The unit's own
    // configuration is not touched, so a case can try any layout without links being rebuilt.
    cMixerConfiguration Layout(const sLayout& layout)
    {
        cMixerConfiguration configuration(mRoot->NumberOfInputs(), mRoot->NumberOfMixes());
        configuration.SetNumberOfZones(UBYTE(layout.zones));
        for (int pair : layout.inputPairs)
            configuration.SetInputStereoPair(pair, true);
        for (int pair : layout.zonePairs)
            configuration.SetZoneStereoPair(pair, true);
        return configuration;
    }
    // Calls the resolver directly with a layout and a number of automatic mixers of the caller's
    // choice, bypassing login, network and subscriptions.
    void Resolve(const std::string& path, const sLayout& layout, UWORD& status, tEntries& entries, UBYTE amms = 8)
    {
        cMixerConfiguration configuration = Layout(layout);
        // The leftover entry shows whether the resolver replaces the list: if it only appended,
        // every comparison would fail. The status starts as 0 for a similar reason, so that not
        // found has to be written.
        entries = {{"stale", 1}};
        status = 0;
        Manager().GetNetObjectNameAndParameter(path, status, entries, *Manager().SceneNames(), configuration, amms);
    }

    // Declared before the unit, so the framework is there first and outlives it.
    vntest::cFrameworkScope mFramework{true};
    std::unique_ptr<cZRBox> mRoot;
};

TEST_P(OfflineCustomController, ResolvesTheTableOfEdgeCases)
{
    const sLayout mono;
    // Pair 2 joins inputs 4 and 5. Input 5 is then controlled through the pair's first input, so
    // mute/ip/5 gives 28800 + 4 = 28804 here and 28805 under mono.
    const sLayout pair2Stereo{8, {2}, {}};
    // Zones 2 and 3 form the pair. Balance, level and compressor of zone 3 then go to zone 2,
    // whereas the limiter stays with its own zone: Compressor, Zone 03 but Limiter, Zone 04.
    const sLayout zonePair1Stereo{8, {}, {1}};
    // A number may have five digits, not six. Zone 256 is refused and not cut to a byte, which
    // would make it zone 0. A room divider ignores the order of its rooms: 4096 + 16 times the
    // smaller + the larger, 4135 for 2 and 7. In xpmute/zone/1/ip/3 the input is still the row:
    // 16384 + 3 * 64 + 1 = 16577. Paging skips parts that are no valid zone, and fails if none is
    // left. A channellevel path keeps its colour entry even when the second entry is empty.
    const std::vector<sCase> cases = {
        {"ammchactive/3", mono, 0, {{"Automatic Mic Mixer", 4100}}},
        {"ammchactive/00003", mono, 0, {{"Automatic Mic Mixer", 4100}}},
        {"ammchactive/000003", mono, 1, kNotFound},
        {"mute/ip/5", pair2Stereo, 0, {{"Mixer", 28804}}},
        {"mute/ip/5", mono, 0, {{"Mixer", 28805}}},
        {"mainlevel/controlgrp/31", mono, 0, {{"Mixer", 29343}}},
        {"mainlevel/controlgrp/32", mono, 1, kNotFound},
        {"mainlevel/room/15", mono, 0, {{"Room Combiner", 4128}}},
        {"mute/room/1", mono, 1, kNotFound},
        {"mute/zone/7", mono, 0, {{"Mixer", 29127}}},
        {"mute/zone/8", mono, 1, kNotFound},
        {"sendlevel/zone/1/zone/3", mono, 0, {{"Mix Mixer", 8259}}},
        {"sendlevel/zone/1/ip/3", mono, 1, kNotFound},
        {"xpmute/zone/1/ip/3", mono, 0, {{"Mixer", 16577}}},
        {"sendlevel/ip/x/zone/1", mono, 1, kNotFound},
        {"sendlevel/ip/0/zone/256", {16, {}, {}}, 1, kNotFound},
        {"roomdivider/7/2", mono, 0, {{"Room Dividers", 4135}}},
        {"roomdivider/2/7", mono, 0, {{"Room Dividers", 4135}}},
        {"roomdivider/3/3", mono, 1, kNotFound},
        {"paging/0/1/x/99/2", mono, 0, {{"Mixer", 16385}, {"Mixer", 16386}}},
        {"paging/0/x", mono, 1, kNotFound},
        {"channellevel/mainlevel/ip/70", mono, 1, kNotFound},
        {"channellevel/volume/ip/1", mono, 1, {{"Input Channel Name Colour Manager", 4161}, {"", 0}}},
        {"channellevel/sendlevel/ip/2/ip/3", mono, 0, {{"Input Channel Name Colour Manager", 4162}, {"", 0}}},
        {"channellevel/mainlevel/zone/3",
         zonePair1Stereo,
         0,
         {{"Zone Channel Name Colour Manager", 4162}, {"Mixer", 28930}}},
        {"grmeter/comp/zone/3", zonePair1Stereo, 0, {{"Metering Repeater", 5322}, {"Compressor, Zone 03", 4103}}},
        {"grmeter/limiter/zone/3", zonePair1Stereo, 0, {{"Metering Repeater", 5387}, {"Limiter, Zone 04", 4099}}},
        {"grmeter/gate/ip/1", mono, 0, {{"Metering Repeater", 4553}, {"Gate Input Channel 02", 4102}}},
        {"vdxoutputBal/zone/3", zonePair1Stereo, 0, {{"Mixer", 29250}}},
        {"vdxoutputBal/zone/3", mono, 1, kNotFound},
        {"outputBal/anything/zone/2", zonePair1Stereo, 0, {{"Mixer", 29250}}},
        {"sourcesel", mono, 1, kNotFound},
        {"scenerecall", mono, 1, kNotFound},
        {"scenerecall/499", mono, 0, {{"Unit Scene Manager", 4096}}},
        {"scenerecall/500", mono, 1, kNotFound},
        {"scenename/4", mono, 0, {{"Custom Controller Scene Names", 4101}}},
        {"", mono, 1, kNotFound},
        {"/mute/ip/1", mono, 1, kNotFound},
        {"mute//1", mono, 1, kNotFound},
        {"custip", mono, 0, {{"Custom IP Send", 10}}},
        {"custmidi/", mono, 0, {{"MIDI Manager", 4096}}},
        {"amminout/7", mono, 0, {{"Automatic Mic Mixer", 4442}}},
        {"unknown/1", mono, 1, kNotFound},
        {"sourcesel/0",
         mono,
         0,
         {{"Source Select Controller 01", 4159},
          {"Source Select Controller 01", 4160},
          {"Source Select Controller 01", 4117},
          {"Source Select Controller 01", 4137}}},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.path);
        UWORD status = 0;
        tEntries entries;
        Resolve(c.path, c.layout, status, entries);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(entries, c.entries);
    }
    // The unit's own bound on inputs: the last input resolves, the one after it is not found.
    const int inputs = mRoot->NumberOfInputs();
    UWORD status = 0;
    tEntries entries;
    Resolve("ammchactive/" + std::to_string(inputs - 1), mono, status, entries);
    EXPECT_EQ(entries, (tEntries{{"Automatic Mic Mixer", UWORD(4097 + inputs - 1)}}));
    Resolve("ammchactive/" + std::to_string(inputs), mono, status, entries);
    EXPECT_EQ(status, 1);
    // An input pair past the unit's inputs is never read as stereo.
    Resolve("mute/ip/" + std::to_string(inputs + 1), {8, {inputs / 2}, {}}, status, entries);
    // With 16 inputs the path is mute/ip/17 and the stereo pair asked for is 8, which would hold
    // inputs 16 and 17. Neither exists, so the answer must not fall back to the first of the pair.
    EXPECT_EQ(entries, kNotFound);
}

// Inputs and zones have separate tables of metering points: postfad exists for a zone but not for
// an input, and postdelay is refused for a zone. A refusal gives the usual not-found answer and an
// error report as well.
TEST_P(OfflineCustomController, MeteringPointsOutsideTheTablesAreReported)
{
    UWORD status = 0;
    tEntries entries;
    {
        // The expectation lives only in this block, so it covers this one call and cannot take in
        // a report made later in the test.
        vntest::cExpectErrorTraces expect("Invalid Metering Source Point for input channel type postfad");
        Resolve("meter/postfad/ip/1", sLayout{}, status, entries);
    }
    EXPECT_EQ(status, 1);
    EXPECT_EQ(entries, kNotFound);
    {
        vntest::cExpectErrorTraces expect("Invalid Metering Source Point for mix channel type postdelay");
        Resolve("meter/postdelay/zone/1", sLayout{}, status, entries);
    }
    EXPECT_EQ(entries, kNotFound);
    // The same point that was refused for an input resolves for a zone, and it does so outside any
    // expectation because no report may come.
    Resolve("meter/postfad/zone/1", sLayout{}, status, entries);
    EXPECT_EQ(entries, (tEntries{{"Metering Repeater", 5065}}));
}

TEST_P(OfflineCustomController, EveryNameAPathFamilyGivesIsRegisteredOnTheUnit)
{
    // The first pair of inputs and of zones is stereo, since vdxoutputBal/zone/1 resolves only for
    // a stereo pair. The layout is used for resolving only; the unit is not switched to it, so the
    // names have to exist on the unit as it was built.
    const sLayout layout{8, {0}, {0}};
    const char* const paths[] = {"mainlevel/ip/1",
                                 "mainlevel/room/2",
                                 "mute/zone/3",
                                 "vdxoutputBal/zone/1",
                                 "roomdivider/1/2",
                                 "rooms",
                                 "playback",
                                 "sourcesel/1",
                                 "sourceselroom/1",
                                 "scenerecall/3",
                                 "scenename/3",
                                 "ammchactive/1",
                                 "amminout/1",
                                 "custmidi",
                                 "custip",
                                 "channelname/ip/1",
                                 "channelname/zone/1",
                                 "channelname/controlgrp/1",
                                 "sendlevel/ip/1/zone/2",
                                 "sendlevel/zone/1/zone/2",
                                 "xpmute/zone/1/ip/2",
                                 "paging/1/2",
                                 "channellevel/mainlevel/zone/1",
                                 "meter/postpre/ip/1",
                                 "grmeter/comp/zone/1",
                                 "grmeter/limiter/zone/1",
                                 "grmeter/comp/ip/1",
                                 "grmeter/gate/ip/1"};
    for (const char* path : paths) {
        SCOPED_TRACE(path);
        UWORD status = 1;
        tEntries entries;
        Resolve(path, layout, status, entries);
        EXPECT_EQ(status, 0);
        ASSERT_FALSE(entries.empty());
        // A path can give several entries, and a client would link to each one, so all of them are
        // looked up. GetHandle returns 0xFFFF for a name that is not registered.
        for (const auto& entry : entries) {
            const UWORD handle = gRegistryRouter->GetHandle(entry.first.c_str());
            EXPECT_NE(handle, 0xFFFF) << entry.first;
        }
    }
}

// A subscription remembers what its path resolved to. After each change of the layout or of the
// mixer count the manager resolves again and sends an update only where the answer differs. The
// steps below build on each other, so their order matters.
TEST_P(OfflineCustomController, TellsOnlyTheClientsWhosePathResolvesDifferently)
{
    cConfigManagerOrvel& manager = Manager();
    // The starting layout is set before anyone subscribes, so that the remembered answers are
    // those for eight mono zones.
    cMixerConfiguration eightZones = Layout({8, {}, {}});
    manager.NewZoneConfiguration(eightZones);
    // The unit's own count arrived over the link at start; the cases start from 8.
    manager.NumberOfAMMsChanged(8);
    // The second argument is the client's handle, which comes back as the destination of an
    // update. Clients 101 and 102 share a path to show that each gets its own message, and the
    // others sit just inside a limit that is moved below.
    ASSERT_TRUE(manager.AddToParameterChangeInformList(0, 101, "mute/zone/7"));
    ASSERT_TRUE(manager.AddToParameterChangeInformList(0, 102, "mute/zone/7"));
    ASSERT_TRUE(manager.AddToParameterChangeInformList(0, 103, "mute/zone/3"));
    ASSERT_TRUE(manager.AddToParameterChangeInformList(0, 104, "mainlevel/ip/3"));
    ASSERT_TRUE(manager.AddToParameterChangeInformList(0, 105, "mainlevel/ip/2"));
    ASSERT_TRUE(manager.AddToParameterChangeInformList(0, 106, "amminout/5"));
    ASSERT_TRUE(manager.AddToParameterChangeInformList(0, 107, "amminout/2"));
    // Lists the receivers in the order of sending and keeps duplicates, so a client told twice
    // would make the comparison fail.
    const auto updatedClients = [](const vntest::cSendRecorder& recorder) {
        std::vector<UWORD> clients;
        for (const auto& message : recorder.WithMethod(CustomController::M_NAME_PARAM_UPDATE))
            clients.push_back(message.destination);
        return clients;
    };
    {
        // Zones 8 -> 6: both clients of mute/zone/7 hear of it once each, mute/zone/3 nothing.
        vntest::cSendRecorder recorder(true);
        // Zones 0 to 5 remain. Zone 7 goes from found to not found, which counts as a different
        // answer just like a new parameter.
        cMixerConfiguration sixZones = Layout({6, {}, {}});
        manager.NewZoneConfiguration(sixZones);
        EXPECT_EQ(updatedClients(recorder), (std::vector<UWORD>{101, 102}));
    }
    {
        // Input pair 1 stereo: mainlevel/ip/3 moves to the pair's first, ip/2 stays.
        vntest::cSendRecorder recorder(true);
        // Keeps the six zones of the step before, so the pair is the only difference. Input 3
        // moves from 28675 to 28674, while input 2 had 28674 already.
        cMixerConfiguration stereo = Layout({6, {1}, {}});
        manager.NewZoneConfiguration(stereo);
        EXPECT_EQ(updatedClients(recorder), (std::vector<UWORD>{104}));
    }
    {
        // The stored count again changes nothing; 8 -> 4 loses amminout/5 only. A count the
        // mixer cannot have is refused, since anyone may write the interface's parameter.
        vntest::cSendRecorder recorder(true);
        manager.NumberOfAMMsChanged(8);
        EXPECT_TRUE(updatedClients(recorder).empty());
        {
            vntest::cExpectErrorTraces expect("Invalid number of automatic mixers 200");
            manager.NumberOfAMMsChanged(200);
        }
        // The refused 200 has left the stored count alone, so the next step really goes from 8 to
        // 4. With four mixers, numbers 0 to 3 resolve: amminout/2 keeps its answer and amminout/5
        // loses it.
        EXPECT_EQ(manager.NumberOfAMMs(), 8);
        manager.NumberOfAMMsChanged(4);
        EXPECT_EQ(updatedClients(recorder), (std::vector<UWORD>{106}));
    }
}

TEST_P(OfflineCustomController, AnswersUsersFromTheProfilesAndScenesInRange)
{
    cConfigManagerOrvel& manager = Manager();
    // Profiles are numbered 0 to 31, so user 40 below is out of range.
    EXPECT_EQ(manager.NumberOfUserProfiles(), 32);
    // A fresh unit: the administrator with the blank password.
    EXPECT_EQ(manager.UserName(0), "Admin");
    EXPECT_TRUE(manager.UserIsActive(0));
    EXPECT_FALSE(manager.UserHasPassword(0));
    // The password text is the stored hash in decimal, and it is not empty even for a blank
    // password. Whether a user has a password therefore has to be asked through UserHasPassword,
    // not read from this text.
    EXPECT_EQ(manager.UserPassword(0), std::to_string(static_cast<unsigned long>(
                                           mRoot->UserProfileManager()->GetUserProfile(0).GetPasswordHash())));
    {
        vntest::cExpectErrorTraces expect("Invalid User ID 40");
        EXPECT_EQ(manager.UserName(40), "");
        EXPECT_FALSE(manager.UserIsActive(40));
    }
    // A copy is changed and then written back; the manager sees the change only after
    // SetUserProfile. Any hash other than that of the blank password counts as a password, so
    // adding 1 is enough.
    cUserProfile profile = mRoot->UserProfileManager()->GetUserProfile(0);
    profile.SetPasswordHash(profile.GetPasswordHash() + 1);
    mRoot->UserProfileManager()->SetUserProfile(profile, 0);
    EXPECT_TRUE(manager.UserHasPassword(0));
    EXPECT_EQ(manager.GetSceneName(0), mRoot->SceneManager()->GetSceneName(0));
    // Scenes run from 0 to 499. Past the end the name is empty and, unlike with an invalid user,
    // no error report is expected.
    EXPECT_EQ(manager.GetSceneName(500), "");
    EXPECT_EQ(manager.GetSceneName(0xFFFF), "");
}

TEST_P(OfflineCustomController, FollowsRecalledScenesAndLeavesNonScenesAside)
{
    // The scene manager passes on any number a recall asked for; one that is no scene is not a
    // scene change and no error of this service (the watch on error reports fails the test).
    cConfigManagerOrvel& manager = Manager();
    // Hands the manager the notice it would get over its link, with the scene number as one word,
    // and does so under the poll lock. The call is direct, so the effect can be checked right
    // after it.
    const auto deliver = [&](UWORD scene) {
        cVNNetMessage message;
        message.SetMethod(CustomController::P_LAST_SCENE_RECALLED);
        message.AppendDataBufferUWORD(scene);
        cPollLockGuard lock;
        manager.EntrypointMessage(message);
    };
    deliver(5);
    EXPECT_EQ(manager.CurrentScene(), 5);
    // 512 lies past the last scene, 499, so the manager keeps 5. kNoScene below is no scene number
    // either, but it is accepted as the statement that none is current.
    deliver(512);
    EXPECT_EQ(manager.CurrentScene(), 5);
    deliver(CustomController::kNoScene);
    EXPECT_EQ(manager.CurrentScene(), CustomController::kNoScene);
}

TEST_P(OfflineCustomController, ARenamedSubscribedSceneReachesItsSubscribersOnce)
{
    // A subscriber of scene 5's name, as a runner's scenename/5 subscription makes it; the rename
    // travels from the scene engine over the queued link.
    vntest::cRecordingNetObject runner("Runner", 1);
    cSceneNames& names = *Manager().SceneNames();
    // A synchronised subscription: the name is sent at once and the scene is cached.
    ASSERT_TRUE(names.AddObjectToInformList(0, runner.GetHandle(), 4200, cSceneNames::M_FIRST_NAME + 5, 0, 1, false));
    vntest::cFrameworkScope::PollAll();
    // This first message is the synchronisation and not a rename, so the count of 2 further down
    // means a single update.
    ASSERT_EQ(runner.CountReceived(4200), 1);
    using scenetest::operator+;
    scenetest::cSceneClient client;
    // The command carries the scene number as a word and then the name. Scene 6 is renamed as
    // well, to show that a scene without a subscriber causes neither a message nor a cache entry.
    client.Send(cSceneManager::CMD_SCENE_SET_NAME, scenetest::Word(5) + scenetest::Text("Lunch"));
    client.Send(cSceneManager::CMD_SCENE_SET_NAME, scenetest::Word(6) + scenetest::Text("Dinner"));
    vntest::cFrameworkScope::PollAll();
    ASSERT_EQ(runner.CountReceived(4200), 2);
    const std::vector<UBYTE> expected = {'L', 'u', 'n', 'c', 'h', 0};
    EXPECT_EQ(runner.Received().back().payload, expected);
    EXPECT_EQ(names.Cache().count(6), 0u) << "nobody asked for scene 6";
}

TEST_P(OfflineCustomController, SceneNamesServeSubscribersAndFollowOnlyCachedScenes)
{
    cSceneNames& names = *Manager().SceneNames();
    vntest::cSendRecorder recorder(true);
    // Serves a new subscriber directly: the name of scene 4 goes to handle 77 under 4200, and the
    // scene enters the cache. The checks of later notices depend on scene 4 being cached.
    names.UpdateNewObject(0, 77, 4200, cSceneNames::M_FIRST_NAME + 4);
    const auto sent = recorder.WithMethod(4200);
    ASSERT_EQ(sent.size(), 1u);
    const std::string name = mRoot->SceneManager()->GetSceneName(4);
    // The name with its NUL: an empty name is one NUL byte.
    EXPECT_EQ(sent[0].payload.size(), name.size() + 1);
    EXPECT_EQ(sent[0].payload.back(), 0);
    EXPECT_EQ(names.Cache().count(4), 1u);
    // A header change for a scene nobody asked for adds nothing; short and long notices are ignored.
    cVNNetMessage notice;
    notice.SetMethod(cSceneNames::M_SCENE_HEADER_CHANGED);
    notice.AppendDataBufferUWORD(9);
    names.SceneHeaderChanged(notice);
    EXPECT_EQ(names.Cache().count(9), 0u);
    cVNNetMessage shortNotice;
    shortNotice.SetMethod(cSceneNames::M_SCENE_HEADER_CHANGED);
    // One byte is too short for the word that holds a scene number. Its value is the cached scene
    // 4, yet the notice must not be taken for one about that scene.
    shortNotice.AppendDataBufferUBYTE(4);
    names.SceneHeaderChanged(shortNotice);
    // Unchanged name: nothing is sent.
    recorder.Clear();
    // Scene 4 is cached, so this notice makes the service compare names. They are equal, and
    // subscribers are told only of a name that differs.
    cVNNetMessage cached;
    cached.SetMethod(cSceneNames::M_SCENE_HEADER_CHANGED);
    cached.AppendDataBufferUWORD(4);
    {
        cPollLockGuard lock;
        names.SceneHeaderChanged(cached);
    }
    EXPECT_TRUE(recorder.Messages().empty());
}

TEST_P(OfflineCustomController, RandomPathsFromTheNetworkResolveWithinBounds)
{
    // Paths arrive from any client: words, numbers at and past every bound, separators, long
    // parts and bytes of any value. Each answer is either found with named objects or the one
    // not-found entry; nothing reads past a table or a buffer (run under AddressSanitizer).
    const std::vector<std::string> words = {"mute",
                                            "mainlevel",
                                            "vdxlevel",
                                            "sendlevel",
                                            "xpmute",
                                            "paging",
                                            "channellevel",
                                            "channelname",
                                            "meter",
                                            "grmeter",
                                            "roomdivider",
                                            "outputBal",
                                            "vdxoutputBal",
                                            "sourcesel",
                                            "sourceselroom",
                                            "scenename",
                                            "scenerecall",
                                            "ammchactive",
                                            "amminout",
                                            "rooms",
                                            "ip",
                                            "zone",
                                            "controlgrp",
                                            "room",
                                            "comp",
                                            "limiter",
                                            "gate",
                                            "postfad",
                                            "postpre",
                                            "sendlevel",
                                            "",
                                            "99999",
                                            "65535",
                                            "0",
                                            "1",
                                            "31",
                                            "63",
                                            "64",
                                            "127",
                                            "499",
                                            "500",
                                            std::string(300, 'x')};
    // The fixed seed makes each run produce the same 3000 sequences of choices, so a failing path
    // can be found again. Unsigned arithmetic wraps by definition, which this generator relies on.
    unsigned seed = 12345u;
    const auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        // Takes the higher bits, because the low bits of such a generator repeat after very few
        // steps and would make the choices by remainder regular.
        return (seed >> 16) & 0x7FFF;
    };
    cMixerConfiguration configuration = Layout({int(mRoot->NumberOfMixes()), {0, 1, 5}, {0, 3}});
    // Unknown metering points are reported; nothing else is.
    vntest::cExpectErrorTraces meteringReports("Invalid Metering Source Point", 0);
    for (int i = 0; i < 3000; ++i) {
        std::string path;
        // Zero to seven parts. None at all gives the empty path, and an empty word gives a
        // leading, doubled or trailing separator.
        const int parts = int(next() % 8);
        for (int p = 0; p < parts; ++p) {
            if (p)
                path += '/';
            // About one part in ten is a single byte of any value, which may also be a separator
            // or a NUL inside the path.
            if (next() % 10 == 0)
                path += char(next() % 256);
            else
                path += words[next() % words.size()];
        }
        // Neither 0 nor 1, so the bound below also catches a call that returns without setting the
        // status.
        UWORD status = 7;
        tEntries entries;
        // Called without the Resolve helper, so one configuration serves all the paths. The shift
        // gives 1, 2, 4 or 8 automatic mixers.
        Manager().GetNetObjectNameAndParameter(path, status, entries, *Manager().SceneNames(), configuration,
                                               UBYTE(1u << (next() % 4)));
        ASSERT_LE(status, 1) << path;
        ASSERT_FALSE(entries.empty()) << path;
        if (status == 1) {
            // Only the last entry is compared: a channellevel path with an unknown second part has
            // status 1 but still lists its colour entry before the empty one.
            EXPECT_EQ(entries.back(), (std::pair<std::string, UWORD>("", 0))) << path;
        }
    }
}

// Runs each test above once per unit size, with the label as the last part of its name.
INSTANTIATE_TEST_SUITE_P(Sizes, OfflineCustomController, ::testing::ValuesIn(kSizes),
                         [](const auto& info) { return std::string(info.param.label); });

} // namespace
} // namespace ConfigManagerOrvelTest
