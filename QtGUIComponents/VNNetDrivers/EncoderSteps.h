#pragma once

/// The least share of a large range that one encoder message of `detents` detents moves (0 for
/// fewer than 3, which move by their own count): faster turns move a larger share. The widget
/// controls count the detents above 12 and 26 in a byte (byteCounts), so that a turn of 268 moves
/// as one of 12; the drivers count them whole.
double LeastEncoderFraction(int detents, bool byteCounts = false);
