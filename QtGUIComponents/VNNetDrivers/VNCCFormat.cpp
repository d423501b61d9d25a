/*
 * Turns 16-bit controller codes into display text, split into value and units, and into plain
 * numbers. The static InterpretValue does the rendering in one switch over the type; the member
 * overloads fill in the format's own settings and return both texts or one of them. Magnitude
 * computes the number straight from the code where it can and otherwise parses the rendered text,
 * so a change to a type's scaling has to be made in both switches. Shared hands out permanent
 * formats from a fixed table built on first use.
 */
#include "QtGUIComponents/VNNetDrivers/VNCCFormat.h"

#include "QtGUIComponents/VNNetDrivers/TypedNumber.h"
#include "QtGUIComponents/VNNetDrivers/VNCCValueInterpreter.h"

#include "AES-Standards/Convert.h"
#include "VNNet/Core/DebugTrace.h"

#include <QtCore/QCoreApplication>
#include <QtQml/QQmlEngine>

#include <cmath>

namespace {

// Every unit text goes through the translator under one context, so that a translation can
// replace them; the literals stay in the calls for the translation tools to find.

QString DecibelsText()
{
    return QCoreApplication::translate("cValueInterpreterUnitsTr", "dB", "Units: Decibels");
}
QString SecondsText()
{
    return QCoreApplication::translate("cValueInterpreterUnitsTr", "s", "Units: seconds");
}
QString MillisecondsText()
{
    return QCoreApplication::translate("cValueInterpreterUnitsTr", "ms", "Units: milliseconds");
}
// translate reads its source text as UTF-8, so the escaped micro sign must be encoded that way in
// the program.
QString MicrosecondsText()
{
    return QCoreApplication::translate("cValueInterpreterUnitsTr", "\u00b5s", "Units: microseconds");
}
QString SamplesText()
{
    return QCoreApplication::translate("cValueInterpreterUnitsTr", "S", "Units: samples");
}
QString CelsiusText()
{
    return QCoreApplication::translate("cValueInterpreterUnitsTr", "\u00b0C", "Units: degrees Celsius");
}
QString FahrenheitText()
{
    return QCoreApplication::translate("cValueInterpreterUnitsTr", "\u00b0F", "Units: degrees Fahrenheit");
}
QString MinusInfinityText()
{
    return QCoreApplication::translate("cValueInterpreterUnitsTr", "-Inf");
}
QString BelowMinus40Text()
{
    return QCoreApplication::translate("cValueInterpreterUnitsTr", "<-40");
}

/// Fixed notation with the given decimals; a zero cut from a small negative value shows
/// without a minus sign.
QString Fixed(double x, int places)
{
    // The comparison is true for negative zero as well, which is what cutting -0.3 to no decimals
    // leaves behind; printed as it is, it would read -0.
    if (x == 0.0)
        x = 0.0; // -0.0 becomes +0.0
    return QString::number(x, 'f', places);
}

QString Separator(bool compressUnits)
{
    return compressUnits ? QString() : QStringLiteral(" ");
}

// Codes are 8.8 fixed point around 0x8000: 0x8000 is 0 dB, 0x8180 is 384 / 256 = 1.5 dB and 0x7F00
// is -1 dB. The subtraction is done in int so that codes below the centre go negative.
double GainDb(UWORD code)
{
    return (static_cast<int>(code) - 0x8000) / 256.0;
}

/// A gain, temperature or 8.8 time: cut toward zero, written with the format's decimals.
QString CutValue(double x, cVNCCFormat::eVNCCTypeDecimalPlaces places)
{
    return Fixed(VNCCValueInterpreter::Truncate(places, x), places);
}

// Unit and decimals of a time by code: each range ends at its last code.
enum eTimeUnit
{
    MICROSECONDS,
    MILLISECONDS,
    SECONDS
};
// One row of a time table: codes up to and including last, and above the row before, use this unit
// and this number of decimals.
struct sTimeRange
{
    UWORD last;
    eTimeUnit unit;
    int decimals;
};

// Rows must stay in ascending order and end at 0xFFFF, since the first row that holds the code
// wins. Within a unit the decimals fall as the number grows, which keeps about three digits. Code
// 0x1745 is 9.993 µs and reads 9.99, while 0x1746 is 9.997 µs and reads 10.0 from the next row.
const sTimeRange kTimeRanges[] = {
    {0x1745, MICROSECONDS, 2}, {0x2E8B, MICROSECONDS, 1}, {0x45D1, MICROSECONDS, 0},
    {0x5D17, MILLISECONDS, 2}, {0x745D, MILLISECONDS, 1}, {0x8BA2, MILLISECONDS, 0},
    {0xA2E8, SECONDS, 2},      {0xBA2E, SECONDS, 1},      {0xFFFF, SECONDS, 0},
};

// A doubled time reaches each limit log10(2) of a decade earlier, about 1793 codes, so these
// limits lie that much below those above. Code 0x1044 doubles to 9.995 µs and reads 9.99; 0x1045
// doubles to 9.999 µs and reads 10.0.
const sTimeRange kDoubledTimeRanges[] = {
    {0x1044, MICROSECONDS, 2}, {0x278A, MICROSECONDS, 1}, {0x3ECF, MICROSECONDS, 0},
    {0x5615, MILLISECONDS, 2}, {0x6D5B, MILLISECONDS, 1}, {0x84A1, MILLISECONDS, 0},
    {0x9BE7, SECONDS, 2},      {0xB32D, SECONDS, 1},      {0xFFFF, SECONDS, 0},
};

/// Code 1 is 1 µs and 65536 codes span 11 decades; code 0 is no time.
double TimeMicroseconds(UWORD code)
{
    // A decade takes about 5958 codes, and the top code 0xFFFF comes out just under 100000 s. Zero
    // needs its own case because the formula would give slightly less than 1 µs for it.
    return code == 0 ? 0.0 : std::pow(10.0, (static_cast<double>(code) - 1.0) * 11.0 / 65536.0);
}

// The code picks the row and the separately given time supplies the number, so a caller that
// scales the time must pass a table made for that scale. Taking the array by reference lets N
// follow the table's length.
template <std::size_t N>
cValueUnitStrings TimeStrings(UWORD code, double microseconds, const sTimeRange (&ranges)[N], bool compressUnits)
{
    const sTimeRange* range = &ranges[N - 1];
    for (const sTimeRange& r : ranges) {
        if (code <= r.last) {
            range = &r;
            break;
        }
    }
    double value = microseconds;
    QString unit = MicrosecondsText();
    if (range->unit == MILLISECONDS) {
        value = microseconds / 1000.0;
        unit = MillisecondsText();
    } else if (range->unit == SECONDS) {
        value = microseconds / 1000000.0;
        unit = SecondsText();
    }
    // The tables hold 0 to 2 decimals, so the rounding below is in effect for every row.
    const auto places = static_cast<cVNCCFormat::eVNCCTypeDecimalPlaces>(range->decimals);
    return {Fixed(VNCCValueInterpreter::RoundAndTruncate(places, value), range->decimals),
            Separator(compressUnits) + unit};
}

// The table is indexed without a check, so places must lie in 0 to 4. The rounding functions
// ensure this with IsCuttablePlaces, and Magnitude by the position of its types in the
// enumeration.
double PowerOfTen(int places)
{
    static const double kPowers[] = {1.0, 10.0, 100.0, 1000.0, 10000.0};
    return kPowers[places];
}

bool IsCuttablePlaces(cVNCCFormat::eVNCCTypeDecimalPlaces places)
{
    return places >= cVNCCFormat::NO_DECIMAL_PLACES && places <= cVNCCFormat::FOUR_DECIMAL_PLACES;
}

} // namespace

