/*
 * Splits typed text into a number and a unit, then converts the pair to the unit's base. Parse
 * keeps the unit as typed without judging it, so an unknown unit passes there and fails only in
 * Scaled, which looks it up through UnitScale.
 */
#include "QtGUIComponents/VNNetDrivers/TypedNumber.h"

#include <QtCore/QRegularExpression>

#include <cmath>

bool cTypedNumber::Parse(const QString& text, cTypedNumber& typed)
{
    // Sign, digits with one point or comma, then a unit of anything but digits, signs and points.
    static const QRegularExpression kNumber(
        QStringLiteral(R"(^\s*([+-]?)\s*(\d+(?:[.,]\d*)?|[.,]\d+)\s*([^\d\s+\-.,]*)\s*$)"));
    const QRegularExpressionMatch match = kNumber.match(text);
    if (!match.hasMatch())
        return false;
    bool ok = false;
    const double magnitude = match.captured(2).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
    // Hundreds of digits overflow to no number at all.
    if (!ok || !std::isfinite(magnitude))
        return false;
    typed.mNumber = match.captured(1) == QLatin1String("-") ? -magnitude : magnitude;
    typed.mUnit = match.captured(3);
    return true;
}

bool cTypedNumber::UnitScale(const QString& unit, eKind& kind, double& scale)
{
    struct sUnit
    {
        const char* name;
        eKind kind;
        double scale;
    };
    static const sUnit kUnits[] = {
        {"", NO_UNIT, 1.0},    {"db", DECIBELS, 1.0}, {"\u00b5s", SECONDS, 1e-6}, {"us", SECONDS, 1e-6},
        {"ms", SECONDS, 1e-3}, {"s", SECONDS, 1.0},   {"hz", HERTZ, 1.0},         {"khz", HERTZ, 1e3},
        {"k", HERTZ, 1e3},     {"%", PERCENT, 1.0},   {"\u00b0c", CELSIUS, 1.0},  {"\u00b0f", FAHRENHEIT, 1.0},
    };
    // The samples' capital S is no second.
    if (unit == QLatin1String("S")) {
        kind = SAMPLES;
        scale = 1.0;
        return true;
    }
    // Lower-casing must follow the test for S, which it would turn into seconds. "kHz" becomes
    // "khz" here, so 1.2 kHz scales to 1200.
    const QString lower = unit.toLower();
    for (const sUnit& u : kUnits) {
        if (lower == QString::fromUtf8(u.name)) {
            kind = u.kind;
            scale = u.scale;
            return true;
        }
    }
    return false;
}

bool cTypedNumber::Scaled(eKind& kind, double& value) const
{
    double scale = 1.0;
    // On failure neither kind nor value has been written.
    if (!UnitScale(mUnit, kind, scale))
        return false;
    value = mNumber * scale;
    return true;
}

bool cTypedNumber::IsWhole() const
{
    return std::trunc(mNumber) == mNumber;
}
