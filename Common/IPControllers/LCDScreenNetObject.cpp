/*
 * Turns LCD messages into calls on the screen's driver. EntrypointMessage sorts by method: the
 * text and widget messages have their own layouts, the one-byte ones share a length check and a
 * second switch, and unknown methods go to cNetObject. NorthWidget and SouthWidget check the fixed
 * bytes before touching the driver, then set the widget type first and its contents after it.
 * Colours, types and images outside the named values reach the driver unchanged, so a driver must
 * cope with them.
 */
#include "Common/IPControllers/LCDScreenNetObject.h"

#include "AES-Standards/Convert.h"
#include "Common/IPControllers/LCDScreenDriverBase.h"
#include "VNNet/Core/DebugTrace.h"
#include "VNNet/Core/VNNetMessage.h"

#include <cstring>
#include <string>

namespace {

namespace LCDMethod = nLCDScreenMethods;

/// The text from offset to its NUL, or to the end of the payload when none ends it there.
std::string LCDTextAt(const cVNNetMessage& message, int offset)
{
    const int length = message.GetLength();
    // Without this, an offset past the end would make length - offset negative, and the cast to
    // size_t would let memchr run far beyond the payload.
    if (offset >= length)
        return std::string();
    const char* start = reinterpret_cast<const char*>(message.GetDataBuffer()) + offset;
    const void* nul = std::memchr(start, 0, size_t(length - offset));
    // Copies the bytes, so the result does not depend on the message: a 5-byte payload 00 01 41 42
    // 43 read from offset 2 has no NUL and gives "ABC".
    return std::string(start, nul ? static_cast<const char*>(nul) : start + (length - offset));
}

} // namespace

cLCDScreenNetObject::cLCDScreenNetObject(const char* name, cLCDScreenDriverBase& driver)
    : cNetObject(name, LCDMethod::kNumberOfParameters, false, false)
    , mDriver(driver)
{
}

cLCDScreenNetObject::~cLCDScreenNetObject()
{
    Unregister();
}

bool cLCDScreenNetObject::HasFixedBytes(const cVNNetMessage& message, int bytes) const
{
    if (message.GetLength() >= bytes)
        return true;
    DEBUG_ERR_TRACE("LCD screen \"%s\": message %d of %d bytes is shorter than its %d fixed bytes", NameText(),
                    message.GetMethod(), message.GetLength(), bytes);
    return false;
}

void cLCDScreenNetObject::EntrypointMessage(cVNNetMessage& message)
{
    const UWORD method = message.GetMethod();
    switch (method) {
    case LCDMethod::NORTH_WIDGET: NorthWidget(message); return;
    case LCDMethod::SOUTH_WIDGET: SouthWidget(message); return;
    // An empty payload is valid here and passes an empty text. The temporary string dies once the
    // call returns, so a driver that keeps the text must copy it.
    case LCDMethod::MID_AREA_TEXT_1: mDriver.SetMidAreaText1(LCDTextAt(message, 0).c_str()); return;
    case LCDMethod::MID_AREA_TEXT_2: mDriver.SetMidAreaText2(LCDTextAt(message, 0).c_str()); return;
    case LCDMethod::BORDER_COLOUR:
    case LCDMethod::MIX_SEND_COLOUR:
    case LCDMethod::NORTH_STATE:
    case LCDMethod::EAST_TYPE:
    case LCDMethod::EAST_FADER:
    case LCDMethod::EAST_METER:
    case LCDMethod::SOUTH_STATE:
    case LCDMethod::SOUTH_GAIN:
    case LCDMethod::SOUTH_PAN: break;
    default: cNetObject::EntrypointMessage(message); return;
    }

    // One check serves the nine methods that broke out above, each of which reads byte 0.
    if (!HasFixedBytes(message, 1))
        return;
    const UBYTE value = message.GetDataBufferUBYTE(0);
    switch (method) {
    case LCDMethod::BORDER_COLOUR: mDriver.SetBorderColour(eIPCtlrLCDBacklightColours(value)); return;
    case LCDMethod::MIX_SEND_COLOUR: mDriver.SetMixSendColour(eIPCtlrLCDBacklightColours(value)); return;
    case LCDMethod::NORTH_STATE: mDriver.SetNorthButtonWidgetState(UBYTEToBool(value)); return;
    case LCDMethod::EAST_TYPE: mDriver.SetEastWidgetType(eLCDEastWidgetType(value)); return;
    case LCDMethod::EAST_FADER: mDriver.SetEastFaderWidgetValue(value); return;
    case LCDMethod::EAST_METER: mDriver.SetEastMeterWidgetValue(value); return;
    case LCDMethod::SOUTH_STATE: mDriver.SetSouthButtonWidgetState(UBYTEToBool(value)); return;
    case LCDMethod::SOUTH_GAIN: mDriver.SetSouthGainWidgetValue(value); return;
    // Pan is signed: byte 0xF6 becomes -10, while the gain above takes its byte as 0 to 255.
    case LCDMethod::SOUTH_PAN: mDriver.SetSouthPanWidgetValue(SBYTE(value)); return;
    default: return;
    }
}

