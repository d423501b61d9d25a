/*
 * Stateless helpers for widgets: colours, number and key texts, hit distances, touch-to-mouse
 * conversion and placement. Most work only on their arguments, while some change or delete the
 * widgets they are given. LayoutTwinTextDisplays relies on the size hint and ascent of
 * cTextDisplay to align two texts, and cTwinTextLayout calls it whenever its geometry or font size
 * changes.
 */
#include "QtGUIComponents/Widgets/UIUtility.h"

#include "QtGUIComponents/Widgets/LabeledComponent.h"
#include "QtGUIComponents/Widgets/TextDisplay.h"

#include "VNNet/Core/DebugTrace.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QStringList>
#include <QtGui/QMouseEvent>
#include <QtGui/QPalette>
#include <QtGui/QTouchEvent>
#include <QtWidgets/QWidget>

#include <algorithm>
#include <climits>
#include <cmath>

void cUIUtility::SetTransparent(QWidget* w)
{
    QPalette palette = w->palette();
    palette.setBrush(QPalette::All, QPalette::Window, QBrush(Qt::transparent));
    w->setPalette(palette);
}

// Adding 80 to (200, 100, 50) gives (255, 180, 130), as sums are capped at 255. A sum below 0 is
// not capped: adding -60 takes blue to -10 and returns an invalid colour. The alpha of c is not
// carried over.
QColor cUIUtility::GetPastel(QColor& c, int amount)
{
    const int red = c.red() + amount;
    const int green = c.green() + amount;
    const int blue = c.blue() + amount;
    if (red < 0 || green < 0 || blue < 0)
        return QColor();
    return QColor(std::min(red, 255), std::min(green, 255), std::min(blue, 255));
}

// Pads only the digits between sign and decimal point: "-3.5" with width 3 splits into an empty
// part, "3" and "5", and becomes "-003.5". The sign does not count towards the width, and longer
// digits stay whole unless truncate is set.
QString cUIUtility::PadNumberString(QString s, int width, bool truncate)
{
    QStringList parts = s.split(QLatin1Char('.'));
    QStringList signAndDigits = parts.first().split(QLatin1Char('-'));
    signAndDigits.last() = signAndDigits.last().rightJustified(width, QLatin1Char('0'), truncate);
    parts.first() = signAndDigits.join(QLatin1Char('-'));
    return parts.join(QLatin1Char('.'));
}

QString cUIUtility::GetKeyboardButtonLabel(unsigned key)
{
    switch (key) {
    case Qt::Key_Tab: return QCoreApplication::translate("QCoreApplication", "Tab", "Keyboard");
    case Qt::Key_Backspace: return QCoreApplication::translate("QCoreApplication", "Backspace", "Keyboard");
    case Qt::Key_Return: return QCoreApplication::translate("QCoreApplication", "Return", "Keyboard");
    case Qt::Key_Shift: return QCoreApplication::translate("QCoreApplication", "Shift", "Keyboard");
    case Qt::Key_Control: return QCoreApplication::translate("QCoreApplication", "Ctrl", "Keyboard");
    case Qt::Key_Alt: return QCoreApplication::translate("QCoreApplication", "Alt", "Keyboard");
    case Qt::Key_CapsLock: return QCoreApplication::translate("QCoreApplication", "Caps", "Keyboard");
    default: break;
    }
    // Qt's key codes in this range equal the ASCII codes, so 65 gives "A". Any other key not named
    // above is reported and gets an empty label.
    if (key >= 32 && key <= 126)
        return QString(QChar(char16_t(key)));
    DEBUG_ERR_TRACE("%d is an unknown key Id", int(key));
    return QString();
}

bool cUIUtility::IsNearBounds(QRect r, const QPoint& p, int margin)
{
    // A rectangle of 100 by 20 at the origin with margin 5 accepts x from -5 to 104 and y from -5
    // to 24.
    return r.adjusted(-margin, -margin, margin, margin).contains(p);
}

bool cUIUtility::IsNearBounds(QWidget* w, QMouseEvent* e)
{
    // The event's position is local to the widget that received it, so w must be that widget for
    // the comparison with rect() to hold.
    return IsNearBounds(w->rect(), e->localPos().toPoint(), kNearBoundsMargin);
}

double cUIUtility::Distance(double x1, double y1, double x2, double y2)
{
    return std::hypot(x2 - x1, y2 - y1);
}

int cUIUtility::DistanceInt(int x1, int y1, int x2, int y2)
{
    // Rounds to the nearest whole number: from (0, 0) to (2, 2) is about 2.83 and gives 3.
    return int(std::floor(Distance(x1, y1, x2, y2) + 0.5));
}

