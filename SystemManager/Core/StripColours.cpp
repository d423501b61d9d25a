#include "SystemManager/Core/StripColours.h"

#include "VNNet/Core/DebugTrace.h"

namespace {

struct sStripColour
{
    int red;
    int green;
    int blue;
};
constexpr sStripColour kStripColours[] = {{50, 50, 50},  {116, 0, 0},   {0, 78, 0},    {110, 110, 0},
                                          {0, 99, 150},  {61, 34, 134}, {22, 114, 114}, {220, 220, 220}};
constexpr int kStripColourCount = int(sizeof kStripColours / sizeof kStripColours[0]);

} // namespace

namespace nStripColours {

QColor ColourForIndex(UBYTE index)
{
    if (index >= kStripColourCount) {
        DEBUG_ERR_TRACE("Invalid colour index requested");
        index = 0;
    }
    const sStripColour& colour = kStripColours[index];
    return QColor(colour.red, colour.green, colour.blue);
}

QColor ContrastColourForIndex(UBYTE index)
{
    if (index >= kStripColourCount) {
        DEBUG_ERR_TRACE("Invalid colour index requested");
        return QColor(Qt::white);
    }
    return index == kStripColourCount - 1 ? QColor(Qt::black) : QColor(Qt::white);
}

} // namespace nStripColours
