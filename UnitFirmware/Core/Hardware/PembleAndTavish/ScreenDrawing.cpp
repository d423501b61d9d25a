/*
 * Supplies basic software drawing into a screen image, and the switch between this built-in
 * version and an installed one. Callers fetch the current drawing through Get and use its virtual
 * methods. DrawRect and DrawLine are built from FillRect, so they inherit its clipping, and a
 * subclass that overrides FillRect changes them too. Filled circles instead blend pixel by pixel
 * with what is already in the image.
 */
#include "UnitFirmware/Core/Hardware/PembleAndTavish/ScreenDrawing.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>

namespace {

cScreenDrawing gBuiltInDrawing;
std::atomic<cScreenDrawing*> gDrawing{nullptr};

// Mixes each colour channel linearly and makes the result opaque. Coverage must lie in 0 to 1, or
// a channel could spill into its neighbour; at 0.5, a channel going from 0 to 255 becomes 128.
ULONG Blend(ULONG under, ULONG over, double coverage)
{
    auto channel = [&](int shift) {
        const double a = double((under >> shift) & 0xFF);
        const double b = double((over >> shift) & 0xFF);
        return ULONG(std::lround(a + (b - a) * coverage)) << shift;
    };
    return 0xFF000000 | channel(16) | channel(8) | channel(0);
}

} // namespace

cScreenDrawing& cScreenDrawing::Get()
{
    // The acquire pairs with the release in Install, so a thread that sees the new pointer also
    // sees the object fully built.
    cScreenDrawing* drawing = gDrawing.load(std::memory_order_acquire);
    return drawing ? *drawing : gBuiltInDrawing;
}

void cScreenDrawing::Install(cScreenDrawing* drawing)
{
    // Only the pointer is kept; ownership stays with the caller.
    gDrawing.store(drawing, std::memory_order_release);
}

void cScreenDrawing::Fill(cScreenImage& image, ULONG colour)
{
    std::fill(image.Bits(), image.Bits() + cScreenImage::kWidth * cScreenImage::kHeight, colour);
}

void cScreenDrawing::FillRect(cScreenImage& image, QRect rect, ULONG colour)
{
    // Clipping first keeps the loops short for large rectangles. With no overlap the result is an
    // empty QRect, whose right and bottom lie before its left and top, so nothing is drawn.
    rect = rect.intersected(QRect(0, 0, cScreenImage::kWidth, cScreenImage::kHeight));
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            image.SetPixel(x, y, colour);
}

void cScreenDrawing::DrawRect(cScreenImage& image, QRect rect, ULONG colour, int penWidth)
{
    const int pen = std::max(1, penWidth);
    FillRect(image, QRect(rect.left(), rect.top(), rect.width(), pen), colour);
    // QRect's bottom is the last row inside, hence the + 1: with top 0, height 10 and pen 2, rows
    // 8 and 9 are filled.
    FillRect(image, QRect(rect.left(), rect.bottom() - pen + 1, rect.width(), pen), colour);
    FillRect(image, QRect(rect.left(), rect.top(), pen, rect.height()), colour);
    FillRect(image, QRect(rect.right() - pen + 1, rect.top(), pen, rect.height()), colour);
}

void cScreenDrawing::DrawLine(cScreenImage& image, QPoint from, QPoint to, ULONG colour, int penWidth)
{
    // Bresenham, each point a square of the pen's width.
    const int pen = std::max(1, penWidth);
    int x = from.x(), y = from.y();
    const int dx = std::abs(to.x() - x), dy = -std::abs(to.y() - y);
    const int sx = x < to.x() ? 1 : -1, sy = y < to.y() ? 1 : -1;
    int error = dx + dy;
    for (;;) {
        // An odd pen is centred on the point; an even one reaches one pixel further right and
        // down. Drawing before the end test gives a line of zero length one square.
        FillRect(image, QRect(x - (pen - 1) / 2, y - (pen - 1) / 2, pen, pen), colour);
        if (x == to.x() && y == to.y())
            break;
        // Both tests use this one value, taken before either changes the error, so a single pass
        // can step in x and y together for a diagonal move.
        const int twice = 2 * error;
        if (twice >= dy) {
            error += dy;
            x += sx;
        }
        if (twice <= dx) {
            error += dx;
            y += sy;
        }
    }
}

void cScreenDrawing::DrawFilledCircle(cScreenImage& image, QRect rect, ULONG fill, ULONG outline)
{
    // Coverage from 4 x 4 samples per pixel: inside the inner radius the fill, in the one-pixel
    // ring the outline, outside the picture as it was.
    const double cx = rect.x() + rect.width() / 2.0, cy = rect.y() + rect.height() / 2.0;
    // The smaller side sets the radius, so an oblong rect gets a centred circle: 20 by 10 gives an
    // outer radius of 5 and an inner one of 4.
    const double outer = std::min(rect.width(), rect.height()) / 2.0, inner = outer - 1.0;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x) {
            int inFill = 0, inRing = 0;
            for (int sy = 0; sy < 4; ++sy)
                for (int sx = 0; sx < 4; ++sx) {
                    const double px = x + (sx + 0.5) / 4 - cx, py = y + (sy + 0.5) / 4 - cy;
                    const double distance = std::sqrt(px * px + py * py);
                    if (distance <= inner)
                        ++inFill;
                    else if (distance <= outer)
                        ++inRing;
                }
            // Pixel has no bounds check of its own, so positions off the screen must be skipped
            // before the blend reads them.
            if (inFill + inRing == 0 || x < 0 || y < 0 || x >= cScreenImage::kWidth || y >= cScreenImage::kHeight)
                continue;
            ULONG colour = Blend(image.Pixel(x, y), outline, (inFill + inRing) / 16.0);
            // The sums cancel, leaving a fill weight of inFill / 16. With 8 samples in the fill
            // and 8 in the ring, the outline first covers the pixel fully and the fill then takes
            // half of it.
            if (inFill)
                colour = Blend(colour, fill, inFill / double(inFill + inRing) * (inFill + inRing) / 16.0);
            image.SetPixel(x, y, colour);
        }
}

void cScreenDrawing::DrawText(cScreenImage&, QRect, const QString&, const sFont&, ULONG) { }

std::unique_ptr<cScreenAnimation> cScreenDrawing::MakeAnimation(const QString&)
{
    // Callers must be ready for a null animation.
    return nullptr;
}
