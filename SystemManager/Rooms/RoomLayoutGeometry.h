#pragma once

#include <QtCore/QList>
#include <QtCore/QPointF>
#include <QtCore/QRect>
#include <QtCore/QRectF>

#include <vector>

/// The pure grid algorithms behind the rooms screen: wall segments, where a divider button sits,
/// label rectangles, the split-room test and centring. They work on copies of a 16 by 16 layout
/// (cell (x, y) at 16y + x, a room 0..15 or 255 for empty; outside the grid every cell is 255)
/// and touch nothing else. Any thread.
class cRoomLayoutGeometry
{
public:
    static constexpr int kWidth = 16;
    static constexpr int kCells = kWidth * kWidth;
    static constexpr int kEmpty = 255;
    static constexpr int kRooms = 16;
    static constexpr int kDoubleWidth = 32;

    /// A wall between two cells' rooms (lower, higher), inclusive corners as Qt's QRect keeps them:
    /// horizontal (x, y) length n is (x, y, x + n - 1, y - 1), vertical (x, y, x - 1, y + n - 1).
    struct sWallSegment
    {
        int x1 = 0;
        int y1 = 0;
        int x2 = 0;
        int y2 = 0;
        int roomLow = kEmpty;
        int roomHigh = kEmpty;
        int length = 0;

        bool IsHorizontal() const { return y2 + 1 == y1; }
        QRectF Extent() const { return QRectF(x1, y1, x2 - x1 + 1, y2 - y1 + 1); }
        bool operator==(const sWallSegment& other) const
        {
            return x1 == other.x1 && y1 == other.y1 && x2 == other.x2 && y2 == other.y2 && roomLow == other.roomLow &&
                   roomHigh == other.roomHigh && length == other.length;
        }
    };

    /// A divider button: the pair, its place in cells and whether a shared wall shows it.
    struct sLinkPlace
    {
        int roomLow = 0;
        int roomHigh = 0;
        float x = 0;
        float y = 0;
        bool shown = false;
    };

    /// The layout cell, 255 outside the grid or for a list shorter than 256.
    static int Cell(const QList<int>& grid, int x, int y);
    static int GetAboveBelowMatchLength(const QList<int>& grid, int roomAbove, int roomBelow, int x, int y);
    static int GetLeftRightMatchLength(const QList<int>& grid, int roomLeft, int roomRight, int x, int y);
    /// Every wall, horizontal then vertical, sorted by lower room, higher room, length (longest
    /// first), horizontal first, x1, y1.
    static std::vector<sWallSegment> CalculateBorders(const QList<int>& grid);
    /// One link per pair of present rooms (a < b, in that order), each placed on the centre of its
    /// longest shared wall when there is one. A wall against a cell above 15 places nothing.
    static std::vector<sLinkPlace> PlaceLinks(const std::vector<sWallSegment>& segments, const bool (&present)[kRooms]);
    /// The 32 by 32 grid of half cells.
    static std::vector<int> DoubleSize(const QList<int>& grid);
    /// The label rectangle in half cells around centre (twice the room's bounding centre);
    /// (0, 0, 0, 0) when no cell holds the room. Row and column 31 are never used.
    static QRect GetLargestContainedRectForRoomDoubleSize(int room, QPointF centre, const std::vector<int>& doubleGrid);
    /// The first cell that is not empty: its value and index, or 255 and -1.
    static int FindFirstAssigned(const QList<int>& grid, int& index);
    /// Empties the 4-connected region of the room at index.
    static void FillUnassignFrom(int index, QList<int>& grid);
    /// The first room (in the order of its first cell) whose cells form more than one region, or
    /// -1 when every room is one region.
    static int FirstSplitRoom(QList<int> grid);
    /// The layout moved to the middle of the grid; 256 empty cells when nothing is used.
    static QList<int> CentreRoomGrid(const QList<int>& grid);
};
