// The unit's scene engine over fake members and real scene files: the objects a full store
// visits, its battery-backed cells and own status, the power-up recall, names, removals, copy
// and paste, embedded recalls, recall filters, downloads, uploads, the loopback test, the bulk
// header download, and every command's short or malformed message.
#include "tests/UnitFirmware/Core/Scenes/SceneEngineSupport.h"

#include <QtCore/QFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace scenetest;
using M = cSceneManager;

// The format must hold exactly one int conversion. The result is cut to 63 characters plus the
// NUL, which the names built here stay below.
std::string Numbered(const char* format, int n)
{
    char text[64];
    std::snprintf(text, sizeof text, format, n);
    return text;
}

/// One row of the expected member list: a name format, a count (0: a plain name), whether its
/// objects are queued now.
struct sRow
{
    const char* format;
    int count;
    // A row with false is expected only in the lists made with all set.
    bool queued;
};

// Expands one row into names numbered from 1: {"RQC Manager %02d", 16, true} gives "RQC Manager
// 01" to "RQC Manager 16". The %02d is a minimum width, so a row of 128 runs on to "... 128" with
// three digits.
void Append(std::vector<std::string>& names, const sRow& row, bool all)
{
    if (!row.queued && !all)
        return;
    // A plain name is pushed as it stands, without formatting. The loop below then adds nothing,
    // because its first n, 1, is already above a count of 0.
    if (row.count == 0)
        names.push_back(row.format);
    for (int n = 1; n <= row.count; ++n)
        names.push_back(Numbered(row.format, n));
}

/// The members of a 16-input unit with zones 1 and 2 (zone 2 with two crossover ways), eight
/// analogue inputs, in the order and spelling of the unit's tables.
std::vector<std::string> SixteenInputMembers(bool all, bool liveSettings)
{
    std::vector<std::string> names;
    // The counts and zones in this function mirror what SixteenInputEngine::MakeEngine sets up, so
    // a change to either has to be made in both.
    Append(names, {"Unit Analogue Input, Number %02d", 8, true}, all);
    // The eight processing objects shared by zones and crossover ways. Their order in the list
    // matters, since the test compares whole vectors and a swap of two names fails it.
    const auto mixChannel = [&](const std::string& mix) {
        for (const char* object : {"Mix Delay, ", "Parametric EQ, ", "GEQ, ", "GEQ-PEQ, ", "Compressor, ",
                                   "Compressor side chain, ", "Insert, ", "Limiter, "})
            names.push_back(object + mix);
    };
    // The zone's own two objects come straight after its eight mix objects, so the list finishes
    // zone 1 before it starts zone 2.
    for (int z = 1; z <= 2; ++z) {
        mixChannel(Numbered("Zone %02d", z));
        names.push_back(Numbered("Source Select Controller %02d", z));
        names.push_back(Numbered("XOver Levels %02d", z));
    }
    // The crossover ways follow after both zones rather than inside the loop for zone 2. Zone 1
    // has none, so no name for it appears here.
    mixChannel("XOver Zone 02 Way 01 - 02");
    mixChannel("XOver Zone 02 Way 02 - 02");
    // The channel is the outer loop: the twelve objects of channel 1 all come before the first
    // object of channel 2, which makes 16 x 12 = 192 names in this block.
    for (int c = 1; c <= 16; ++c)
        for (const char* format :
             {"Delay, Input Channel %02d", "Stereo Image Input Channel %02d", "Digital Attenuator Input Channel %02d",
              "Direct Output, Input Channel %02d", "Gate Input Channel %02d", "Gate side chain, Input Channel %02d",
              "SCF Gate, Input Channel %02d", "Insert 1, Input Channel %02d", "Insert 2, Input Channel %02d",
              "Parametric EQ, Input Channel %02d", "Compressor Input Channel %02d",
              "Compressor side chain, Input Channel %02d"})
            names.push_back(Numbered(format, c));
    // Plain and numbered rows are mixed in the order the engine must visit them. A numbered row is
    // expanded in full before the next row begins.
    const sRow rows[] = {
        {"Unit Front Panel", 0, true},
        {"Unit Front Panel Brightness", 0, true},
        {"Channel Mapper", 0, true},
        {"Output Socket Polarity", 0, true},
        {"Port B Analogue Input, Number %02d", 128, true},
        {"Port B Digital Input, Number %02d", 64, true},
        {"Port B Digital Output, Number %02d", 64, true},
        {"Ambient Noise Compensator %02d", 64, true},
        {"Mixer", 0, true},
        {"Mix Mixer", 0, true},
        {"Expander Return Mixer", 0, true},
        {"Input Channel Name Colour Manager", 0, true},
        {"Zone Channel Name Colour Manager", 0, true},
        {"Group Channel Name Colour Manager", 0, true},
        {"RQC Manager %02d", 16, true},
        {"RQD Manager %02d", 16, true},
        {"RQA Manager %02d", 64, true},
        {"RQB Manager %02d", 16, true},
        {"IPGPIO Manager %02d", 8, true},
        {"GPIO Manager", 0, true},
        {"Automatic Mic Mixer", 0, true},
        {"Multi Priority Ducker", 0, true},
        {"level Sensing Soft Switch Manager", 0, true},
        {"Room Dividers", 0, true},
    };
    for (const sRow& row : rows)
        Append(names, row, all);
    // The show objects go at the very end, after the rows that all scenes share. Eleven plain rows
    // and eight signal generators add 19 names.
    if (liveSettings) {
        const sRow show[] = {
            {"Audio Clock Source", 0, true},    {"Metering Repeater", 0, true}, {"Scheduled Events Manager", 0, true},
            {"Signal Generator %02d", 8, true}, {"Chromatic Meter", 0, true},   {"Delay Settings", 0, true},
            {"IP Controller Holder", 0, true},  {"Playback Manager", 0, true},  {"Global Direct Outputs", 0, true},
            {"Unit Scene Manager", 0, true},    {"Room Combiner", 0, true},     {"Email Notification Manager", 0, true},
        };
        for (const sRow& row : show)
            Append(names, row, all);
    }
    return names;
}

// Replaces the base fixture's engine with one whose member list can be written out in full: 16
// inputs, two zones and one zone with crossover ways.
class SixteenInputEngine : public cSceneEngineTest
{
protected:
    // The zones and ways are put into the configuration before the engine is constructed from it,
    // so that the engine has them from the start.
    std::unique_ptr<cUnitSceneManager> MakeEngine() override
    {
        mConfiguration.SetNumberOfZones(2);
        // The first argument counts zones from 0, so 1 is the zone that the expected names call
        // "Zone 02". The 2 is its number of ways, giving "Way 01 - 02" and "Way 02 - 02".
        mConfiguration.SetXOverWays(1, 2);
        return std::make_unique<cUnitSceneManager>(cUnitSceneManager::kName, nullptr, mStorage.get(), *mNonVolatile,
                                                   mConfiguration, 16, 16, nVDXUnitType::VDX_T_TAVISH, 8, false);
    }
};

