/*
 * Decides which of the unit's named objects belong to a scene, and moves scene content between
 * storage, the working copy mScene and the undo, update and upload copies. Messages enter at
 * EntrypointMessage, which handles the unit's own methods and passes the others to cSceneManager.
 * For a store, AddAllObjectsToSceneQueue queues names built from the tables below for the present
 * mixer configuration. mScene belongs to the number in mSceneSceneNumber, and mSceneModified marks
 * content not yet saved. Methods that write a scene straight to storage therefore bring mScene
 * into line when it holds the same number. Two settings, the power-up scene and the
 * embedded-recall option, live in a non-volatile record instead.
 */
#include "UnitFirmware/Core/Scenes/UnitSceneManager.h"

#include "AES-Standards/Convert.h"
#include "Common/MixerConfiguration/MixerConfigurationBase.h"
#include "UnitFirmware/Core/Hardware/ExpansionModuleType.h"
#include "UnitFirmware/Core/PortBPlus/OptionCardDriverBase.h"
#include "UnitFirmware/Core/Scenes/SceneRootInterface.h"
#include "UnitFirmware/Core/Scenes/SceneStorageManagerBase.h"
#include "VNNet/Core/DebugTrace.h"
#include "VNNet/Core/SyscallInterface.h"
#include "VNNet/Core/SyscallSend.h"
#include "VNNet/Core/SystemBuilder.h"

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

// ---- The objects of a scene ----

/// One row of the tables of a scene's objects: a name format that takes 1 to count with "%02d"
/// (a plain name when count is 1), the two update flags its entries carry, and whether its
/// objects are built yet.
struct sSceneMemberRow
{
    // Formatted with exactly one argument, a number or a mix name depending on the visiting
    // function. The format is chosen at run time, so a row placed in the wrong table is not caught
    // by the compiler.
    const char* mFormat;
    // 0 means that the caller of VisitNumbered supplies the count. VisitOne does not read it.
    UWORD mCount;
    bool mRelative;
    bool mAbsolute;
    bool mBuilt;
};

// A row whose unit objects are not built yet stays in its table but is not queued: every store
// would otherwise look each of them up and report it missing. The flag is a fixed part of the
// row rather than a look in the registry at store time, so that the objects of a scene stay a
// property of the unit and an object that should exist and failed to build is still reported;
// the change that builds a row's objects sets its flag.
constexpr bool kBuilt = true;
constexpr bool kNotBuiltYet = false;

// The count stays 0 because the number of analogue inputs is known only from the constructor. A
// unit with none visits nothing, since both counts are then 0.
constexpr sSceneMemberRow kAnalogueInputRow{"Unit Analogue Input, Number %02d", 0, false, false, kBuilt};

// The objects of a mix channel, "%s" its name ("Zone 01", "XOver Zone 01 Way 01 - 02").
constexpr sSceneMemberRow kMixChannelRows[] = {
    {"Mix Delay, %s", 1, false, false, kBuilt},  {"Parametric EQ, %s", 1, false, false, kBuilt},
    {"GEQ, %s", 1, false, false, kBuilt},        {"GEQ-PEQ, %s", 1, false, false, kBuilt},
    {"Compressor, %s", 1, false, false, kBuilt}, {"Compressor side chain, %s", 1, false, false, kBuilt},
    {"Insert, %s", 1, false, false, kBuilt},     {"Limiter, %s", 1, false, false, kBuilt},
};

// After a zone's mix channel, by zone number.
constexpr sSceneMemberRow kZoneRows[] = {
    {"Source Select Controller %02d", 1, false, false, kBuilt},
    {"XOver Levels %02d", 1, false, false, kBuilt},
};

// The objects of input channel c.
constexpr sSceneMemberRow kInputChannelRows[] = {
    {"Delay, Input Channel %02d", 1, false, false, kBuilt},
    {"Stereo Image Input Channel %02d", 1, false, false, kBuilt},
    {"Digital Attenuator Input Channel %02d", 1, false, false, kBuilt},
    {"Direct Output, Input Channel %02d", 1, false, false, kBuilt},
    {"Gate Input Channel %02d", 1, false, false, kBuilt},
    {"Gate side chain, Input Channel %02d", 1, false, false, kBuilt},
    {"SCF Gate, Input Channel %02d", 1, false, false, kBuilt},
    {"Insert 1, Input Channel %02d", 1, false, false, kBuilt},
    {"Insert 2, Input Channel %02d", 1, false, false, kBuilt},
    {"Parametric EQ, Input Channel %02d", 1, false, false, kBuilt},
    {"Compressor Input Channel %02d", 1, false, false, kBuilt},
    {"Compressor side chain, Input Channel %02d", 1, false, false, kBuilt},
};

// "%02d" sets a minimum width, so input 7 is named with "07" and input 128 with "128".
constexpr sSceneMemberRow kOrvelOnlyRows[] = {
    {"Unit Tether Analogue Input, Number %02d", 128, true, false, kBuilt},
    {"Unit Tether Digital Input, Number %02d", 64, false, false, kBuilt},
    {"Unit Tether Digital Output, Number %02d", 64, false, false, kBuilt},
};

