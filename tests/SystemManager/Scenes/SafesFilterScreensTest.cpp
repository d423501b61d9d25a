// The recall-scope screens built from a scene's filter block and applied back, against a unit of
// each size with given counts, names and stereo pairs: the trees and labels of every screen, the
// round trip of random blocks, the bytes no screen covers, and the refusals of applying all.
#include "SystemManager/Scenes/SafesFilterGrid.h"
#include "SystemManager/Scenes/SafesFilterScreens.h"

#include "Common/Scenes/UnitSceneSafesOrRecallFilter.h"

#include "tests/SystemManager/Core/StubConnectedUnit.h"
#include "tests/support/TestSupport.h"

#include <QtCore/QCoreApplication>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <random>
#include <set>
#include <vector>

namespace SafesFilterScreensTest {
namespace {

using tBlock = cUnitSceneSafesOrRecallFilter;

/// A unit with counts, names and stereo pairs as the test sets them.
class cScreensUnit : public vntest::cStubConnectedUnit
{
public:
    cScreensUnit(int type, int inputs, int mixes, int zones)
        : mType(type)
        , mInputs(inputs)
        , mMixes(mixes)
        , mZones(zones)
    {
        // All 64 objects of each kind are made whatever the counts are, so a test can change
        // mInputs, mMixes or a pair after construction. The names and pair marks are dynamic
        // properties on plain QObjects, so they can only be read by property name.
        for (int n = 0; n < 64; ++n) {
            mInputObjects.emplace_back(new QObject);
            mInputObjects.back()->setProperty("name", QStringLiteral("In%1").arg(n + 1));
            mInputObjects.back()->setProperty("isStereoRHS", false);
            mZoneObjects.emplace_back(new QObject);
            mZoneObjects.back()->setProperty("name", QStringLiteral("Zone%1").arg(n + 1));
            mZoneObjects.back()->setProperty("isStereoRHS", false);
        }
    }
    // left counts from 0 and the mark goes on its right-hand neighbour: PairInputs(2, true) marks
    // index 3, which pairs inputs 3 and 4. left may be 62 at most, or the index leaves the 64
    // objects.
    void PairInputs(int left, bool paired) { mInputObjects[size_t(left + 1)]->setProperty("isStereoRHS", paired); }
    void PairZones(int left, bool paired) { mZoneObjects[size_t(left + 1)]->setProperty("isStereoRHS", paired); }

    int unitNumberOfInputs() const override { return mInputs; }
    int unitNumberOfMixes() const override { return mMixes; }
    int unitNumberOfMicPres() const override { return mMicPres; }
    int numberOfZones() const override { return mZones; }
    int ConnectedUnitType() const override { return mType; }
    // These counts have to agree with the buttons value the tests work out for themselves: eight
    // for type 2, four for type 3 and none for type 1.
    int FrontPanelSwitchesAndLEDs() const override { return mType == 2 ? 8 : mType == 3 ? 4 : 0; }
    bool HasTetherLink() const override { return mType == 1; }
    QObject* inputChannelBackend(int n) const override
    {
        // The limit is the current mInputs and not the 64 objects made, so lowering the count also
        // hides the channels beyond it. The pair lookups in ExpectedRoundTrip use the result
        // unchecked and so must stay below the count.
        return n >= 0 && n < mInputs ? mInputObjects[size_t(n)].get() : nullptr;
    }
    QObject* zoneChannelBackend(int n) const override
    {
        // The limit is the number of mixes, not of zones: a mix that is no zone still has a
        // channel object. With 16 mixes and 10 zones, indices 10 to 15 give an object and 16 gives
        // null.
        return n >= 0 && n < mMixes ? mZoneObjects[size_t(n)].get() : nullptr;
    }

