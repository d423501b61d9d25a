/*
 * Joins 16 rooms into groups according to which dividers between them are open, and keeps a
 * group's gain and current source under the index of its lowest room, found through mLowest.
 * Divider changes lead to RoomDividerChanged, which regroups the rooms, switches the mixers and
 * informs listeners. The zone map mRoomZones decides which mixer, meter, name and source selector
 * parameters are linked to a room. Links are derived from that map, so the old ones are removed
 * before it changes and new ones created afterwards. Dividers, zone map and layout sit in storage
 * guarded by sentinels.
 */
#include "UnitFirmware/Core/Features/RoomCombiner.h"

#include "Common/MixerConfiguration/MixerConfigurationBase.h"
#include "Common/Qt/NonVolatileStorageManager.h"
#include "UnitFirmware/Core/Audio/Mixer/ExpanderReturnMixer.h"
#include "UnitFirmware/Core/Audio/Mixer/MixMixer.h"
#include "UnitFirmware/Core/Audio/Mixer/MixerDriver.h"
#include "VNNet/Controls/AudioDriver.h"
#include "VNNet/Core/DebugTrace.h"
#include "VNNet/Core/SyscallSend.h"
#include "VNNet/Core/SystemBuilder.h"

#include <cstdio>
#include <cstring>

namespace {

/// The three mixers through their drivers, each optional.
class cDriverZoneCombining : public cRoomZoneCombiningInterface
{
public:
    // The drivers are kept but not owned. A null one turns its forwarding method into a no-op.
    cDriverZoneCombining(cMixerDriver* mixer, cMixMixerDriver* mixMixer, cExpanderReturnMixerDriver* returns)
        : mMixer(mixer)
        , mMixMixer(mixMixer)
        , mReturns(returns)
    {
    }
    void MixerZoneIsCombined(bool combined, UBYTE zone) override
    {
        if (mMixer)
            mMixer->ZoneIsCombined(combined, zone);
    }
    // The mix mixer alone is given the lead zone; the other two learn just whether the zone is
    // combined.
    void MixMixerZoneIsCombined(bool combined, UBYTE zone, UBYTE leadZone) override
    {
        if (mMixMixer)
            mMixMixer->ZoneIsCombined(combined, zone, leadZone);
    }
    void ExpanderReturnZoneIsCombined(bool combined, UBYTE zone) override
    {
        if (mReturns)
            mReturns->ZoneIsCombined(combined, zone);
    }

private:
    cMixerDriver* mMixer;
    cMixMixerDriver* mMixMixer;
    cExpanderReturnMixerDriver* mReturns;
};

// Takes an int, so a byte from MIDI is tested over its full range: 16 to 255 are refused. The text
// in what names the refused action in the trace.
bool RoomInRange(int room, const char* what)
{
    if (room >= 0 && room < cRoomCombinerController::kRooms)
        return true;
    DEBUG_ERR_TRACE("Room Combiner %s refused: room %d is not one of the 16 rooms", what, room);
    return false;
}

} // namespace

// ---- Room dividers ----

cRoomDividers::cRoomDividers(const char* name, cRoomCombinerController* owner, cNonVolatileStorageManager& storage)
    : cNetObject(name, kNumberOfParameters, false, false)
    , mOwner(owner)
{
    // The sentinels are requested before the first row and after the last, so a check of both
    // covers the rows between them.
    mStartSentinel = static_cast<UWORD*>(storage.AllocateBBSRAM(sizeof(UWORD)));
    for (auto& row : mGrid)
        row = static_cast<UBYTE*>(storage.AllocateBBSRAM(kRooms));
    mEndSentinel = static_cast<UWORD*>(storage.AllocateBBSRAM(sizeof(UWORD)));
    if (!storage.AreSentinelsCorrect(mStartSentinel, kStartSentinel, mEndSentinel, kEndSentinel, kName)) {
        // Storage that is not recognised starts with its dividers closed, which means 16 separate
        // rooms. The sentinels are written after the rows, so that they vouch for rows already
        // filled.
        for (auto* row : mGrid)
            if (row)
                std::memset(row, 1, kRooms);
        if (mStartSentinel && mEndSentinel) {
            *mStartSentinel = kStartSentinel;
            *mEndSentinel = kEndSentinel;
        }
    }
}

cRoomDividers::~cRoomDividers()
{
    Unregister();
}

// Numbers out of range and a missing row read as closed, so a bad request keeps rooms apart
// instead of joining them. Cells are opened only where a < b, so the lower room has to come first.
bool cRoomDividers::IsClosed(int a, int b) const
{
    if (a < 0 || b < 0 || a >= kRooms || b >= kRooms || !mGrid[a])
        return true;
    return mGrid[a][b] != 0;
}

// Sends the stored state of one divider to its listeners, so the grid must be updated before the
// call. With nobody listening no message is built.
void cRoomDividers::InformDivider(int a, int b)
{
    tInformList* list = InformList(DividerMethod(a, b));
    if (!list || list->empty())
        return;
    mOutgoingMessage.SetConnectionId(cVNNetMessage::kNoConnection);
    mOutgoingMessage.SetDestination(cVNNetMessage::kNoHandle);
    mOutgoingMessage.SetSource(mHandle);
    mOutgoingMessage.SetMethod(DividerMethod(a, b));
    mOutgoingMessage.SetLength(0);
    mOutgoingMessage.AppendDataBufferUBYTE(IsClosed(a, b) ? 1 : 0);
    InformOtherObjects(mOutgoingMessage);
}