// ---------------------------------------------------------------------------------------------

double VNCCValueInterpreter::RoundAndTruncate(cVNCCFormat::eVNCCTypeDecimalPlaces places, double x)
{
    // A places value outside the known range returns x unchanged and keeps the power table from
    // being read out of bounds.
    if (!IsCuttablePlaces(places))
        return x;
    const double scale = PowerOfTen(places);
    return std::round(x * scale) / scale; // std::round takes halves away from zero
}

double VNCCValueInterpreter::Truncate(cVNCCFormat::eVNCCTypeDecimalPlaces places, double x)
{
    if (!IsCuttablePlaces(places))
        return x;
    const double scale = PowerOfTen(places);
    // Cuts toward zero on both sides: with one decimal, 1.27 becomes 1.2 and -1.27 becomes -1.2.
    return std::trunc(x * scale) / scale;
}

cValueUnitStrings VNCCValueInterpreter::GetFrequencyStrings(double f, bool compressUnits)
{
    // The band is chosen before rounding. 1234 Hz gives 1.23 kHz, 440 Hz gives 440 Hz and 50 Hz
    // gives 50.0 Hz, but 999.6 still belongs to the hertz band and reads 1000 Hz.
    if (f >= 1000.0) {
        return {Fixed(RoundAndTruncate(cVNCCFormat::TWO_DECIMAL_PLACES, f / 1000.0), 2),
                Separator(compressUnits) +
                    QCoreApplication::translate("cValueInterpreterUnitsTr", "kHz", "Units: kilohertz")};
    }
    const QString hertz = QCoreApplication::translate("cValueInterpreterUnitsTr", "Hz", "Units: Hertz");
    if (f >= 100.0)
        return {Fixed(RoundAndTruncate(cVNCCFormat::NO_DECIMAL_PLACES, f), 0), Separator(compressUnits) + hertz};
    return {Fixed(RoundAndTruncate(cVNCCFormat::ONE_DECIMAL_PLACE, f), 1), Separator(compressUnits) + hertz};
}

