/*
 * Draws tabs, tab panes, panels, title bars and page markers, each from a size and a style string
 * whose tokens choose colours, corners and open sides. A null canvas from NewCanvas is handed
 * straight back. Panes and panels share PaneFrame, which fills a border shape and then a ground
 * shape one pixel smaller, so the border is what stays uncovered. A titled panel is that frame
 * with a separately made title bar drawn over its top.
 */
#include "QtGUIComponents/BasicGraphicsFactory/BasicGraphicsFactory.h"

#include "QtGUIComponents/BasicGraphicsFactory/FactoryDrawing.h"
#include "QtGUIComponents/Widgets/DrawingUtility.h"
#include "VNNet/Core/DebugTrace.h"

#include <QtGui/QLinearGradient>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

using namespace nFactoryDrawing;

namespace {

const QColor kBlue(0x44, 0x6c, 0xb3);
constexpr int kTabBarDepth = 32;
constexpr int kTitleBarHeight = 40;

// A case-sensitive substring search, so a token also matches inside a longer one: INACTIVE
// contains ACTIVE, and TITLEBAR contains TITLE.
bool Has(const QString& style, const char* token)
{
    return style.contains(QLatin1String(token));
}

/// Radius 3 at the top-left and bottom-right corners, 10 at the other two; one pixel in, 2 and 9.
QPainterPath AsymmetricFrame(const QRectF& rect, bool inner)
{
    QPainterPath path;
    const double small = inner ? 2 : 3;
    const double large = inner ? 9 : 10;
    cDrawingUtility::DrawMajorMinorRoundedRect(path, rect, small, large, false, true, false, true);
    return path;
}

/// The frame of a tab pane or a panel: border and ground from the defaults and the id's colour
/// segment; an invalid border is no border.
QImage PaneFrame(const QSize& size, const QString& style, QColor ground, QColor border)
{
    // The segment's colours replace the defaults passed in, so a foreground colour gives a border
    // even to a pane whose caller asked for none.
    const sColourSegment segment = ReadColourSegment(style);
    if (segment.background.isValid())
        ground = segment.background;
    if (segment.foreground.isValid())
        border = segment.foreground;

    QImage image = NewCanvas(size);
    if (image.isNull() || Has(style, "TRANSPARENT"))
        return image;

    QRectF frame(0, 0, size.width(), size.height());
    // The side named with TABBAR is left unpainted for the tabs. With TOP, a 400 by 300 image gets
    // a frame from y 32 to 300, and its ground runs from 33 to 299.
    if (Has(style, "TABBAR")) {
        if (Has(style, "TOP"))
            frame.setTop(frame.top() + kTabBarDepth);
        if (Has(style, "LEFT"))
            frame.setLeft(frame.left() + kTabBarDepth);
        if (Has(style, "RIGHT"))
            frame.setRight(frame.right() - kTabBarDepth);
        if (Has(style, "BOTTOM"))
            frame.setBottom(frame.bottom() - kTabBarDepth);
    }
    const QRectF innerRect = frame.adjusted(1, 1, -1, -1);

    QPainterPath outer;
    QPainterPath inner;
    if (Has(style, "TITLEBAR")) {
        outer = AsymmetricFrame(frame, false);
        inner = AsymmetricFrame(innerRect, true);
    } else {
        // The inner radius is one less, 15 or 7, which keeps the border one pixel wide around the
        // curve.
        const double radius = Has(style, "MAIN") ? 16 : 8;
        outer.addRoundedRect(frame, radius, radius);
        inner.addRoundedRect(innerRect, radius - 1, radius - 1);
    }

    QBrush groundBrush(ground);
    if (Has(style, "NORTH")) {
        QLinearGradient shade(innerRect.topLeft(), innerRect.topRight());
        shade.setColorAt(0.0, cDrawingUtility::TransformColour(ground, -15, -60, -60, 0));
        shade.setColorAt(1.0, cDrawingUtility::TransformColour(ground, 0, -100, 160, 0));
        groundBrush = QBrush(shade);
    }

    QPainter painter(&image);
    HintsOn(painter);
    // Without a border the ground still starts one pixel in, so an unpainted ring remains at the
    // frame's edge.
    if (border.isValid())
        painter.fillPath(outer, border);
    painter.fillPath(inner, groundBrush);
    return image;
}

} // namespace

