/*
 * Turns the flags that keep items out of a scene recall into checkbox grids and writes the edited
 * grids back into the flag block. The table kScreens pairs each title with a Create method, an
 * Apply method and an optional condition for showing the screen. Create builds the axis trees and
 * loads the leaf states; Apply reads them back by the same indices. MakeGrid notes the unit's
 * layout, and ApplyAllFilters refuses to write once that layout or the list of screens has
 * changed. Stereo right halves and mixes beyond the zones have no checkboxes, so Apply derives
 * their flags.
 */
#include "SystemManager/Scenes/SafesFilterScreens.h"

#include "SystemManager/Channels/GroupBackend.h"
#include "Common/Misc/VDXUnitType.h"
#include "SystemManager/Core/ConnectedUnit.h"
#include "SystemManager/Scenes/SafesFilterGrid.h"

#include "Common/Scenes/UnitSceneSafesOrRecallFilter.h"
#include "VNNet/Core/DebugTrace.h"

#include <algorithm>

namespace {

using tNode = cCheckBoxGridAxisNode;
using tNodes = QList<cCheckBoxGridAxisNode*>;
using tBlock = cUnitSceneSafesOrRecallFilter;

// AddIPModel cuts the rows of all three IP controller models into blocks of this size.
constexpr int kRQBBlock = 8;
// Upper limit for the button count a unit reports. Each button has a switch byte and an LED byte
// in mOtherFilter, and with eight buttons the switch bytes 22 to 29 end right before the LED bytes
// start at 30.
constexpr int kFrontPanelButtons = 8;
// The Zone Mixing screen's echo-canceller columns and the ones the Other screen shows.
constexpr int kEchoCancellers = sExpanderControlSceneSafeRecallFilter::kNumberOfEchoCancellerChannels;

// Byte n of a record is flag n: the records are plain arrays of one-byte flags.
template <typename T>
bool Flag(const T& record, int n)
{
    // Any non-zero byte counts as set. Nothing checks n against the size of the record, so the
    // caller has to keep it in range.
    return reinterpret_cast<const UBYTE*>(&record)[n] != 0;
}
template <typename T>
void SetFlag(T& record, int n, bool value)
{
    // Stores exactly 1 or 0, whatever non-zero value the byte held before.
    reinterpret_cast<UBYTE*>(&record)[n] = value ? 1 : 0;
}

// The leaf number is the index that SetLeafState and GetLeafState use for this row or column, so
// it has to be unique along its axis. Gaps are allowed: Input Mixing has leaves 0 to 2 and goes on
// at 16.
tNode* Leaf(const QString& label, int leaf)
{
    return new tNode(label, leaf);
}

/// A group shown closed; none without children (it would stand for no row or column).
void AddGroup(tNodes& parent, const QString& label, tNodes children)
{
    // With no zones in use ZoneBlocks returns an empty list, and the crosspoint groups of the
    // mixing screens then drop out of the columns here.
    if (children.isEmpty())
        return;
    parent.append(new tNode(label, children, false));
}

// Unlike AddGroup this makes a node even without children, so a grid still gets both its axes
// when, say, the unit reports no inputs.
tNode* Root(const QString& label, tNodes children)
{
    return new tNode(label, children, true);
}

QString Numbered(const char* pattern, int first, int second)
{
    return QString::fromLatin1(pattern).arg(first).arg(second);
}

// Both values go in with a single arg call, which does not look for place markers inside the
// inserted text. A channel name that contains %1 or %2 therefore appears as typed.
QString Named(const char* pattern, int number, const QString& name)
{
    return QString::fromLatin1(pattern).arg(QString::number(number), name);
}

/// A column or row of one flag: label, leaf index, byte of the record.
struct sItem
{
    const char* mLabel;
    // Index on the grid axis; it need not follow the order of the table or of the bytes.
    int mLeaf;
    int mByte;
};

// The table order is the order in which columns are added, while leaf and byte are independent of
// it: Gate comes third, is leaf 5 and lives in byte 2. Bytes 6, 7 and 11 of the same record belong
// to kInputMixing, so applying one screen leaves the other screen's flags alone.
constexpr sItem kInputProcessing[] = {
    {"Trim", 0, 0},          {"Stereo Image", 1, 1}, {"Gate", 5, 2},  {"Inserts Attr", 7, 9},
    {"PEQ", 2, 3},           {"Compressor", 6, 4},   {"Delay", 3, 5}, {"I/P Direct Out", 8, 10},
    {"Name & Colour", 4, 8},
};
constexpr sItem kInputMixing[] = {{"Level", 0, 6}, {"Mute", 1, 7}, {"Control Group Assigns", 2, 11}};
// Byte -1: the zone's flag in the ambient-noise compensation section.
constexpr int kANCByte = -1;
// Shares the mix record with kZoneMixing, which owns bytes 0, 7, 8, 9 and 12. Code that walks this
// table must go through ZoneFlag and SetZoneFlag, because kANCByte used as a plain offset would
// point in front of the record.
constexpr sItem kZoneProcessing[] = {
    {"Inserts Attr", 5, 1},   {"PEQ", 0, 2},
    {"GEQ/PEQ", 6, 3},        {"Compressor", 7, 4},
    {"Delay", 1, 5},          {"Limiter", 2, 6},
    {"Name & Colour", 3, 10}, {"Source Selector", 4, 11},
    {"ANC", 8, kANCByte},     {"Speaker\nProcessing", 9, 13},
};
constexpr sItem kZoneMixing[] = {
    {"Level", 0, 7}, {"Mute", 1, 8}, {"Balance", 2, 9}, {"Control Group Assigns", 3, 12}, {"Priority Inputs", 4, 0},
};
constexpr sItem kGroupItems[] = {{"Level", 0, 0}, {"Mute", 1, 1}, {"Name & Colour", 2, 2}};

/// A crosspoint array of a mixing screen: leaf index base + zone, byte base + zone.
struct sArray
{
    const char* mGroup;
    const char* mBlock;
    const char* mLeafPattern;
    int mLeafBase;
    int mByteBase;
};
// Leaves start at 16, 80 and 144 and bytes at 12, 76 and 140, so each array has room for 64 zones
// before it meets the next one. The On flag of zone 3 (z = 2) is leaf 82 and byte 78.
constexpr sArray kInputArrays[] = {
    {"All Ons", "Ons Zones %1-%2", "On %1: %2", 80, 76},
    {"All Mutes", "Mutes Zones %1-%2", "Mute %1: %2", 144, 140},
    {"All XPoints", "XPoint Zones %1-%2", "XPt %1: %2", 16, 12},
};
// The leaf bases equal those of kInputArrays, but the bytes start two later: the mix record has
// fourteen single flags ahead of its crosspoints, the input record twelve.
constexpr sArray kZoneArrays[] = {
    {"All Ons", "Ons Zones %1-%2", "On %1: %2", 80, 78},
    {"All Mutes", "Mutes Zones %1-%2", "Mute %1: %2", 144, 142},
    {"All XPoints", "To Zones %1-%2", "To %1: %2", 16, 14},
};
/// The echo-canceller arrays of Zone Mixing: twelve leaves each.
struct sAECArray
{
    const char* mGroup;
    const char* mLeafPattern;
    int mLeafBase;
    int mByteBase;
};
// The leaves carry on after the zone mutes, whose 64 places end at 207. The record keeps the
// arrays 32 bytes apart and in another order, with sends at 206, ons at 238 and mutes at 270. The
// On flag of AEC 5 (k = 4) is leaf 212 and byte 242.
constexpr sAECArray kAECArrays[] = {
    {"AEC Ons", "On AEC %1", 208, 238},
    {"AEC Mutes", "Mute AEC %1", 272, 270},
    {"AEC Sends", "Send AEC %1", 336, 206},
};

struct sOtherItem
{
    const char* mLabel;
    int mLeaf;
    int mByte;
    // The column is left out on units without a front panel, and Apply then stores a fixed value
    // for it.
    bool mFrontPanelOnly;
};
// Leaf 4 and bytes 4 and 6 do not occur in this table, so applying the Other screen leaves those
// two bytes as they are.
constexpr sOtherItem kOtherItems[] = {
    {"I/O Port Setup", 0, 0, false},        {"Output polarity", 1, 1, false},        {"AMM", 2, 2, false},
    {"Priority I/P Settings", 3, 3, false}, {"Front Panel\nBrightness", 5, 5, true}, {"Room Combine", 6, 7, false},
};
constexpr int kOtherAECLeafBase = 10;
// mOtherFilter is shared by four screens with separate byte ranges: the Other items lie below 8,
// unit GPIO takes 8 to 11, level sensing 12 to 21, front panel switches 22 to 29 and LEDs 30 to
// 37. Extending a range without moving the next one would overwrite a neighbour's flags.
constexpr int kUnitGPIOByteBase = 8;
constexpr int kLevelSensingByteBase = 12;
constexpr int kLevelSensingSwitches = 10;
constexpr int kFrontPanelSwitchByteBase = 22;
constexpr int kFrontPanelLEDByteBase = 30;

// The brightness column of the Other screen and the Front Panel Controls screen both depend on
// this test, so they appear and vanish together.
bool HasFrontPanel(int unitType)
{
    return unitType == 2 || unitType == 3;
}

struct sIPCounts
{
    int mRQA;
    int mRQC;
    int mRQD;
};
// Slots per controller model; a type other than 2 or 3 gets the largest set. Slots past these
// counts have no row, and Apply leaves their flags alone: with type 3 it writes only the first 8
// of the 64 RQA flags.
sIPCounts IPCounts(int unitType)
{
    switch (unitType) {
    case 3: return {8, 2, 2};
    case 2: return {32, 8, 8};
    default: return {64, 16, 16};
    }
}
// IP controller flags: leaf base and byte base of each model shown.
constexpr int kRQALeafBase = 0;
// The record's order differs from the row order. RQC holds bytes 0 to 15, RQD 16 to 31 and RQA 32
// to 95, while the leaves run RQA, RQC, RQD. The bases leave room for the largest counts that
// IPCounts returns, 64, 16 and 16.
constexpr int kRQAByteBase = 32;
constexpr int kRQCLeafBase = 80;
constexpr int kRQCByteBase = 0;
constexpr int kRQDLeafBase = 96;
constexpr int kRQDByteBase = 16;

/// Eight-or-fewer-slot blocks "<model> a-b" of leaves "<model> i".
void AddIPModel(tNodes& rows, const char* model, int slotCount, int leafBase)
{
    tNodes blocks;
    // Stops at the first block that would start at or past slotCount, so a count that is not a
    // multiple of eight still gets a short last block. Two RQC slots give one block "RQC 1-2" with
    // leaves 80 and 81.
    for (int b = 0; b * kRQBBlock < slotCount; ++b) {
        tNodes leaves;
        const int last = std::min(kRQBBlock * b + kRQBBlock, slotCount);
        for (int i = kRQBBlock * b; i < last; ++i)
            leaves.append(Leaf(QStringLiteral("%1 %2").arg(QLatin1String(model)).arg(i + 1), leafBase + i));
        AddGroup(blocks, QStringLiteral("%1 %2-%3").arg(QLatin1String(model)).arg(kRQBBlock * b + 1).arg(last), leaves);
    }
    AddGroup(rows, QStringLiteral("All %1").arg(QLatin1String(model)), blocks);
}

/// 128 preamp rows in eight groups of sixteen, labelled with the bare numbers.
tNode* PreampRows(const char* root, const char* group)
{
    tNodes groups;
    // Labels count from 1 and leaves from 0: preamp 17 is leaf 16, the first in the second group.
    // The 128 rows are fixed here while the callers loop up to the block's own constants, so the
    // two have to agree.
    for (int b = 0; b < 8; ++b) {
        tNodes leaves;
        for (int i = 16 * b; i < 16 * b + 16; ++i)
            leaves.append(Leaf(QString::number(i + 1), i));
        AddGroup(groups, Numbered(group, 16 * b + 1, 16 * b + 16), leaves);
    }
    return Root(QString::fromLatin1(root), groups);
}

} // namespace