    // The members are public and not const because tests change the unit after screens were built
    // from it, to see what a later build or apply makes of the difference.
    int mType;
    int mInputs;
    int mMixes;
    int mZones;
    // The default of 8 gives the nine nodes and eight leaves expected of "Unit Preamps". Other
    // tests set 20, more than the block has flags for, or 4, to leave some flags without a row.
    int mMicPres = 8;
    std::vector<std::unique_ptr<QObject>> mInputObjects;
    std::vector<std::unique_ptr<QObject>> mZoneObjects;
};

// Views the block as one flat run of flags, a byte each, so that tests can address a flag by its
// offset. The offsets written out below hold only while the order and sizes of the block's fields
// stay as they are.
UBYTE* Bytes(tBlock& block)
{
    return reinterpret_cast<UBYTE*>(&block);
}

// The standard fixes the sequence of mt19937 for a given seed, so a seed named in a failure gives
// the same block again anywhere. Only the lowest bit is kept, because a flag is 0 or 1.
tBlock RandomBlock(unsigned seed)
{
    tBlock block;
    std::mt19937 random(seed);
    UBYTE* bytes = Bytes(block);
    for (int n = 0; n < tBlock::kNumberOfFlags; ++n)
        bytes[n] = UBYTE(random() & 1);
    return block;
}

// Lists every node in pre-order, those under closed groups too. It takes label() with its line
// breaks, so "Speaker\nProcessing" has to be compared with the break in it.
QStringList Labels(cQmlObjectListModelBase* model)
{
    QStringList labels;
    for (QObject* node : model->objects())
        labels << static_cast<cCheckBoxGridAxisNode*>(node)->label();
    return labels;
}

// Counts the nodes that stand for a flag, leaving out roots and groups. A root without children is
// itself a leaf, which is why an axis of one node is expected to have one leaf.
int Leaves(cQmlObjectListModelBase* model)
{
    int leaves = 0;
    for (QObject* node : model->objects())
        leaves += static_cast<cCheckBoxGridAxisNode*>(node)->isLeaf() ? 1 : 0;
    return leaves;
}

/// The screens of a unit, deleted with the test.
struct sScreens
{
    // The screens keep looking at the unit when they are applied, so the unit must be declared
    // before this struct and outlive it. The block is only needed while the constructor runs:
    // several tests pass a temporary.
    explicit sScreens(cScreensUnit& unit, const tBlock& block)
        : mScreens(unit, &mParent)
    {
        QList<cSafesFilterBackend*> grids = mScreens.CreateAll(block);
        mCombined = new cCombinedSafesFiltersBackend(&mParent, grids);
    }
    // Null when the unit has no screen of that title, as with "Tether Preamps" on a type 2 unit.
    // Titles are unique within a set, so the first match is the one.
    cSafesFilterBackend* Grid(const QString& title) const
    {
        for (cSafesFilterBackend* grid : mCombined->Grids())
            if (grid->label() == title)
                return grid;
        return nullptr;
    }
    QStringList Titles() const
    {
        QStringList titles;
        for (cSafesFilterBackend* grid : mCombined->Grids())
            titles << grid->label();
        return titles;
    }

