#pragma once

#include "QtGUIComponents/VNNetDrivers/VNCCFormat.h"

/// Rounding and the frequency and gain texts behind the value formats. Stateless; any thread.
namespace VNCCValueInterpreter {

/// x rounded half away from zero to 0 to 4 decimals; any other number of places returns x.
double RoundAndTruncate(cVNCCFormat::eVNCCTypeDecimalPlaces places, double x);
/// x cut toward zero to 0 to 4 decimals; any other number of places returns x.
double Truncate(cVNCCFormat::eVNCCTypeDecimalPlaces places, double x);

/// 1000 Hz and above as kHz with 2 decimals, from 100 Hz whole hertz, below that 1 decimal.
cValueUnitStrings GetFrequencyStrings(double f, bool compressUnits);
/// As GetFrequencyStrings, but kilohertz with 1 decimal and the unit "k".
cValueUnitStrings GetCompactFrequencyStrings(double f, bool compressUnits);
/// One text with the kilo sign in the number ("1.25k"); wholeNumbers drops every decimal.
QString GetFrequencyString(double f, bool wholeNumbers);
/// The gain of a code (0 counts as -32767/256 dB) times scale, whole, with "+" above 0.
QString GetOffsetGainString(UWORD code, float scale);

} // namespace VNCCValueInterpreter
