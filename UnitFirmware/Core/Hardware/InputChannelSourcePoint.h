#pragma once

/// Tap points along an input channel's chain.
enum eInputChannelSourcePoint
{
    SOURCE_POINT_POST_PREAMP = 0,
    SOURCE_POINT_POST_GATE = 2,
    SOURCE_POINT_POST_INSERT_A_RETURN = 3,
    SOURCE_POINT_POST_PEQ = 4,
    SOURCE_POINT_POST_COMPRESSOR = 5,
    SOURCE_POINT_POST_INSERT_B_RETURN = 6,
    SOURCE_POINT_POST_DELAY = 7
};
