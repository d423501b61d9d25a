/*
 * Keeps the state of one controller screen and turns each setter call into a message for its
 * subscribers. A setter stores the new value first; then StartChange resets the one shared
 * outgoing message, the Append and Inform methods fill it and InformOtherObjects sends it, so two
 * changes cannot be composed at the same time. UpdateNewObject builds the same layouts from the
 * stored members, in a separate reply for one new subscriber. LinkToLCDScreen queues the links
 * that make the controller's screen such a subscriber.
 */
#include "UnitFirmware/Core/IPControllers/IPCtlrLCDScreenManager.h"

#include "VNNet/Core/DebugTrace.h"
#include "VNNet/Core/SyscallInterface.h"
#include "VNNet/Core/SystemBuilder.h"
#include "VNNet/Core/SyscallSend.h"

#include <cstdio>

namespace {

namespace LCDMethod = nLCDScreenMethods;

// Every text from a caller passes through here before it reaches a format, a string or a message,
// so a null pointer counts as an empty text.
const char* LCDTextOrEmpty(const char* text)
{
    return text ? text : "";
}

// Cuts by bytes: a 14-byte text with a limit of 11 keeps its first 11. The setters send the text
// as they were given it, so only a subscriber that joins later sees the cut.
std::string StoredLCDText(const char* text, int maxLength)
{
    std::string stored(LCDTextOrEmpty(text));
    if (stored.size() > size_t(maxLength))
        stored.resize(size_t(maxLength));
    return stored;
}

} // namespace

std::string cIPCtlrLCDScreenManager::ObjectName(const char* shortName, int lcdNumber)
{
    char name[128];
    std::snprintf(name, sizeof name, "%s LCD Screen Manager %02d", LCDTextOrEmpty(shortName), lcdNumber);
    return name;
}

// ObjectName is static, so it can run before the base class is constructed.
cIPCtlrLCDScreenManager::cIPCtlrLCDScreenManager(const char* shortName, int lcdNumber)
    : cNetObject(ObjectName(shortName, lcdNumber).c_str(), LCDMethod::kNumberOfParameters, false, false)
{
}

cIPCtlrLCDScreenManager::~cIPCtlrLCDScreenManager()
{
    // Unregisters while UpdateNewObject still resolves to this class and the members it reads
    // still exist.
    Unregister();
}

cVNNetMessage& cIPCtlrLCDScreenManager::StartChange(UWORD method)
{
    // The message still holds the previous change. Its length goes back to 0 before anything is
    // appended, or the new bytes would follow the old ones.
    mOutgoingMessage.SetLength(0);
    mOutgoingMessage.SetConnectionId(cVNNetMessage::kNoConnection);
    mOutgoingMessage.SetDestination(cVNNetMessage::kNoHandle);
    mOutgoingMessage.SetSource(mHandle);
    mOutgoingMessage.SetMethod(method);
    return mOutgoingMessage;
}

void cIPCtlrLCDScreenManager::InformByte(UWORD method, UBYTE value)
{
    StartChange(method).AppendDataBufferUBYTE(value);
    InformOtherObjects(mOutgoingMessage);
}

void cIPCtlrLCDScreenManager::InformText(UWORD method, const char* text)
{
    StartChange(method).AppendDataBufferString(LCDTextOrEmpty(text));
    InformOtherObjects(mOutgoingMessage);
}

// Takes the type and the images from the members and only the state and text from the caller, so
// SetNorthWidget has to store before it packs. A text widget is type and text; a button is type,
// off image, on image, state and text.
bool cIPCtlrLCDScreenManager::AppendNorthWidget(cVNNetMessage& message, UBYTE state, const char* text) const
{
    switch (mNorthType) {
    case LCD_NORTH_WIDGET_TEXT: message.AppendDataBufferUBYTE(LCD_NORTH_WIDGET_TEXT); break;
    case LCD_NORTH_WIDGET_BUTTON:
        message.AppendDataBufferUBYTE(LCD_NORTH_WIDGET_BUTTON);
        message.AppendDataBufferUBYTE(mNorthOffImage);
        message.AppendDataBufferUBYTE(mNorthOnImage);
        message.AppendDataBufferUBYTE(state);
        break;
    default: DEBUG_ERR_TRACE("Unknown LCD North Widget Type"); return false;
    }
    message.AppendDataBufferString(LCDTextOrEmpty(text));
    return true;
}

