#pragma once

/// Level-to-pixel conversions for meters. Static and stateless: any thread.
class cScaleUtility
{
public:
    cScaleUtility() = delete;

    /// floor((gain - minimum) * scale).
    static int GetHeightFromGain(int gain, float scale, int minimum);
    /// (gain - minimum) on a height spread over minimum to maximum, rounded to nearest.
    static int GetHeightFromGain(int gain, int minimum, int maximum, int height);
    static float GetFloatHeightFromGain(int gain, float scale, int minimum);
    /// floor((level - minimum) * scale).
    static int ScaleLevel(int level, float scale, int minimum);
    /// base + ceil(height / scale), truncated.
    static int ScaleHeight(float height, float scale, int base);
    /// fullHeight truncated above maximum, 0 below minimum, (level - minimum) * scale between.
    static float ScaleLevelFloat(int level, float scale, int minimum, int maximum, float fullHeight);
};