using tScreens = cSafesFilterScreens;

// The order of the rows matters. The Create methods fetch their title by position, as in
// kScreens[3].mTitle, so moving a row means changing that index too. CreateAll and ExpectedTitles
// walk the table in this order, and ApplyAllFilters expects the grids in it. The last entry of a
// row is the condition for showing the screen; nullptr means it is shown on every unit.
const cSafesFilterScreens::sScreen cSafesFilterScreens::kScreens[15] = {
    {"Input Processing", &tScreens::CreateInputProcessingSafesFilterBackend,
     &tScreens::ApplyInputProcessingSafesFilterBackend, nullptr},
    {"Input Mixing", &tScreens::CreateInputMixingSafesFilterBackend, &tScreens::ApplyInputMixingSafesFilterBackend,
     nullptr},
    {"Zone Processing", &tScreens::CreateZoneProcessingSafesFilterBackend,
     &tScreens::ApplyZoneProcessingSafesFilterBackend, nullptr},
    {"Zone Mixing", &tScreens::CreateZoneMixingSafesFilterBackend, &tScreens::ApplyZoneMixingSafesFilterBackend,
     nullptr},
    {"Control Groups", &tScreens::CreateGroupSafesFilterBackend, &tScreens::ApplyGroupSafesFilterBackend, nullptr},
    {"Unit Preamps", &tScreens::CreateUnitMicPreSafesFilterBackend, &tScreens::ApplyUnitMicPreSafesFilterBackend,
     nullptr},
    {"Tether Preamps", &tScreens::CreateTetherIOSafesFilterBackend, &tScreens::ApplyTetherIOSafesFilterBackend,
     &tScreens::HasTetherScreen},
    {"I/O Port Preamps", &tScreens::CreatePortBIOSafesFilterBackend, &tScreens::ApplyPortBIOSafesFilterBackend,
     nullptr},
    {"IP Controllers", &tScreens::CreateIPControllerSafesFilterBackend, &tScreens::ApplyIPControllerSafesFilterBackend,
     nullptr},
    {"GPIO Controllers", &tScreens::CreateGPIOControllerSafesFilterBackend,
     &tScreens::ApplyGPIOControllerSafesFilterBackend, nullptr},
    {"Unit GPIO", &tScreens::CreateInternalGPIOControllerSafesFilterBackend,
     &tScreens::ApplyInternalGPIOControllerSafesFilterBackend, nullptr},
    {"I/O Patchbay", &tScreens::CreateChannelMapperSafesFilterBackend, &tScreens::ApplyChannelMapperSafesFilterBackend,
     nullptr},
    {"Level Sensing Switches", &tScreens::CreateLevelSensingSafesFilterBackend,
     &tScreens::ApplyLevelSensingSafesFilterBackend, nullptr},
    {"Other", &tScreens::CreateOtherSafesFilterBackend, &tScreens::ApplyOtherSafesFilterBackend, nullptr},
    {"Front Panel Controls", &tScreens::CreateFrontPanelSafesFilterBackend,
     &tScreens::ApplyFrontPanelSafesFilterBackend, &tScreens::HasFrontPanelScreen},
};

