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
    static const cVNCCFormat* Shared();
};