// Type 0: [00][text]; type 1: [01][off image][on image][state][text].
void cLCDScreenNetObject::NorthWidget(const cVNNetMessage& message)
{
    if (!HasFixedBytes(message, 1))
        return;
    const UBYTE type = message.GetDataBufferUBYTE(0);
    // Checked before the driver is told the type; otherwise a short button message would switch
    // the widget and then stop without images, state or text.
    if (type == LCD_NORTH_WIDGET_BUTTON && !HasFixedBytes(message, 4))
        return;
    // An unknown type still reaches the driver before it is reported below, and no contents follow
    // it.
    mDriver.SetNorthWidgetType(eLCDNorthWidgetType(type));
    switch (type) {
    case LCD_NORTH_WIDGET_TEXT: mDriver.SetNorthTextWidgetText(LCDTextAt(message, 1).c_str()); return;
    case LCD_NORTH_WIDGET_BUTTON:
        mDriver.SetNorthButtonImages(eLCDButtonImages(message.GetDataBufferUBYTE(1)),
                                     eLCDButtonImages(message.GetDataBufferUBYTE(2)));
        mDriver.SetNorthButtonWidgetState(UBYTEToBool(message.GetDataBufferUBYTE(3)));
        mDriver.SetNorthButtonText(LCDTextAt(message, 4).c_str());
        return;
    default: DEBUG_ERR_TRACE("Unknown North widget type"); return;
    }
}

// Type 0: [00][alignment][text]; type 1 as the north button; types 2 and 3 the type byte alone.
void cLCDScreenNetObject::SouthWidget(const cVNNetMessage& message)
{
    if (!HasFixedBytes(message, 1))
        return;
    const UBYTE type = message.GetDataBufferUBYTE(0);
    // Byte 1 is the alignment, so a text needs 2 bytes; with exactly 2 the text is empty.
    if (type == LCD_SOUTH_WIDGET_TEXT && !HasFixedBytes(message, 2))
        return;
    if (type == LCD_SOUTH_WIDGET_BUTTON && !HasFixedBytes(message, 4))
        return;
    mDriver.SetSouthWidgetType(eLCDSouthWidgetType(type));
    switch (type) {
    case LCD_SOUTH_WIDGET_TEXT:
        mDriver.SetSouthTextWidgetTextAlign(eTextHAlign(message.GetDataBufferUBYTE(1)));
        mDriver.SetSouthTextWidgetText(LCDTextAt(message, 2).c_str());
        return;
    case LCD_SOUTH_WIDGET_BUTTON:
        mDriver.SetSouthButtonImages(eLCDButtonImages(message.GetDataBufferUBYTE(1)),
                                     eLCDButtonImages(message.GetDataBufferUBYTE(2)));
        mDriver.SetSouthButtonWidgetState(UBYTEToBool(message.GetDataBufferUBYTE(3)));
        mDriver.SetSouthButtonText(LCDTextAt(message, 4).c_str());
        return;
    // Their values come in separate SOUTH_GAIN and SOUTH_PAN messages.
    case LCD_SOUTH_WIDGET_GAIN:
    case LCD_SOUTH_WIDGET_PAN: return;
    default: DEBUG_ERR_TRACE("Unknown South widget type"); return;
    }
}
