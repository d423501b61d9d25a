/*
 * Keeps a mixer's zone count, ways and stereo pairs in six byte cells and serves them as two
 * network parameters. The constructor places the cells first, because the other methods reach the
 * layout through those pointers. A zone-layout write is decoded into local copies and then parked
 * in the pending fields. From there CurrentSettingsStored applies it, usually called back by the
 * root, or, when only pairs differ, it is copied pair by pair. Input pairs skip the pending stage.
 * The root hears of an applied change once the cells hold it, and subscribers hear last.
 */
#include "UnitFirmware/Core/Audio/Mixer/MixerConfigurationNonVolatile.h"

#include "AES-Standards/Convert.h"
#include "Common/Qt/NonVolatileStorageManager.h"
#include "UnitFirmware/Core/Audio/Mixer/MixerConfigurationRootInterface.h"
#include "VNNet/Core/DebugTrace.h"
#include "VNNet/Core/SyscallSend.h"
#include "VNNet/Core/VNNetMessage.h"

#include <algorithm>
#include <cstring>

namespace {
constexpr UWORD kZoneLayoutMethod = PARAMETER_BASE;
constexpr UWORD kInputPairsMethod = PARAMETER_BASE + 1;

UBYTE LimitMixes(UBYTE mixes)
{
    // The pending arrays have kMaxNumberOfMixes entries, so the count must be cut before anything
    // is sized by it: 80 mixes become 64, and 70 default zones then become 64 too.
    return std::min(mixes, cMixerConfigurationBase::kMaxNumberOfMixes);
}
} // namespace

cMixerConfigurationNonVolatile::cMixerConfigurationNonVolatile(cNonVolatileStorageManager& storage,
                                                               cMixerConfigurationRootInterface* root, UBYTE inputs,
                                                               UBYTE mixes, UBYTE defaultZones)
    : cMixerConfigurationBase(inputs, LimitMixes(mixes))
    , cNetObject("Mixer Configuration", 2, false, false)
    , mRoot(root)
    , mDefaultNumberOfZones(std::min(defaultZones, LimitMixes(mixes)))
{
    if (mixes > kMaxNumberOfMixes || defaultZones > mNumberOfMixes)
        DEBUG_ERR_TRACE("Mixer configuration of %d mixes and %d zones limited to %d and %d", mixes, defaultZones,
                        mNumberOfMixes, mDefaultNumberOfZones);
    AllocateCells(storage);
    // Fallback cells are freshly zeroed memory with nothing stored in them, so the sentinel check
    // is skipped and the defaults are loaded.
    const bool stored = IsKeptInStorage() && storage.AreSentinelsCorrect(mStartSentinel, kStartSentinel, mEndSentinel,
                                                                         kEndSentinel, "Mixer Configuration");
    if (!stored) {
        Reset(mDefaultNumberOfZones);
        // Written after the defaults: if the unit stops in between, the sentinels are still wrong
        // and the next start loads the defaults again.
        WriteSentinels();
    }
    // Right sentinels only show that the cells were once initialised, not that their contents form
    // a valid layout. They are right by now, so replacing the contents is enough.
    if (!IsConfigValid())
        Reset(mDefaultNumberOfZones);
}

cMixerConfigurationNonVolatile::~cMixerConfigurationNonVolatile()
{
    // Done here, while mFallbackCells still exists: members and bases are destroyed only after
    // this body, and a message handled later would reach freed cells.
    Unregister();
}

// Places the cells in storage or, when one request fails, all six in a single ordinary block, so
// the configuration is never split between the two. With 4 input pairs, 8 mixes and 4 zone pairs
// the sizes are 2, 1, 4, 4, 8 and 2 bytes, 21 in total.
void cMixerConfigurationNonVolatile::AllocateCells(cNonVolatileStorageManager& storage)
{
    // The order of the cells is the unit's stored layout: never change it.
    const unsigned long sizes[6] = {sizeof(UWORD), 1, GetNumberOfInputPairs(), GetNumberOfZonePairs(), mNumberOfMixes,
                                    sizeof(UWORD)};
    UBYTE* cells[6] = {};
    bool allocated = true;
    for (int i = 0; i < 6; ++i) {
        // Requested even after an earlier failure; the result is only collected here and judged
        // after the loop.
        cells[i] = static_cast<UBYTE*>(storage.AllocateBBSRAM(sizes[i]));
        allocated = allocated && cells[i] != nullptr;
    }
    if (!allocated) {
        DEBUG_ERR_TRACE("No room for \"Mixer Configuration\" in the non-volatile storage; kept in memory only");
        unsigned long total = 0;
        for (unsigned long size : sizes)
            total += size;
        mFallbackCells = std::make_unique<UBYTE[]>(total);
        UBYTE* next = mFallbackCells.get();
        for (int i = 0; i < 6; ++i) {
            // Same order as in storage, packed without gaps: in the example above the cells start
            // at offsets 0, 2, 3, 7, 11 and 19.
            cells[i] = next;
            next += sizes[i];
        }
    }
    // The sentinels may sit at odd addresses: only ever copied, never dereferenced as words.
    mStartSentinel = reinterpret_cast<UWORD*>(cells[0]);
    mNumberOfZones = cells[1];
    mInputStereoPairs = cells[2];
    mZoneStereoPairs = cells[3];
    mXOverWays = cells[4];
    mEndSentinel = reinterpret_cast<UWORD*>(cells[5]);
}