// Closes the open dividers and informs their listeners, but does not regroup the rooms: the caller
// has to follow it with RoomDividerChanged, as ConfigurationMessage does.
void cRoomDividers::ResetRoomDividers()
{
    for (int a = 0; a < kRooms; ++a)
        for (int b = 0; b < kRooms; ++b)
            if (mGrid[a] && mGrid[a][b] == 0) {
                mGrid[a][b] = 1;
                InformDivider(a, b);
            }
}

void cRoomDividers::MIDINewDivider(UBYTE a, UBYTE b, bool closed)
{
    // The room numbers come from MIDI data bytes: beyond the 16 rooms they would name no divider.
    if (!RoomInRange(a, "MIDI divider") || !RoomInRange(b, "MIDI divider"))
        return;
    // A divider is kept once, under its lower room: 2-5 sits at [2][5], while 5-2 and 2-2 are
    // ignored. A state that is already set also ends here, which spares a regrouping.
    if (a >= b || IsClosed(a, b) == closed)
        return;
    mGrid[a][b] = closed ? 1 : 0;
    // Unlike DividerMessage, this does not report to the MIDI manager, since the change came in
    // through MIDI.
    InformDivider(a, b);
    if (mOwner)
        mOwner->RoomDividerChanged();
}

void cRoomDividers::EntrypointMessage(cVNNetMessage& message)
{
    const UWORD method = message.GetMethod();
    switch (method) {
    case M_ALL_GET_CURRENT_STORE:
        WriteStatus(mReplyMessage);
        AddressReplyTo(message, M_REPLY_OK);
        SyscallSendMessage(mReplyMessage);
        return;
    case M_ALL_SET_CURRENT_STORE: SetStatus(message); return;
    case M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED:
        // Scene safe holds back this recall alone; M_ALL_SET_CURRENT_STORE is carried out whatever
        // the flag says.
        if (!mSceneSafe)
            SetStatus(message);
        return;
    default: break;
    }
    if (method >= kDivider && method < kDivider + kNumberOfParameters)
        DividerMessage(message);
    else
        cNetObject::EntrypointMessage(message);
}

void cRoomDividers::DividerMessage(cVNNetMessage& message)
{
    const int index = message.GetMethod() - kDivider;
    // The method offset is 16 * a + b: offset 37 gives a = 2 and b = 5.
    const int a = index >> 4, b = index & 15;
    if (a >= b) {
        DEBUG_ERR_TRACE("Invalid room divider, RoomNumber1 = %d, RoomNumber2 = %d", a, b);
    } else if (ControlPayloadHasLength(message, 1, kName)) {
        const bool closed = message.GetDataBufferUBYTE(0) != 0;
        // Comparing first keeps a repeated state from regrouping the rooms and from going out on
        // MIDI again.
        if (closed != IsClosed(a, b) && mGrid[a]) {
            mGrid[a][b] = closed ? 1 : 0;
            if (mOwner)
                mOwner->RoomDividerChanged();
            if (mMIDIManager)
                mMIDIManager->SendRoomDivider(UBYTE(a), UBYTE(b), closed);
        }
    }
    InformOtherObjects(message);
}

// Gives a newly linked object the divider's present state at once, so it need not wait for the
// next change. An offset with a >= b names no divider and gets no reply.
void cRoomDividers::UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod, UWORD sourceMethod)
{
    if (sourceMethod < kDivider || sourceMethod >= kDivider + kNumberOfParameters)
        return;
    const int index = sourceMethod - kDivider;
    const int a = index >> 4, b = index & 15;
    if (a >= b)
        return;
    mReplyMessage.SetLength(0);
    mReplyMessage.AppendDataBufferUBYTE(IsClosed(a, b) ? 1 : 0);
    mReplyMessage.SetConnectionId(connectionId);
    mReplyMessage.SetDestination(handle);
    mReplyMessage.SetSource(mHandle);
    mReplyMessage.SetMethod(destinationMethod);
    SyscallSendMessage(mReplyMessage);
}

// Writes the version byte and the 120 dividers with a < b (16 * 15 / 2), one byte for each.
// SetStatus reads them back through the same StatusOffset, so the two loops have to change
// together.
void cRoomDividers::WriteStatus(cVNNetMessage& status) const
{
    status.SetLength(kStatusLength);
    UBYTE* out = status.GetDataBuffer();
    out[0] = kStatusVersion;
    for (int b = 1; b < kRooms; ++b)
        for (int a = 0; a < b; ++a)
            out[StatusOffset(a, b)] = IsClosed(a, b) ? 1 : 0;
}

bool cRoomDividers::SetStatus(const cVNNetMessage& status)
{
    const int length = status.GetLength();
    // An empty message counts as version 0, so no byte is read from a block that has none.
    const UBYTE version = length > 0 ? status.GetDataBufferUBYTE(0) : 0;
    if (version != kStatusVersion) {
        DEBUG_ERR_TRACE("Version number mismatch, Version  = %d", int(version));
        return false;
    }
    if (length < kStatusLength) {
        // A cut block would leave the later dividers to whatever lies past its end.
        DEBUG_ERR_TRACE("Room Dividers status too short (Expected %d, got %d)", kStatusLength, length);
        return false;
    }
    bool changed = false;
    for (int b = 1; b < kRooms; ++b)
        for (int a = 0; a < b; ++a) {
            // A non-zero byte means closed, whatever its value.
            const bool closed = status.GetDataBufferUBYTE(StatusOffset(a, b)) != 0;
            if (closed == IsClosed(a, b) || !mGrid[a])
                continue;
            mGrid[a][b] = closed ? 1 : 0;
            InformDivider(a, b);
            changed = true;
        }
    // The owner regroups once, after the whole block is stored, so the mixers are not switched for
    // each divider on the way.
    if (changed && mOwner)
        mOwner->RoomDividerChanged();
    return true;
}

