/*
 * Reports the playback state of three slots and passes change requests to the slot concerned.
 * Slot() is the common access for reporting and gives null both for an empty slot and for a number
 * out of range, so its callers handle the two cases alike. Parameters other than the playback
 * state are left to the base class.
 */
#include "UnitFirmware/Core/Features/Playback/OrvelPlaybackManager.h"

#include "UnitFirmware/Core/Features/Playback/PlaybackSlot.h"
#include "VNNet/Core/SyscallSend.h"
#include "VNNet/Core/VNNetMessage.h"

cOrvelPlaybackManager::cOrvelPlaybackManager(cNonVolatileStorageManager& storage, const QString& audioFolder)
    : cPlaybackManager(storage, false, audioFolder)
{
    // No player here to watch: only an upload's time-out needs the tick.
    TickOnlyForUploads();
}

// Defined here, where cPlaybackSlot is a complete type, because destroying the unique_ptr members
// needs that; the header only declares the class.
cOrvelPlaybackManager::~cOrvelPlaybackManager()
{
    Unregister();
}

void cOrvelPlaybackManager::PackPlaybackStateMessage(cVNNetMessage& message, UBYTE slot) const
{
    const cPlaybackSlot* player = Slot(slot);
    // The base class name is needed in the call, since this class's two-argument method hides the
    // base one. An empty slot is packed as track 0, Idle and without a name, so the message is
    // always filled.
    if (player)
        cPlaybackManager::PackPlaybackStateMessage(message, slot, player->Track(), player->Channel(), player->State(),
                                                   player->Name());
    else
        cPlaybackManager::PackPlaybackStateMessage(message, slot, 0, cPlayback::MonoLeft, cPlayback::Idle, QString());
}

void cOrvelPlaybackManager::InformPlaybackState(UBYTE slot)
{
    // Unlike packing, informing skips an empty slot altogether.
    if (const cPlaybackSlot* player = Slot(slot))
        cPlaybackManager::InformPlaybackState(slot, player->Track(), player->Channel(), player->State(),
                                              player->Name());
}

const cPlaybackSlot* cOrvelPlaybackManager::Slot(UBYTE slot) const
{
    return slot < kNumberOfSlots ? mSlots[slot].get() : nullptr;
}

void cOrvelPlaybackManager::UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod,
                                            UWORD sourceMethod)
{
    if (sourceMethod != PARAM_PLAYBACK_STATE) {
        cPlaybackManager::UpdateNewObject(connectionId, handle, destinationMethod, sourceMethod);
        return;
    }
    // One request is answered with three messages, one per slot, because the state parameter
    // covers them all. Empty slots are included, so the new object learns that they are idle.
    for (UBYTE slot = 0; slot < kNumberOfSlots; ++slot) {
        cVNNetMessage message;
        message.SetConnectionId(connectionId);
        message.SetDestination(handle);
        message.SetSource(GetHandle());
        message.SetMethod(destinationMethod);
        PackPlaybackStateMessage(message, slot);
        SyscallSendMessage(message);
    }
}

void cOrvelPlaybackManager::StartPlaying(cPlayback::eChannel channel, UWORD track)
{
    // No player process to start on this unit.
    Q_UNUSED(channel);
    Q_UNUSED(track);
}

void cOrvelPlaybackManager::StopAllSlots() { }

void cOrvelPlaybackManager::RequestChangePlaybackState(UBYTE slot, cPlayback::ePlaybackState state)
{
    // The range is tested before the array is read, and a request for an empty slot is dropped.
    if (slot < kNumberOfSlots && mSlots[slot])
        mSlots[slot]->RequestStateChange(state);
}
