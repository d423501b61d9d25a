#include "QtGUIComponents/VNNetDrivers/CodeText.h"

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