// ---- Room combiner: construction ----

cRoomCombinerController::cRoomCombinerController(const char* name, cNonVolatileStorageManager& storage,
                                                 const cMixerConfigurationBase& configuration, cMixerDriver* mixer,
                                                 cMixMixerDriver* mixMixer, cExpanderReturnMixerDriver* expanderReturns)
    : cNetObject(name, kNumberOfParameters, false, false)
    , mOwnedMixers(std::make_unique<cDriverZoneCombining>(mixer, mixMixer, expanderReturns))
{
    // The other methods work through mMixers alone. Here it points to the adapter this object
    // owns; the second constructor stores the interface it is given and leaves mOwnedMixers empty.
    mMixers = mOwnedMixers.get();
    // Has to come before Construct, which already creates links and needs the stereo flags for
    // them.
    CopyConfiguration(configuration);
    Construct(storage);
}

cRoomCombinerController::cRoomCombinerController(const char* name, cNonVolatileStorageManager& storage,
                                                 const cMixerConfigurationBase& configuration,
                                                 cRoomZoneCombiningInterface* mixers)
    : cNetObject(name, kNumberOfParameters, false, false)
    , mMixers(mixers)
{
    CopyConfiguration(configuration);
    Construct(storage);
}

cRoomCombinerController::~cRoomCombinerController()
{
    // The dividers hold a pointer back to this object, so they go first, while it is still whole.
    mDividers.reset();
    Unregister();
}

void cRoomCombinerController::Construct(cNonVolatileStorageManager& storage)
{
    for (int r = 0; r < kRooms; ++r) {
        // Each room starts as its own group. RoomDividerChanged acts on differences from this
        // state, so it must be set before the first call.
        mLowest[r] = UBYTE(r);
        std::snprintf(mZoneName[r], kZoneNameSize, "%s", "Unknown");
    }
    mStartSentinel = static_cast<UWORD*>(storage.AllocateBBSRAM(sizeof(UWORD)));
    mRoomZones = static_cast<UBYTE*>(storage.AllocateBBSRAM(kRooms));
    for (auto& row : mLayout)
        row = static_cast<UBYTE*>(storage.AllocateBBSRAM(kRooms));
    mEndSentinel = static_cast<UWORD*>(storage.AllocateBBSRAM(sizeof(UWORD)));
    if (!storage.AreSentinelsCorrect(mStartSentinel, kStartSentinel, mEndSentinel, kEndSentinel, kName)) {
        // Unrecognised storage gives rooms without zones and an empty layout; as with the
        // dividers, the sentinels are written last.
        if (mRoomZones)
            std::memset(mRoomZones, kNoZone, kRooms);
        for (auto* row : mLayout)
            if (row)
                std::memset(row, kNoZone, kRooms);
        if (mStartSentinel && mEndSentinel) {
            *mStartSentinel = kStartSentinel;
            *mEndSentinel = kEndSentinel;
        }
    }
    // Must exist before the call of RoomDividerChanged below, which takes the rooms as separate
    // while there are no dividers.
    mDividers = std::make_unique<cRoomDividers>(cRoomDividers::kName, this, storage);
    CreateRoomAssignments(false);
    // Brings the mixers in line with the stored dividers: rooms that were joined before a restart
    // differ from the starting state and are reported as combined.
    RoomDividerChanged();
}

void cRoomCombinerController::CopyConfiguration(const cMixerConfigurationBase& configuration)
{
    mNumberOfZones = configuration.GetNumberOfZones();
    mNumberOfMixes = configuration.GetNumberOfMixes();
    // Pair p covers zones 2p and 2p + 1. The flags are copied, so no reference to the
    // configuration is kept.
    for (int pair = 0; pair < 32; ++pair)
        mZonePairStereo[pair] = configuration.IsZoneStereoPair(pair);
}

bool cRoomCombinerController::IsStereoLeft(int zone) const
{
    // Zone 6 is a left half if the flag of pair 3 is set; zone 7 is odd and so is not. The limit
    // of 32 pairs is tested before the array is read.
    return zone % 2 == 0 && zone / 2 < 32 && mZonePairStereo[zone / 2];
}

void cRoomCombinerController::SetUnitMIDIManager(cRoomMIDIManagerInterface* manager)
{
    // The dividers send their own changes to MIDI, so they need the same manager. With null, both
    // stop sending.
    mMIDIManager = manager;
    if (mDividers)
        mDividers->SetUnitMIDIManager(manager);
}

// Sets the flag that cRoomDividers tests on a conditional recall; the zone map has no such switch.
void cRoomCombinerController::SetDividersRecallFilter(bool safe)
{
    if (mDividers)
        mDividers->SetSceneSafe(safe);
}

// ---- Links ----