constexpr sSceneMemberRow kFrontPanelRows[] = {
    {"Unit Front Panel", 1, false, false, kBuilt},
    {"Unit Front Panel Brightness", 1, false, false, kBuilt},
};

// Plain names also pass through snprintf with a number. The format has no conversion, so the extra
// argument is ignored.
constexpr sSceneMemberRow kSystemRows[] = {
    {"Channel Mapper", 1, false, true, kBuilt},
    {"Output Socket Polarity", 1, false, false, kBuilt},
    {"Port B Analogue Input, Number %02d", 128, false, false, kBuilt},
    {"Port B Digital Input, Number %02d", 64, false, false, kBuilt},
    {"Port B Digital Output, Number %02d", 64, false, false, kBuilt},
    {"Ambient Noise Compensator %02d", 64, false, false, kBuilt},
    {"Mixer", 1, false, true, kBuilt},
    {"Mix Mixer", 1, false, true, kBuilt},
    {"Expander Return Mixer", 1, false, true, kBuilt},
    {"Input Channel Name Colour Manager", 1, false, true, kBuilt},
    {"Zone Channel Name Colour Manager", 1, false, true, kBuilt},
    {"Group Channel Name Colour Manager", 1, false, true, kBuilt},
    {"RQC Manager %02d", 16, false, false, kBuilt},
    {"RQD Manager %02d", 16, false, false, kBuilt},
    {"RQA Manager %02d", 64, false, false, kBuilt},
    {"RQB Manager %02d", 16, false, false, kBuilt},
    {"IPGPIO Manager %02d", 8, false, true, kBuilt},
    {"GPIO Manager", 1, false, true, kBuilt},
    {"Automatic Mic Mixer", 1, false, false, kBuilt},
    {"Multi Priority Ducker", 1, false, true, kBuilt},
    {"level Sensing Soft Switch Manager", 1, false, true, kBuilt},
    {"Room Dividers", 1, false, false, kBuilt},
};

// The number is not padded here: the first name is "AEC Channel 1", not "AEC Channel 01".
constexpr sSceneMemberRow kAECRow{"AEC Channel %d", 12, false, false, kBuilt};

// Stored only into the live-settings scene.
constexpr sSceneMemberRow kShowRows[] = {
    {"Audio Clock Source", 1, false, false, kBuilt},
    {"Metering Repeater", 1, false, false, kBuilt},
    {"Scheduled Events Manager", 1, false, false, kBuilt},
    {"Signal Generator %02d", 8, false, false, kBuilt},
    {"Chromatic Meter", 1, false, false, kBuilt},
    {"Delay Settings", 1, false, false, kBuilt},
    {"IP Controller Holder", 1, false, false, kBuilt},
    {"Playback Manager", 1, false, false, kBuilt},
    {"Global Direct Outputs", 1, false, false, kBuilt},
    {"Unit Scene Manager", 1, false, false, kBuilt},
    {"Room Combiner", 1, false, false, kBuilt},
    {"Email Notification Manager", 1, false, false, kBuilt},
};

// These checks count rows, not objects: the 128 Port B analogue inputs are one row. Adding a row
// means changing the matching constant in the class.
static_assert(sizeof kSystemRows / sizeof kSystemRows[0] == cUnitSceneManager::kSystemObjectCount, "system table");
static_assert(sizeof kOrvelOnlyRows / sizeof kOrvelOnlyRows[0] == cUnitSceneManager::kOrvelOnlyObjectCount,
              "64-channel table");
static_assert(sizeof kShowRows / sizeof kShowRows[0] == cUnitSceneManager::kShowObjectCount, "show table");

using tVisit = std::function<void(const char*, bool, bool)>;

/// Visits the row's objects, numbered 1 to count (count given when the row's own is 0).
void VisitNumbered(const sSceneMemberRow& row, bool all, const tVisit& visit, int count = 0)
{
    // With all set, rows whose objects are not built yet are visited too, which gives the full
    // membership; a store passes false.
    if (!row.mBuilt && !all)
        return;
    // A count from the caller takes precedence over the row's own.
    const int last = count ? count : row.mCount;
    // One buffer serves every turn of the loop, so a visitor that keeps a name must copy it before
    // returning.
    char name[cSceneManager::kObjectNameSize];
    for (int n = 1; n <= last; ++n) {
        std::snprintf(name, sizeof name, row.mFormat, n);
        visit(name, row.mRelative, row.mAbsolute);
    }
}

/// Visits the row's one object for a mix channel named mix, or numbered number.
template <typename tArgument>
void VisitOne(const sSceneMemberRow& row, bool all, const tVisit& visit, tArgument argument)
{
    if (!row.mBuilt && !all)
        return;
    char name[cSceneManager::kObjectNameSize];
    // The argument keeps its own type, const char* for a "%s" row and int for a "%02d" row. A name
    // longer than the buffer is cut short but still terminated.
    std::snprintf(name, sizeof name, row.mFormat, argument);
    visit(name, row.mRelative, row.mAbsolute);
}

