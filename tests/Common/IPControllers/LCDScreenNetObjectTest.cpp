// The remote controller's LCD screen object: each message's driver calls in order (a recording
// driver), unknown widget types reported after the type call, texts that end with the payload,
// messages shorter than their fixed bytes ignored with a report, a screen that never informs, and
// random messages (AddressSanitizer).
#include "Common/IPControllers/LCDScreenDriverBase.h"
#include "Common/IPControllers/LCDScreenNetObject.h"

#include "VNNet/Core/RegistryRouter.h"
#include "VNNet/Core/SyscallSend.h"
#include "VNNet/Core/VNNetMessage.h"

#include "tests/support/FrameworkSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

namespace LCDScreenNetObjectTest {
namespace {

using tBytes = std::vector<UBYTE>;
using tCalls = std::vector<std::string>;
using vntest::cExpectErrorTraces;
using vntest::cFrameworkScope;

/// Writes each driver call as a line: its name and its arguments.
class cRecordingLCDDriver : public cLCDScreenDriverBase
{
public:
    // The name passes through the base class to the screen object, which is registered under it.
    explicit cRecordingLCDDriver(const char* name)
        : cLCDScreenDriverBase(name)
    {
    }

    // Enum arguments are logged as their numbers, which here equal the raw message bytes; a case
    // can so also expect a type without a widget, such as 4.
    void SetBorderColour(eIPCtlrLCDBacklightColours colour) override { Add("BorderColour " + N(colour)); }
    void SetMixSendColour(eIPCtlrLCDBacklightColours colour) override { Add("MixSendColour " + N(colour)); }
    void SetNorthWidgetType(eLCDNorthWidgetType type) override { Add("NorthWidgetType " + N(type)); }
    void SetNorthButtonImages(eLCDButtonImages off, eLCDButtonImages on) override
    {
        Add("NorthButtonImages " + N(off) + " " + N(on));
    }
    void SetNorthButtonText(const char* text) override { Add("NorthButtonText '" + std::string(text) + "'"); }
    void SetNorthButtonWidgetState(bool on) override { Add(std::string("NorthButtonWidgetState ") + B(on)); }
    void SetNorthTextWidgetText(const char* text) override { Add("NorthTextWidgetText '" + std::string(text) + "'"); }
    void SetMidAreaText1(const char* text) override { Add("MidAreaText1 '" + std::string(text) + "'"); }
    void SetMidAreaText2(const char* text) override { Add("MidAreaText2 '" + std::string(text) + "'"); }
    void SetEastWidgetType(eLCDEastWidgetType type) override { Add("EastWidgetType " + N(type)); }
    void SetEastFaderWidgetValue(UBYTE value) override { Add("EastFaderWidgetValue " + N(value)); }
    void SetEastMeterWidgetValue(UBYTE value) override { Add("EastMeterWidgetValue " + N(value)); }
    void SetSouthWidgetType(eLCDSouthWidgetType type) override { Add("SouthWidgetType " + N(type)); }
    void SetSouthButtonImages(eLCDButtonImages off, eLCDButtonImages on) override
    {
        Add("SouthButtonImages " + N(off) + " " + N(on));
    }
    void SetSouthButtonText(const char* text) override { Add("SouthButtonText '" + std::string(text) + "'"); }
    void SetSouthButtonWidgetState(bool on) override { Add(std::string("SouthButtonWidgetState ") + B(on)); }
    void SetSouthGainWidgetValue(UBYTE value) override { Add("SouthGainWidgetValue " + N(value)); }
    // Not through N: its unsigned parameter would turn -128 into 4294967168.
    void SetSouthPanWidgetValue(SBYTE value) override { Add("SouthPanWidgetValue " + std::to_string(int(value))); }
    void SetSouthTextWidgetTextAlign(eTextHAlign alignment) override
    {
        Add("SouthTextWidgetTextAlign " + N(alignment));
    }
    void SetSouthTextWidgetText(const char* text) override { Add("SouthTextWidgetText '" + std::string(text) + "'"); }