cValueUnitStrings VNCCValueInterpreter::GetCompactFrequencyStrings(double f, bool compressUnits)
{
    if (f >= 1000.0) {
        return {Fixed(RoundAndTruncate(cVNCCFormat::ONE_DECIMAL_PLACE, f / 1000.0), 1),
                Separator(compressUnits) +
                    QCoreApplication::translate("cValueInterpreterUnitsTr", "k", "Units: kilohertz")};
    }
    // Below 1000 the compact form is the full form, with Hz and the same decimals; only the
    // kilohertz band is shortened, so 1234 reads 1.2 k.
    return GetFrequencyStrings(f, compressUnits);
}

QString VNCCValueInterpreter::GetFrequencyString(double f, bool wholeNumbers)
{
    // One text without a hertz unit, where only a k marks the thousands: 1500 gives 1.50k, or 2k
    // with wholeNumbers.
    if (f >= 1000.0) {
        const int places = wholeNumbers ? 0 : 2;
        const double kilo = RoundAndTruncate(static_cast<cVNCCFormat::eVNCCTypeDecimalPlaces>(places), f / 1000.0);
        return QStringLiteral("%1k").arg(Fixed(kilo, places));
    }
    // With one decimal, 99.95 would round to 100.0, so the decimal is dropped from there on. With
    // wholeNumbers both branches print no decimals.
    if (f >= (wholeNumbers ? 100.0 : 99.95))
        return Fixed(RoundAndTruncate(cVNCCFormat::NO_DECIMAL_PLACES, f), 0);
    const int places = wholeNumbers ? 0 : 1;
    return Fixed(RoundAndTruncate(static_cast<cVNCCFormat::eVNCCTypeDecimalPlaces>(places), f), places);
}

QString VNCCValueInterpreter::GetOffsetGainString(UWORD code, float scale)
{
    const double gain = (code == 0 ? kGainOff / 256.0 : GainDb(code)) * static_cast<double>(scale);
    const QString text = Fixed(gain, 0);
    return gain > 0.0 ? QStringLiteral("+%1").arg(text) : text;
}

// ---------------------------------------------------------------------------------------------

cVNCCFormat::cVNCCFormat(QObject* parent)
    : QObject(parent)
{
}

cVNCCFormat::cVNCCFormat(eVNCCType type, eVNCCTypeDecimalPlaces places, bool compressUnits, QObject* parent)
    : QObject(parent)
    , mType(type)
    , mDecimalPlaces(places)
    , mCompressUnits(compressUnits)
{
}

cVNCCFormat::~cVNCCFormat() = default;