// Fills the mix name into each mix channel row: "Zone 01" gives "Mix Delay, Zone 01" first and
// "Limiter, Zone 01" last.
void VisitMixChannel(const char* mix, bool all, const tVisit& visit)
{
    for (const sSceneMemberRow& row : kMixChannelRows)
        VisitOne(row, all, visit, mix);
}

} // namespace

// ---- Construction ----

cUnitSceneManager::cUnitSceneManager(const char* name, cSceneRootInterface* box, cSceneStorageManagerBase* storage,
                                     cNonVolatileStorageManager& nonVolatileStorage,
                                     cMixerConfigurationBase& mixerConfiguration, UBYTE inputs, UBYTE,
                                     nVDXUnitType::eVDXUnitType unitType, UBYTE unitAnalogueInputs, bool rescan)
    : cSceneManager(name, storage, kHandleCacheSize)
    , mBox(box)
    , mMixerConfiguration(mixerConfiguration)
    , mNumberOfInputs(inputs)
    , mUnitType(unitType)
    , mNumberOfUnitAnalogueInputs(unitAnalogueInputs)
    , mRecord(nonVolatileStorage, kStartSentinel, kEndSentinel)
{
    // The cells in their stored order: start sentinel, power-up scene, option, end sentinel.
    mPowerUpSceneCell = mRecord.Allocate<UWORD>();
    // The order of the Allocate calls fixes the stored layout, so a cell added between these two
    // would move the option away from where existing records hold it.
    mTrackEmbeddedRecallsCell = mRecord.Allocate<UBYTE>();
    // When the record does not close as valid, both cells take defaults: no power-up scene, and
    // the option on. The sentinels are written last, so the record is marked only once its values
    // are in place.
    if (!mRecord.Close()) {
        mPowerUpSceneCell.Set(NO_SCENE);
        mTrackEmbeddedRecallsCell.Set(1);
        mRecord.WriteSentinels();
    }
    // The rescan saves through mStorage without a null check, so storage must be given when rescan
    // is true.
    if (rescan)
        RescanAllScenes();
}

cUnitSceneManager::~cUnitSceneManager()
{
    // Done here rather than left to the base destructor, because this class's members and
    // overrides still exist at this point.
    Unregister();
}

// Uses mScene as its workspace, so afterwards mScene holds the last user scene and not the one
// held before.
void cUnitSceneManager::RescanAllScenes()
{
    for (UWORD n = 0; n < NUMBER_OF_USER_SCENES; ++n) {
        UpdatemScene(n);
        // The result is not used: the scene is saved and announced whether or not the rescan
        // changed it.
        mScene.Rescan(mMixerConfiguration);
        mStorage->SaveScene(n, mScene);
        InformOthersSceneNumber(PARAM_SCENE_HEADER_CHANGED, n);
    }
}

// Returns false, with nothing changed, when no power-up scene is set.
bool cUnitSceneManager::RecallPowerupScene()
{
    const UWORD scene = mPowerUpSceneCell.Get();
    if (scene == NO_SCENE)
        return false;
    // The undo store is asked for before the recall, so that it is aimed at settings the recall
    // has not yet replaced. A busy engine skips it, but the recall is still requested.
    if (mState == IDLE_STATE)
        AddAllObjectsToScene(UNDO_SCENE);
    mLastRecalledScene = scene;
    InformOthersSceneNumber(PARAM_LAST_RECALLED_SCENE, scene);
    SceneRecall(scene);
    return true;
}

std::string cUnitSceneManager::GetSceneName(UWORD sceneNumber)
{
    // Must outlive the use of HeaderOf's result, which may refer to it. The name is copied into
    // the returned string before scratch goes.
    cSceneHeader scratch;
    return HeaderOf(sceneNumber, scratch).mName;
}

void cUnitSceneManager::NewMixerConfiguration(bool)
{
    // The lists of queued members need no clearing here, because QueuedMembers compares the
    // configuration itself on its next call.
    ClearObjectCache(0xFFFF);
}

// ---- Messages ----

void cUnitSceneManager::EntrypointMessage(cVNNetMessage& message)
{
    switch (message.GetMethod()) {
    case M_ALL_SET_CURRENT_STORE: SetStatus(message); return;
    case M_ALL_GET_CURRENT_STORE: SendStatus(message); return;
    case CMD_SCENE_GET_RECALL_FILTERS:
        if (HasPayload(message, 2))
            SendRecallFilters(message.GetConnectionId(), message.GetSource(), M_REPLY_OK,
                              message.GetDataBufferUWORD(0));
        return;
    case CMD_SCENE_SET_RECALL_FILTERS: HandleSetRecallFilters(message); return;
    case CMD_PRE_RECALL_SELF_MESSAGE: HandlePreRecallSelfMessage(message); return;
    case PARAM_POWER_UP_SCENE:
        if (HasPayload(message, 2)) {
            // The cell is written before the others are told, so an object that asks back at once
            // reads the new value.
            mPowerUpSceneCell.Set(message.GetDataBufferUWORD(0));
            InformOtherObjects(message);
        }
        return;
    case PARAM_EMBEDDED_RECALLS_SET_LAST:
        if (HasPayload(message, 1)) {
            // Stored as exactly 0 or 1, so a payload byte of 5 is kept as 1 and the comparison in
            // SetStatus works on one form.
            mTrackEmbeddedRecallsCell.Set(message.GetDataBufferUBYTE(0) != 0 ? 1 : 0);
            InformOtherObjects(message);
        }
        return;
    default: cSceneManager::EntrypointMessage(message); return;
    }
}

