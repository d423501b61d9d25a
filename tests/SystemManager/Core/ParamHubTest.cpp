// The parameter hub on one thread: driver factories, decoding of what the unit sends, encoding
// of what QML sets, once-per-tick coalescing, and the rejection of short messages.
#include "SystemManager/Core/ParamHub.h"
#include "SystemManager/Core/ParamHubDrivers.h"
#include "VNNet/Core/PollLock.h"
#include "VNNet/Core/SyscallInterface.h"
#include "VNNet/Core/SystemBuilder.h"
#include "tests/SystemManager/Core/HubFixture.h"
#include "tests/support/FrameworkSupport.h"
#include "tests/support/SystemBuilderQueue.h"
#include "tests/support/TestSupport.h"

#include <QtCore/QPointer>
#include <QtCore/QVariant>
#include <QtTest/QSignalSpy>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace ParamHubTest {
namespace {

using vntest::cHubFixture;
using tBytes = std::vector<UBYTE>;

// A plain subclass that gives the unparameterised tests their own suite name. GoogleTest builds a
// fresh fixture for each test, so no driver, edit or sync setting carries over from one to the
// next. The tests rely on two habits of the fixture: Tick() also lets the GUI thread run, so edits
// have left when it returns, and Sent() hands over what has left since the previous call, so a
// second call without new traffic is empty.
class ParamHubTest : public cHubFixture
{
};

// ---------------------------------------------------------------------------------------------
// Factories

TEST_F(ParamHubTest, MethodsOutsideTheHubAreRefusedByEveryFactory)
{
    vntest::cRecordingEventLogger log;
    // The two methods lie just outside the hub on either side: 4095 is one below the first
    // parameter, 4096, and kFirst + kParams is one past the last. An off-by-one in the bounds
    // check of any factory would show as a driver here.
    for (UWORD method : {UWORD(4095), UWORD(kFirst + kParams)}) {
        SCOPED_TRACE(method);
        EXPECT_EQ(mHub->BoolDriverForParam(method, false), nullptr);
        EXPECT_EQ(mHub->CCDriverForParam(method, 0, 10, false, false), nullptr);
        EXPECT_EQ(mHub->UBYTEDriverForParam(method), nullptr);
        EXPECT_EQ(mHub->SWORDDriverForParam(method, -1, 1), nullptr);
        EXPECT_EQ(mHub->MultiUWORDDriverForParam(method, 2), nullptr);
        EXPECT_EQ(mHub->StringDriverForParam(method), nullptr);
        EXPECT_EQ(mHub->RangeDriverForParam(method), nullptr);
        EXPECT_TRUE(log.Contains(QStringLiteral("Invalid param %1 requested").arg(method)));
    }
    // A refused request must leave no trace, so every valid slot still reads as having no driver.
    // A factory that turned a bad method into an index and wrote the type before checking it would
    // be caught here.
    for (int index = 0; index < kParams; ++index)
        EXPECT_EQ(mHub->TypeOfIndex(index), cParamHub::eNoDriver);
}

// Two requests for the same parameter. The first makes the driver and the second asks again, with
// the same or different settings. Both return QObject* so that one table can hold factories with
// different driver types.
struct sRepeatCase
{
    const char* label;
    std::function<QObject*(cParamHub&)> first;
    std::function<QObject*(cParamHub&)> again;
    const char* report; // expected mismatch report, or null for none
};

// GoogleTest finds this overload by argument-dependent lookup and uses it in failure messages.
// Without it the case, which holds std::function members, would be printed as raw bytes. The same
// holds for the other PrintTo functions below.
void PrintTo(const sRepeatCase& c, std::ostream* os)
{
    *os << c.label;
}

// TEST_P needs a fixture that also derives from WithParamInterface, which is why each table of
// cases has its own class instead of using ParamHubTest.
class ParamHubRepeatTest : public cHubFixture, public ::testing::WithParamInterface<sRepeatCase>
{
};

// Differing settings are reported but not refused: the caller still gets the driver that exists.
// Two controls bound to one parameter therefore share one driver, whichever asked first.
TEST_P(ParamHubRepeatTest, ASecondRequestOfTheSameTypeReturnsTheSameDriver)
{
    QObject* first = GetParam().first(*mHub);
    ASSERT_NE(first, nullptr);
    // The log starts after the first request, so that a report made while the driver was created
    // cannot pass for the mismatch report of the second.
    vntest::cRecordingEventLogger log;
    EXPECT_EQ(GetParam().again(*mHub), first);
    if (GetParam().report)
        EXPECT_TRUE(log.Contains(QString::fromUtf8(GetParam().report)));
    else
        EXPECT_TRUE(log.Reports().empty());
}

// The parameter at index 1, method 4097, which is the number the expected reports spell out. Being
// one above the first, it also shows up code that mixes an index with a method number, or that
// falls back to index 0.
constexpr UWORD kP = PARAMETER_BASE + 1;

// Two cases cross factory names on purpose. CCZero asks for a gain driver where a CC driver
// exists, and gets the same object with a report because the zero behaviour differs. Balance
// followed by a CC request for 0 to 74 with both flags false gives no report, so the balance
// driver is a CC driver with just those settings. The last argument turns each label into the
// test's name, so labels must be unique and hold letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Factories, ParamHubRepeatTest,
    ::testing::Values(
        sRepeatCase{"BoolSame", [](cParamHub& h) { return h.BoolDriverForParam(kP, false); },
                    [](cParamHub& h) { return h.BoolDriverForParam(kP, false); }, nullptr},
        sRepeatCase{"BoolInvert", [](cParamHub& h) { return h.BoolDriverForParam(kP, false); },
                    [](cParamHub& h) { return h.BoolDriverForParam(kP, true); },
                    "Bool driver requested with different param"},
        sRepeatCase{"CCRange", [](cParamHub& h) { return h.CCDriverForParam(kP, 0, 100, false, false); },
                    [](cParamHub& h) { return h.CCDriverForParam(kP, 0, 101, false, false); },
                    "Requested CCDriver, one already exists for that param but with different range or zero "
                    "behaviour"},
        sRepeatCase{"CCZero", [](cParamHub& h) { return h.CCDriverForParam(kP, 0, 100, false, false); },
                    [](cParamHub& h) { return h.GainDriverForParam(kP, 0, 100, true); },
                    "Requested CCDriver, one already exists"},
        sRepeatCase{"Balance", [](cParamHub& h) { return h.BalanceDriverForParam(kP); },
                    [](cParamHub& h) { return h.CCDriverForParam(kP, 0, 74, false, false); }, nullptr},
        sRepeatCase{"SWORDRange", [](cParamHub& h) { return h.SWORDDriverForParam(kP, -10, 10); },
                    [](cParamHub& h) { return h.SWORDDriverForParam(kP, -10, 11); },
                    "Requested SWORDDriver, one already exists for that param but with different range"},
        sRepeatCase{"MultiSign", [](cParamHub& h) { return h.MultiUWORDDriverForParam(kP, 2); },
                    [](cParamHub& h) { return h.MultiSWORDDriverForParam(kP, 2); },
                    "Requested MultiVal driver for param 4097 but one exists with differing underlying sign"},
        sRepeatCase{"MultiItemSize", [](cParamHub& h) { return h.MultiUWORDDriverForParam(kP, 2); },
                    [](cParamHub& h) { return h.MultiUBYTEDriverForParam(kP, 2); },
                    "Requested MultiVal driver for param 4097 but one exists with differing underlying item size"},
        sRepeatCase{"MultiFixed", [](cParamHub& h) { return h.MultiUWORDDriverForParam(kP, 2); },
                    [](cParamHub& h) { return h.MultiFixedUWORDDriverForParam(kP, 2); },
                    "Requested MultiVal driver for param 4097 but one exists with differing setting for fixed size"},
        sRepeatCase{"MultiFixedCount", [](cParamHub& h) { return h.MultiFixedUWORDDriverForParam(kP, 2); },
                    [](cParamHub& h) { return h.MultiFixedUWORDDriverForParam(kP, 3); },
                    "Requested fixed-size MultiVal driver for param 4097 but one exists with differing fixed size"},
        sRepeatCase{"String", [](cParamHub& h) { return h.StringDriverForParam(kP); },
                    [](cParamHub& h) { return h.StringDriverForParam(kP); }, nullptr}),
    [](const auto& info) { return std::string(info.param.label); });

