/*
 * Maps an encoder turn to a share of the range, from a table up to 12 detents and by a linear rise
 * beyond.
 */
#include "QtGUIComponents/VNNetDrivers/EncoderSteps.h"

double LeastEncoderFraction(int detents, bool byteCounts)
{
    switch (detents) {
    case 3: return 0.0001;
    case 4: return 0.00033;
    case 5: return 0.001;
    case 6: return 0.0033;
    case 7: return 0.01;
    case 8: return 0.02;
    case 9:
    case 10: return 0.04;
    case 11:
    case 12: return 0.06;
    default: break;
    }
    if (detents < 3)
        return 0.0;
    const auto count = [byteCounts](int n) { return double(byteCounts ? n % 256 : n); };
    // Whole counts of 30 detents give 0.06 + 0.007 * 18 + 0.01 * 4 = 0.226.
    double fraction = 0.06 + 0.007 * count(detents - 12);
    if (detents >= 27)
        fraction += 0.01 * count(detents - 26);
    return fraction;
}
