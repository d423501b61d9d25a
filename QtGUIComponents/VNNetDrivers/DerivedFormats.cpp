/*
 * Turns 16-bit codes into display text and, for delays and fixed-point numbers, into a magnitude
 * that can be compared with a typed number. The text depends on the code alone, as the second
 * argument of InterpretValue goes unused. Each Shared() returns the one instance that Lasting
 * keeps for its type.
 */
#include "QtGUIComponents/VNNetDrivers/DerivedFormats.h"

#include "QtGUIComponents/VNNetDrivers/SecondsFrames.h"

#include <QtQml/QQmlEngine>

namespace {

/// Built on first use and never destroyed, as the shared formats are: no destruction order can
/// leave a driver pointing at a missing format, and no QML engine may delete it.
template <class tFormat>
const cVNCCFormat* Lasting()
{
    // Each tFormat gets its own static, initialised once on the first call.
    static const cVNCCFormat* const format = [] {
        auto* made = new tFormat;
        QQmlEngine::setObjectOwnership(made, QQmlEngine::CppOwnership);
        return made;
    }();
    return format;
}

} // namespace

cValueUnitStrings cSecondsFramesFormat::InterpretValue(UWORD Value, double) const
{
    return cValueUnitStrings(cSecondsFramesValue::Text(Value), QString());
}

const cVNCCFormat* cSecondsFramesFormat::Shared()
{
    return Lasting<cSecondsFramesFormat>();
}

cValueUnitStrings cDelayMillisecondsFormat::InterpretValue(UWORD Value, double) const
{
    // A code of 1200 gives "12.5". The space belongs to the units, so value and units can simply
    // be joined.
    return cValueUnitStrings(QString::number(double(Value) / kSamplesPerMillisecond, 'f', 1), QStringLiteral(" ms"));
}

bool cDelayMillisecondsFormat::Magnitude(UWORD Value, double& magnitude) const
{
    // A code of 9600 is 100 ms and gives 0.1.
    magnitude = double(Value) / kSamplesPerMillisecond / 1000.0;
    return true;
}

const cVNCCFormat* cDelayMillisecondsFormat::Shared()
{
    return Lasting<cDelayMillisecondsFormat>();
}

cValueUnitStrings cFixedPointFormat::InterpretValue(UWORD Value, double) const
{
    // A code of 361 is 1.410 and shows "1.41".
    return cValueUnitStrings(QString::number(Value / 256.0, 'f', 2), QString());
}

bool cFixedPointFormat::Magnitude(UWORD Value, double& magnitude) const
{
    magnitude = Value / 256.0;
    return true;
}

const cVNCCFormat* cFixedPointFormat::Shared()
{
    return Lasting<cFixedPointFormat>();
}

cValueUnitStrings cHighByteLevelFormat::InterpretValue(UWORD Value, double) const
{
    // Integer division drops the low byte: 32768 and 32895 both show "128".
    return cValueUnitStrings(QString::number(Value / kCodesPerLevel), QString());
}

const cVNCCFormat* cHighByteLevelFormat::Shared()
{
    return Lasting<cHighByteLevelFormat>();
}