// Returns the distance from p to r and the nearest point inside r, relative to its corner. For a
// 100 by 20 rectangle at the origin, (-3, 5) gives distance 3 and point (0, 5), while (-3, -4) is
// off a corner and gives 5 and (0, 0). A point inside has distance 0.
sLocationDelta cUIUtility::GetFullLocationDelta(const QPoint& p, QRect r)
{
    // An empty rectangle has no nearest point; the largest distance makes it lose against any real
    // one.
    if (r.width() <= 0 || r.height() <= 0)
        return {INT_MAX, INT_MAX, INT_MAX};
    const int left = r.left();
    const int top = r.top();
    // One past the last pixel, unlike QRect::right(), which names the last pixel itself.
    const int right = left + r.width();
    const int bottom = top + r.height();
    const bool leftOf = p.x() < left;
    const bool rightOf = p.x() >= right;
    const bool above = p.y() < top;
    const bool below = p.y() >= bottom;
    // The point clamped into the rectangle, relative to its corner.
    const int x = leftOf ? 0 : (rightOf ? r.width() - 1 : p.x() - left);
    const int y = above ? 0 : (below ? r.height() - 1 : p.y() - top);
    int distance = 0;
    if ((leftOf || rightOf) && (above || below))
        distance = DistanceInt(p.x(), p.y(), leftOf ? left : right, above ? top : bottom);
    else if (leftOf)
        distance = left - p.x();
    else if (rightOf)
        distance = p.x() - right;
    else if (above)
        distance = top - p.y();
    else if (below)
        distance = p.y() - bottom;
    return {distance, x, y};
}

sLocationDelta cUIUtility::GetLocationDelta(const QPoint& p, QRect r)
{
    return GetFullLocationDelta(p, r);
}

void cUIUtility::DeleteAllChildren(QWidget* w)
{
    // Deleting a child removes it from the parent's list, so the first entry is fetched anew each
    // time; an iterator over the list would become invalid. Layouts and other non-widget children
    // go too.
    while (!w->children().isEmpty())
        delete w->children().first();
}

void cUIUtility::PrintObjectParentPath(QObject* o)
{
    for (; o; o = o->parent()) {
        if (o->objectName().isEmpty())
            DEBUG_ERR_TRACE("Invalid Object Path: Empty object name in path");
    }
}

std::unique_ptr<QMouseEvent> cUIUtility::SynthesiseMouseEvent(QTouchEvent* e)
{
    // A mouse event names the button that caused it and the buttons held afterwards. A move
    // therefore has no causing button but left held, and a release has left as cause and none
    // held.
    QEvent::Type type;
    Qt::MouseButton button;
    Qt::MouseButtons buttons;
    switch (e->type()) {
    case QEvent::TouchBegin:
        type = QEvent::MouseButtonPress;
        button = Qt::LeftButton;
        buttons = Qt::LeftButton;
        break;
    case QEvent::TouchUpdate:
        type = QEvent::MouseMove;
        button = Qt::NoButton;
        buttons = Qt::LeftButton;
        break;
    case QEvent::TouchEnd:
        type = QEvent::MouseButtonRelease;
        button = Qt::LeftButton;
        buttons = Qt::NoButton;
        break;
    default: DEBUG_ERR_TRACE("Not a touch event"); return nullptr;
    }
    if (e->touchPoints().isEmpty()) {
        DEBUG_ERR_TRACE("A touch event without a touch point");
        return nullptr;
    }
    // Only the first touch point is converted; further fingers have no effect on the mouse event.
    const QTouchEvent::TouchPoint& point = e->touchPoints().first();
    return std::make_unique<QMouseEvent>(type, point.pos(), point.scenePos(), point.screenPos(), button, buttons,
                                         e->modifiers());
}

// Example, centred in 200 by 40 at the origin: a is 60 by 30 with ascent 24, b is 20 by 14 with
// ascent 11. Then y is 5, a's top is 5 and b's top is 5 + 24 - 11 = 18, so both baselines lie at
// 29. The pair is 80 wide, which puts a at x 60 and b at x 120.
void cUIUtility::LayoutTwinTextDisplays(QRect r, cTextDisplay* a, cTextDisplay* b, eAlignment align)
{
    const auto measure = [](cTextDisplay* display, QSize& size, int& ascent) {
        if (!display) {
            size = QSize(-1, -1);
            ascent = 0;
            return;
        }
        const QSize hint = display->sizeHint();
        size = QSize(std::max(hint.width(), -1), std::max(hint.height(), -1));
        ascent = display->GetAscent();
    };
    QSize sizeA, sizeB;
    int ascentA = 0, ascentB = 0;
    measure(a, sizeA, ascentA);
    measure(b, sizeB, ascentB);

    // The value is centred by its own height; the units share its baseline.
    const int y = r.top() + (r.height() - sizeA.height()) / 2;
    int topA = y;
    int topB = y;
    if (ascentA >= ascentB)
        topB = y + ascentA - ascentB;
    else
        topA = y + ascentB - ascentA;

    int x = 0;
    switch (align) {
    case eLeft: x = r.left(); break;
    case eRight: x = r.left() + r.width() - sizeA.width() - sizeB.width(); break;
    case eCentre: x = r.left() + (r.width() - sizeA.width() - sizeB.width()) / 2; break;
    default: DEBUG_ERR_TRACE("Unhandled enum value"); break;
    }
    if (a)
        a->setGeometry(x, topA, sizeA.width(), sizeA.height());
    if (b)
        b->setGeometry(x + sizeA.width(), topB, sizeB.width(), sizeB.height());
}

QWidget* cUIUtility::Label(QWidget* w, QString text, const sFontStyle& style)
{
    auto* container = new cLabeledComponent(w->parentWidget());
    // The container takes over w's parent and geometry, read before w is handed to Init, so it
    // appears where w stood.
    container->setGeometry(w->geometry());
    return container->Init(std::move(text), style, w, 2, eLabelAbove);
}

QWidget* cUIUtility::Label(QWidget* w, QString text, const sFontStyle& style, QSize size)
{
    // Must come first, as the other overload copies w's geometry, including this size, to the
    // container.
    w->setFixedSize(size);
    return Label(w, std::move(text), style);
}