QImage cBasicGraphicsFactory::TabBackground::GetPixmap(QSize size, QString style)
{
    QColor ground;
    // INACTIVE must be tested first because it contains ACTIVE; the other order would paint
    // inactive tabs blue. A style with neither is reported and gives a null image.
    if (Has(style, "INACTIVE")) {
        ground = QColor(0x5a, 0x5a, 0x5a);
    } else if (Has(style, "ACTIVE")) {
        ground = kBlue;
    } else {
        DEBUG_ERR_TRACE("Tab type not recognised! %s", ReportText(style).constData());
        return QImage();
    }
    QImage image = NewCanvas(size);
    if (image.isNull())
        return image;
    const int w = size.width();
    const int h = size.height();

    // A tab at an edge reaches 10 pixels past the image on the side of its pane, so it stays open there.
    QRectF frame(0, 0, w, h);
    if (Has(style, "TOP_EDGE") || Has(style, "LEFT_EDGE"))
        frame = QRectF(0, 0, w, h + 10);
    else if (Has(style, "RIGHT_EDGE") || Has(style, "BOTTOM_EDGE"))
        frame = QRectF(0, -10, w, h + 10);
    // The 10 extra pixels equal the large corner radius. A TOP_EDGE tab 40 high has a frame down
    // to y 50 whose lower corners start to curve at 40, just past the image, so its sides run
    // straight to the edge.
    const QPainterPath outer = AsymmetricFrame(frame, false);
    const QPainterPath inner = AsymmetricFrame(frame.adjusted(1, 1, -1, -1), true);

    QPainter painter(&image);
    HintsOn(painter);
    painter.fillPath(outer, kBlue);
    painter.fillPath(inner, ground);
    // The shade is darkest at the open side and gone a fifth of the way in: with TOP and h 41 it
    // starts at y 40 and is transparent from y 32 upward. Filling the outer path darkens the
    // border too.
    if (Has(style, "INACTIVE") && Has(style, "EDGE")) {
        QLinearGradient shade(0, 0, 1, 1);
        if (Has(style, "TOP") || Has(style, "LEFT"))
            shade = QLinearGradient(0, h - 1, 0, 0);
        else if (Has(style, "BOTTOM") || Has(style, "RIGHT"))
            shade = QLinearGradient(0, 0, 0, h - 1);
        shade.setColorAt(0.0, kDarkGround);
        shade.setColorAt(0.2, Qt::transparent);
        painter.fillPath(outer, shade);
    }
    return image;
}

QImage cBasicGraphicsFactory::TabPane::GetPixmap(QSize size, QString style)
{
    return PaneFrame(size, style, kBlue, Has(style, "BORDER") ? kBlue : QColor());
}

QImage cBasicGraphicsFactory::TabBar::GetPixmap(QSize size, QString)
{
    return NewCanvas(size);
}

QImage cBasicGraphicsFactory::CreatePanelBackground(QSize size, QString style)
{
    return PaneFrame(size, style, kDarkGround, kBlue);
}

QImage cBasicGraphicsFactory::CreatePanelTitleBar(QSize size, QString style)
{
    QColor border = kBlue;
    const sColourSegment segment = ReadColourSegment(style);
    if (segment.foreground.isValid())
        border = segment.foreground;
    // Only the width comes from the size; the height is fixed. The segment's background is not
    // used here, so the ground stays dark.
    QImage image = NewCanvas(QSize(size.width(), kTitleBarHeight));
    if (image.isNull())
        return image;
    const int w = size.width();
    QPainter painter(&image);
    HintsOn(painter);
    painter.fillPath(AsymmetricFrame(QRectF(0, 0, w, kTitleBarHeight), false), border);
    painter.fillPath(AsymmetricFrame(QRectF(1, 1, w - 2, kTitleBarHeight - 2), true), kDarkGround);
    return image;
}

QImage cBasicGraphicsFactory::Panel::GetPixmap(QSize size, QString style)
{
    QImage image = CreatePanelBackground(size, style);
    // TITLE also matches TITLEBAR, the token that gives PaneFrame the same asymmetric corners as
    // the bar.
    if (image.isNull() || !Has(style, "TITLE"))
        return image;
    const QImage title = CreatePanelTitleBar(size, style);
    QPainter painter(&image);
    painter.drawImage(QPoint(0, 0), title);
    return image;
}

QImage cBasicGraphicsFactory::PageControlBackground::GetPixmap(QSize size, QString)
{
    QImage image = NewCanvas(size);
    if (!image.isNull())
        image.fill(Qt::black);
    return image;
}

QImage cBasicGraphicsFactory::PageControlPip::GetPixmap(QSize size, QString style)
{
    QImage image = NewCanvas(size);
    if (image.isNull())
        return image;
    QPainter painter(&image);
    HintsOn(painter);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Has(style, "OFF") ? QColor(0x5a, 0x5a, 0x5a) : QColor(0xbd, 0xbd, 0xbd));
    painter.drawEllipse(QRectF(0, 0, size.width(), size.height()));
    return image;
}

QImage cBasicGraphicsFactory::FlickablePagerDot::GetPixmap(QSize size, QString style)
{
    QImage image = NewCanvas(size);
    if (image.isNull())
        return image;
    const QColor dot(0xd1, 0xd3, 0xd4);
    QPainter painter(&image);
    HintsOn(painter);
    painter.setPen(Qt::NoPen);
    // A factor of 200 halves the brightness, taking the strongest channel from 212 to 106.
    painter.setBrush(Has(style, "OFF") ? dot.darker(200) : dot);
    painter.drawEllipse(QRectF(0, 0, size.width(), size.height()));
    return image;
}
