#pragma once

#include "VNNet/Core/VNTypes.h"

// The 16-bit codes parameters travel as. Pure functions; the encoders truncate toward zero
// and keep the low 16 bits, so values outside the encodable range wrap around.

/// Gain in 1/256 dB; -32767 is off (minus infinity).
constexpr SWORD kGainOff = -32767;

SWORD UWORDToGain(UWORD code);
UWORD GainToUWORD(SWORD gain);
/// 4 Hz times 2 to the power code / 4608.
double UWORDToFreq(UWORD code);
UWORD FreqToUWORD(double hz);
/// Seconds; code 0 is zero time, code 1 is 1 µs, 65536 codes span 11 decades.
double UWORDToTime(UWORD code);
UWORD TimeToUWORD(double seconds);
UBYTE BoolToUBYTE(bool value);
/// Any value but 0 or 1 is reported and read as true.
bool UBYTEToBool(UBYTE value);
