/*
 * Builds the 16384-entry level table once and shares it through a single accessor. The constructor
 * fills the entries in index order, first copied literals, then three polynomial fits, then one
 * closing literal. No entry is written after that, so readers need only the reference.
 */
#include "UnitFirmware/Core/Audio/Metering/MeterTodBLookup.h"

#include <iterator>

namespace {

// Entries 0 to 62: below the range where the fits hold.
constexpr SWORD kQuietEntries[] = {
    -32767, -21551, -20038, -19109, -18497, -18025, -17602, -17174, -16927, -16695, -16476, -16271, -16078,
    -15896, -15726, -15565, -15414, -15272, -15139, -15014, -14895, -14784, -14678, -14579, -14485, -14395,
    -14310, -14230, -14152, -14078, -14007, -13939, -13873, -13809, -13747, -13686, -13627, -13569, -13512,
    -13456, -13401, -13346, -13292, -13239, -13186, -13133, -13081, -13029, -12978, -12928, -12878, -12829,
    -12781, -12734, -12688, -12644, -12602, -12561, -12523, -12487, -12454, -12424, -12397};
static_assert(std::size(kQuietEntries) == 63, "entries 0 to 62");

// The fits, highest power first, in single precision as the unit evaluates them.
constexpr float kFit1[] = {-15669583872.0f, 1354736384.0f, -44888940.0f, 782648.9375f, -14753.2236328125f};
constexpr float kFit2[] = {-3825582.25f, 2645969.5f, -701389.6875f, 97831.1171875f, -10129.40234375f};
constexpr float kFit3[] = {4465.51708984375f, -11887.314453125f, 13108.21484375f, -5671.6298828125f};

// Uses Horner's scheme. For kFit3 and index 8192, x is 0.5 and the sum about -1531.2, stored as
// -1531, close to -5.98 dB.
template <size_t N>
SWORD Evaluate(const float (&coefficients)[N], int index)
{
    const float x = float(index) * (1.0f / 16384.0f);
    float sum = coefficients[0];
    for (size_t k = 1; k < N; ++k) {
        // Each step rounded to single precision (no fused multiply-add), as the unit computes it.
        const volatile float product = sum * x;
        sum = product + coefficients[k];
    }
    // Both clamps come before the cast, because a sum outside the SWORD range would not survive
    // the conversion.
    if (sum >= 32767.0f)
        return 32767;
    if (sum <= -32768.0f)
        return -32768;
    return SWORD(int(sum)); // toward zero
}

} // namespace

cMeterLevelTodBConvertLookup::cMeterLevelTodBConvertLookup()
{
    int i = 0;
    // The loops share i, so each range starts where the previous one ended: 63 to 510, 511 to
    // 4094, 4095 to 16382. Changing one bound moves the start of the next fit.
    for (; i < 63; ++i)
        mTable[i] = kQuietEntries[i];
    for (; i <= 510; ++i)
        mTable[i] = Evaluate(kFit1, i);
    for (; i <= 4094; ++i)
        mTable[i] = Evaluate(kFit2, i);
    for (; i <= 16382; ++i)
        mTable[i] = Evaluate(kFit3, i);
    mTable[16383] = 14;
}

const cMeterLevelTodBConvertLookup& GetMeterTodBLookup()
{
    // The first call runs the constructor with its 16320 Evaluate calls.
    static const cMeterLevelTodBConvertLookup lookup;
    return lookup;
}
