#pragma once

#include <QtCore/QString>

/// A number as a user types it into a value box: an optional sign, digits with at most one decimal
/// point or comma, and an optional unit after it ("-3.5", "+3,5 dB", "250ms", "1.2 kHz"). There is
/// no exponent and no hexadecimal: a box takes the kind of number it shows, so "1e9" is no number
/// rather than a 1 and a 9. The same reading turns a format's own texts back into numbers. A plain
/// value; any thread.
class cTypedNumber
{
public:
    /// What a unit measures: a box takes units of the kind it shows and no other.
    enum eKind
    {
        NO_UNIT,
        DECIBELS,
        SECONDS,
        HERTZ,
        PERCENT,
        SAMPLES,
        CELSIUS,
        FAHRENHEIT
    };

    /// False, with typed left as it was, for a text that is no such number.
    static bool Parse(const QString& text, cTypedNumber& typed);
    /// The kind of a unit as the formats write it or a user types it, case aside but for the
    /// samples' "S" ("ms", "kHz", "k", "us"), and the factor to the kind's base unit (seconds,
    /// hertz; 1 for the others); false for a unit no box shows.
    static bool UnitScale(const QString& unit, eKind& kind, double& scale);

    double Number() const { return mNumber; }
    /// As typed, without spaces; empty when none was typed.
    const QString& Unit() const { return mUnit; }
    /// The number times its unit's factor, in the base unit of its kind; false for an unknown unit.
    bool Scaled(eKind& kind, double& value) const;
    /// Whether the number has no fraction ("12", "12.0").
    bool IsWhole() const;

private:
    double mNumber = 0.0;
    QString mUnit;
};
