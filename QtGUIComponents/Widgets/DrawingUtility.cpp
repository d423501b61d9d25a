/*
 * Supplies repaint requests, rectangle and path geometry, and colour and image changes to drawing
 * code. Update holds the shared state: on a widget's own thread it repaints directly, while calls
 * from other threads collect widgets in a locked map and post one event to a relay object on the
 * GUI thread, which empties the map and repaints them. The application object must exist before
 * the first such call, because the relay takes its thread from it. The drawing operations work on
 * their arguments alone.
 */
#include "QtGUIComponents/Widgets/DrawingUtility.h"

#include "QtGUIComponents/Widgets/ScreenScaling.h"
#include "VNNet/Core/DebugTrace.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEvent>
#include <QtCore/QPointer>
#include <QtCore/QRect>
#include <QtCore/QThread>
#include <QtGui/QColor>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QPixmap>
#include <QtGui/QTransform>
#include <QtSvg/QSvgRenderer>
#include <QtWidgets/QWidget>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <unordered_map>

cDrawingUtility* gDrawingUtility = nullptr;
std::atomic<bool> cDrawingUtility::mAllowUpdates{true};

namespace {

// Qt 5.15 ignores this hint and marks its name deprecated; the flag is still set by value so
// that painters report the same hints as always.
constexpr QPainter::RenderHint kHighQualityAntialiasing = static_cast<QPainter::RenderHint>(0x08);

// Reads state that belongs to the widget's thread, so callers must already be on it.
bool IsDrawable(const QWidget* w)
{
    return w->testAttribute(Qt::WA_WState_Visible) && !w->testAttribute(Qt::WA_WState_Hidden) && w->width() >= 1 &&
           w->height() >= 1;
}

/// Widgets asked to repaint from threads other than their own since the GUI thread last ran the
/// request, and whether that request is queued.
struct sPendingRepaints
{
    std::mutex mutex;
    // The raw pointer serves only as a lookup key and is not dereferenced; the QPointer beside it
    // turns null when the widget is deleted.
    std::unordered_map<const QWidget*, QPointer<QWidget>> widgets;
    bool requested = false;
};

sPendingRepaints& PendingRepaints()
{
    // Never destroyed: a widget may be asked for during the program's exit.
    static auto* const pending = new sPendingRepaints;
    return *pending;
}

// A registered type lies in Qt's user range, which is what makes QObject deliver it to
// customEvent.
const QEvent::Type kRepaintEvent = QEvent::Type(QEvent::registerEventType());

/// On the GUI thread: repaints every widget asked for. Its event is a plain one, and the widgets
/// are taken under the lock that put them there, so no data of another thread's crosses Qt's
/// own (uninstrumented) queue.
class cRepaintRelay : public QObject
{
protected:
    void customEvent(QEvent*) override
    {
        sPendingRepaints& pending = PendingRepaints();
        std::unordered_map<const QWidget*, QPointer<QWidget>> widgets;
        {
            std::lock_guard<std::mutex> lock(pending.mutex);
            // The swap keeps the lock short and lets the repaints run outside it. Clearing the
            // flag under the same lock means a later sender posts a fresh event, while an earlier
            // one already has its widget in the map taken here.
            widgets.swap(pending.widgets);
            pending.requested = false;
        }
        for (const auto& asked : widgets) {
            QWidget* w = asked.second.data();
            if (w && IsDrawable(w))
                w->update();
        }
    }
};

QObject* RepaintRelay()
{
    // Made by the first thread that asks, then handed to the GUI thread for good.
    static QObject* const relay = [] {
        auto* made = new cRepaintRelay;
        // An object can only be moved away by the thread it lives in, so the move happens right
        // here in the creating thread. The static's initialisation runs once even if several
        // threads ask together.
        made->moveToThread(QCoreApplication::instance()->thread());
        return made;
    }();
    return relay;
}

int ClampedSum(int a, int b, int low, int high)
{
    // Added in 64 bits so that two large ints cannot overflow before the clamp: 250 + 20 within
    // 0..255 gives 255.
    const long long sum = static_cast<long long>(a) + b;
    return static_cast<int>(std::clamp<long long>(sum, low, high));
}

} // namespace