void cMixerConfigurationNonVolatile::WriteSentinels()
{
    const UWORD start = kStartSentinel;
    const UWORD end = kEndSentinel;
    std::memcpy(mStartSentinel, &start, sizeof start);
    std::memcpy(mEndSentinel, &end, sizeof end);
}

// Leaves the pending fields alone, so a layout that is still waiting can replace these values
// later.
void cMixerConfigurationNonVolatile::Reset(UBYTE zones)
{
    *mNumberOfZones = zones;
    std::memset(mInputStereoPairs, 0, GetNumberOfInputPairs());
    std::memset(mZoneStereoPairs, 0, GetNumberOfZonePairs());
    std::memset(mXOverWays, 0, mNumberOfMixes);
}

void cMixerConfigurationNonVolatile::EntrypointMessage(cVNNetMessage& message)
{
    // Input pairs are forwarded as received, but a zone layout is not: its handler sends a message
    // of its own, with the layout that is live at that moment.
    switch (message.GetMethod()) {
    case kInputPairsMethod:
        // Passed on to the other subscribers also when nothing changed.
        if (SetInputStereoPairs(message))
            InformOtherObjects(message);
        break;
    case kZoneLayoutMethod: SetNumberOfZonesZoneStereoPairsAndXOverWays(message); break;
    default: cNetObject::EntrypointMessage(message); break;
    }
}

// Payload: the zone count, one way byte per mix, one flag per zone pair, and the immediate flag in
// the last byte. With 8 mixes and 4 pairs the ways are bytes 1 to 8 and the pairs bytes 9 to 12.
// Everything is decoded into locals first, so a refused write leaves both the live and the pending
// layout as they were.
bool cMixerConfigurationNonVolatile::SetNumberOfZonesZoneStereoPairsAndXOverWays(const cVNNetMessage& message)
{
    // Read by index: a short write would be read past its end.
    if (message.GetLength() < GetZoneLayoutLength()) {
        DEBUG_ERR_TRACE("Zone layout of %d bytes for \"%s\" is shorter than its %d bytes; ignored", message.GetLength(),
                        NameText(), GetZoneLayoutLength());
        return false;
    }
    const UBYTE zones = message.GetDataBufferUBYTE(0);
    bool layoutChanged = zones != GetNumberOfZones();
    UBYTE ways[kMaxNumberOfMixes] = {};
    for (int mix = 0; mix < mNumberOfMixes; ++mix) {
        ways[mix] = message.GetDataBufferUBYTE(1 + mix);
        layoutChanged = layoutChanged || ways[mix] != mXOverWays[mix];
    }
    UBYTE pairs[kMaxNumberOfMixes / 2] = {};
    bool stereoChanged = false;
    if (mNumberOfMixes >= 2) {
        for (int pair = 0; pair < GetNumberOfZonePairs(); ++pair) {
            // Reduced to 0 or 1, so that a flag sent as another non-zero value does not count as a
            // change.
            pairs[pair] = UBYTEToBool(message.GetDataBufferUBYTE(1 + mNumberOfMixes + pair)) ? 1 : 0;
            stereoChanged = stereoChanged || pairs[pair] != (IsZoneStereoPair(pair) ? 1 : 0);
        }
    }
    const bool immediate = UBYTEToBool(message.GetDataBufferUBYTE(GetZoneLayoutLength() - 1));

    // A stereo change that takes effect at once must leave the live layout valid: pairing a zone
    // doubles its ways, which may no longer fit above the zones.
    if (!immediate && !layoutChanged && stereoChanged && !PendingStereoFitsLiveLayout(pairs)) {
        DEBUG_ERR_TRACE("Invalid Mixer Config!");
        InformOfNewNumberOfZonesZoneStereoPairsAndXOverWays(false);
        return false;
    }

    // There is one pending layout: a further write before the root calls back replaces it, and the
    // later one is applied.
    mPendingNumberOfZones = zones;
    std::memcpy(mPendingXOverWays, ways, sizeof ways);
    std::memcpy(mPendingZoneStereoPairs, pairs, sizeof pairs);

    if (immediate) {
        // The root's CurrentSettingsStored leads back to the method of the same name here, which
        // does the copying. This path is taken even when nothing differs from the live layout.
        if (mRoot)
            mRoot->CurrentSettingsStored(true);
        else
            CurrentSettingsStored(true);
        return true;
    }
    // The live cells stay as they are and nothing is sent yet; subscribers hear of the new layout
    // when CurrentSettingsStored applies it.
    if (layoutChanged) {
        if (mRoot)
            mRoot->MixerConfigAboutToChange();
        else
            CurrentSettingsStored(false);
        return true;
    }
    if (stereoChanged) {
        for (int pair = 0; pair < GetNumberOfZonePairs(); ++pair) {
            if (IsZoneStereoPair(pair) != (mPendingZoneStereoPairs[pair] != 0)) {
                // Written before the root is told, so that it finds the new pairing when it looks
                // at the configuration.
                mZoneStereoPairs[pair] = mPendingZoneStereoPairs[pair];
                if (mRoot)
                    mRoot->ZoneStereoChanged(UBYTE(pair));
            }
        }
        // Once after the loop, when all pairs have their final values, rather than once per pair.
        if (mRoot)
            mRoot->StereosChanged();
    }
    // Also reached when the write changed nothing, so its sender still gets an answer.
    InformOfNewNumberOfZonesZoneStereoPairsAndXOverWays(false);
    return true;
}