// The order and spelling of every member of a scene, those not yet queued included; only the
// live-settings scene has the show objects.
TEST_F(SixteenInputEngine, AFullStoreVisitsTheUnitsObjectsInTheirOrder)
{
    // The last argument of MemberNames plays the part of all in SixteenInputMembers. Scene 3
    // stands for an ordinary stored scene, CURRENT_SETTINGS_SCENE for the live settings.
    EXPECT_EQ(MemberNames(*mEngine, 3, true), SixteenInputMembers(true, false));
    EXPECT_EQ(MemberNames(*mEngine, 3, false), SixteenInputMembers(false, false));
    EXPECT_EQ(MemberNames(*mEngine, CURRENT_SETTINGS_SCENE, true), SixteenInputMembers(true, true));
    EXPECT_EQ(MemberNames(*mEngine, CURRENT_SETTINGS_SCENE, false), SixteenInputMembers(false, true));

    // The update flags: the absolute rows of the system table, the relative Tether inputs of the
    // 64-channel unit; every other object neither.
    std::vector<std::string> absolute;
    // The callback gets each member's name with its two update flags. The name is streamed into
    // the failed check so that a wrong flag can be traced to its object.
    mEngine->ForEachSceneMember(3, true, [&](const char* name, bool relative, bool isAbsolute) {
        EXPECT_FALSE(relative) << name;
        if (isAbsolute)
            absolute.push_back(name);
    });
    // These names follow the order of the visit, because absolute is filled as the members go by:
    // 7 names here, 8 IPGPIO managers and 3 more, 18 in all.
    std::vector<std::string> expected = {"Channel Mapper",
                                         "Mixer",
                                         "Mix Mixer",
                                         "Expander Return Mixer",
                                         "Input Channel Name Colour Manager",
                                         "Zone Channel Name Colour Manager",
                                         "Group Channel Name Colour Manager"};
    for (int n = 1; n <= 8; ++n)
        expected.push_back(Numbered("IPGPIO Manager %02d", n));
    for (const char* name : {"GPIO Manager", "Multi Priority Ducker", "level Sensing Soft Switch Manager"})
        expected.push_back(name);
    EXPECT_EQ(absolute, expected);
}

// Checks the borders between blocks instead of the whole list. The Tether rows take 128 + 64 + 64
// = 256 places, so indexes 0 and 127 bound the analogue inputs, 128 and 255 the digital ones, and
// the shared system rows begin at 256.
TEST_F(cSceneEngineTest, TheSixtyFourChannelUnitHasItsTetherRowsInPlaceOfTheFrontPanel)
{
    // A second engine beside the fixture's own, under another name but over the same storage,
    // cells and configuration.
    cUnitSceneManager large("Large Scene Manager", nullptr, mStorage.get(), *mNonVolatile, mConfiguration, 0, 64,
                            nVDXUnitType::VDX_L_ORVEL, 0, false);
    std::vector<std::string> names;
    int relative = 0;
    large.ForEachSceneMember(3, true, [&](const char* name, bool isRelative, bool) {
        names.push_back(name);
        // A bool adds as 0 or 1, so this counts the members flagged relative. Only the total is
        // checked below, and it equals the number of analogue Tether inputs.
        relative += isRelative;
    });
    ASSERT_GE(names.size(), 256u);
    EXPECT_EQ(names[0], "Unit Tether Analogue Input, Number 01");
    EXPECT_EQ(names[127], "Unit Tether Analogue Input, Number 128");
    EXPECT_EQ(names[128], "Unit Tether Digital Input, Number 01");
    EXPECT_EQ(names[255], "Unit Tether Digital Output, Number 64");
    EXPECT_EQ(names[256], "Channel Mapper");
    EXPECT_EQ(relative, 128);
    EXPECT_EQ(std::count(names.begin(), names.end(), "Unit Front Panel"), 0);
}

// ---- Battery-backed cells and the engine's own status ----

class EngineCells : public cSceneEngineTest
{
protected:
    // Imitates a power cycle. The engine goes first because it was built on *mNonVolatile, which
    // the next line replaces. The new manager opens the same path, so the new engine finds the
    // cells as the old one left them.
    void Restart()
    {
        mEngine.reset();
        mNonVolatile = std::make_unique<cNonVolatileStorageManager>(mDir.path() + "/nv", 4096, false, true);
        mEngine = MakeEngine();
    }
};

TEST_F(EngineCells, FreshCellsHoldNoPowerUpSceneAndTheOptionOnAndKeepWhatIsSet)
{
    // The last argument, true, asks for the present value as well as later changes. Tests that
    // subscribe without it count on hearing changes alone.
    mClient.Subscribe(*mEngine, M::PARAM_POWER_UP_SCENE, true);
    mClient.Subscribe(*mEngine, M::PARAM_EMBEDDED_RECALLS_SET_LAST, true);
    vntest::cFrameworkScope::PollAll();
    // 0xFFFF is the number that means no scene. With it in the cell, RecallPowerupScene below has
    // nothing to recall and returns false.
    EXPECT_EQ(mClient.Words(M::PARAM_POWER_UP_SCENE), std::vector<UWORD>{0xFFFF});
    ASSERT_EQ(mClient.Received(M::PARAM_EMBEDDED_RECALLS_SET_LAST).size(), 1u);
    EXPECT_EQ(mClient.Received(M::PARAM_EMBEDDED_RECALLS_SET_LAST)[0].payload, tBytes{1});
    EXPECT_FALSE(mEngine->RecallPowerupScene());

    // Both values differ from the fresh ones, 0xFFFF and on, so finding them after the restart
    // shows that they came from the cells and not from a new initialisation.
    mClient.Send(M::PARAM_POWER_UP_SCENE, Word(5));
    mClient.Send(M::PARAM_EMBEDDED_RECALLS_SET_LAST, {0});
    Restart();
    EXPECT_EQ(mEngine->GetPowerUpScene(), 5);
    EXPECT_FALSE(mEngine->GetTrackEmbeddedRecalls());

    // A damaged sentinel reinitialises the cells, without a report.
    const size_t errors = mLog.Reports().size();
    // XOR with 0xFF flips all eight bits, so the byte is certain to change whatever it held. The
    // running engine is not asked anything in between; the damage is met when Restart builds the
    // next one.
    mNonVolatile->StartAddress()[0] ^= 0xFF;
    Restart();
    EXPECT_EQ(mEngine->GetPowerUpScene(), 0xFFFF);
    EXPECT_TRUE(mEngine->GetTrackEmbeddedRecalls());
    EXPECT_EQ(mLog.Reports().size(), errors);
}

struct sStatusCase
{
    const char* label;
    // The whole message payload, starting with the version byte.
    tBytes status;
    // The scene number expected afterwards. The test first sets 9, so 9 here means that the block
    // was refused.
    UWORD powerUp;
    // The option expected afterwards. Fresh cells have it on, so false can only come from the
    // block, while true may also mean that nothing changed.
    bool option;
    const char* report; // null: none
};

// GoogleTest finds this overload by argument-dependent lookup, so it must stay in the namespace of
// the type. A failing case is then shown by its label instead of a dump of its bytes.
void PrintTo(const sStatusCase& c, std::ostream* os)
{
    *os << c.label;
}

class EngineStatus : public cSceneEngineTest, public ::testing::WithParamInterface<sStatusCase>
{
};

