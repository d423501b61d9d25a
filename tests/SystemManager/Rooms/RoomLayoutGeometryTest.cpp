// The rooms screen's grid algorithms: walls, divider places, label rectangles, the split test and
// centring, on small painted layouts.
#include "SystemManager/Rooms/RoomLayoutGeometry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using G = cRoomLayoutGeometry;
using tSegment = G::sWallSegment;

/// A layout from rows of characters: '.' empty, '0'..'9' and 'a'..'f' rooms 0..15, 'x' the value 20.
QList<int> Paint(const std::vector<std::string>& rows, int top = 0, int left = 0)
{
    QList<int> grid;
    for (int i = 0; i < 256; ++i)
        grid.append(255);
    for (size_t y = 0; y < rows.size(); ++y)
        for (size_t x = 0; x < rows[y].size(); ++x) {
            const char c = rows[y][x];
            const int value = c == '.' ? 255 : c == 'x' ? 20 : c <= '9' ? c - '0' : c - 'a' + 10;
            grid[int(y + size_t(top)) * 16 + int(x) + left] = value;
        }
    return grid;
}

bool Present(const QList<int>& grid, bool (&present)[16])
{
    for (bool& p : present)
        p = false;
    for (int cell : grid)
        if (cell < 16)
            present[cell] = true;
    return true;
}

std::vector<G::sLinkPlace> Links(const QList<int>& grid)
{
    bool present[16];
    Present(grid, present);
    return G::PlaceLinks(G::CalculateBorders(grid), present);
}

// One room over the whole grid: four outer walls of 16 against the empty outside, horizontal first
// (top, bottom), then vertical (left, right); no link.
TEST(RoomLayoutGeometry, AFullGridHasFourOuterWallsAndNoLink)
{
    QList<int> grid;
    for (int i = 0; i < 256; ++i)
        grid.append(4);
    const std::vector<tSegment> walls = G::CalculateBorders(grid);
    EXPECT_EQ(walls, (std::vector<tSegment>{{0, 0, 15, -1, 4, 255, 16},
                                            {0, 16, 15, 15, 4, 255, 16},
                                            {0, 0, -1, 15, 4, 255, 16},
                                            {16, 0, 15, 15, 4, 255, 16}}));
    EXPECT_EQ(walls[0].Extent(), QRectF(0, 0, 16, 0));
    EXPECT_EQ(walls[2].Extent(), QRectF(0, 0, 0, 16));
    EXPECT_TRUE(Links(grid).empty());
}

// The walls of two rooms side by side, sorted by pair, then length, horizontal first, x1, y1; the
// pair's button sits at the middle of its longest shared wall.
TEST(RoomLayoutGeometry, WallsAreSortedAndTheLinkTakesTheLongestSharedWall)
{
    const QList<int> grid = Paint({"001", "001", "111"});
    const std::vector<tSegment> walls = G::CalculateBorders(grid);
    ASSERT_FALSE(walls.empty());
    // Rooms 0 and 1 share a horizontal wall of 2 (under row 1) and a vertical one of 2 (column 2).
    EXPECT_EQ(walls[0], (tSegment{0, 2, 1, 1, 0, 1, 2}));
    EXPECT_EQ(walls[1], (tSegment{2, 0, 1, 1, 0, 1, 2}));
    const std::vector<G::sLinkPlace> links = Links(grid);
    ASSERT_EQ(links.size(), 1u);
    EXPECT_TRUE(links[0].shown);
    EXPECT_FLOAT_EQ(links[0].x, 1.0f);
    EXPECT_FLOAT_EQ(links[0].y, 2.0f);

    // A longer vertical wall wins over a shorter horizontal one.
    const std::vector<G::sLinkPlace> tall = Links(Paint({"01", "01", "01", "11"}));
    ASSERT_EQ(tall.size(), 1u);
    EXPECT_FLOAT_EQ(tall[0].x, 1.0f);
    EXPECT_FLOAT_EQ(tall[0].y, 1.5f);
}

