/*
 * Keeps the scale factors in independent atomics, so drawing code can read them without a lock.
 * Setting the drawn factor also recomputes the QML font factor from it, while the pixel density is
 * stored separately and affects neither.
 */
#include "QtGUIComponents/Widgets/ScreenScaling.h"

#include <QtGui/QGuiApplication>

// Constant-initialised, so they hold 1.0 before any static constructor runs.
std::atomic<double> cScreenScaling::mScreenScalingFactor{1.0};
std::atomic<double> cScreenScaling::mQMLFontScalingFactor{1.0};
std::atomic<double> cScreenScaling::mPixelDensity{1.0};

void cScreenScaling::SetScalingFactor(double f)
{
    SetScalingFactor(f, qGuiApp ? qGuiApp->devicePixelRatio() : 1.0);
}

void cScreenScaling::SetScalingFactor(double f, double devicePixelRatio)
{
    mScreenScalingFactor.store(f);
    // With f 1.5 on a display of ratio 2.0, the drawn factor becomes 1.5 and the font factor 3.0.
    mQMLFontScalingFactor.store(devicePixelRatio * f);
}

double cScreenScaling::GetScalingFactor()
{
    return mScreenScalingFactor.load();
}

double cScreenScaling::GetQMLFontScalingFactor()
{
    return mQMLFontScalingFactor.load();
}

void cScreenScaling::SetPixelDensity(double density)
{
    mPixelDensity.store(density);
}

double cScreenScaling::GetPixelDenisty()
{
    return mPixelDensity.load();
}

double cScreenScaling::GetPlatformDpiFontScale()
{
    return 1.0;
}