bool cIPCtlrLCDScreenManager::AppendSouthWidget(cVNNetMessage& message, UBYTE state, const char* text) const
{
    switch (mSouthType) {
    case LCD_SOUTH_WIDGET_TEXT:
        message.AppendDataBufferUBYTE(LCD_SOUTH_WIDGET_TEXT);
        message.AppendDataBufferUBYTE(mSouthAlignment);
        message.AppendDataBufferString(LCDTextOrEmpty(text));
        return true;
    case LCD_SOUTH_WIDGET_BUTTON:
        message.AppendDataBufferUBYTE(LCD_SOUTH_WIDGET_BUTTON);
        message.AppendDataBufferUBYTE(mSouthOffImage);
        message.AppendDataBufferUBYTE(mSouthOnImage);
        message.AppendDataBufferUBYTE(state);
        message.AppendDataBufferString(LCDTextOrEmpty(text));
        return true;
    // Gain and pan send the type alone; their values travel on SOUTH_GAIN and SOUTH_PAN.
    case LCD_SOUTH_WIDGET_GAIN:
    case LCD_SOUTH_WIDGET_PAN: message.AppendDataBufferUBYTE(mSouthType); return true;
    default: DEBUG_ERR_TRACE("Unknown LCD South Widget Type"); return false;
    }
}

// Like the other setters, this one does not compare with the stored value: setting the same colour
// twice sends it twice.
void cIPCtlrLCDScreenManager::SetLCDChannelColour(eIPCtlrLCDBacklightColours colour)
{
    mColour = colour;
    InformByte(LCDMethod::BORDER_COLOUR, mColour);
}

// The message carries the whole text and the state byte as given; the stored state is what a
// later subscriber gets.
void cIPCtlrLCDScreenManager::SetNorthWidget(eLCDNorthWidgetType type, const char* text, eLCDButtonImages image,
                                             UBYTE state)
{
    mNorthType = type;
    mNorthText = StoredLCDText(text, kMaxStoredText);
    // The image given is the one for the on state. Nothing in this class changes the off image
    // from its grey default.
    mNorthOnImage = image;
    mNorthState = state != 0;
    if (AppendNorthWidget(StartChange(LCDMethod::NORTH_WIDGET), state, text))
        InformOtherObjects(mOutgoingMessage);
}

void cIPCtlrLCDScreenManager::SetNorthWidgetState(UBYTE state)
{
    // The flag is kept for the widget message a later subscriber gets. A state of 5 is stored as
    // true and goes out as 1.
    mNorthState = state != 0;
    InformByte(LCDMethod::NORTH_STATE, mNorthState ? 1 : 0);
}

void cIPCtlrLCDScreenManager::SetMidAreaText1(const char* text)
{
    mMidAreaText1 = StoredLCDText(text, kMaxStoredText);
    InformText(LCDMethod::MID_AREA_TEXT_1, text);
}

void cIPCtlrLCDScreenManager::SetMidAreaText2(const char* text)
{
    mMidAreaText2 = StoredLCDText(text, kMaxStoredMidAreaText2);
    InformText(LCDMethod::MID_AREA_TEXT_2, text);
}

void cIPCtlrLCDScreenManager::SetEastWidgetType(eLCDEastWidgetType type)
{
    mEastType = type;
    InformByte(LCDMethod::EAST_TYPE, mEastType);
}

void cIPCtlrLCDScreenManager::SetEastWidgetFaderValue(UBYTE value)
{
    mEastFader = value;
    InformByte(LCDMethod::EAST_FADER, mEastFader);
}

void cIPCtlrLCDScreenManager::SetEastWidgetMeterUpdate(UBYTE value)
{
    mEastMeter = value;
    InformByte(LCDMethod::EAST_METER, mEastMeter);
}

void cIPCtlrLCDScreenManager::SetSouthWidget(eLCDSouthWidgetType type, eTextHAlign alignment, const char* text,
                                             eLCDButtonImages image, UBYTE state)
{
    mSouthType = type;
    mSouthAlignment = alignment;
    mSouthText = StoredLCDText(text, kMaxStoredText);
    mSouthOnImage = image;
    mSouthState = state != 0;
    if (AppendSouthWidget(StartChange(LCDMethod::SOUTH_WIDGET), state, text))
        InformOtherObjects(mOutgoingMessage);
}

void cIPCtlrLCDScreenManager::SetSouthWidgetState(UBYTE state)
{
    mSouthState = state != 0;
    InformByte(LCDMethod::SOUTH_STATE, mSouthState ? 1 : 0);
}

