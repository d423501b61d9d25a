// The editor's LCD screen driver, painted through its registered screen object by real LCD
// messages and by the unit's own LCD screen manager linked to it: colours, cuts and scaling,
// a signal for every message on the GUI thread only, the Syscall thread drawing while the GUI
// thread reads (ThreadSanitizer), a driver deleted later after its screen object left the
// registry, texts of random bytes cut to whole characters, and LCDScreen.qml headless for every
// widget type combination.
#include "QtGUIComponents/Common/ThemeColours.h"
#include "SystemManager/App/RegisterMetaTypes.h"
#include "SystemManager/IPController/QtSignalSlotLCDScreenDriver.h"
#include "Common/IPControllers/LCDScreenNetObject.h"
#include "UnitFirmware/Core/IPControllers/IPCtlrLCDScreenManager.h"

#include "VNNet/Core/PollLock.h"
#include "VNNet/Core/RegistryRouter.h"
#include "VNNet/Core/SyscallSend.h"
#include "VNNet/Core/VNNetMessage.h"

#include "tests/SystemManager/Core/ThemeSupport.h"
#include "tests/support/FrameworkSupport.h"
#include "tests/support/SyscallFramework.h"
#include "tests/support/TestSupport.h"
#include "tests/support/gui/QmlTestSupport.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QPointer>
#include <QtCore/QTextBoundaryFinder>
#include <QtCore/QThread>
#include <QtQml/QQmlContext>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>

#include <gtest/gtest.h>

