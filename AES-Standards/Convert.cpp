/*
 * Converts gain, frequency, time and switch values to and from integer codes. Gain is offset
 * binary; frequency and time are logarithmic, and their encoders share one truncating, wrapping
 * helper.
 */
#include "AES-Standards/Convert.h"

#include "VNNet/Core/DebugTrace.h"

#include <cmath>

namespace {

constexpr double kLog10Of2 = 0.3010299956639812;
constexpr double kFreqStepsPerOctave = 4608.0;
constexpr double kTimeDecadesPerCode = 11.0 / 65536.0; // 0.0001678466796875
constexpr double kOneMicrosecond = 1e-6;

// Truncates toward zero and keeps the low 16 bits. A value that is not finite (the
// logarithm of zero or of a negative number) has no code and gives 0.
UWORD WrapToUWORD(double value)
{
    if (!std::isfinite(value))
        return 0;
    // Reducing before the cast matters because converting an oversized double to an integer is
    // undefined.
    const double truncated = std::fmod(std::trunc(value), 65536.0);
    return UWORD(static_cast<long long>(truncated) & 0xFFFF);
}

} // namespace

SWORD UWORDToGain(UWORD code)
{
    if (code == 0)
        return kGainOff;
    // Flipping the top bit maps 0x8000 to 0 dB. Code 1 also yields kGainOff, which encodes back as
    // 0.
    return SWORD(code ^ 0x8000);
}

UWORD GainToUWORD(SWORD gain)
{
    if (gain == kGainOff)
        return 0;
    return UWORD(UWORD(gain) ^ 0x8000);
}

double UWORDToFreq(UWORD code)
{
    return 4.0 * std::pow(2.0, code / kFreqStepsPerOctave);
}

UWORD FreqToUWORD(double hz)
{
    // Below 4 Hz the logarithm is negative and wraps: 2 Hz gives -4608, stored as 60928.
    return WrapToUWORD(std::log10(hz * 0.25) / kLog10Of2 * kFreqStepsPerOctave);
}

double UWORDToTime(UWORD code)
{
    if (code == 0)
        return 0.0;
    return std::pow(10.0, (code - 1) * kTimeDecadesPerCode) * kOneMicrosecond;
}

UWORD TimeToUWORD(double seconds)
{
    if (seconds == 0.0)
        return 0;
    // Adding 1 mirrors the decoder's code - 1, so 1 µs becomes code 1.
    return WrapToUWORD(std::log10(seconds / kOneMicrosecond) / kTimeDecadesPerCode + 1.0);
}

UBYTE BoolToUBYTE(bool value)
{
    return value ? 1 : 0;
}

bool UBYTEToBool(UBYTE value)
{
    if (value > 1)
        DEBUG_ERR_TRACE("Bad conversion to boolean for UBYTE with value 0x%X", unsigned(value));
    return value != 0;
}