    // Declared first because mScreens is given its address, and so destroyed last. Its destruction
    // deletes mCombined, which is its child and is held below as a plain pointer.
    QObject mParent;
    cSafesFilterScreens mScreens;
    cCombinedSafesFiltersBackend* mCombined = nullptr;
};

struct sUnitCase
{
    int mType;
    int mInputs;
    int mMixes;
};
constexpr sUnitCase kUnits[] = {{1, 64, 64}, {2, 32, 32}, {3, 16, 16}};

// Per unit type, every screen's title, node and leaf counts on both axes, with every mix a zone.
TEST(SafesFilterScreensTest, EveryScreenOfEveryUnitTypeHasItsTreesAndLeaves)
{
    for (const sUnitCase& u : kUnits) {
        SCOPED_TRACE(u.mType);
        cScreensUnit unit(u.mType, u.mInputs, u.mMixes, u.mMixes);
        sScreens screens(unit, tBlock());
        const int i = u.mInputs;
        const int z = u.mMixes;
        const bool aec = u.mType != 3;
        // The number of RQA rows by unit type. rqc below serves both RQC and RQD, which have equal
        // counts.
        const int rqa = u.mType == 3 ? 8 : u.mType == 2 ? 32 : 64;
        const int rqc = u.mType == 3 ? 2 : u.mType == 2 ? 8 : 16;
        const int buttons = u.mType == 2 ? 8 : u.mType == 3 ? 4 : 0;
        struct sScreen
        {
            const char* mTitle;
            int mXNodes, mXLeaves, mYNodes, mYLeaves;
        };
        // The division is exact because the mix counts are multiples of 8. For 64 mixes this is 1
        // + 8 + 64 = 73 nodes, so "Input Mixing" has 4 + 3 * 73 = 223 columns, of which 3 + 3 * 64
        // = 195 are leaves.
        const int zoneArray = 1 + z / 8 + z; // group, blocks, leaves
        // The order counts, since the titles are compared as a list. With echo cancellers "Zone
        // Mixing" gains three groups of twelve leaves, 39 nodes in all. The 37 rows of "Control
        // Groups" are the root, four blocks and 32 leaves.
        std::vector<sScreen> expected = {
            {"Input Processing", 10, 9, 1 + i / 8 + i, i},
            {"Input Mixing", 4 + 3 * zoneArray, 3 + 3 * z, 1 + i / 8 + i, i},
            {"Zone Processing", 11, 10, 1 + z / 8 + z, z},
            {"Zone Mixing", 6 + 3 * zoneArray + (aec ? 39 : 0), 5 + 3 * z + (aec ? 36 : 0), 1 + z / 8 + z, z},
            {"Control Groups", 4, 3, 37, 32},
            {"Unit Preamps", 1, 1, 9, 8},
        };
        // 137 rows are the root, eight blocks of sixteen and 128 leaves. The screen stands between
        // the unit's own preamps and the I/O port ones, so it has to be added at this point.
        if (u.mType == 1)
            expected.push_back({"Tether Preamps", 1, 1, 137, 128});
        expected.push_back({"I/O Port Preamps", 1, 1, 137, 128});
        // The 4 is the root and the three "All" groups. The blocks of RQC and RQD are rounded up,
        // as two of them still need one: the 16-input unit gives 4 + (1 + 8) + 2 * (1 + 2) = 19
        // rows and 8 + 2 * 2 = 12 leaves.
        expected.push_back({"IP Controllers", 1, 1, 4 + (rqa / 8 + rqa) + 2 * ((rqc + 7) / 8 + rqc), rqa + 2 * rqc});
        expected.push_back({"GPIO Controllers", 19, 16, 9, 8});
        expected.push_back({"Unit GPIO", 7, 4, 1, 1});
        expected.push_back({"I/O Patchbay", 4, 3, 1, 1});
        expected.push_back({"Level Sensing Switches", 11, 10, 1, 1});
        // Type 1 has no brightness column here, and applying sets that flag by itself;
        // ExpectedRoundTrip allows for it.
        const int brightness = u.mType == 1 ? 0 : 1;
        expected.push_back({"Other", 6 + brightness + (aec ? 13 : 0), 5 + brightness + (aec ? 12 : 0), 1, 1});
        if (buttons)
            expected.push_back({"Front Panel Controls", 1 + buttons, buttons, 3, 2});
        QStringList titles;
        for (const sScreen& s : expected)
            titles << QString::fromLatin1(s.mTitle);
        EXPECT_EQ(screens.Titles(), titles);
        for (const sScreen& s : expected) {
            SCOPED_TRACE(s.mTitle);
            cSafesFilterBackend* grid = screens.Grid(QString::fromLatin1(s.mTitle));
            ASSERT_NE(grid, nullptr);
            EXPECT_EQ(grid->NumberOfXNodes(), s.mXNodes);
            EXPECT_EQ(Leaves(grid->xAxisNodes()), s.mXLeaves);
            EXPECT_EQ(grid->NumberOfYNodes(), s.mYNodes);
            EXPECT_EQ(Leaves(grid->yAxisNodes()), s.mYLeaves);
            // Cells exist for every pair of nodes, including groups and rows hidden under closed
            // branches, so the count is the plain product of the axes.
            EXPECT_EQ(grid->NumberOfCells(), s.mXNodes * s.mYNodes);
            EXPECT_EQ(grid->rootCell()->cellStatus(), cCheckBoxGridCell::CHECKED) << "a new block has every flag set";
        }
    }
}

// The labels as the screens show them, with a stereo pair of inputs 3-4 and of zones 1-2 and
// ten zones on sixteen mixes.
TEST(SafesFilterScreensTest, LabelsNamePairsBlocksAndZonesInUse)
{
    // Ten zones on sixteen mixes make the second zone block a partial one, so its label must end
    // at 10 and nothing may be shown for mixes 11 to 16.
    cScreensUnit unit(3, 16, 16, 10);
    unit.PairInputs(2, true);
    unit.PairZones(0, true);
    sScreens screens(unit, tBlock());

    // The pair takes one row, named after its left half, so "4: In4" is absent. The first block
    // then has seven leaves at positions 2 to 8, which puts "Inputs 9-16" at position 9.
    const QStringList rows = Labels(screens.Grid("Input Processing")->yAxisNodes());
    EXPECT_EQ(rows.mid(0, 6), QStringList({"All Inputs", "Inputs 1-8", "1: In1", "2: In2", "3: In3", "5: In5"}));
    EXPECT_EQ(rows.mid(9), QStringList({"Inputs 9-16", "9: In9", "10: In10", "11: In11", "12: In12", "13: In13",
                                        "14: In14", "15: In15", "16: In16"}));
    EXPECT_EQ(Labels(screens.Grid("Input Processing")->xAxisNodes()),
              QStringList({"All Items", "Trim", "Stereo Image", "Gate", "Inserts Attr", "PEQ", "Compressor", "Delay",
                           "I/P Direct Out", "Name & Colour"}));
    EXPECT_EQ(Labels(screens.Grid("Zone Processing")->yAxisNodes()),
              QStringList({"All Zones", "Zones 1-8", "1: Zone1", "3: Zone3", "4: Zone4", "5: Zone5", "6: Zone6",
                           "7: Zone7", "8: Zone8", "Zones 9-10", "9: Zone9", "10: Zone10"}));
    EXPECT_EQ(Labels(screens.Grid("Zone Processing")->xAxisNodes()).last(), QStringLiteral("Speaker\nProcessing"));
    const QStringList mixing = Labels(screens.Grid("Input Mixing")->xAxisNodes());
    EXPECT_EQ(mixing.mid(0, 7), QStringList({"All Items", "Level", "Mute", "Control Group Assigns", "All Ons",
                                             "Ons Zones 1-8", "On 1: Zone1"}));
    EXPECT_TRUE(mixing.contains("Ons Zones 9-10"));
    EXPECT_TRUE(mixing.contains("XPoint Zones 9-10"));
    EXPECT_TRUE(mixing.contains("XPt 10: Zone10"));
    EXPECT_FALSE(mixing.contains("On 2: Zone2"));
    EXPECT_FALSE(mixing.contains("On 11: Zone11"));
    const QStringList zoneMixing = Labels(screens.Grid("Zone Mixing")->xAxisNodes());
    EXPECT_TRUE(zoneMixing.contains("To Zones 9-10"));
    EXPECT_TRUE(zoneMixing.contains("To 9: Zone9"));
    EXPECT_TRUE(zoneMixing.contains("Priority Inputs"));
    EXPECT_FALSE(zoneMixing.contains("AEC Ons")) << "the 16-input unit has no echo cancellers";
    const QStringList groups = Labels(screens.Grid("Control Groups")->yAxisNodes());
    EXPECT_EQ(groups.mid(0, 3), QStringList({"All Control Groups", "Ctrl Grps 1-8", "1: "}));
    // Each block takes nine rows, its group and eight leaves: after the root the fourth group
    // stands at 1 + 3 * 9 = 28.
    EXPECT_EQ(groups.at(28), QStringLiteral("Ctrl Grps 25-32"));
    EXPECT_EQ(Labels(screens.Grid("IP Controllers")->yAxisNodes()),
              QStringList({"All IP Controllers", "All RQA", "RQA 1-8", "RQA 1", "RQA 2", "RQA 3", "RQA 4", "RQA 5",
                           "RQA 6", "RQA 7", "RQA 8", "All RQC", "RQC 1-2", "RQC 1", "RQC 2", "All RQD", "RQD 1-2",
                           "RQD 1", "RQD 2"}));
    EXPECT_EQ(Labels(screens.Grid("I/O Port Preamps")->yAxisNodes()).mid(0, 4),
              QStringList({"All I/O Port", "I/O Port 1-16", "1", "2"}));
    // Blocks of sixteen take seventeen rows, so the eighth group stands at 1 + 7 * 17 = 120.
    EXPECT_EQ(Labels(screens.Grid("I/O Port Preamps")->yAxisNodes()).at(120), QStringLiteral("I/O Port 113-128"));
    EXPECT_EQ(Labels(screens.Grid("Other")->xAxisNodes()),
              QStringList({"All Items", "I/O Port Setup", "Output polarity", "AMM", "Priority I/P Settings",
                           "Front Panel\nBrightness", "Room Combine"}));
    EXPECT_EQ(Labels(screens.Grid("Front Panel Controls")->xAxisNodes()),
              QStringList({"All", "Button 1", "Button 2", "Button 3", "Button 4"}));
    EXPECT_EQ(Labels(screens.Grid("Front Panel Controls")->yAxisNodes()),
              QStringList({"Switches and LEDs", "Switch", "LED"}));
    EXPECT_EQ(Labels(screens.Grid("Unit GPIO")->xAxisNodes()),
              QStringList({"All Unit GPIO", "All Unit GPI", "Unit GPI 1", "Unit GPI 2", "All Unit GPO", "Unit GPO 1",
                           "Unit GPO 2"}));
    EXPECT_EQ(Labels(screens.Grid("GPIO Controllers")->xAxisNodes()).mid(0, 3),
              QStringList({"All Items", "All GPI", "GPI 1"}));
    // Preamps beyond the section's twelve flags are not shown.
    unit.mMicPres = 20;
    // A second set is built because the trees are made once, from the counts the unit has at that
    // moment; the first set still shows eight preamps.
    sScreens more(unit, tBlock());
    EXPECT_EQ(Leaves(more.Grid("Unit Preamps")->yAxisNodes()), 12);
    // Without zones the zone groups are not made.
    unit.mZones = 0;
    sScreens none(unit, tBlock());
    EXPECT_EQ(Labels(none.Grid("Zone Mixing")->yAxisNodes()), QStringList({"All Zones"}));
    EXPECT_FALSE(Labels(none.Grid("Input Mixing")->xAxisNodes()).contains("All Ons"));
}

/// The block the round trip must give: the right-hand halves take their partners' flags and the
/// spare mixes the OR over the zones, as far as the screens write.
tBlock ExpectedRoundTrip(const tBlock& in, const cScreensUnit& unit)
{
    // Starting from a copy leaves every byte the loops below don't touch at its input value. The
    // pair copies read from in and never from out, so a right-hand half gets its partner's
    // original flag whatever the order of the loops.
    tBlock out = in;
    const auto inputRHS = [&](int n) { return unit.inputChannelBackend(n)->property("isStereoRHS").toBool(); };
    const auto zoneRHS = [&](int n) { return unit.zoneChannelBackend(n)->property("isStereoRHS").toBool(); };
    const int zones = unit.mZones;
    const int mixes = unit.mMixes;
    const auto* src = reinterpret_cast<const UBYTE*>(&in);
    auto* dst = reinterpret_cast<UBYTE*>(&out);
    // The source column of a target: with zones 1 and 2 paired, column(1) is 0, so the flag for
    // zone 2 is taken from zone 1.
    const auto column = [&](int j) { return zoneRHS(j) ? j - 1 : j; };
    // An input record has 204 bytes: twelve single flags, then three runs of 64 targets at 12, 76
    // and 140. The twelve are the nine leaves of "Input Processing" and the first three of "Input
    // Mixing".
    for (int n = 0; n < unit.mInputs; ++n) {
        const int row = inputRHS(n) ? n - 1 : n;
        const UBYTE* from = src + row * 204;
        UBYTE* to = dst + n * 204;
        for (int b = 0; b < 12; ++b)
            to[b] = from[b];
        for (int base : {12, 76, 140}) {
            UBYTE any = 0;
            // The assignment inside the OR writes the zone's flag and gathers it in one step. With
            // no zones the loop doesn't run, any stays 0 and all the unit's mixes are cleared.
            // Targets from mixes up to 63 are left alone.
            for (int j = 0; j < zones; ++j)
                any |= (to[base + j] = from[base + column(j)]);
            for (int j = zones; j < mixes; ++j)
                to[base + j] = any;
        }
    }
    // The mix records follow the 64 input records: 64 * 204 = 13056. Each has 302 bytes: 14 single
    // flags, three runs of 64 targets from 14 and three runs of 32 echo-canceller sends from 206.
    const int mixStart = 13056;
    const int anc = 33029;
    for (int m = 0; m < zones; ++m) {
        const int row = zoneRHS(m) ? m - 1 : m;
        const UBYTE* from = src + mixStart + row * 302;
        UBYTE* to = dst + mixStart + m * 302;
        for (int b = 0; b < 14; ++b)
            to[b] = from[b];
        // The ten leaves of "Zone Processing" and the five single ones of "Zone Mixing" make
        // fifteen flags, but the record holds fourteen. The ANC flag lives in a run of its own
        // outside the records and needs the same treatment as they do.
        dst[anc + m] = src[anc + row];
        for (int base : {14, 78, 142}) {
            UBYTE any = 0;
            for (int j = 0; j < zones; ++j)
                any |= (to[base + j] = from[base + column(j)]);
            for (int j = zones; j < mixes; ++j)
                to[base + j] = any;
        }
        // Only twelve of each run of 32 are shown. Without echo cancellers the zones' bytes stay
        // as they were in the block.
        if (unit.mType != 3)
            for (int base : {206, 238, 270})
                for (int k = 0; k < 12; ++k)
                    to[base + k] = from[base + k];
    }
    // Must come after the loop over the zones: anyZone reads the output, where the right-hand
    // halves already hold their partners' flags.
    for (int m = zones; m < mixes; ++m) {
        UBYTE* to = dst + mixStart + m * 302;
        const auto anyZone = [&](int byte) {
            UBYTE any = 0;
            for (int z = 0; z < zones; ++z)
                any |= dst[mixStart + z * 302 + byte];
            return any;
        };
        for (int b = 0; b < 14; ++b)
            to[b] = anyZone(b);
        UBYTE ancAny = 0;
        for (int z = 0; z < zones; ++z)
            ancAny |= dst[anc + z];
        dst[anc + m] = ancAny;
        // A spare mix gets one value for all its targets, the OR over every zone and every zone
        // target. One flag set from any zone to any zone therefore sets the whole run in each
        // spare mix.
        for (int base : {14, 78, 142}) {
            UBYTE any = 0;
            for (int t = 0; t < zones; ++t)
                any |= anyZone(base + t);
            for (int j = 0; j < mixes; ++j)
                to[base + j] = any;
        }
        // On the 16-input unit the spare mixes get 0 here and not the OR of the zones' bytes,
        // because no screen has read or written those.
        for (int base : {206, 238, 270})
            for (int k = 0; k < 12; ++k)
                to[base + k] = unit.mType != 3 ? anyZone(base + k) : 0;
    }
    if (unit.mType == 1)
        out.mOtherFilter.mFrontPanelBrightness = true;
    return out;
}

// Random blocks on each unit size, with stereo pairs and with zones fewer than the mixes: building
// the screens and applying them unchanged gives the block back but for right-hand halves and
// spare mixes.
TEST(SafesFilterScreensTest, BuildingAndApplyingGivesTheBlockBack)
{
    struct sCase
    {
        int mType, mInputs, mMixes, mZones;
        std::vector<int> mInputPairs, mZonePairs;
    };
    // The pairs name their left half, counted from 0. They include the last possible ones, inputs
    // 63-64 and zones 39-40 of forty, and one case has no zones at all, where the OR runs over
    // nothing.
    const sCase cases[] = {
        {1, 64, 64, 64, {}, {}},       {3, 16, 16, 16, {}, {}},        {3, 16, 16, 10, {2, 14}, {0, 8}},
        {2, 32, 32, 12, {0, 30}, {4}}, {1, 64, 64, 40, {6, 62}, {38}}, {2, 32, 32, 0, {}, {}},
    };
    // Declared outside both loops so that each of the twelve rounds gets its own block.
    unsigned seed = 1;
    for (const sCase& c : cases) {
        for (int round = 0; round < 2; ++round, ++seed) {
            SCOPED_TRACE(testing::Message() << "type " << c.mType << " zones " << c.mZones << " seed " << seed);
            cScreensUnit unit(c.mType, c.mInputs, c.mMixes, c.mZones);
            for (int left : c.mInputPairs)
                unit.PairInputs(left, true);
            for (int left : c.mZonePairs)
                unit.PairZones(left, true);
            const tBlock block = RandomBlock(seed);
            sScreens screens(unit, block);
            // Applied into the block the screens were built from, so bytes without a screen agree
            // trivially; whether those are left alone is tested separately with two different
            // blocks.
            tBlock applied = block;
            ASSERT_TRUE(screens.mScreens.ApplyAllFilters(applied, screens.mCombined));
            const tBlock expected = ExpectedRoundTrip(block, unit);
            const UBYTE* got = Bytes(applied);
            const UBYTE* want = reinterpret_cast<const UBYTE*>(&expected);
            int differing = 0;
            // The count goes up for every wrong byte but only the first five are printed, so a
            // shifted offset doesn't flood the log.
            for (int n = 0; n < tBlock::kNumberOfFlags; ++n)
                if (got[n] != want[n] && ++differing <= 5)
                    ADD_FAILURE() << "byte " << n << " is " << int(got[n]) << ", expected " << int(want[n]);
            EXPECT_EQ(differing, 0);
            // A check that doesn't rest on ExpectedRoundTrip, so an error made both there and in
            // the screens would still show. Type 1 is left out because its brightness flag is
            // forced on.
            if (c.mInputPairs.empty() && c.mZonePairs.empty() && c.mZones == c.mMixes && c.mType != 1) {
                EXPECT_TRUE(applied == block) << "nothing to pair or OR: the block itself";
            }
        }
    }
}

// One flag set in a block that is otherwise clear, on a 32-input unit with ten zones: the spare
// mixes (10 to 31) and spare targets take the OR over the zones of what was written, and nothing
// else is set.
TEST(SafesFilterScreensTest, SpareMixesTakeTheOrOverTheZones)
{
    // Mixes and inputs count from 0, so zone 10 is mix 9: its level is byte 13056 + 9 * 302 + 7 =
    // 15781.
    const auto input = [](int n, int byte) { return n * 204 + byte; };
    const auto mix = [](int m, int byte) { return 13056 + m * 302 + byte; };
    const auto anc = [](int m) { return 33029 + m; };
    const auto spareMixes = [&](int byte) {
        std::set<int> bytes;
        for (int m = 10; m < 32; ++m)
            bytes.insert(mix(m, byte));
        return bytes;
    };
    struct sCase
    {
        const char* mWhat;
        int mSet;
        std::set<int> mAlsoSet;
    };
    // mAlsoSet holds the flags expected besides mSet itself. The loops below fill some cases by
    // position, so a new case belongs at the end or their indices must move too.
    std::vector<sCase> cases = {
        {"nothing", -1, {}},
        {"zone 10's level", mix(9, 7), spareMixes(7)},
        {"zone 10's ANC", anc(9), {}},
        {"zone 10's last echo-canceller send", mix(9, 206 + 11), spareMixes(206 + 11)},
        {"zone 4 to zone 10", mix(3, 14 + 9), {}},
        {"input 6 on to zone 10", input(5, 76 + 9), {}},
        {"zone 10 on to zone 1", mix(9, 78), {}},
    };
    for (int m = 10; m < 32; ++m)
        cases[2].mAlsoSet.insert(anc(m));
    // The spare targets of the row that was set. The input case needs no more than these 22, as
    // inputs have no spare rows to gather into.
    for (int j = 10; j < 32; ++j) {
        cases[4].mAlsoSet.insert(mix(3, 14 + j));
        cases[5].mAlsoSet.insert(input(5, 76 + j));
        cases[6].mAlsoSet.insert(mix(9, 78 + j));
    }
    // The spare mixes take the OR for all 32 targets, also those that are zones. So "zone 4 to
    // zone 10" ends with 1 + 22 + 22 * 32 = 727 flags set.
    for (int m = 10; m < 32; ++m)
        for (int j = 0; j < 32; ++j) {
            cases[4].mAlsoSet.insert(mix(m, 14 + j));
            cases[6].mAlsoSet.insert(mix(m, 78 + j));
        }
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.mWhat);
        cScreensUnit unit(2, 32, 32, 10);
        tBlock block;
        // A new block has every flag set, so it must be cleared before a single flag can be
        // traced.
        std::fill(Bytes(block), Bytes(block) + tBlock::kNumberOfFlags, UBYTE(0));
        if (c.mSet >= 0)
            Bytes(block)[c.mSet] = 1;
        sScreens screens(unit, block);
        tBlock applied = block;
        ASSERT_TRUE(screens.mScreens.ApplyAllFilters(applied, screens.mCombined));
        std::set<int> expected = c.mAlsoSet;
        if (c.mSet >= 0)
            expected.insert(c.mSet);
        std::set<int> set;
        for (int n = 0; n < tBlock::kNumberOfFlags; ++n)
            if (Bytes(applied)[n])
                set.insert(n);
        // Comparing whole sets catches a flag set in the wrong place as well as one that is
        // missing.
        EXPECT_EQ(set, expected);
    }
}