cDrawingUtility::cDrawingUtility() = default;
cDrawingUtility::~cDrawingUtility() = default;

cDrawingUtility* cDrawingUtility::Instance()
{
    if (!gDrawingUtility)
        DEBUG_ERR_TRACE("gDrawingUtility is NULL");
    return gDrawingUtility;
}

cDrawingUtility* cDrawingUtility::CreateInstance()
{
    if (!gDrawingUtility)
        gDrawingUtility = new cDrawingUtility();
    return gDrawingUtility;
}

void cDrawingUtility::Update(QWidget* w)
{
    if (!w || !mAllowUpdates.load())
        return;
    if (w->thread() == QThread::currentThread()) {
        if (IsDrawable(w))
            w->update();
        return;
    }
    // One request in the queue for all widgets asked since the last ran, however often: a
    // sender faster than the GUI thread would otherwise grow its event queue without bound.
    // A widget's visibility and geometry belong to its own thread, so nothing of it is read
    // here; a widget deleted before the request runs is left alone.
    sPendingRepaints& pending = PendingRepaints();
    {
        std::lock_guard<std::mutex> lock(pending.mutex);
        // Looking up a new widget creates an empty entry. An entry that is not null means the
        // widget already waits for a request that has been claimed, so nothing more is needed.
        QPointer<QWidget>& entry = pending.widgets[w];
        // A widget at the address of one deleted since it was asked for is another widget.
        if (!entry.isNull())
            return;
        entry = w;
        if (pending.requested)
            return;
        pending.requested = true;
    }
    // Posted outside the lock; the event queue takes ownership of the event.
    QCoreApplication::postEvent(RepaintRelay(), new QEvent(kRepaintEvent));
}

void cDrawingUtility::SetHighQuality(QPainter& painter)
{
    // Adds these hints to the ones already set and clears none.
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform | kHighQualityAntialiasing);
}

void cDrawingUtility::ShrinkRect(QRect& r, int d)
{
    r.adjust(d, d, -d, -d);
}

QRect cDrawingUtility::ShrunkRect(const QRect& r, int d)
{
    QRect shrunk = r;
    ShrinkRect(shrunk, d);
    return shrunk;
}

void cDrawingUtility::ShrinkRectF(QRectF& r, double d)
{
    r.adjust(d, d, -d, -d);
}

QRectF cDrawingUtility::ShrunkRectF(const QRectF& r, double d)
{
    QRectF shrunk = r;
    ShrinkRectF(shrunk, d);
    return shrunk;
}

void cDrawingUtility::CentreRectInRect(QRectF& r, const QRectF& outer)
{
    r.moveTo(outer.x() + (outer.width() - r.width()) * 0.5, outer.y() + (outer.height() - r.height()) * 0.5);
}

void cDrawingUtility::CentreRectInRect(QRect& r, const QRect& outer)
{
    // A width of 5 inside 10 is offset by 2, not 2.5. An r larger than outer gets a negative
    // offset and overhangs both sides.
    r.moveTo(outer.x() + (outer.width() - r.width()) / 2, outer.y() + (outer.height() - r.height()) / 2);
}

void cDrawingUtility::DrawClockwiseQuarterEllipse(QPainterPath& path, eEllipseSector sector, int radius)
{
    const double x = path.currentPosition().x();
    const double y = path.currentPosition().y();
    const double r = radius;
    // Qt measures angles anticlockwise from three o'clock, so a negative sweep runs clockwise.
    // Each case places the circle's square so that its start angle falls on the current position,
    // which avoids a joining line. For the top left with radius 10 from (0, 10), the square starts
    // at (0, 0) and the arc runs from 180 degrees to (10, 0).
    const QSizeF square(2 * r, 2 * r);
    switch (sector) {
    case eTopLeft: path.arcTo(QRectF(QPointF(x, y - r), square), 180.0, -90.0); return;
    case eTopRight: path.arcTo(QRectF(QPointF(x - r, y), square), 90.0, -90.0); return;
    case eBottomRight: path.arcTo(QRectF(QPointF(x - 2 * r, y - r), square), 0.0, -90.0); return;
    case eBottomLeft: path.arcTo(QRectF(QPointF(x - r, y - 2 * r), square), 270.0, -90.0); return;
    }
    DEBUG_ERR_TRACE("Unhandled enum value");
}