void cIPCtlrLCDScreenManager::SetSouthGainWidgetValue(UBYTE value)
{
    mSouthGain = value;
    InformByte(LCDMethod::SOUTH_GAIN, mSouthGain);
}

void cIPCtlrLCDScreenManager::SetSouthPanWidgetValue(SBYTE value)
{
    mSouthPan = value;
    // The signed pan goes out as its two's complement byte: -1 is sent as 255, and the receiver
    // has to read it as signed.
    InformByte(LCDMethod::SOUTH_PAN, UBYTE(mSouthPan));
}

void cIPCtlrLCDScreenManager::LinkToLCDScreen(const char* path)
{
    if (!gSystemBuilder) {
        DEBUG_ERR_TRACE("No system builder to link \"%s\" to \"%s\"", NameText(), LCDTextOrEmpty(path));
        return;
    }
    struct sLink
    {
        UWORD mParameter;
        bool mSync;
    };
    // The button states and the meter travel inside the widget messages or with the next change.
    static constexpr sLink kLinks[] = {
        {LCDMethod::BORDER_COLOUR, true},   {LCDMethod::MIX_SEND_COLOUR, true}, {LCDMethod::NORTH_WIDGET, true},
        {LCDMethod::MID_AREA_TEXT_1, true}, {LCDMethod::MID_AREA_TEXT_2, true}, {LCDMethod::EAST_TYPE, true},
        {LCDMethod::EAST_FADER, true},      {LCDMethod::SOUTH_WIDGET, true},    {LCDMethod::SOUTH_GAIN, true},
        {LCDMethod::SOUTH_PAN, true},       {LCDMethod::NORTH_STATE, false},    {LCDMethod::SOUTH_STATE, false},
        {LCDMethod::EAST_METER, false},
    };
    // The entries marked true are exactly the parameters UpdateNewObject answers. A new
    // synchronised parameter needs both an entry here and a case there.
    for (const sLink& link : kLinks) {
        sParameterLinkingCommand command;
        command.SourceParam = link.mParameter;
        command.DestParam = link.mParameter;
        command.SetSourcePath(NameText());
        command.SetDestinationPath(LCDTextOrEmpty(path));
        command.Sync = link.mSync ? 1 : 0;
        command.Bidirect = 0;
        gSystemBuilder->AddLinkCommandToList(command, false);
    }
}

void cIPCtlrLCDScreenManager::UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod,
                                              UWORD sourceMethod)
{
    // This answer is for one new subscriber, on the method number it asked for, so it goes through
    // mReplyMessage and SyscallSendMessage and not through the broadcast of StartChange.
    cVNNetMessage& reply = mReplyMessage;
    reply.SetLength(0);
    reply.SetConnectionId(connectionId);
    reply.SetDestination(handle);
    reply.SetSource(mHandle);
    reply.SetMethod(destinationMethod);
    switch (sourceMethod) {
    case LCDMethod::BORDER_COLOUR: reply.AppendDataBufferUBYTE(mColour); break;
    // No member holds this colour, so a new subscriber is given 0.
    case LCDMethod::MIX_SEND_COLOUR: reply.AppendDataBufferUBYTE(0); break;
    case LCDMethod::NORTH_WIDGET:
        // With an unknown type the reply is dropped unsent, and the subscriber gets no widget
        // until a known type is set.
        if (!AppendNorthWidget(reply, mNorthState ? 1 : 0, mNorthText.c_str()))
            return;
        break;
    case LCDMethod::MID_AREA_TEXT_1: reply.AppendDataBufferString(mMidAreaText1.c_str()); break;
    case LCDMethod::MID_AREA_TEXT_2: reply.AppendDataBufferString(mMidAreaText2.c_str()); break;
    case LCDMethod::EAST_TYPE: reply.AppendDataBufferUBYTE(mEastType); break;
    case LCDMethod::EAST_FADER: reply.AppendDataBufferUBYTE(mEastFader); break;
    case LCDMethod::SOUTH_WIDGET:
        if (!AppendSouthWidget(reply, mSouthState ? 1 : 0, mSouthText.c_str()))
            return;
        break;
    case LCDMethod::SOUTH_GAIN: reply.AppendDataBufferUBYTE(mSouthGain); break;
    case LCDMethod::SOUTH_PAN: reply.AppendDataBufferSBYTE(mSouthPan); break;
    // The two button states and the meter end up here, together with unknown numbers.
    default: cNetObject::UpdateNewObject(connectionId, handle, destinationMethod, sourceMethod); return;
    }
    SyscallSendMessage(reply);
}