void cRoomCombinerController::CreateRoomAssignments(bool remove)
{
    // Queues the links of the rooms that have a zone, or takes them back with remove set. Removal
    // works out the same names and numbers again from the present state, so it has to run before
    // the zone map, the stereo flags or mSourceSelectorLinks change.
    if (!mRoomZones)
        return;
    const char* own = NameText();
    for (int r = 0; r < kRooms; ++r) {
        const int z = mRoomZones[r];
        if (z == kNoZone)
            continue;
        // Room 3 on zone 6 links kMixerZoneGain + 6 with kZoneGain + 3.
        QueueParameterLink(kMixerName, UWORD(kMixerZoneGain + z), own, UWORD(kZoneGain + r), true, true, remove);
        QueueParameterLink(kRepeaterName, UWORD(kRepeaterZoneMeter + z), own, UWORD(kMeter + r), false, false, remove);
        // For a stereo pair the right meter comes from the next zone, so zone 6 takes it from zone
        // 7. A mono zone gets no such link.
        if (IsStereoLeft(z))
            QueueParameterLink(kRepeaterName, UWORD(kRepeaterZoneMeter + z + 1), own, UWORD(kRightMeter + r), false,
                               false, remove);
        QueueParameterLink(kZoneNamesName, UWORD(kZoneNameParameter + z), own, UWORD(kZoneName + r), true, false,
                           remove);
        QueueParameterLink(kZoneNamesName, UWORD(kZoneColourParameter + z), own, UWORD(kZoneColour + r), true, false,
                           remove);
        if (mSourceSelectorLinks) {
            char selector[32];
            // Zones count from 0 and the selector names from 1: zone 6 uses "Source Select
            // Controller 07".
            std::snprintf(selector, sizeof selector, "Source Select Controller %02d", z + 1);
            QueueParameterLink(selector, kSelectorSourceCount, own, UWORD(kSourceCount + r), true, false, remove);
        }
    }
}

void cRoomCombinerController::LinkSourceSelectorSourceNamesAndColours(bool remove, int room)
{
    const int z = mRoomZones ? mRoomZones[room] : kNoZone;
    if (!mSourceSelectorLinks || z == kNoZone)
        return;
    char selector[32];
    std::snprintf(selector, sizeof selector, "Source Select Controller %02d", z + 1);
    const char* own = NameText();
    // Uses the room's own count and not that of its group, because these links belong to the
    // room's own zone. Room 2, source 3 lands 20 * 2 + 3 = 43 past kSourceName.
    for (int s = 0; s < mSourceCount[room] && s < kSources; ++s) {
        QueueParameterLink(selector, UWORD(kSelectorSourceName + s), own, UWORD(kSourceName + kSources * room + s),
                           true, false, remove);
        QueueParameterLink(selector, UWORD(kSelectorSourceColour + s), own, UWORD(kSourceColour + kSources * room + s),
                           true, false, remove);
    }
    QueueParameterLink(selector, kSelectorCurrentSource, own, UWORD(kOwnSource + room), true, true, remove);
}

void cRoomCombinerController::SetSourceSelectorLinksEnabled(bool enabled)
{
    if (enabled == mSourceSelectorLinks)
        return;
    // Must run while mSourceSelectorLinks is still true, because
    // LinkSourceSelectorSourceNamesAndColours does nothing once it is false.
    if (!enabled)
        UnlinkAllSourceSelectors();
    mSourceSelectorLinks = true;
    for (int r = 0; r < kRooms && mRoomZones; ++r) {
        if (mRoomZones[r] == kNoZone)
            continue;
        char selector[32];
        std::snprintf(selector, sizeof selector, "Source Select Controller %02d", mRoomZones[r] + 1);
        // When links are switched on, the source count is enough here: its arrival in
        // ParameterMessage creates the links for names, colours and current source.
        QueueParameterLink(selector, kSelectorSourceCount, NameText(), UWORD(kSourceCount + r), true, false, !enabled);
    }
    mSourceSelectorLinks = enabled;
}

void cRoomCombinerController::UnlinkAllSourceSelectors()
{
    for (int r = 0; r < kRooms; ++r)
        if (mRoomZones && mRoomZones[r] != kNoZone)
            LinkSourceSelectorSourceNamesAndColours(true, r);
}

// ---- Groups ----

void cRoomCombinerController::RoomDividerChanged()
{
    UBYTE lowest[kRooms];
    // The result goes into a local array first, so that it can be compared with the grouping in
    // force.
    CalculateConnectedRooms(lowest, [this](int a, int b) { return !mDividers || mDividers->IsClosed(a, b); });
    bool any = false;
    for (int i = 0; i < kRooms; ++i) {
        // Opening divider 2-5 between two single rooms changes the entry of room 5 from 5 to 2, so
        // room 5 is handled below. Room 2 keeps its entry and is passed over.
        if (lowest[i] == mLowest[i])
            continue;
        any = true;
        // Has to be stored before the two update calls, which look up the room's group in mLowest.
        mLowest[i] = lowest[i];
        UpdateSourceSelector(i);
        const UBYTE z = mRoomZones ? mRoomZones[i] : kNoZone;
        if (z != kNoZone && mMixers) {
            // The lowest room of a group counts as not combined; the others follow it and pass its
            // zone on as the lead zone.
            const bool combined = lowest[i] != i;
            const UBYTE leadZone = mRoomZones[lowest[i]];
            mMixers->MixerZoneIsCombined(combined, z);
            mMixers->MixMixerZoneIsCombined(combined, z, leadZone);
            mMixers->ExpanderReturnZoneIsCombined(combined, z);
        }
        UpdateOutputLevel(i);
    }
    // The whole table goes out once, after the loop, so listeners do not see a grouping that is
    // half updated.
    if (any)
        InformCurrent(kLowestRooms);
}

