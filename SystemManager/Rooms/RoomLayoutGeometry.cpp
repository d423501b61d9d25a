/*
 * Derives walls, link positions, label rectangles and connectivity from a square grid of room
 * numbers stored row by row. CalculateBorders yields sorted wall segments, and PlaceLinks depends
 * on that order to put each pair's link on its longest common wall. DoubleSize prepares the finer
 * grid that the rectangle search reads. FirstSplitRoom combines the search for an assigned cell
 * with the flood fill to find a room in several pieces. Most methods read through Cell, which
 * makes everything outside the grid empty.
 */
#include "SystemManager/Rooms/RoomLayoutGeometry.h"

#include <algorithm>
#include <tuple>

int cRoomLayoutGeometry::Cell(const QList<int>& grid, int x, int y)
{
    // Reading outside as empty lets the outer walls come out as ordinary borders between a room
    // and kEmpty. A list that is too short reads as wholly empty.
    if (x < 0 || y < 0 || x >= kWidth || y >= kWidth || grid.size() < kCells)
        return kEmpty;
    return grid.at(y * kWidth + x);
}

// Counts how many columns from x on have the same pair of rooms across the top edge of row y,
// stopping at the first difference or the grid's end.
int cRoomLayoutGeometry::GetAboveBelowMatchLength(const QList<int>& grid, int roomAbove, int roomBelow, int x, int y)
{
    int n = 0;
    for (int column = x; column < kWidth; ++column, ++n)
        if (Cell(grid, column, y - 1) != roomAbove || Cell(grid, column, y) != roomBelow)
            break;
    return n;
}

int cRoomLayoutGeometry::GetLeftRightMatchLength(const QList<int>& grid, int roomLeft, int roomRight, int x, int y)
{
    int n = 0;
    for (int row = y; row < kWidth; ++row, ++n)
        if (Cell(grid, x - 1, row) != roomLeft || Cell(grid, x, row) != roomRight)
            break;
    return n;
}

std::vector<cRoomLayoutGeometry::sWallSegment> cRoomLayoutGeometry::CalculateBorders(const QList<int>& grid)
{
    std::vector<sWallSegment> segments;
    // Runs one past the last row, so the bottom edge of the grid is included.
    for (int y = 0; y <= kWidth; ++y)
        for (int x = 0; x < kWidth;) {
            const int above = Cell(grid, x, y - 1), below = Cell(grid, x, y);
            if (above == below) {
                ++x;
                continue;
            }
            // The pair differs and matches at x itself, so n is at least 1 and the loop moves on.
            const int n = GetAboveBelowMatchLength(grid, above, below, x, y);
            // Ends are inclusive, so an end row of y - 1 makes the wall n cells long and zero
            // thick: three cells from column 4 above row 2 give 4, 2, 6, 1.
            segments.push_back({x, y, x + n - 1, y - 1, std::min(above, below), std::max(above, below), n});
            x += n;
        }
    for (int x = 0; x <= kWidth; ++x)
        for (int y = 0; y < kWidth;) {
            const int left = Cell(grid, x - 1, y), right = Cell(grid, x, y);
            if (left == right) {
                ++y;
                continue;
            }
            const int n = GetLeftRightMatchLength(grid, left, right, x, y);
            segments.push_back({x, y, x - 1, y + n - 1, std::min(left, right), std::max(left, right), n});
            y += n;
        }
    // Groups the walls by pair, longest first through the negated length. Orientation and position
    // break ties, so the same grid gives the same order although std::sort is not stable.
    std::sort(segments.begin(), segments.end(), [](const sWallSegment& a, const sWallSegment& b) {
        return std::make_tuple(a.roomLow, a.roomHigh, -a.length, a.IsHorizontal() ? 0 : 1, a.x1, a.y1) <
               std::make_tuple(b.roomLow, b.roomHigh, -b.length, b.IsHorizontal() ? 0 : 1, b.x1, b.y1);
    });
    return segments;
}

