/*
 * Draws the grounds of value and pan widgets, the progress bar and its background, and the editor
 * arrows, with style tokens choosing the state. Value and pan grounds are built in layers from the
 * same helpers: an opaque or translucent base colour, a dark overlay that lets part of it through,
 * and an outline. The pan ground adds centre lines and letters between overlay and outline, and
 * takes its font from cFontManager, whose Init must therefore have run before.
 */
#include "QtGUIComponents/BasicGraphicsFactory/BasicGraphicsFactory.h"

#include "QtGUIComponents/BasicGraphicsFactory/FactoryDrawing.h"
#include "QtGUIComponents/Common/FontManager.h"

#include <QtGui/QLinearGradient>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QPen>

#include <cmath>

using namespace nFactoryDrawing;

namespace {

const QColor kArrow(0x28, 0xaa, 0xe1);

/// Outline and base of a value or pan ground by the first state token; no base when none.
struct sStateColours
{
    QColor outline;
    QColor base; // invalid: no base
};

sStateColours StateColours(const QString& style)
{
    // The order decides: INACTIVE contains ACTIVE and has to come first. DISABLED is reached only
    // when neither is present, and a style with none of the three gets a black outline and no
    // base.
    if (style.contains(QLatin1String("INACTIVE")))
        return {QColor(0xbd, 0xbd, 0xbd), QColor(0x1e, 0x1e, 0x1e)};
    if (style.contains(QLatin1String("ACTIVE")))
        return {QColor(0xff, 0xa5, 0x00), QColor(0xff, 0xa5, 0x00)};
    if (style.contains(QLatin1String("DISABLED")))
        return {QColor(0xbd, 0xbd, 0xbd), QColor(0, 0, 0, 128)};
    return {Qt::black, QColor()};
}

/// Darkens the ground toward its bottom; flat for a disabled one.
QBrush Overlay(const QString& style, int w, int h)
{
    // At alpha 190 about a quarter of the base colour shows through; at 128 about half does.
    const QColor top(0x46, 0x46, 0x46, 190);
    if (style.contains(QLatin1String("DISABLED")))
        return QBrush(top);
    QLinearGradient overlay(w / 2, 0, w / 2, h);
    overlay.setColorAt(0.0, top);
    // Two equal stops keep the lower part even: for a height of 50 the blend ends at y 30 and the
    // rest has one colour.
    overlay.setColorAt(0.6, QColor(0, 0, 0, 128));
    overlay.setColorAt(1.0, QColor(0, 0, 0, 128));
    return QBrush(overlay);
}

QPainterPath GroundPath(int w, int h)
{
    QPainterPath path;
    // The inset is half the 1.5 pixel outline, so a stroke centred on this path covers 0 to 1.5
    // and is not cut off at the image's edge.
    path.addRoundedRect(QRectF(0.75, 0.75, w - 1.5, h - 1.5), 5, 5);
    return path;
}

} // namespace

QImage cBasicGraphicsFactory::ValueWidgetBase::GetPixmap(QSize size, QString style)
{
    QImage image = NewCanvas(size);
    if (image.isNull())
        return image;
    const int w = size.width();
    const int h = size.height();
    const sStateColours colours = StateColours(style);
    const QPainterPath path = GroundPath(w, h);
    QPainter painter(&image);
    HintsOn(painter);
    // The base goes in first because the overlay is translucent and would otherwise have nothing
    // to tint.
    if (colours.base.isValid())
        painter.fillPath(path, colours.base);
    painter.setPen(OutlinePen(colours.outline, 1.5));
    painter.setBrush(Overlay(style, w, h));
    painter.drawPath(path);
    return image;
}

QImage cBasicGraphicsFactory::PanWidgetBase::GetPixmap(QSize size, QString style)
{
    QImage image = NewCanvas(size);
    if (image.isNull())
        return image;
    const int w = size.width();
    const int h = size.height();
    const sStateColours colours = StateColours(style);
    const QPainterPath path = GroundPath(w, h);
    QPainter painter(&image);
    HintsOn(painter);
    if (colours.base.isValid())
        painter.fillPath(path, colours.base);
    painter.fillPath(path, Overlay(style, w, h));

    // Adding a half puts the line on the centre of a pixel row, so it fills one row instead of
    // blurring over two. Heights of 40 and 41 both give 20.5.
    const double y = std::floor(h * 0.5) + 0.5;
    const double x = std::floor(w * 0.5) + 0.5;
    painter.setPen(QPen(Qt::white, 1, Qt::DotLine));
    painter.drawLine(QPointF(0, y), QPointF(w, y));
    painter.setPen(QPen(Qt::white, 1, Qt::SolidLine));
    painter.drawLine(QPointF(x, 0), QPointF(x, h));

    painter.setFont(cFontManager::Instance()->TextStyleFont(cFontManager::TEXT_STYLE_WHITE));
    painter.setPen(Qt::white);
    painter.drawText(QRect(4, 4, 6, 8), Qt::AlignCenter, QStringLiteral("L"));
    painter.drawText(QRect(w - 10, 4, 6, 8), Qt::AlignCenter, QStringLiteral("R"));

    // The outline is stroked last so that it covers the ends of the centre lines, which run from
    // edge to edge.
    painter.strokePath(path, OutlinePen(colours.outline, 1.5));
    return image;
}

QImage cBasicGraphicsFactory::ProgressBar::GetPixmap(QSize size, QString)
{
    QImage image = NewCanvas(size);
    if (image.isNull())
        return image;
    QPainter painter(&image);
    HintsOn(painter);
    painter.fillRect(QRect(2, 2, size.width() - 4, size.height() - 4), QColor(0xd1, 0xd3, 0xd4));
    return image;
}

QImage cBasicGraphicsFactory::ProgressBarBackground::GetPixmap(QSize size, QString)
{
    QImage image = NewCanvas(size);
    if (!image.isNull())
        image.fill(QColor(0x1d, 0x1d, 0x1d));
    return image;
}

QImage cBasicGraphicsFactory::EditorArrow::GetPixmap(QSize size, QString style)
{
    QImage image = NewCanvas(size);
    if (image.isNull())
        return image;
    const int w = size.width();
    const int h = size.height();
    QPainterPath arrow;
    // Any style without UP gives an arrow pointing down. The tip's x is an integer division, so a
    // width of 15 puts it at 7.
    if (style.contains(QLatin1String("UP"))) {
        arrow.moveTo(1.5, h - 1.5);
        arrow.lineTo(w - 1.5, h - 1.5);
        arrow.lineTo(w / 2, 1.5);
    } else {
        arrow.moveTo(1.5, 1.5);
        arrow.lineTo(w - 1.5, 1.5);
        arrow.lineTo(w / 2, h - 1.5);
    }
    // Closing the path gives the stroke its third side, from the tip back to the start.
    arrow.closeSubpath();
    QPainter painter(&image);
    HintsOn(painter);
    painter.strokePath(arrow, QPen(QBrush(kArrow), 1.5, Qt::SolidLine, Qt::SquareCap, Qt::RoundJoin));
    // DISABLED does not contain ENABLED, so a disabled arrow stays an outline.
    if (style.contains(QLatin1String("ENABLED")))
        painter.fillPath(arrow, kArrow);
    return image;
}

QImage cBasicGraphicsFactory::Icon::GetPixmap(QSize size, QString)
{
    return NewCanvas(size);
}
