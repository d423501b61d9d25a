/*
 * Checks how 16-bit parameter codes become display text: a value string and a separate unit
 * string. Tables of codes and expected texts are run through cVNCCFormat's static call, its
 * instance methods and, at the end, QML bindings. The rounding, frequency and gain helpers of
 * VNCCValueInterpreter are tested directly beneath that. The other tests cover translation of the
 * unit texts and the fixed set of shared format objects. The translation test installs an
 * application-wide translator and must remove it again, since the expected texts elsewhere are the
 * plain source texts.
 */
#include "QtGUIComponents/GUIComponentsRegistration.h"
#include "QtGUIComponents/VNNetDrivers/VNCCFormat.h"
#include "QtGUIComponents/VNNetDrivers/VNCCValueInterpreter.h"

#include "tests/support/TestSupport.h"
#include "tests/support/gui/QmlTestSupport.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QTranslator>
#include <QtCore/QVariant>

#include <gtest/gtest.h>

#include <set>
#include <tuple>

namespace {

using F = cVNCCFormat;

// Asked for while static objects are still being built, before main: the shared formats must
// not depend on the order in which translation units initialise.
const cVNCCFormat* const kFormatSeenDuringStaticInit = cVNCCFormat::Shared(F::GAIN_OFFSET_DB, F::ONE_DECIMAL_PLACE);

QString U(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

// One row of input and expected output. Type and places are plain ints so that a row can also hold
// numbers that name no enumerator, such as type 99 or -1; the test body casts them.
struct sCodeCase
{
    int type;
    // Taken literally as the number of decimals for 0 to 4. The row with 6 shows the other path:
    // 3/256 = 0.01171875 is not cut first and prints as 0.011719. Time rows ignore this field.
    int places;
    // Compressing drops the space in front of the unit, " dB" becoming "dB". The percent sign has
    // no space in either form.
    bool compress;
    // For gains and temperatures 0x8000 is zero and one unit is 256 steps: 0x8A00 is 2560 steps
    // above, so 10. Times are logarithmic, with about 0x1746 (5958) steps per factor of ten from 1
    // µs, so three such spans reach 1 ms at 0x45D2. Code 0 is an exception and shows as 0.00.
    UWORD code;
    // In the padded gain rows this is an offset in 1/256 dB: 51.2 adds 0.2, turning -1.0 into
    // -0.8. With 1.0, code 0 becomes -128 + 1/256 = -127.996, which is cut to -127.9.
    double exponent;
    const char* value;
    // Includes the leading space, so that value and units can simply be joined for display.
    const char* units;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the same namespace as
// sCodeCase. Without it a failing row would be printed as raw bytes.
void PrintTo(const sCodeCase& c, std::ostream* os)
{
    *os << "type " << c.type << ", places " << c.places << (c.compress ? ", compressed" : "") << ", code 0x" << std::hex
        << c.code;
}

const sCodeCase kCodeCases[] = {
    // Gains cut toward zero and never show a minus sign on zero.
    {F::GAIN_OFFSET_DB, 1, false, 0x0000, 1.0, "-Inf", " dB"},
    {F::GAIN_OFFSET_DB, 1, false, 0x8000, 1.0, "0.0", " dB"},
    {F::GAIN_OFFSET_DB, 1, false, 0x7F00, 1.0, "-1.0", " dB"},
    {F::GAIN_OFFSET_DB, 1, false, 0x8A00, 1.0, "10.0", " dB"},
    {F::GAIN_OFFSET_DB, 1, false, 0x7FF6, 1.0, "0.0", " dB"},  // -0.04 dB
    {F::GAIN_OFFSET_DB, 1, false, 0x7DF3, 1.0, "-2.0", " dB"}, // -2.05 dB
    {F::GAIN_OFFSET_DB, 0, false, 0x82FD, 1.0, "2", " dB"},    // 2.99 dB
    {F::GAIN_OFFSET_DB, 2, false, 0x7F80, 1.0, "-0.50", " dB"},
    {F::GAIN_OFFSET_DB, 4, false, 0x8001, 1.0, "0.0039", " dB"},
    {F::GAIN_OFFSET_DB, 6, false, 0x8003, 1.0, "0.011719", " dB"}, // uncut, 6 as the precision
    {F::GAIN_OFFSET_DB, 1, true, 0x7F00, 1.0, "-1.0", "dB"},
    {F::GAIN_OFFSET_DB_NO_UNITS, 1, false, 0x0000, 1.0, "-Inf", ""},
    {F::GAIN_OFFSET_DB_NO_UNITS, 1, false, 0x7F00, 1.0, "-1.0", ""},
    {F::GAIN_OFFSET_DB_SUB_40, 1, false, 0x0000, 1.0, "<-40", " dB"},
    {F::GAIN_OFFSET_DB_SUB_40, 1, false, 0x5800, 1.0, "-40.0", " dB"},
    {F::PADDED_GAIN_OFFSET_DB, 1, false, 0x0000, 1.0, "-127.9", " dB"},
    {F::PADDED_GAIN_OFFSET_DB, 1, false, 0x7F00, 51.2, "-0.8", " dB"}, // exponent adds 0.2 dB
    {F::PADDED_GAIN_OFFSET_DB, 0, false, 0x8000, 256.0, "1", " dB"},
    {F::GAIN_OFFSET_DB_FORCE_ZERO, 1, false, 0x0000, 1.0, "-Inf", " dB"},
    {F::GAIN_OFFSET_DB_FORCE_ZERO, 1, false, 0x8033, 1.0, "0.0", " dB"},
    {F::GAIN_OFFSET_DB_FORCE_ZERO, 1, false, 0x7FCD, 1.0, "0.0", " dB"},
    {F::GAIN_OFFSET_DB_FORCE_ZERO, 2, false, 0x8033, 1.0, "0.00", " dB"},
    {F::GAIN_OFFSET_DB_FORCE_ZERO, 1, false, 0x8034, 1.0, "0.2", " dB"},
    {F::GAIN_OFFSET_DB_FORCE_ZERO, 1, false, 0x7FCC, 1.0, "-0.2", " dB"},
    // Times round half away from zero; the code picks unit and decimals.
    {F::TIME_SEC, 0, false, 0x0000, 1.0, "0.00", " \u00b5s"},
    {F::TIME_SEC, 0, false, 0x0001, 1.0, "1.00", " \u00b5s"},
    {F::TIME_SEC, 3, false, 0x1746, 1.0, "10.0", " \u00b5s"}, // format's places do not matter
    {F::TIME_SEC, 0, false, 0x45D2, 1.0, "1.00", " ms"},
    {F::TIME_SEC, 0, false, 0x5D18, 1.0, "10.0", " ms"},
    {F::TIME_SEC, 0, false, 0x8BA2, 1.0, "999", " ms"},
    {F::TIME_SEC, 0, false, 0x8BA3, 1.0, "1.00", " s"},
    {F::TIME_SEC, 0, false, 0xFFFF, 1.0, "99923", " s"},
    {F::TIME_SEC, 0, true, 0x8BA3, 1.0, "1.00", "s"},
    {F::TIME_SEC_INVERTED, 0, false, 0xFFFF, 1.0, "0.00", " \u00b5s"},
    {F::TIME_SEC_INVERTED, 0, false, 0xFFFE, 1.0, "1.00", " \u00b5s"},
    {F::TIME_SEC_INVERTED, 0, false, 0x745C, 1.0, "1.00", " s"}, // shows code 0x8BA3
    {F::TIME_SEC_DOUBLED, 0, false, 0x0000, 1.0, "0.00", " \u00b5s"},
    {F::TIME_SEC_DOUBLED, 0, false, 0x0001, 1.0, "2.00", " \u00b5s"},
    {F::TIME_SEC_DOUBLED, 0, false, 0x1045, 1.0, "10.0", " \u00b5s"},
    {F::TIME_SEC_DOUBLED, 0, false, 0x3ECF, 1.0, "999", " \u00b5s"},
    {F::TIME_SEC_DOUBLED, 0, false, 0x3ED0, 1.0, "1.00", " ms"},
    {F::TIME_SEC_DOUBLED, 0, false, 0x84A1, 1.0, "999", " ms"},
    {F::TIME_SEC_DOUBLED, 0, false, 0x84A2, 1.0, "1.00", " s"},
    // Frequencies: 4 Hz times 2 to the code / 4608.
    {F::FREQ_HZ, 0, false, 0, 1.0, "4.0", " Hz"},
    {F::FREQ_HZ, 0, false, 26008, 1.0, "200", " Hz"},
    {F::FREQ_HZ, 0, false, 36864, 1.0, "1.02", " kHz"},
    {F::FREQ_HZ_COMPACT, 0, true, 36864, 1.0, "1.0", "k"},
    {F::FREQ_HZ_COMPACT, 0, false, 26008, 1.0, "200", " Hz"},
    {F::DELAY_TIME_SAMPLES, 2, false, 480, 1.0, "480", " S"},
    // Temperatures cut toward zero; Fahrenheit in single precision as the unit computes it, so
    // 25.5 and -64 degrees Celsius show as 77.8 and -83.1 at one decimal (77.9 and -83.2 exactly).
    {F::TEMP_C, 0, false, 0x9980, 1.0, "25", " \u00b0C"},
    {F::TEMP_C, 0, false, 0x7D80, 1.0, "-2", " \u00b0C"},
    {F::TEMP_F, 0, false, 0x9980, 1.0, "77", " \u00b0F"},
    {F::TEMP_F, 1, false, 0x9980, 1.0, "77.8", " \u00b0F"},
    {F::TEMP_F, 1, false, 0x4000, 1.0, "-83.1", " \u00b0F"},
    {F::DOUBLED_VALUE, 0, false, 300, 1.0, "600", ""},
    {F::DONT_INTERPRET, 2, false, 65535, 1.0, "65535", ""},
    {F::TIME_8_DOT_8_SECONDS, 1, false, 0x0280, 1.0, "2.5", " s"},
    {F::TIME_8_DOT_8_SECONDS, 1, false, 0x01FF, 1.0, "1.9", " s"},
    {F::RAW_DIVIDED_10, 1, false, 1234, 1.0, "123.4", ""},
    {F::RAW_DIVIDED_10, 0, false, 1236, 1.0, "124", ""}, // the writer rounds
    {F::RAW_DIVIDED_100, 2, false, 1234, 1.0, "12.34", ""},
    {F::RAW_DIVIDED_100, 1, false, 1234, 1.0, "12.3", ""},
    {F::RAW_DIVIDED_1000, 3, false, 1234, 1.0, "1.234", ""},
    {F::RAW_DIVIDED_10000, 4, false, 1234, 1.0, "0.1234", ""},
    {F::RAW_PLUS_1, 0, false, 65535, 1.0, "65536", ""},
    {F::RAW_OFFSET, 0, false, 0x0000, 1.0, "-32768", ""},
    {F::RAW_OFFSET, 0, false, 0x8005, 1.0, "5", ""},
    {F::RAW_OFFSET_DIVIDED_10, 1, false, 0x7FF1, 1.0, "-1.5", ""},
    {F::RAW_OFFSET_DIVIDED_100, 2, false, 0x8000 + 1234, 1.0, "12.34", ""},
    {F::RAW_HEX, 0, false, 0x00A3, 1.0, "0x00a3", ""},
    {F::RAW_HEX, 0, true, 0xBEEF, 1.0, "0xbeef", ""},
    {F::RAW_HEX_SHIFTED_1, 0, false, 0x00A3, 1.0, "0x00a30", ""},
    {F::DERIVED_TYPE, 0, false, 7, 1.0, "7", ""},
    {F::PERCENTAGE, 0, false, 50, 1.0, "50", "%"},
    {F::PERCENTAGE, 0, true, 50, 1.0, "50", "%"},
    {F::NO_UNITS, 2, false, 1234, 1.0, "1234", ""},
    {99, 1, false, 1234, 1.0, "1234", ""}, // unknown types fall back to the code
    {-1, 1, false, 1234, 1.0, "1234", ""},
};

// Empty because the fixture holds no state; it only binds the row type that GetParam returns.
class VNCCFormatCodes : public ::testing::TestWithParam<sCodeCase>
{
};

TEST_P(VNCCFormatCodes, ValueAndUnitTexts)
{
    const sCodeCase& c = GetParam();
    const auto type = static_cast<F::eVNCCType>(c.type);
    const auto places = static_cast<F::eVNCCTypeDecimalPlaces>(c.places);
    // The static form takes type, places and compression with the call, so it needs no format
    // object.
    const cValueUnitStrings texts = F::InterpretValue(c.code, c.exponent, type, places, c.compress);
    EXPECT_EQ(texts.Value(), U(c.value));
    EXPECT_EQ(texts.Units(), U(c.units));

    // Every way in reaches the same table.
    const cVNCCFormat format(type, places, c.compress);
    EXPECT_EQ(format.InterpretValue(c.code, c.exponent).Value(), U(c.value));
    EXPECT_EQ(format.interpretValue(c.code, c.exponent), U(c.value));
    EXPECT_EQ(format.interpretUnits(c.code, c.exponent), U(c.units));
    // Built with a different type on purpose: the type passed to the call must win over the
    // object's own, or most rows would come back as hex text. Places and compression still come
    // from the object.
    const cVNCCFormat other(F::RAW_HEX, places, c.compress);
    EXPECT_EQ(other.interpretValue(c.code, c.exponent, type), U(c.value));
    EXPECT_EQ(other.interpretUnits(c.code, c.exponent, type), U(c.units));
    // The one-argument forms behave as if the exponent were 1.0, so they can only be compared on
    // such rows. The padded row with 51.2 would otherwise give -0.9 instead of -0.8.
    if (c.exponent == 1.0) {
        EXPECT_EQ(format.interpretValue(c.code), U(c.value));
        EXPECT_EQ(format.interpretUnits(c.code), U(c.units));
    }
}

// Makes one test per row, numbered from zero by its position in the table, so inserting a row in
// the middle renumbers the tests after it.
INSTANTIATE_TEST_SUITE_P(Table, VNCCFormatCodes, ::testing::ValuesIn(kCodeCases));

// Each time range ends where the next begins: the last code of a range and the first of the next
// show the unit and decimals of their own range.
TEST(VNCCFormat, TimeRangesChangeUnitAndDecimalsAtTheirBoundaries)
{
    struct sBoundary
    {
        int type;
        // The first code of the upper range. The test also reads the code just below it, so this
        // must be greater than zero.
        UWORD firstOfNext;
        // Only the number of decimals is checked here, not the digits, so a row tests the choice
        // of range and not the conversion.
        int decimalsBefore;
        const char* unitBefore;
        int decimalsAfter;
        const char* unitAfter;
    };
    // Boundaries are listed rather than computed because their spacing is not constant: most are
    // 0x1746 apart, but 0x745E to 0x8BA3 is 0x1745. The doubled type changes over 0x701 or 0x702
    // codes earlier, which is a factor of two on this scale (5958 times log10 of 2 is about
    // 1793.5).
    const sBoundary boundaries[] = {
        {F::TIME_SEC, 0x1746, 2, " \u00b5s", 1, " \u00b5s"},
        {F::TIME_SEC, 0x2E8C, 1, " \u00b5s", 0, " \u00b5s"},
        {F::TIME_SEC, 0x45D2, 0, " \u00b5s", 2, " ms"},
        {F::TIME_SEC, 0x5D18, 2, " ms", 1, " ms"},
        {F::TIME_SEC, 0x745E, 1, " ms", 0, " ms"},
        {F::TIME_SEC, 0x8BA3, 0, " ms", 2, " s"},
        {F::TIME_SEC, 0xA2E9, 2, " s", 1, " s"},
        {F::TIME_SEC, 0xBA2F, 1, " s", 0, " s"},
        {F::TIME_SEC_DOUBLED, 0x1045, 2, " \u00b5s", 1, " \u00b5s"},
        {F::TIME_SEC_DOUBLED, 0x278B, 1, " \u00b5s", 0, " \u00b5s"},
        {F::TIME_SEC_DOUBLED, 0x3ED0, 0, " \u00b5s", 2, " ms"},
        {F::TIME_SEC_DOUBLED, 0x5616, 2, " ms", 1, " ms"},
        {F::TIME_SEC_DOUBLED, 0x6D5C, 1, " ms", 0, " ms"},
        {F::TIME_SEC_DOUBLED, 0x84A2, 0, " ms", 2, " s"},
        {F::TIME_SEC_DOUBLED, 0x9BE8, 2, " s", 1, " s"},
        {F::TIME_SEC_DOUBLED, 0xB32E, 1, " s", 0, " s"},
    };
    // "1.00" has size 4 and its point at index 1, giving 2. The test for a point is needed because
    // indexOf returns -1 without one, and "999" would then count as 3 decimals.
    auto decimals = [](const QString& text) { return text.contains('.') ? text.size() - text.indexOf('.') - 1 : 0; };
    for (const sBoundary& b : boundaries) {
        const auto type = static_cast<F::eVNCCType>(b.type);
        // Asking for no decimals while expecting up to two shows that the time range, not the
        // format, decides them.
        const cValueUnitStrings before = F::InterpretValue(b.firstOfNext - 1, 1.0, type, F::NO_DECIMAL_PLACES, false);
        const cValueUnitStrings after = F::InterpretValue(b.firstOfNext, 1.0, type, F::NO_DECIMAL_PLACES, false);
        // Adds type and code to any failure message until the end of this loop pass.
        SCOPED_TRACE(testing::Message() << "type " << b.type << " at 0x" << std::hex << b.firstOfNext);
        EXPECT_EQ(decimals(before.Value()), b.decimalsBefore) << before.Value().toStdString();
        EXPECT_EQ(before.Units(), U(b.unitBefore));
        EXPECT_EQ(decimals(after.Value()), b.decimalsAfter) << after.Value().toStdString();
        EXPECT_EQ(after.Units(), U(b.unitAfter));
    }
}

TEST(VNCCValueInterpreter, RoundingAndCuttingByPlaces)
{
    struct sCase
    {
        int places;
        double x;
        double rounded;
        double cut;
    };
    // The ties, such as 1.25, 0.125 and 0.03125, are exact in binary, so they test the tie rule
    // itself and not a representation error. Rounding goes away from zero on both sides: 2.5 gives
    // 3 and -2.5 gives -3, where rounding to even would give 2 and -2.
    const sCase cases[] = {
        {0, 2.5, 3.0, 2.0},     {0, -2.5, -3.0, -2.0},     {1, 1.25, 1.3, 1.2},          {1, -1.25, -1.3, -1.2},
        {2, 0.125, 0.13, 0.12}, {3, 1.0625, 1.063, 1.062}, {4, 0.03125, 0.0313, 0.0312}, {5, 1.23456, 1.23456, 1.23456},
        {-1, 7.77, 7.77, 7.77}, // outside 0 to 4: unchanged
    };
    for (const sCase& c : cases) {
        const auto places = static_cast<F::eVNCCTypeDecimalPlaces>(c.places);
        // The comparison tolerates a few units in the last place, because results such as 1.3 have
        // no exact binary form.
        EXPECT_DOUBLE_EQ(VNCCValueInterpreter::RoundAndTruncate(places, c.x), c.rounded) << c.places << " " << c.x;
        EXPECT_DOUBLE_EQ(VNCCValueInterpreter::Truncate(places, c.x), c.cut) << c.places << " " << c.x;
    }
}

TEST(VNCCValueInterpreter, FrequencyTexts)
{
    struct sCase
    {
        double f;
        const char* full;
        const char* fullUnits;
        const char* compact;
        const char* compactUnits;
        // Number and unit in one text. Below 1000 Hz it carries no unit at all; above, a bare "k"
        // follows without a space.
        const char* single;
        // The same single text when whole numbers are asked for: 1250 Hz becomes "1k" and 99.94 Hz
        // becomes "100".
        const char* singleWhole;
    };
    // The unit is picked from the unrounded frequency, so 999.6 stays in Hz and reads "1000"
    // instead of turning into 1.00 kHz. The value texts pick their decimals the same way, which is
    // why 99.96 reads "100.0" there.
    const sCase cases[] = {
        {1250.0, "1.25", " kHz", "1.3", " k", "1.25k", "1k"},  {1000.0, "1.00", " kHz", "1.0", " k", "1.00k", "1k"},
        {999.6, "1000", " Hz", "1000", " Hz", "1000", "1000"}, {100.0, "100", " Hz", "100", " Hz", "100", "100"},
        {99.96, "100.0", " Hz", "100.0", " Hz", "100", "100"}, // from 99.95 the single text is whole
        {99.94, "99.9", " Hz", "99.9", " Hz", "99.9", "100"},  {99.4, "99.4", " Hz", "99.4", " Hz", "99.4", "99"},
        {4.0, "4.0", " Hz", "4.0", " Hz", "4.0", "4"},
    };
    for (const sCase& c : cases) {
        // In these two calls the flag means compressed units, whereas in GetFrequencyString below
        // the second argument asks for whole numbers.
        const cValueUnitStrings full = VNCCValueInterpreter::GetFrequencyStrings(c.f, false);
        const cValueUnitStrings compact = VNCCValueInterpreter::GetCompactFrequencyStrings(c.f, false);
        EXPECT_EQ(full.Value(), U(c.full)) << c.f;
        EXPECT_EQ(full.Units(), U(c.fullUnits)) << c.f;
        EXPECT_EQ(compact.Value(), U(c.compact)) << c.f;
        EXPECT_EQ(compact.Units(), U(c.compactUnits)) << c.f;
        EXPECT_EQ(VNCCValueInterpreter::GetFrequencyString(c.f, false), U(c.single)) << c.f;
        EXPECT_EQ(VNCCValueInterpreter::GetFrequencyString(c.f, true), U(c.singleWhole)) << c.f;
    }
    EXPECT_EQ(VNCCValueInterpreter::GetFrequencyStrings(1250.0, true).Units(), U("kHz"));
}

TEST(VNCCValueInterpreter, OffsetGainTexts)
{
    // The text has an explicit plus sign and no unit, and the second argument scales the gain in
    // dB: 10 times 0.5 gives "+5". Zero gets no sign. Unlike the table's gains, -127.996 is
    // rounded here, not cut.
    EXPECT_EQ(VNCCValueInterpreter::GetOffsetGainString(0x8A00, 1.0f), U("+10"));
    EXPECT_EQ(VNCCValueInterpreter::GetOffsetGainString(0x8A00, 0.5f), U("+5"));
    EXPECT_EQ(VNCCValueInterpreter::GetOffsetGainString(0x7600, 1.0f), U("-10"));
    EXPECT_EQ(VNCCValueInterpreter::GetOffsetGainString(0x8000, 1.0f), U("0"));
    EXPECT_EQ(VNCCValueInterpreter::GetOffsetGainString(0x0000, 1.0f), U("-128")); // off as -127.996 dB
}

// A translator that brackets every text of one context and remembers the comments it was given.
class cBracketingTranslator : public QTranslator
{
public:
    QString translate(const char* context, const char* source, const char* disambiguation, int) const override
    {
        // Returning a null string tells Qt that there is no translation, so texts of other
        // contexts keep their source form.
        if (QByteArray(context) != "cValueInterpreterUnitsTr")
            return {};
        // A missing comment is stored as an empty string, so that the table can expect "" for
        // texts such as -Inf.
        seen.insert({QString::fromUtf8(source), QString::fromUtf8(disambiguation ? disambiguation : "")});
        return QStringLiteral("[%1]").arg(QString::fromUtf8(source));
    }
    // A QTranslator with no loaded file counts as empty, and installTranslator returns false for
    // an empty one. Without this override the assertion on installing would fail.
    bool isEmpty() const override { return false; }
    // Mutable because translate is const in the base class but has to record what it was asked.
    mutable std::set<std::pair<QString, QString>> seen;
};

TEST(VNCCFormat, UnitTextsPassThroughTheirTranslationContext)
{
    cBracketingTranslator translator;
    ASSERT_TRUE(QCoreApplication::installTranslator(&translator));
    struct sCase
    {
        int type;
        UWORD code;
        const char* value;
        const char* units;
        const char* source;  // the text handed to the translator, null when none
        const char* comment; // the comment that goes with it
    };
    // The space stays outside the brackets, so translators receive "dB" and not " dB". Numbers are
    // not passed through, but the special texts "-Inf" and "<-40" are. Fahrenheit shows 32 because
    // 0x8000 is zero degrees Celsius.
    const sCase cases[] = {
        {F::GAIN_OFFSET_DB, 0x8000, "0", " [dB]", "dB", "Units: Decibels"},
        {F::GAIN_OFFSET_DB, 0x0000, "[-Inf]", " [dB]", "-Inf", ""},
        {F::GAIN_OFFSET_DB_SUB_40, 0x0000, "[<-40]", " [dB]", "<-40", ""},
        {F::TIME_SEC, 0x0001, "1.00", " [\u00b5s]", "\u00b5s", "Units: microseconds"},
        {F::TIME_SEC, 0x45D2, "1.00", " [ms]", "ms", "Units: milliseconds"},
        {F::TIME_SEC, 0x8BA3, "1.00", " [s]", "s", "Units: seconds"},
        {F::FREQ_HZ, 0x0000, "4.0", " [Hz]", "Hz", "Units: Hertz"},
        {F::FREQ_HZ, 36864, "1.02", " [kHz]", "kHz", "Units: kilohertz"},
        {F::FREQ_HZ_COMPACT, 36864, "1.0", " [k]", "k", "Units: kilohertz"},
        {F::DELAY_TIME_SAMPLES, 1, "1", " [S]", "S", "Units: samples"},
        {F::TEMP_C, 0x8000, "0", " [\u00b0C]", "\u00b0C", "Units: degrees Celsius"},
        {F::TEMP_F, 0x8000, "32", " [\u00b0F]", "\u00b0F", "Units: degrees Fahrenheit"},
        {F::PERCENTAGE, 5, "5", "%", nullptr, nullptr}, // never translated
    };
    for (const sCase& c : cases) {
        // The record grows with each call, so it is emptied per row; otherwise the percentage row
        // could not show that nothing was looked up.
        translator.seen.clear();
        const cValueUnitStrings texts =
            F::InterpretValue(c.code, 1.0, static_cast<F::eVNCCType>(c.type), F::NO_DECIMAL_PLACES, false);
        EXPECT_EQ(texts.Value(), U(c.value)) << c.type;
        EXPECT_EQ(texts.Units(), U(c.units)) << c.type;
        // Source and comment must match as a pair. Other lookups in the same call are tolerated,
        // as in the -Inf row, where "dB" is looked up too.
        if (c.source)
            EXPECT_EQ(translator.seen.count({U(c.source), U(c.comment)}), 1u) << c.source;
        else
            EXPECT_TRUE(translator.seen.empty());
    }
    // The check that follows needs the translator gone: the same code must read " dB" again, so a
    // translated text may not be cached across calls.
    QCoreApplication::removeTranslator(&translator);
    EXPECT_EQ(F::InterpretValue(0x8000, 1.0, F::GAIN_OFFSET_DB, F::NO_DECIMAL_PLACES, false).Units(), U(" dB"));
}

TEST(VNCCFormat, DefaultsAndPropertiesAsQmlSeesThem)
{
    cVNCCFormat format;
    EXPECT_EQ(format.vnCCType(), F::NO_UNITS);
    EXPECT_EQ(format.decimalPlaces(), F::NO_DECIMAL_PLACES);
    EXPECT_FALSE(format.compressUnits());
    // setProperty returns true only for a declared, writable property; a mistyped name would
    // create a dynamic property and return false. The two texts below then depend on all three
    // settings: -128/256 with two decimals, and the unit without its space.
    EXPECT_TRUE(format.setProperty("vnCCType", F::GAIN_OFFSET_DB));
    EXPECT_TRUE(format.setProperty("decimalPlaces", F::TWO_DECIMAL_PLACES));
    EXPECT_TRUE(format.setProperty("compressUnits", true));
    EXPECT_EQ(format.interpretValue(0x7F80), U("-0.50"));
    EXPECT_EQ(format.interpretUnits(0x7F80), U("dB"));
}

TEST(VNCCFormat, ThirtySharedFormatsOnePerCombination)
{
    // Asserted first because the next line dereferences the pointer fetched before main.
    ASSERT_NE(kFormatSeenDuringStaticInit, nullptr);
    EXPECT_EQ(kFormatSeenDuringStaticInit->interpretValue(0x7F00), U("-1.0"));

    const auto& formats = cVNCCFormat::SharedFormats();
    ASSERT_EQ(formats.size(), 30u);
    std::set<std::tuple<int, int, bool>> combinations;
    for (const cVNCCFormat* format : formats) {
        combinations.insert({format->vnCCType(), format->decimalPlaces(), format->compressUnits()});
        // Looking up a format by its own settings must return the very same object. A second entry
        // with equal settings would fail here, and also make the set below smaller than the list.
        EXPECT_EQ(cVNCCFormat::Shared(format->vnCCType(), format->decimalPlaces(), format->compressUnits()), format);
    }
    EXPECT_EQ(combinations.size(), 30u);
    // The compressed ones, and a sample of the rest as listed.
    EXPECT_NE(cVNCCFormat::Shared(F::GAIN_OFFSET_DB, F::ONE_DECIMAL_PLACE, true), nullptr);
    EXPECT_NE(cVNCCFormat::Shared(F::FREQ_HZ_COMPACT, F::NO_DECIMAL_PLACES, true), nullptr);
    EXPECT_NE(cVNCCFormat::Shared(F::DELAY_TIME_SAMPLES, F::TWO_DECIMAL_PLACES), nullptr);
    EXPECT_NE(cVNCCFormat::Shared(F::RAW_DIVIDED_10000, F::FOUR_DECIMAL_PLACES), nullptr);
    EXPECT_NE(cVNCCFormat::Shared(F::PERCENTAGE, F::NO_DECIMAL_PLACES), nullptr);
    // The pointer handed out before main is still the current one, so the shared formats are not
    // rebuilt later and callers may keep it.
    EXPECT_EQ(kFormatSeenDuringStaticInit, cVNCCFormat::Shared(F::GAIN_OFFSET_DB, F::ONE_DECIMAL_PLACE));

    // Capturing has to start before the failing lookups, since their trace output is what is
    // checked.
    vntest::cTraceCapture capture;
    // The lookup is exact: it returns null and traces a message even though places make no
    // difference to times. Likewise the compact frequency exists only with compressed units.
    EXPECT_EQ(cVNCCFormat::Shared(F::TIME_SEC, F::TWO_DECIMAL_PLACES), nullptr);
    EXPECT_EQ(cVNCCFormat::Shared(F::FREQ_HZ_COMPACT, F::NO_DECIMAL_PLACES, false), nullptr);
    const QString out = capture.Stop();
    EXPECT_TRUE(out.contains("No shared value format")) << out.toStdString();
}

TEST(VNCCFormat, QmlCreatesItAndCallsEveryForm)
{
    // Must come before loading, because the import of VNDrivers 1.0 and the VNCCFormat type
    // resolve only once registered.
    RegisterGUIComponentsTypes();
    vntest::cQmlTestEngine qml;
    auto root = qml.LoadData(R"(
import QtQuick 2.15
import VNDrivers 1.0
Item {
    VNCCFormat {
        id: gain
        vnCCType: VNCCFormat.GAIN_OFFSET_DB_SUB_40
        decimalPlaces: VNCCFormat.ONE_DECIMAL_PLACE
    }
    VNCCFormat { id: plain }
    property string zero: gain.interpretValue(0) + gain.interpretUnits(0)
    property string minusOne: gain.interpretValue(0x7F00, 1.0) + gain.interpretUnits(0x7F00, 1.0)
    property string asHex: gain.interpretValue(163, 1.0, VNCCFormat.RAW_HEX)
    property string time: gain.interpretValue(1, 1.0, VNCCFormat.TIME_SEC) + gain.interpretUnits(1, 1.0, VNCCFormat.TIME_SEC)
    property string plainText: plain.interpretValue(0x7F00) + "|" + plain.interpretUnits(0x7F00)
}
)");
    // Stops the test here if loading failed, as the lines below dereference root; the collected
    // QML warnings say why.
    ASSERT_TRUE(root) << qml.Warnings().join('\n').toStdString();
    EXPECT_EQ(root->property("zero").toString(), U("<-40 dB"));
    EXPECT_EQ(root->property("minusOne").toString(), U("-1.0 dB"));
    // 163 is 0xA3. The type given in the call overrides the -40 dB gain type set on the object, as
    // in the time text below.
    EXPECT_EQ(root->property("asHex").toString(), U("0x00a3"));
    EXPECT_EQ(root->property("time").toString(), U("1.00 \u00b5s"));
    // A format left at its defaults shows the bare code, 0x7F00 being 32512, and an empty unit
    // after the separator.
    EXPECT_EQ(root->property("plainText").toString(), U("32512|"));
    EXPECT_TRUE(qml.Warnings().isEmpty()) << qml.Warnings().join('\n').toStdString();
}

} // namespace