// Each pair of present rooms gets an entry, so three rooms give three links; a pair without a
// common wall stays hidden at 0, 0. The segments must be in the order CalculateBorders returns.
std::vector<cRoomLayoutGeometry::sLinkPlace> cRoomLayoutGeometry::PlaceLinks(const std::vector<sWallSegment>& segments,
                                                                             const bool (&present)[kRooms])
{
    std::vector<sLinkPlace> links;
    for (int a = 0; a < kRooms; ++a)
        for (int b = a + 1; b < kRooms; ++b)
            if (present[a] && present[b])
                links.push_back({a, b, 0, 0, false});
    for (size_t i = 0; i < segments.size(); ++i) {
        const sWallSegment& segment = segments[i];
        // Only walls between two real rooms have a divider; a cell above 15 names no room.
        if (segment.roomLow >= kRooms || segment.roomHigh >= kRooms)
            continue;
        if (i > 0 && segments[i - 1].roomLow == segment.roomLow && segments[i - 1].roomHigh == segment.roomHigh)
            continue; // the pair's longest wall came first
        for (sLinkPlace& link : links)
            if (link.roomLow == segment.roomLow && link.roomHigh == segment.roomHigh) {
                // The link sits at the middle of the wall.
                const QRectF extent = segment.Extent();
                link.x = float(extent.x() + extent.width() / 2);
                link.y = float(extent.y() + extent.height() / 2);
                link.shown = true;
            }
    }
    return links;
}

// Cell (3, 1) fills columns 6 and 7 of rows 2 and 3, so a rectangle can start or end in the middle
// of a cell.
std::vector<int> cRoomLayoutGeometry::DoubleSize(const QList<int>& grid)
{
    std::vector<int> doubled(kDoubleWidth * kDoubleWidth, kEmpty);
    for (int Y = 0; Y < kDoubleWidth; ++Y)
        for (int X = 0; X < kDoubleWidth; ++X)
            doubled[size_t(Y * kDoubleWidth + X)] = Cell(grid, X / 2, Y / 2);
    return doubled;
}

// Tries each top left corner for rectangles that lie wholly in the room and are between one and
// two times as wide as high. The centre is in doubled coordinates. A room without cells gives an
// empty rectangle.
QRect cRoomLayoutGeometry::GetLargestContainedRectForRoomDoubleSize(int room, QPointF centre,
                                                                    const std::vector<int>& doubleGrid)
{
    constexpr int W = kDoubleWidth;
    if (doubleGrid.size() < size_t(W * W))
        return QRect(0, 0, 0, 0);
    // Prefix sums of the room's cells, so that each rectangle is tested at once.
    int sum[W + 1][W + 1] = {};
    for (int Y = 0; Y < W; ++Y)
        for (int X = 0; X < W; ++X)
            sum[Y + 1][X + 1] = sum[Y][X + 1] + sum[Y + 1][X] - sum[Y][X] + (doubleGrid[size_t(Y * W + X)] == room);
    const auto full = [&](int X, int Y, int w, int h) {
        // Four look-ups count the room's cells inside; the rectangle is full when that count
        // equals its area.
        return sum[Y + h][X + w] - sum[Y][X + w] - sum[Y + h][X] + sum[Y][X] == w * h;
    };
    QRect best(0, 0, 0, 0);
    int bestArea = 0;
    float bestDistance = 0;
    for (int X = 0; X < W; ++X)
        for (int Y = 0; Y < W; ++Y) {
            int cw = 0, ch = 0;
            for (int h = 1; Y + h <= W - 1; ++h) {
                bool any = false;
                for (int w = h; w <= 2 * h && X + w <= W - 1; ++w)
                    if (full(X, Y, w, h)) {
                        // Later fits overwrite earlier ones, so a corner ends with its greatest
                        // height and the greatest width at that height.
                        cw = w;
                        ch = h;
                        any = true;
                    }
                // No width fits at this height: none fits at a greater one either.
                if (!any)
                    break;
            }
            if (ch == 0)
                continue;
            const double dx = X + cw / 2.0 - centre.x(), dy = Y + ch / 2.0 - centre.y();
            const float distance = float(dx * dx + dy * dy);
            const int area = cw * ch;
            // Distance to the centre only decides between equal areas; if that is equal too, the
            // first found stays, with the smaller X and then the smaller Y.
            if (area > bestArea || (area == bestArea && distance < bestDistance)) {
                best = QRect(X, Y, cw, ch);
                bestArea = area;
                bestDistance = distance;
            }
        }
    return best;
}

