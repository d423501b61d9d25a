#pragma once

#include "VNNet/Core/NetObject.h"

/// A net object of the mixing blocks (the mixers and the ducker): answers the store methods
/// (scene store and recall) with its status, informs its subscribers of one value at a time and
/// answers new subscribers from its reply message. Adds no state; used on the owner's thread like
/// any cNetObject.
class cMixerNetObject : public cNetObject
{
public:
    using cNetObject::cNetObject;

    /// Writes the whole status (scene store) into status, its length set.
    virtual void WriteStatus(cVNNetMessage& status) const = 0;
    /// Replies with the whole status to the sender of request.
    void GetStatus(const cVNNetMessage& request);
    /// Applies a status; applyAll false spares what the recall filters keep. False, with nothing
    /// changed, when it is refused.
    virtual bool SetStatus(const cVNNetMessage& status, bool applyAll) = 0;

protected:
    /// Answers the store methods (set, get, set if not safed) with the status; false for any
    /// other method.
    bool TakeStoreMessage(const cVNNetMessage& message);
    /// Sends value (one byte, or a big-endian word) under method to its subscribers; nothing is
    /// built when nobody listens.
    void Inform(UWORD method, UWORD value, bool asByte);
    /// A gain (1/256 dB) as its wire word.
    void InformGain(UWORD method, SWORD gain);
    /// Addresses the reply message, its payload already written, to a new subscriber and sends it.
    void SendNewObjectReply(UWORD connectionId, UWORD handle, UWORD destinationMethod);
};
