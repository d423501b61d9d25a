#pragma once

#include <QtCore/QPoint>
#include <QtCore/QRect>
#include <QtCore/QSize>
#include <QtCore/QString>
#include <QtGui/QColor>

#include <memory>

class QMouseEvent;
class QObject;
class QTouchEvent;
class QWidget;
class cTextDisplay;
struct sFontStyle;

/// Where a point lies against a rectangle: its distance from it and the point clamped into it,
/// relative to the rectangle's top-left corner.
struct sLocationDelta
{
    int distance;
    int x;
    int y;
};

/// Static operations for widgets: colours, number and key texts, hit tests, distances, tree
/// clean-up, a mouse event for a touch, and the two layouts of labels. Stateless; the widget
/// operations on the widget's thread, the others on any.
class cUIUtility
{
public:
    // Fixed to int: another value is a caller's fault to report, not undefined behaviour.
    enum eAlignment : int
    {
        eLeft = 0,
        eCentre = 1,
        eRight = 2
    };

    /// The margin around a widget within which a mouse event counts as near it.
    static constexpr int kNearBoundsMargin = 20;

    /// The window role of w's palette becomes transparent in every colour group.
    static void SetTransparent(QWidget* w);
    /// Each channel raised by amount (at most 255), opaque; invalid when a channel falls below 0.
    static QColor GetPastel(QColor& c, int amount);
    /// The digits before the point (after any minus sign) right-justified with 0 to width, or cut
    /// to their first width characters when truncate is set: "-5.25", 3 gives "-005.25".
    static QString PadNumberString(QString s, int width, bool truncate);
    /// The translated name of a special key, or the character of a printable code; empty, with a
    /// report, for any other code.
    static QString GetKeyboardButtonLabel(unsigned key);

    /// Whether p lies in r grown by margin on every side, edges included.
    static bool IsNearBounds(QRect r, const QPoint& p, int margin);
    /// Whether the event lies within kNearBoundsMargin pixels of w.
    static bool IsNearBounds(QWidget* w, QMouseEvent* e);
    static double Distance(double x1, double y1, double x2, double y2);
    static int DistanceInt(int x1, int y1, int x2, int y2);
    /// The distance from p to r and p clamped into r; all three the largest int for an empty r.
    static sLocationDelta GetFullLocationDelta(const QPoint& p, QRect r);
    static sLocationDelta GetLocationDelta(const QPoint& p, QRect r);

    /// Deletes every child object of w.
    static void DeleteAllChildren(QWidget* w);
    /// Reports every object from o up to the root that has no object name.
    static void PrintObjectParentPath(QObject* o);
    /// The mouse event a touch stands for, at its first point; null, with a report, for an event
    /// that is not a touch or has no point.
    static std::unique_ptr<QMouseEvent> SynthesiseMouseEvent(QTouchEvent* e);

    /// Places a value display and its units display in r: the value centred vertically by its own
    /// height, both on one baseline, the pair aligned horizontally as asked.
    static void LayoutTwinTextDisplays(QRect r, cTextDisplay* a, cTextDisplay* b, eAlignment align);
    /// Wraps w where it is in a labelled container with the text above it; returns the label
    /// (the container is its parent). The second form first fixes w's size.
    static QWidget* Label(QWidget* w, QString text, const sFontStyle& style);
    static QWidget* Label(QWidget* w, QString text, const sFontStyle& style, QSize size);
};