// Whatever the screens hold, the bytes none of them covers keep the value of the block written
// into: records beyond the counts, the RQB run, other bytes 4 and 6, expander bytes 12 on, the
// echo-canceller bytes beyond twelve and, on the 16-input unit, all of them for zones.
TEST(SafesFilterScreensTest, BytesNoScreenCoversKeepTheirValues)
{
    for (const sUnitCase& u : kUnits) {
        SCOPED_TRACE(u.mType);
        // Half the mixes are zones, so every unit size also has spare mixes, whose bytes must be
        // written although no screen shows them.
        cScreensUnit unit(u.mType, u.mInputs, u.mMixes, u.mMixes / 2);
        unit.mMicPres = 4;
        sScreens screens(unit, RandomBlock(100 + unsigned(u.mType)));
        // A root cell sets every leaf beneath it, which gives all written bytes one known value.
        // Type 1 has to be among the checked ones, since its brightness flag comes out set
        // whatever the screens hold.
        for (cSafesFilterBackend* grid : screens.mCombined->Grids())
            grid->setStatusAt(0, 0, u.mType != 2); // all checked or all clear
        // A different seed from the screens' block: a kept byte must come from the block written
        // into, and with equal blocks a byte copied from the screens' source would go unnoticed.
        const tBlock before = RandomBlock(200 + unsigned(u.mType));
        tBlock after = before;
        ASSERT_TRUE(screens.mScreens.ApplyAllFilters(after, screens.mCombined));
        const UBYTE* b = reinterpret_cast<const UBYTE*>(&before);
        const UBYTE* a = Bytes(after);
        std::set<int> kept;
        for (int n = u.mInputs * 204; n < 13056; ++n)
            kept.insert(n);
        for (int m = 0; m < 64; ++m)
            for (int k = 0; k < 302; ++k) {
                // k is the byte within the mix record. The remainders give the place within a run:
                // k = 110 is target (110 - 14) % 64 = 32, beyond a 32-mix unit, and k = 250 is
                // send (250 - 206) % 32 = 12, the first one not shown. aecZone stops at the zones
                // because the spare mixes of that unit are written.
                const bool beyond = m >= u.mMixes;
                const bool target = (k >= 14 && k < 206) && (k - 14) % 64 >= u.mMixes;
                const bool aecRest = k >= 206 && (k - 206) % 32 >= 12;
                const bool aecZone = k >= 206 && u.mType == 3 && m < unit.mZones;
                if (beyond || target || aecRest || aecZone)
                    kept.insert(13056 + m * 302 + k);
            }
        for (int n = 0; n < u.mInputs; ++n)
            for (int k = 12; k < 204; ++k)
                if ((k - 12) % 64 >= u.mMixes)
                    kept.insert(n * 204 + k);
        for (int p = 4; p < 12; ++p)
            kept.insert(32480 + p); // unit preamps beyond the unit's
        if (u.mType != 1)
            for (int p = 0; p < 128; ++p)
                kept.insert(32492 + p); // no Tether screen
        for (int r = 96; r < 112; ++r)
            kept.insert(32748 + r); // RQB
        const int rqa = u.mType == 3 ? 8 : u.mType == 2 ? 32 : 64;
        const int rqc = u.mType == 3 ? 2 : u.mType == 2 ? 8 : 16;
        // This section starts with two runs of sixteen, then 64 RQA bytes at 32 and the RQB run at
        // 96. Slots beyond the unit's count are kept in each.
        for (int s = rqc; s < 16; ++s) {
            kept.insert(32748 + s);
            kept.insert(32748 + 16 + s);
        }
        for (int s = rqa; s < 64; ++s)
            kept.insert(32748 + 32 + s);
        kept.insert(32991 + 4);
        kept.insert(32991 + 6);
        const int buttons = u.mType == 2 ? 8 : u.mType == 3 ? 4 : 0;
        // Switches and LEDs are two runs of eight. A unit without front-panel buttons keeps all
        // sixteen bytes.
        for (int s = buttons; s < 8; ++s) {
            kept.insert(32991 + 22 + s);
            kept.insert(32991 + 30 + s);
        }
        // Starts at the mixes and not at the zones: the ANC flags of spare mixes are written with
        // the OR.
        for (int m = u.mMixes; m < 64; ++m)
            kept.insert(33029 + m);
        for (int e = u.mType == 3 ? 0 : 12; e < 64; ++e)
            kept.insert(33093 + e);
        int changed = 0;
        for (int n : kept)
            if (a[n] != b[n] && ++changed <= 5)
                ADD_FAILURE() << "byte " << n << " changed";
        EXPECT_EQ(changed, 0);
        // And every other byte was written: it holds the screens' state.
        int unwritten = 0;
        const UBYTE state = u.mType != 2 ? 1 : 0;
        // Applies to the mix records only, which end at 13056 + 64 * 302 = 32384. It also matches
        // bytes beyond the mixes or the twelve sends, but those are in kept and are skipped before
        // the value matters.
        const auto spareEchoCanceller = [&](int n) {
            const int m = (n - 13056) / 302;
            const int k = (n - 13056) % 302;
            return n >= 13056 && n < 32384 && m >= unit.mZones && k >= 206;
        };
        for (int n = 0; n < tBlock::kNumberOfFlags; ++n) {
            // Spare mixes of the 16-input unit take the OR of zone values no screen wrote: 0.
            const UBYTE want = u.mType == 3 && spareEchoCanceller(n) ? 0 : state;
            if (!kept.count(n) && a[n] != want && ++unwritten <= 5)
                ADD_FAILURE() << "byte " << n << " not written";
        }
        EXPECT_EQ(unwritten, 0);
    }
}