// Differing settings within a type return the existing driver, but a differing type must return
// null: the caller would otherwise use the object through a pointer to the wrong class. The driver
// made first stays in use.
TEST_F(ParamHubTest, AParameterKeepsItsDriverTypeAndRefusesAnother)
{
    cParamHubBoolDriver* boolDriver = mHub->BoolDriverForParam(kP, false);
    ASSERT_NE(boolDriver, nullptr);
    vntest::cRecordingEventLogger log;
    EXPECT_EQ(mHub->CCDriverForParam(kP, 0, 10, false, false), nullptr);
    EXPECT_TRUE(log.Contains("Requested CC driver for param 4097 but Boolw driver already in use"));
    EXPECT_EQ(mHub->MultiUBYTEDriverForParam(kP, 1), nullptr);
    EXPECT_TRUE(log.Contains("Requested MultiVal driver for param 4097 but Bool driver already in use"));
    // Neither refused request may overwrite the recorded type, as later values for the parameter
    // are decoded by it.
    EXPECT_EQ(mHub->TypeOfIndex(1), cParamHub::eBoolDriver);
    // The hub is the driver's QObject parent, so deleting the hub deletes the driver. Code that
    // keeps a driver pointer must not outlive the hub without a QPointer.
    EXPECT_EQ(boolDriver->parent(), mHub.get());
}

// The table fixes the numeric value of each type as well as its name, so reordering the enum fails
// here. The value 8 follows the last named driver type and has to give "Unknown" instead of
// reading past the names.
TEST_F(ParamHubTest, TypesHaveTheirNames)
{
    const std::vector<std::pair<int, const char*>> names = {{0, "None"},   {1, "Bool"},  {2, "CC"},
                                                            {3, "UBYTE"},  {4, "SWORD"}, {5, "MultiVal"},
                                                            {6, "String"}, {7, "Range"}, {8, "Unknown"}};
    for (const auto& [type, name] : names)
        EXPECT_STREQ(cParamHub::NameForType(cParamHub::eParamHubDriverType(type)), name);
}

// ---------------------------------------------------------------------------------------------
// Receiving

struct sDecodeCase
{
    // One message from the unit and the property that must show it. The make function chooses the
    // driver, and with it the way the bytes are decoded.
    const char* label;
    std::function<QObject*(cParamHub&)> make; // for parameter kP
    tBytes payload;
    const char* property;
    // An invalid QVariant here is the mark that expectedList holds the answer. A case for a list
    // must therefore pass QVariant() explicitly, since the test body picks its comparison by
    // isValid().
    QVariant expected;            // a single value, or
    QList<int> expectedList = {}; // a list (kept out of QVariant: Qt's type registry is gone at exit)
};

void PrintTo(const sDecodeCase& c, std::ostream* os)
{
    *os << c.label;
}

class ParamHubDecodeTest : public cHubFixture, public ::testing::WithParamInterface<sDecodeCase>
{
};

// Reading through property() checks the name that QML binds to along with the value, and lets one
// body serve every driver class.
TEST_P(ParamHubDecodeTest, AValueFromTheUnitReachesTheDriverAndIsNotSentBack)
{
    QObject* driver = GetParam().make(*mHub);
    ASSERT_NE(driver, nullptr);
    FromUnit(kP, GetParam().payload);
    const QVariant actual = driver->property(GetParam().property);
    if (!GetParam().expected.isValid())
        EXPECT_EQ(actual.value<QList<int>>(), GetParam().expectedList);
    else
        EXPECT_EQ(actual, GetParam().expected) << actual.toString().toStdString();
    // A value that came from the unit must not mark its parameter for sending. If it did, the tick
    // would echo it back, and the echo could overwrite a newer value on the unit.
    Tick();
    EXPECT_TRUE(Sent().empty());
}

// Words arrive high byte first: 0x12, 0x34 reads as 0x1234, and 0xFF, 0x9C as 0xFF9C, which is
// -100 when signed. A variable list takes as many whole items as fit, so three bytes read as words
// give 0x0102 and the odd byte is dropped. A fixed list takes its count and ignores the rest, so
// {9, 8, 7} with a count of 2 gives 9 and 8. A range is two words and a flag: {0, 10, 1, 0, 1} is
// minimum 10, maximum 256, zero at minimum.
INSTANTIATE_TEST_SUITE_P(
    Hub, ParamHubDecodeTest,
    ::testing::Values(
        sDecodeCase{"BoolOne", [](cParamHub& h) { return h.BoolDriverForParam(kP, false); }, {1}, "value", true},
        sDecodeCase{
            "BoolInvertedZero", [](cParamHub& h) { return h.BoolDriverForParam(kP, true); }, {0}, "value", true},
        sDecodeCase{
            "BoolTwoReadsTrue", [](cParamHub& h) { return h.BoolDriverForParam(kP, false); }, {2}, "value", true},
        sDecodeCase{"CC",
                    [](cParamHub& h) { return h.CCDriverForParam(kP, 0, 0xFFFF, false, false); },
                    {0x12, 0x34},
                    "valueUWORD",
                    0x1234},
        sDecodeCase{"UBYTE",
                    [](cParamHub& h) { return h.UBYTEDriverForParam(kP); },
                    {0xAB},
                    "value",
                    QVariant::fromValue(UBYTE(0xAB))},
        sDecodeCase{"SWORD",
                    [](cParamHub& h) { return h.SWORDDriverForParam(kP, -200, 200); },
                    {0xFF, 0x9C},
                    "valueSWORD",
                    -100},
        sDecodeCase{"FixedWords",
                    [](cParamHub& h) { return h.MultiFixedUWORDDriverForParam(kP, 4); },
                    {0, 1, 0, 2, 0x80, 0, 0xFF, 0xFF},
                    "value",
                    QVariant(),
                    {1, 2, 0x8000, 0xFFFF}},
        sDecodeCase{"VariableWordsTen",
                    [](cParamHub& h) { return h.MultiUWORDDriverForParam(kP, 0); },
                    {0, 1, 0, 2, 0, 3, 0, 4, 0, 5},
                    "value",
                    QVariant(),
                    {1, 2, 3, 4, 5}},
        sDecodeCase{"VariableWordsThree",
                    [](cParamHub& h) { return h.MultiUWORDDriverForParam(kP, 0); },
                    {0x01, 0x02, 0x03},
                    "value",
                    QVariant(),
                    {0x0102}},
        sDecodeCase{"VariableBytes",
                    [](cParamHub& h) { return h.MultiUBYTEDriverForParam(kP, 0); },
                    {7, 0xFF, 0},
                    "value",
                    QVariant(),
                    {7, 255, 0}},
        sDecodeCase{"SignedWords",
                    [](cParamHub& h) { return h.MultiSWORDDriverForParam(kP, 0); },
                    {0xFF, 0xFF, 0x80, 0x00},
                    "value",
                    QVariant(),
                    {-1, -32768}},
        // A signed list travels as words whatever item size it was made with, as it is sent.
        sDecodeCase{"SignedItemSizeOneReadsWords",
                    [](cParamHub& h) { return h.MultiValDriverForParam(kP, true, 1, 0, false); },
                    {0xFF, 0xFF, 0x00, 0x05},
                    "value",
                    QVariant(),
                    {-1, 5}},
        sDecodeCase{"FixedBytesTakesOnlyItsCount",
                    [](cParamHub& h) { return h.MultiFixedUBYTEDriverForParam(kP, 2); },
                    {9, 8, 7},
                    "value",
                    QVariant(),
                    {9, 8}},
        sDecodeCase{"StringLatin1",
                    [](cParamHub& h) { return h.StringDriverForParam(kP); },
                    {'C', 'a', 'f', 0xE9, 0},
                    "value",
                    QString::fromUtf8("Caf\xC3\xA9")},
        sDecodeCase{"StringEmpty", [](cParamHub& h) { return h.StringDriverForParam(kP); }, {0}, "value", QString()},
        sDecodeCase{"RangeMin",
                    [](cParamHub& h) { return h.RangeDriverForParam(kP); },
                    {0, 10, 1, 0, 1},
                    "min",
                    QVariant::fromValue(UWORD(10))},
        sDecodeCase{"RangeMax",
                    [](cParamHub& h) { return h.RangeDriverForParam(kP); },
                    {0, 10, 1, 0, 1},
                    "max",
                    QVariant::fromValue(UWORD(256))},
        sDecodeCase{"RangeZeroAtMin",
                    [](cParamHub& h) { return h.RangeDriverForParam(kP); },
                    {0, 10, 1, 0, 1},
                    "zeroAtMin",
                    true}),
    [](const auto& info) { return std::string(info.param.label); });