void cDrawingUtility::DrawAntiClockwiseQuarterEllipse(QPainterPath& path, eEllipseSector sector, int radius)
{
    const double x = path.currentPosition().x();
    const double y = path.currentPosition().y();
    const double r = radius;
    // The same quarters run backwards: the top left with radius 10 starts at (10, 0), at 90
    // degrees, and ends at (0, 10).
    const QSizeF square(2 * r, 2 * r);
    switch (sector) {
    case eTopLeft: path.arcTo(QRectF(QPointF(x - r, y), square), 90.0, 90.0); return;
    case eTopRight: path.arcTo(QRectF(QPointF(x - 2 * r, y - r), square), 0.0, 90.0); return;
    case eBottomRight: path.arcTo(QRectF(QPointF(x - r, y - 2 * r), square), 270.0, 90.0); return;
    case eBottomLeft: path.arcTo(QRectF(QPointF(x, y - r), square), 180.0, 90.0); return;
    }
    DEBUG_ERR_TRACE("Unhandled enum value");
}

void cDrawingUtility::DrawMajorMinorRoundedRect(QPainterPath& path, QRectF rect, double major, double minor,
                                                bool minorTopLeft, bool minorTopRight, bool minorBottomRight,
                                                bool minorBottomLeft)
{
    DrawMajorMinorRoundedRect(path, rect, major, minor, true, true, true, true, minorTopLeft, minorTopRight,
                              minorBottomRight, minorBottomLeft);
}

void cDrawingUtility::DrawMajorMinorRoundedRect(QPainterPath& path, QRectF rect, double major, double minor,
                                                bool roundTopLeft, bool roundTopRight, bool roundBottomRight,
                                                bool roundBottomLeft, bool minorTopLeft, bool minorTopRight,
                                                bool minorBottomRight, bool minorBottomLeft)
{
    // A corner that is not rounded gets radius 0 whatever its minor flag says; the edge lines then
    // meet at the corner itself.
    auto radius = [&](bool round, bool useMinor) { return round ? (useMinor ? minor : major) : 0.0; };
    const double tl = radius(roundTopLeft, minorTopLeft);
    const double tr = radius(roundTopRight, minorTopRight);
    const double br = radius(roundBottomRight, minorBottomRight);
    const double bl = radius(roundBottomLeft, minorBottomLeft);
    const double x = rect.x();
    const double y = rect.y();
    const double w = rect.width();
    const double h = rect.height();

    // Each line stops one radius short of its corner, where the arc takes over. For a 100 by 40
    // rectangle at the origin with top left 10 and top right 4, the path starts at (10, 0), runs
    // to (96, 0) and curves to (100, 4). Radii are not limited here, so the two on a side must fit
    // within it.
    path.moveTo(x + tl, y);
    path.lineTo(x + w - tr, y);
    path.arcTo(QRectF(x + w - 2 * tr, y, 2 * tr, 2 * tr), 90.0, -90.0);
    path.lineTo(x + w, y + h - br);
    path.arcTo(QRectF(x + w - 2 * br, y + h - 2 * br, 2 * br, 2 * br), 0.0, -90.0);
    path.lineTo(x + bl, y + h);
    path.arcTo(QRectF(x, y + h - 2 * bl, 2 * bl, 2 * bl), 270.0, -90.0);
    path.lineTo(x, y + tl);
    path.arcTo(QRectF(x, y, 2 * tl, 2 * tl), 180.0, -90.0);
    path.closeSubpath();
}

