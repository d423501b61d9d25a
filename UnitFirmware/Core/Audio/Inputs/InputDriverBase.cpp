/*
 * Carries scene safes and MIDI commands for a port's preamps to the analogue input object that the
 * port's GetAnalogueInput() finds. A null result turns a setter into a no-op and makes a getter
 * answer off or false, so a caller need not know how many inputs the port has.
 */
#include "UnitFirmware/Core/Audio/Inputs/InputDriverBase.h"

#include "UnitFirmware/Core/Audio/Inputs/AnalogueInput.h"

namespace {
constexpr SWORD kAnalogueGainOff = -32767;
}

void cInputDriverBase::SetAnalogueInputRecallFilter(UWORD input, bool safe)
{
    if (cAnalogueInput* analogue = GetAnalogueInput(input))
        analogue->SetRecallFilter(safe);
}

void cInputDriverBase::SetDigitalInputRecallFilter(UWORD, bool)
{
    // A port with digital inputs overrides this.
}

void cInputDriverBase::MIDISetGain(UWORD input, SWORD gain) const
{
    if (cAnalogueInput* analogue = GetAnalogueInput(input))
        analogue->MIDISetGain(gain);
}

void cInputDriverBase::MIDISetPad(UWORD input, bool on) const
{
    if (cAnalogueInput* analogue = GetAnalogueInput(input))
        analogue->MIDISetPad(on);
}

void cInputDriverBase::MIDISetPhPwr(UWORD input, bool on) const
{
    if (cAnalogueInput* analogue = GetAnalogueInput(input))
        analogue->MIDISetPhPwr(on);
}

SWORD cInputDriverBase::MIDIGetGain(UWORD input) const
{
    const cAnalogueInput* analogue = GetAnalogueInput(input);
    // Zero would read as a real gain of 0 dB, so a missing input answers with the off value.
    return analogue ? analogue->Gain() : kAnalogueGainOff;
}

bool cInputDriverBase::MIDIGetPad(UWORD input) const
{
    const cAnalogueInput* analogue = GetAnalogueInput(input);
    // A missing input cannot be told from one whose pad is off.
    return analogue && analogue->Pad();
}

bool cInputDriverBase::MIDIGetPhantomPower(UWORD input) const
{
    const cAnalogueInput* analogue = GetAnalogueInput(input);
    return analogue && analogue->PhantomPower();
}
