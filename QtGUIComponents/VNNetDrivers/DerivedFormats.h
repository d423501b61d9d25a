#pragma once

#include "QtGUIComponents/VNNetDrivers/VNCCFormat.h"

/// A count of 20 ms frames shown in seconds and frames ("1s 25f"), as the seconds-and-frames
/// editor shows it. GUI thread; the shared instance lives for the whole run.
class cSecondsFramesFormat : public cVNCCFormat
{
    Q_OBJECT

public:
    using cVNCCFormat::cVNCCFormat;

    cValueUnitStrings InterpretValue(UWORD Value, double Exponent) const override;
    static const cVNCCFormat* Shared();
};

/// A delay in samples at the unit's 96 kHz shown in milliseconds with one decimal ("12.5 ms").
/// GUI thread; the shared instance lives for the whole run.
class cDelayMillisecondsFormat : public cVNCCFormat
{
    Q_OBJECT

public:
    static constexpr int kSamplesPerMillisecond = 96;

    using cVNCCFormat::cVNCCFormat;

    cValueUnitStrings InterpretValue(UWORD Value, double Exponent) const override;
    /// A millisecond.
    int Step() const override { return kSamplesPerMillisecond; }
    /// In seconds, as every time.
    bool Magnitude(UWORD Value, double& magnitude) const override;
    static const cVNCCFormat* Shared();
};

/// A number in 8.8 fixed point shown with two decimals and no units (a bell's Q: "1.41").
/// GUI thread; the shared instance lives for the whole run.
class cFixedPointFormat : public cVNCCFormat
{
    Q_OBJECT

public:
    using cVNCCFormat::cVNCCFormat;

    cValueUnitStrings InterpretValue(UWORD Value, double Exponent) const override;
    bool Magnitude(UWORD Value, double& magnitude) const override;
    static const cVNCCFormat* Shared();
};

/// A level that a unit keeps in the high byte of a 16-bit code (a front panel's brightness, sent
/// as level x 256), shown as that level ("128"). A step is one level, so that every level is one
/// step from the next and a stepped code keeps its low byte: the unit stores what the text shows.
/// GUI thread; the shared instance lives for the whole run.
class cHighByteLevelFormat : public cVNCCFormat
{
    Q_OBJECT

public:
    static constexpr int kCodesPerLevel = 256;

    using cVNCCFormat::cVNCCFormat;

    cValueUnitStrings InterpretValue(UWORD Value, double Exponent) const override;
    int Step() const override { return kCodesPerLevel; }
    static const cVNCCFormat* Shared();
};