// Rooms that touch nowhere get a link that is not shown; a wall against a cell holding a value
// above 15 places none (there is no such room).
TEST(RoomLayoutGeometry, RoomsApartAndCellsAboveFifteen)
{
    const std::vector<G::sLinkPlace> apart = Links(Paint({"3.9"}));
    ASSERT_EQ(apart.size(), 1u);
    EXPECT_EQ(apart[0].roomLow, 3);
    EXPECT_EQ(apart[0].roomHigh, 9);
    EXPECT_FALSE(apart[0].shown);
    const std::vector<G::sLinkPlace> odd = Links(Paint({"2x"}));
    EXPECT_TRUE(odd.empty());
    for (const tSegment& wall : G::CalculateBorders(Paint({"2x"})))
        EXPECT_TRUE(wall.roomLow == 2 || wall.roomLow == 20) << "the wall is still drawn";
}

// Label rectangles in half cells: the largest contained rectangle, no wider than twice its height;
// the bottom-right cell only gets its top-left half cell, as row and column 31 are never used.
TEST(RoomLayoutGeometry, LabelRectangles)
{
    QList<int> corner = Paint({});
    corner[255] = 6;
    EXPECT_EQ(G::GetLargestContainedRectForRoomDoubleSize(6, QPointF(31, 31), G::DoubleSize(corner)),
              QRect(30, 30, 1, 1));
    EXPECT_EQ(G::GetLargestContainedRectForRoomDoubleSize(7, QPointF(0, 0), G::DoubleSize(corner)), QRect(0, 0, 0, 0));

    // A room of 4 by 1 cells: 8 by 2 half cells, but the width is held to twice the height: 4 by 2;
    // of the equal candidates the one nearest the centre (4, 1) wins: x from 2.
    const QList<int> bar = Paint({"5555"});
    EXPECT_EQ(G::GetLargestContainedRectForRoomDoubleSize(5, QPointF(4, 1), G::DoubleSize(bar)), QRect(2, 0, 4, 2));
    // A 2 by 2 room: 4 by 4 half cells.
    EXPECT_EQ(G::GetLargestContainedRectForRoomDoubleSize(1, QPointF(6, 6), G::DoubleSize(Paint({"11", "11"}, 2, 2))),
              QRect(4, 4, 4, 4));
}

// The split test reports only the first room, in the order of its first cell, that forms more than
// one region; connectivity is through the four sides only.
TEST(RoomLayoutGeometry, SplitRooms)
{
    struct sCase
    {
        std::vector<std::string> rows;
        int split;
    };
    for (const sCase& c : {sCase{{"0011"}, -1}, sCase{{"010", "1.1"}, 0}, sCase{{"1.0.1", "..0.."}, 1},
                           sCase{{"22", "22", "33"}, -1}, sCase{{"4.", ".4"}, 4}, sCase{{".3.", "323", ".3."}, 3}}) {
        const QList<int> grid = Paint(c.rows);
        EXPECT_EQ(G::FirstSplitRoom(grid), c.split) << c.rows[0];
        int index = -1;
        EXPECT_NE(G::FindFirstAssigned(grid, index), 255);
    }
    int index = 0;
    EXPECT_EQ(G::FindFirstAssigned(Paint({}), index), 255);
    EXPECT_EQ(index, -1);
}

// Centring: margins equal or differing by exactly one stay; columns 0..3 move right by 6; rows the
// same way; an empty layout gives 256 empty cells; short lists read as empty.
TEST(RoomLayoutGeometry, Centring)
{
    const QList<int> left = Paint({"0123"});
    const QList<int> centred = G::CentreRoomGrid(left);
    // Columns 0..3: margins 0 and 12, sx = 6 - 0; rows 0..0: margins 0 and 15, sy = 7.
    EXPECT_EQ(centred, Paint({"0123"}, 7, 6));
    EXPECT_EQ(G::CentreRoomGrid(Paint({"11", "11"}, 7, 7)), Paint({"11", "11"}, 7, 7)) << "margins equal";
    EXPECT_EQ(G::CentreRoomGrid(Paint({"1"}, 7, 7)), Paint({"1"}, 7, 7)) << "margins 7 and 8";
    EXPECT_EQ(G::CentreRoomGrid(Paint({"1."}, 7, 8)), Paint({"1."}, 7, 8)) << "margins 8 and 7";
    EXPECT_EQ(G::CentreRoomGrid(Paint({})), Paint({}));
    EXPECT_EQ(G::CentreRoomGrid(QList<int>{1, 2, 3}), Paint({}));
}

} // namespace