void cUnitSceneManager::UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod, UWORD sourceMethod)
{
    // Prepares mReplyMessage, to which the cases below add one value before the common send. The
    // default case leaves before that send and hands the request to the base class.
    AddressReply(connectionId, handle, destinationMethod);
    switch (sourceMethod) {
    case PARAM_POWER_UP_SCENE: mReplyMessage.AppendDataBufferUWORD(mPowerUpSceneCell.Get()); break;
    case PARAM_EMBEDDED_RECALLS_SET_LAST: mReplyMessage.AppendDataBufferUBYTE(mTrackEmbeddedRecallsCell.Get()); break;
    default: cSceneManager::UpdateNewObject(connectionId, handle, destinationMethod, sourceMethod); return;
    }
    SyscallSendMessage(mReplyMessage);
}

// The four payload bytes are the version at 0, the power-up scene at 1 and 2, and the option at 3.
// SetStatus reads a version 2 status at the same offsets, so the two must change together.
void cUnitSceneManager::SendStatus(const cVNNetMessage& request)
{
    cVNNetMessage& reply = ReplyTo(request, M_REPLY_OK);
    reply.AppendDataBufferUBYTE(kStatusVersion);
    reply.AppendDataBufferUWORD(mPowerUpSceneCell.Get());
    reply.AppendDataBufferUBYTE(mTrackEmbeddedRecallsCell.Get());
    SyscallSendMessage(reply);
}

// Applies a status in the layout SendStatus writes. The length is checked twice: one byte to read
// the version, then the full length that version needs. A status that fails either check changes
// nothing.
void cUnitSceneManager::SetStatus(const cVNNetMessage& status)
{
    if (!HasPayload(status, 1))
        return;
    const UBYTE version = status.GetDataBufferUBYTE(0);
    if (version != 1 && version != 2) {
        DEBUG_ERR_TRACE("Version number mismatch, Version  = %d", version);
        return;
    }
    // Version 1 ends after the power-up scene, at 3 bytes; version 2 adds the option byte, making
    // 4.
    if (!HasPayload(status, version == 2 ? 4 : 3))
        return;
    const UWORD powerUp = status.GetDataBufferUWORD(1);
    // A cell is written and announced only when its value differs, so repeating the same status
    // causes no storage write and no messages.
    if (powerUp != mPowerUpSceneCell.Get()) {
        mPowerUpSceneCell.Set(powerUp);
        InformValue(PARAM_POWER_UP_SCENE, powerUp, false);
    }
    // A version 1 status has no option byte and counts as 0, so it turns the option off if it was
    // on.
    const UBYTE option = version == 2 && status.GetDataBufferUBYTE(3) != 0 ? 1 : 0;
    if (option != mTrackEmbeddedRecallsCell.Get()) {
        mTrackEmbeddedRecallsCell.Set(option);
        InformValue(PARAM_EMBEDDED_RECALLS_SET_LAST, option, true);
    }
}

void cUnitSceneManager::HandleSetRecallFilters(cVNNetMessage& request)
{
    // A block cut short is refused before anything changes.
    if (!HasPayload(request, UWORD(2 + cUnitSceneSafesOrRecallFilter::GetMessageLength())))
        return;
    // The scene number takes bytes 0 and 1, which is why the filter block is read from position 2
    // and the length check adds 2.
    const UWORD sceneNumber = request.GetDataBufferUWORD(0);
    auto scene = std::make_unique<cUnitScene>();
    LoadScene(sceneNumber, *scene);
    int position = 2;
    scene->mSafesOrRecallFilter.GetSceneSafesOrRecallFilterFromVNNetMessage(request, position);
    // Both header flags are derived from the filters and the present mixer configuration, so they
    // are worked out again whenever the filters are replaced.
    const bool any = scene->mSafesOrRecallFilter.AreAnyFiltersSet(mMixerConfiguration);
    const bool all = scene->mSafesOrRecallFilter.AreAllFiltersSet(mMixerConfiguration);
    cSceneHeader& header = scene->mHeader;
    // Compared before the header is overwritten below; afterwards the old flags would be gone and
    // no change could be seen.
    const bool changed = any != header.mAnyFiltersSet || all != header.mAllFiltersSet;
    header.mAnyFiltersSet = any;
    header.mAllFiltersSet = all;
    if (changed)
        InformOthersSceneHeaderChanged(sceneNumber);
    // Only the filters and their two flags go into mScene. Copying the whole loaded scene would
    // discard edits in mScene that have not been saved.
    if (sceneNumber == mSceneSceneNumber) {
        mScene.mSafesOrRecallFilter = scene->mSafesOrRecallFilter;
        mScene.mHeader.mAnyFiltersSet = any;
        mScene.mHeader.mAllFiltersSet = all;
    }
    mStorage->SaveScene(sceneNumber, *scene);
}

