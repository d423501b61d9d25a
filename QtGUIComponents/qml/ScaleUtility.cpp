/*
 * Maps gains and levels to heights by taking off a minimum and multiplying by a scale; the
 * functions differ in how they round.
 */
#include "QtGUIComponents/qml/ScaleUtility.h"

#include <cmath>

int cScaleUtility::GetHeightFromGain(int gain, float scale, int minimum)
{
    return int(std::floor(float(gain - minimum) * scale));
}

int cScaleUtility::GetHeightFromGain(int gain, int minimum, int maximum, int height)
{
    // Halves round away from zero: gain 5 on 0 to 10 with height 25 gives 12.5, so 13.
    return int(roundf(float(gain - minimum) * (float(height) / float(maximum - minimum))));
}

float cScaleUtility::GetFloatHeightFromGain(int gain, float scale, int minimum)
{
    return float(gain - minimum) * scale;
}

int cScaleUtility::ScaleLevel(int level, float scale, int minimum)
{
    return int(std::floor(float(level - minimum) * scale));
}

int cScaleUtility::ScaleHeight(float height, float scale, int base)
{
    return int(float(base) + std::ceil(height / scale));
}

float cScaleUtility::ScaleLevelFloat(int level, float scale, int minimum, int maximum, float fullHeight)
{
    // A level equal to maximum is not cut here but scaled below.
    if (level > maximum)
        return float(int(fullHeight));
    if (level < minimum)
        return 0.0f;
    return float(level - minimum) * scale;
}