int cRoomLayoutGeometry::FindFirstAssigned(const QList<int>& grid, int& index)
{
    for (int i = 0; i < grid.size() && i < kCells; ++i)
        if (grid.at(i) != kEmpty) {
            index = i;
            return grid.at(i);
        }
    index = -1;
    return kEmpty;
}

void cRoomLayoutGeometry::FillUnassignFrom(int index, QList<int>& grid)
{
    // An empty start is refused: cells outside the grid also read as empty, so the fill would
    // match them and run out of bounds.
    if (index < 0 || index >= kCells || grid.size() < kCells || grid.at(index) == kEmpty)
        return;
    const int room = grid.at(index);
    std::vector<int> pending{index};
    // Cells are cleared when they are queued, not when they are taken out, so none is queued
    // twice.
    grid[index] = kEmpty;
    while (!pending.empty()) {
        const int i = pending.back();
        pending.pop_back();
        const int x = i % kWidth, y = i / kWidth;
        const int neighbours[4][2] = {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}};
        // Only cells sharing an edge connect; rooms touching at a corner count as separate. Going
        // through Cell keeps column 0 from reaching the end of the previous row.
        for (const auto& n : neighbours)
            if (Cell(grid, n[0], n[1]) == room) {
                const int j = n[1] * kWidth + n[0];
                grid[j] = kEmpty;
                pending.push_back(j);
            }
    }
}

// Erases the first piece of each room in turn; if the number still occurs, the room has another
// piece. The grid is passed by value, so the caller's copy survives. Returns -1 when each room is
// in one piece.
int cRoomLayoutGeometry::FirstSplitRoom(QList<int> grid)
{
    for (;;) {
        int index = -1;
        const int room = FindFirstAssigned(grid, index);
        if (room == kEmpty)
            return -1;
        FillUnassignFrom(index, grid);
        if (grid.mid(0, kCells).contains(room))
            return room;
    }
}

// Moves the box around all assigned cells to the middle and keeps the layout within it. The result
// has kCells entries, all empty if nothing is assigned.
QList<int> cRoomLayoutGeometry::CentreRoomGrid(const QList<int>& grid)
{
    int minX = kWidth, maxX = -1, minY = kWidth, maxY = -1;
    for (int y = 0; y < kWidth; ++y)
        for (int x = 0; x < kWidth; ++x)
            if (Cell(grid, x, y) != kEmpty) {
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
                minY = std::min(minY, y);
                maxY = std::max(maxY, y);
            }
    QList<int> centred;
    for (int i = 0; i < kCells; ++i)
        centred.append(kEmpty);
    if (maxX < 0)
        return centred;
    const auto shift = [](int low, int high) {
        const int before = low, after = kWidth - 1 - high;
        // Margins differing by one are as even as they can be. Without this, margins of 3 and 2
        // would become 2 and 3, moving a layout that is already centred.
        if (before - after == 1 || after - before == 1)
            return 0;
        // Margins of 1 and 5 give 6 / 2 - 1 = 2, which makes them 3 and 3.
        return (before + after) / 2 - low;
    };
    const int sx = shift(minX, maxX), sy = shift(minY, maxY);
    for (int y = minY; y <= maxY; ++y)
        for (int x = minX; x <= maxX; ++x)
            centred[(y + sy) * kWidth + x + sx] = Cell(grid, x, y);
    return centred;
}
