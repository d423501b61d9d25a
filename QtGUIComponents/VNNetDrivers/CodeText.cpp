#include "QtGUIComponents/VNNetDrivers/CodeText.h"

#include "QtGUIComponents/VNNetDrivers/TypedNumber.h"
#include "QtGUIComponents/VNNetDrivers/VNCCFormat.h"

#include "AES-Standards/Convert.h"
#include "VNNet/Core/DebugTrace.h"

#include <algorithm>
#include <cmath>

double cCodeText::Db(UWORD code)
{
    return UWORDToGain(code) / 256.0;
}

bool cCodeText::CodeForDb(double dB, UWORD& code)
{
    if (std::isnan(dB)) {
        DEBUG_ERR_TRACE("Gain in dB is not a number, ignored");
        return false;
    }
    // Clamped before the cast: a gain outside the 16-bit range must not wrap to the other end.
    const double steps = std::round(std::clamp(dB * 256.0, double(kGainOff), 32767.0));
    code = GainToUWORD(SWORD(steps));
    return true;
}

double cCodeText::GainDb(SWORD gain)
{
    return Db(GainToUWORD(gain));
}

QString cCodeText::GainText(SWORD gain)
{
    return cCodeText().Text(GainToUWORD(gain));
}

const cVNCCFormat* cCodeText::DefaultFormat()
{
    return cVNCCFormat::Shared(cVNCCFormat::GAIN_OFFSET_DB, cVNCCFormat::ONE_DECIMAL_PLACE);
}

const cVNCCFormat* cCodeText::Format() const
{
    return mFormat ? mFormat.data() : DefaultFormat();
}

int cCodeText::Step() const
{
    return mStep > 0 ? mStep : Format()->Step();
}

void cCodeText::SetFormat(const cVNCCFormat* format)
{
    mFormat = format;
}

QString cCodeText::Text(UWORD code) const
{
    const cVNCCFormat* format = Format();
    if (!format)
        return QString::number(code);
    const cValueUnitStrings strings = format->InterpretValue(code, 1.0);
    return strings.Value() + strings.Units();
}

UWORD cCodeText::Stepped(UWORD code, int steps, UWORD lower, UWORD upper, bool zeroIsTop) const
{
    if (lower > upper)
        return code;
    const long from = zeroIsTop && code == 0 ? upper : std::clamp(long(code), long(lower), long(upper));
    // In 64 bits: no count of steps QML passes can wrap past an end.
    const long long to = from + (long long)steps * Step();
    return UWORD(std::clamp(to, (long long)lower, (long long)upper));
}

namespace {

/// Whether a typed text is a format's text of a code (its value, with or without the units),
/// spaces and case aside.
bool IsTextOf(const cVNCCFormat& format, UWORD code, const QString& text)
{
    const auto bare = [](QString t) { return t.remove(QLatin1Char(' ')).toLower(); };
    const cValueUnitStrings strings = format.InterpretValue(code, 1.0);
    const QString typed = bare(text);
    return !typed.isEmpty() && (typed == bare(strings.Value()) || typed == bare(strings.Value() + strings.Units()));
}

/// The code of lower..upper whose magnitude is nearest target, the format's magnitudes running
/// one way over the range; an end without a number (off) is left out.
bool NearestCode(const cVNCCFormat& format, double target, UWORD lower, UWORD upper, UWORD& code)
{
    long lo = lower;
    long hi = upper;
    double atLo = 0.0;
    double atHi = 0.0;
    if (!format.Magnitude(UWORD(lo), atLo) && (++lo > hi || !format.Magnitude(UWORD(lo), atLo)))
        return false;
    if (!format.Magnitude(UWORD(hi), atHi) && (--hi < lo || !format.Magnitude(UWORD(hi), atHi)))
        return false;
    const bool rising = atHi >= atLo;
    // The first code at or past the target.
    long first = lo;
    long last = hi;
    while (first < last) {
        const long middle = first + (last - first) / 2;
        double at = 0.0;
        if (!format.Magnitude(UWORD(middle), at))
            return false;
        if (rising ? at >= target : at <= target)
            last = middle;
        else
            first = middle + 1;
    }
    double at = 0.0;
    double before = 0.0;
    code = UWORD(first);
    if (first > lo && format.Magnitude(UWORD(first), at) && format.Magnitude(UWORD(first - 1), before) &&
        std::abs(before - target) < std::abs(at - target))
        code = UWORD(first - 1);
    return true;
}

} // namespace

bool cCodeText::CodeOf(const QString& text, UWORD lower, UWORD upper, UWORD current, bool zeroAtMin, UWORD& code) const
{
    const cVNCCFormat* format = Format();
    if (!format || lower > upper)
        return false;
    cTypedNumber typed;
    if (!cTypedNumber::Parse(text, typed)) {
        double number = 0.0;
        for (const UWORD end : {lower, upper}) {
            if (!format->Magnitude(end, number) && IsTextOf(*format, end, text)) {
                code = end;
                return true;
            }
        }
        if (zeroAtMin && IsTextOf(*format, 0, text)) {
            code = lower;
            return true;
        }
        return false;
    }
    // A bare number is in the units the box shows now; typed units must be of their kind.
    cTypedNumber::eKind shownKind = cTypedNumber::NO_UNIT;
    double shownScale = 1.0;
    if (!cTypedNumber::UnitScale(format->InterpretValue(current, 1.0).Units().trimmed(), shownKind, shownScale))
        return false;
    cTypedNumber::eKind typedKind = shownKind;
    double target = typed.Number() * shownScale;
    if (!typed.Unit().isEmpty() && (!typed.Scaled(typedKind, target) || typedKind != shownKind))
        return false;
    return NearestCode(*format, target, lower, upper, code);
}