// Applying all is refused, with the block unchanged, when the unit changed under the screens or
// the list is not the unit's screens.
TEST(SafesFilterScreensTest, ApplyingAllRefusesWhenTheUnitChangedOrScreensAreMissing)
{
    struct sCase
    {
        const char* mWhat;
        std::function<void(cScreensUnit&)> mChange;
        bool mDropScreen;
    };
    // Each change is made after the screens are built and leaves them describing a unit that no
    // longer exists. Every one must be noticed by itself, even a new pair, which alters no count.
    const sCase cases[] = {
        {"inputs", [](cScreensUnit& u) { u.mInputs = 16; }, false},
        {"zones", [](cScreensUnit& u) { u.mZones = 6; }, false},
        {"input pair", [](cScreensUnit& u) { u.PairInputs(4, true); }, false},
        {"zone pair", [](cScreensUnit& u) { u.PairZones(2, true); }, false},
        {"unit type", [](cScreensUnit& u) { u.mType = 3; }, false},
        {"missing screen", [](cScreensUnit&) {}, true},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.mWhat);
        cScreensUnit unit(2, 32, 32, 8);
        const tBlock block = RandomBlock(7);
        sScreens screens(unit, block);
        // Clearing all grids makes them differ from the random block, so even a partial write
        // before the refusal would show in the comparison.
        for (cSafesFilterBackend* grid : screens.mCombined->Grids())
            grid->setStatusAt(0, 0, false);
        c.mChange(unit);
        const cCombinedSafesFiltersBackend* combined = screens.mCombined;
        std::unique_ptr<cCombinedSafesFiltersBackend> shorter;
        if (c.mDropScreen) {
            QList<cSafesFilterBackend*> grids = screens.mCombined->Grids();
            grids.removeAt(3);
            // The shorter list shares its grids with screens.mCombined. Deleting a combined
            // backend deletes its grids later and not at once, so they are still there when this
            // one goes at the end of the round.
            shorter.reset(new cCombinedSafesFiltersBackend(nullptr, grids));
            combined = shorter.get();
        }
        tBlock applied = block;
        vntest::cExpectErrorTraces report(".*Recall scope not applied.*", 1);
        EXPECT_FALSE(screens.mScreens.ApplyAllFilters(applied, combined));
        EXPECT_TRUE(applied == block);
    }
    cScreensUnit unit(1, 64, 64, 64);
    // No screen has been made here, so a null list must be refused before anything looks into it.
    cSafesFilterScreens screens(unit, nullptr);
    tBlock block;
    vntest::cExpectErrorTraces report(".*Recall scope not applied: there are no screens.*", 1);
    EXPECT_FALSE(screens.ApplyAllFilters(block, nullptr));
}

