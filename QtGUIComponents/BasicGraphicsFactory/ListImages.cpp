/*
 * Paints the pieces of list boxes and of the list selection widget, each on a new canvas and
 * mostly as rounded shapes built by one helper. The slider has a fixed size; the others follow the
 * size asked for and return a null canvas unpainted. Only the item overlay and the selection
 * handle look at the style id. No state is shared beyond constant colours.
 */
#include "QtGUIComponents/BasicGraphicsFactory/BasicGraphicsFactory.h"

#include "QtGUIComponents/BasicGraphicsFactory/FactoryDrawing.h"
#include "VNNet/Core/DebugTrace.h"

#include <QtGui/QLinearGradient>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QPen>

using namespace nFactoryDrawing;

namespace {

const QColor kGreen(0x8c, 0xc5, 0x40);
const QColor kGrey(0x5a, 0x5a, 0x5a);

// Qt limits a radius to half the side it applies to, so callers may pass one that is too large.
QPainterPath RoundedRect(const QRectF& rect, double radius)
{
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

} // namespace

QImage cBasicGraphicsFactory::ListboxBackground::GetPixmap(QSize size, QString)
{
    QImage image = NewCanvas(size);
    if (image.isNull())
        return image;
    QPainter painter(&image);
    HintsOn(painter);
    painter.setPen(OutlinePen(Qt::black, 1));
    painter.setBrush(kGrey);
    // The half-pixel inset puts the one-pixel outline on whole pixels.
    painter.drawPath(RoundedRect(QRectF(0.5, 0.5, size.width() - 1, size.height() - 1), 5));
    return image;
}

QImage cBasicGraphicsFactory::ListboxSlider::GetPixmap(QSize, QString)
{
    // The slider has one size whatever is asked for.
    const int w = 40;
    const int h = 20;
    QImage image = NewCanvas(QSize(w, h));
    // No stops of its own: Qt's default, black at the top to white at the bottom.
    const QLinearGradient shade(w / 2, 0, w / 2, h);
    QPainter painter(&image);
    HintsOn(painter);
    painter.setPen(OutlinePen(Qt::black, 1));
    painter.setBrush(shade);
    painter.drawPath(RoundedRect(QRectF(0, 0, w, h), 5));
    return image;
}

QImage cBasicGraphicsFactory::ListboxSliderGroove::GetPixmap(QSize size, QString)
{
    QImage image = NewCanvas(size);
    if (image.isNull())
        return image;
    const int w = size.width();
    const int h = size.height();
    // Half the width of the dark middle or slightly more, so the ends of the groove come out
    // round.
    const double r = (w - 2) * 0.5;
    QPainter painter(&image);
    HintsOn(painter);
    painter.setBrush(Qt::NoBrush);
    // The rim is stroked in two halves, green on the left and grey on the right, each clipped to
    // its side.
    painter.setClipRect(QRect(0, 0, w / 2, h));
    painter.setPen(OutlinePen(kGreen, 2));
    painter.drawPath(RoundedRect(QRectF(1, 1, w - 3, h - 2), r));
    // The right half takes the odd pixel: a width of 11 splits into 5 and 6.
    painter.setClipRect(QRect(w / 2, 0, w - w / 2, h));
    painter.setPen(OutlinePen(kGrey, 2));
    painter.drawPath(RoundedRect(QRectF(2, 1, w - 3, h - 2), r));
    // With the clip left on, the dark fill would reach the right half only.
    painter.setClipping(false);
    // Covers the inside of both strokes and leaves two pixels of rim on each side: for w = 20,
    // green from 0 to 2, dark to 18 and grey to 20.
    painter.fillPath(RoundedRect(QRectF(2, 0, w - 4, h), r), kDarkGround);
    return image;
}

QImage cBasicGraphicsFactory::ListboxItemBackground::GetPixmap(QSize size, QString)
{
    QImage image = NewCanvas(size);
    if (image.isNull())
        return image;
    const int w = size.width();
    const int h = size.height();
    // No stops of its own: black at the left edge to white at the right.
    const QLinearGradient shade(0, h / 2, w, h / 2);
    QPainter painter(&image);
    HintsOn(painter);
    painter.fillPath(RoundedRect(QRectF(0, 0, w, h), 5), shade);
    // The light frame lies 3 pixels inside the edge, so the gradient shows on both sides of it.
    painter.strokePath(RoundedRect(QRectF(3, 3, w - 6, h - 6), 3), OutlinePen(QColor(0xbd, 0xbd, 0xbd), 2));
    return image;
}

QImage cBasicGraphicsFactory::ListboxItemOverlay::GetPixmap(QSize size, QString style)
{
    QColor colour;
    // Must be tested before "ACTIVE", which is also part of "INACTIVE"; the other way round,
    // inactive items would turn orange.
    if (style.contains(QLatin1String("INACTIVE"))) {
        colour = QColor(255, 255, 255, 100);
    } else if (style.contains(QLatin1String("ACTIVE"))) {
        colour = QColor(0xff, 0xa5, 0x00, 128);
    } else if (style.contains(QLatin1String("HIGHLIGHTED"))) {
        colour = QColor(255, 255, 255, 100);
    } else {
        DEBUG_ERR_TRACE("Unhandled GraphicsType: %s", ReportText(style).constData());
        // An unknown style gives a null image, not a blank canvas, so the caller has to expect
        // one.
        return QImage();
    }
    QImage image = NewCanvas(size);
    if (image.isNull())
        return image;
    QPainter painter(&image);
    HintsOn(painter);
    painter.fillPath(RoundedRect(QRectF(0, 0, size.width(), size.height()), 5), colour);
    return image;
}

QImage cBasicGraphicsFactory::ListSelectionWidgetBase::GetPixmap(QSize size, QString)
{
    QImage image = NewCanvas(size);
    if (image.isNull())
        return image;
    const int w = size.width();
    const int h = size.height();
    QPainter painter(&image);
    HintsOn(painter);
    painter.setPen(OutlinePen(kDarkGround, 2));
    painter.setBrush(kDarkGround);
    // With the 2-wide pen the shape covers 0 to w - 2, leaving two clear pixels at the right and
    // bottom. The radius is more than half the shape's height, so the short sides have no straight
    // part: for h = 20 the shape is 16 high and the vertical radius of 10 is cut to 8.
    painter.drawPath(RoundedRect(QRectF(1, 1, w - 4, h - 4), h / 2));
    return image;
}

QImage cBasicGraphicsFactory::ListSelectionWidgetHandle::GetPixmap(QSize size, QString style)
{
    QImage image = NewCanvas(size);
    if (image.isNull())
        return image;
    const int w = size.width();
    const int h = size.height();
    QPainter painter(&image);
    HintsOn(painter);
    painter.setPen(OutlinePen(kGreen, 2));
    // Only an inactive handle is filled; in any other style it is a green ring with a transparent
    // middle.
    if (style.contains(QLatin1String("INACTIVE"))) {
        QLinearGradient fill(w / 2, 0, w / 2, h);
        fill.setColorAt(0.0, QColor(0xf5, 0xd7, 0x6e));
        fill.setColorAt(1.0, QColor(0x82, 0x82, 0x82));
        painter.setBrush(fill);
    } else {
        painter.setBrush(Qt::NoBrush);
    }
    // Uses the same rectangle as the base, so a handle and a base of equal height share their top
    // and bottom edges.
    painter.drawEllipse(QRectF(1, 1, w - 4, h - 4));
    return image;
}
