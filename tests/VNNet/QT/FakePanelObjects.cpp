// The fake controller's wall panels: the controller objects of one RQC, RQD, RQA or RQB, which a
// unit's controller manager links to once connected. Keys, the brightness switch, multi
// controller switches and rotaries are moved by commands; what the unit sends to LEDs, latching
// controls, rotaries, the brightness object and the LCD screens (each drawn by a recording
// driver on the shared screen object) is reported.
#include "tests/VNNet/QT/FakeControllerObjects.h"

#include "Common/IPControllers/LCDScreenDriverBase.h"
#include "Common/IPControllers/LCDScreenNetObject.h"
#include "VNNet/Core/SyscallSend.h"
#include "VNNet/Core/VNNetMessage.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace nFakeController {
namespace {

// Also the lowest method a control handles itself; anything below it goes to cNetObject.
constexpr UWORD kControl = 4096;
constexpr UWORD kRange = 4098;

// The format must take exactly one int. With "%02d", 3 becomes "03". A result longer than 63
// characters would be cut short.
std::string Numbered(const char* format, int number)
{
    char name[64];
    std::snprintf(name, sizeof name, format, number);
    return name;
}

// The whole text must be a decimal number no greater than limit, which is itself allowed. value is
// written even when the result is false, so callers use it only after true.
bool ParseNumber(const std::string& text, unsigned long limit, unsigned long& value)
{
    char* end = nullptr;
    value = std::strtoul(text.c_str(), &end, 10);
    return !text.empty() && !*end && value <= limit;
}

/// One controller object: reports what the unit sends to its parameters (label and the byte or
/// word of each), holds its value for a synchronising subscriber, and sends a new value of 4096.
class cPanelControl : public cNetObject
{
public:
    // Picks both what is printed and the width of the value sent: WORD sends two bytes, BYTE and
    // NONE send one. NONE keeps ordinary value writes out of the report.
    enum eReport
    {
        NONE,
        BYTE,
        WORD,
    };
    cPanelControl(const std::string& name, UWORD parameters, std::string label, eReport report)
        : cNetObject(name.c_str(), parameters, false, false)
        , mLabel(std::move(label))
        , mReport(report)
    {
    }
    // Unregisters before the label and value are destroyed and while the overrides of this class
    // still apply.
    ~cPanelControl() override { Unregister(); }

