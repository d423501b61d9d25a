#pragma once

#include "VNNet/Core/VNTypes.h"

#include <atomic>

class QColor;
class QImage;
class QPainter;
class QPainterPath;
class QPixmap;
class QRect;
class QRectF;
class QSize;
class QString;
class QWidget;

/// The geometry, path, colour and image operations that widgets and the drawn-graphics factory
/// share, and the repaint request every widget uses. All operations are static and touch only
/// their arguments, so any thread may call them; Update is made for calls from any thread. One
/// stateless instance is made at start-up and kept to the end.
class cDrawingUtility
{
public:
    /// Which quarter of a circle an arc covers.
    enum eEllipseSector
    {
        eTopLeft = 0,
        eTopRight = 1,
        eBottomRight = 2,
        eBottomLeft = 3
    };

    /// Pi to ten significant digits, as the drawn shapes have always been computed with.
    static constexpr double PI = 3.141592654;
    /// Whether Update asks for repaints at all.
    static std::atomic<bool> mAllowUpdates;

    cDrawingUtility();
    virtual ~cDrawingUtility();

    /// The program's instance; null, with a report, before start-up has made it.
    static cDrawingUtility* Instance();
    /// Start-up: makes the program's instance once; later calls return the one there is.
    static cDrawingUtility* CreateInstance();

    /// Asks for a repaint of w from any thread: at once on the widget's own thread, queued from
    /// any other. A null, hidden or empty widget is left alone, and a widget deleted before a
    /// queued request runs is never touched.
    static void Update(QWidget* w);
    /// Antialiasing, smooth pixmap transformation and high-quality antialiasing on.
    static void SetHighQuality(QPainter& painter);

    /// Every edge moves inward by d: width and height lose 2d.
    static void ShrinkRect(QRect& r, int d);
    static QRect ShrunkRect(const QRect& r, int d);
    static void ShrinkRectF(QRectF& r, double d);
    static QRectF ShrunkRectF(const QRectF& r, double d);
    /// r keeps its size and moves to the centre of outer (integer offsets truncate toward zero).
    static void CentreRectInRect(QRectF& r, const QRectF& outer);
    static void CentreRectInRect(QRect& r, const QRect& outer);

    /// Appends a quarter circle of the radius that starts at the path's current position; an
    /// unknown sector is reported and the path is left as it was.
    static void DrawClockwiseQuarterEllipse(QPainterPath& path, eEllipseSector sector, int radius);
    static void DrawAntiClockwiseQuarterEllipse(QPainterPath& path, eEllipseSector sector, int radius);
    /// A closed rectangle, clockwise from the top edge, whose corners have radius minor where
    /// their flag is set and major otherwise.
    static void DrawMajorMinorRoundedRect(QPainterPath& path, QRectF rect, double major, double minor,
                                          bool minorTopLeft, bool minorTopRight, bool minorBottomRight,
                                          bool minorBottomLeft);
    /// As above, but a corner whose round flag is false is square.
    static void DrawMajorMinorRoundedRect(QPainterPath& path, QRectF rect, double major, double minor,
                                          bool roundTopLeft, bool roundTopRight, bool roundBottomRight,
                                          bool roundBottomLeft, bool minorTopLeft, bool minorTopRight,
                                          bool minorBottomRight, bool minorBottomLeft);
    /// An open arc of the angle (radians) across the top of an area of the size's width: its top
    /// point at y = 4 × scaling + top, its ends 8 × scaling in from each side.
    static void DrawEyeBrowOutline(QPainterPath& path, QSize size, double angle, double top);

    /// Every pixel that is not fully transparent gets this alpha; colours stay. 32-bit images
    /// only: any other is reported and left as it is.
    static void ApplyAlpha(QImage& image, UBYTE alpha);
    /// c shifted in HSV: hue wraps into 0..359, the rest are clamped to 0..255.
    static QColor TransformColour(const QColor& c, int hue, int saturation, int value, int alpha);
    /// Rotated about the Z axis, fast (not smooth).
    static void RotateByDegrees(QPixmap& pixmap, double degrees);
    /// The SVG file rendered to a transparent ARGB32 image of the size, hints on; a file that
    /// cannot be read is reported and leaves the image transparent.
    static QImage LoadSvgAtSize(const QString& path, const QSize& size);
};

/// The program's drawing utility; null until start-up makes it.
extern cDrawingUtility* gDrawingUtility;