// A message too short for the driver that make creates. No expected value is needed, as every case
// must end the same way: a report and no signal.
struct sShortCase
{
    const char* label;
    std::function<QObject*(cParamHub&)> make;
    tBytes payload;
};

void PrintTo(const sShortCase& c, std::ostream* os)
{
    *os << c.label;
}

class ParamHubShortMessageTest : public cHubFixture, public ::testing::WithParamInterface<sShortCase>
{
};

// The check is made on the hub's own signals, before any driver is involved. A driver that already
// held the decoded value would stay silent and hide a message that had wrongly been passed on.
TEST_P(ParamHubShortMessageTest, IsRejectedWithAReportAndChangesNothing)
{
    QObject* driver = GetParam().make(*mHub);
    ASSERT_NE(driver, nullptr);
    cParamHub* hub = mHub.get();
    // One spy for each of the seven value signals, not just the one that fits the case, so a short
    // message decoded as some other type is caught as well.
    QSignalSpy spies[] = {QSignalSpy(hub, &cParamHub::setValueForBoolFromNWSignal),
                          QSignalSpy(hub, &cParamHub::setValueForCCFromNWSignal),
                          QSignalSpy(hub, &cParamHub::setValueForUBYTEFromNWSignal),
                          QSignalSpy(hub, &cParamHub::setValueForSWORDFromNWSignal),
                          QSignalSpy(hub, &cParamHub::setValueForMultiValFromNWSignal),
                          QSignalSpy(hub, &cParamHub::setValueForStringFromNWSignal),
                          QSignalSpy(hub, &cParamHub::setValueForRangeFromNWSignal)};
    vntest::cRecordingEventLogger log;
    FromUnit(kP, GetParam().payload);
    for (QSignalSpy& spy : spies) {
        // A spy that failed to connect also counts zero, which would let the next check pass
        // without having tested anything.
        EXPECT_TRUE(spy.isValid());
        EXPECT_EQ(spy.count(), 0) << spy.signal().constData();
    }
    // The report has to name the parameter, since the rejected value leaves no other sign of which
    // control failed to update.
    EXPECT_TRUE(log.Contains("Short"));
    EXPECT_TRUE(log.Contains("param 4097"));
}

// The lengths sit just under what each type needs. Four fixed words take 8 bytes and get 7. Two
// fixed signed items take 4 bytes even with an item size of one, because signed lists travel as
// words, so 3 bytes are too few. A range takes 5 and gets 4. A string is short when its closing
// NUL is missing, so three letters without one are refused, and so is an empty payload.
INSTANTIATE_TEST_SUITE_P(
    Hub, ParamHubShortMessageTest,
    ::testing::Values(
        sShortCase{"BoolEmpty", [](cParamHub& h) { return h.BoolDriverForParam(kP, false); }, {}},
        sShortCase{"UBYTEEmpty", [](cParamHub& h) { return h.UBYTEDriverForParam(kP); }, {}},
        sShortCase{"CCOneByte", [](cParamHub& h) { return h.CCDriverForParam(kP, 0, 10, false, false); }, {1}},
        sShortCase{"SWORDOneByte", [](cParamHub& h) { return h.SWORDDriverForParam(kP, -1, 1); }, {1}},
        sShortCase{"FixedWordsOneByteShort",
                   [](cParamHub& h) { return h.MultiFixedUWORDDriverForParam(kP, 4); },
                   {0, 1, 0, 2, 0, 3, 0}},
        sShortCase{"FixedSignedItemSizeOneShort",
                   [](cParamHub& h) { return h.MultiValDriverForParam(kP, true, 1, 2, true); },
                   {0xFF, 0xFF, 0x00}},
        sShortCase{"StringWithoutNul", [](cParamHub& h) { return h.StringDriverForParam(kP); }, {'a', 'b', 'c'}},
        sShortCase{"StringEmptyPayload", [](cParamHub& h) { return h.StringDriverForParam(kP); }, {}},
        sShortCase{"RangeFourBytes", [](cParamHub& h) { return h.RangeDriverForParam(kP); }, {0, 1, 0, 2}}),
    [](const auto& info) { return std::string(info.param.label); });

// The payload {0, 0, 0, 255, 0} spells minimum 0 and maximum 255, the limits a new driver already
// has. Neither message changes them, yet both must raise rangeChanged, so a listener can treat the
// signal as the arrival of a range and not as a change.
TEST_F(ParamHubTest, ARangeAlwaysSignalsAndIsNeverSent)
{
    cParamHubRangeDriver* range = mHub->RangeDriverForParam(kP);
    ASSERT_NE(range, nullptr);
    EXPECT_EQ(range->min(), 0);
    EXPECT_EQ(range->max(), 255);
    QSignalSpy spy(range, &cParamHubRangeDriver::rangeChanged);
    FromUnit(kP, {0, 0, 0, 255, 0});
    FromUnit(kP, {0, 0, 0, 255, 0});
    ASSERT_EQ(spy.count(), 2);
    // The first index picks the second emission and the next one its second argument, the maximum.
    EXPECT_EQ(spy.at(1).at(1).toInt(), 255);
    Tick();
    EXPECT_TRUE(Sent().empty());
}

// Coalescing applies to what the hub sends, not to what it receives: fifty values for one
// parameter must be shown one by one, not reduced to the last.
TEST_F(ParamHubTest, ValuesReachTheDriversInTheOrderTheUnitSentThem)
{
    cParamHubCCDriver* cc = mHub->CCDriverForParam(kP, 0, 1000, false, false);
    ASSERT_NE(cc, nullptr);
    std::vector<int> seen;
    // The listener reads the driver while the signal is being raised. Had a later value already
    // been stored by then, the list would show it twice and miss the earlier one.
    QObject::connect(cc, &cParamHubCCDriver::valueChanged, [&] { seen.push_back(cc->valueUWORD()); });
    // The messages go straight to the router and Settle() comes after the loop, so the values wait
    // together instead of being delivered singly.
    for (UWORD v = 1; v <= 50; ++v)
        mRouter->PostLocalMessage(Message(0, mUnit->GetHandle(), mHub->GetHandle(), kP, {UBYTE(v >> 8), UBYTE(v)}));
    Settle();
    ASSERT_EQ(seen.size(), 50u);
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(seen[size_t(i)], i + 1);
}