void cUnitSceneManager::SendRecallFilters(UWORD connectionId, UWORD handle, UWORD method, UWORD sceneNumber)
{
    if (!AddressReply(connectionId, handle, method))
        return;
    auto scene = std::make_unique<cUnitScene>();
    LoadScene(sceneNumber, *scene);
    SendFilterBlock(scene->mSafesOrRecallFilter);
}

// Sends to whatever address mReplyMessage already carries, so the caller must have addressed it
// first. SendRecallFilters does so with AddressReply, while SendScene relies on the header it has
// just sent.
void cUnitSceneManager::SendFilterBlock(const cUnitSceneSafesOrRecallFilter& filter)
{
    // The length is set for the whole block before it is filled from position 0, replacing
    // whatever length the previous reply left.
    mReplyMessage.SetLength(cUnitSceneSafesOrRecallFilter::GetMessageLength());
    int position = 0;
    filter.AddSceneSafesOrRecallFilterToVNNetMessage(mReplyMessage, position);
    SyscallSendMessage(mReplyMessage);
}

// ---- The wait before a recall ----

void cUnitSceneManager::ContinuePreRecallWork()
{
    // Waits by posting a message to this object on connection 0 instead of blocking, so the thread
    // can handle other messages between checks.
    mMessage.SetLength(0);
    mMessage.SetConnectionId(0);
    mMessage.SetDestination(mHandle);
    mMessage.SetSource(mHandle);
    mMessage.SetMethod(CMD_PRE_RECALL_SELF_MESSAGE);
    SyscallSendMessage(mMessage);
}

void cUnitSceneManager::HandlePreRecallSelfMessage(const cVNNetMessage& message)
{
    // Only the engine's own wait moves a recall on; from a peer it would cut a running one short.
    if (message.GetConnectionId() != 0 || message.GetSource() != mHandle) {
        DEBUG_ERR_TRACE("PreRecallSelfMessage from handle %d on connection %d ignored", message.GetSource(),
                        message.GetConnectionId());
        return;
    }
    // Without a system builder there is nothing to wait for and the recall goes on. While the
    // builder is busy, the self message is posted again and this test is repeated when it arrives.
    if (gSystemBuilder && gSystemBuilder->IsBusy()) {
        ContinuePreRecallWork();
        return;
    }
    // Position and pending flag are set before the event, because ProcessEvent may start the
    // recall at once and must find it at position 0.
    mRecallPosition = 0;
    mPreRecallPending = false;
    ProcessEvent(NEXT_EVENT, nullptr);
}

// ---- The objects of a scene ----

void cUnitSceneManager::ForEachSceneMember(UWORD sceneNumber, bool all, const tVisit& visit) const
{
    // 1.
    VisitNumbered(kAnalogueInputRow, all, visit, mNumberOfUnitAnalogueInputs);
    // 2.
    const int zones = mMixerConfiguration.GetNumberOfZones();
    // Holds only the mix part of a name. VisitMixChannel then formats it into each row's full
    // name.
    char mix[cSceneManager::kObjectNameSize];
    for (int z = 1; z <= zones; ++z) {
        std::snprintf(mix, sizeof mix, "Zone %02d", z);
        VisitMixChannel(mix, all, visit);
        for (const sSceneMemberRow& row : kZoneRows)
            VisitOne(row, all, visit, z);
    }
    // A second loop, so that all zones come before all crossover ways. With two zones of which the
    // second has three ways, the order is "Zone 01", "Zone 02", then "XOver Zone 02 Way 01 - 03"
    // and onwards.
    for (int z = 1; z <= zones; ++z) {
        // Zones are numbered from 1 in names but from 0 in the configuration, hence z - 1. A zone
        // with 0 ways adds nothing.
        const int ways = mMixerConfiguration.GetXOverWays(z - 1);
        for (int way = 1; way <= ways; ++way) {
            std::snprintf(mix, sizeof mix, "XOver Zone %02d Way %02d - %02d", z, way, ways);
            VisitMixChannel(mix, all, visit);
        }
    }
    // 3.
    for (int c = 1; c <= mNumberOfInputs; ++c)
        for (const sSceneMemberRow& row : kInputChannelRows)
            VisitOne(row, all, visit, c);
    // 4. The fitted card's object, when its driver has one.
    if (const cOptionCardDriverBase* card = mBox ? mBox->PortBCardDriver() : nullptr)
        if (const cNetObject* object = card->GetNetObject())
            if (object->GetName())
                visit(object->GetName(), false, false);
    // 5.
    if (mUnitType == nVDXUnitType::VDX_L_ORVEL) {
        for (const sSceneMemberRow& row : kOrvelOnlyRows)
            VisitNumbered(row, all, visit);
    } else {
        for (const sSceneMemberRow& row : kFrontPanelRows)
            VisitNumbered(row, all, visit);
    }
    // 6.
    for (const sSceneMemberRow& row : kSystemRows)
        VisitNumbered(row, all, visit);
    // 7.
    if (mBox && mBox->ExpansionModuleType() == EXPANSION_MODULE_AEC)
        VisitNumbered(kAECRow, all, visit);
    // 8.
    if (sceneNumber == CURRENT_SETTINGS_SCENE)
        for (const sSceneMemberRow& row : kShowRows)
            VisitNumbered(row, all, visit);
}