#include <atomic>
#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace LCDScreenDriverTest {
namespace {

using tBytes = std::vector<UBYTE>;
using tDriver = cQtSignalSlotLCDScreenDriver;

// gtest runs this SetUp once, before the first test of the program, so the meta types are
// registered before a driver exists.
class cRegistration : public ::testing::Environment
{
public:
    void SetUp() override { RegisterMetaTypes(); }
};

// gtest takes ownership of both environments, so nothing here deletes them. The constants exist to
// make the registration happen during static initialisation, ahead of the test run; environments
// are set up in the order they are added, theme first.
const auto* const kTheme = ::testing::AddGlobalTestEnvironment(new vntest::cThemeEnvironment);
const auto* const kRegistration = ::testing::AddGlobalTestEnvironment(new cRegistration);

// The key under which the driver's screen object is found in the registry. The widget combination
// test gives its first LCD the same name, so two drivers must not hold it at the same time.
const char* const kScreenName = "IP Controller LCD Screen 01";
/// The registry's answer for a name nobody holds.
constexpr UWORD kNoHandle = 0xFFFF;

// Texts travel zero-terminated: "Mute" becomes five bytes, the last one 0.
tBytes Text(const std::string& text)
{
    tBytes bytes(text.begin(), text.end());
    bytes.push_back(0);
    return bytes;
}

// Puts the leading bytes of a message before its text. The left side is taken by value and
// extended, so tBytes{1, 0, 2, 1} + Text("Mute") gives nine bytes and leaves its operands alone.
tBytes operator+(tBytes a, const tBytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

/// Every change signal of a driver, in the order they came, by the property's name.
class cSignalLog
{
public:
    // Connects to the driver for as long as the log lives. Create the log before delivering a
    // message, or the signals that come earlier are missing from it.
    explicit cSignalLog(tDriver& driver)
    {
        const struct
        {
            const char* property;
            // The signals share one signature without arguments, which lets a single member
            // pointer type hold them and one loop connect them. A new property with a change
            // signal needs a row here, otherwise tests that compare the whole log will not notice
            // it.
            void (tDriver::*signal)();
        } kSignals[] = {
            {"borderColour", &tDriver::BorderColourChanged},
            {"mixSendColour", &tDriver::MixSendColourChanged},
            {"textColour", &tDriver::TextColourChanged},
            {"northWidgetType", &tDriver::NorthWidgetTypeChanged},
            {"northButtonWidgetOffColour", &tDriver::NorthButtonWidgetOffColourChanged},
            {"northButtonWidgetOnColour", &tDriver::NorthButtonWidgetOnColourChanged},
            {"northButtonWidgetState", &tDriver::NorthButtonWidgetStateChanged},
            {"northText", &tDriver::NorthTextChanged},
            {"midAreaText1", &tDriver::MidAreaText1Changed},
            {"midAreaText2", &tDriver::MidAreaText2Changed},
            {"eastWidgetType", &tDriver::EastWidgetTypeChanged},
            {"eastFaderWidgetValue", &tDriver::EastFaderWidgetValueChanged},
            {"eastMeterWidgetValue", &tDriver::EastMeterWidgetValueChanged},
            {"southWidgetType", &tDriver::SouthWidgetTypeChanged},
            {"southButtonWidgetOffColour", &tDriver::SouthButtonWidgetOffColourChanged},
            {"southButtonWidgetOnColour", &tDriver::SouthButtonWidgetOnColourChanged},
            {"southButtonWidgetState", &tDriver::SouthButtonWidgetStateChanged},
            {"southText", &tDriver::SouthTextChanged},
            {"southTextAlignment", &tDriver::SouthTextAlignmentChanged},
            {"southGainWidgetValue", &tDriver::SouthGainWidgetValueChanged},
            {"southPanWidgetValue", &tDriver::SouthPanWidgetValueChanged},
        };
        for (const auto& s : kSignals) {
            const std::string property = s.property;
            // With mContext as the receiver, the connection ends when the log is destroyed, so a
            // driver that outlives the log cannot call the lambda with a dangling this.
            QObject::connect(&driver, s.signal, &mContext, [this, property] {
                mSeen.push_back(property);
                // QML reads on the GUI thread; so must every change land there.
                mOffGuiThread += QThread::currentThread() != qApp->thread();
            });
        }
    }

    // Repeats are kept, so two equal messages leave two entries.
    std::vector<std::string> mSeen;
    int mOffGuiThread = 0;

private:
    // Declared last and therefore destroyed first: the connections are cut before mSeen goes away.
    QObject mContext;
};

/// A property's expected value after a message.
struct sValue
{
    // The name is looked up through QObject::property(). A misspelt one yields an invalid QVariant
    // and fails the comparison.
    const char* property;
    // The type matters as well as the value: a double is compared with a tolerance, other types
    // exactly. Write 1.0 and not 1 for a scaled value.
    QVariant value;
};

// One message and its expected effect. The row must list its signals completely, while values may
// name just the properties of interest.
struct sCase
{
    const char* label;
    UWORD method;
    tBytes payload;
    // Properties left out here are not checked; "north text cut to 10", for instance, does not
    // look at the widget type.
    std::vector<sValue> values;
    std::vector<std::string> announced; // in order
    const char* report;                 // the error report the message causes, or null
};

// gtest finds this overload by argument-dependent lookup, so it must stay in the namespace of
// sCase. Without it a failing case would be printed as raw bytes instead of its label.
void PrintTo(const sCase& c, std::ostream* os)
{
    *os << c.label;
}

// Wrapped in a QVariant so that it compares directly with what property() returns.
QVariant Rgb(int r, int g, int b)
{
    return QColor(r, g, b);
}

// The literal is split because a hex escape takes in as many hex digits as follow it: written in
// one piece, \xAC would swallow the digits 123456789. The sign takes 3 bytes and the digits 9,
// hence 12 bytes for 10 characters.
const QString kEuroTen = QString::fromUtf8("\xE2\x82\xAC"
                                           "123456789");              // 10 characters, 12 bytes
// Eight digits and one emoji: 9 characters, but 10 UTF-16 units and 12 bytes. A cut at 9 units
// would split the surrogate pair. The escape ends the literal here, so no split is needed.
const QString kEmoji = QString::fromUtf8("12345678\xF0\x9F\x98\x80"); // 9 characters, the last a surrogate pair

// Payload layouts differ by widget type: a north text is {0} and the text, a north button {1, off
// image, on image, state} and the text, a south text {0, alignment} and the text. Levels are a
// byte over 255, so 51 gives 0.2. Pan is a signed byte with a different divisor on either side:
// 0x80 is -128 and gives -1.0, 0xC0 is -64 and gives -0.5, 0x7F is 127 and gives 1.0. The second
// middle text keeps 9 characters, the other texts 10.
const sCase kCases[] = {
    {"border yellow, text white",
     4096,
     {3},
     {{"borderColour", Rgb(245, 215, 110)}, {"textColour", Rgb(255, 255, 255)}},
     {"borderColour", "textColour"},
     nullptr},
    {"border blue", 4096, {4}, {{"borderColour", Rgb(68, 108, 179)}}, {"borderColour", "textColour"}, nullptr},
    {"border white", 4096, {7}, {{"borderColour", Rgb(225, 225, 225)}}, {"borderColour", "textColour"}, nullptr},
    {"unknown border is off",
     4096,
     {9},
     {{"borderColour", Rgb(30, 30, 30)}, {"textColour", Rgb(255, 255, 255)}},
     {"borderColour", "textColour"},
     nullptr},
    {"mix-send magenta", 4097, {5}, {{"mixSendColour", Rgb(200, 80, 200)}}, {"mixSendColour"}, nullptr},
    {"north button grey/green, on, text",
     4098,
     tBytes{1, 0, 2, 1} + Text("Mute"),
     {{"northWidgetType", 1},
      {"northButtonWidgetOffColour", Rgb(130, 130, 130)},
      {"northButtonWidgetOnColour", Rgb(140, 197, 64)},
      {"northButtonWidgetState", true},
      {"northText", QStringLiteral("Mute")}},
     {"northWidgetType", "northButtonWidgetOffColour", "northButtonWidgetOnColour", "northButtonWidgetState",
      "northText"},
     nullptr},
    {"north button of an unknown image",
     4098,
     tBytes{1, 7, 4, 0} + Text("Solo"),
     {{"northButtonWidgetOffColour", Rgb(225, 225, 225)}, {"northButtonWidgetOnColour", Rgb(0, 174, 239)}},
     {"northWidgetType", "northButtonWidgetOffColour", "northButtonWidgetOnColour", "northButtonWidgetState",
      "northText"},
     "Unknown eLCDButtonImages type"},
    {"north text of 10 kept whole",
     4098,
     tBytes{0} + Text("Source Sel"),
     {{"northWidgetType", 0}, {"northText", QStringLiteral("Source Sel")}},
     {"northWidgetType", "northText"},
     nullptr},
    {"north text cut to 10",
     4098,
     tBytes{0} + Text("Source Select"),
     {{"northText", QStringLiteral("Source Sel")}},
     {"northWidgetType", "northText"},
     nullptr},
    {"north state on", 4099, {1}, {{"northButtonWidgetState", true}}, {"northButtonWidgetState"}, nullptr},
    {"middle text 1 cut to 10",
     4100,
     Text("Input 01 Left"),
     {{"midAreaText1", QStringLiteral("Input 01 L")}},
     {"midAreaText1"},
     nullptr},
    {"middle text 2 of 10 keeps 9",
     4101,
     Text("0123456789"),
     {{"midAreaText2", QStringLiteral("012345678")}},
     {"midAreaText2"},
     nullptr},
    {"middle text 1 counts characters, not bytes",
     4100,
     Text(kEuroTen.toStdString() + "X"),
     {{"midAreaText1", kEuroTen}},
     {"midAreaText1"},
     nullptr},
    {"middle text 2 keeps a character of two UTF-16 units whole",
     4101,
     Text(kEmoji.toStdString() + "9"),
     {{"midAreaText2", kEmoji}},
     {"midAreaText2"},
     nullptr},
    {"a damaged UTF-8 sequence shows as a replacement character",
     4101,
     Text("1234567\xC3"),
     {{"midAreaText2", QString::fromUtf8("1234567\xEF\xBF\xBD")}},
     {"midAreaText2"},
     nullptr},
    {"east fader and meter", 4102, {3}, {{"eastWidgetType", 3}}, {"eastWidgetType"}, nullptr},
    {"east fader top", 4103, {255}, {{"eastFaderWidgetValue", 1.0}}, {"eastFaderWidgetValue"}, nullptr},
    {"east meter bottom", 4104, {0}, {{"eastMeterWidgetValue", 0.0}}, {"eastMeterWidgetValue"}, nullptr},
    {"east meter 51", 4104, {51}, {{"eastMeterWidgetValue", 0.2}}, {"eastMeterWidgetValue"}, nullptr},
    {"south text left",
     4105,
     tBytes{0, 1} + Text("Left"),
     {{"southWidgetType", 0}, {"southTextAlignment", 1}, {"southText", QStringLiteral("Left")}},
     {"southWidgetType", "southTextAlignment", "southText"},
     nullptr},
    {"south text cut to 10",
     4105,
     tBytes{0, 2} + Text("Right aligned"),
     {{"southTextAlignment", 2}, {"southText", QStringLiteral("Right alig")}},
     {"southWidgetType", "southTextAlignment", "southText"},
     nullptr},
    {"south button yellow/blue, off",
     4105,
     tBytes{1, 3, 4, 0} + Text("PFL"),
     {{"southWidgetType", 1},
      {"southButtonWidgetOffColour", Rgb(255, 242, 0)},
      {"southButtonWidgetOnColour", Rgb(0, 174, 239)},
      {"southButtonWidgetState", false},
      {"southText", QStringLiteral("PFL")}},
     {"southWidgetType", "southButtonWidgetOffColour", "southButtonWidgetOnColour", "southButtonWidgetState",
      "southText"},
     nullptr},
    {"south button red",
     4105,
     tBytes{1, 1, 1, 1} + Text("x"),
     {{"southButtonWidgetOffColour", Rgb(237, 28, 36)}},
     {"southWidgetType", "southButtonWidgetOffColour", "southButtonWidgetOnColour", "southButtonWidgetState",
      "southText"},
     nullptr},
    {"south pan bar only switches", 4105, {3}, {{"southWidgetType", 3}}, {"southWidgetType"}, nullptr},
    {"south state on", 4106, {1}, {{"southButtonWidgetState", true}}, {"southButtonWidgetState"}, nullptr},
    {"gain top", 4107, {255}, {{"southGainWidgetValue", 1.0}}, {"southGainWidgetValue"}, nullptr},
    {"pan left end", 4108, {0x80}, {{"southPanWidgetValue", -1.0}}, {"southPanWidgetValue"}, nullptr},
    {"pan right end", 4108, {0x7F}, {{"southPanWidgetValue", 1.0}}, {"southPanWidgetValue"}, nullptr},
    {"pan centre", 4108, {0}, {{"southPanWidgetValue", 0.0}}, {"southPanWidgetValue"}, nullptr},
    {"pan half left", 4108, {0xC0}, {{"southPanWidgetValue", -0.5}}, {"southPanWidgetValue"}, nullptr},
};

// Runs driver and message delivery on the test's own thread. Deliver leaves the change signals
// waiting, so a test has to run the posted events before it looks at the properties.
class LCDDriver : public ::testing::Test
{
protected:
    /// As the unit's screen manager sends it: a message to the screen object found by its name.
    void Deliver(UWORD method, const tBytes& payload)
    {
        cVNNetMessage message;
        message.SetConnectionId(0);
        // The name is looked up anew for each message, so a message reaches whoever holds the name
        // now. The DestroyDriver test relies on this to address the successor.
        message.SetDestination(gRegistryRouter->GetHandle(kScreenName));
        message.SetSource(mController.GetHandle());
        message.SetMethod(method);
        // The size is narrowed to UWORD, so a payload must stay below 65536 bytes; those used here
        // are a few bytes long.
        message.AppendDataBufferUBYTES(payload.data(), UWORD(payload.size()));
        SyscallSendMessage(message);
        // Sending is not enough: the poll makes the screen object handle the message before
        // Deliver returns.
        vntest::cFrameworkScope::PollAll();
    }

    // The member order matters. The framework is built first and destroyed last, so the controller
    // and the driver register and unregister while it still exists.
    vntest::cFrameworkScope mFramework{true};
    vntest::cRecordingNetObject mController{"LCD Controller", 13};
    // Held by pointer so that tests can delete the driver early or release it to deleteLater().
    std::unique_ptr<tDriver> mDriver = std::make_unique<tDriver>(kScreenName);
};

// Adds the table row to the fixture, so that plain TEST_F tests can use LCDDriver without a
// parameter.
class LCDDriverCases : public LCDDriver, public ::testing::WithParamInterface<sCase>
{
};

// The empty log after delivery and the full log after the posted events together show that the
// change is handed over, not signalled straight from the drawing code.
TEST_P(LCDDriverCases, MessageSetsPropertiesAndSignalsOnTheGuiThreadOnly)
{
    const sCase& c = GetParam();
    cSignalLog log(*mDriver);
    {
        // Exists for the delivery alone and is gone before the posted events run, so the expected
        // report has to come from handling the message. Rows without a report create none.
        std::unique_ptr<vntest::cExpectErrorTraces> report;
        if (c.report)
            report = std::make_unique<vntest::cExpectErrorTraces>(c.report);
        Deliver(c.method, c.payload);
    }
    // Drawn on the delivering thread, changed only once the GUI thread's events run.
    EXPECT_TRUE(log.mSeen.empty());
    ASSERT_TRUE(vntest::ProcessPostedEvents());
    // Comparing whole lists catches a missing, an extra and a misplaced signal alike.
    EXPECT_EQ(log.mSeen, c.announced);
    EXPECT_EQ(log.mOffGuiThread, 0);
    for (const sValue& v : c.values) {
        const QVariant value = mDriver->property(v.property);
        // Scaled values are quotients such as 51 / 255.0, which need not equal the literal 0.2 to
        // the last bit.
        if (v.value.type() == QVariant::Double)
            EXPECT_DOUBLE_EQ(value.toDouble(), v.value.toDouble()) << v.property;
        else
            EXPECT_EQ(value, v.value) << v.property << ": " << value.toString().toStdString();
    }
}

// Each row becomes a test with its own fixture and a fresh driver, so a row cannot build on the
// state an earlier one left.
INSTANTIATE_TEST_SUITE_P(Table, LCDDriverCases, ::testing::ValuesIn(kCases));

TEST_F(LCDDriver, StartsUnlitWithEmptyTextsAndOffColours)
{
    // The same dark grey that an unknown border number falls back to in the table.
    const QVariant off = Rgb(30, 30, 30);
    for (const char* property :
         {"borderColour", "mixSendColour", "northButtonWidgetOffColour", "northButtonWidgetOnColour",
          "southButtonWidgetOffColour", "southButtonWidgetOnColour"})
        EXPECT_EQ(mDriver->property(property), off) << property;
    EXPECT_EQ(mDriver->textColour(), QColor(255, 255, 255));
    // One step lighter than the off colour, 31 against 30. These are two separate values, so
    // neither can replace the other in a check.
    EXPECT_EQ(mDriver->getLCDDefaultColour(), QColor(31, 31, 31));
    EXPECT_TRUE(mDriver->northText().isEmpty());
    EXPECT_TRUE(mDriver->midAreaText1().isEmpty());
    EXPECT_TRUE(mDriver->southText().isEmpty());
    EXPECT_EQ(mDriver->southWidgetType(), 0);
    EXPECT_EQ(mDriver->southPanWidgetValue(), 0.0);
    EXPECT_FALSE(mDriver->northButtonWidgetState());
    // No QObject parent may own the driver, because the fixture's unique_ptr deletes it; a parent
    // would be a second owner.
    EXPECT_EQ(mDriver->parent(), nullptr);
}

// QML rebinds on the signal alone: a repeated value must still announce itself, once per message,
// in the order the messages came.
TEST_F(LCDDriver, EveryMessageSignalsEvenWithTheValueUnchanged)
{
    cSignalLog log(*mDriver);
    Deliver(4103, {10});
    Deliver(4103, {10});
    Deliver(4100, Text("Same"));
    Deliver(4103, {200});
    Deliver(4100, Text("Same"));
    // Five messages have been handled by now and none announced. Running the events once must give
    // five signals: hand-overs may not be merged, even though the first two carry the same value.
    ASSERT_TRUE(vntest::ProcessPostedEvents());
    EXPECT_EQ(log.mSeen, (std::vector<std::string>{"eastFaderWidgetValue", "eastFaderWidgetValue", "midAreaText1",
                                                   "eastFaderWidgetValue", "midAreaText1"}));
    // The divisor is a double on purpose: 200 / 255 in integers would be 0.
    EXPECT_DOUBLE_EQ(mDriver->eastFaderWidgetValue(), 200 / 255.0);
}

// The path the simulator takes: the unit's screen manager linked to the driver's screen object
// paints it at once with its whole state, then with each change.
TEST_F(LCDDriver, TheUnitsScreenManagerPaintsItWhenLinked)
{
    // A local of the test, so it is destroyed before the fixture's driver and framework.
    cIPCtlrLCDScreenManager manager("RQC - 3", 1);
    manager.LinkToLCDScreen(kScreenName);
    vntest::Settle();
    // Nothing has been set on the manager yet, so this blue, the colour of border number 4 in the
    // table, comes from the state it sends on linking.
    EXPECT_EQ(mDriver->borderColour(), QColor(68, 108, 179));
    EXPECT_EQ(mDriver->northWidgetType(), 0);

    // Ten characters, one more than this line holds; the driver is expected to drop the final 2.
    manager.SetMidAreaText2("Channel 12");
    manager.SetSouthWidget(LCD_SOUTH_WIDGET_PAN, TEXT_HALIGN_CENTRE, "", LCD_BUTTON_IMAGE_GREY, 0);
    // The lowest value of a signed byte, the same as 0x80 in the table, and so the left end at
    // -1.0.
    manager.SetSouthPanWidgetValue(-128);
    manager.SetLCDChannelColour(IPCTLR_LCD_BACKLIGHT_GREEN);
    vntest::Settle();
    EXPECT_EQ(mDriver->midAreaText2(), QStringLiteral("Channel 1"));
    EXPECT_EQ(mDriver->southWidgetType(), 3);
    EXPECT_DOUBLE_EQ(mDriver->southPanWidgetValue(), -1.0);
    EXPECT_EQ(mDriver->borderColour(), QColor(46, 204, 113));
}

// The owner deletes its drivers later, while an open LCDScreen.qml may still hold one: the screen
// object must leave the registry at once (a rebuilt strip registers the same name again), what was
// already handed over must not land on a deleted driver, and the late deletion must not touch the
// registry again.
TEST_F(LCDDriver, DestroyDriverUnregistersAtOnceAndTheDriverIsDeletedLater)
{
    Deliver(4100, Text("Before"));
    ASSERT_TRUE(vntest::ProcessPostedEvents());
    // Delivered without running the events afterwards, so its hand-over is still queued when the
    // driver is taken down. "Before" was let through first to show that the path works.
    Deliver(4100, Text("Pending"));

    mDriver->DestroyDriver();
    EXPECT_FALSE(mDriver->HasScreenObject());
    // Checked before any event has run, which proves that unregistering does not wait for the
    // deletion.
    EXPECT_EQ(gRegistryRouter->GetHandle(kScreenName), kNoHandle);
    mDriver->DestroyDriver(); // twice does nothing

    // The strip rebuilt under the open window: a new driver of the same name.
    tDriver successor(kScreenName);
    // Registering the name again works only because DestroyDriver has already freed it, although
    // the old driver object is still alive.
    EXPECT_NE(gRegistryRouter->GetHandle(kScreenName), kNoHandle);

    // release() takes the driver out of the fixture, which would otherwise delete it a second time
    // at the end of the test. The QPointer turns null once the object is gone.
    QPointer<tDriver> old(mDriver.release());
    old->deleteLater();
    // By now the name belongs to the successor, so this text goes there and not to the old driver.
    Deliver(4100, Text("New"));
    // The deletion a running event loop makes, with the pending hand-overs still queued to it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The old driver was deleted before the ordinary posted events ran. Qt drops events still
    // queued for a destroyed object, so "Pending" has nowhere to land.
    ASSERT_TRUE(old.isNull());
    ASSERT_TRUE(vntest::ProcessPostedEvents());
    EXPECT_EQ(successor.midAreaText1(), QStringLiteral("New"));
    EXPECT_TRUE(successor.HasScreenObject());
    // Comparing handles is stricter than checking that the name exists: if the late deletion had
    // unregistered by name, the successor would have lost its entry here.
    EXPECT_EQ(gRegistryRouter->GetHandle(kScreenName), successor.NetObject().GetHandle());
}

// Deleted without DestroyDriver first, the driver still takes its screen object with it.
TEST_F(LCDDriver, DeletingTheDriverUnregistersItsScreenObject)
{
    // Leaves a hand-over queued, so that the deletion below happens with work still outstanding.
    Deliver(4101, Text("Pending"));
    mDriver.reset();
    EXPECT_EQ(gRegistryRouter->GetHandle(kScreenName), kNoHandle);
    // Running the events after the deletion shows that the queued hand-over does not reach the
    // dead driver.
    EXPECT_TRUE(vntest::ProcessPostedEvents());
}

/// How many characters a text holds, as a reader sees them.
int Characters(const QString& text)
{
    // Grapheme boundaries, not code points: a letter followed by a combining accent counts as one
    // character, and so does a surrogate pair.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    // The finder starts at position 0 and returns -1 past the end, so each boundary found closes
    // one character. An empty text gives 0.
    while (finder.toNextBoundary() >= 0)
        ++count;
    return count;
}

// Texts come from the network: any bytes are read as UTF-8 and cut to the LCD's length, as a
// prefix of the whole text and never inside a character (AddressSanitizer).
TEST(LCDText, RandomBytesAreCutToWholeCharacters)
{
    // A fixed seed makes a failure repeatable: the generator yields the same numbers on each run.
    std::mt19937 random(105);
    // From empty up to well beyond the LCD's limits, so that both uncut and cut texts occur.
    std::uniform_int_distribution<int> length(0, 40);
    // Starts at 1 because the text is passed as a zero-terminated string; a 0 inside would end it
    // early.
    std::uniform_int_distribution<int> byte(1, 255);
    // Multi-byte leads and continuations often, so that sequences and broken ones both occur.
    const UBYTE pieces[] = {0xC3, 0xA9, 0xE2, 0x82, 0xAC, 0xF0, 0x9F, 0x98, 0x80, 0xCC, 0x81, 'a', ' '};
    // An element is one byte, so sizeof gives the count: 13 pieces, indices 0 to 12.
    std::uniform_int_distribution<size_t> piece(0, sizeof pieces - 1);
    for (int round = 0; round < 3000; ++round) {
        std::string bytes;
        const int n = length(random);
        // Odd rounds take arbitrary bytes, which are mostly broken UTF-8; even rounds draw from
        // the pieces, which form valid multi-byte and combining sequences far more often.
        for (int i = 0; i < n; ++i)
            bytes.push_back(char(round % 2 ? byte(random) : pieces[piece(random)]));
        for (int limit : {tDriver::kMidAreaText2Length, tDriver::kNorthTextLength}) {
            // Qt's own decoding of the uncut bytes is the reference, with replacement characters
            // where a sequence is damaged.
            const QString whole = QString::fromUtf8(bytes.c_str());
            const QString cut = tDriver::LCDText(bytes.c_str(), limit);
            ASSERT_TRUE(whole.startsWith(cut)) << bytes;
            // Requires the exact length, so cutting too early fails just as cutting too late does.
            // With a limit of 10, a text of 14 characters must give 10 and one of 6 must stay at
            // 6.
            ASSERT_EQ(Characters(cut), std::min(limit, Characters(whole))) << bytes;
            // A high surrogate at the end would be half a character, its low half cut away.
            ASSERT_FALSE(!cut.isEmpty() && cut.back().isHighSurrogate()) << bytes;
        }
    }
    // A null pointer is valid input and reads as an empty text.
    EXPECT_TRUE(tDriver::LCDText(nullptr, 10).isEmpty());
}

// The Syscall thread draws while the GUI thread reads the properties and runs the hand-overs; run
// under ThreadSanitizer. The last values sent are the ones shown.
TEST(LCDDriverThreads, SyscallThreadDrawsWhileTheGuiThreadReads)
{
    // Declared before the objects that register with it, and stopped explicitly after both are
    // gone.
    vntest::cRunningFramework framework(false);
    auto controller = MakeNetObject<vntest::cRecordingNetObject>("LCD Controller", 13);
    auto driver = std::make_unique<tDriver>(kScreenName);
    UWORD screen = 0;
    UWORD source = 0;
    {
        // The framework is already running on its own thread, so the registry is read under the
        // poll lock. Both handles are fetched once here, which spares the sender thread any
        // registry access.
        cPollLockGuard lock;
        screen = gRegistryRouter->GetHandle(kScreenName);
        source = controller->GetHandle();
    }
    ASSERT_NE(screen, kNoHandle);

    // The loop includes this index, so 404 rounds are sent. The last index decides the final
    // values checked below: 403 % 8 is 3, 403 % 256 is 147, and 403 is odd.
    constexpr int kRounds = 403;
    std::atomic<bool> sent{false};
    std::atomic<int> reads{0};
    std::thread sender([&] {
        for (int i = 0; i <= kRounds; ++i) {
            // Halfway, the GUI thread has read at least once: on a loaded machine the whole batch
            // could otherwise be sent before the reading loop ran, and nothing would overlap.
            if (i == kRounds / 2) {
                // This cannot hang: sent is still false here, so the reading loop keeps running
                // and will raise reads.
                while (reads.load() == 0)
                    std::this_thread::yield();
            }
            // Sends without polling, unlike Deliver, because drawing must happen on the Syscall
            // thread.
            const auto send = [&](UWORD method, const tBytes& payload) {
                cVNNetMessage message;
                message.SetConnectionId(0);
                message.SetDestination(screen);
                message.SetSource(source);
                message.SetMethod(method);
                message.AppendDataBufferUBYTES(payload.data(), UWORD(payload.size()));
                SyscallSendMessage(message);
            };
            send(4096, {UBYTE(i % 8)});
            send(4100, Text("Text " + std::to_string(i)));
            send(4104, {UBYTE(i % 256)});
            send(4108, {UBYTE(i % 2 ? 0x80 : 0x7F)});
        }
        // Says that the last message was sent, not that it was drawn or has reached the
        // properties.
        sent = true;
    });
    QString text;
    while (!sent) {
        text = driver->midAreaText1();
        // Reads while the Syscall thread may be drawing; whatever round is current, the scaled
        // value must stay within its range.
        EXPECT_LE(driver->eastMeterWidgetValue(), 1.0);
        ++reads;
        // Lets the hand-overs run between the reads, so that writing the properties also overlaps
        // with drawing.
        QCoreApplication::processEvents();
    }
    sender.join();
    // Messages and hand-overs may still be under way after the join; without this wait the checks
    // could see an earlier round.
    ASSERT_TRUE(vntest::LetPendingLand(2));
    EXPECT_EQ(driver->midAreaText1(), QStringLiteral("Text 403"));
    EXPECT_EQ(driver->borderColour(), QColor(245, 215, 110)); // the last round's colour 3
    EXPECT_DOUBLE_EQ(driver->eastMeterWidgetValue(), (kRounds % 256) / 255.0);
    EXPECT_DOUBLE_EQ(driver->southPanWidgetValue(), -1.0); // odd: 0x80
    // Driver and controller go before the framework stops, so that they leave the registry while
    // it is still running.
    driver.reset();
    controller.reset();
    framework.Stop();
}

// ------------------------------------------------------------------------------------------------
// LCDScreen.qml

const QByteArray kHost = "import QtQuick 2.15\n"
                         "import QtQuick.Window 2.15\n"
                         "import ThemeColours 1.0\n"
                         "Window {\n"
                         "  width: grid.width; height: grid.height; visible: true; color: Theme.backgroundColour\n"
                         "  property alias grid: grid\n"
                         "  Grid {\n"
                         "    id: grid\n"
                         "    columns: 8; spacing: Theme.spacingSmall; padding: Theme.spacingSmall\n"
                         "    Repeater {\n"
                         "      model: lcdDrivers\n"
                         "      LCDScreen { driver: modelData }\n"
                         "    }\n"
                         "  }\n"
                         "}\n";

/// The items of one LCD that show a widget of the given area, by name.
bool Shows(QQuickItem* lcd, const QString& name)
{
    // A missing item counts as not shown, so the check holds whether the QML leaves a widget out
    // or merely hides it. isVisible() also takes hidden parents into account.
    QQuickItem* item = vntest::FindItem(lcd, name);
    return item && item->isVisible() && item->width() > 0 && item->height() > 0;
}

// Each north type (2) with each east type (4) and each south type (4): 32 LCDs painted by
// messages, headless, without a QML warning; each shows exactly its widgets.
TEST_F(LCDDriver, ScreenShowsEveryWidgetCombinationWithoutWarnings)
{
    // The fixture's driver holds screen name 01, which the first of the 32 drivers registers
    // below.
    mDriver.reset();
    std::vector<std::unique_ptr<tDriver>> drivers;
    QList<QObject*> list;
    for (int i = 0; i < 32; ++i) {
        // The number is padded to two digits, so i = 0 gives "01" and i = 31 gives "32".
        drivers.push_back(std::make_unique<tDriver>(
            QStringLiteral("IP Controller LCD Screen %1").arg(i + 1, 2, 10, QLatin1Char('0')).toLatin1().constData()));
        list << drivers.back().get();
    }
    // Addresses the driver by its handle and does not poll; the whole batch is handled by the one
    // PollAll after the loop.
    const auto send = [&](int lcd, UWORD method, const tBytes& payload) {
        cVNNetMessage message;
        message.SetConnectionId(0);
        message.SetDestination(drivers[size_t(lcd)]->NetObject().GetHandle());
        message.SetSource(mController.GetHandle());
        message.SetMethod(method);
        message.AppendDataBufferUBYTES(payload.data(), UWORD(payload.size()));
        SyscallSendMessage(message);
    };
    for (int i = 0; i < 32; ++i) {
        // The index is split like a number with digits for north, east and south. For i = 27 that
        // is north 1, east 2, south 3, since 16 + 2 * 4 + 3 = 27. The checking loop must use the
        // same split.
        const int north = i / 16;
        const int east = (i / 4) % 4;
        const int south = i % 4;
        send(i, 4096, {UBYTE(i % 8)});
        send(i, 4098, north ? tBytes{1, 0, 2, UBYTE(i % 2)} + Text("Mute") : tBytes{0} + Text("Input 1"));
        send(i, 4100, Text("Ch " + std::to_string(i + 1)));
        send(i, 4101, Text("-12.5 dB"));
        send(i, 4102, {UBYTE(east)});
        // At most 31 * 8 = 248, so the value fits a byte. The meter runs the other way, from 255
        // down to 7, which keeps it apart from the fader.
        send(i, 4103, {UBYTE(i * 8)});
        send(i, 4104, {UBYTE(255 - i * 8)});
        send(i, 4105,
             south == 0   ? tBytes{0, UBYTE(i % 3)} + Text("Text")
             : south == 1 ? tBytes{1, 1, 3, 1} + Text("Solo")
                          : tBytes{UBYTE(south)});
        // Gain and pan go to each LCD whatever its south widget, so a value for a widget that is
        // not shown must cause no trouble either.
        send(i, 4107, {192});
        send(i, 4108, {0xC0});
    }
    vntest::cFrameworkScope::PollAll();
    ASSERT_TRUE(vntest::ProcessPostedEvents());

    // Declared after the drivers and before the root: on leaving the test the window goes first,
    // then the engine, then the drivers the QML refers to.
    vntest::cQmlTestEngine qml;
    // Must be set before loading, since the Repeater in the host takes this list as its model.
    qml.Engine()->rootContext()->setContextProperty(QStringLiteral("lcdDrivers"), QVariant::fromValue(list));
    std::unique_ptr<QObject> root = qml.LoadData(kHost, QUrl(QStringLiteral("qrc:/Host.qml")));
    ASSERT_TRUE(root) << qml.Warnings().join('\n').toStdString();
    // A plain view of root, which keeps the ownership.
    auto* window = qobject_cast<QQuickWindow*>(root.get());
    ASSERT_TRUE(window);
    // The checks on visibility and size below need a finished layout, hence the wait for a frame.
    ASSERT_TRUE(vntest::WaitForFrame(window));

    const QList<QQuickItem*> lcds = vntest::FindItems(window->contentItem(), QStringLiteral("lcdScreen"));
    // The checks pair lcds[i] with message set i, so the items have to come back in the order of
    // the driver list.
    ASSERT_EQ(lcds.size(), 32);
    for (int i = 0; i < 32; ++i) {
        QQuickItem* lcd = lcds[i];
        const int north = i / 16;
        const int east = (i / 4) % 4;
        const int south = i % 4;
        SCOPED_TRACE("LCD " + std::to_string(i) + ": north " + std::to_string(north) + ", east " +
                     std::to_string(east) + ", south " + std::to_string(south));
        EXPECT_EQ(lcd->property("color").value<QColor>(), cThemeColours::LCDBacklightColour(i % 8));
        // Comparing with == checks both directions: the right widget is shown and the wrong one is
        // not. East type 3 is the one that shows two widgets, meter and fader.
        EXPECT_EQ(Shows(lcd, QStringLiteral("northText")), north == 0);
        EXPECT_EQ(Shows(lcd, QStringLiteral("northButton")), north == 1);
        EXPECT_EQ(Shows(lcd, QStringLiteral("eastMeter")), east == 1 || east == 3);
        EXPECT_EQ(Shows(lcd, QStringLiteral("eastFader")), east == 2 || east == 3);
        EXPECT_EQ(Shows(lcd, QStringLiteral("southText")), south == 0);
        EXPECT_EQ(Shows(lcd, QStringLiteral("southButton")), south == 1);
        EXPECT_EQ(Shows(lcd, QStringLiteral("southGain")), south == 2);
        EXPECT_EQ(Shows(lcd, QStringLiteral("southPan")), south == 3);
        QQuickItem* mid1 = vntest::FindItem(lcd, QStringLiteral("midAreaText1"));
        QQuickItem* mid2 = vntest::FindItem(lcd, QStringLiteral("midAreaText2"));
        ASSERT_TRUE(mid1 && mid2);
        EXPECT_EQ(mid1->property("text").toString(), QStringLiteral("Ch %1").arg(i + 1));
        EXPECT_LT(mid1->property("font").value<QFont>().pixelSize(), mid2->property("font").value<QFont>().pixelSize());
        EXPECT_EQ(mid1->property("font").value<QFont>().family(), QStringLiteral("Arial Narrow"));
        // The item may be absent when another south widget is chosen, so its details are checked
        // where it exists. The same goes for the lookups that follow.
        if (QQuickItem* text = vntest::FindItem(lcd, QStringLiteral("southText"))) {
            // Indexed by the alignment byte sent, i % 3: 0 centre, 1 left, 2 right.
            const int expected[] = {Qt::AlignHCenter, Qt::AlignLeft, Qt::AlignRight};
            EXPECT_EQ(text->property("horizontalAlignment").toInt(), expected[i % 3]);
        }
        if (QQuickItem* button = vntest::FindItem(lcd, QStringLiteral("northButton"))) {
            // The state sent was i % 2, with image 2, green, for on and image 0, grey, for off.
            EXPECT_EQ(button->property("color").value<QColor>(), i % 2 ? QColor(140, 197, 64) : QColor(130, 130, 130));
        }
        if (QQuickItem* gain = vntest::FindItem(lcd, QStringLiteral("southGainFill"))) {
            // 192 of 255 filled from the left.
            EXPECT_EQ(gain->x(), 1);
            // The bar's width less 2 is the room inside a margin of one pixel on either side,
            // which is also why the fill starts at x = 1.
            EXPECT_NEAR(gain->width() / (gain->parentItem()->width() - 2), 192 / 255.0, 0.01);
        }
        if (QQuickItem* pan = vntest::FindItem(lcd, QStringLiteral("southPanFill"))) {
            // Half left: from a quarter of the bar to its centre.
            const double bar = pan->parentItem()->width() - 2;
            // The byte 0xC0 is -0.5, half the way from the centre to the left end. In a bar 100
            // wide inside its margin, the fill runs from 25 to 50, so its offset and its width are
            // both a quarter.
            EXPECT_NEAR(pan->x() - 1, bar / 4, 0.5);
            EXPECT_NEAR(pan->width(), bar / 4, 0.5);
        }
        if (QQuickItem* mask = vntest::FindItem(lcd, QStringLiteral("eastMeterMask"))) {
            // The mask covers the unlit part, so its height is one minus the level. For i = 0 the
            // level is 255 and the mask has no height; for i = 31 it is 7 and the mask takes about
            // 97 percent.
            EXPECT_NEAR(mask->height() / mask->parentItem()->height(), 1 - (255 - i * 8) / 255.0, 0.01);
        }
    }
    EXPECT_FALSE(vntest::SaveScreenshot(window, QStringLiteral("LCDScreenCombinations")).isEmpty());
    // Checked last, so that warnings from bindings evaluated during layout and painting count too,
    // not just those from loading.
    EXPECT_TRUE(qml.Warnings().isEmpty()) << qml.Warnings().join('\n').toStdString();
}

// Without a driver (before the strip hands one over) the LCD loads dark and quiet.
TEST(LCDScreenQml, LoadsWithoutADriver)
{
    vntest::cQmlTestEngine qml;
    qml.Engine()->rootContext()->setContextProperty(QStringLiteral("lcdDrivers"),
                                                    QVariant::fromValue(QList<QObject*>{}));
    // The LCDScreen here sets no driver, so its bindings have to cope with the property's initial
    // value.
    std::unique_ptr<QObject> root = qml.LoadData("import QtQuick 2.15\nimport QtQuick.Window 2.15\n"
                                                 "Window { width: 200; height: 200; visible: true\n"
                                                 "  LCDScreen { objectName: \"bare\" } }\n",
                                                 QUrl(QStringLiteral("qrc:/Host.qml")));
    ASSERT_TRUE(root) << qml.Warnings().join('\n').toStdString();
    auto* window = qobject_cast<QQuickWindow*>(root.get());
    // Waiting for a frame has the item laid out and painted before the warnings are read.
    ASSERT_TRUE(window && vntest::WaitForFrame(window));
    EXPECT_TRUE(qml.Warnings().isEmpty()) << qml.Warnings().join('\n').toStdString();
}

} // namespace
} // namespace LCDScreenDriverTest
