#pragma once

#include "Common/IPControllers/LCDScreenTypes.h"
#include "VNNet/Core/NetObject.h"

#include <string>

/// The unit's model of one remote-controller LCD ("%s LCD Screen Manager %02d"): keeps the
/// LCD's whole state, sends each change at once as the LCD's message to its subscribers (the
/// controller's screen object, the editor's simulator) and gives a new subscriber the current
/// state. Owned by its controller manager; Syscall thread.
class cIPCtlrLCDScreenManager : public cNetObject
{
public:
    static constexpr int kMaxStoredText = 11;
    static constexpr int kMaxStoredMidAreaText2 = 10;

    /// Named from the controller's short name (model and slot) and the LCD's number from 1.
    cIPCtlrLCDScreenManager(const char* shortName, int lcdNumber);
    ~cIPCtlrLCDScreenManager() override;

    static std::string ObjectName(const char* shortName, int lcdNumber);

    void SetLCDChannelColour(eIPCtlrLCDBacklightColours colour);
    /// A type other than text or button is stored and reported, and nothing is sent.
    void SetNorthWidget(eLCDNorthWidgetType type, const char* text, eLCDButtonImages image, UBYTE state);
    void SetNorthWidgetState(UBYTE state);
    void SetMidAreaText1(const char* text);
    void SetMidAreaText2(const char* text);
    void SetEastWidgetType(eLCDEastWidgetType type);
    void SetEastWidgetFaderValue(UBYTE value);
    void SetEastWidgetMeterUpdate(UBYTE value);
    /// A type above pan is stored and reported, and nothing is sent.
    void SetSouthWidget(eLCDSouthWidgetType type, eTextHAlign alignment, const char* text, eLCDButtonImages image,
                        UBYTE state);
    void SetSouthWidgetState(UBYTE state);
    void SetSouthGainWidgetValue(UBYTE value);
    void SetSouthPanWidgetValue(SBYTE value);

    /// Queues the links of every parameter to the same parameter of the screen object at path.
    void LinkToLCDScreen(const char* path);

    /// Answers with the stored state; the button states and the meter are not synchronised.
    void UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod, UWORD sourceMethod) override;

private:
    /// Starts mOutgoingMessage as a change of method to every subscriber.
    cVNNetMessage& StartChange(UWORD method);
    void InformByte(UWORD method, UBYTE value);
    void InformText(UWORD method, const char* text);
    // The widget messages from a type, a state byte and a text; false, reported, for a type the
    // LCD does not know (nothing appended then).
    bool AppendNorthWidget(cVNNetMessage& message, UBYTE state, const char* text) const;
    bool AppendSouthWidget(cVNNetMessage& message, UBYTE state, const char* text) const;

    eIPCtlrLCDBacklightColours mColour = IPCTLR_LCD_BACKLIGHT_BLUE;
    eLCDNorthWidgetType mNorthType = LCD_NORTH_WIDGET_TEXT;
    std::string mNorthText;
    eLCDButtonImages mNorthOffImage = LCD_BUTTON_IMAGE_GREY;
    eLCDButtonImages mNorthOnImage = LCD_BUTTON_IMAGE_GREEN;
    bool mNorthState = false;
    std::string mMidAreaText1;
    std::string mMidAreaText2;
    eLCDEastWidgetType mEastType = LCD_EAST_WIDGET_NONE;
    UBYTE mEastFader = 0;
    UBYTE mEastMeter = 0;
    eLCDSouthWidgetType mSouthType = LCD_SOUTH_WIDGET_TEXT;
    std::string mSouthText;
    eTextHAlign mSouthAlignment = TEXT_HALIGN_CENTRE;
    eLCDButtonImages mSouthOffImage = LCD_BUTTON_IMAGE_GREY;
    eLCDButtonImages mSouthOnImage = LCD_BUTTON_IMAGE_GREEN;
    bool mSouthState = false;
    UBYTE mSouthGain = 0;
    SBYTE mSouthPan = 0;
};