// Listeners of the room get the group's gain, while its zone gets that gain only if the room
// leads. With rooms 2 and 5 joined, kRoomGain + 5 carries mGain[2] and kZoneGain + 5 carries
// kUnityGain.
void cRoomCombinerController::UpdateOutputLevel(int room)
{
    const int g = mLowest[room];
    InformWord(UWORD(kRoomGain + room), mGain[g]);
    InformWord(UWORD(kZoneGain + room), g == room ? mGain[room] : kUnityGain);
}

// Sends the room the source data of its lowest room, which is its own again once it stands alone.
// Names and colours beyond the count are not sent.
void cRoomCombinerController::UpdateSourceSelector(int room)
{
    const int g = mLowest[room];
    InformByte(UWORD(kSourceCount + room), mSourceCount[g]);
    InformByte(UWORD(kRoomSource + room), mCurrentSource[g]);
    for (int s = 0; s < mSourceCount[g] && s < kSources; ++s) {
        InformText(UWORD(kSourceName + kSources * room + s), mSourceName[g][s], kSourceNameSize);
        InformByte(UWORD(kSourceColour + kSources * room + s), mSourceColour[g][s]);
    }
}

// ---- Zones ----

bool cRoomCombinerController::ValidateZones()
{
    if (!mRoomZones)
        return false;
    bool changed = false;
    for (int r = 0; r < kRooms; ++r) {
        const int z = mRoomZones[r];
        if (z == kNoZone)
            continue;
        // With pair 3 in stereo, zone 7 is the right half and cannot be a room's zone; zone 6
        // stands for both. The mask keeps the index within the 32 flags, as z is not yet checked
        // against the number of zones.
        const bool rightHalf = z % 2 == 1 && mZonePairStereo[(z / 2) & 31];
        if (rightHalf || z >= mNumberOfZones) {
            mRoomZones[r] = kNoZone;
            changed = true;
        }
    }
    return changed;
}

void cRoomCombinerController::InformOtherObjectsOfNewZones()
{
    InformCurrent(kConfiguration);
}

void cRoomCombinerController::MixerConfigChanged(const cMixerConfigurationBase& configuration)
{
    // Old links are removed under the old stereo flags and zones, and only then is the
    // configuration replaced. In another order, right meter links could be left behind or looked
    // for where none were made.
    UnlinkAllSourceSelectors();
    CreateRoomAssignments(true);
    CopyConfiguration(configuration);
    // Listeners hear of the zone map only if a room lost its zone.
    if (ValidateZones())
        InformOtherObjectsOfNewZones();
    CreateRoomAssignments(false);
}

// ---- MIDI ----

void cRoomCombinerController::MIDISetRoomGain(UBYTE room, UWORD gain)
{
    if (!RoomInRange(room, "MIDI room gain"))
        return;
    // A gain for one room applies to its whole group. Since no message is passed on afterwards,
    // the loop informs the addressed room along with the others, and nothing goes back to MIDI.
    const int g = mLowest[room];
    mGain[g] = gain;
    InformWord(UWORD(kZoneGain + g), gain);
    for (int i = 0; i < kRooms; ++i)
        if (mLowest[i] == g)
            InformWord(UWORD(kRoomGain + i), gain);
}

void cRoomCombinerController::MIDINewSourceSelectorSource(UBYTE room, UBYTE source)
{
    if (!RoomInRange(room, "MIDI room source"))
        return;
    const int g = mLowest[room];
    // Tested against the group's real count, so with no sources yet, each request is ignored.
    if (source >= mSourceCount[g])
        return;
    mCurrentSource[g] = source;
    InformByte(UWORD(kOwnSource + g), source);
    for (int i = 0; i < kRooms; ++i)
        if (mLowest[i] == g)
            InformByte(UWORD(kRoomSource + i), source);
}

// ---- Messages ----

void cRoomCombinerController::EntrypointMessage(cVNNetMessage& message)
{
    const UWORD method = message.GetMethod();
    switch (method) {
    case M_ALL_GET_CURRENT_STORE:
        WriteStatus(mReplyMessage);
        AddressReplyTo(message, M_REPLY_OK);
        SyscallSendMessage(mReplyMessage);
        return;
    case M_ALL_SET_CURRENT_STORE: SetStatus(message); return;
    case M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED:
        // Always scene-safe.
        return;
    default: break;
    }
    // ParameterMessage relies on this range check, because its last branch takes whatever method
    // is left over.
    if (method >= kConfiguration && method <= kLowestRooms)
        ParameterMessage(message);
    else
        cNetObject::EntrypointMessage(message);
}