// Its own status: [version 2][power-up scene][option]; version 1 has no option (false); any other
// version, or a status cut short, changes nothing.
TEST_P(EngineStatus, IsRestoredFromItsVersionedBlock)
{
    const sStatusCase& c = GetParam();
    // None of the table's blocks carries 9, so the value tells a refused block from an accepted
    // one. The subscription comes after it, so that this change is not counted below.
    mClient.Send(M::PARAM_POWER_UP_SCENE, Word(9));
    mClient.Subscribe(*mEngine, M::PARAM_POWER_UP_SCENE);
    mClient.Send(M_ALL_SET_CURRENT_STORE, c.status);
    EXPECT_EQ(mEngine->GetPowerUpScene(), c.powerUp);
    EXPECT_EQ(mEngine->GetTrackEmbeddedRecalls(), c.option);
    // An accepted block is announced once to subscribers and a refused one not at all.
    EXPECT_EQ(mClient.Words(M::PARAM_POWER_UP_SCENE).size(), c.powerUp != 9 ? 1u : 0u);
    if (c.report) {
        EXPECT_TRUE(mLog.Contains(c.report)) << c.report;
    }

    // Reading the status back always gives the version 2 layout, whichever version was restored:
    // {1, 0, 7} returns as {2, 0, 7, 0}, and the refused version 3 block leaves {2, 0, 9, 1}.
    mClient.Send(M_ALL_GET_CURRENT_STORE, {});
    // Stops the test before back() is called on an empty vector, which would be undefined
    // behaviour.
    ASSERT_FALSE(mClient.Received(M_REPLY_OK).empty());
    EXPECT_EQ(mClient.Received(M_REPLY_OK).back().payload,
              (tBytes{2, UBYTE(c.powerUp >> 8), UBYTE(c.powerUp), UBYTE(c.option ? 1 : 0)}));
}

// The refused rows carry values that would show if they were applied in part. Version 3 has scene
// 7 and option 0, yet 9 and on remain. The version 2 block without its option byte also leaves 9,
// so its length is checked before the scene number is taken.
INSTANTIATE_TEST_SUITE_P(
    Table, EngineStatus,
    ::testing::Values(sStatusCase{"version 2", {2, 0, 7, 1}, 7, true, nullptr},
                      sStatusCase{"version 2, option off", {2, 0xFF, 0xFF, 0}, 0xFFFF, false, nullptr},
                      sStatusCase{"version 1 has no option", {1, 0, 7}, 7, false, nullptr},
                      sStatusCase{"version 3", {3, 0, 7, 0}, 9, true, "Version number mismatch, Version  = 3"},
                      sStatusCase{"version 2 cut short", {2, 0, 7}, 9, true, "Short message"},
                      sStatusCase{"empty", {}, 9, true, "Short message"}));

// ---- Sync-up answers and embedded recalls ----

struct sSyncCase
{
    // The parameter to subscribe to; its value also arrives under this number as the method.
    UWORD parameter;
    tBytes answer;
};

// A new subscriber hears the value of the parameters that have one; the update state is always 2.
TEST_F(cSceneEngineTest, NewSubscribersHearTheParametersValues)
{
    // The commands that follow give the parameters different values, 3, 4 and 6, so an answer
    // taken from the wrong one is noticed.
    Member("Alpha", Bytes("a"));
    ASSERT_EQ(Store(3, "Alpha"), M_REPLY_OK);
    mClient.Send(M::PARAM_RECALL_SCENE, Word(3));
    // The option has to be off before the embedded recall of scene 4 on the next line. It starts
    // on, and the last recalled scene would then become 4 instead of the 3 expected below.
    mClient.Send(M::PARAM_EMBEDDED_RECALLS_SET_LAST, {0});
    // Scene 4 was not stored in this test; the number is still expected as the last embedded
    // recall.
    mClient.Send(M::PARAM_EMBEDDED_RECALL, Word(4));
    mClient.Send(M::PARAM_POWER_UP_SCENE, Word(6));
    const sSyncCase cases[] = {
        {M::PARAM_RECALL_SCENE, Word(3)},         {M::PARAM_LAST_RECALLED_SCENE, Word(3)},
        {M::PARAM_LAST_EMBEDDED_RECALL, Word(4)}, {M::PARAM_UPDATE_SCOPE, tBytes{2}},
        {M::PARAM_UPDATE_SCOPE_AGAIN, tBytes{2}}, {M::PARAM_UPDATE_STATE, tBytes{2}},
        {M::PARAM_POWER_UP_SCENE, Word(6)},       {M::PARAM_EMBEDDED_RECALLS_SET_LAST, tBytes{0}},
    };
    for (const sSyncCase& c : cases) {
        // Each case has a new client that lives for one pass of the loop, so the count of 1 below
        // cannot include values sent for an earlier parameter.
        cSceneClient subscriber("SM Subscriber");
        subscriber.Subscribe(*mEngine, c.parameter, true);
        vntest::cFrameworkScope::PollAll();
        ASSERT_EQ(subscriber.Received(c.parameter).size(), 1u) << c.parameter;
        EXPECT_EQ(subscriber.Received(c.parameter)[0].payload, c.answer) << c.parameter;
    }
}

// A recall asked for by another unit is reported on 4102, and also as the last recalled scene
// while the option is on; it makes no undo capture.
TEST_F(cSceneEngineTest, AnEmbeddedRecallSetsTheLastRecalledSceneOnlyWithTheOption)
{
    cFakeMember& alpha = Member("Alpha", Bytes("a"));
    ASSERT_EQ(Store(3, "Alpha"), M_REPLY_OK);
    mClient.Subscribe(*mEngine, M::PARAM_LAST_RECALLED_SCENE);
    mClient.Subscribe(*mEngine, M::PARAM_LAST_EMBEDDED_RECALL);
    // The same recall is sent twice, with the option turned off in between. The first happens with
    // the option at its initial on, so it is reported on both parameters, and the second on the
    // embedded one alone.
    mClient.Send(M::PARAM_EMBEDDED_RECALL, Word(3));
    mClient.Send(M::PARAM_EMBEDDED_RECALLS_SET_LAST, {0});
    mClient.Send(M::PARAM_EMBEDDED_RECALL, Word(3));
    EXPECT_EQ(mClient.Words(M::PARAM_LAST_EMBEDDED_RECALL), (std::vector<UWORD>{3, 3}));
    EXPECT_EQ(mClient.Words(M::PARAM_LAST_RECALLED_SCENE), std::vector<UWORD>{3});
    // The single request for the status is the one made by Store. An undo capture would have asked
    // again, as the count of 2 in the power-up test shows.
    EXPECT_EQ(alpha.mStoreRequests, 1);
    EXPECT_EQ(alpha.mSets.size(), 2u);
}

// ---- Power-up recall ----

TEST_F(cSceneEngineTest, ThePowerUpSceneIsRecalledAfterTheUndoCapture)
{
    // Store-all visits the engine's own member list, so the fake must bear a name from that list.
    // A name such as "Alpha" works only where the test stores it by name.
    cFakeMember& mapper = Member("Channel Mapper", Bytes("stored"));
    mClient.Send(M::CMD_ADD_ALL_OBJECTS_TO_SCENE, Word(5));
    // A clear block sets no recall filter, so the scene's filters hold nothing back from the
    // recall.
    mClient.Send(M::CMD_SCENE_SET_RECALL_FILTERS, Word(5) + ClearFilterBlock());
    mClient.Send(M::PARAM_POWER_UP_SCENE, Word(5));
    // The live status now differs from the stored one. This lets the test tell the recalled bytes,
    // "stored", from those captured for undo, "now".
    mapper.mStatus = Bytes("now");
    mClient.Subscribe(*mEngine, M::PARAM_LAST_RECALLED_SCENE);

    EXPECT_TRUE(mEngine->RecallPowerupScene());
    vntest::cFrameworkScope::PollAll();
    // One request comes from the store-all command and the other from the undo capture made before
    // the recall.
    EXPECT_EQ(mapper.mStoreRequests, 2);
    // The pair holds the method as well as the payload: a power-up recall uses the variant that
    // respects safes, whereas the undo below sends a plain M_ALL_SET_CURRENT_STORE.
    EXPECT_EQ(mapper.mSets,
              (std::vector<std::pair<UWORD, tBytes>>{{M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED, Bytes("stored")}}));
    EXPECT_EQ(mClient.Words(M::PARAM_LAST_RECALLED_SCENE), std::vector<UWORD>{5});
    // The undo scene holds what was there before.
    mClient.Send(M::CMD_UNDO_RECALL, {});
    EXPECT_EQ(mapper.mSets.back(), std::make_pair(UWORD(M_ALL_SET_CURRENT_STORE), Bytes("now")));
}

