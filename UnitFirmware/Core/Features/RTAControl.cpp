/*
 * Turns a fixed table of band-pass coefficients into integer filter words and writes them to the
 * monitor processor. For each band the table gives three values; b2 is derived as the negative of
 * b0, and b1 is written as 0. A band goes to two blocks, and a null processor ends the call before
 * anything is written.
 */
#include "UnitFirmware/Core/Features/RTAControl.h"

#include "UnitFirmware/Core/Hardware/FPGAMonitorProc.h"

#include <cmath>
#include <cstdint>

namespace {

// The band words' scale, and the rounding offset they carry.
constexpr double kRTAScale = 1073741824.0;
// Added after scaling, to positive and negative words alike.
constexpr double kRTARounding = 127.0;

// Scales by 2^30, cuts towards zero and adds 127: 0.25 becomes 268435456 + 127 = 268435583. The
// step through int32 is needed because converting a negative double straight to an unsigned type
// is undefined. A signed word at this scale holds values from -2 to just under 2.
ULONG RTABandWord(double value)
{
    // Every table value lies well inside the word.
    return ULONG(std::int32_t(std::trunc(value * kRTAScale) + kRTARounding));
}

} // namespace

const cRTAControl::sBand cRTAControl::kBandTable[kBands] = {
    {0.000225638, 1.99954701, -0.999548724},  {0.000282032, 1.99943326, -0.999435936},
    {0.000349696, 1.999296493, -0.999300608}, {0.000451175, 1.9990908, -0.999097651},
    {0.000563905, 1.998861487, -0.998872191}, {0.000710416, 1.998562179, -0.998579168},
    {0.000901943, 1.998168724, -0.998196115}, {0.001127174, 1.997702863, -0.997745652},
    {0.001408571, 1.99711602, -0.997182858},  {0.001802261, 1.996286014, -0.996395478},
    {0.002251813, 1.995325415, -0.995496374}, {0.002813185, 1.994106658, -0.99437363},
    {0.003542028, 1.992492414, -0.992915944}, {0.00449353, 1.990330664, -0.99101294},
    {0.005610631, 1.987713909, -0.988778737}, {0.007059142, 1.984193736, -0.985881717},
    {0.008947038, 1.979389443, -0.982105924}, {0.011159007, 1.973447438, -0.977681987},
    {0.013910281, 1.965582533, -0.972179439}, {0.017736817, 1.953763316, -0.964526366},
    {0.022074464, 1.939115654, -0.955851072}, {0.02744419, 1.919124519, -0.94511162},
    {0.034339856, 1.890403016, -0.931320288}, {0.043216482, 1.848319554, -0.913567037},
    {0.053462547, 1.792503111, -0.893074906}, {0.066478046, 1.710299741, -0.867043908},
    {0.083007696, 1.587610689, -0.833984609}, {0.101790491, 1.423622739, -0.796419019},
    {0.12434228, 1.193523508, -0.75131544},   {0.154362031, 0.836504874, -0.691275939},
    {0.186727862, 0.400722465, -0.626544277}, {0.186727862, 0.400722465, -0.626544277},
};

void cRTAControl::InitaliseRTA(cFPGAMonitorProc* monitor)
{
    if (!monitor)
        return;
    for (int band = 0; band < kBands; ++band) {
        const sBand& row = kBandTable[band];
        const ULONG b0 = RTABandWord(row.mB0);
        // Converted from the negated value, not by negating b0's word, so that the offset of 127
        // is added here too.
        const ULONG b2 = RTABandWord(-row.mB0);
        const ULONG minusA1 = RTABandWord(row.mMinusA1);
        const ULONG minusA2 = RTABandWord(row.mMinusA2);
        // Band 21 gives block 1 and index 5, and is written to blocks 1 and 3.
        const UBYTE block = UBYTE(band / kBandsPerBlock);
        const UBYTE index = UBYTE(band % kBandsPerBlock);
        // b2, b1, b0, -a2, -a1, in both of the band's blocks.
        for (UBYTE copy : {block, UBYTE(block + 2)})
            monitor->WriteOneBiquad(cFPGAMonitorProc::GetRTABandCoefBaseAddress(copy, index), b2, 0, b0, minusA2,
                                    minusA1);
    }
}