bool cRoomCombinerController::ConfigurationMessage(cVNNetMessage& message)
{
    // The false return also keeps the caller from passing the message on.
    if (!mRoomZones || !ControlPayloadHasLength(message, kConfigurationLength, kName))
        return false;
    UBYTE* data = message.GetDataBuffer();
    bool differ = false;
    for (int r = 0; r < kRooms; ++r) {
        if (data[r] != kNoZone && data[r] >= mNumberOfMixes) {
            // Its links would name parameters of other objects.
            DEBUG_ERR_TRACE("Room Combiner: zone %d for room %d is not a mix of this unit; the room gets none",
                            int(data[r]), r);
            // Corrected in the message itself, which the caller then hands to the listeners: they
            // get the map as accepted, not as sent.
            data[r] = kNoZone;
        }
        differ = differ || data[r] != mRoomZones[r];
    }
    // The layout follows the 16 zone bytes and is stored even if no zone changed. Cell 37 comes
    // from byte 53 and goes to row 2, column 5.
    for (int i = 0; i < kLayoutCells; ++i)
        if (mLayout[i / 16])
            mLayout[i / 16][i % 16] = data[kRooms + i];
    if (differ) {
        // A new zone map starts with separate rooms. The regrouping runs while mRoomZones still
        // holds the old zones, so that those are the ones the mixers release.
        if (mDividers)
            mDividers->ResetRoomDividers();
        RoomDividerChanged();
        UnlinkAllSourceSelectors();
        // The old map is still needed here to name the links being removed; the copy comes between
        // removal and creation.
        CreateRoomAssignments(true);
        std::memcpy(mRoomZones, data, kRooms);
        CreateRoomAssignments(false);
    }
    return true;
}

void cRoomCombinerController::ParameterMessage(cVNNetMessage& message)
{
    const UWORD method = message.GetMethod();
    if (method == kConfiguration) {
        if (ConfigurationMessage(message))
            InformOtherObjects(message);
        return;
    }
    // The special cases come first. After them the ranges are tested in rising order with just
    // their upper limit, so each branch depends on the ones before it and they cannot be
    // reordered.
    if (method >= kUnused && method < kLowestRooms) {
        InformOtherObjects(message);
        return;
    }
    if (method == kLowestRooms) {
        cNetObject::EntrypointMessage(message);
        return;
    }
    // Meter values are passed on without being stored, which is why WriteValue has none to offer.
    if (method >= kMeter && method < kZoneName) {
        InformOtherObjects(message);
        return;
    }
    if (method < kRoomGain) { // 4097 + g, from the mixer
        if (!ControlPayloadHasLength(message, 2, kName))
            return;
        const int g = method - kZoneGain;
        mGain[g] = message.GetDataBufferUWORD(0);
        // The gain goes on to the rooms of this group, but not back to kZoneGain, where it came
        // in.
        for (int i = 0; i < kRooms; ++i)
            if (mLowest[i] == g)
                InformWord(UWORD(kRoomGain + i), mGain[g]);
        return;
    }
    if (method < kMeter) { // 4113 + r
        if (!ControlPayloadHasLength(message, 2, kName))
            return;
        // A gain set for a follower moves the whole group: with rooms 2 and 5 joined, a value for
        // room 5 is kept in mGain[2] and sent out on kZoneGain + 2.
        const int r = method - kRoomGain, g = mLowest[r];
        const UWORD value = message.GetDataBufferUWORD(0);
        mGain[g] = value;
        InformWord(UWORD(kZoneGain + g), value);
        if (mMIDIManager)
            mMIDIManager->SendRoomGain(UBYTE(r), value);
        // Room r is left out because its listeners get the original message at the end.
        for (int i = 0; i < kRooms; ++i)
            if (i != r && mLowest[i] == g) {
                InformWord(UWORD(kRoomGain + i), value);
                if (mMIDIManager)
                    mMIDIManager->SendRoomGain(UBYTE(i), value);
            }
        InformOtherObjects(message);
        return;
    }
    if (method < kZoneColour) { // 4161 + r
        ReadText(message, mZoneName[method - kZoneName], kZoneNameSize);
        InformOtherObjects(message);
        return;
    }
    if (method < kSourceCount) { // 4177 + r
        if (!ControlPayloadHasLength(message, 1, kName))
            return;
        mZoneColour[method - kZoneColour] = message.GetDataBufferUBYTE(0);
        InformOtherObjects(message);
        return;
    }
    if (method < kOwnSource) { // 4193 + r
        if (!ControlPayloadHasLength(message, 1, kName))
            return;
        const int r = method - kSourceCount;
        UBYTE count = message.GetDataBufferUBYTE(0);
        if (count > kSources) {
            // The links of more sources would run into the next room's parameters.
            DEBUG_ERR_TRACE("Room Combiner: %d sources for room %d held to %d", int(count), r, kSources);
            count = kSources;
        }
        // The count is stored before the links are made, since their number is taken from it.
        mSourceCount[r] = count;
        LinkSourceSelectorSourceNamesAndColours(false, r);
        // The room keeps its own count, but its listeners are given that of the group, so the
        // payload is replaced before it is passed on.
        message.SetLength(0);
        message.AppendDataBufferUBYTE(mSourceCount[mLowest[r]]);
        InformOtherObjects(message);
        return;
    }
    if (method < kSourceName) { // 4209 + g
        if (!ControlPayloadHasLength(message, 1, kName))
            return;
        const int g = method - kOwnSource;
        // The selector's choice is stored under the room it came for and reaches the rooms that
        // have this room as their lowest.
        mCurrentSource[g] = message.GetDataBufferUBYTE(0);
        for (int i = 0; i < kRooms; ++i)
            if (mLowest[i] == g)
                InformByte(UWORD(kRoomSource + i), mCurrentSource[g]);
        return;
    }
    if (method < kSourceColour) { // 4225 + 20r + s
        // Method 4268 gives index 43, which is room 2, source 3.
        const int index = method - kSourceName, r = index / kSources, s = index % kSources;
        ReadText(message, mSourceName[r][s], kSourceNameSize);
        // The name just received stays stored for the time when the room is alone again; until
        // then its listeners get the lowest room's name in its place.
        const int g = mLowest[r];
        if (g != r)
            PutText(message, mSourceName[g][s], kSourceNameSize);
        InformOtherObjects(message);
        return;
    }
    if (method < kRoomSource) { // 4545 + 20r + s
        if (!ControlPayloadHasLength(message, 1, kName))
            return;
        const int index = method - kSourceColour, r = index / kSources, s = index % kSources;
        mSourceColour[r][s] = message.GetDataBufferUBYTE(0);
        // Colours follow the same rule as names: kept for the room itself, shown from the group's
        // lowest room.
        const int g = mLowest[r];
        if (g != r) {
            message.SetLength(0);
            message.AppendDataBufferUBYTE(mSourceColour[g][s]);
        }
        InformOtherObjects(message);
        return;
    }
    // 4865 + r
    if (!ControlPayloadHasLength(message, 1, kName))
        return;
    const int r = method - kRoomSource, g = mLowest[r];
    const UBYTE value = message.GetDataBufferUBYTE(0);
    if (value >= kSources) {
        // Its name and colour would be read beyond the 20 sources of the room.
        DEBUG_ERR_TRACE("Room Combiner: source %d for room %d refused: a room has %d sources", int(value), r, kSources);
        return;
    }
    // A source picked in one room becomes that of the group, and kOwnSource + g carries it to the
    // lowest room's selector.
    mCurrentSource[g] = value;
    InformByte(UWORD(kOwnSource + g), value);
    if (mMIDIManager)
        mMIDIManager->NewRoomSource(UBYTE(r), value, mSourceColour[r][value], mSourceName[r][value]);
    // The other rooms of the group follow; room r has had its MIDI report above and gets the
    // message itself below.
    for (int i = 0; i < kRooms; ++i)
        if (i != r && mLowest[i] == g) {
            InformByte(UWORD(kRoomSource + i), value);
            if (mMIDIManager)
                mMIDIManager->NewRoomSource(UBYTE(i), value, mSourceColour[r][value], mSourceName[r][value]);
        }
    InformOtherObjects(message);
}