bool cMixerConfigurationNonVolatile::PendingStereoFitsLiveLayout(const UBYTE* pairs) const
{
    // The pairs are tried on a local candidate, with the live zones and ways, and not on the live
    // cells.
    cMixerConfiguration candidate(mNumberOfInputs, mNumberOfMixes);
    candidate = *this;
    for (int pair = 0; pair < GetNumberOfZonePairs(); ++pair)
        candidate.SetZoneStereoPair(pair, pairs[pair] != 0);
    return candidate.IsConfigValid();
}

bool cMixerConfigurationNonVolatile::SetInputStereoPairs(const cVNNetMessage& message)
{
    // Without a pair there is nothing to read, so even an empty message is accepted and passed on.
    if (mNumberOfInputs < 2)
        return true;
    if (message.GetLength() < GetInputPairsLength()) {
        DEBUG_ERR_TRACE("Input pairs of %d bytes for \"%s\" are shorter than their %d bytes; ignored",
                        message.GetLength(), NameText(), GetInputPairsLength());
        return false;
    }
    bool changed = false;
    for (int pair = 0; pair < GetNumberOfInputPairs(); ++pair) {
        const bool stereo = UBYTEToBool(message.GetDataBufferUBYTE(pair));
        // Only real changes reach the cells and the root: live flags 0 1 0 and a message of 1 1 0
        // give one InputStereoChanged(0) and then one StereosChanged.
        if (stereo == IsInputStereoPair(pair))
            continue;
        mInputStereoPairs[pair] = stereo ? 1 : 0;
        changed = true;
        if (mRoot)
            mRoot->InputStereoChanged(UBYTE(pair));
    }
    if (changed && mRoot)
        mRoot->StereosChanged();
    return true;
}

// Relies on an earlier zone-layout write having filled the pending fields, which start at zero.
void cMixerConfigurationNonVolatile::CurrentSettingsStored(bool immediate)
{
    *mNumberOfZones = mPendingNumberOfZones;
    // The cell has only mNumberOfMixes bytes, while the pending array has the full 64; copying the
    // whole array would run into the end sentinel.
    std::memcpy(mXOverWays, mPendingXOverWays, mNumberOfMixes);
    std::memcpy(mZoneStereoPairs, mPendingZoneStereoPairs, GetNumberOfZonePairs());
    if (!IsConfigValid()) {
        DEBUG_ERR_TRACE("Invalid Mixer Config!");
        // One zone for each mix, not the constructor's default count: 8 mixes give 8 zones.
        Reset(mNumberOfMixes);
    }
    if (mRoot)
        mRoot->MixerConfigChanged(immediate);
    InformOfNewNumberOfZonesZoneStereoPairsAndXOverWays(true);
}

void cMixerConfigurationNonVolatile::InformOfNewNumberOfZonesZoneStereoPairsAndXOverWays(bool flag)
{
    // From nobody in particular, so that every subscriber hears it, the writer too.
    cVNNetMessage message;
    WriteZoneLayout(message, flag);
    message.SetConnectionId(cVNNetMessage::kNoConnection);
    message.SetSource(cVNNetMessage::kNoHandle);
    message.SetDestination(cVNNetMessage::kNoHandle);
    message.SetMethod(kZoneLayoutMethod);
    InformOtherObjects(message);
}

void cMixerConfigurationNonVolatile::UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod,
                                                     UWORD sourceMethod)
{
    // The flag is 0 because this answer reports the present state and not a newly applied layout.
    if (sourceMethod == kZoneLayoutMethod)
        WriteZoneLayout(mReplyMessage, false);
    else if (sourceMethod == kInputPairsMethod)
        WriteInputPairs(mReplyMessage);
    else {
        cNetObject::UpdateNewObject(connectionId, handle, destinationMethod, sourceMethod);
        return;
    }
    mReplyMessage.SetConnectionId(connectionId);
    mReplyMessage.SetDestination(handle);
    mReplyMessage.SetSource(mHandle);
    mReplyMessage.SetMethod(destinationMethod);
    SyscallSendMessage(mReplyMessage);
}