// Caches the names, so that a store does not format them all again while the mixer configuration
// stays the same. The reference returned is to a cached list, which a later call may clear and
// refill, so it must not be kept across a configuration change.
const std::vector<cSceneManager::sSceneObjectInfo>& cUnitSceneManager::QueuedMembers(bool liveSettings)
{
    // The key is the zone count followed by the crossover ways of each mix: two zones and two
    // mixes with 0 and 3 ways give 2, 0, 3. It has at least one element, so it differs from a key
    // that is still empty.
    std::vector<UBYTE> configuration(1, mMixerConfiguration.GetNumberOfZones());
    for (int zone = 0; zone < mMixerConfiguration.GetNumberOfMixes(); ++zone)
        configuration.push_back(mMixerConfiguration.GetXOverWays(zone));
    if (configuration != mQueuedMembersConfiguration) {
        mQueuedMembersConfiguration = configuration;
        // Both lists depend on the same key and are rebuilt together. Scene 0 stands for any scene
        // other than the live settings, which alone adds the show rows.
        for (int live = 0; live < 2; ++live) {
            mQueuedMembers[live].clear();
            ForEachSceneMember(live ? CURRENT_SETTINGS_SCENE : 0, false,
                               [this, live](const char* name, bool relative, bool absolute) {
                                   sSceneObjectInfo member;
                                   member.SetObjectName(name);
                                   member.mRelativeUpdate = relative;
                                   member.mAbsoluteUpdate = absolute;
                                   mQueuedMembers[live].push_back(member);
                               });
        }
    }
    return mQueuedMembers[liveSettings ? 1 : 0];
}

// The entry serves as a template: its scene number and other fields go into every queued object,
// while the name and the two update flags come from the cached member.
void cUnitSceneManager::AddAllObjectsToSceneQueue(const sSceneObjectInfo& entry)
{
    for (const sSceneObjectInfo& queued : QueuedMembers(entry.mSceneNumber == CURRENT_SETTINGS_SCENE)) {
        sSceneObjectInfo member = entry;
        std::memcpy(member.mObjectName, queued.mObjectName, sizeof member.mObjectName);
        member.mRelativeUpdate = queued.mRelativeUpdate;
        member.mAbsoluteUpdate = queued.mAbsoluteUpdate;
        AddObjectToScene(member);
    }
}

// ---- The current scene ----

void cUnitSceneManager::SetRecallFilters()
{
    // Hands over a reference into mScene, not a copy. Objects that keep it see the filters change
    // when mScene is next assigned or reset.
    if (mBox)
        mBox->SetRecallFilters(mScene.mSafesOrRecallFilter);
}

void cUnitSceneManager::LoadScene(UWORD sceneNumber, cUnitScene& scene)
{
    // Reset first: a file that cannot be read must not leave another scene's content in place.
    scene.Reset();
    // The result is not passed on; after a failed read the caller works with the reset scene.
    mStorage->LoadScene(sceneNumber, scene);
}

// Makes mScene hold the given scene. The outgoing scene is saved first if it was modified, except
// for the live settings.
void cUnitSceneManager::UpdatemScene(UWORD sceneNumber)
{
    // When the number already matches, unsaved edits stay in place. Forcing a fresh load needs
    // mSceneSceneNumber set to another value first.
    if (sceneNumber == mSceneSceneNumber)
        return;
    if (mSceneSceneNumber != CURRENT_SETTINGS_SCENE && mSceneModified)
        mStorage->SaveScene(mSceneSceneNumber, mScene);
    mSceneSceneNumber = sceneNumber;
    // The update base and the undo scene come from copies in memory, and the live settings start
    // empty to be filled by a store; other numbers are read from storage.
    switch (sceneNumber) {
    case UPDATE_BASE_SCENE: mScene = mUpdateScene; break;
    case UNDO_SCENE: mScene = mUndoScene; break;
    case CURRENT_SETTINGS_SCENE: mScene.Reset(); break;
    default: LoadScene(sceneNumber, mScene); break;
    }
    mSceneModified = false;
}