cSafesFilterScreens::cSafesFilterScreens(const cConnectedUnit& unit, QObject* parent)
    : mUnit(unit)
    , mParent(parent)
{
}

// ---------------------------------------------------------------------------------------------
// The unit's counts and channels

int cSafesFilterScreens::Inputs() const
{
    // The clamp keeps loops over the inputs within the block's limit, even if the unit reports a
    // negative count or more inputs than that.
    return std::max(0, std::min(mUnit.unitNumberOfInputs(), tBlock::kNumberOfInputs));
}

int cSafesFilterScreens::Mixes() const
{
    return std::max(0, std::min(mUnit.unitNumberOfMixes(), tBlock::kNumberOfMixes));
}

int cSafesFilterScreens::Zones() const
{
    // Bounded by Mixes() because zones are the first of the mixes. The Apply methods rely on this
    // when they treat the mixes from Zones() to Mixes() - 1 as spare.
    return std::max(0, std::min(mUnit.numberOfZones(), Mixes()));
}

int cSafesFilterScreens::UnitType() const
{
    return mUnit.ConnectedUnitType();
}

// Pairs are 2k and 2k + 1: only an odd channel can be a right-hand half.
bool cSafesFilterScreens::InputIsRHS(int input) const
{
    // An even channel gives false without a lookup. The n - 1 that the Apply methods use for a
    // right half therefore never falls below 0.
    const QObject* backend = input % 2 == 1 ? mUnit.inputChannelBackend(input) : nullptr;
    // A missing channel, or one without the property, counts as not right-hand: an invalid
    // QVariant converts to false.
    return backend && backend->property("isStereoRHS").toBool();
}

bool cSafesFilterScreens::ZoneIsRHS(int zone) const
{
    const QObject* backend = zone % 2 == 1 ? mUnit.zoneChannelBackend(zone) : nullptr;
    return backend && backend->property("isStereoRHS").toBool();
}

QString cSafesFilterScreens::InputName(int input) const
{
    const QObject* backend = mUnit.inputChannelBackend(input);
    // Without a channel object the name is empty and the row label shows just the number, such as
    // "5: ".
    return backend ? backend->property("name").toString() : QString();
}

QString cSafesFilterScreens::ZoneName(int zone) const
{
    const QObject* backend = mUnit.zoneChannelBackend(zone);
    return backend ? backend->property("name").toString() : QString();
}

QString cSafesFilterScreens::GroupName(int group) const
{
    const cGroupBackend* backend = mUnit.GroupBackend(group);
    return backend ? backend->name() : QString();
}

// Names are not compared, so renaming a channel does not block an Apply. Joining or splitting a
// stereo pair does, because it changes which rows and columns exist.
bool cSafesFilterScreens::sUnitState::operator==(const sUnitState& other) const
{
    return mInputs == other.mInputs && mMixes == other.mMixes && mZones == other.mZones &&
           mUnitType == other.mUnitType && mInputRHS == other.mInputRHS && mZoneRHS == other.mZoneRHS;
}

cSafesFilterScreens::sUnitState cSafesFilterScreens::CurrentState() const
{
    sUnitState state;
    state.mInputs = Inputs();
    state.mMixes = Mixes();
    state.mZones = Zones();
    state.mUnitType = UnitType();
    for (int n = 0; n < state.mInputs; ++n)
        state.mInputRHS.append(InputIsRHS(n));
    // Covers the spare mixes as well as the zones in use, so a stereo change on a spare mix also
    // counts as a change of state.
    for (int m = 0; m < state.mMixes; ++m)
        state.mZoneRHS.append(ZoneIsRHS(m));
    return state;
}

// Each Create method makes its grid through this call, which replaces the snapshot that
// ApplyAllFilters compares with. Grids that are to be applied together therefore have to be made
// from the same unit state.
cSafesFilterBackend* cSafesFilterScreens::MakeGrid(const char* title, cCheckBoxGridAxisNode* xRoot,
                                                   cCheckBoxGridAxisNode* yRoot)
{
    mBuilt = true;
    mBuiltState = CurrentState();
    return new cSafesFilterBackend(mParent, QString::fromLatin1(title), xRoot, yRoot);
}

// ---------------------------------------------------------------------------------------------
// Input Processing and Input Mixing

namespace {

// Rows come in whole blocks of eight, so the input count is expected to be a multiple of eight. A
// right half gets no row, but its number is not reused: with inputs 3 and 4 paired, the first
// block shows 1, 2, 3, 5 and so on, with leaves 0, 1, 2, 4.
template <typename tRHS, typename tName>
tNode* InputRows(int inputs, tRHS isRHS, tName name)
{
    tNodes blocks;
    for (int b = 0; b < inputs / 8; ++b) {
        tNodes leaves;
        for (int n = 8 * b; n < 8 * b + 8; ++n)
            if (!isRHS(n))
                leaves.append(Leaf(Named("%1: %2", n + 1, name(n)), n));
        AddGroup(blocks, Numbered("Inputs %1-%2", 8 * b + 1, 8 * b + 8), leaves);
    }
    return Root(QStringLiteral("All Inputs"), blocks);
}

/// Zone blocks up to the zones in use: "<block> a-b" of leaves (leafBase + z).
template <typename tRHS, typename tName>
tNodes ZoneBlocks(int mixes, int zones, const char* block, const char* leafPattern, int leafBase, tRHS isRHS,
                  tName name)
{
    tNodes blocks;
    // The second condition drops blocks without a zone in use, and last shortens the final one.
    // With 16 mixes and 10 zones the second block is labelled 9-10 and holds leafBase + 8 and
    // leafBase + 9; the latter is missing if zones 9 and 10 are a stereo pair.
    for (int b = 0; b < mixes / 8 && zones >= 8 * b + 1; ++b) {
        const int last = std::min(8 * b + 8, zones);
        tNodes leaves;
        for (int z = 8 * b; z < last; ++z)
            if (!isRHS(z))
                leaves.append(Leaf(Named(leafPattern, z + 1, name(z)), leafBase + z));
        AddGroup(blocks, Numbered(block, 8 * b + 1, last), leaves);
    }
    return blocks;
}

} // namespace