// Values of several parameters and types sent in one burst (they reach the GUI thread in batches)
// all arrive, in the order sent across types, the last of each parameter shown at the end.
TEST_F(ParamHubTest, ABurstOfMixedValuesArrivesWholeAndInOrder)
{
    // Four drivers of different types on neighbouring parameters write to one shared list. Order
    // within a type could be right while the types overtake each other, and a single list is what
    // makes that visible.
    cParamHubBoolDriver* flag = mHub->BoolDriverForParam(kP, false);
    cParamHubUBYTEDriver* byte = mHub->UBYTEDriverForParam(UWORD(kP + 1));
    cParamHubStringDriver* text = mHub->StringDriverForParam(UWORD(kP + 2));
    cParamHubMultiValDriver* list = mHub->MultiUBYTEDriverForParam(UWORD(kP + 3), 2);
    ASSERT_TRUE(flag && byte && text && list);
    std::vector<std::string> seen;
    QObject::connect(flag, &cParamHubBoolDriver::valueChanged,
                     [&] { seen.push_back(flag->value() ? "flag 1" : "flag 0"); });
    QObject::connect(byte, &cParamHubUBYTEDriver::valueChanged,
                     [&] { seen.push_back("byte " + std::to_string(byte->value())); });
    QObject::connect(text, &cParamHubStringDriver::valueChanged,
                     [&] { seen.push_back("text " + text->value().toStdString()); });
    // The second item alone is recorded, as it is the one that changes between the two lists sent:
    // {4, 5} gives "list 5" and {4, 6} gives "list 6".
    QObject::connect(list, &cParamHubMultiValDriver::valueChanged,
                     [&] { seen.push_back("list " + std::to_string(list->value().value(1))); });
    // Every value differs from the one before it on the same parameter, and the first of each from
    // the driver's starting value. Nine messages must therefore give nine entries, even from a
    // driver that signals nothing when its value stays the same.
    const std::vector<std::pair<UWORD, std::vector<UBYTE>>> burst = {{kP, {1}},
                                                                     {UWORD(kP + 1), {7}},
                                                                     {UWORD(kP + 2), {'a', 0}},
                                                                     {UWORD(kP + 3), {4, 5}},
                                                                     {UWORD(kP + 1), {8}},
                                                                     {kP, {0}},
                                                                     {UWORD(kP + 2), {'b', 0}},
                                                                     {UWORD(kP + 3), {4, 6}},
                                                                     {kP, {1}}};
    for (const auto& [method, payload] : burst)
        mRouter->PostLocalMessage(Message(0, mUnit->GetHandle(), mHub->GetHandle(), method, payload));
    Settle();
    EXPECT_EQ(seen, (std::vector<std::string>{"flag 1", "byte 7", "text a", "list 5", "byte 8", "flag 0", "text b",
                                              "list 6", "flag 1"}));
    EXPECT_TRUE(flag->value());
    EXPECT_EQ(byte->value(), 8);
    EXPECT_EQ(text->value(), QStringLiteral("b"));
}

// Counting and delivery are separate steps. A parameter message counts as soon as it reaches the
// hub, whether or not a driver exists or the payload is long enough, while delivery needs both.
TEST_F(ParamHubTest, MessagesForParametersWithoutDriversAreDroppedButCounted)
{
    vntest::cCountingUpdateCallback callback;
    cParamHubUBYTEDriver* driver = mHub->UBYTEDriverForParam(kP);
    ASSERT_NE(driver, nullptr);
    QSignalSpy spy(mHub.get(), &cParamHub::setValueForUBYTEFromNWSignal);
    FromUnit(kFirst + 2, {5}); // no driver
    FromUnit(kP, {5});
    FromUnit(kP, {}); // short: counted, not delivered
    {
        vntest::cTraceCapture quiet;
        FromUnit(M_OBJECT_ADD_TO_DELETE_LIST, {}); // not a parameter message
        quiet.Stop();
    }
    // The three are the value without a driver, the good value and the short one. The delete-list
    // message is addressed to the hub too, but its method is not a parameter, so it adds nothing.
    EXPECT_EQ(callback.Count(), 3);
    EXPECT_EQ(spy.count(), 1);
    // The short message that came last must leave the value of the good one in place.
    EXPECT_EQ(driver->value(), 5);
}

// Method 0 stands for any parameter. A given method waits for that one alone. Each request is
// spent by the first message that meets it.
TEST_F(ParamHubTest, TheFirstMessageIsSignalledOnce)
{
    mHub->UBYTEDriverForParam(kP);
    QSignalSpy any(mHub.get(), &cParamHub::firstMessageReceivedSignal);
    mHub->RequestSignalOnFirstMessage(0);
    mHub->RequestSignalOnFirstMessage(0); // a repeated request connects nothing twice
    // This parameter has no driver, and its message still satisfies the request for any parameter.
    // The next message, for kP, must then raise nothing more.
    FromUnit(kFirst + 3, {1});
    FromUnit(kP, {1});
    EXPECT_EQ(any.count(), 1);

    // The count is not reset, so it stays at 1 while another parameter speaks, rises to 2 with the
    // first message for kP, and stays at 2 for the second.
    mHub->RequestSignalOnFirstMessage(kP);
    FromUnit(kFirst + 3, {2});
    EXPECT_EQ(any.count(), 1);
    FromUnit(kP, {2});
    FromUnit(kP, {3});
    EXPECT_EQ(any.count(), 2);
}

// The value waits in the hub between the router's thread of work and the GUI's. It was queued for
// the driver that existed then, so finding some driver on the same parameter at delivery is not
// enough: the replacement has another type and must not receive it.
TEST_F(ParamHubTest, AValueQueuedForAClearedDriverIsDropped)
{
    QPointer<cParamHubCCDriver> cc = mHub->CCDriverForParam(kP, 0, 100, false, false);
    ASSERT_FALSE(cc.isNull());
    // Dispatched (the signal is queued) but not yet delivered when the parameter is cleared.
    mRouter->PostLocalMessage(Message(0, mUnit->GetHandle(), mHub->GetHandle(), kP, {0, 50}));
    // Polling the router brings the message into the hub but runs no Qt events, which holds the
    // value in the gap that this test is about.
    mRouter->SyscallPoll();
    mHub->ClearParam(kP);
    cParamHubUBYTEDriver* replacement = mHub->UBYTEDriverForParam(kP);
    ASSERT_NE(replacement, nullptr);
    Settle();
    // Deferred deletions wait for an event loop, and the test runs none, so they are sent by hand.
    // Until then the cleared driver still exists and the QPointer is not null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(cc.isNull());
    EXPECT_EQ(replacement->value(), 0);
    EXPECT_EQ(mHub->TypeOfIndex(1), cParamHub::eUBYTEDriver);
}