// ---- Names, removals, copy and paste, embedded recalls ----

TEST_F(cSceneEngineTest, NamesAndDescriptionsAreCutAndTheCurrentSceneIsRenamedInPlace)
{
    Member("Alpha", Bytes("a"));
    ASSERT_EQ(Store(3, "Alpha"), M_REPLY_OK);
    // Storing makes the scene current, which the test needs in order to cover the rename in memory
    // as well as in the file.
    ASSERT_EQ(mEngine->GetCurrentSceneNumber(), 3);
    mClient.Subscribe(*mEngine, M::PARAM_SCENE_HEADER_CHANGED);
    mClient.Send(M::CMD_SCENE_SET_NAME, Word(3) + Text("A name much longer than twenty"));
    mClient.Send(M::CMD_SCENE_SET_DESCRIPTION, Word(3) + Text(std::string(400, 'd')));
    // The first OK answers Store; the other two answer the name and the description.
    EXPECT_EQ(mClient.Replies(), (std::vector<UWORD>{M_REPLY_OK, M_REPLY_OK, M_REPLY_OK}));
    EXPECT_EQ(mClient.Words(M::PARAM_SCENE_HEADER_CHANGED), (std::vector<UWORD>{3, 3}));

    const cUnitScene stored = StoredScene(3);
    // The name keeps 20 characters, the last being the t of "than". The description keeps 300 of
    // its 400. Neither cut turns the command into a failure.
    EXPECT_EQ(stored.mHeader.mName, "A name much longer t");
    EXPECT_EQ(stored.mHeader.mDescription, std::string(300, 'd'));
    // Changing the header rewrites the scene's file, so the record stored before must still be
    // there.
    EXPECT_EQ(RecordsOf(stored.mData).size(), 1u);
    EXPECT_EQ(mEngine->GetSceneName(3), "A name much longer t");
    // The new name is already in the file, so it does not count as an unsaved change.
    EXPECT_FALSE(mEngine->IsSceneModified());
    // A scene that is not current is renamed in its file alone; a missing one gets one.
    mClient.Send(M::CMD_SCENE_SET_NAME, Word(8) + Text("Eight"));
    // Scene 8 had no file before. The command creates one without making that scene current, as
    // the check of the current number shows.
    EXPECT_EQ(StoredScene(8).mHeader.mName, "Eight");
    EXPECT_EQ(mEngine->GetSceneName(8), "Eight");
    EXPECT_EQ(mEngine->GetCurrentSceneNumber(), 3);
}

TEST_F(cSceneEngineTest, RemovingObjectsClearsTheirFlagsAndTheLastRecordLeavesAnEmptyScene)
{
    Member("Playback Manager", Bytes("pm"));
    Member("Alpha", Bytes("a"));
    Member("Beta", Bytes("b"));
    for (const char* name : {"Playback Manager", "Alpha"})
        ASSERT_EQ(Store(3, name), M_REPLY_OK);
    ASSERT_EQ(Store(4, "Beta"), M_REPLY_OK);
    // The flag must be set to begin with, or finding it clear after the removal would prove
    // nothing.
    ASSERT_TRUE(StoredScene(3).mHeader.mHasTrackPlayback);
    mClient.Subscribe(*mEngine, M::PARAM_SCENE_HEADER_CHANGED);
    const size_t replies = mClient.Replies().size();

    // Two pairs in one message, each naming its scene.
    mClient.Send(M::CMD_REMOVE_OBJECT_FROM_SCENE, Word(3) + Text("Playback Manager") + Word(4) + Text("Beta"));
    // The message is handled as a whole, so two removals bring one reply. The header change is
    // still reported once for each scene, as checked at the end.
    EXPECT_EQ(mClient.Replies().size(), replies + 1);
    EXPECT_EQ(mClient.Replies().back(), M_REPLY_OK);
    EXPECT_EQ(NamesOf(StoredRecords(3)), std::vector<std::string>{"Alpha"});
    EXPECT_FALSE(StoredScene(3).mHeader.mHasTrackPlayback);
    // Scene 4 lost its last record: its file was deleted, then an empty scene stored in its place.
    ASSERT_TRUE(QFile::exists(cUnitSceneStorageManager::SceneFilePath(4)));
    EXPECT_EQ(StoredScene(4).mData.GetLength(), 0u);
    EXPECT_EQ(StoredScene(4).mHeader.mName, "");
    EXPECT_EQ(mClient.Words(M::PARAM_SCENE_HEADER_CHANGED), (std::vector<UWORD>{3, 4}));
}

// Scene 2 is the source, with an embedded recall that must not be carried over. Scene 5 is an
// existing, locked target, and scene 8 a target that has no file yet.
TEST_F(cSceneEngineTest, APasteOverwritesEvenALockedSceneButKeepsItsNameAndDropsEmbeddedRecalls)
{
    Member("Alpha", Bytes("a"));
    Member("Beta", Bytes("b"));
    Member("Embedded Scene Recall", Bytes("e"));
    for (const char* name : {"Alpha", "Embedded Scene Recall"})
        ASSERT_EQ(Store(2, name), M_REPLY_OK);
    ASSERT_EQ(Store(5, "Beta"), M_REPLY_OK);
    mClient.Send(M::CMD_SCENE_SET_NAME, Word(5) + Text("Target"));
    mClient.Send(M::CMD_SCENE_SET_DESCRIPTION, Word(5) + Text("Kept"));
    mClient.Send(M::CMD_SCENE_SET_LOCKED, Word(5) + tBytes{1});
    // Counted after the preparations, so that only the copy and the two pastes can change the
    // number.
    const size_t replies = mClient.Replies().size();

    mClient.Send(M::CMD_COPY_SCENE, Word(2));
    mClient.Send(M::CMD_PASTE_SCENE, Word(5));
    // The second paste needs no new copy: the clipboard keeps its scene after being used.
    mClient.Send(M::CMD_PASTE_SCENE, Word(8));
    EXPECT_EQ(mClient.Replies().size(), replies) << "neither answers";

    const cUnitScene pasted = StoredScene(5);
    // The target's own record, Beta, is gone as well: a paste replaces the data and does not merge
    // it.
    EXPECT_EQ(RecordsOf(pasted.mData), (std::vector<sRecord>{{"Alpha", Bytes("a")}}));
    EXPECT_EQ(pasted.mHeader.mName, "Target");
    EXPECT_EQ(pasted.mHeader.mDescription, "Kept");
    EXPECT_FALSE(pasted.mHeader.mLocked) << "the lock comes from the clipboard";
    EXPECT_FALSE(pasted.mHeader.mHasEmbeddedRecall);
    // With no former name to keep, the pasted scene is named after its number counted from 1, so
    // number 8 becomes "Scene 9".
    EXPECT_EQ(StoredScene(8).mHeader.mName, "Scene 9");
}