// Leaves mSceneModified as it is, so a caller that relies on the saved state clears the flag
// itself, as SceneDownload does.
bool cUnitSceneManager::SavemScene()
{
    return mStorage->SaveScene(mSceneSceneNumber, mScene);
}

void cUnitSceneManager::ResetmScene()
{
    // Empties the content only; the scene number and the modified flag are kept.
    mScene.Reset();
}

void cUnitSceneManager::CopymSceneToUndoScene()
{
    // UpdatemScene copies this back into mScene when the undo scene is asked for.
    mUndoScene = mScene;
}

void cUnitSceneManager::CopymSceneToUpdateScene()
{
    mUpdateScene = mScene;
}

void cUnitSceneManager::StoreUpdateSceneBase()
{
    // Cleared first, so that a scope handled by neither branch, or a last recall outside the user
    // scenes, leaves an empty base rather than an old one.
    mUpdateScene.Reset();
    if (mUpdateScope == MANUAL_UPDATE_SCOPE) {
        if (mLastRecalledScene < NUMBER_OF_USER_SCENES)
            LoadScene(mLastRecalledScene, mUpdateScene);
    } else if (mUpdateScope == AUTO_UPDATE_SCOPE) {
        // Copied into mUpdateScene when the store ends.
        AddAllObjectsToScene(UPDATE_BASE_SCENE);
    }
}

void cUnitSceneManager::SavemUploadScene(UWORD sceneNumber)
{
    // A true result means the header has changed, so the others are told; the scene is saved
    // either way.
    if (mUploadScene.Rescan(mMixerConfiguration))
        InformOthersSceneHeaderChanged(sceneNumber);
    mStorage->SaveScene(sceneNumber, mUploadScene);
    // The current scene is what a recall sends: an idle engine takes the new content at once,
    // rather than recalling the data the upload replaced.
    if (sceneNumber == mSceneSceneNumber && mState == IDLE_STATE) {
        mScene = mUploadScene;
        mSceneModified = false;
    }
}

void cUnitSceneManager::LogRecallScene(UWORD sceneNumber)
{
    // Scene numbers start at 0 but are logged from 1, so scene 0 appears as 1. Numbers beyond the
    // user scenes are not logged.
    if (sceneNumber < NUMBER_OF_USER_SCENES)
        DEBUG_HISTORY_TRACE("Preset Recall: %d", sceneNumber + 1);
}

// ---- Downloads ----

void cUnitSceneManager::SendScene(UWORD connectionId, UWORD handle, const cUnitScene& scene)
{
    // 0xFFFF in either value means there is no requester to answer, so nothing is sent.
    if (connectionId == 0xFFFF || handle == 0xFFFF)
        return;
    // The receiver gets the header, then the filters, then the data. The header must come first
    // because SendFilterBlock reuses the address it leaves in mReplyMessage.
    SendSceneHeader(connectionId, handle, M_REPLY_OK, scene.mHeader);
    SendFilterBlock(scene.mSafesOrRecallFilter);
    SendSceneData(connectionId, handle, M_REPLY_OK, scene.mData);
}

void cUnitSceneManager::SceneDownload(cVNNetMessage& request)
{
    if (!HasPayload(request, 2))
        return;
    const UWORD sceneNumber = request.GetDataBufferUWORD(0);
    if (sceneNumber < NUMBER_OF_USER_SCENES) {
        // Edits still held in mScene are saved first, because the scene sent below is read back
        // from storage.
        if (sceneNumber == mSceneSceneNumber && mSceneModified) {
            SavemScene();
            mSceneModified = false;
        }
        auto scene = std::make_unique<cUnitScene>();
        LoadScene(sceneNumber, *scene);
        SendScene(request.GetConnectionId(), request.GetSource(), *scene);
    } else if (sceneNumber == CURRENT_SETTINGS_SCENE) {
        if (mState != IDLE_STATE) {
            SendReply(M_REPLY_FAIL, request.GetConnectionId(), request.GetSource());
            return;
        }
        // The live settings must first be collected from the objects. The requester is noted here
        // so that SendCurrentSettings can answer once mScene holds them.
        mRequesterHandle = request.GetSource();
        mRequesterConnection = request.GetConnectionId();
        AddAllObjectsToScene(CURRENT_SETTINGS_SCENE);
    }
}

void cUnitSceneManager::SendCurrentSettings()
{
    SendScene(mRequesterConnection, mRequesterHandle, mScene);
    mScene.Reset();
}

void cUnitSceneManager::DownloadSceneData(UWORD sceneNumber, cSceneData& data)
{
    auto scene = std::make_unique<cUnitScene>();
    // Read from storage into a separate scene, so mScene and its number are undisturbed.
    LoadScene(sceneNumber, *scene);
    data = scene->mData;
}

// ---- Names, descriptions, lock ----