    // Methods below 4096 belong to the base class, 4098 is a range, and any other method from 4096
    // up is taken as a value write. A payload too short for its fields is reported as SHORT and
    // changes nothing.
    void EntrypointMessage(cVNNetMessage& message) override
    {
        const UWORD method = message.GetMethod();
        if (method < kControl) {
            cNetObject::EntrypointMessage(message);
            return;
        }
        std::string line = mLabel + (method == kRange ? " RANGE" : "");
        const int length = message.GetLength();
        // A range is two words and a byte, 2 + 2 + 1 = 5 bytes. It is reported whatever mReport
        // says, and the held value stays as it was.
        if (method == kRange) {
            if (length < 5) {
                Print(line + " SHORT " + std::to_string(length));
                return;
            }
            Print(line + " " + std::to_string(message.GetDataBufferUWORD(0)) + " " +
                  std::to_string(message.GetDataBufferUWORD(2)) + " " + std::to_string(message.GetDataBufferUBYTE(4)));
            return;
        }
        if (mReport == WORD) {
            if (length < 2) {
                Print(line + " SHORT " + std::to_string(length));
                return;
            }
            // Reports each whole word and leaves out an odd last byte: a length of 5 reads the
            // words at 0 and 2. Only the first word becomes the held value.
            for (int at = 0; at + 1 < length; at += 2)
                line += " " + std::to_string(message.GetDataBufferUWORD(at));
            mValue = message.GetDataBufferUWORD(0);
        } else {
            if (length < 1) {
                Print(line + " SHORT 0");
                return;
            }
            line += " " + std::to_string(message.GetDataBufferUBYTE(0));
            mValue = message.GetDataBufferUBYTE(0);
        }
        // A NONE control has taken the value by now, so a later subscriber is given it although no
        // line was printed.
        if (mReport != NONE)
            Print(line);
    }
    // Brings one new subscriber to 4096 up to date by sending the held value straight to its
    // handle and method. Other source methods are left to the base class.
    void UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod, UWORD sourceMethod) override
    {
        if (sourceMethod != kControl) {
            cNetObject::UpdateNewObject(connectionId, handle, destinationMethod, sourceMethod);
            return;
        }
        mReplyMessage.SetLength(0);
        // Must use the same width as Move, so that a subscriber reads its first value and later
        // ones alike.
        if (mReport == WORD)
            mReplyMessage.AppendDataBufferUWORD(mValue);
        else
            mReplyMessage.AppendDataBufferUBYTE(UBYTE(mValue));
        mReplyMessage.SetConnectionId(connectionId);
        mReplyMessage.SetDestination(handle);
        mReplyMessage.SetSource(mHandle);
        mReplyMessage.SetMethod(destinationMethod);
        SyscallSendMessage(mReplyMessage);
    }
    /// A new value of 4096, sent to every subscriber.
    void Move(UWORD value)
    {
        // Held before it is sent, so that a unit subscribing afterwards is synchronised to the
        // same value.
        mValue = value;
        mOutgoingMessage.SetLength(0);
        if (mReport == WORD)
            mOutgoingMessage.AppendDataBufferUWORD(value);
        else
            mOutgoingMessage.AppendDataBufferUBYTE(UBYTE(value));
        // No receiver is named here, because InformOtherObjects sends the message on to the
        // subscribers.
        mOutgoingMessage.SetConnectionId(cVNNetMessage::kNoConnection);
        mOutgoingMessage.SetDestination(cVNNetMessage::kNoHandle);
        mOutgoingMessage.SetSource(mHandle);
        mOutgoingMessage.SetMethod(kControl);
        InformOtherObjects(mOutgoingMessage);
    }

private:
    const std::string mLabel;
    const eReport mReport;
    UWORD mValue = 0;
};

/// Draws an LCD as report lines "LCD <n> <part> <values>".
class cRecordingLCD : public cLCDScreenDriverBase
{
public:
    // The object name pads the number and the report does not: screen 3 is "IP Controller LCD
    // Screen 03" but its lines begin with "LCD 3 ".
    explicit cRecordingLCD(int number)
        : cLCDScreenDriverBase(Numbered("IP Controller LCD Screen %02d", number).c_str())
        , mPrefix("LCD " + std::to_string(number) + " ")
    {
    }

    void SetBorderColour(eIPCtlrLCDBacklightColours colour) override { Report("BORDER", int(colour)); }
    void SetMixSendColour(eIPCtlrLCDBacklightColours colour) override { Report("MIXSEND", int(colour)); }
    void SetNorthWidgetType(eLCDNorthWidgetType type) override { Report("NORTHTYPE", int(type)); }
    void SetNorthButtonImages(eLCDButtonImages off, eLCDButtonImages on) override
    {
        Print(mPrefix + "NORTHIMAGES " + std::to_string(int(off)) + " " + std::to_string(int(on)));
    }
    void SetNorthButtonText(const char* text) override { Text("NORTHBUTTON", text); }
    void SetNorthButtonWidgetState(bool on) override { Report("NORTHSTATE", on ? 1 : 0); }
    void SetNorthTextWidgetText(const char* text) override { Text("NORTHTEXT", text); }
    void SetMidAreaText1(const char* text) override { Text("MID1", text); }
    void SetMidAreaText2(const char* text) override { Text("MID2", text); }
    void SetEastWidgetType(eLCDEastWidgetType type) override { Report("EASTTYPE", int(type)); }
    void SetEastFaderWidgetValue(UBYTE value) override { Report("EASTFADER", value); }
    void SetEastMeterWidgetValue(UBYTE value) override { Report("EASTMETER", value); }
    void SetSouthWidgetType(eLCDSouthWidgetType type) override { Report("SOUTHTYPE", int(type)); }
    void SetSouthButtonImages(eLCDButtonImages off, eLCDButtonImages on) override
    {
        Print(mPrefix + "SOUTHIMAGES " + std::to_string(int(off)) + " " + std::to_string(int(on)));
    }
    void SetSouthButtonText(const char* text) override { Text("SOUTHBUTTON", text); }
    void SetSouthButtonWidgetState(bool on) override { Report("SOUTHSTATE", on ? 1 : 0); }
    void SetSouthGainWidgetValue(UBYTE value) override { Report("SOUTHGAIN", value); }
    void SetSouthPanWidgetValue(SBYTE value) override { Report("SOUTHPAN", value); }
    void SetSouthTextWidgetTextAlign(eTextHAlign alignment) override { Report("SOUTHALIGN", int(alignment)); }
    void SetSouthTextWidgetText(const char* text) override { Text("SOUTHTEXT", text); }

private:
    void Report(const char* part, int value) { Print(mPrefix + part + " " + std::to_string(value)); }
    // A null text is reported as an empty one, since appending a null pointer to a std::string is
    // undefined. The line then ends in the space after the part.
    void Text(const char* part, const char* text) { Print(mPrefix + part + " " + (text ? text : "")); }