cSafesFilterBackend* cSafesFilterScreens::CreateInputProcessingSafesFilterBackend(const tBlock& block)
{
    const int inputs = Inputs();
    tNodes columns;
    for (const sItem& item : kInputProcessing)
        columns.append(Leaf(QString::fromLatin1(item.mLabel), item.mLeaf));
    tNode* rows = InputRows(
        inputs, [&](int n) { return InputIsRHS(n); }, [&](int n) { return InputName(n); });
    cSafesFilterBackend* grid = MakeGrid(kScreens[0].mTitle, Root(QStringLiteral("All Items"), columns), rows);
    for (int n = 0; n < inputs; ++n) {
        // The right half has no row to load. Where the halves of a pair hold different flags, the
        // grid shows those of the left one.
        if (InputIsRHS(n))
            continue;
        for (const sItem& item : kInputProcessing)
            grid->SetLeafState(item.mLeaf, n, Flag(block.mInputFilters[n], item.mByte));
    }
    // Comes after the last SetLeafState in each Create method, so a newly added flag has to be
    // loaded above this call.
    grid->LeafInitCompleted();
    return grid;
}

void cSafesFilterScreens::ApplyInputProcessingSafesFilterBackend(tBlock& block, cSafesFilterBackend* grid) const
{
    // Without a grid there is nothing to read, and the block stays as it is; the other Apply
    // methods do the same.
    if (!grid)
        return;
    for (int n = 0; n < Inputs(); ++n) {
        // A right half takes the flags of its left neighbour, so a recall treats both halves
        // alike. Input 6 (n = 5), if paired, reads row 4.
        const int row = InputIsRHS(n) ? n - 1 : n;
        for (const sItem& item : kInputProcessing)
            SetFlag(block.mInputFilters[n], item.mByte, grid->GetLeafState(item.mLeaf, row));
    }
}

cSafesFilterBackend* cSafesFilterScreens::CreateInputMixingSafesFilterBackend(const tBlock& block)
{
    const int inputs = Inputs();
    const int zones = Zones();
    const auto zoneRHS = [&](int z) { return ZoneIsRHS(z); };
    const auto zoneName = [&](int z) { return ZoneName(z); };
    tNodes columns;
    for (const sItem& item : kInputMixing)
        columns.append(Leaf(QString::fromLatin1(item.mLabel), item.mLeaf));
    for (const sArray& array : kInputArrays)
        AddGroup(columns, QString::fromLatin1(array.mGroup),
                 ZoneBlocks(Mixes(), zones, array.mBlock, array.mLeafPattern, array.mLeafBase, zoneRHS, zoneName));
    tNode* rows = InputRows(
        inputs, [&](int n) { return InputIsRHS(n); }, [&](int n) { return InputName(n); });
    cSafesFilterBackend* grid = MakeGrid(kScreens[1].mTitle, Root(QStringLiteral("All Items"), columns), rows);
    for (int n = 0; n < inputs; ++n) {
        if (InputIsRHS(n))
            continue;
        const sInputSceneSafeRecallFilter& record = block.mInputFilters[n];
        for (const sItem& item : kInputMixing)
            grid->SetLeafState(item.mLeaf, n, Flag(record, item.mByte));
        // This loop also sets states for right-hand zones, which have no column. Apply never reads
        // those, as it goes to the left-hand column instead.
        for (int z = 0; z < zones; ++z)
            for (const sArray& array : kInputArrays)
                grid->SetLeafState(array.mLeafBase + z, n, Flag(record, array.mByteBase + z));
    }
    grid->LeafInitCompleted();
    return grid;
}