// The index counts from 0 among the embedded recalls alone, not among all records. Scene 3 holds
// e1, Alpha, e2, so index 1 means e2 although it is the third record.
TEST_F(cSceneEngineTest, RemovingEmbeddedRecallsByIndex)
{
    cFakeMember& embedded = Member("Embedded Scene Recall", Bytes("e1"));
    Member("Alpha", Bytes("a"));
    ASSERT_EQ(Store(3, "Embedded Scene Recall"), M_REPLY_OK);
    ASSERT_EQ(Store(3, "Alpha"), M_REPLY_OK);
    // Storing this member again adds a second record instead of replacing the first. The changed
    // status makes the two distinguishable.
    embedded.mStatus = Bytes("e2");
    ASSERT_EQ(Store(3, "Embedded Scene Recall"), M_REPLY_OK);
    ASSERT_EQ(Store(6, "Embedded Scene Recall"), M_REPLY_OK);
    mClient.Subscribe(*mEngine, M::PARAM_SCENE_HEADER_CHANGED);

    mClient.Send(M::CMD_REMOVE_EMBEDDED_SCENE_RECALL, Word(3) + Word(1));
    EXPECT_EQ(StoredRecords(3), (std::vector<sRecord>{{"Embedded Scene Recall", Bytes("e1")}, {"Alpha", Bytes("a")}}));
    EXPECT_TRUE(StoredScene(3).mHeader.mHasEmbeddedRecall);
    // Only index 0 is left, so 4 matches nothing: it is logged and the scene stays as it was.
    mClient.Send(M::CMD_REMOVE_EMBEDDED_SCENE_RECALL, Word(3) + Word(4));
    EXPECT_TRUE(mLog.Contains("Ask to remove embedded recall that doesn't exist - EmbeddedRecallNumber = 4"));
    EXPECT_TRUE(StoredScene(3).mHeader.mHasEmbeddedRecall) << "the others stay, and their flag";
    // Neither command so far has changed the header, since the flag stays set while one embedded
    // recall remains. Hence no header change is announced.
    EXPECT_TRUE(mClient.Words(M::PARAM_SCENE_HEADER_CHANGED).empty());

    // With the last embedded recall gone the flag is cleared, and this time subscribers are told.
    mClient.Send(M::CMD_REMOVE_EMBEDDED_SCENE_RECALL, Word(3) + Word(0));
    EXPECT_EQ(NamesOf(StoredRecords(3)), std::vector<std::string>{"Alpha"});
    EXPECT_FALSE(StoredScene(3).mHeader.mHasEmbeddedRecall);
    // The only record of scene 6: the scene is deleted.
    mClient.Send(M::CMD_REMOVE_EMBEDDED_SCENE_RECALL, Word(6) + Word(0));
    // This differs from removing an object by name, which leaves an empty scene behind when the
    // last record goes.
    EXPECT_FALSE(QFile::exists(cUnitSceneStorageManager::SceneFilePath(6)));
    EXPECT_EQ(mClient.Words(M::PARAM_SCENE_HEADER_CHANGED), (std::vector<UWORD>{3, 6}));
    // The current scene (6, after the last store) is read again when next needed.
    EXPECT_EQ(mEngine->GetCurrentSceneNumber(), NO_SCENE);
}

// ---- Recall filters ----

TEST_F(cSceneEngineTest, RecallFiltersAreSetPerSceneAndAShortBlockChangesNothing)
{
    Member("Alpha", Bytes("a"));
    ASSERT_EQ(Store(3, "Alpha"), M_REPLY_OK);
    mClient.Subscribe(*mEngine, M::PARAM_SCENE_HEADER_CHANGED);
    tBytes block = ClearFilterBlock();
    // Byte 5 of the block is the delay filter of the first input, as the checks on
    // mInputFilters[0] show. One filter is enough for mAnyFiltersSet but not for mAllFiltersSet.
    block[5] = 1;
    mClient.Send(M::CMD_SCENE_SET_RECALL_FILTERS, Word(3) + block);
    const cUnitScene stored = StoredScene(3);
    EXPECT_TRUE(stored.mHeader.mAnyFiltersSet);
    EXPECT_FALSE(stored.mHeader.mAllFiltersSet);
    EXPECT_TRUE(stored.mSafesOrRecallFilter.mInputFilters[0].mDelay);
    EXPECT_FALSE(stored.mSafesOrRecallFilter.mInputFilters[0].mTrim);
    EXPECT_EQ(mClient.Words(M::PARAM_SCENE_HEADER_CHANGED), std::vector<UWORD>{3});

    mClient.Send(M::CMD_SCENE_GET_RECALL_FILTERS, Word(3));
    // One OK is from Store and one from this request. Setting the filters was not answered with an
    // OK, so the last payload is the block that was asked for.
    ASSERT_EQ(mClient.Received(M_REPLY_OK).size(), 2u);
    EXPECT_EQ(mClient.Received(M_REPLY_OK).back().payload, block);

    const QByteArray before = ReadFile(cUnitSceneStorageManager::SceneFilePath(3));
    // The block lacks just its last byte. The file is compared byte for byte, so filters applied
    // before the end was found missing would be noticed.
    mClient.Send(M::CMD_SCENE_SET_RECALL_FILTERS, Word(3) + tBytes(block.begin(), block.end() - 1));
    EXPECT_EQ(ReadFile(cUnitSceneStorageManager::SceneFilePath(3)), before);
}

// ---- Downloads ----

/// The four-part transfer as a scene: header, recall filters, data length, chunks.
cUnitScene Reassemble(const std::vector<vntest::sSeenMessage>& parts)
{
    // Reads the parts strictly by position: 0 is the header, 1 the filters, 2 the data length, and
    // the rest are chunks. Data of length 0 has no chunks, so three parts are already a complete
    // scene.
    cUnitScene scene;
    EXPECT_GE(parts.size(), 3u);
    // GoogleTest's ASSERT macros need a function returning void, so the early return is written
    // out here. It keeps the indexes below inside the vector.
    if (parts.size() < 3)
        return scene;
    const auto message = [](const vntest::sSeenMessage& part) {
        cVNNetMessage m;
        m.AppendDataBufferUBYTES(part.payload.data(), UWORD(part.payload.size()));
        return m;
    };
    EXPECT_TRUE(scene.mHeader.UnpackVNNetMessage(message(parts[0])));
    int position = 0;
    EXPECT_TRUE(scene.mSafesOrRecallFilter.GetSceneSafesOrRecallFilterFromVNNetMessage(message(parts[1]), position));
    EXPECT_TRUE(scene.mData.UnpackLengthVNNetMessage(message(parts[2])));
    // The running total is passed to each unpack, so that each chunk is placed after the previous
    // ones. At the end it must equal the announced length.
    unsigned int received = 0;
    for (size_t i = 3; i < parts.size(); ++i)
        EXPECT_TRUE(scene.mData.UnpackVNNetMessage(message(parts[i]), received));
    EXPECT_EQ(received, scene.mData.GetLength());
    return scene;
}