    const std::string mPrefix;
};

/// The counts of a model's controller objects.
struct sPanelModel
{
    // The factories below fill these fields by position, so their order must not change without
    // changing each initialiser. mKeys also sets the number of LEDs, and mMultiSwitches the number
    // of latching controls.
    int mKeys;
    int mMultiSwitches;
    int mRotaries;
    int mScreens;
    bool mBrightnessSwitch;
};

// Owns one object for each control of the model. Commands go inwards through Command to a
// control's Move, which sends to the unit; what the unit writes arrives at the controls and
// screens themselves, which print it without passing through the panel.
class cFakePanel : public cHostedObject
{
public:
    explicit cFakePanel(const sPanelModel& model)
        : cHostedObject(kPanelName, 1, false, false)
    {
        // Objects are numbered from 1 and stored in that order, so number n is at index n - 1,
        // which Command relies on. Key n and LED n are separate objects with the same number.
        for (int n = 1; n <= model.mKeys; ++n) {
            mKeys.push_back(Make("IP Controller Soft Switch %02d", n, "KEY", cPanelControl::NONE));
            mLEDs.push_back(Make("IP Controller Soft LED %02d", n, "LED", cPanelControl::BYTE));
        }
        for (int n = 1; n <= model.mMultiSwitches; ++n) {
            mMultiSwitches.push_back(Make("IP Controller Multi CC Switch %02d", n, "MULTI", cPanelControl::BYTE));
            mLatching.push_back(Make("IP Controller Latching Switch Control %02d", n, "LATCH", cPanelControl::BYTE));
        }
        // A rotary has 3 parameters where the other controls have 1, and works in words, so its
        // values can go up to 65535.
        for (int n = 1; n <= model.mRotaries; ++n)
            mRotaries.push_back(Make("IP Controller Continuous Ctlr %02d", n, "ROTARY", cPanelControl::WORD, 3));
        for (int n = 1; n <= model.mScreens; ++n)
            mScreens.push_back(std::make_unique<cRecordingLCD>(n));
        // Made for every model, while the switch below exists only on some.
        mBrightness =
            std::make_unique<cPanelControl>("IP Controller Brightness Object", 1, "BRIGHTNESS", cPanelControl::WORD);
        if (model.mBrightnessSwitch)
            mBrightnessSwitch = std::make_unique<cPanelControl>("IP Controller Brightness Switch", 1,
                                                                "BRIGHTNESSSWITCH", cPanelControl::NONE);
    }
    ~cFakePanel() override
    {
        // The panel is unregistered first, then the screens go explicitly, ahead of all the
        // controls. Left to member order, the two brightness objects would be destroyed before
        // them.
        Unregister();
        mScreens.clear();
    }

