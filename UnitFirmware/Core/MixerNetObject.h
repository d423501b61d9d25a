#pragma once

#include "VNNet/Core/NetObject.h"

/// A net object of the mixing blocks (the mixers and the ducker) that informs its subscribers of
/// one value at a time and answers new subscribers from its reply message. Adds no state; used on
/// the owner's thread like any cNetObject.
class cMixerNetObject : public cNetObject
{
public:
    using cNetObject::cNetObject;

protected:
    /// Sends value (one byte, or a big-endian word) under method to its subscribers; nothing is
    /// built when nobody listens.
    void Inform(UWORD method, UWORD value, bool asByte);
    /// A gain (1/256 dB) as its wire word.
    void InformGain(UWORD method, SWORD gain);
    /// Addresses the reply message, its payload already written, to a new subscriber and sends it.
    void SendNewObjectReply(UWORD connectionId, UWORD handle, UWORD destinationMethod);
};