TEST_F(ParamHubTest, AfterUnregisterAndDeleteLaterNothingReachesTheHub)
{
    vntest::cCountingUpdateCallback callback;
    // The hub will delete itself, so the fixture has to give up ownership first. Otherwise it
    // would delete the same object again when the test ends.
    cParamHub* hub = mHub.release();
    QPointer<cParamHubBoolDriver> driver = hub->BoolDriverForParam(kP, false);
    // The handle is read while the hub is still registered, so that the message below can be
    // addressed to the place the hub used to hold.
    const UWORD handle = hub->GetHandle();
    QPointer<cParamHub> alive = hub;
    hub->UnregisterAndDeleteLater();
    EXPECT_FALSE(hub->IsRegistered());
    {
        vntest::cTraceCapture quiet;
        Deliver(Message(0, mUnit->GetHandle(), handle, kP, {1}));
        quiet.Stop();
    }
    // The hub object still exists at this point, as its deletion is merely queued. The zero
    // therefore shows that unregistering alone stops delivery, without help from the destructor.
    EXPECT_EQ(callback.Count(), 0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(alive.isNull());
    // No call deletes the driver directly; it goes with the hub as its child.
    EXPECT_TRUE(driver.isNull());
}

// These three return nothing, so the report is the one sign of a refusal. They cover both sides of
// the range: one past the end, below the start, and well beyond the end.
TEST_F(ParamHubTest, OutOfRangeMethodsForLinkOperationsAreRefused)
{
    vntest::cRecordingEventLogger log;
    mHub->ClearParam(kFirst + kParams);
    mHub->RefreshLink(4000);
    mHub->SetSyncForParam(kFirst + kParams + 100, false);
    EXPECT_TRUE(log.Contains(QStringLiteral("Invalid param %1 requested").arg(kFirst + kParams)));
    EXPECT_TRUE(log.Contains("Invalid param 4000 requested"));
    EXPECT_TRUE(log.Contains(QStringLiteral("Invalid param %1 requested").arg(kFirst + kParams + 100)));
}

// ---------------------------------------------------------------------------------------------
// Sending

struct sSendCase
{
    const char* label;
    std::function<void(cParamHub&)> setFromQml; // on parameter kP
    tBytes payload;
};

void PrintTo(const sSendCase& c, std::ostream* os)
{
    *os << c.label;
}

class ParamHubSendTest : public cHubFixture, public ::testing::WithParamInterface<sSendCase>
{
};

TEST_P(ParamHubSendTest, AQmlChangeLeavesOnTheNextTickAsOneMessage)
{
    GetParam().setFromQml(*mHub);
    // This gives the GUI thread its chance to run without a tick, so that a driver sending
    // directly from its setter is caught by the check that follows.
    Settle();
    EXPECT_TRUE(Sent().empty()) << "nothing leaves before the tick";
    Tick();
    const auto sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].mMethod, kP);
    EXPECT_EQ(sent[0].mPayload, GetParam().payload);
    // Sending has to clear the mark on the parameter. If it stayed set, the value would go out
    // again on every tick.
    Tick();
    EXPECT_TRUE(Sent().empty()) << "a clean parameter is not sent again";
}

// An inverted bool is turned round on the way out as well as in, so true leaves as 0. CCHalf maps
// the fraction onto the driver's range: 20992 + 0.5 * (37376 - 20992) = 29184, which is 0x7200.
INSTANTIATE_TEST_SUITE_P(
    Hub, ParamHubSendTest,
    ::testing::Values(
        sSendCase{"Bool", [](cParamHub& h) { h.BoolDriverForParam(kP, false)->setValue(true); }, {1}},
        sSendCase{"BoolInverted", [](cParamHub& h) { h.BoolDriverForParam(kP, true)->setValue(true); }, {0}},
        sSendCase{"CCHalf",
                  [](cParamHub& h) { h.CCDriverForParam(kP, 20992, 37376, false, false)->setValue(0.5f); },
                  {0x72, 0x00}},
        sSendCase{"CCThreeTimesSendsTheLast",
                  [](cParamHub& h) {
                      // Three edits between two ticks share one mark, and the value is read when
                      // the message is built. One message leaves, carrying 300, which is 0x012C.
                      cParamHubCCDriver* cc = h.CCDriverForParam(kP, 0, 1000, false, false);
                      cc->setValueUWORD(10);
                      cc->setValueUWORD(20);
                      cc->setValueUWORD(300);
                  },
                  {0x01, 0x2C}},
        sSendCase{"UBYTE", [](cParamHub& h) { h.UBYTEDriverForParam(kP)->setValue(7); }, {7}},
        sSendCase{"SWORD", [](cParamHub& h) { h.SWORDDriverForParam(kP, -100, 100)->setValueSWORD(-2); }, {0xFF, 0xFE}},
        sSendCase{"MultiBytesLowByte",
                  [](cParamHub& h) {
                      // A byte list keeps the low eight bits of an item, so 258, or 0x102, leaves
                      // as 2. It is neither clamped to 255 nor refused.
                      h.MultiUBYTEDriverForParam(kP, 0)->setValue({1, 258});
                  },
                  {1, 2}},
        sSendCase{"MultiWords",
                  [](cParamHub& h) {
                      // Items wider than a word lose their upper bits in the same way: 0x10001
                      // leaves as 0x0001.
                      h.MultiUWORDDriverForParam(kP, 0)->setValue({0x1234, 0x10001});
                  },
                  {0x12, 0x34, 0x00, 0x01}},
        sSendCase{"MultiSigned",
                  [](cParamHub& h) {
                      h.MultiFixedSWORDDriverForParam(kP, 2)->setValue({-1, 5});
                  },
                  {0xFF, 0xFF, 0x00, 0x05}},
        sSendCase{"MultiSignedItemSizeOne",
                  [](cParamHub& h) {
                      // The item size of one is overruled by the sign. Each item takes two bytes,
                      // so -2 leaves as 0xFF, 0xFE, in the same form in which such a list is
                      // received.
                      h.MultiValDriverForParam(kP, true, 1, 0, false)->setValue({-2, 3});
                  },
                  {0xFF, 0xFE, 0x00, 0x03}},
        sSendCase{"StringLatin1",
                  [](cParamHub& h) { h.StringDriverForParam(kP)->setValue(QString::fromUtf8("Caf\xC3\xA9")); },
                  {'C', 'a', 'f', 0xE9, 0}},
        sSendCase{"StringEmptyIsANul",
                  [](cParamHub& h) {
                      // A new string driver is already empty, so setting an empty string at once
                      // would count as no change. Going through "x" marks the parameter, and the
                      // mark stays although the text ends where it began. The empty text then
                      // leaves as a single NUL.
                      cParamHubStringDriver* text = h.StringDriverForParam(kP);
                      text->setValue("x");
                      text->setValue(QString());
                  },
                  {0}}),
    [](const auto& info) { return std::string(info.param.label); });

// The order is that of the first edit, not of the parameter index nor of the latest edit. Index 5
// is marked before index 1 and keeps its place when it is edited again, but sends its newer value,
// 3.
TEST_F(ParamHubTest, ParametersLeaveInTheOrderTheyWereFirstMarked)
{
    cParamHubUBYTEDriver* a = mHub->UBYTEDriverForParam(kFirst + 5);
    cParamHubUBYTEDriver* b = mHub->UBYTEDriverForParam(kFirst + 1);
    a->setValue(1);
    b->setValue(2);
    a->setValue(3);
    Tick();
    const auto sent = Sent();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].mMethod, kFirst + 5);
    EXPECT_EQ(sent[0].mPayload, tBytes{3});
    EXPECT_EQ(sent[1].mMethod, kFirst + 1);
}

// ---------------------------------------------------------------------------------------------
// An edit and the unit's value crossing it

struct sEditRaceCase
{
    // One edit and one value from the unit that meet before the tick. The unit's value must decode
    // to something other than the edit, since the test ends by checking that the property has
    // moved away from it.
    const char* label;
    std::function<QObject*(cParamHub&)> edit; // makes the driver of kP and edits it
    tBytes fromUnit;                          // arrives before the tick, different from the edit
    tBytes sent;                              // the edit as it leaves
    const char* property;
    QVariant shown; // the edit as the driver shows it
};

void PrintTo(const sEditRaceCase& c, std::ostream* os)
{
    *os << c.label;
}

class ParamHubEditRaceTest : public cHubFixture, public ::testing::WithParamInterface<sEditRaceCase>
{
};

