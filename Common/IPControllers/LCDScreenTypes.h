#pragma once

#include "VNNet/Core/VNTypes.h"

// The parts of a remote controller's LCD as its messages number them. Each travels as one byte,
// so a value outside the named ones can arrive and is passed on as it came.

/// The backlight (border) and mix-send colours.
enum eIPCtlrLCDBacklightColours : UBYTE
{
    IPCTLR_LCD_BACKLIGHT_OFF = 0,
    IPCTLR_LCD_BACKLIGHT_RED = 1,
    IPCTLR_LCD_BACKLIGHT_GREEN = 2,
    IPCTLR_LCD_BACKLIGHT_YELLOW = 3,
    IPCTLR_LCD_BACKLIGHT_BLUE = 4,
    IPCTLR_LCD_BACKLIGHT_MAGENTA = 5,
    IPCTLR_LCD_BACKLIGHT_CYAN = 6,
    IPCTLR_LCD_BACKLIGHT_WHITE = 7,
};

/// The colour of a button's image.
enum eLCDButtonImages : UBYTE
{
    LCD_BUTTON_IMAGE_GREY = 0,
    LCD_BUTTON_IMAGE_RED = 1,
    LCD_BUTTON_IMAGE_GREEN = 2,
    LCD_BUTTON_IMAGE_YELLOW = 3,
    LCD_BUTTON_IMAGE_BLUE = 4,
};

enum eLCDNorthWidgetType : UBYTE
{
    LCD_NORTH_WIDGET_TEXT = 0,
    LCD_NORTH_WIDGET_BUTTON = 1,
};

enum eLCDEastWidgetType : UBYTE
{
    LCD_EAST_WIDGET_NONE = 0,
    LCD_EAST_WIDGET_METER = 1,
    LCD_EAST_WIDGET_FADER = 2,
    LCD_EAST_WIDGET_FADER_AND_METER = 3,
};

enum eLCDSouthWidgetType : UBYTE
{
    LCD_SOUTH_WIDGET_TEXT = 0,
    LCD_SOUTH_WIDGET_BUTTON = 1,
    LCD_SOUTH_WIDGET_GAIN = 2,
    LCD_SOUTH_WIDGET_PAN = 3,
};

enum eTextHAlign : UBYTE
{
    TEXT_HALIGN_CENTRE = 0,
    TEXT_HALIGN_LEFT = 1,
    TEXT_HALIGN_RIGHT = 2,
};

/// The LCD's messages: the parameters of its screen object and of the unit's model of it.
namespace nLCDScreenMethods {
enum : UWORD
{
    BORDER_COLOUR = 4096,
    MIX_SEND_COLOUR = 4097,
    NORTH_WIDGET = 4098,
    NORTH_STATE = 4099,
    MID_AREA_TEXT_1 = 4100,
    MID_AREA_TEXT_2 = 4101,
    EAST_TYPE = 4102,
    EAST_FADER = 4103,
    EAST_METER = 4104,
    SOUTH_WIDGET = 4105,
    SOUTH_STATE = 4106,
    SOUTH_GAIN = 4107,
    SOUTH_PAN = 4108,
};
constexpr UWORD kNumberOfParameters = 13;
} // namespace nLCDScreenMethods
