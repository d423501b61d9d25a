/*
 * Looks up a strip's colour and its text colour in the theme; one lookup fills both, and each
 * function returns its half.
 */
#include "SystemManager/Core/StripColours.h"

#include "QtGUIComponents/Common/ThemeColours.h"
#include "VNNet/Core/DebugTrace.h"

namespace nStripColours {

QColor ColourForIndex(UBYTE index)
{
    QColor colour;
    QColor text;
    if (!cThemeColours::StripColour(index, colour, text)) {
        DEBUG_ERR_TRACE("Invalid colour index requested");
        // The failed lookup is repeated with index 0, so the caller still gets a usable colour.
        cThemeColours::StripColour(0, colour, text);
    }
    return colour;
}

QColor ContrastColourForIndex(UBYTE index)
{
    QColor colour;
    QColor text;
    if (!cThemeColours::StripColour(index, colour, text)) {
        DEBUG_ERR_TRACE("Invalid colour index requested");
        cThemeColours::StripColour(0, colour, text);
    }
    return text;
}

} // namespace nStripColours