    // Understands "brightness 1", "press 3 1", "multi 2 0" and "rotary 4 40000". Returns false,
    // and moves nothing, for an unknown word, a number the model does not have or a value out of
    // range.
    bool Command(const std::vector<std::string>& words) override
    {
        unsigned long number = 0;
        unsigned long value = 0;
        if (words.size() == 2 && words[0] == "brightness") {
            if (!mBrightnessSwitch || !ParseNumber(words[1], 1, value))
                return false;
            mBrightnessSwitch->Move(UWORD(value));
            return true;
        }
        // Numbers below 1 are refused because number - 1 would wrap round to a huge index. 64 is
        // only a first bound; the size of the chosen list decides below.
        if (words.size() != 3 || !ParseNumber(words[1], 64, number) || number < 1)
            return false;
        std::vector<std::unique_ptr<cPanelControl>>* controls = nullptr;
        // Keys and multi switches take 0 or 1. A rotary raises this to 0xFFFF, the largest value
        // the cast to UWORD keeps whole.
        unsigned long limit = 1;
        if (words[0] == "press") {
            controls = &mKeys;
        } else if (words[0] == "multi") {
            controls = &mMultiSwitches;
        } else if (words[0] == "rotary") {
            controls = &mRotaries;
            limit = 0xFFFF;
        }
        // controls is still null when the first word was none of the three, so it has to be tested
        // before its size is read. An empty list refuses every number.
        if (!controls || number > controls->size() || !ParseNumber(words[2], limit, value))
            return false;
        (*controls)[number - 1]->Move(UWORD(value));
        return true;
    }

private:
    // The name and the label carry the same number: 3 with "KEY" gives "IP Controller Soft Switch
    // 03", reported as "KEY 3".
    static std::unique_ptr<cPanelControl> Make(const char* format, int number, const char* label,
                                               cPanelControl::eReport report, UWORD parameters = 1)
    {
        return std::make_unique<cPanelControl>(Numbered(format, number), parameters,
                                               std::string(label) + " " + std::to_string(number), report);
    }

    std::vector<std::unique_ptr<cPanelControl>> mKeys;
    // No command reaches the LEDs or the latching controls; they are held so that they live as
    // long as the panel and can report what the unit sends.
    std::vector<std::unique_ptr<cPanelControl>> mLEDs;
    std::vector<std::unique_ptr<cPanelControl>> mMultiSwitches;
    std::vector<std::unique_ptr<cPanelControl>> mLatching;
    std::vector<std::unique_ptr<cPanelControl>> mRotaries;
    std::vector<std::unique_ptr<cRecordingLCD>> mScreens;
    std::unique_ptr<cPanelControl> mBrightness;
    // Null on a model without the switch, which makes the "brightness" command fail there.
    std::unique_ptr<cPanelControl> mBrightnessSwitch;
};

} // namespace

// Each model is hosted under the same kPanelName and differs only in its counts. This one has 19
// keys and 19 LEDs, 6 multi switches and 6 latching controls, 12 rotaries and 2 brightness
// objects, 64 controls in all, besides its 6 screens.
tNetObjectPtr<cHostedObject> MakePanelRQC()
{
    return MakeNetObject<cFakePanel>(sPanelModel{19, 6, 12, 6, true});
}

// Has no multi switches and so no latching controls: "multi 1 1" returns false, while "press 23 1"
// reaches the last key.
tNetObjectPtr<cHostedObject> MakePanelRQD()
{
    return MakeNetObject<cFakePanel>(sPanelModel{23, 0, 8, 8, true});
}

// Has no keys, LEDs or brightness switch, so "press" and "brightness" both return false. "rotary 2
// 500" moves its last rotary.
tNetObjectPtr<cHostedObject> MakePanelRQA()
{
    return MakeNetObject<cFakePanel>(sPanelModel{0, 1, 2, 1, false});
}

// Four keys with their LEDs and the brightness object only, so "press 4 1" works and "press 5 1"
// returns false.
tNetObjectPtr<cHostedObject> MakePanelRQB()
{
    return MakeNetObject<cFakePanel>(sPanelModel{4, 0, 0, 0, false});
}

// An input is moved with "press": "press 8 1" sets the eighth, and the unit's write to output 8 is
// reported as "LED 8" and the value.
tNetObjectPtr<cHostedObject> MakePanelRQE()
{
    // The GPIO remote: its 8 inputs and 8 outputs are keys and LEDs to the unit.
    return MakeNetObject<cFakePanel>(sPanelModel{8, 0, 0, 0, false});
}

} // namespace nFakeController