// The edit is the user's latest word: a value of the unit that arrives while it waits for the tick
// neither replaces it on the screen nor takes its place in the send, and the unit answers for the
// parameter all the same.
TEST_P(ParamHubEditRaceTest, AnEditWaitingForTheTickOutlivesAValueFromTheUnit)
{
    QObject* driver = GetParam().edit(*mHub);
    ASSERT_NE(driver, nullptr);
    // An edit alone does not count as an answer. A control can then show what the user chose while
    // it is still unknown whether the unit has the parameter at all.
    EXPECT_FALSE(driver->property("answered").toBool());
    FromUnit(kP, GetParam().fromUnit);
    // The unit's value is held off the screen, but its arrival still sets the answered flag, so
    // the two must not hang on the same condition.
    EXPECT_EQ(driver->property(GetParam().property), GetParam().shown);
    EXPECT_TRUE(driver->property("answered").toBool());
    Tick();
    const auto sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].mPayload, GetParam().sent);
    // Once it has gone, the unit's values are shown again.
    FromUnit(kP, GetParam().fromUnit);
    // The protection ends with the send. If it lasted longer, the control would stop following the
    // unit after its first edit.
    EXPECT_NE(driver->property(GetParam().property), GetParam().shown);
    Tick();
    EXPECT_TRUE(Sent().empty());
}

// Each pair of payloads spells two different values: 0x02BC is 700 against the edit 0x012C, 300,
// and 0x0005 is 5 against 0xFFFE, -2. The edits are also different from what a new driver holds,
// as an edit that changes nothing would leave no mark to protect.
INSTANTIATE_TEST_SUITE_P(Hub, ParamHubEditRaceTest,
                         ::testing::Values(sEditRaceCase{"Bool",
                                                         [](cParamHub& h) {
                                                             cParamHubBoolDriver* d = h.BoolDriverForParam(kP, false);
                                                             d->setValue(true);
                                                             return d;
                                                         },
                                                         {0},
                                                         {1},
                                                         "value",
                                                         true},
                                           sEditRaceCase{"CC",
                                                         [](cParamHub& h) {
                                                             cParamHubCCDriver* d =
                                                                 h.CCDriverForParam(kP, 0, 1000, false, false);
                                                             d->setValueUWORD(300);
                                                             return d;
                                                         },
                                                         {0x02, 0xBC},
                                                         {0x01, 0x2C},
                                                         "valueUWORD",
                                                         300},
                                           sEditRaceCase{"UBYTE",
                                                         [](cParamHub& h) {
                                                             cParamHubUBYTEDriver* d = h.UBYTEDriverForParam(kP);
                                                             d->setValue(7);
                                                             return d;
                                                         },
                                                         {9},
                                                         {7},
                                                         "value",
                                                         QVariant::fromValue(UBYTE(7))},
                                           sEditRaceCase{"SWORD",
                                                         [](cParamHub& h) {
                                                             cParamHubSWORDDriver* d =
                                                                 h.SWORDDriverForParam(kP, -100, 100);
                                                             d->setValueSWORD(-2);
                                                             return d;
                                                         },
                                                         {0x00, 0x05},
                                                         {0xFF, 0xFE},
                                                         "valueSWORD",
                                                         -2},
                                           sEditRaceCase{"String",
                                                         [](cParamHub& h) {
                                                             cParamHubStringDriver* d = h.StringDriverForParam(kP);
                                                             d->setValue(QStringLiteral("Edit"));
                                                             return d;
                                                         },
                                                         {'U', 'n', 'i', 't', 0},
                                                         {'E', 'd', 'i', 't', 0},
                                                         "value",
                                                         QStringLiteral("Edit")}),
                         [](const auto& info) { return std::string(info.param.label); });

// An edit made while the parameter's link is still being made (nobody subscribes yet) waits for
// the target, rather than going to nobody and being replaced by the target's first answer.
TEST_F(ParamHubTest, AnEditBeforeTheLinkWaitsForTheTargetsAnswer)
{
    // A second hub is built without a target, so it has no subscriber until the test adds one. The
    // fixture's own hub would not show this state.
    cParamHub hub("SM Late Hub", nullptr, 2, false, false);
    cParamHubCCDriver* cc = hub.CCDriverForParam(kFirst, 0, 1000, false, false);
    cc->setValueUWORD(300);
    // The tick finds an edit but nobody to send it to. The edit has to stay marked, because
    // clearing it here would let the unit's first answer replace it.
    Tick();
    // This is the moment the link comes up: the unit now subscribes to the parameter, and its
    // current value, 0x02BC or 700, follows as the next message.
    hub.AddObjectToInformList(0, mUnit->GetHandle(), kFirst, kFirst, 0, 0, false);
    Deliver(Message(0, mUnit->GetHandle(), hub.GetHandle(), kFirst, {0x02, 0xBC}));
    Settle();
    EXPECT_EQ(cc->valueUWORD(), 300);
    Tick();
    // The edit leaves once, on the first tick that has a subscriber. The tick before the link must
    // not have produced a message of its own.
    const auto sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].mPayload, (tBytes{0x01, 0x2C}));
}

// Whether the unit has answered follows the target: a new target is unknown until it answers.
TEST_F(ParamHubTest, AnsweredIsSetByTheUnitsValueAndClearedByANewTarget)
{
    cParamHubBoolDriver* b = mHub->BoolDriverForParam(kP, false);
    QSignalSpy answered(b, &cParamHubDriver::answeredChanged);
    EXPECT_FALSE(b->answered());
    FromUnit(kP, {1});
    FromUnit(kP, {0});
    EXPECT_TRUE(b->answered());
    EXPECT_EQ(answered.count(), 1);
    // A new target clears the flag, for the second signal. The next call, which takes the target
    // away, finds it already clear and adds none, and the answer after it raises the third.
    mHub->Retarget("Zone 2", false);
    EXPECT_FALSE(b->answered());
    mHub->Retarget(nullptr, false);
    FromUnit(kP, {1});
    EXPECT_TRUE(b->answered());
    EXPECT_EQ(answered.count(), 3);
}

// The values set here are those a new driver starts with: 0, an empty string, and two zeros for a
// list of two. The list must have the full length, as a shorter one would be a change. Without
// this rule, QML writing back a value it has just read would cause traffic.
TEST_F(ParamHubTest, SettingTheCurrentValueMarksNothing)
{
    cParamHubCCDriver* cc = mHub->CCDriverForParam(kP, 0, 100, false, false);
    cParamHubStringDriver* text = mHub->StringDriverForParam(kFirst + 2);
    cParamHubMultiValDriver* list = mHub->MultiUBYTEDriverForParam(kFirst + 3, 2);
    QSignalSpy ccSpy(cc, &cParamHubCCDriver::valueChanged);
    QSignalSpy listSpy(list, &cParamHubMultiValDriver::valueChanged);
    cc->setValue(0.0f);
    cc->setValueUWORD(0);
    text->setValue(QString());
    list->setValue({0, 0});
    Tick();
    EXPECT_TRUE(Sent().empty());
    EXPECT_EQ(ccSpy.count(), 0);
    EXPECT_EQ(listSpy.count(), 0);
}

// ---------------------------------------------------------------------------------------------
// The hub's own storage and events

