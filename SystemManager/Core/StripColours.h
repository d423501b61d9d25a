#pragma once

#include "VNNet/Core/VNTypes.h"

#include <QtGui/QColor>

/// The eight colours a channel strip may take, and the text colour on each. Any thread.
namespace nStripColours {

/// The strip colour of index 0 to 7; above 7 reported, and the colour of index 0.
QColor ColourForIndex(UBYTE index);
/// The text colour on that strip: white, black on 7; above 7 reported, and white.
QColor ContrastColourForIndex(UBYTE index);

} // namespace nStripColours