// Steps are counted in codes: 128 is half a dB on the gain scale, and 64 on the logarithmic time
// scale multiplies the time by about 1.025. Types not listed, TEMP_C among them, move by a single
// code.
int cVNCCFormat::StepOf(eVNCCType type)
{
    switch (type) {
    case GAIN_OFFSET_DB:
    case PADDED_GAIN_OFFSET_DB:
    case GAIN_OFFSET_DB_FORCE_ZERO:
    case GAIN_OFFSET_DB_NO_UNITS:
    case GAIN_OFFSET_DB_SUB_40: return 128;
    case TIME_SEC:
    case TIME_SEC_INVERTED:
    case TIME_SEC_DOUBLED: return 64;
    case FREQ_HZ:
    case FREQ_HZ_COMPACT: return 77;
    default: return 1;
    }
}

// Gives the number behind a code, with times in seconds whatever unit the text would choose. The
// cases computed here ignore the format's decimals, so they are finer than the text. A false
// return means there is no number to give, as for the -Inf code or the hex types.
bool cVNCCFormat::Magnitude(UWORD Value, double& magnitude) const
{
    const int code = Value;
    switch (mType) {
    case GAIN_OFFSET_DB:
    case GAIN_OFFSET_DB_NO_UNITS:
    case GAIN_OFFSET_DB_FORCE_ZERO:
    case GAIN_OFFSET_DB_SUB_40:
        if (Value == 0)
            return false;
        // Not snapped for GAIN_OFFSET_DB_FORCE_ZERO: code 0x8010 gives 0.0625 here although its
        // text shows zero.
        magnitude = GainDb(Value);
        return true;
    case PADDED_GAIN_OFFSET_DB: magnitude = Value == 0 ? kGainOff / 256.0 : GainDb(Value); return true;
    case TEMP_C: magnitude = GainDb(Value); return true;
    case TIME_SEC: magnitude = TimeMicroseconds(Value) / 1e6; return true;
    // The code is mirrored before the conversion, so 0xFFFF is no time and 0 is the longest.
    case TIME_SEC_INVERTED: magnitude = TimeMicroseconds(UWORD(0xFFFF - Value)) / 1e6; return true;
    case TIME_SEC_DOUBLED: magnitude = 2.0 * TimeMicroseconds(Value) / 1e6; return true;
    case FREQ_HZ:
    case FREQ_HZ_COMPACT: magnitude = UWORDToFreq(Value); return true;
    case DELAY_TIME_SAMPLES:
    case PERCENTAGE: magnitude = code; return true;
    case DOUBLED_VALUE: magnitude = 2.0 * code; return true;
    case TIME_8_DOT_8_SECONDS: magnitude = code / 256.0; return true;
    case RAW_DIVIDED_10:
    case RAW_DIVIDED_100:
    case RAW_DIVIDED_1000:
    // The distance from RAW_DIVIDED_10 selects the power, which needs these four types to stay
    // consecutive and in this order in the enumeration. RAW_DIVIDED_1000 gives index 3, so code
    // 2500 becomes 2.5.
    case RAW_DIVIDED_10000: magnitude = code / PowerOfTen(int(mType) - int(RAW_DIVIDED_10) + 1); return true;
    case RAW_PLUS_1: magnitude = code + 1; return true;
    case RAW_OFFSET: magnitude = code - 32768; return true;
    case RAW_OFFSET_DIVIDED_10:
    case RAW_OFFSET_DIVIDED_100:
        // The same indexing for the signed types: code 32868 is 100 above the centre and gives 10
        // under RAW_OFFSET_DIVIDED_10.
        magnitude = (code - 32768) / PowerOfTen(int(mType) - int(RAW_OFFSET_DIVIDED_10) + 1);
        return true;
    case RAW_HEX:
    case RAW_HEX_SHIFTED_1: return false;
    // These types have no formula here and leave the switch to be read back from their text, so a
    // TEMP_F number has only the decimals that are shown.
    case NO_UNITS:
    case DONT_INTERPRET:
    case DERIVED_TYPE:
    case TEMP_F: break;
    }
    // Also the formats of other classes, whose texts are their own.
    const cValueUnitStrings strings = InterpretValue(Value, 1.0);
    cTypedNumber shown;
    cTypedNumber::eKind kind = cTypedNumber::NO_UNIT;
    // Both the parse and the scaling must succeed. The kind is received only because the call asks
    // for it.
    return cTypedNumber::Parse(strings.Value() + strings.Units(), shown) && shown.Scaled(kind, magnitude);
}