// ---- Text, informs and sync-up ----

void cRoomCombinerController::ReadText(const cVNNetMessage& message, char* out, int size)
{
    // At most size - 1 characters, and none from past the payload.
    const int length = std::min<int>(message.GetLength(), size - 1);
    const UBYTE* data = message.GetDataBuffer();
    int n = 0;
    while (n < length && data[n] != 0) {
        out[n] = char(data[n]);
        ++n;
    }
    // Clears the rest of the buffer, which ends the text and wipes a longer old one. Three
    // characters in a buffer of 8 leave five zero bytes.
    std::memset(out + n, 0, size_t(size - n));
}

void cRoomCombinerController::PutText(cVNNetMessage& message, const char* text, int size)
{
    // The payload has a fixed length with zeros behind the text. As at most size - 1 characters
    // are copied, the last byte stays 0.
    message.SetLength(UWORD(size));
    UBYTE* data = message.GetDataBuffer();
    std::memset(data, 0, size_t(size));
    for (int n = 0; n < size - 1 && text[n]; ++n)
        data[n] = UBYTE(text[n]);
}

void cRoomCombinerController::InformByte(UWORD method, UBYTE value)
{
    // The list is looked at first, so a parameter that nobody follows costs no message.
    tInformList* list = InformList(method);
    if (!list || list->empty())
        return;
    mOutgoingMessage.SetLength(0);
    mOutgoingMessage.AppendDataBufferUBYTE(value);
    mOutgoingMessage.SetConnectionId(cVNNetMessage::kNoConnection);
    mOutgoingMessage.SetDestination(cVNNetMessage::kNoHandle);
    mOutgoingMessage.SetSource(mHandle);
    mOutgoingMessage.SetMethod(method);
    InformOtherObjects(mOutgoingMessage);
}

void cRoomCombinerController::InformWord(UWORD method, UWORD value)
{
    tInformList* list = InformList(method);
    if (!list || list->empty())
        return;
    mOutgoingMessage.SetLength(0);
    mOutgoingMessage.AppendDataBufferUWORD(value);
    mOutgoingMessage.SetConnectionId(cVNNetMessage::kNoConnection);
    mOutgoingMessage.SetDestination(cVNNetMessage::kNoHandle);
    mOutgoingMessage.SetSource(mHandle);
    mOutgoingMessage.SetMethod(method);
    InformOtherObjects(mOutgoingMessage);
}

void cRoomCombinerController::InformText(UWORD method, const char* text, int size)
{
    tInformList* list = InformList(method);
    if (!list || list->empty())
        return;
    // Must come before the addressing, as the length and text are set here and the message is sent
    // at the end.
    PutText(mOutgoingMessage, text, size);
    mOutgoingMessage.SetConnectionId(cVNNetMessage::kNoConnection);
    mOutgoingMessage.SetDestination(cVNNetMessage::kNoHandle);
    mOutgoingMessage.SetSource(mHandle);
    mOutgoingMessage.SetMethod(method);
    InformOtherObjects(mOutgoingMessage);
}

void cRoomCombinerController::InformCurrent(UWORD method)
{
    tInformList* list = InformList(method);
    // WriteValue is called last in this test, so it runs only with listeners present, and a value
    // that cannot be given is not sent.
    if (!list || list->empty() || !WriteValue(mOutgoingMessage, method))
        return;
    mOutgoingMessage.SetConnectionId(cVNNetMessage::kNoConnection);
    mOutgoingMessage.SetDestination(cVNNetMessage::kNoHandle);
    mOutgoingMessage.SetSource(mHandle);
    mOutgoingMessage.SetMethod(method);
    InformOtherObjects(mOutgoingMessage);
}