void cDrawingUtility::DrawEyeBrowOutline(QPainterPath& path, QSize size, double angle, double top)
{
    const double scaling = cScreenScaling::GetScalingFactor();
    const double margin = 8.0 * scaling;
    const int half = size.width() / 2;
    const double reach = half - margin;
    // Half the chord equals the radius times the sine of half the angle. With width 216, scaling 1
    // and an angle of 60 degrees in radians, reach is 100 and the radius 200.
    const double radius = reach / std::sin(angle / 2.0);
    if (!std::isfinite(radius)) {
        // A zero angle has no circle through both ends.
        DEBUG_ERR_TRACE("No eyebrow arc of angle %f across width %d", angle, size.width());
        return;
    }
    const QRectF square(half - radius, 4.0 * scaling + top, 2.0 * radius, 2.0 * radius);
    const double degrees = angle * 360.0 / (2.0 * PI);
    // Moving to the arc's start first keeps it from being joined to earlier path content. An angle
    // of 60 degrees starts at 120 and sweeps clockwise to 60, left to right over the top.
    path.arcMoveTo(square, 90.0 + degrees / 2.0);
    path.arcTo(square, 90.0 + degrees / 2.0, -degrees);
}

void cDrawingUtility::ApplyAlpha(QImage& image, UBYTE alpha)
{
    if (image.isNull())
        return;
    if (image.depth() != 32) {
        DEBUG_ERR_TRACE("ApplyAlpha needs a 32-bit image, not %d bits", image.depth());
        return;
    }
    const QRgb newAlpha = static_cast<QRgb>(alpha) << 24;
    for (int y = 0; y < image.height(); ++y) {
        // Non-const scanLine detaches shared pixel data, so other copies of the image keep their
        // alpha.
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // Fully transparent pixels are skipped so that empty areas stay empty. With alpha 128,
            // 0xFF336699 becomes 0x80336699. Applying alpha 0 is final: later calls skip those
            // pixels.
            if ((line[x] & 0xFF000000u) != 0)
                line[x] = (line[x] & 0x00FFFFFFu) | newAlpha;
        }
    }
}

QColor cDrawingUtility::TransformColour(const QColor& c, int hue, int saturation, int value, int alpha)
{
    // The remainder can be negative, so 360 is added back: 350 + 20 gives 10, and 10 - 30 gives
    // 340. A colour without hue reports -1, which also wraps to a valid hue.
    const long long shifted = (static_cast<long long>(c.hsvHue()) + hue) % 360;
    const int h = static_cast<int>(shifted < 0 ? shifted + 360 : shifted);
    return QColor::fromHsv(h, ClampedSum(c.hsvSaturation(), saturation, 0, 255), ClampedSum(c.value(), value, 0, 255),
                           ClampedSum(c.alpha(), alpha, 0, 255));
}

void cDrawingUtility::RotateByDegrees(QPixmap& pixmap, double degrees)
{
    // The result grows to hold the turned corners: a 100 by 100 pixmap turned by 45 degrees
    // becomes about 141 on each side.
    pixmap = pixmap.transformed(QTransform().rotate(degrees, Qt::ZAxis), Qt::FastTransformation);
}

QImage cDrawingUtility::LoadSvgAtSize(const QString& path, const QSize& size)
{
    QImage image(size, QImage::Format_ARGB32);
    // An empty size gives a null image, which is returned before anything tries to paint on it.
    if (image.isNull())
        return image;
    // A new QImage holds uninitialised pixels, so it is cleared before the drawing is blended over
    // it.
    image.fill(Qt::transparent);
    QSvgRenderer renderer(path);
    if (!renderer.isValid()) {
        DEBUG_ERR_TRACE("Cannot read the SVG image %s", qUtf8Printable(path));
        return image;
    }
    QPainter painter(&image);
    SetHighQuality(painter);
    // The drawing is stretched to fill the whole size, so a size of other proportions distorts it.
    renderer.render(&painter, QRectF(0, 0, size.width(), size.height()));
    return image;
}