void cSafesFilterScreens::ApplyInputMixingSafesFilterBackend(tBlock& block, cSafesFilterBackend* grid) const
{
    if (!grid)
        return;
    const int zones = Zones();
    const int mixes = Mixes();
    for (int n = 0; n < Inputs(); ++n) {
        sInputSceneSafeRecallFilter& record = block.mInputFilters[n];
        const int row = InputIsRHS(n) ? n - 1 : n;
        for (const sItem& item : kInputMixing)
            SetFlag(record, item.mByte, grid->GetLeafState(item.mLeaf, row));
        for (const sArray& array : kInputArrays) {
            // Records whether this row has a ticked zone in the array, for use by the spare mixes.
            // With 10 zones, 16 mixes and only zone 3 ticked, j = 2 turns any on, and the bytes
            // for j = 10 to 15 are then set too. The loop must run upwards, since any is complete
            // only when j reaches zones.
            bool any = false;
            for (int j = 0; j < mixes; ++j) {
                bool value = any;
                if (j < zones) {
                    // Row and column are redirected separately, so all four crosspoints between a
                    // stereo input and a stereo zone get the same flag.
                    const int column = ZoneIsRHS(j) ? j - 1 : j;
                    value = grid->GetLeafState(array.mLeafBase + column, row);
                    any = any || value;
                }
                SetFlag(record, array.mByteBase + j, value);
            }
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Zone Processing and Zone Mixing

namespace {

// With leaf base 0 the row index equals the zone number, which is what the zone screens pass as
// the row.
template <typename tRHS, typename tName>
tNode* ZoneRows(int mixes, int zones, tRHS isRHS, tName name)
{
    return Root(QStringLiteral("All Zones"), ZoneBlocks(mixes, zones, "Zones %1-%2", "%1: %2", 0, isRHS, name));
}

bool ZoneFlag(const tBlock& block, int mix, int byte)
{
    return byte == kANCByte ? block.mANCFilter.mANC[mix] : Flag(block.mMixFilters[mix], byte);
}

void SetZoneFlag(tBlock& block, int mix, int byte, bool value)
{
    // Here the byte number is the mix itself. That matches the read through mANC[mix] only as long
    // as mANC stands first in its section with one byte per mix.
    if (byte == kANCByte)
        SetFlag(block.mANCFilter, mix, value);
    else
        SetFlag(block.mMixFilters[mix], byte, value);
}

/// The OR of a flag over the zones (0 without zones).
bool AnyZone(const tBlock& block, int zones, int byte)
{
    // Reads the block, not the grid, so the answer depends on whether the zones have already been
    // written during the current Apply.
    for (int z = 0; z < zones; ++z)
        if (ZoneFlag(block, z, byte))
            return true;
    return false;
}

} // namespace

cSafesFilterBackend* cSafesFilterScreens::CreateZoneProcessingSafesFilterBackend(const tBlock& block)
{
    const int zones = Zones();
    tNodes columns;
    for (const sItem& item : kZoneProcessing)
        columns.append(Leaf(QString::fromLatin1(item.mLabel), item.mLeaf));
    tNode* rows = ZoneRows(
        Mixes(), zones, [&](int z) { return ZoneIsRHS(z); }, [&](int z) { return ZoneName(z); });
    cSafesFilterBackend* grid = MakeGrid(kScreens[2].mTitle, Root(QStringLiteral("All Items"), columns), rows);
    for (int z = 0; z < zones; ++z) {
        if (ZoneIsRHS(z))
            continue;
        for (const sItem& item : kZoneProcessing)
            grid->SetLeafState(item.mLeaf, z, ZoneFlag(block, z, item.mByte));
    }
    grid->LeafInitCompleted();
    return grid;
}

void cSafesFilterScreens::ApplyZoneProcessingSafesFilterBackend(tBlock& block, cSafesFilterBackend* grid) const
{
    if (!grid)
        return;
    const int zones = Zones();
    // The mixes must be handled in rising order. The zones come first, so by the time a spare mix
    // calls AnyZone the block holds their new flags. With 10 zones, mix 11 (m = 10) gets PEQ set
    // if at least one of zones 1 to 10 was just given it.
    for (int m = 0; m < Mixes(); ++m) {
        const int row = ZoneIsRHS(m) ? m - 1 : m;
        for (const sItem& item : kZoneProcessing) {
            const bool value = m < zones ? grid->GetLeafState(item.mLeaf, row) : AnyZone(block, zones, item.mByte);
            SetZoneFlag(block, m, item.mByte, value);
        }
    }
}

cSafesFilterBackend* cSafesFilterScreens::CreateZoneMixingSafesFilterBackend(const tBlock& block)
{
    const int zones = Zones();
    // ApplyZoneMixingSafesFilterBackend makes the same test. The two must stay alike, or Apply
    // would read AEC leaves that have no checkbox.
    const bool aec = UnitType() != nVDXUnitType::VDX_T_TAVISH;
    const auto zoneRHS = [&](int z) { return ZoneIsRHS(z); };
    const auto zoneName = [&](int z) { return ZoneName(z); };
    tNodes columns;
    for (const sItem& item : kZoneMixing)
        columns.append(Leaf(QString::fromLatin1(item.mLabel), item.mLeaf));
    for (const sArray& array : kZoneArrays)
        AddGroup(columns, QString::fromLatin1(array.mGroup),
                 ZoneBlocks(Mixes(), zones, array.mBlock, array.mLeafPattern, array.mLeafBase, zoneRHS, zoneName));
    if (aec) {
        for (const sAECArray& array : kAECArrays) {
            tNodes leaves;
            for (int k = 0; k < kEchoCancellers; ++k)
                leaves.append(Leaf(QString::fromLatin1(array.mLeafPattern).arg(k + 1), array.mLeafBase + k));
            AddGroup(columns, QString::fromLatin1(array.mGroup), leaves);
        }
    }
    tNode* rows = ZoneRows(Mixes(), zones, zoneRHS, zoneName);
    cSafesFilterBackend* grid = MakeGrid(kScreens[3].mTitle, Root(QStringLiteral("All Items"), columns), rows);
    for (int z = 0; z < zones; ++z) {
        if (ZoneIsRHS(z))
            continue;
        const sMixSceneSafeRecallFilter& record = block.mMixFilters[z];
        for (const sItem& item : kZoneMixing)
            grid->SetLeafState(item.mLeaf, z, Flag(record, item.mByte));
        // Rows and target columns come from the same zones, so a zone's crosspoint to itself is
        // loaded like the others.
        for (int t = 0; t < zones; ++t)
            for (const sArray& array : kZoneArrays)
                grid->SetLeafState(array.mLeafBase + t, z, Flag(record, array.mByteBase + t));
        if (aec)
            for (const sAECArray& array : kAECArrays)
                for (int k = 0; k < kEchoCancellers; ++k)
                    grid->SetLeafState(array.mLeafBase + k, z, Flag(record, array.mByteBase + k));
    }
    grid->LeafInitCompleted();
    return grid;
}

void cSafesFilterScreens::ApplyZoneMixingSafesFilterBackend(tBlock& block, cSafesFilterBackend* grid) const
{
    if (!grid)
        return;
    const int zones = Zones();
    const int mixes = Mixes();
    const bool aec = UnitType() != nVDXUnitType::VDX_T_TAVISH;
    // The zones first: spare mixes take the OR of what the zones were given.
    for (int m = 0; m < zones; ++m) {
        sMixSceneSafeRecallFilter& record = block.mMixFilters[m];
        const int row = ZoneIsRHS(m) ? m - 1 : m;
        for (const sItem& item : kZoneMixing)
            SetFlag(record, item.mByte, grid->GetLeafState(item.mLeaf, row));
        for (const sArray& array : kZoneArrays) {
            // Same rule as in Input Mixing: within this zone's record, the bytes of the spare
            // mixes take the OR of the zone columns.
            bool any = false;
            for (int j = 0; j < mixes; ++j) {
                bool value = any;
                if (j < zones) {
                    const int column = ZoneIsRHS(j) ? j - 1 : j;
                    value = grid->GetLeafState(array.mLeafBase + column, row);
                    any = any || value;
                }
                SetFlag(record, array.mByteBase + j, value);
            }
        }
        // On a unit type without AEC columns the zones keep the AEC flags already in the block,
        // because there is no checkbox to read.
        if (aec)
            for (const sAECArray& array : kAECArrays)
                for (int k = 0; k < kEchoCancellers; ++k)
                    SetFlag(record, array.mByteBase + k, grid->GetLeafState(array.mLeafBase + k, row));
    }
    for (int m = zones; m < mixes; ++m) {
        sMixSceneSafeRecallFilter& record = block.mMixFilters[m];
        for (const sItem& item : kZoneMixing)
            SetFlag(record, item.mByte, AnyZone(block, zones, item.mByte));
        for (const sArray& array : kZoneArrays) {
            // A spare mix has no row of its own, so a single value fills its whole array,
            // including the bytes of zones in use. That value is the OR over all crosspoints
            // between zones: one ticked box among 10 by 10 is enough to set the array in each
            // spare mix.
            bool any = false;
            for (int z = 0; z < zones && !any; ++z)
                for (int t = 0; t < zones && !any; ++t)
                    any = Flag(block.mMixFilters[z], array.mByteBase + t);
            for (int j = 0; j < mixes; ++j)
                SetFlag(record, array.mByteBase + j, any);
        }
        // This part also runs without AEC columns. The spare mixes then get clear flags, whereas
        // the zones above keep theirs.
        for (const sAECArray& array : kAECArrays)
            for (int k = 0; k < kEchoCancellers; ++k)
                SetFlag(record, array.mByteBase + k, aec && AnyZone(block, zones, array.mByteBase + k));
    }
}

// ---------------------------------------------------------------------------------------------
// Control Groups

cSafesFilterBackend* cSafesFilterScreens::CreateGroupSafesFilterBackend(const tBlock& block)
{
    tNodes columns;
    for (const sItem& item : kGroupItems)
        columns.append(Leaf(QString::fromLatin1(item.mLabel), item.mLeaf));
    tNodes blocks;
    // The groups have no stereo pairs and their number does not depend on the unit, so the row
    // index is the record index in both directions.
    for (int b = 0; b < tBlock::kNumberOfGroups / 8; ++b) {
        tNodes leaves;
        for (int g = 8 * b; g < 8 * b + 8; ++g)
            leaves.append(Leaf(Named("%1: %2", g + 1, GroupName(g)), g));
        AddGroup(blocks, Numbered("Ctrl Grps %1-%2", 8 * b + 1, 8 * b + 8), leaves);
    }
    cSafesFilterBackend* grid = MakeGrid(kScreens[4].mTitle, Root(QStringLiteral("All Items"), columns),
                                         Root(QStringLiteral("All Control Groups"), blocks));
    for (int g = 0; g < tBlock::kNumberOfGroups; ++g)
        for (const sItem& item : kGroupItems)
            grid->SetLeafState(item.mLeaf, g, Flag(block.mGroupFilters[g], item.mByte));
    grid->LeafInitCompleted();
    return grid;
}

void cSafesFilterScreens::ApplyGroupSafesFilterBackend(tBlock& block, cSafesFilterBackend* grid) const
{
    if (!grid)
        return;
    for (int g = 0; g < tBlock::kNumberOfGroups; ++g)
        for (const sItem& item : kGroupItems)
            SetFlag(block.mGroupFilters[g], item.mByte, grid->GetLeafState(item.mLeaf, g));
}

// ---------------------------------------------------------------------------------------------
// Preamps

cSafesFilterBackend* cSafesFilterScreens::CreateUnitMicPreSafesFilterBackend(const tBlock& block)
{
    // The section holds twelve flags, whatever the unit reports.
    const int preamps = std::max(0, std::min(mUnit.unitNumberOfMicPres(), int(tBlock::kNumberOfUnitMicPres)));
    tNodes rows;
    for (int i = 0; i < preamps; ++i)
        rows.append(Leaf(QStringLiteral("Preamp %1").arg(i + 1), i));
    // A lone leaf with index 0 stands in for the whole column axis, which is why the calls below
    // pass 0 as the column. Several later screens do the same with their row axis.
    cSafesFilterBackend* grid =
        MakeGrid(kScreens[5].mTitle, Leaf(QStringLiteral("Preamp"), 0), Root(QStringLiteral("All Unit Preamps"), rows));
    for (int i = 0; i < preamps; ++i)
        grid->SetLeafState(0, i, block.mUnitMicPreFilters[i].mPreamp);
    grid->LeafInitCompleted();
    return grid;
}

void cSafesFilterScreens::ApplyUnitMicPreSafesFilterBackend(tBlock& block, cSafesFilterBackend* grid) const
{
    if (!grid)
        return;
    // The same clamp as in the Create method, so that the rows read back are the rows that were
    // shown.
    const int preamps = std::max(0, std::min(mUnit.unitNumberOfMicPres(), int(tBlock::kNumberOfUnitMicPres)));
    // Byte 0 of the record is the flag that Create reads as mPreamp.
    for (int i = 0; i < preamps; ++i)
        SetFlag(block.mUnitMicPreFilters[i], 0, grid->GetLeafState(0, i));
}

cSafesFilterBackend* cSafesFilterScreens::CreateTetherIOSafesFilterBackend(const tBlock& block)
{
    cSafesFilterBackend* grid = MakeGrid(kScreens[6].mTitle, Leaf(QStringLiteral("Tether Preamp"), 0),
                                         PreampRows("All Tether", "Tether %1-%2"));
    for (int i = 0; i < tBlock::kNumberOfTetherPreamps; ++i)
        grid->SetLeafState(0, i, block.mTetherIOFilters[i].mPreamp);
    grid->LeafInitCompleted();
    return grid;
}

void cSafesFilterScreens::ApplyTetherIOSafesFilterBackend(tBlock& block, cSafesFilterBackend* grid) const
{
    if (!grid)
        return;
    // ApplyAllFilters gets here only while the unit has a tether link; without one the tether
    // flags in the block stay as they are.
    for (int i = 0; i < tBlock::kNumberOfTetherPreamps; ++i)
        SetFlag(block.mTetherIOFilters[i], 0, grid->GetLeafState(0, i));
}

cSafesFilterBackend* cSafesFilterScreens::CreatePortBIOSafesFilterBackend(const tBlock& block)
{
    cSafesFilterBackend* grid = MakeGrid(kScreens[7].mTitle, Leaf(QStringLiteral("I/O Port Preamp"), 0),
                                         PreampRows("All I/O Port", "I/O Port %1-%2"));
    for (int i = 0; i < tBlock::kNumberOfPortBPreamps; ++i)
        grid->SetLeafState(0, i, block.mPortBIOFilters[i].mPreamp);
    grid->LeafInitCompleted();
    return grid;
}

void cSafesFilterScreens::ApplyPortBIOSafesFilterBackend(tBlock& block, cSafesFilterBackend* grid) const
{
    if (!grid)
        return;
    for (int i = 0; i < tBlock::kNumberOfPortBPreamps; ++i)
        SetFlag(block.mPortBIOFilters[i], 0, grid->GetLeafState(0, i));
}

// ---------------------------------------------------------------------------------------------
// Controllers

cSafesFilterBackend* cSafesFilterScreens::CreateIPControllerSafesFilterBackend(const tBlock& block)
{
    const sIPCounts counts = IPCounts(UnitType());
    tNodes rows;
    AddIPModel(rows, "RQA", counts.mRQA, kRQALeafBase);
    AddIPModel(rows, "RQC", counts.mRQC, kRQCLeafBase);
    AddIPModel(rows, "RQD", counts.mRQD, kRQDLeafBase);
    cSafesFilterBackend* grid = MakeGrid(kScreens[8].mTitle, Leaf(QStringLiteral("Controller State"), 0),
                                         Root(QStringLiteral("All IP Controllers"), rows));
    const sIPControllersSceneSafeRecallFilter& flags = block.mIPControllersFilter;
    // Row and byte use separate bases for each model: RQD 2 (i = 1) is row 97 but byte 17.
    for (int i = 0; i < counts.mRQA; ++i)
        grid->SetLeafState(0, kRQALeafBase + i, Flag(flags, kRQAByteBase + i));
    for (int i = 0; i < counts.mRQC; ++i)
        grid->SetLeafState(0, kRQCLeafBase + i, Flag(flags, kRQCByteBase + i));
    for (int i = 0; i < counts.mRQD; ++i)
        grid->SetLeafState(0, kRQDLeafBase + i, Flag(flags, kRQDByteBase + i));
    grid->LeafInitCompleted();
    return grid;
}

void cSafesFilterScreens::ApplyIPControllerSafesFilterBackend(tBlock& block, cSafesFilterBackend* grid) const
{
    if (!grid)
        return;
    // The counts follow from the unit type, which ApplyAllFilters has already compared with the
    // type the grids were made for.
    const sIPCounts counts = IPCounts(UnitType());
    sIPControllersSceneSafeRecallFilter& flags = block.mIPControllersFilter;
    for (int i = 0; i < counts.mRQA; ++i)
        SetFlag(flags, kRQAByteBase + i, grid->GetLeafState(0, kRQALeafBase + i));
    for (int i = 0; i < counts.mRQC; ++i)
        SetFlag(flags, kRQCByteBase + i, grid->GetLeafState(0, kRQCLeafBase + i));
    for (int i = 0; i < counts.mRQD; ++i)
        SetFlag(flags, kRQDByteBase + i, grid->GetLeafState(0, kRQDLeafBase + i));
}

cSafesFilterBackend* cSafesFilterScreens::CreateGPIOControllerSafesFilterBackend(const tBlock& block)
{
    tNodes rows;
    for (int c = 0; c < tBlock::kNumberOfGPIOControllers; ++c)
        rows.append(Leaf(QStringLiteral("GPIO %1").arg(c + 1), c));
    tNodes inputs;
    tNodes outputs;
    // Leaves 0 to 7 are inputs and 8 to 15 outputs, the same numbering as the bytes of the record.
    // Loading and applying can therefore use one index for both: GPO 3 is leaf 10 and byte 10.
    for (int i = 0; i < 8; ++i) {
        inputs.append(Leaf(QStringLiteral("GPI %1").arg(i + 1), i));
        outputs.append(Leaf(QStringLiteral("GPO %1").arg(i + 1), 8 + i));
    }
    tNodes columns;
    AddGroup(columns, QStringLiteral("All GPI"), inputs);
    AddGroup(columns, QStringLiteral("All GPO"), outputs);
    cSafesFilterBackend* grid = MakeGrid(kScreens[9].mTitle, Root(QStringLiteral("All Items"), columns),
                                         Root(QStringLiteral("All GPIO"), rows));
    for (int c = 0; c < tBlock::kNumberOfGPIOControllers; ++c)
        for (int x = 0; x < sGPIOControllerSceneSafeRecallFilter::kNumberOfFlags; ++x)
            grid->SetLeafState(x, c, Flag(block.mGPIOControllerFilters[c], x));
    grid->LeafInitCompleted();
    return grid;
}

void cSafesFilterScreens::ApplyGPIOControllerSafesFilterBackend(tBlock& block, cSafesFilterBackend* grid) const
{
    if (!grid)
        return;
    for (int c = 0; c < tBlock::kNumberOfGPIOControllers; ++c)
        for (int x = 0; x < sGPIOControllerSceneSafeRecallFilter::kNumberOfFlags; ++x)
            SetFlag(block.mGPIOControllerFilters[c], x, grid->GetLeafState(x, c));
}

cSafesFilterBackend* cSafesFilterScreens::CreateInternalGPIOControllerSafesFilterBackend(const tBlock& block)
{
    tNodes inputs;
    tNodes outputs;
    // Two inputs take leaves 0 and 1, two outputs leaves 2 and 3. Together they map to bytes 8 to
    // 11 of mOtherFilter, so Unit GPO 1 is leaf 2 and byte 10.
    for (int i = 0; i < 2; ++i) {
        inputs.append(Leaf(QStringLiteral("Unit GPI %1").arg(i + 1), i));
        outputs.append(Leaf(QStringLiteral("Unit GPO %1").arg(i + 1), 2 + i));
    }
    tNodes columns;
    AddGroup(columns, QStringLiteral("All Unit GPI"), inputs);
    AddGroup(columns, QStringLiteral("All Unit GPO"), outputs);
    cSafesFilterBackend* grid = MakeGrid(kScreens[10].mTitle, Root(QStringLiteral("All Unit GPIO"), columns),
                                         Leaf(QStringLiteral("Unit GPIO"), 0));
    for (int x = 0; x < 4; ++x)
        grid->SetLeafState(x, 0, Flag(block.mOtherFilter, kUnitGPIOByteBase + x));
    grid->LeafInitCompleted();
    return grid;
}

void cSafesFilterScreens::ApplyInternalGPIOControllerSafesFilterBackend(tBlock& block, cSafesFilterBackend* grid) const
{
    if (!grid)
        return;
    for (int x = 0; x < 4; ++x)
        SetFlag(block.mOtherFilter, kUnitGPIOByteBase + x, grid->GetLeafState(x, 0));
}

// ---------------------------------------------------------------------------------------------
// Patchbay, level sensing, other settings, front panel

cSafesFilterBackend* cSafesFilterScreens::CreateChannelMapperSafesFilterBackend(const tBlock& block)
{
    tNodes columns;
    // The leaf numbers double as byte numbers of mChannelMapperFilter, so a new column needs its
    // flag at the matching place in that record.
    columns << Leaf(QStringLiteral("Input Patchbay"), 0) << Leaf(QStringLiteral("Insert Patchbay"), 1)
            << Leaf(QStringLiteral("Output Patchbay"), 2);
    cSafesFilterBackend* grid = MakeGrid(kScreens[11].mTitle, Root(QStringLiteral("All Items"), columns),
                                         Leaf(QStringLiteral("I/O Patchbay"), 0));
    for (int x = 0; x < sChannelMapperSceneSafeRecallFilter::kNumberOfFlags; ++x)
        grid->SetLeafState(x, 0, Flag(block.mChannelMapperFilter, x));
    grid->LeafInitCompleted();
    return grid;
}

void cSafesFilterScreens::ApplyChannelMapperSafesFilterBackend(tBlock& block, cSafesFilterBackend* grid) const
{
    if (!grid)
        return;
    for (int x = 0; x < sChannelMapperSceneSafeRecallFilter::kNumberOfFlags; ++x)
        SetFlag(block.mChannelMapperFilter, x, grid->GetLeafState(x, 0));
}

cSafesFilterBackend* cSafesFilterScreens::CreateLevelSensingSafesFilterBackend(const tBlock& block)
{
    tNodes columns;
    for (int i = 0; i < kLevelSensingSwitches; ++i)
        columns.append(Leaf(QStringLiteral("Switch %1").arg(i + 1), i));
    cSafesFilterBackend* grid = MakeGrid(kScreens[12].mTitle, Root(QStringLiteral("All Level Switches"), columns),
                                         Leaf(QStringLiteral("Setup"), 0));
    // Switch 4 (i = 3) is column 3 and byte 15 of mOtherFilter.
    for (int i = 0; i < kLevelSensingSwitches; ++i)
        grid->SetLeafState(i, 0, Flag(block.mOtherFilter, kLevelSensingByteBase + i));
    grid->LeafInitCompleted();
    return grid;
}

void cSafesFilterScreens::ApplyLevelSensingSafesFilterBackend(tBlock& block, cSafesFilterBackend* grid) const
{
    if (!grid)
        return;
    for (int i = 0; i < kLevelSensingSwitches; ++i)
        SetFlag(block.mOtherFilter, kLevelSensingByteBase + i, grid->GetLeafState(i, 0));
}

cSafesFilterBackend* cSafesFilterScreens::CreateOtherSafesFilterBackend(const tBlock& block)
{
    const int type = UnitType();
    tNodes columns;
    for (const sOtherItem& item : kOtherItems)
        if (!item.mFrontPanelOnly || HasFrontPanel(type))
            columns.append(Leaf(QString::fromLatin1(item.mLabel), item.mLeaf));
    // ApplyOtherSafesFilterBackend repeats this test. Both have to change together, since Apply
    // reads an AEC leaf only where a column was made for it.
    if (type != 3) {
        tNodes leaves;
        for (int k = 0; k < kEchoCancellers; ++k)
            leaves.append(Leaf(QStringLiteral("AEC %1").arg(k + 1), kOtherAECLeafBase + k));
        AddGroup(columns, QStringLiteral("All AEC"), leaves);
    }
    cSafesFilterBackend* grid =
        MakeGrid(kScreens[13].mTitle, Root(QStringLiteral("All Items"), columns), Leaf(QStringLiteral("Other"), 0));
    // States are set here even for columns that were left out above. Apply does not read those
    // back: it uses a fixed value for the brightness and skips the AEC flags for type 3.
    for (const sOtherItem& item : kOtherItems)
        grid->SetLeafState(item.mLeaf, 0, Flag(block.mOtherFilter, item.mByte));
    for (int k = 0; k < kEchoCancellers; ++k)
        grid->SetLeafState(kOtherAECLeafBase + k, 0, block.mExpanderControlFilter.mFlags[k]);
    grid->LeafInitCompleted();
    return grid;
}

void cSafesFilterScreens::ApplyOtherSafesFilterBackend(tBlock& block, cSafesFilterBackend* grid) const
{
    if (!grid)
        return;
    const int type = UnitType();
    for (const sOtherItem& item : kOtherItems) {
        // Without a front panel the brightness is kept out of every recall.
        const bool value = item.mFrontPanelOnly && !HasFrontPanel(type) ? true : grid->GetLeafState(item.mLeaf, 0);
        SetFlag(block.mOtherFilter, item.mByte, value);
    }
    // For type 3 the echo-canceller flags keep the values already in the block.
    if (type != 3)
        for (int k = 0; k < kEchoCancellers; ++k)
            SetFlag(block.mExpanderControlFilter, k, grid->GetLeafState(kOtherAECLeafBase + k, 0));
}

cSafesFilterBackend* cSafesFilterScreens::CreateFrontPanelSafesFilterBackend(const tBlock& block)
{
    const int buttons = std::max(0, std::min(mUnit.FrontPanelSwitchesAndLEDs(), kFrontPanelButtons));
    tNodes columns;
    for (int b = 0; b < buttons; ++b)
        columns.append(Leaf(QStringLiteral("Button %1").arg(b + 1), b));
    tNodes rows;
    rows << Leaf(QStringLiteral("Switch"), 0) << Leaf(QStringLiteral("LED"), 1);
    cSafesFilterBackend* grid = MakeGrid(kScreens[14].mTitle, Root(QStringLiteral("All"), columns),
                                         Root(QStringLiteral("Switches and LEDs"), rows));
    for (int b = 0; b < buttons; ++b) {
        // Row 0 is the switch and row 1 the LED of the same button. Button 3 (b = 2) uses byte 24
        // for its switch and byte 32 for its LED.
        grid->SetLeafState(b, 0, Flag(block.mOtherFilter, kFrontPanelSwitchByteBase + b));
        grid->SetLeafState(b, 1, Flag(block.mOtherFilter, kFrontPanelLEDByteBase + b));
    }
    grid->LeafInitCompleted();
    return grid;
}

void cSafesFilterScreens::ApplyFrontPanelSafesFilterBackend(tBlock& block, cSafesFilterBackend* grid) const
{
    if (!grid)
        return;
    // Buttons past the reported count have no column, and their switch and LED bytes are left
    // unchanged.
    const int buttons = std::max(0, std::min(mUnit.FrontPanelSwitchesAndLEDs(), kFrontPanelButtons));
    for (int b = 0; b < buttons; ++b) {
        SetFlag(block.mOtherFilter, kFrontPanelSwitchByteBase + b, grid->GetLeafState(b, 0));
        SetFlag(block.mOtherFilter, kFrontPanelLEDByteBase + b, grid->GetLeafState(b, 1));
    }
}

// ---------------------------------------------------------------------------------------------
// All screens

bool cSafesFilterScreens::HasTetherScreen() const
{
    // The tether link is not part of sUnitState. ApplyAllFilters notices that it came or went
    // because ExpectedTitles then returns a different list.
    return mUnit.HasTetherLink();
}

bool cSafesFilterScreens::HasFrontPanelScreen() const
{
    return HasFrontPanel(UnitType());
}

// Applies the same condition in the same order as CreateAll, so the two lists match one to one as
// long as the unit has not changed in between.
QList<QString> cSafesFilterScreens::ExpectedTitles() const
{
    QList<QString> titles;
    for (const sScreen& screen : kScreens)
        if (!screen.mShown || (this->*screen.mShown)())
            titles.append(QString::fromLatin1(screen.mTitle));
    return titles;
}

QList<cSafesFilterBackend*> cSafesFilterScreens::CreateAll(const tBlock& block)
{
    QList<cSafesFilterBackend*> grids;
    for (const sScreen& screen : kScreens)
        if (!screen.mShown || (this->*screen.mShown)())
            grids.append((this->*screen.mCreate)(block));
    return grids;
}

// The condition for showing a screen is not consulted, so a screen can be made by its title even
// where CreateAll would leave it out. The title has to match exactly; an unknown one is traced and
// gives nullptr.
cSafesFilterBackend* cSafesFilterScreens::CreateScreen(const QString& title, const tBlock& block)
{
    for (const sScreen& screen : kScreens)
        if (title == QLatin1String(screen.mTitle))
            return (this->*screen.mCreate)(block);
    DEBUG_ERR_TRACE("No recall-scope screen \"%s\"", qPrintable(title));
    return nullptr;
}

// All checks come before the first write, so a result of false means the block has not been
// touched. After a success, screens not shown on this unit still have their old flags in the
// block.
bool cSafesFilterScreens::ApplyAllFilters(tBlock& block, const cCombinedSafesFiltersBackend* combined) const
{
    if (!combined || !mBuilt) {
        DEBUG_ERR_TRACE("Recall scope not applied: there are no screens");
        return false;
    }
    // Leaf pairs outside the screens read as clear flags: a recall would then change items the
    // user never saw. The screens must show the unit as it is now.
    if (CurrentState() != mBuiltState) {
        DEBUG_ERR_TRACE("Recall scope not applied: the inputs, zones, stereo pairs or unit type changed since "
                        "the screens were made");
        return false;
    }
    const QList<cSafesFilterBackend*> grids = combined->Grids();
    const QList<QString> titles = ExpectedTitles();
    // The size comparison also protects the loop: with lists of different length expected is false
    // from the start, and titles[n] is never read past its end.
    bool expected = grids.size() == titles.size();
    for (int n = 0; expected && n < grids.size(); ++n)
        expected = grids[n]->label() == titles[n];
    if (!expected) {
        DEBUG_ERR_TRACE("Recall scope not applied: %d screens are not the %d expected", int(grids.size()),
                        int(titles.size()));
        return false;
    }
    // next moves on only when a table row matches the grid waiting at that position, so rows of
    // hidden screens are passed over. Without a tether link, for example, grids[6] is I/O Port
    // Preamps and waits until the loop reaches table row 7. The title check above ensures that
    // each grid finds its row in this single pass.
    int next = 0;
    for (const sScreen& screen : kScreens)
        if (next < grids.size() && grids[next]->label() == QLatin1String(screen.mTitle))
            (this->*screen.mApply)(block, grids[next++]);
    return true;
}