// Puts the present value of a parameter into message, for informs and for newly linked objects. On
// false the message may already be partly filled and must not be sent as a value.
bool cRoomCombinerController::WriteValue(cVNNetMessage& message, UWORD method) const
{
    message.SetLength(0);
    if (method == kConfiguration) {
        if (!mRoomZones)
            return false;
        message.AppendDataBufferUBYTES(mRoomZones, kRooms);
        for (const UBYTE* row : mLayout) {
            if (!row)
                return false;
            message.AppendDataBufferUBYTES(row, kRooms);
        }
        return true;
    }
    if (method == kLowestRooms) {
        message.AppendDataBufferUBYTES(mLowest, kRooms);
        return true;
    }
    if (method < kConfiguration || method >= kUnused)
        return false;
    // From here on the ranges rise as in ParameterMessage. Gains, counts, sources and their names
    // and colours are read through mLowest, so a joined room shows the values of its group.
    if (method < kRoomGain) {
        message.AppendDataBufferUWORD(mGain[mLowest[method - kZoneGain]]);
    } else if (method < kMeter) {
        message.AppendDataBufferUWORD(mGain[mLowest[method - kRoomGain]]);
    } else if (method < kZoneName) {
        return false;
    } else if (method < kZoneColour) {
        // Zone names and colours belong to the room's own zone and are not taken from the group.
        PutText(message, mZoneName[method - kZoneName], kZoneNameSize);
    } else if (method < kSourceCount) {
        message.AppendDataBufferUBYTE(mZoneColour[method - kZoneColour]);
    } else if (method < kOwnSource) {
        message.AppendDataBufferUBYTE(mSourceCount[mLowest[method - kSourceCount]]);
    } else if (method < kSourceName) {
        message.AppendDataBufferUBYTE(mCurrentSource[mLowest[method - kOwnSource]]);
    } else if (method < kSourceColour) {
        const int index = method - kSourceName;
        PutText(message, mSourceName[mLowest[index / kSources]][index % kSources], kSourceNameSize);
    } else if (method < kRoomSource) {
        const int index = method - kSourceColour;
        message.AppendDataBufferUBYTE(mSourceColour[mLowest[index / kSources]][index % kSources]);
    } else {
        message.AppendDataBufferUBYTE(mCurrentSource[mLowest[method - kRoomSource]]);
    }
    return true;
}

void cRoomCombinerController::UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod,
                                              UWORD sourceMethod)
{
    // Parameters without a stored value, such as the meters, are left to the base class.
    if (!WriteValue(mReplyMessage, sourceMethod)) {
        cNetObject::UpdateNewObject(connectionId, handle, destinationMethod, sourceMethod);
        return;
    }
    mReplyMessage.SetConnectionId(connectionId);
    mReplyMessage.SetDestination(handle);
    mReplyMessage.SetSource(mHandle);
    mReplyMessage.SetMethod(destinationMethod);
    SyscallSendMessage(mReplyMessage);
}

// ---- Status ----

void cRoomCombinerController::WriteStatus(cVNNetMessage& status) const
{
    status.SetLength(kStatusLength);
    UBYTE* out = status.GetDataBuffer();
    // Filling with kNoZone first means that a missing zone map or layout row is saved as empty
    // instead of as old buffer contents.
    std::memset(out, kNoZone, kStatusLength);
    out[0] = kStatusVersion;
    if (mRoomZones)
        std::memcpy(out + 1, mRoomZones, kRooms);
    for (int row = 0; row < kRooms; ++row)
        if (mLayout[row])
            std::memcpy(out + 1 + kRooms + 16 * row, mLayout[row], kRooms);
}

bool cRoomCombinerController::SetStatus(const cVNNetMessage& status)
{
    const int length = status.GetLength();
    const UBYTE version = length > 0 ? status.GetDataBufferUBYTE(0) : 0;
    if (version != kStatusVersion) {
        DEBUG_ERR_TRACE("Version number mismatch, Version  = %d", int(version));
        return false;
    }
    // Checked before anything is copied, so a block that is cut short changes nothing.
    if (length < kStatusLength || !mRoomZones) {
        DEBUG_ERR_TRACE("Room Combiner status too short (Expected %d, got %d)", kStatusLength, length);
        return false;
    }
    const UBYTE* data = status.GetDataBuffer() + 1;
    // The pointer above has skipped the version byte, so data starts with the zones. Links are
    // rebuilt below only if these differ.
    const bool differ = std::memcmp(data, mRoomZones, kRooms) != 0;
    for (int i = 0; i < kLayoutCells; ++i)
        if (mLayout[i / 16])
            mLayout[i / 16][i % 16] = data[kRooms + i];
    if (differ) {
        // Both removals read the old zone map, so they have to precede the copy.
        UnlinkAllSourceSelectors();
        CreateRoomAssignments(true);
        std::memcpy(mRoomZones, data, kRooms);
        // A stored map may name zones that the present configuration does not have. They are
        // dropped before links are made, so listeners are sent the map as it is really used.
        ValidateZones();
        CreateRoomAssignments(false);
        InformOtherObjectsOfNewZones();
    }
    return true;
}