    tCalls mCalls;

private:
    // Taking unsigned makes a UBYTE print as a number; appended to a string directly it would
    // become a character.
    static std::string N(unsigned value) { return std::to_string(value); }
    static const char* B(bool on) { return on ? "true" : "false"; }
    void Add(const std::string& call) { mCalls.push_back(call); }
};

// With nul false the bytes end without a terminator, the form a message has when its text runs up
// to the end of the payload.
tBytes Text(const std::string& text, bool nul = true)
{
    tBytes bytes(text.begin(), text.end());
    if (nul)
        bytes.push_back(0);
    return bytes;
}

// Joins fixed bytes and a text in the tables. The left side must be spelled tBytes{...}, because a
// bare braced list cannot be an operand.
tBytes operator+(tBytes a, const tBytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class LCDScreen : public ::testing::Test
{
protected:
    // Sends the payload from the controller to the screen object and lets the framework process
    // it, so the driver calls are in mCalls when this returns.
    void Deliver(UWORD method, const tBytes& payload)
    {
        cVNNetMessage message;
        message.SetConnectionId(0);
        message.SetDestination(mDriver.NetObject().GetHandle());
        message.SetSource(mController.GetHandle());
        message.SetMethod(method);
        message.AppendDataBufferUBYTES(payload.data(), UWORD(payload.size()));
        SyscallSendMessage(message);
        cFrameworkScope::PollAll();
    }

    // Declared first, so it is built before and destroyed after the two objects below, which need
    // the framework for their handles.
    cFrameworkScope mFramework{false};
    vntest::cRecordingNetObject mController{"LCD Controller", 13};
    cRecordingLCDDriver mDriver{"IP Controller LCD Screen 01"};
};

struct sCase
{
    const char* label;
    UWORD method;
    tBytes payload;
    tCalls calls;
    const char* report; // the error report the message causes, or null
};

void PrintTo(const sCase& c, std::ostream* os)
{
    *os << c.label;
}

const char* const kBadBoolean = "Bad conversion to boolean for UBYTE with value 0x5.*";
// Matches whatever method number and byte counts the report names, so one pattern serves all the
// short cases.
const char* const kShort = ".*message \\d+ of \\d+ bytes is shorter than its \\d+ fixed bytes.*";

// Methods 4096 to 4108 are the screen's 13 parameters. A button widget (4098 or 4105, type 1) is
// type, off image, on image, state, then text, so 1 0 2 1 "Mute" gives images 0 and 2 and state
// on. North type 0 has its text right after the type; south type 0 has an alignment byte between;
// south types 2 and 3 are the type alone. A button with fewer than its 4 fixed bytes causes no
// call at all, while an unknown type still makes the type call before its report.
const sCase kCases[] = {
    {"border colour", 4096, {7}, {"BorderColour 7"}, nullptr},
    {"mix-send colour", 4097, {4}, {"MixSendColour 4"}, nullptr},
    {"north button: type, images, state, text",
     4098,
     tBytes{1, 0, 2, 1} + Text("Mute"),
     {"NorthWidgetType 1", "NorthButtonImages 0 2", "NorthButtonWidgetState true", "NorthButtonText 'Mute'"},
     nullptr},
    {"north button state 5 is on, reported",
     4098,
     tBytes{1, 4, 3, 5} + Text("Go"),
     {"NorthWidgetType 1", "NorthButtonImages 4 3", "NorthButtonWidgetState true", "NorthButtonText 'Go'"},
     kBadBoolean},
    {"north text",
     4098,
     tBytes{0} + Text("Preset 12"),
     {"NorthWidgetType 0", "NorthTextWidgetText 'Preset 12'"},
     nullptr},
    {"north text ending with the payload",
     4098,
     tBytes{0} + Text("Cut", false),
     {"NorthWidgetType 0", "NorthTextWidgetText 'Cut'"},
     nullptr},
    {"north button text ending with the payload",
     4098,
     tBytes{1, 1, 1, 0},
     {"NorthWidgetType 1", "NorthButtonImages 1 1", "NorthButtonWidgetState false", "NorthButtonText ''"},
     nullptr},
    {"north type 2: the type call, then the report", 4098, {2}, {"NorthWidgetType 2"}, ".*Unknown North widget type.*"},
    {"north state off", 4099, {0}, {"NorthButtonWidgetState false"}, nullptr},
    {"north state on", 4099, {1}, {"NorthButtonWidgetState true"}, nullptr},
    {"first middle text", 4100, Text("Lobby"), {"MidAreaText1 'Lobby'"}, nullptr},
    {"second middle text", 4101, Text("-12.5 dB"), {"MidAreaText2 '-12.5 dB'"}, nullptr},
    {"middle text ending with the payload", 4101, Text("abc", false), {"MidAreaText2 'abc'"}, nullptr},
    {"middle text of no bytes", 4100, {}, {"MidAreaText1 ''"}, nullptr},
    {"middle text stops at its NUL", 4100, Text("one") + Text("two"), {"MidAreaText1 'one'"}, nullptr},
    {"east type", 4102, {3}, {"EastWidgetType 3"}, nullptr},
    {"east fader", 4103, {255}, {"EastFaderWidgetValue 255"}, nullptr},
    {"east meter", 4104, {16}, {"EastMeterWidgetValue 16"}, nullptr},
    {"south text left-aligned",
     4105,
     tBytes{0, 1} + Text("Left"),
     {"SouthWidgetType 0", "SouthTextWidgetTextAlign 1", "SouthTextWidgetText 'Left'"},
     nullptr},
    {"south text without a text",
     4105,
     tBytes{0, 2},
     {"SouthWidgetType 0", "SouthTextWidgetTextAlign 2", "SouthTextWidgetText ''"},
     nullptr},
    {"south button",
     4105,
     tBytes{1, 3, 4, 0} + Text("B"),
     {"SouthWidgetType 1", "SouthButtonImages 3 4", "SouthButtonWidgetState false", "SouthButtonText 'B'"},
     nullptr},
    {"south gain bar alone", 4105, {2}, {"SouthWidgetType 2"}, nullptr},
    {"south pan bar alone", 4105, {3}, {"SouthWidgetType 3"}, nullptr},
    {"south type 4: the type call, then the report", 4105, {4}, {"SouthWidgetType 4"}, ".*Unknown South widget type.*"},
    {"south state", 4106, {1}, {"SouthButtonWidgetState true"}, nullptr},
    {"south gain", 4107, {128}, {"SouthGainWidgetValue 128"}, nullptr},
    {"pan fully left", 4108, {0x80}, {"SouthPanWidgetValue -128"}, nullptr},
    {"pan fully right", 4108, {0x7F}, {"SouthPanWidgetValue 127"}, nullptr},
    {"pan just left of centre", 4108, {0xFF}, {"SouthPanWidgetValue -1"}, nullptr},
    {"empty border colour", 4096, {}, {}, kShort},
    {"empty pan", 4108, {}, {}, kShort},
    {"empty north widget", 4098, {}, {}, kShort},
    {"north button of 3 bytes", 4098, {1, 0, 2}, {}, kShort},
    {"south text without its alignment", 4105, {0}, {}, kShort},
    {"south button of 2 bytes", 4105, {1, 0}, {}, kShort},
    {"a parameter the screen does not have", 4109, {1}, {}, ".*Unknown Method: 4109.*"},
};

// WithParamInterface adds the cases to the LCDScreen fixture, which stays usable without
// parameters for the TEST_F tests.
class LCDScreenMessages : public LCDScreen, public ::testing::WithParamInterface<sCase>
{
};

TEST_P(LCDScreenMessages, CallTheDriverInOrder)
{
    const sCase& c = GetParam();
    {
        // A pointer, because the expectation exists only for cases with a report; leaving the
        // block ends it once the message has been delivered.
        std::unique_ptr<cExpectErrorTraces> report;
        if (c.report)
            report = std::make_unique<cExpectErrorTraces>(c.report);
        Deliver(c.method, c.payload);
    }
    // Compares the whole list, so a missing, extra or misplaced call fails, and a short message
    // has to leave it empty.
    EXPECT_EQ(mDriver.mCalls, c.calls);
}

INSTANTIATE_TEST_SUITE_P(Messages, LCDScreenMessages, ::testing::ValuesIn(kCases));

TEST_F(LCDScreen, HasThirteenParametersAndNeverInforms)
{
    cLCDScreenNetObject& screen = mDriver.NetObject();
    EXPECT_STREQ(screen.GetName(), "IP Controller LCD Screen 01");
    EXPECT_EQ(screen.GetNumberOfParameters(), 13);
    // Subscribes the controller to each parameter, 4096 to 4108. Stops at a failure, since without
    // a subscription the zero counts at the end would prove nothing.
    for (UWORD method = 4096; method <= 4108; ++method)
        ASSERT_TRUE(screen.AddObjectToInformList(0, mController.GetHandle(), method, method, 0, 0, false));
    // Delivers the whole table, in which each of the 13 parameters occurs at least once, while the
    // controller is subscribed.
    for (const sCase& c : kCases) {
        cExpectErrorTraces reports; // the cases' own reports
        Deliver(c.method, c.payload);
    }
    for (UWORD method = 4096; method <= 4108; ++method)
        EXPECT_EQ(mController.CountReceived(method), 0) << method;
}

TEST(LCDScreenDriver, OwnsItsScreenObject)
{
    // A scope of its own in place of the fixture, because the driver has to be destroyed while the
    // registry is still there to be asked.
    cFrameworkScope framework(false);
    {
        cRecordingLCDDriver driver("IP Controller LCD Screen 03");
        EXPECT_EQ(gRegistryRouter->GetHandle("IP Controller LCD Screen 03"), driver.NetObject().GetHandle());
    }
    EXPECT_EQ(gRegistryRouter->GetHandle("IP Controller LCD Screen 03"), cRegistryRouter::kInvalidHandle);
}

// Any bytes on any of the screen's messages: every text the driver gets lies within the payload.
TEST_F(LCDScreen, RandomMessagesStayWithinTheirPayload)
{
    std::mt19937 random(99);
    cExpectErrorTraces reports; // unknown types, short messages and state bytes come at random
    for (int i = 0; i < 4000; ++i) {
        // 0 to 11 bytes, where the longest fixed part is 4, so short and complete messages both
        // turn up.
        tBytes payload(random() % 12);
        for (UBYTE& byte : payload)
            byte = UBYTE(random() % 4 == 0 ? 0 : random());
        // About half of the filled payloads start with 0 to 4, the known widget types and an
        // unknown one; a plain random byte would seldom hit them.
        if (!payload.empty() && random() % 2)
            payload[0] = UBYTE(random() % 5);
        mDriver.mCalls.clear();
        Deliver(UWORD(4096 + random() % 13), payload);
        for (const std::string& call : mDriver.mCalls) {
            const size_t quote = call.find('\'');
            if (quote != std::string::npos) {
                // The text lies between the first quote and the closing one: MidAreaText1 'one' is
                // 18 characters with its quote at index 13, so 18 - 13 - 2 = 3. A text longer than
                // the payload could only come from reading past its end.
                ASSERT_LE(call.size() - quote - 2, payload.size()) << call;
            }
        }
    }
}

} // namespace
} // namespace LCDScreenNetObjectTest