void cUnitSceneManager::SetHeaderField(UWORD sceneNumber, const std::function<void(cSceneHeader&)>& set)
{
    // The change is applied to the stored scene and, when it is current, to mScene's header as
    // well. Only the stored copy is saved, so unsaved data in mScene is neither written nor lost.
    // The set function can run twice and must give the same result each time.
    auto scene = std::make_unique<cUnitScene>();
    LoadScene(sceneNumber, *scene);
    set(scene->mHeader);
    if (sceneNumber == mSceneSceneNumber)
        set(mScene.mHeader);
    mStorage->SaveScene(sceneNumber, *scene);
}

void cUnitSceneManager::SceneSetName(UWORD sceneNumber, const std::string& name)
{
    SetHeaderField(sceneNumber, [&name](cSceneHeader& header) { header.mName = name; });
}

void cUnitSceneManager::SceneSetDescription(UWORD sceneNumber, const std::string& description)
{
    SetHeaderField(sceneNumber, [&description](cSceneHeader& header) { header.mDescription = description; });
}

void cUnitSceneManager::SceneSetLocked(UWORD sceneNumber, bool locked)
{
    SetHeaderField(sceneNumber, [locked](cSceneHeader& header) { header.mLocked = locked; });
}

// ---- Copy, paste, recall filters of an upload, embedded recalls ----

void cUnitSceneManager::CopyScene(cVNNetMessage& request)
{
    if (!HasPayload(request, 2))
        return;
    auto scene = std::make_unique<cUnitScene>();
    LoadScene(request.GetDataBufferUWORD(0), *scene);
    // The clipboard is itself a stored scene, so copy and paste share nothing in memory.
    mStorage->SaveScene(CLIPBOARD_SCENE, *scene);
}

void cUnitSceneManager::PasteScene(cVNNetMessage& request)
{
    if (!HasPayload(request, 2))
        return;
    const UWORD sceneNumber = request.GetDataBufferUWORD(0);
    cSceneHeader target;
    // Read before the paste overwrites the scene, because its name and description are kept.
    mStorage->LoadSceneHeader(sceneNumber, target);
    auto clipboard = std::make_unique<cUnitScene>();
    LoadScene(CLIPBOARD_SCENE, *clipboard);
    if (target.mName.empty()) {
        char name[16];
        // Scene 4 without a name becomes "Scene 5". The largest UWORD gives "Scene 65536", which
        // fits the buffer.
        std::snprintf(name, sizeof name, "Scene %d", int(sceneNumber) + 1);
        clipboard->mHeader.mName = name;
    } else {
        clipboard->mHeader.mName = target.mName;
    }
    clipboard->mHeader.mDescription = target.mDescription;
    // A pasted scene carries no embedded recalls, so the header flag is cleared along with the
    // data.
    RemoveEmbeddedSceneRecalls(clipboard->mData);
    clipboard->mHeader.mHasEmbeddedRecall = false;
    mStorage->SaveScene(sceneNumber, *clipboard);
    if (sceneNumber == mSceneSceneNumber) {
        // Without this reload mScene would keep the replaced content, and a set modified flag
        // would later save it over the paste.
        LoadScene(sceneNumber, mScene);
        mSceneModified = false;
    }
    InformOthersSceneHeaderChanged(sceneNumber);
}

bool cUnitSceneManager::ExtractSceneRecallFilters(cVNNetMessage& part)
{
    int position = 0;
    // Here the block starts the message, so reading begins at position 0 and not after a scene
    // number.
    return mUploadScene.mSafesOrRecallFilter.GetSceneSafesOrRecallFilterFromVNNetMessage(part, position);
}

void cUnitSceneManager::RemoveEmbeddedSceneRecall(cVNNetMessage& request)
{
    if (!HasPayload(request, 4))
        return;
    const UWORD sceneNumber = request.GetDataBufferUWORD(0);
    const UWORD index = request.GetDataBufferUWORD(2);
    if (sceneNumber >= NUMBER_OF_USER_SCENES)
        return;
    const bool current = sceneNumber == mSceneSceneNumber;
    auto scene = std::make_unique<cUnitScene>();
    // The current scene is taken from mScene rather than storage, so edits not yet saved are part
    // of what is written below.
    if (current)
        *scene = mScene;
    else
        LoadScene(sceneNumber, *scene);
    // Qualified because this class's method of the same name, which takes a message, hides the
    // base version that edits the data.
    cSceneManager::RemoveEmbeddedSceneRecall(index, sceneNumber, scene->mData);
    if (scene->mData.GetLength() != 0) {
        // Looked for afresh: an index that named no recall leaves the others, and their flag.
        unsigned int offset = 0;
        if (!scene->mData.FindObjectInScene(kEmbeddedSceneRecallObjectName, offset)) {
            scene->mHeader.mHasEmbeddedRecall = false;
            InformOthersSceneHeaderChanged(sceneNumber);
        }
        mStorage->SaveScene(sceneNumber, *scene);
    }
    if (current) {
        // Loaded again when next needed; what it held is in the file now.
        mSceneSceneNumber = NO_SCENE;
        // Cleared along with the number; otherwise the next UpdatemScene would save mScene under
        // NO_SCENE.
        mSceneModified = false;
    }
}