// Values from the unit reach the drivers in batches, one posted event per batch. A burst (the
// first values of a whole object) must neither lose nor reorder a value, nor move the first-message
// signal out of its place among them; and the storage the burst needed must not stay with the hub,
// as a thousand hubs would each keep their largest batch for the whole connection. Small batches
// afterwards reuse what the hub kept.
TEST_F(ParamHubTest, ABurstFromTheUnitShowsEveryValueInOrderAndGivesItsStorageBack)
{
    constexpr UWORD kAwaited = kFirst + 2;
    constexpr int kBurst = 500;
    constexpr int kAwaitedAfter = 300;
    cParamHubCCDriver* cc = mHub->CCDriverForParam(kP, 0, 1000, false, false);
    cParamHubUBYTEDriver* awaited = mHub->UBYTEDriverForParam(kAwaited);
    std::vector<int> shown;
    QObject::connect(cc, &cParamHubCCDriver::valueChanged, [&] { shown.push_back(cc->valueUWORD()); });
    std::vector<int> atFirstMessage;
    mHub->RequestSignalOnFirstMessage(kAwaited);
    // The listener notes what both drivers show when the signal is raised. The expected pair is
    // 300 and 0: the values sent before the awaited one have been shown, while the awaited value
    // itself has not. The signal thus comes just ahead of the value that triggered it.
    QObject::connect(mHub.get(), &cParamHub::firstMessageReceivedSignal, [&] {
        atFirstMessage = {cc->valueUWORD(), awaited->value()};
    });

    std::vector<int> sent;
    for (int v = 1; v <= kBurst; ++v) {
        mRouter->PostLocalMessage(Message(0, mUnit->GetHandle(), mHub->GetHandle(), kP, {UBYTE(v >> 8), UBYTE(v)}));
        sent.push_back(v);
        if (v == kAwaitedAfter)
            mRouter->PostLocalMessage(Message(0, mUnit->GetHandle(), mHub->GetHandle(), kAwaited, {7}));
    }
    // The poll moves the burst into the hub, and without Qt events it stays there, so the storage
    // can be measured at its largest. The 500 values and the awaited one make at least 501
    // entries.
    mRouter->SyscallPoll();
    ASSERT_GT(mHub->ArrivalCapacity(), size_t(kBurst)) << "the whole burst waits as one batch";
    QCoreApplication::processEvents();
    EXPECT_EQ(shown, sent);
    EXPECT_EQ(awaited->value(), 7);
    EXPECT_EQ(atFirstMessage, (std::vector<int>{kAwaitedAfter, 0})) << "signalled between the values around it";
    // The limit leaves room for a small reserve. Requiring zero would forbid the reuse that the
    // rounds below check.
    EXPECT_LE(mHub->ArrivalCapacity(), 16u) << "the burst's storage is given back";

    // The first two rounds let the storage settle after the burst. Its size is noted in round 1,
    // and rounds 2 and 3 must find the same. Each round sends two values, such as 21 and 22 in
    // round 2, and shows the second.
    size_t kept = 0;
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        for (int v : {1, 2})
            Deliver(Message(0, mUnit->GetHandle(), mHub->GetHandle(), kP, {0, UBYTE(10 * round + v)}));
        QCoreApplication::processEvents();
        EXPECT_EQ(cc->valueUWORD(), 10 * round + 2);
        if (round == 1) {
            kept = mHub->ArrivalCapacity();
        } else if (round > 1) {
            EXPECT_EQ(mHub->ArrivalCapacity(), kept) << "a small batch reuses the storage kept";
        }
    }
    // A hub that freed its storage after each batch would also pass the comparison, with 0 equal
    // to 0, so the size kept has to be above zero.
    EXPECT_GT(kept, 0u);
}

// Only parameters with a driver take a slot: the slots must still take every parameter of the
// largest hub (one method per parameter up to 0xFFFF) to its own driver, in whatever order the
// drivers were made, and a parameter cleared and given a driver of another type must then take
// its values into that one.
TEST_F(ParamHubTest, EveryParameterOfTheLargestHubReachesItsOwnDriver)
{
    // With the first parameter at 4096 this gives 61440 parameters, the last one being method
    // 0xFFFF. That count still fits in a UWORD, while counting methods up in a UWORD would wrap to
    // 0 after the last, which is why the loops run over an int index.
    constexpr int kAll = 0x10000 - PARAMETER_BASE;
    auto hub = std::make_unique<cParamHub>("SM Largest Hub", nullptr, UWORD(kAll), false, false);
    std::vector<QObject*> drivers(kAll, nullptr);
    // The type follows from the index, so the checks can work out what each slot should hold, and
    // the casts from QObject* further down are valid for the driver made there. Neighbours have
    // different types, so a value landing one slot off is decoded visibly wrong.
    auto expectedType = [](int index) {
        return index % 3 == 0   ? cParamHub::eUBYTEDriver
               : index % 3 == 1 ? cParamHub::eCCDriver
                                : cParamHub::eBoolDriver;
    };
    // Made from the last parameter down, every fifth left without a driver.
    for (int index = kAll - 1; index >= 0; --index) {
        // The gaps make slot numbers differ from parameter indexes. The very last index, 61439,
        // falls into a gap, so the last driven one is 61438.
        if (index % 5 == 4)
            continue;
        const UWORD method = UWORD(PARAMETER_BASE + index);
        switch (expectedType(index)) {
        case cParamHub::eUBYTEDriver: drivers[size_t(index)] = hub->UBYTEDriverForParam(method); break;
        case cParamHub::eCCDriver:
            drivers[size_t(index)] = hub->CCDriverForParam(method, 0, 0xFFFF, false, false);
            break;
        default: drivers[size_t(index)] = hub->BoolDriverForParam(method, false); break;
        }
    }
    int driven = 0;
    for (int index = 0; index < kAll; ++index) {
        const auto type = drivers[size_t(index)] ? expectedType(index) : cParamHub::eNoDriver;
        ASSERT_EQ(hub->TypeOfIndex(index), type) << index;
        driven += drivers[size_t(index)] ? 1 : 0;
    }
    // Four fifths, 49152 drivers, should exist. The check guards against a loop that made few
    // drivers and compared null with no driver throughout.
    ASSERT_GT(driven, kAll / 2);

    // The fixture's FromUnit is used for its own hub, so this sends to the large hub by handle and
    // then runs the GUI side.
    auto fromUnit = [&](int index, std::vector<UBYTE> payload) {
        Deliver(Message(0, mUnit->GetHandle(), hub->GetHandle(), UWORD(PARAMETER_BASE + index), std::move(payload)));
        QCoreApplication::processEvents();
    };
    // The first and last driven parameters, and one in the middle, of each type.
    for (int index : {0, 1, 2, kAll / 2, kAll / 2 + 1, kAll / 2 + 2, kAll - 5, kAll - 3, kAll - 2}) {
        SCOPED_TRACE(index);
        ASSERT_NE(drivers[size_t(index)], nullptr);
        // One payload means something different to each type. For index 1 it is {0, 2}: a byte
        // driver reads the first byte, 0, a CC driver the word, 2, and a bool driver false.
        fromUnit(index, {0, UBYTE(index % 200 + 1)});
        switch (expectedType(index)) {
        case cParamHub::eUBYTEDriver:
            EXPECT_EQ(static_cast<cParamHubUBYTEDriver*>(drivers[size_t(index)])->value(), 0);
            break;
        case cParamHub::eCCDriver:
            EXPECT_EQ(static_cast<cParamHubCCDriver*>(drivers[size_t(index)])->valueUWORD(), index % 200 + 1);
            break;
        default: EXPECT_FALSE(static_cast<cParamHubBoolDriver*>(drivers[size_t(index)])->value()); break;
        }
        // The second payload moves every type to a new value: 1 for a byte, 0x101 for a CC and
        // true for a bool. The first payload left byte and bool drivers at their starting values,
        // so this one proves that they are reached.
        fromUnit(index, {1, 1});
        switch (expectedType(index)) {
        case cParamHub::eUBYTEDriver:
            EXPECT_EQ(static_cast<cParamHubUBYTEDriver*>(drivers[size_t(index)])->value(), 1);
            break;
        case cParamHub::eCCDriver:
            EXPECT_EQ(static_cast<cParamHubCCDriver*>(drivers[size_t(index)])->valueUWORD(), 0x101);
            break;
        default: EXPECT_TRUE(static_cast<cParamHubBoolDriver*>(drivers[size_t(index)])->value()); break;
        }
    }
    // No other driver saw a value.
    EXPECT_EQ(static_cast<cParamHubUBYTEDriver*>(drivers[6])->value(), 0);
    EXPECT_FALSE(static_cast<cParamHubBoolDriver*>(drivers[size_t(kAll - 4)])->value());

    // The last driven parameter is a CC driver at index 61438. Clearing it and giving it a string
    // driver changes the type on a slot at the far end of the table.
    const int last = kAll - 2;
    QPointer<QObject> old = drivers[size_t(last)];
    hub->ClearParam(UWORD(PARAMETER_BASE + last));
    EXPECT_EQ(hub->TypeOfIndex(last), cParamHub::eNoDriver);
    // With the driver gone, this value has no receiver and must be dropped, and not kept for the
    // driver that is made next.
    fromUnit(last, {0, 9});
    cParamHubStringDriver* text = hub->StringDriverForParam(UWORD(PARAMETER_BASE + last));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(hub->TypeOfIndex(last), cParamHub::eStringDriver);
    fromUnit(last, {'o', 'k', 0});
    EXPECT_EQ(text->value(), QStringLiteral("ok"));
    // The neighbour must keep its type, which would fail if clearing a parameter shifted the slots
    // after or before it.
    EXPECT_EQ(hub->TypeOfIndex(last - 1), expectedType(last - 1));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(old.isNull());
}