cValueUnitStrings cVNCCFormat::InterpretValue(UWORD Value, double Exponent) const
{
    return InterpretValue(Value, Exponent, mType, mDecimalPlaces, mCompressUnits);
}

QString cVNCCFormat::interpretValue(UWORD Value, double Exponent, eVNCCType Type) const
{
    // Only the type is replaced by the caller's; decimals and compressed units still come from
    // this format. Both texts are rendered and one is kept.
    return InterpretValue(Value, Exponent, Type, mDecimalPlaces, mCompressUnits).Value();
}

QString cVNCCFormat::interpretUnits(UWORD Value, double Exponent, eVNCCType Type) const
{
    return InterpretValue(Value, Exponent, Type, mDecimalPlaces, mCompressUnits).Units();
}

QString cVNCCFormat::interpretValue(UWORD Value, double Exponent) const
{
    return InterpretValue(Value, Exponent).Value();
}

QString cVNCCFormat::interpretUnits(UWORD Value, double Exponent) const
{
    return InterpretValue(Value, Exponent).Units();
}

QString cVNCCFormat::interpretValue(UWORD Value) const
{
    // The exponent matters only to PADDED_GAIN_OFFSET_DB, where 1.0 adds 1/256 dB; the other types
    // ignore it.
    return interpretValue(Value, 1.0);
}

QString cVNCCFormat::interpretUnits(UWORD Value) const
{
    return interpretUnits(Value, 1.0);
}