TEST_F(cSceneEngineTest, AStoredSceneDownloadsInFourPartsAndOneObjectAsItsExactStatus)
{
    // The second object makes the data too long for one chunk, so the transfer also shows that a
    // scene is put together again across chunks.
    Member("Five", Bytes("12345"));
    Member("Big", tBytes(60000, 0x21));
    for (const char* name : {"Five", "Big"})
        ASSERT_EQ(Store(3, name), M_REPLY_OK);
    mClient.Send(M::CMD_SCENE_SET_NAME, Word(3) + Text("Downloaded"));

    const size_t before = mClient.Received(M_REPLY_OK).size();
    mClient.Send(M::CMD_SCENE_DOWNLOAD, Word(3));
    std::vector<vntest::sSeenMessage> parts = mClient.Received(M_REPLY_OK);
    // Drops the OK replies to the store and rename commands, leaving the parts of this download
    // alone.
    parts.erase(parts.begin(), parts.begin() + long(before));
    ASSERT_EQ(parts.size(), 5u) << "header, filters, length, two chunks";
    const cUnitScene downloaded = Reassemble(parts);
    const cUnitScene stored = StoredScene(3);
    EXPECT_EQ(downloaded.mHeader, stored.mHeader);
    EXPECT_EQ(downloaded.mSafesOrRecallFilter, stored.mSafesOrRecallFilter);
    EXPECT_EQ(downloaded.mData, stored.mData);

    // Here the name is preceded by its length in one byte and has no closing NUL. The answer is
    // the bare status, without name or scene number.
    mClient.Send(M::CMD_DOWNLOAD_OBJECT_FROM_SCENE, Word(3) + tBytes{4} + Bytes("Five"));
    EXPECT_EQ(mClient.Received(M_REPLY_OK).back().payload, Bytes("12345"));
    // A beginning of a stored name is not a match. The name must agree in full, otherwise the
    // command fails.
    mClient.Send(M::CMD_DOWNLOAD_OBJECT_FROM_SCENE, Word(3) + tBytes{3} + Bytes("Fiv"));
    EXPECT_EQ(mClient.Replies().back(), M_REPLY_FAIL);

    // A missing scene sends an empty one (no chunk); numbers of no scene get nothing.
    const size_t answered = mClient.Received(M_REPLY_OK).size();
    mClient.Send(M::CMD_SCENE_DOWNLOAD, Word(42));
    // The three parts are the header, the filters and a data length of 0. The count stays the same
    // after the request for scene 600.
    EXPECT_EQ(mClient.Received(M_REPLY_OK).size(), answered + 3);
    mClient.Send(M::CMD_SCENE_DOWNLOAD, Word(600));
    EXPECT_EQ(mClient.Received(M_REPLY_OK).size(), answered + 3);

    mClient.Send(M::CMD_SCENE_HEADER_DOWNLOAD, Word(3));
    cVNNetMessage header;
    header.AppendDataBufferUBYTES(mClient.Received(M_REPLY_OK).back().payload.data(), cSceneHeader::kMessageLength);
    cSceneHeader received;
    ASSERT_TRUE(received.UnpackVNNetMessage(header));
    EXPECT_EQ(received.mName, "Downloaded");
}

// The live settings are captured on request with the show objects, the engine's own status
// among them, and sent as a scene.
TEST_F(cSceneEngineTest, TheLiveSettingsAreCapturedWithTheShowObjects)
{
    Member("Channel Mapper", Bytes("cm"));
    Member("Chromatic Meter", Bytes("colours"));
    Member("Playback Manager", Bytes("tracks"));
    // The two bytes differ, so the expected status below also fixes their order. {2, 1, 2, 1} is
    // version 2, scene 0x0102 with the high byte first, and the option still on.
    mClient.Send(M::PARAM_POWER_UP_SCENE, Word(0x0102));
    mClient.Send(M::CMD_SCENE_DOWNLOAD, Word(CURRENT_SETTINGS_SCENE));
    const cUnitScene live = Reassemble(mClient.Received(M_REPLY_OK));
    // The records follow the order of the member list, not the order in which the fakes were made:
    // the show objects come last, the engine's own status among them.
    EXPECT_EQ(RecordsOf(live.mData), (std::vector<sRecord>{{"Channel Mapper", Bytes("cm")},
                                                           {"Chromatic Meter", Bytes("colours")},
                                                           {"Playback Manager", Bytes("tracks")},
                                                           {"Unit Scene Manager", tBytes{2, 1, 2, 1}}}));
    // The capture is made for the download alone and leaves no file under the live settings'
    // number.
    EXPECT_FALSE(QFile::exists(cUnitSceneStorageManager::SceneFilePath(CURRENT_SETTINGS_SCENE)));
}

// ---- Uploads ----

class SceneUpload : public cSceneEngineTest
{
protected:
    /// The parts of an upload of scene, chunks of at most chunk bytes.
    static std::vector<tBytes> Parts(const cUnitScene& scene, unsigned int chunk = cSceneData::kMaxChunkLength)
    {
        std::vector<tBytes> parts;
        const auto payload = [](const cVNNetMessage& m) {
            return tBytes(m.GetDataBuffer(), m.GetDataBuffer() + m.GetLength());
        };
        cVNNetMessage message;
        scene.mHeader.CreateVNNetMessage(message);
        parts.push_back(payload(message));
        // The message is given its full length first, and the filters are then written into it
        // from position 0.
        message.SetLength(cUnitSceneSafesOrRecallFilter::GetMessageLength());
        int position = 0;
        scene.mSafesOrRecallFilter.AddSceneSafesOrRecallFilterToVNNetMessage(message, position);
        parts.push_back(payload(message));
        scene.mData.CreateLengthVNNetMessage(message);
        parts.push_back(payload(message));
        const UBYTE* data = scene.mData.GetBuffer();
        // The last chunk is cut to what remains: 250 bytes in chunks of 100 are sent as 100, 100
        // and 50. Empty data adds no chunk.
        for (unsigned int at = 0; at < scene.mData.GetLength(); at += chunk)
            parts.push_back(tBytes(data + at, data + std::min(at + chunk, scene.mData.GetLength())));
        return parts;
    }
    // The scene number travels only in the start command. The parts carry neither a number nor a
    // marker, so the engine must tell them apart by their order.
    void Upload(UWORD sceneNumber, const std::vector<tBytes>& parts)
    {
        mClient.Send(M::CMD_SCENE_UPLOAD_START, Word(sceneNumber));
        for (const tBytes& part : parts)
            mClient.Send(M::CMD_SCENE_UPLOAD, part);
    }
    // Builds a scene whose header agrees with its content, because the tests compare the stored
    // header with this one field by field.
    static cUnitScene SceneWith(const std::vector<sRecord>& records, const char* name)
    {
        cUnitScene scene;
        scene.mHeader.mName = name;
        scene.mHeader.mHasData = !records.empty();
        for (const sRecord& record : records)
            AppendRecord(scene.mData, record.name, std::string(record.status.begin(), record.status.end()));
        const tBytes clear = ClearFilterBlock();
        cVNNetMessage block;
        block.AppendDataBufferUBYTES(clear.data(), UWORD(clear.size()));
        int position = 0;
        EXPECT_TRUE(scene.mSafesOrRecallFilter.GetSceneSafesOrRecallFilterFromVNNetMessage(block, position));
        // These two flags live in the header, apart from the filters themselves, and are set here
        // to agree with the clear block.
        scene.mHeader.mAnyFiltersSet = false;
        scene.mHeader.mAllFiltersSet = false;
        return scene;
    }
};

