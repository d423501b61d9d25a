#pragma once

#include <atomic>

/// The program-wide factors by which drawn widgets and images scale their fixed pixel sizes.
/// Static members only; each starts at 1.0 and nothing in the program changes them yet. Written
/// on the GUI thread, read from any thread (drawing runs on the image-loading thread too).
class cScreenScaling
{
public:
    cScreenScaling() = delete;

    /// The drawn-size factor f, and the QML font factor f times the application's device pixel
    /// ratio (1.0 without a GUI application).
    static void SetScalingFactor(double f);
    /// The same with the device pixel ratio given.
    static void SetScalingFactor(double f, double devicePixelRatio);
    static double GetScalingFactor();
    static double GetQMLFontScalingFactor();

    static void SetPixelDensity(double density);
    static double GetPixelDenisty();

    /// Fonts need no platform correction here.
    static double GetPlatformDpiFontScale();

private:
    static std::atomic<double> mScreenScalingFactor;
    static std::atomic<double> mQMLFontScalingFactor;
    static std::atomic<double> mPixelDensity;
};