// Depends on its arguments alone, so a type can be rendered without a format object. DecimalPlaces
// counts only in the cases that use it: times, frequencies and plain integers choose their own
// decimals.
cValueUnitStrings cVNCCFormat::InterpretValue(UWORD Value, double Exponent, eVNCCType Type,
                                              eVNCCTypeDecimalPlaces DecimalPlaces, bool CompressUnits)
{
    const QString separator = Separator(CompressUnits);
    const double gain = GainDb(Value);
    switch (Type) {
    case GAIN_OFFSET_DB:
    case GAIN_OFFSET_DB_NO_UNITS: {
        // The variant without units drops the separator too, so its text has no trailing space.
        const QString units = Type == GAIN_OFFSET_DB ? separator + DecibelsText() : QString();
        if (Value == 0)
            return {MinusInfinityText(), units};
        return {CutValue(gain, DecimalPlaces), units};
    }
    case PADDED_GAIN_OFFSET_DB: {
        // Code 0 shows a finite gain here and not -Inf. The exponent is added after the cut, in
        // 1/256 dB: code 0x8180 with no decimals is cut from 1.5 to 1, then reads 1 with exponent
        // 1.0 and 2 with exponent 256.
        const double padded = Value == 0 ? kGainOff / 256.0 : gain;
        return {Fixed(VNCCValueInterpreter::Truncate(DecimalPlaces, padded) + Exponent / 256.0, DecimalPlaces),
                separator + DecibelsText()};
    }
    case GAIN_OFFSET_DB_FORCE_ZERO:
        if (Value == 0)
            return {MinusInfinityText(), separator + DecibelsText()};
        // Within 51/256 dB of unity the gain shows as a clean zero.
        if (Value >= 0x7FCD && Value <= 0x8033)
            return {Fixed(0.0, DecimalPlaces), separator + DecibelsText()};
        // The first code above the zero band, 0x8034, is 52/256 = 0.203 dB and reads 0.2 with one
        // decimal.
        return {CutValue(gain, DecimalPlaces), separator + DecibelsText()};
    // Only code 0 gets the fixed text; other codes show their own gain.
    case GAIN_OFFSET_DB_SUB_40:
        if (Value == 0)
            return {BelowMinus40Text(), separator + DecibelsText()};
        return {CutValue(gain, DecimalPlaces), separator + DecibelsText()};
    case TIME_SEC: return TimeStrings(Value, TimeMicroseconds(Value), kTimeRanges, CompressUnits);
    case TIME_SEC_INVERTED: {
        // The mirrored code must be used for the table as well as for the time, or the unit would
        // not fit the number.
        const auto inverted = static_cast<UWORD>(0xFFFF - Value);
        return TimeStrings(inverted, TimeMicroseconds(inverted), kTimeRanges, CompressUnits);
    }
    case TIME_SEC_DOUBLED: return TimeStrings(Value, 2.0 * TimeMicroseconds(Value), kDoubledTimeRanges, CompressUnits);
    case FREQ_HZ: return VNCCValueInterpreter::GetFrequencyStrings(UWORDToFreq(Value), CompressUnits);
    case FREQ_HZ_COMPACT: return VNCCValueInterpreter::GetCompactFrequencyStrings(UWORDToFreq(Value), CompressUnits);
    case DELAY_TIME_SAMPLES: return {QString::number(Value), separator + SamplesText()};
    case TEMP_C: return {CutValue(gain, DecimalPlaces), separator + CelsiusText()};
    // CutValue drops the remainder without rounding, so near a shown step even a last-bit
    // difference in this arithmetic can change the text. Code 0x9900 is 25 °C and gives 77 °F.
    case TEMP_F: {
        // Single precision, as the unit reports it.
        const float fahrenheit = static_cast<float>(static_cast<int>(Value) - 0x8000) / 256.0f * 1.8f + 32.0f;
        return {CutValue(static_cast<double>(fahrenheit), DecimalPlaces), separator + FahrenheitText()};
    }
    // Worked out in int, so 0xFFFF reads 131070 and does not wrap at 16 bits.
    case DOUBLED_VALUE: return {QString::number(2 * static_cast<int>(Value)), {}};
    // The high byte is whole seconds and the low byte 1/256 s: 0x0180 is 1.5 s.
    case TIME_8_DOT_8_SECONDS: return {CutValue(Value / 256.0, DecimalPlaces), separator + SecondsText()};
    // The type sets only the divisor and DecimalPlaces how much of the result is shown: 1234 as
    // RAW_DIVIDED_100 reads 12.34 with two decimals and 12.3 with one.
    case RAW_DIVIDED_10: return {Fixed(Value / 10.0, DecimalPlaces), {}};
    case RAW_DIVIDED_100: return {Fixed(Value / 100.0, DecimalPlaces), {}};
    case RAW_DIVIDED_1000: return {Fixed(Value / 1000.0, DecimalPlaces), {}};
    case RAW_DIVIDED_10000: return {Fixed(Value / 10000.0, DecimalPlaces), {}};
    case RAW_PLUS_1: return {QString::number(static_cast<int>(Value) + 1), {}};
    // Code 0x8000 is the zero point, so the texts run from -32768 to 32767.
    case RAW_OFFSET: return {QString::number(static_cast<int>(Value) - 32768), {}};
    case RAW_OFFSET_DIVIDED_10: return {Fixed((static_cast<int>(Value) - 32768) / 10.0, DecimalPlaces), {}};
    case RAW_OFFSET_DIVIDED_100: return {Fixed((static_cast<int>(Value) - 32768) / 100.0, DecimalPlaces), {}};
    case RAW_HEX: return {QStringLiteral("0x%1").arg(Value, 4, 16, QLatin1Char('0')), {}};
    // The appended digit multiplies the hex value by 16 in the text itself: code 0x1234 reads
    // 0x12340.
    case RAW_HEX_SHIFTED_1: return {QStringLiteral("0x%1").arg(Value, 4, 16, QLatin1Char('0')) + QLatin1Char('0'), {}};
    case PERCENTAGE:
        // Never separated and never translated.
        return {QString::number(Value), QStringLiteral("%")};
    case NO_UNITS:
    case DONT_INTERPRET:
    case DERIVED_TYPE: break;
    }
    // Also every value outside the enumeration.
    return {QString::number(Value), {}};
}

// ---------------------------------------------------------------------------------------------