// Ticks that come before the GUI thread has run hand it one send with every edit marked so far,
// and a tick after that send hands it the next edit: the hub posts itself one event at a time and
// must be ready for the next once it ran. Listeners of the tick signal still hear every tick
// that finds an edit.
TEST_F(ParamHubTest, TicksBeforeTheGuiThreadRunsSendEachEditOnceAndLaterEditsStillLeave)
{
    cParamHubUBYTEDriver* first = mHub->UBYTEDriverForParam(kP);
    cParamHubUBYTEDriver* second = mHub->UBYTEDriverForParam(kFirst + 5);
    QSignalSpy ticks(mHub.get(), &cParamHub::actionTickSignal);
    first->setValue(5);
    // The tick message is delivered bare, because Tick() would also let the GUI thread run and
    // send the first edit before the second is made.
    Deliver(Message(0, 0xFFFF, cRegistryRouter::kRouterHandle, M_REG_TICK));
    second->setValue(6);
    Deliver(Message(0, 0xFFFF, cRegistryRouter::kRouterHandle, M_REG_TICK));
    EXPECT_EQ(ticks.count(), 2);
    EXPECT_TRUE(Sent().empty()) << "nothing leaves before the GUI thread runs";
    Settle();
    auto sent = Sent();
    // The second tick must neither repeat the first edit nor leave the second behind: one run of
    // the GUI thread sends both, in the order they were marked.
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].mMethod, kP);
    EXPECT_EQ(sent[0].mPayload, (tBytes{5}));
    EXPECT_EQ(sent[1].mMethod, kFirst + 5);
    EXPECT_EQ(sent[1].mPayload, (tBytes{6}));

    // This fails if the hub still believes its event is pending after it ran: no further event
    // would be posted, and every later edit would stay behind.
    first->setValue(7);
    Tick();
    sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].mPayload, (tBytes{7}));
    Tick();
    EXPECT_TRUE(Sent().empty());
}

// Every link the hub queues names its target as the source and the hub as the destination, the
// parameter's method on both ends, both ways, and the parameter's sync byte: 255 unless set, and
// the last setting, made before or after the driver, for the links that follow it.
TEST(ParamHubLinks, EachLinkNamesTargetHubMethodAndTheParametersSyncByte)
{
    vntest::cFrameworkScope framework{true};
    auto hub = MakeNetObject<cParamHub>("SM Link Hub", "Mixer", 8, false, false);
    constexpr UWORD kBase = PARAMETER_BASE;
    // These settings come before any driver exists, so the hub has to remember them by parameter.
    // For index 3 the later call wins, and its links carry 1.
    hub->SetSyncForParam(kBase + 1, false);
    hub->SetSyncForParam(kBase + 3, false);
    hub->SetSyncForParam(kBase + 3, true);
    ASSERT_NE(hub->UBYTEDriverForParam(kBase + 3), nullptr);
    ASSERT_NE(hub->UBYTEDriverForParam(kBase + 0), nullptr);
    ASSERT_NE(hub->UBYTEDriverForParam(kBase + 1), nullptr);
    // The link for index 0 has been queued already with 255, and this setting does not reach back
    // to it. It shows from the next links on, including the one that removes the old link.
    hub->SetSyncForParam(kBase + 0, false);
    hub->Retarget("Zone 2", false);
    hub->RefreshLink(kBase + 1);

    struct sLink
    {
        const char* source;
        UWORD method;
        UBYTE sync;
        UBYTE remove;
    };
    // The first three rows follow the order in which the drivers were made. Retarget then removes
    // the old links and adds the new ones, each time by rising index, with every removal ahead of
    // the first addition. RefreshLink gives the last two rows, a removal and an addition for the
    // same target. That makes 3 + 3 + 3 + 2 = 11.
    const std::vector<sLink> expected = {
        {"Mixer", kBase + 3, 1, 0},  {"Mixer", kBase + 0, 255, 0}, {"Mixer", kBase + 1, 0, 0},
        {"Mixer", kBase + 0, 0, 1},  {"Mixer", kBase + 1, 0, 1},   {"Mixer", kBase + 3, 1, 1},
        {"Zone 2", kBase + 0, 0, 0}, {"Zone 2", kBase + 1, 0, 0},  {"Zone 2", kBase + 3, 1, 0},
        {"Zone 2", kBase + 1, 0, 1}, {"Zone 2", kBase + 1, 0, 0},
    };
    const std::vector<sParameterLinkingCommand> queue = cSystemBuilderTestPeer(*gSystemBuilder).Queue();
    // The test stops here if the lengths differ, because the loop uses the same index for both
    // lists.
    ASSERT_EQ(queue.size(), expected.size());
    for (size_t i = 0; i < queue.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_STREQ(queue[i].mSourcePath, expected[i].source);
        EXPECT_STREQ(queue[i].mDestinationPath, "SM Link Hub");
        EXPECT_EQ(queue[i].SourceParam, expected[i].method);
        EXPECT_EQ(queue[i].DestParam, expected[i].method);
        EXPECT_EQ(queue[i].Sync, expected[i].sync);
        EXPECT_EQ(queue[i].Remove, expected[i].remove);
        EXPECT_EQ(queue[i].Bidirect, 1);
        EXPECT_EQ(queue[i].DataGram, 0);
    }
}

// A hub the registry refused (its name was taken) or has let go must not name, in its links, the
// object that holds its name: that object's parameters would be linked in its place.
TEST(ParamHubLinks, AHubOutsideTheRegistryNamesNoObjectInItsLinks)
{
    vntest::cFrameworkScope framework{true};
    auto holder = MakeNetObject<cParamHub>("SM Same Hub", "Mixer", 4, false, false);
    tNetObjectPtr<cParamHub> refused;
    {
        vntest::cTraceCapture quiet;
        // The registry turns this hub away as its name is taken, but the object exists and can
        // still make drivers and queue links.
        refused = MakeNetObject<cParamHub>("SM Same Hub", "Mixer", 4, false, false);
        quiet.Stop();
    }
    ASSERT_NE(holder->UBYTEDriverForParam(PARAMETER_BASE), nullptr);
    ASSERT_NE(refused->UBYTEDriverForParam(PARAMETER_BASE + 1), nullptr);
    const std::vector<sParameterLinkingCommand> queue = cSystemBuilderTestPeer(*gSystemBuilder).Queue();
    ASSERT_EQ(queue.size(), 2u);
    EXPECT_STREQ(queue[0].mDestinationPath, "SM Same Hub");
    // The source parameter identifies this entry as the refused hub's. The link is still queued,
    // but with an empty destination path in place of the shared name, so it cannot attach to the
    // first hub.
    EXPECT_EQ(queue[1].SourceParam, PARAMETER_BASE + 1);
    EXPECT_STREQ(queue[1].mDestinationPath, "");
}

} // namespace

} // namespace ParamHubTest