TEST_F(SceneUpload, AnUploadedSceneIsStoredWholeAndAnEmptyDataPartStoresNoData)
{
    mClient.Subscribe(*mEngine, M::PARAM_SCENE_HEADER_CHANGED);
    const cUnitScene scene = SceneWith({{"Alpha", Bytes("a")}, {"Beta", tBytes(500, 0x42)}}, "Uploaded");
    // Chunks of 100 bytes spread the data over at least six parts, since Beta's status alone fills
    // five.
    Upload(7, Parts(scene, 100));
    const cUnitScene stored = StoredScene(7);
    EXPECT_EQ(stored.mHeader, scene.mHeader);
    EXPECT_EQ(stored.mData, scene.mData);
    EXPECT_EQ(stored.mSafesOrRecallFilter, scene.mSafesOrRecallFilter);
    // There is no end command. The upload finishes by itself once the announced number of bytes
    // has arrived.
    EXPECT_FALSE(mEngine->IsUploadInProgress());

    // With a data length of 0 the third part is the last, so the scene must be stored then and not
    // after a chunk that never comes.
    Upload(8, Parts(SceneWith({}, "Empty")));
    EXPECT_EQ(StoredScene(8).mHeader.mName, "Empty");
    EXPECT_EQ(StoredScene(8).mData.GetLength(), 0u);
    EXPECT_EQ(mClient.Words(M::PARAM_SCENE_HEADER_CHANGED), (std::vector<UWORD>{7, 8}));
    EXPECT_TRUE(mClient.Replies().empty()) << "upload parts are never answered";
}

// The live settings have no scene file to replace, so the uploaded data goes to the members at
// once. The last recalled scene becomes NO_SCENE, as the settings no longer stem from a numbered
// scene.
TEST_F(SceneUpload, AnUploadOfTheLiveSettingsIsRecalledWhole)
{
    cFakeMember& alpha = Member("Alpha", Bytes("a"));
    mClient.Subscribe(*mEngine, M::PARAM_LAST_RECALLED_SCENE);
    Upload(CURRENT_SETTINGS_SCENE, Parts(SceneWith({{"Alpha", Bytes("live")}}, "Live")));
    EXPECT_EQ(alpha.mSets, (std::vector<std::pair<UWORD, tBytes>>{{M_ALL_SET_CURRENT_STORE, Bytes("live")}}));
    EXPECT_EQ(mClient.Words(M::PARAM_LAST_RECALLED_SCENE), std::vector<UWORD>{NO_SCENE});
}

// An upload replacing the current scene is what a later recall of it sends, not the old data
// still in memory.
TEST_F(SceneUpload, AnUploadOfTheCurrentSceneIsWhatItsNextRecallSends)
{
    cFakeMember& alpha = Member("Alpha", Bytes("old"));
    // Storing makes scene 7 current, so its old data is in the engine when the upload arrives.
    ASSERT_EQ(Store(7, "Alpha"), M_REPLY_OK);
    ASSERT_EQ(mEngine->GetCurrentSceneNumber(), 7);
    Upload(7, Parts(SceneWith({{"Alpha", Bytes("new")}}, "Seven")));
    // Another unit's recall makes no undo capture, so scene 7 stays current throughout.
    mClient.Send(M::PARAM_EMBEDDED_RECALL, Word(7));
    // The upload itself must send nothing to the member; the single set comes from the recall.
    ASSERT_EQ(alpha.mSets.size(), 1u);
    EXPECT_EQ(alpha.mSets[0].second, Bytes("new"));
}

struct sBadUploadCase
{
    const char* label;
    // Taken from the front, so 0 puts the bad part in place of the header, 1 in place of the
    // filters and 2 in place of the data length.
    size_t goodParts; // of a whole upload, before the bad ones
    std::vector<tBytes> badParts;
    const char* report;
};

void PrintTo(const sBadUploadCase& c, std::ostream* os)
{
    *os << c.label;
}

class BadUpload : public SceneUpload, public ::testing::WithParamInterface<sBadUploadCase>
{
};

// A damaged upload is abandoned with a report; nothing is stored and the next part is not taken
// for a part of it.
TEST_P(BadUpload, IsAbandonedAndStoresNothing)
{
    const sBadUploadCase& c = GetParam();
    std::vector<tBytes> parts = Parts(SceneWith({{"Alpha", Bytes("a")}}, "Bad"));
    // The whole upload has at least four parts, so for the table's values this only shortens the
    // list.
    parts.resize(c.goodParts);
    parts.insert(parts.end(), c.badParts.begin(), c.badParts.end());
    Upload(7, parts);
    EXPECT_TRUE(mLog.Contains(c.report)) << c.report;
    EXPECT_FALSE(mEngine->IsUploadInProgress());
    EXPECT_FALSE(QFile::exists(cUnitSceneStorageManager::SceneFilePath(7)));
    // A further part now counts as one sent without a start. This shows that the upload was really
    // closed and not merely waiting for more.
    mClient.Send(M::CMD_SCENE_UPLOAD, Bytes("more"));
    EXPECT_TRUE(mLog.Contains("without an upload start"));
}

// The length is four bytes, high byte first: {0, 6, 0x1A, 0x80} is 400000, refused before any
// chunk is sent, and three bytes are too few. The last row announces 4 bytes and then sends 5, so
// the chunk must be refused rather than written past the end.
INSTANTIATE_TEST_SUITE_P(
    Table, BadUpload,
    ::testing::Values(sBadUploadCase{"short header", 0, {tBytes(100, 0)}, "abandoned: a short header"},
                      sBadUploadCase{"short recall filters", 1, {tBytes(33156, 0)}, "abandoned: short recall filters"},
                      sBadUploadCase{
                          "length beyond the limit", 2, {tBytes{0, 6, 0x1A, 0x80}}, "abandoned: a bad data length"},
                      sBadUploadCase{"length cut short", 2, {tBytes{0, 0, 9}}, "abandoned: a bad data length"},
                      sBadUploadCase{"chunk past the length",
                                     2,
                                     {tBytes{0, 0, 0, 4}, tBytes(5, 1)},
                                     "abandoned: a chunk beyond the data length"}));

// The loopback test downloads scene 0 to itself and uploads it as scene 501.
TEST_F(cSceneEngineTest, TheLoopbackTestCopiesSceneZeroThroughTheTransferToSceneFiveHundredAndOne)
{
    Member("Alpha", Bytes("a"));
    Member("Big", tBytes(50000, 0x61));
    for (const char* name : {"Alpha", "Big"})
        ASSERT_EQ(Store(0, name), M_REPLY_OK);
    // One command runs the whole transfer, so the copy can be checked at once. Scene 0 must have
    // been stored before.
    mClient.Send(M::CMD_LOOPBACK_TEST, {});
    const cUnitScene copy = StoredScene(LOOPBACK_TEST_SCENE);
    const cUnitScene original = StoredScene(0);
    EXPECT_EQ(copy.mHeader, original.mHeader);
    EXPECT_EQ(copy.mData, original.mData);
    EXPECT_FALSE(mEngine->IsUploadInProgress());
}

// ---- Bulk header download (4109) ----

