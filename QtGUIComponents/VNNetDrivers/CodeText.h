#pragma once

#include "VNNet/Core/VNTypes.h"

#include <QtCore/QPointer>
#include <QtCore/QString>

class cVNCCFormat;

/// What every continuous driver's QML face shows of its 16-bit code besides the code itself: the
/// gain in dB (`dB`) and the text in the driver's format (`text`), so that no page decodes a code.
/// A member of each driver; GUI thread. The format is borrowed: one of the shared formats, or one
/// its maker owns; a format deleted meanwhile falls back to the default.
class cCodeText
{
public:
    /// The dB a code of 0 (off) reads as: the gain code's own bottom, below every scale.
    static constexpr double kOffDb = -32767.0 / 256.0;

    /// The gain of a code in dB, off for 0.
    static double Db(UWORD code);
    /// The code nearest to a gain in dB (1/256 dB steps), off at and below kOffDb, the top code
    /// above the top; false, with a report, for not a number.
    static bool CodeForDb(double dB, UWORD& code);
    /// The same for a gain in 1/256 dB (a meter's level), off at -32767.
    static double GainDb(SWORD gain);
    static QString GainText(SWORD gain);
    /// A gain in dB with one decimal ("-12.5 dB", "-Inf dB" for off): what a driver shows until
    /// its maker gives it another format.
    static const cVNCCFormat* DefaultFormat();

    /// The text of a code in the format: its value, then its units.
    QString Text(UWORD code) const;
    const cVNCCFormat* Format() const;
    /// Null restores the default. Set by the driver's maker before QML reads the text.
    void SetFormat(const cVNCCFormat* format);
    /// How many codes one step of a spin box moves: what SetStep gave, else the format's step.
    int Step() const;
    /// A step of its own for a page that steps finer or coarser than the format; 0 or less
    /// returns to the format's. Set by the driver's maker before QML reads it.
    void SetStep(int step) { mStep = step; }

    /// The code a number of steps (Step()) from code, kept inside lower..upper: where an arrow key
    /// or a wheel notch moves a fader. A code below lower (off at the bottom of a zeroAtMin range)
    /// steps from lower; with zeroIsTop a code of 0 stands for upper.
    UWORD Stepped(UWORD code, int steps, UWORD lower, UWORD upper, bool zeroIsTop) const;
    /// The code in lower..upper nearest a typed text read as the format shows values: a number in
    /// the units of the current code's text, or in units of the same kind typed after it ("500 ms"
    /// in a box showing "1.00 s"); beyond either end, that end. The off text ("-Inf") gives lower
    /// when zeroAtMin is set, as does the text of an end that shows no number. False for anything
    /// else ("1e9", "abc", "3 Hz" in a box of dB).
    bool CodeOf(const QString& text, UWORD lower, UWORD upper, UWORD current, bool zeroAtMin, UWORD& code) const;

private:
    QPointer<const cVNCCFormat> mFormat;
    int mStep = 0;
};