// Each screen of the table is built by its title, the same as the unit's whole set builds it (its
// title, trees and leaves); a title of no screen is reported and builds nothing.
TEST(SafesFilterScreensTest, EachScreenIsBuiltByItsTitle)
{
    cScreensUnit unit(1, 64, 64, 12);
    const tBlock block = RandomBlock(11);
    sScreens all(unit, block);
    QObject parent;
    cSafesFilterScreens screens(unit, &parent);
    // The table has fifteen screens and the whole set for this unit fourteen.
    ASSERT_EQ(all.Titles().size(), int(std::size(cSafesFilterScreens::kScreens)) - 1) << "no front panel on a 64";
    for (const cSafesFilterScreens::sScreen& screen : cSafesFilterScreens::kScreens) {
        const QString title = QString::fromLatin1(screen.mTitle);
        SCOPED_TRACE(screen.mTitle);
        // Building by title doesn't ask whether the unit has the screen: "Front Panel Controls" is
        // built here too, though CreateAll leaves it out for this unit.
        cSafesFilterBackend* grid = screens.CreateScreen(title, block);
        ASSERT_NE(grid, nullptr);
        EXPECT_EQ(grid->label(), title);
        EXPECT_EQ(grid->parent(), &parent);
        // Only the front panel has no counterpart in the whole set; any other title that reaches
        // the else branch fails there.
        if (cSafesFilterBackend* same = all.Grid(title)) {
            EXPECT_EQ(Labels(grid->xAxisNodes()), Labels(same->xAxisNodes()));
            EXPECT_EQ(Labels(grid->yAxisNodes()), Labels(same->yAxisNodes()));
        } else {
            EXPECT_EQ(title, QStringLiteral("Front Panel Controls"));
        }
    }
    vntest::cExpectErrorTraces report(".*No recall-scope screen \"Zone Routing\".*", 1);
    EXPECT_EQ(screens.CreateScreen(QStringLiteral("Zone Routing"), block), nullptr);
}

} // namespace

} // namespace SafesFilterScreensTest