TEST_F(cSceneEngineTest, FiveHundredLongHeadersComeInOrderOverSeveralReplies)
{
    // The scenes are written straight to storage. Each header is as long as it can be told apart
    // by: a 19-character name and a 300-character description, each with a NUL, plus 7 bytes make
    // 328.
    for (UWORD n = 0; n < NUMBER_OF_USER_SCENES; ++n) {
        cUnitScene scene;
        scene.mHeader.mName = Numbered("Name %05d padded..", n);
        scene.mHeader.mDescription = std::string(290, 'x') + Numbered("%010d", n);
        ASSERT_TRUE(mStorage->SaveScene(n, scene));
    }
    mClient.Send(M::PARAM_HEADER_BULK_DOWNLOAD, Word(0) + Word(499));
    const std::vector<vntest::sSeenMessage> replies = mClient.Received(M_REPLY_OK);
    // A message length is 16 bits wide: 199 headers take 65272 bytes, while 200 would take 65600,
    // above 65535. So 500 headers are split into 199, 199 and 102.
    ASSERT_EQ(replies.size(), 3u) << "328 bytes a header, 199 to a message";
    int n = 0;
    for (const vntest::sSeenMessage& reply : replies) {
        cVNNetMessage message;
        message.AppendDataBufferUBYTES(reply.payload.data(), UWORD(reply.payload.size()));
        cSceneHeader header;
        // Each call takes the next header out of the message and returns false when none is left.
        // As n is not reset between replies, the names also prove the order across messages.
        while (header.UnpackBulkVNNetMessage(message)) {
            EXPECT_EQ(header.mName, Numbered("Name %05d padded..", n)) << n;
            ++n;
        }
    }
    EXPECT_EQ(n, 500);

    // First above last: nothing; a range ending at the last number ends there.
    mClient.Send(M::PARAM_HEADER_BULK_DOWNLOAD, Word(9) + Word(8));
    EXPECT_EQ(mClient.Received(M_REPLY_OK).size(), 3u);
    // A 16-bit counter wraps from 0xFFFF to 0, so a plain loop up to the last number would never
    // end. Numbers without a scene still get an empty header of 9 bytes: two NULs and 7 more, 18
    // for both.
    mClient.Send(M::PARAM_HEADER_BULK_DOWNLOAD, Word(0xFFFE) + Word(0xFFFF));
    ASSERT_EQ(mClient.Received(M_REPLY_OK).size(), 4u);
    EXPECT_EQ(mClient.Received(M_REPLY_OK).back().payload.size(), 2u * (1 + 1 + 7));
}

// ---- Short and malformed messages ----

struct sShortCase
{
    const char* label;
    UWORD method;
    tBytes payload;
    // A part of the expected report; the log is searched for it, so it need not be the whole line.
    const char* report;
};

void PrintTo(const sShortCase& c, std::ostream* os)
{
    *os << c.label;
}

class ShortMessage : public cSceneEngineTest, public ::testing::WithParamInterface<sShortCase>
{
};

// Every command reads only inside its message: a message too short for it is reported and
// changes nothing, answers nothing and leaves the engine idle.
TEST_P(ShortMessage, IsReportedAndIgnored)
{
    const sShortCase& c = GetParam();
    Member("Alpha", Bytes("a"));
    // Most rows that carry a complete scene number name scene 3, so it has to exist: a command
    // that acted on its incomplete message would then change this file.
    ASSERT_EQ(Store(3, "Alpha"), M_REPLY_OK);
    const QByteArray before = ReadFile(cUnitSceneStorageManager::SceneFilePath(3));
    const size_t replies = mClient.Replies().size();
    mClient.Send(c.method, c.payload);
    EXPECT_TRUE(mLog.Contains(c.report)) << c.report;
    // Not even a failure is sent back, so a client cannot learn from a reply that its message was
    // too short.
    EXPECT_EQ(mClient.Replies().size(), replies);
    EXPECT_EQ(mEngine->GetState(), M::IDLE_STATE);
    EXPECT_EQ(ReadFile(cUnitSceneStorageManager::SceneFilePath(3)), before);
    // No row may set a power-up scene, so the cell keeps its fresh value.
    EXPECT_EQ(mEngine->GetPowerUpScene(), 0xFFFF);
}

// The number in "Short message" is that of the method, which ties each report to its command. Some
// rows fail later than on plain length: a name without its NUL, a name said to be 9 bytes long
// when 5 follow, and an upload part with no upload open.
INSTANTIATE_TEST_SUITE_P(
    Table, ShortMessage,
    ::testing::Values(
        sShortCase{"store one", M::CMD_ADD_OBJECT_TO_SCENE, {0}, "Short message 256"},
        sShortCase{"remove: no name", M::CMD_REMOVE_OBJECT_FROM_SCENE, {0, 3}, "is cut short"},
        sShortCase{"remove: no NUL", M::CMD_REMOVE_OBJECT_FROM_SCENE, Word(3) + Bytes("Alpha"), "is cut short"},
        sShortCase{"store all", M::CMD_ADD_ALL_OBJECTS_TO_SCENE, {0}, "Short message 258"},
        sShortCase{"delete", M::CMD_SCENE_DELETE, {3}, "Short message 259"},
        sShortCase{"header", M::CMD_SCENE_HEADER_DOWNLOAD, {}, "Short message 260"},
        sShortCase{"download", M::CMD_SCENE_DOWNLOAD, {0}, "Short message 261"},
        sShortCase{"object: no length", M::CMD_DOWNLOAD_OBJECT_FROM_SCENE, {0, 3}, "Short message 262"},
        sShortCase{"object: name past the end", M::CMD_DOWNLOAD_OBJECT_FROM_SCENE, Word(3) + tBytes{9} + Bytes("Alpha"),
                   "Object download: a name of 9 bytes"},
        sShortCase{"upload start", M::CMD_SCENE_UPLOAD_START, {}, "Short message 263"},
        sShortCase{"upload without start", M::CMD_SCENE_UPLOAD, Bytes("part"), "without an upload start"},
        sShortCase{"copy", M::CMD_COPY_SCENE, {}, "Short message 265"},
        sShortCase{"paste", M::CMD_PASTE_SCENE, {3}, "Short message 266"},
        sShortCase{"embedded recall", M::CMD_REMOVE_EMBEDDED_SCENE_RECALL, {0, 3, 0}, "Short message 267"},
        sShortCase{"name", M::CMD_SCENE_SET_NAME, {0}, "Short message 268"},
        sShortCase{"description", M::CMD_SCENE_SET_DESCRIPTION, {}, "Short message 269"},
        sShortCase{"lock", M::CMD_SCENE_SET_LOCKED, {0, 3}, "Short message 270"},
        sShortCase{"get filters", M::CMD_SCENE_GET_RECALL_FILTERS, {0}, "Short message 271"},
        sShortCase{"set filters", M::CMD_SCENE_SET_RECALL_FILTERS, Word(3) + tBytes(100, 0), "Short message 272"},
        sShortCase{"recall", M::PARAM_RECALL_SCENE, {3}, "Short message 4096"},
        sShortCase{"power-up scene", M::PARAM_POWER_UP_SCENE, {3}, "Short message 4097"},
        sShortCase{"embedded recall", M::PARAM_EMBEDDED_RECALL, {}, "Short message 4098"},
        sShortCase{"option", M::PARAM_EMBEDDED_RECALLS_SET_LAST, {}, "Short message 4108"},
        sShortCase{"bulk headers", M::PARAM_HEADER_BULK_DOWNLOAD, {0, 0, 1}, "Short message 4109"},
        sShortCase{"status", M_ALL_SET_CURRENT_STORE, {}, "Short message 10"}));

} // namespace