const std::vector<const cVNCCFormat*>& cVNCCFormat::SharedFormats()
{
    struct sCombination
    {
        eVNCCType type;
        eVNCCTypeDecimalPlaces places;
        bool compress;
    };
    // The full set that Shared can find, so a new combination needs a row here. Decimals are part
    // of the key even where the text ignores them: DELAY_TIME_SAMPLES has to be asked for with two
    // places although it prints a whole number.
    static const sCombination kCombinations[] = {
        {NO_UNITS, NO_DECIMAL_PLACES, false},
        {RAW_PLUS_1, NO_DECIMAL_PLACES, false},
        {DONT_INTERPRET, NO_DECIMAL_PLACES, false},
        {GAIN_OFFSET_DB, ONE_DECIMAL_PLACE, false},
        {GAIN_OFFSET_DB, TWO_DECIMAL_PLACES, false},
        {PADDED_GAIN_OFFSET_DB, NO_DECIMAL_PLACES, false},
        {GAIN_OFFSET_DB_FORCE_ZERO, ONE_DECIMAL_PLACE, false},
        {GAIN_OFFSET_DB_NO_UNITS, ONE_DECIMAL_PLACE, false},
        {GAIN_OFFSET_DB, ONE_DECIMAL_PLACE, true},
        {GAIN_OFFSET_DB_SUB_40, ONE_DECIMAL_PLACE, false},
        {TIME_SEC, NO_DECIMAL_PLACES, false},
        {TIME_SEC_INVERTED, NO_DECIMAL_PLACES, false},
        {TIME_SEC_DOUBLED, NO_DECIMAL_PLACES, false},
        {FREQ_HZ, NO_DECIMAL_PLACES, false},
        {FREQ_HZ_COMPACT, NO_DECIMAL_PLACES, true},
        {DELAY_TIME_SAMPLES, TWO_DECIMAL_PLACES, false},
        {TEMP_C, NO_DECIMAL_PLACES, false},
        {TEMP_F, NO_DECIMAL_PLACES, false},
        {DOUBLED_VALUE, NO_DECIMAL_PLACES, false},
        {TIME_8_DOT_8_SECONDS, ONE_DECIMAL_PLACE, false},
        {RAW_DIVIDED_10, ONE_DECIMAL_PLACE, false},
        {RAW_DIVIDED_100, TWO_DECIMAL_PLACES, false},
        {RAW_DIVIDED_1000, THREE_DECIMAL_PLACES, false},
        {RAW_DIVIDED_10000, FOUR_DECIMAL_PLACES, false},
        {RAW_OFFSET, NO_DECIMAL_PLACES, false},
        {RAW_OFFSET_DIVIDED_10, ONE_DECIMAL_PLACE, false},
        {RAW_OFFSET_DIVIDED_100, TWO_DECIMAL_PLACES, false},
        {RAW_HEX, NO_DECIMAL_PLACES, false},
        {RAW_HEX_SHIFTED_1, NO_DECIMAL_PLACES, false},
        {PERCENTAGE, NO_DECIMAL_PLACES, false},
    };
    // Built on first use (thread-safe) and never destroyed, so neither static construction nor
    // destruction order can leave a backend pointing at a missing format.
    static const std::vector<const cVNCCFormat*>* const formats = [] {
        auto* list = new std::vector<const cVNCCFormat*>;
        for (const sCombination& c : kCombinations) {
            auto* format = new cVNCCFormat(c.type, c.places, c.compress);
            // A QML engine that meets one through a backend must never delete it.
            QQmlEngine::setObjectOwnership(format, QQmlEngine::CppOwnership);
            list->push_back(format);
        }
        return list;
    }();
    return *formats;
}

// Needs an exact match of all three settings. Equal requests get the same object, which belongs to
// the table and must not be deleted. A combination that is not listed is traced and gives null, so
// callers must be ready for that.
const cVNCCFormat* cVNCCFormat::Shared(eVNCCType type, eVNCCTypeDecimalPlaces places, bool compressUnits)
{
    for (const cVNCCFormat* format : SharedFormats()) {
        if (format->mType == type && format->mDecimalPlaces == places && format->mCompressUnits == compressUnits)
            return format;
    }
    DEBUG_ERR_TRACE("No shared value format of type %d with %d decimal places%s", type, places,
                    compressUnits ? " and compressed units" : "");
    return nullptr;
}
