// The hub's drivers: conversions between what QML sees and what the network carries, clamping,
// and which paths mark the parameter for sending.
#include "SystemManager/Core/AdaptingDrivers.h"
#include "SystemManager/Core/ParamHub.h"
#include "SystemManager/Core/ParamHubDrivers.h"
#include "tests/SystemManager/Core/HubFixture.h"
#include "tests/support/TestSupport.h"

#include <QtCore/QCoreApplication>
#include <QtTest/QSignalSpy>

#include <functional>
#include <string>
#include <vector>

namespace ParamHubDriversTest {
namespace {

using vntest::cHubFixture;

// Tests that need several parameters at once count up from here, as far as kP + 3.
constexpr UWORD kP = PARAMETER_BASE + 2;

// One row: the range and flags the driver is made with, the steps done on it, and what it must
// hold, show and send afterwards.
struct sCCCase
{
    const char* label;
    UWORD min;
    UWORD max;
    bool zeroAtMin;
    bool zeroInfAtMax;
    std::function<void(cParamHubCCDriver&)> act;
    int raw;
    float value;
    bool sent; // whether the last step marked the parameter for sending
};

// GoogleTest finds this by argument-dependent lookup and prints the label when a case fails,
// instead of the bytes of the struct.
void PrintTo(const sCCCase& c, std::ostream* os)
{
    *os << c.label;
}

class CCDriverTest : public cHubFixture, public ::testing::WithParamInterface<sCCCase>
{
};

TEST_P(CCDriverTest, HoldsAndSendsTheExpectedRawValue)
{
    const sCCCase& c = GetParam();
    cParamHubCCDriver* cc = mHub->CCDriverForParam(kP, c.min, c.max, c.zeroAtMin, c.zeroInfAtMax);
    ASSERT_NE(cc, nullptr);
    c.act(*cc);
    EXPECT_EQ(cc->valueUWORD(), c.raw);
    // Both property names must give the same word, whichever one QML binds to.
    EXPECT_EQ(cc->property("networkValue").toInt(), cc->property("valueUWORD").toInt());
    EXPECT_FLOAT_EQ(cc->value(), c.value);
    // A write only marks the parameter; the message goes out on the tick, so Sent() is read after
    // it.
    Tick();
    const auto sent = Sent();
    if (c.sent) {
        // One message even where the steps write twice: the tick sends the value held at that
        // time, not each write.
        ASSERT_EQ(sent.size(), 1u);
        // The word travels high byte first: 29184 is 0x7200 and goes out as 72 00.
        EXPECT_EQ(sent[0].mPayload, (std::vector<UBYTE>{UBYTE(c.raw >> 8), UBYTE(c.raw)}));
    } else {
        EXPECT_TRUE(sent.empty());
    }
}

// A fraction is placed along the span from min to max: 0.5 of 20992..37376 is 20992 + 8192 =
// 29184, and 0.5 of 0..3 is 1.5, rounded to 2. With zeroAtMin the bottom is held as 0 instead of
// min; with zeroInfAtMax anything above max is held as 0 and shown as 1.0. Local writes are
// clamped and marked for sending, while values from the hub are kept as they come and not sent
// back.
INSTANTIATE_TEST_SUITE_P(Drivers, CCDriverTest,
                         ::testing::Values(sCCCase{"HalfOfSpan", 20992, 37376, false, false,
                                                   [](cParamHubCCDriver& d) { d.setValue(0.5f); }, 29184, 0.5f, true},
                                           sCCCase{"ZeroAtMinFloatZero", 20992, 37376, true, false,
                                                   [](cParamHubCCDriver& d) {
                                                       // Leaves the starting code 0 first, so that the 0
                                                       // found at the end comes from the second write.
                                                       d.setValue(0.5f);
                                                       d.setValue(0.0f);
                                                   },
                                                   0, 0.0f, true},
                                           sCCCase{"ZeroAtMinWordAtMin", 20992, 37376, true, false,
                                                   [](cParamHubCCDriver& d) { d.setValueUWORD(20992); }, 0, 0.0f, true},
                                           sCCCase{"BelowZeroClamps", 100, 200, false, false,
                                                   [](cParamHubCCDriver& d) { d.setValue(-0.5f); }, 100, 0.0f, true},
                                           sCCCase{"AboveOneClamps", 100, 200, false, false,
                                                   [](cParamHubCCDriver& d) { d.setValue(1.5f); }, 200, 1.0f, true},
                                           sCCCase{"WordAboveMax", 100, 200, false, false,
                                                   [](cParamHubCCDriver& d) { d.setValueUWORD(300); }, 200, 1.0f, true},
                                           sCCCase{"WordAboveMaxIsInfinity", 100, 200, false, true,
                                                   [](cParamHubCCDriver& d) { d.setValueUWORD(300); }, 0, 1.0f, true},
                                           sCCCase{"BalanceFull", 0, 74, false, false,
                                                   [](cParamHubCCDriver& d) { d.setValue(1.0f); }, 74, 1.0f, true},
                                           sCCCase{"HalvesRoundAway", 0, 3, false, false,
                                                   [](cParamHubCCDriver& d) { d.setValue(0.5f); }, 2, 0.5f, true},
                                           sCCCase{"HubZeroIsInfinity", 100, 200, false, true,
                                                   [](cParamHubCCDriver& d) {
                                                       // Moves the driver away from its starting 0, so the
                                                       // 0 that follows is a real change to infinity.
                                                       d.setValueFromHub(150);
                                                       d.setValueFromHub(0);
                                                   },
                                                   0, 1.0f, false},
                                           sCCCase{"HubValueUnclamped", 100, 200, false, false,
                                                   [](cParamHubCCDriver& d) { d.setValueFromHub(250); }, 250, 1.0f,
                                                   false},
                                           sCCCase{"HubBelowMin", 100, 200, false, false,
                                                   [](cParamHubCCDriver& d) { d.setValueFromHub(50); }, 50, 0.0f,
                                                   false},
                                           sCCCase{"RangeChangeMarksEvenWhenRawStays", 0, 100, false, false,
                                                   [](cParamHubCCDriver& d) {
                                                       // 50 is half of 0..100 but a quarter of 0..200: the
                                                       // raw value stays, the shown value moves, and the
                                                       // parameter is marked all the same.
                                                       d.setValueFromHub(50);
                                                       d.setRange(0, 200, false);
                                                   },
                                                   50, 0.25f, true},
                                           sCCCase{"RangeChangeClampsRaw", 0, 100, false, false,
                                                   [](cParamHubCCDriver& d) {
                                                       // 80 does not fit into 0..60 and is pulled down to
                                                       // 60, the new top, so the shown value becomes 1.0
                                                       // and the clamped value is sent.
                                                       d.setValueFromHub(80);
                                                       d.setRange(0, 60, false);
                                                   },
                                                   60, 1.0f, true}),
                         [](const auto& info) { return std::string(info.param.label); });

class DriverTest : public cHubFixture
{
};

// A new driver shows its starting code 0 where it shows the unit's 0, so the unit's first 0,
// which is no change, leaves it in the right place: an infinity and a reduction up to 0 dB at the
// top, a 0 inside a range where it lies, a range above 0 at the bottom.
TEST_F(DriverTest, ANewDriverShowsItsStartingZeroAsTheUnitsZero)
{
    // The four drivers take neighbouring parameters, kP to kP + 3, so that the loop below can
    // answer them all.
    cParamHubCCDriver* infinity = mHub->CCDriverForParam(kP, 100, 200, false, true);
    cParamHubCCDriver* above = mHub->CCDriverForParam(UWORD(kP + 1), 100, 200, false, false);
    cParamHubSWORDDriver* reduction = mHub->SWORDDriverForParam(UWORD(kP + 2), -12800, 0);
    cParamHubSWORDDriver* balance = mHub->SWORDDriverForParam(UWORD(kP + 3), -100, 100);
    QSignalSpy infinitySpy(infinity, &cParamHubCCDriver::valueChanged);
    QSignalSpy aboveSpy(above, &cParamHubCCDriver::valueChanged);
    QSignalSpy reductionSpy(reduction, &cParamHubSWORDDriver::valueChanged);
    QSignalSpy balanceSpy(balance, &cParamHubSWORDDriver::valueChanged);
    for (UWORD p = kP; p < kP + 4; ++p)
        FromUnit(p, {0, 0});
    EXPECT_EQ(infinitySpy.count() + aboveSpy.count() + reductionSpy.count() + balanceSpy.count(), 0)
        << "the unit's first 0 is no change";
    // With no valueChanged to go by, answered() is what tells a 0 the unit has sent from the 0 a
    // driver starts with.
    EXPECT_TRUE(infinity->answered() && above->answered() && reduction->answered() && balance->answered());
    EXPECT_FLOAT_EQ(infinity->value(), 1.0f);
    EXPECT_FLOAT_EQ(above->value(), 0.0f);
    // 0 is the top of -12800..0, hence 1.0; in -100..100 it lies 100 above the bottom of a span of
    // 200, hence 0.5.
    EXPECT_FLOAT_EQ(reduction->value(), 1.0f);
    EXPECT_FLOAT_EQ(balance->value(), 0.5f);
    // Values that came from the unit must not be echoed back to it on the next tick.
    Tick();
    EXPECT_TRUE(Sent().empty());
}

TEST_F(DriverTest, SetRangeWithTheSameRangeDoesNothingAndAnotherSignalsRangeThenValue)
{
    cParamHubCCDriver* cc = mHub->CCDriverForParam(kP, 0, 100, true, false);
    // Both signals write into one list, so their order can be checked and not just their number.
    QStringList order;
    QObject::connect(cc, &cParamHubCCDriver::rangeChanged, [&] { order << "range"; });
    QObject::connect(cc, &cParamHubCCDriver::valueChanged, [&] { order << "value"; });
    cc->setRange(0, 100, true);
    Tick();
    EXPECT_TRUE(order.isEmpty());
    EXPECT_TRUE(Sent().empty());
    // The code 0 shows as 0.0 in the old range and in the new one, yet valueChanged must still
    // follow rangeChanged. Listeners can rely on the new bounds being in place when the value is
    // signalled.
    cc->setRange(10, 100, true);
    EXPECT_EQ(order, (QStringList{"range", "value"}));
    EXPECT_EQ(cc->property("range").toInt(), 90);
    EXPECT_EQ(cc->property("min").toInt(), 10);
}

TEST_F(DriverTest, SWORDDriverClampsSignedValues)
{
    cParamHubSWORDDriver* s = mHub->SWORDDriverForParam(kP, -100, 100);
    s->setValueSWORD(150);
    EXPECT_EQ(s->valueSWORD(), 100);
    EXPECT_FLOAT_EQ(s->value(), 1.0f);
    // A quarter of the 200 wide span is 50, counted from the bottom: -100 + 50 = -50.
    s->setValue(0.25f);
    EXPECT_EQ(s->valueSWORD(), -50);
    s->setValueSWORD(-150);
    EXPECT_EQ(s->valueSWORD(), -100);
    EXPECT_FLOAT_EQ(s->value(), 0.0f);
    Tick();
    const auto sent = Sent();
    // Three writes before one tick give one message with the last value; -100 is 0xFF9C in two's
    // complement.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].mPayload, (std::vector<UBYTE>{0xFF, 0x9C}));

    FromUnit(kP, {0xFF, 0x38}); // -200 from the unit: kept, shown at the bottom
    EXPECT_EQ(s->valueSWORD(), -200);
    EXPECT_FLOAT_EQ(s->value(), 0.0f);
    // The unclamped -200 now lies inside the range, 100 above the bottom of a span of 400, so it
    // shows as 0.25 without having changed itself.
    s->setRange(-300, 100);
    EXPECT_EQ(s->valueSWORD(), -200);
    EXPECT_FLOAT_EQ(s->value(), 0.25f);
    EXPECT_EQ(s->property("range").toInt(), 400);
}

// QML writes plain integers; the 16-bit drivers must clamp them into their range before
// narrowing, or 65586 would wrap to 50 and land at the bottom of 100..200 instead of the top.
struct sQmlWriteCase
{
    const char* label;
    bool isSigned;
    // The bounds are held as int for both kinds of driver and narrowed to the driver's own type
    // when it is made.
    int min;
    int max;
    // Used by the unsigned driver only; the signed one is made without such a flag.
    bool zeroInfAtMax;
    // The name of the property to write, so one test body can serve both driver classes through
    // QObject.
    const char* property;
    int written;
    int raw;
};

void PrintTo(const sQmlWriteCase& c, std::ostream* os)
{
    *os << c.label;
}

class QmlIntegerWriteTest : public cHubFixture, public ::testing::WithParamInterface<sQmlWriteCase>
{
};

TEST_P(QmlIntegerWriteTest, ClampsIntoTheRangeBeforeNarrowingAndSendsThat)
{
    const sQmlWriteCase& c = GetParam();
    QObject* driver = nullptr;
    if (c.isSigned)
        driver = mHub->SWORDDriverForParam(kP, SWORD(c.min), SWORD(c.max));
    else
        driver = mHub->CCDriverForParam(kP, UWORD(c.min), UWORD(c.max), false, c.zeroInfAtMax);
    ASSERT_NE(driver, nullptr);
    // setProperty returns false for a name the class doesn't declare and merely adds a dynamic
    // property, so a misspelt name in a case fails here instead of passing unnoticed.
    ASSERT_TRUE(driver->setProperty(c.property, c.written));
    EXPECT_EQ(driver->property(c.property).toInt(), c.raw);
    Tick();
    const auto sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    // The cast to UWORD comes before the shift so that a negative value gives its two's complement
    // bytes: -100 becomes FF 9C.
    EXPECT_EQ(sent[0].mPayload, (std::vector<UBYTE>{UBYTE(UWORD(c.raw) >> 8), UBYTE(c.raw)}));
}

// The values are chosen so that narrowing first would give another result. As a signed word 65586
// is 50, 32768 is -32768 and -65586 is -50, where clamping first gives 100, 100 and -100. In the
// infinity case 65536 must end as 0 because it is above max, not because its low 16 bits are 0.
INSTANTIATE_TEST_SUITE_P(
    Drivers, QmlIntegerWriteTest,
    ::testing::Values(sQmlWriteCase{"WrapsToBelowMin", false, 100, 200, false, "valueUWORD", 65586, 200},
                      sQmlWriteCase{"WrapsToZero", false, 100, 200, false, "networkValue", 65536, 200},
                      sQmlWriteCase{"Negative", false, 100, 200, false, "valueUWORD", -1, 100},
                      sQmlWriteCase{"WrapsToZeroIsStillAboveMax", false, 100, 200, true, "valueUWORD", 65536, 0},
                      sQmlWriteCase{"InRange", false, 100, 200, false, "valueUWORD", 150, 150},
                      sQmlWriteCase{"SignedWrapsIntoRange", true, -100, 100, false, "valueSWORD", 65586, 100},
                      sQmlWriteCase{"SignedWrapsNegative", true, -100, 100, false, "valueSWORD", 32768, 100},
                      sQmlWriteCase{"SignedFarBelow", true, -100, 100, false, "valueSWORD", -65586, -100}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(DriverTest, RangeBoundsFromQmlAreClampedTo16Bits)
{
    cParamHubCCDriver* cc = mHub->CCDriverForParam(kP, 0, 100, false, false);
    // Plain narrowing would turn 70000 into 4464 and -5 into 65531, a range upside down; clamping
    // keeps the bounds in order.
    cc->setRange(-5, 70000, false);
    EXPECT_EQ(cc->min(), 0);
    EXPECT_EQ(cc->max(), 65535);
    cParamHubSWORDDriver* s = mHub->SWORDDriverForParam(kP + 1, -100, 100);
    s->setRange(-40000, 40000);
    EXPECT_EQ(s->min(), -32768);
    EXPECT_EQ(s->max(), 32767);
}

TEST_F(DriverTest, AFixedSizeListSetWithAnotherLengthIsReportedAndKept)
{
    cParamHubMultiValDriver* list = mHub->MultiFixedUBYTEDriverForParam(kP, 3);
    EXPECT_EQ(list->value(), (QList<int>{0, 0, 0}));
    QSignalSpy spy(list, &cParamHubMultiValDriver::valueChanged);
    // Equal to the three zeros the list starts with, so there is nothing to signal.
    list->setValue({0, 0, 0});
    EXPECT_EQ(spy.count(), 0);
    // Installed just before the write under test, so the message found in it comes from that
    // write.
    vntest::cRecordingEventLogger log;
    // The fixed size is not enforced: the wrong length is logged, but the list takes it over,
    // signals it and marks it for sending.
    list->setValue({1, 2});
    EXPECT_TRUE(log.Contains("cParamHubMultiValDriver has fixed size 3 but attempting to set with 2 ints"));
    EXPECT_EQ(list->value(), (QList<int>{1, 2}));
    EXPECT_EQ(list->CurrentLength(), 2);
    EXPECT_EQ(spy.count(), 1);
    Tick();
    ASSERT_EQ(Sent().size(), 1u);
    // The unit's next value is read at the list's current length.
    FromUnit(kP, {7, 8, 9});
    // Only two of the three bytes are taken, because the earlier write left the list two long.
    EXPECT_EQ(list->value(), (QList<int>{7, 8}));
}

TEST_F(DriverTest, SimpleDriversSignalOnlyChanges)
{
    cParamHubBoolDriver* b = mHub->BoolDriverForParam(kFirst, false);
    cParamHubUBYTEDriver* u = mHub->UBYTEDriverForParam(kFirst + 1);
    cParamHubStringDriver* t = mHub->StringDriverForParam(kFirst + 2);
    QSignalSpy bSpy(b, &cParamHubBoolDriver::valueChanged);
    QSignalSpy uSpy(u, &cParamHubUBYTEDriver::valueChanged);
    QSignalSpy tSpy(t, &cParamHubStringDriver::valueChanged);
    // These three writes repeat the values the drivers start with: false, 0 and an empty string.
    EXPECT_TRUE(b->setProperty("value", false));
    u->setValue(0);
    t->setValue(QString());
    EXPECT_EQ(bSpy.count() + uSpy.count() + tSpy.count(), 0);
    EXPECT_TRUE(b->setProperty("value", true));
    EXPECT_TRUE(u->setProperty("value", QVariant::fromValue(UBYTE(9))));
    EXPECT_TRUE(t->setProperty("value", QStringLiteral("Hall")));
    EXPECT_EQ(bSpy.count(), 1);
    EXPECT_EQ(uSpy.count(), 1);
    EXPECT_EQ(tSpy.count(), 1);
    EXPECT_EQ(u->value(), 9);
    Tick();
    // One message for each of the three parameters, since each has its own driver and its own
    // mark.
    EXPECT_EQ(Sent().size(), 3u);
}

// The gain and text QML reads in place of decoding the code, and dB writes: for the hub's CC
// driver and for an adapting driver that writes through to one.
struct sGainFaceCase
{
    const char* label;
    UWORD min;
    UWORD max;
    bool zeroAtMin;
    std::function<void(QObject&)> act; // on the driver, through its QML properties
    // The code the hub's driver must hold in the end, also when the steps were done on an adapting
    // driver in front of it.
    int raw;
    double dB;
    const char* text;
};

void PrintTo(const sGainFaceCase& c, std::ostream* os)
{
    *os << c.label;
}

// Makes a step for the table that writes the gain as QML would, by property name. The value is
// captured by copy because the step runs long after this call has returned.
std::function<void(QObject&)> QmlDb(double dB)
{
    return [dB](QObject& d) { d.setProperty("dB", dB); };
}

std::function<void(QObject&)> QmlCode(int code)
{
    return [code](QObject& d) { d.setProperty("networkValue", code); };
}

// A code is a gain in steps of 1/256 dB around 0x8000: 0x7A00 lies 0x600 = 1536 steps below, which
// is -6 dB, and 0x4400 lies 15360 below, which is -60 dB. Writes beyond the range stop at its
// ends, as 99 dB does at 0x9800, 24 dB. For a level the bottom 0x0100 would be -127 dB but is held
// as 0 and reads as off, so a write of -200 dB ends there too.
const sGainFaceCase kGainFaceCases[] = {
    {"Unity", 0x6800, 0x9800, false, QmlCode(0x8000), 0x8000, 0.0, "0.0 dB"},
    {"Bottom", 0x6800, 0x9800, false, QmlCode(0x6800), 0x6800, -24.0, "-24.0 dB"},
    {"DbWrite", 0x6800, 0x9800, false, QmlDb(-6.0), 0x7A00, -6.0, "-6.0 dB"},
    {"DbWriteAboveTheTop", 0x6800, 0x9800, false, QmlDb(99.0), 0x9800, 24.0, "24.0 dB"},
    {"DbWriteBelowTheBottom", 0x6800, 0x9800, false, QmlDb(-99.0), 0x6800, -24.0, "-24.0 dB"},
    // A level whose bottom is sent as 0: off, with the text of off.
    {"LevelBottomIsOff", 0x0100, 0x8A00, true, QmlCode(0x0100), 0, cCodeText::kOffDb, "-Inf dB"},
    {"LevelOffAsDb", 0x0100, 0x8A00, true, QmlDb(-200.0), 0, cCodeText::kOffDb, "-Inf dB"},
    {"LevelAboveTheBottom", 0x0100, 0x8A00, true, QmlDb(-60.0), 0x4400, -60.0, "-60.0 dB"},
    {"LevelTop", 0x0100, 0x8A00, true, QmlCode(0x8A00), 0x8A00, 10.0, "10.0 dB"},
};

class CCGainFaceTest : public cHubFixture, public ::testing::WithParamInterface<sGainFaceCase>
{
};

TEST_P(CCGainFaceTest, TheHubDriverShowsItsCodeAsAGain)
{
    const sGainFaceCase& c = GetParam();
    cParamHubCCDriver* cc = mHub->CCDriverForParam(kP, c.min, c.max, c.zeroAtMin, false);
    ASSERT_NE(cc, nullptr);
    c.act(*cc);
    EXPECT_EQ(cc->valueUWORD(), c.raw);
    EXPECT_DOUBLE_EQ(cc->property("dB").toDouble(), c.dB);
    EXPECT_EQ(cc->property("text").toString(), QString::fromLatin1(c.text));
}

/// An adapting driver over one hub driver, as the mic pre's is over its channel's.
class cTestAdaptingCC : public cAdaptingCCDriver
{
public:
    // The base is constructed before mTarget is bound, so ReadValue and WriteValue can be used
    // only once this constructor has finished.
    cTestAdaptingCC(cParamHubCCDriver& target, int min, int max, bool zeroAtMin)
        : cAdaptingCCDriver(nullptr, min, max, zeroAtMin)
        , mTarget(target)
    {
    }
    // The value is read from the target each time and no copy is held here, so the two cannot
    // drift apart.
    int ReadValue() const override { return mTarget.valueUWORD(); }
    // Goes through the target's ordinary setter, so its clamping, its zero at the bottom and its
    // mark for sending apply here as well.
    void WriteValue(int value) override { mTarget.setValueUWORD(value); }

private:
    // Not owned; the target has to outlive the adapting driver.
    cParamHubCCDriver& mTarget;
};

TEST_P(CCGainFaceTest, AnAdaptingDriverShowsTheSame)
{
    const sGainFaceCase& c = GetParam();
    cParamHubCCDriver* cc = mHub->CCDriverForParam(kP, c.min, c.max, c.zeroAtMin, false);
    ASSERT_NE(cc, nullptr);
    // Given the same bounds and flag as the target, so both turn a code into the same gain and
    // text.
    cTestAdaptingCC adapting(*cc, c.min, c.max, c.zeroAtMin);
    c.act(adapting);
    // Looks at the hub's driver, not the adapting one, to prove that the write went through.
    EXPECT_EQ(cc->valueUWORD(), c.raw);
    EXPECT_DOUBLE_EQ(adapting.property("dB").toDouble(), c.dB);
    EXPECT_EQ(adapting.property("text").toString(), QString::fromLatin1(c.text));
}

// Runs the table through both tests of the class, so a new row checks the hub's driver and the
// adapting one alike.
INSTANTIATE_TEST_SUITE_P(Drivers, CCGainFaceTest, ::testing::ValuesIn(kGainFaceCases),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(DriverTest, AValueFromTheUnitAtALevelBottomReadsAsOff)
{
    cParamHubCCDriver* cc = mHub->CCDriverForParam(kP, 0x0100, 0x8A00, true, false);
    // A value from the unit is not rewritten to 0 as a local write is, so the bottom code itself
    // has to read as off, just as 0 does below.
    cc->setValueFromHub(0x0100);
    EXPECT_DOUBLE_EQ(cc->dB(), cCodeText::kOffDb);
    cc->setValueFromHub(0);
    EXPECT_EQ(cc->text(), QStringLiteral("-Inf dB"));
    // 0x7F80 is 128 steps below 0x8000, half a dB, which shows that the text keeps one decimal.
    cc->setValueFromHub(0x7F80);
    EXPECT_EQ(cc->text(), QStringLiteral("-0.5 dB"));
}

TEST_F(DriverTest, ADbWriteMarksTheParameterAsACodeWriteDoes)
{
    cParamHubCCDriver* cc = mHub->CCDriverForParam(kP, 0x6800, 0x9800, false, false);
    QSignalSpy spy(cc, &cParamHubCCDriver::valueChanged);
    // -1 dB is the code 0x7F00, which differs from the starting 0 and therefore signals once.
    cc->setDB(-1.0);
    EXPECT_EQ(spy.count(), 1);
    Tick();
    EXPECT_FALSE(Sent().empty());
    // The same code again changes nothing.
    cc->setDB(-1.0);
    EXPECT_EQ(spy.count(), 1);
    QString text;
    // Called by name, as QML would call it. The result of the call isn't checked, but text stays
    // empty if the method isn't found, and the comparison then fails. 0x8A80 is 0x0A80 = 2688
    // steps above 0x8000, or 10.5 dB.
    QMetaObject::invokeMethod(cc, "textOf", Q_RETURN_ARG(QString, text), Q_ARG(int, 0x8A80));
    EXPECT_EQ(text, QStringLiteral("10.5 dB"));
}

/// Records what a watcher is told, in order, as "changed <index> <value>" and "gone <index>".
class cRecordingWatcher : public cParamHubBoolWatcher
{
public:
    explicit cRecordingWatcher(std::vector<std::string>& log, const char* name)
        : mLog(log)
        , mName(name)
    {
    }
    // The watcher is told only which parameter changed, so it fetches the driver from the hub and
    // logs the value held at that moment. This shows that the new value is already in place when
    // watchers are called.
    void BoolParamChanged(const cParamHub& hub, int index) override
    {
        // The lookup is not const, hence the cast. The index counts from PARAMETER_BASE, so the
        // base is added back to get the parameter.
        const auto* driver = qobject_cast<const cParamHubBoolDriver*>(
            const_cast<cParamHub&>(hub).BoolDriverForParam(UWORD(PARAMETER_BASE + index), false));
        mLog.push_back(mName + " changed " + std::to_string(index) + " " + (driver && driver->value() ? "1" : "0"));
    }
    // Takes only the index from the driver, since that driver is on its way out.
    void BoolDriverGone(const cParamHubBoolDriver& driver) override
    {
        mLog.push_back(mName + " gone " + std::to_string(driver.Index()));
    }

private:
    // Shared by all watchers of a test, so the log also shows the order between them.
    std::vector<std::string>& mLog;
    std::string mName;
};

// A Boolean driver tells its one plain watcher and then its hub's watchers after each change it
// signals, from QML or from the unit, and nothing for a value it already holds; a second driver
// watcher is refused (its owner then connects instead); removed watchers hear nothing; the driver's
// watcher hears of its end.
TEST_F(DriverTest, BooleanWatchersAreToldAfterEachChangeAndOfTheDriversEnd)
{
    // The watchers are registered by plain pointer and have to outlive their registration: hubWide
    // is removed further down, and own stays alive until its driver has ended.
    std::vector<std::string> log;
    cRecordingWatcher own(log, "own"), other(log, "other"), hubWide(log, "hub");
    cParamHubBoolDriver* driver = mHub->BoolDriverForParam(UWORD(kP + 1), false);
    cParamHubBoolDriver* unwatched = mHub->BoolDriverForParam(UWORD(kP + 2), false);
    ASSERT_TRUE(driver && unwatched);
    EXPECT_TRUE(driver->SetWatcher(&own));
    EXPECT_TRUE(driver->SetWatcher(&own)) << "the same watcher again";
    EXPECT_FALSE(driver->SetWatcher(&other)) << "the place is taken";
    // A null watcher is refused even though the place is free.
    EXPECT_FALSE(unwatched->SetWatcher(nullptr));
    mHub->AddBoolWatcher(&hubWide);
    // Added twice on purpose: the log below must still hold one "hub changed" entry for each
    // change.
    mHub->AddBoolWatcher(&hubWide);
    QSignalSpy signalled(driver, &cParamHubBoolDriver::valueChanged);
    const int index = driver->Index();
    const std::string i = std::to_string(index), j = std::to_string(unwatched->Index());

    // Of these four calls the second repeats a value and is silent. The spy counts two because it
    // sits on driver alone, while the hub's watcher also hears of unwatched.
    driver->setValue(true);
    driver->setValue(true);
    driver->setValueFromHub(false);
    unwatched->setValueFromHub(true);
    EXPECT_EQ(signalled.count(), 2);
    EXPECT_EQ(log,
              (std::vector<std::string>{"own changed " + i + " 1", "hub changed " + i + " 1", "own changed " + i + " 0",
                                        "hub changed " + i + " 0", "hub changed " + j + " 1"}));

    log.clear();
    driver->RemoveWatcher(&other); // not its watcher: nothing changes
    mHub->RemoveBoolWatcher(&hubWide);
    driver->setValue(true);
    // The driver's own watcher is still in place after the removal of one that was never set, and
    // the hub's watcher is silent.
    EXPECT_EQ(log, std::vector<std::string>{"own changed " + i + " 1"});

    log.clear();
    mHub->ClearParam(UWORD(kP + 1));
    // Deferred deletions run only when their events are delivered, and no event loop runs in the
    // test body, so they are delivered here before the log is read.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(log, std::vector<std::string>{"own gone " + i});
}

} // namespace

} // namespace ParamHubDriversTest
