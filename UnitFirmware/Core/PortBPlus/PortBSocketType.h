#pragma once

#include "UnitFirmware/Core/Tether/OptionCardLinkDriverInterface.h"
#include "VNNet/Core/NetObject.h"

/// What kind of input socket a Port B input channel has.
enum eInputSocketType : SLONG
{
    INPUT_SOCKET_NONE = 0, // nothing fitted, or an output card
    INPUT_SOCKET_DIGITAL = 1,
    INPUT_SOCKET_ANALOGUE = 2, // analogue input with mic preamp
    INPUT_SOCKET_DELUXE_MIC = 3
};

/// "Port B Socket Type": one socket type per Port B input channel 0-127 (parameter 4096 + n, one
/// byte), all none until the card's driver sets them. Made by the audio core; Syscall thread,
/// SetInputSocketType from the unit tick under the poll lock.
class cPortBSocketType : public cNetObject, public cInputSocketTypeTable
{
public:
    static constexpr const char* kName = "Port B Socket Type";
    static constexpr int kChannels = 128;
    static constexpr UWORD kFirstMethod = 4096;

    explicit cPortBSocketType(const char* name);
    ~cPortBSocketType() override;

    /// Tells the subscribers of the channel only when its type changes; a channel of 128 or
    /// more is reported and ignored.
    void SetInputSocketType(UBYTE channel, eInputSocketType type);
    /// The Port B link driver's form: the type as its byte (a value above 3 is stored as given).
    void SetInputSocketType(UBYTE channel, UBYTE type) override { SetInputSocketType(channel, eInputSocketType(type)); }
    /// None for a channel of 128 or more.
    eInputSocketType GetInputSocketType(UBYTE channel) const;

    /// A write is stored and always passed on to the subscribers.
    void EntrypointMessage(cVNNetMessage& message) override;
    void UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod, UWORD sourceMethod) override;

private:
    eInputSocketType mTypes[kChannels] = {};
};
