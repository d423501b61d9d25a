/*
 * Draws buttons, lamps, grid cells and calendar days, choosing each look by substrings of the
 * style id. ButtonPixmap finds the colour by the id's prefix and hands over to
 * CreateBasicButtonPixmap, which paints the plain look itself; for a pressed or disabled one it
 * calls ButtonPixmap again without the marker and reworks the returned image. LED and RadioButton
 * just pick a colour for a shared lamp routine. An empty size gives a null image throughout.
 */
#include "QtGUIComponents/BasicGraphicsFactory/BasicGraphicsFactory.h"

#include "QtGUIComponents/BasicGraphicsFactory/FactoryDrawing.h"
#include "QtGUIComponents/Common/FontManager.h"
#include "VNNet/Core/DebugTrace.h"

#include <QtGui/QLinearGradient>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QPen>
#include <QtGui/QRadialGradient>

#include <algorithm>

using namespace nFactoryDrawing;

const QColor cBasicGraphicsFactory::UNSELECTABLE_CELL_BORDER(0xbd, 0xbd, 0xbd);
// Alpha is zero, so an unselectable day shows only its border over whatever lies beneath.
const QColor cBasicGraphicsFactory::UNSELECTABLE_CELL_FILL(0, 0, 0, 0);
const QColor cBasicGraphicsFactory::SELECTABLE_CELL_BORDER(0xbd, 0xbd, 0xbd);
const QColor cBasicGraphicsFactory::SELECTABLE_CELL_FILL(0x5a, 0x5a, 0x5a);
const QColor cBasicGraphicsFactory::SELECTED_CELL_BORDER(0x4e, 0xcd, 0xc4);
const QColor cBasicGraphicsFactory::SELECTED_CELL_FILL(0x00, 0xae, 0xef);

namespace {

struct sButtonColour
{
    const char* name;
    QRgb colour;
};

// Matched by prefix, first hit wins, so an entry that begins with another entry's name would have
// to stand before it.
const sButtonColour kButtonColours[] = {
    {"BASIC_GREY_RECT_BUTTON", 0xff828282},  {"BASIC_YELLOW_RECT_BUTTON", 0xfffff200},
    {"BASIC_RED_RECT_BUTTON", 0xffff0000},   {"BASIC_BLUE_RECT_BUTTON", 0xff446cb3},
    {"BASIC_GREEN_RECT_BUTTON", 0xff00ff00},
};

/// The id with every marker gone, including ones that removing others brings together, so that
/// one level of redrawing is enough however the id nests them.
QString Without(QString style, const char* marker)
{
    // One removal pass is not enough for a nested id: "*DO*DOWN*WN*" becomes "*DOWN*", which would
    // start another redraw.
    while (style.contains(QLatin1String(marker)))
        style.remove(QLatin1String(marker));
    return style;
}

/// A round lamp of the colour with a black rim and a soft highlight from the bottom-left.
QImage RoundLamp(const QSize& size, const QColor& colour)
{
    QImage image = NewCanvas(size);
    const int w = size.width();
    const int h = size.height();
    // Two pixels less than the shorter side leave room for the rim. A 20 x 30 image gets an
    // 18-pixel circle at (1, 6); at 2 pixels or less the canvas stays transparent.
    const int d = std::min(w, h) - 2;
    if (image.isNull() || d <= 0)
        return image;
    const QRectF circle(w / 2 - d / 2, h / 2 - d / 2, d, d);
    QPainter painter(&image);
    HintsOn(painter);
    painter.setPen(OutlinePen(Qt::black, 1));
    painter.setBrush(colour);
    painter.drawEllipse(circle);
    // The centre lies just below the bottom-left corner. White fades from alpha 200 to 50 over one
    // diameter, and farther out the gradient keeps 50.
    QRadialGradient highlight(QPointF(3, h + 3), d);
    highlight.setColorAt(0.0, QColor(255, 255, 255, 200));
    highlight.setColorAt(1.0, QColor(255, 255, 255, 50));
    QPainterPath path;
    path.addEllipse(circle);
    painter.fillPath(path, highlight);
    return image;
}

} // namespace

QImage cBasicGraphicsFactory::ButtonPixmap::GetPixmap(QSize size, QString style)
{
    for (const sButtonColour& entry : kButtonColours) {
        if (style.startsWith(QLatin1String(entry.name)))
            return CreateBasicButtonPixmap(size, style, QColor::fromRgba(entry.colour));
    }
    DEBUG_ERR_TRACE("Unhandled Switch Style: %s", ReportText(style).constData());
    return QImage();
}

QImage cBasicGraphicsFactory::CreateBasicButtonPixmap(QSize size, QString style, QColor colour)
{
    // Pressed is tested before disabled, so an id with both markers gives the disabled image,
    // shifted. Each redraw has one marker less, which ends the recursion.
    if (style.contains(QLatin1String("*DOWN*")))
        return CreateDownFromUp(ButtonPixmap::GetPixmap(size, Without(style, "*DOWN*")), 0.95f);
    if (style.contains(QLatin1String("*DISABLED*")))
        return CreateDisabledFromUp(ButtonPixmap::GetPixmap(size, Without(style, "*DISABLED*")));

    QImage image = NewCanvas(size);
    if (image.isNull())
        return image;
    const quint16 w = static_cast<quint16>(size.width());
    const quint16 h = static_cast<quint16>(size.height());

    QColor underlay;
    QLinearGradient face;
    // Any id without "*OFF*" gets the lit look: an opaque diagonal fade from the full colour to
    // half its brightness.
    if (!style.contains(QLatin1String("*OFF*"))) {
        underlay = QColor(255, 255, 255, 190);
        face = QLinearGradient(0, 0, w, h);
        QColor opaque = colour;
        opaque.setAlpha(255);
        face.setColorAt(0.0, opaque);
        face.setColorAt(1.0, opaque.darker(200));
    } else {
        underlay = Qt::black;
        face = QLinearGradient(w / 2, 0, w / 2, h);
        // Dividing the brightness by 4.5 takes a grey of 130 to about 29. With alpha 128 the black
        // underlay shows through and darkens the face further.
        QColor dim = colour.darker(450);
        dim.setAlpha(128);
        face.setColorAt(0.0, dim);
        face.setColorAt(1.0, dim.darker(500));
    }

    // The half-pixel inset centres the 1-pixel outline on the edge pixels; at a width of 100 it
    // runs from 0.5 to 99.5 and nothing is clipped.
    const QRectF bounds(0.5, 0.5, w - 1, h - 1);
    QPainterPath shape;
    // Integer division sets the corner radius: 8 for a height of 44, and 0, meaning square
    // corners, below 5.
    if (style.contains(QLatin1String("_RECT_")))
        shape.addRoundedRect(bounds, h / 5, h / 5);
    else if (style.contains(QLatin1String("_OVAL_")))
        shape.addEllipse(bounds);
    else
        return image;

    // The gradient ends at half height; below that its last colour continues, so the lower half
    // has an even veil of alpha 90.
    QLinearGradient gloss(w / 2, 0, w / 2, h / 2);
    gloss.setColorAt(0.0, QColor(255, 255, 255, 180));
    gloss.setColorAt(1.0, QColor(255, 255, 255, 90));

    QPainter painter(&image);
    HintsOn(painter);
    painter.fillPath(shape, underlay);
    // A borderless button is still stroked, but with the face gradient, so it covers the same area
    // as a bordered one.
    const bool border = !style.contains(QLatin1String("_NO_BORDER_"));
    painter.setPen(border ? OutlinePen(Qt::black, 1)
                          : QPen(QBrush(face), 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter.setBrush(face);
    painter.drawPath(shape);
    painter.fillPath(shape, gloss);
    return image;
}

QImage cBasicGraphicsFactory::CreateDownFromUp(QImage up, float factor)
{
    QImage image = NewCanvas(up.size());
    if (image.isNull() || up.isNull())
        return image;
    const int w = up.width();
    const int h = up.height();
    // Only the offset depends on the factor; the picture keeps its scale. For 100 x 40 and 0.95 it
    // moves by 50 - 47 = 3 and 20 - 19 = 1, leaving a transparent strip at the top and left and
    // cutting the same amount off the right and bottom.
    const int x = w / 2 - qRound(w * factor) / 2;
    const int y = h / 2 - qRound(h * factor) / 2;
    QPainter painter(&image);
    HintsOn(painter);
    painter.drawImage(QPoint(x, y), up);
    return image;
}

QImage cBasicGraphicsFactory::CreateDisabledFromUp(QImage up)
{
    QImage veil = NewCanvas(up.size());
    if (veil.isNull() || up.isNull())
        return veil;
    {
        QPainter painter(&veil);
        painter.drawImage(QPoint(0, 0), up);
        // SourceIn keeps the button's alpha and replaces its colour, so transparent corners stay
        // transparent. With the default mode the veil would fill the whole rectangle.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(veil.rect(), GetBlockingLayerColour());
    }
    QImage image = NewCanvas(up.size());
    QPainter painter(&image);
    painter.drawImage(QPoint(0, 0), up);
    painter.drawImage(QPoint(0, 0), veil);
    return image;
}

QImage cBasicGraphicsFactory::LED::GetPixmap(QSize size, QString style)
{
    QColor colour(0xce, 0x44, 0x4f);
    if (style.contains(QLatin1String("GREEN")))
        colour = QColor(0x7d, 0xba, 0x5d);
    else if (style.contains(QLatin1String("YELLOW")))
        colour = QColor(0xd3, 0xab, 0x53);
    // Anything without "*ON*" counts as unlit: half the brightness and alpha 127. RadioButton
    // works the other way round and dims only for "*OFF*".
    if (!style.contains(QLatin1String("*ON*"))) {
        colour = colour.darker(200);
        colour.setAlpha(colour.alpha() / 2);
    }
    return RoundLamp(size, colour);
}

QImage cBasicGraphicsFactory::RadioButton::GetPixmap(QSize size, QString style)
{
    QColor colour(0x00, 0xae, 0xef);
    if (style.contains(QLatin1String("*OFF*"))) {
        colour = QColor(0x8d, 0x8f, 0x90);
        colour.setAlpha(colour.alpha() / 2);
    }
    return RoundLamp(size, colour);
}

QImage cBasicGraphicsFactory::Cell::GetPixmap(QSize size, QString style)
{
    QImage image = NewCanvas(size);
    if (image.isNull())
        return image;
    const int w = size.width();
    const int h = size.height();
    QPainterPath outer;
    outer.addRoundedRect(QRectF(0, 0, w, h), 4, 4);
    QPainterPath inner;
    inner.addRoundedRect(QRectF(0.5, 0.5, w - 1, h - 1), 4, 4);
    QPainter painter(&image);
    HintsOn(painter);
    painter.fillPath(outer, QColor(0x1e, 0x1e, 0x1e));
    painter.fillPath(inner,
                     style.contains(QLatin1String("INACTIVE")) ? QColor(0x25, 0x25, 0x25) : QColor(0xbd, 0xbd, 0xbd));
    if (!style.contains(QLatin1String("STEREO")))
        return image;
    // The letters grow with the cell's height.
    QFont font = cFontManager::Instance()->ScaledFont(cFontManager::FONT_24_BOLD);
    // The factor reaches 1 at a height of about 33; a 24-point base gives 14.4 at height 20. A
    // font sized in pixels reports -1 here, and the cell is then returned without letters.
    const double pointSize = font.pointSizeF() * 0.03 * h;
    if (pointSize <= 0)
        return image;
    font.setPointSizeF(pointSize);
    painter.setFont(font);
    painter.setPen(QColor(0x1e, 0x1e, 0x1e));
    const double half = (w - 1) * 0.5;
    painter.drawText(QRectF(0.5, 0.5, half, h - 1), Qt::AlignCenter, QStringLiteral("L"));
    painter.drawText(QRectF(0.5 + half, 0.5, half, h - 1), Qt::AlignCenter, QStringLiteral("R"));
    return image;
}

QImage cBasicGraphicsFactory::CalendarCell::GetPixmap(QSize size, QString style)
{
    QImage image = NewCanvas(size);
    if (image.isNull())
        return image;
    QPainter painter(&image);
    HintsOn(painter);
    // The first match decides. An id with none of the three words keeps the painter's defaults, a
    // thin black outline without fill.
    if (style.contains(QLatin1String("DISABLED"))) {
        painter.setPen(OutlinePen(UNSELECTABLE_CELL_BORDER, CELL_BORDER_WIDTH));
        painter.setBrush(UNSELECTABLE_CELL_FILL);
    } else if (style.contains(QLatin1String("ENABLED"))) {
        painter.setPen(OutlinePen(SELECTABLE_CELL_BORDER, CELL_BORDER_WIDTH));
        painter.setBrush(SELECTABLE_CELL_FILL);
    } else if (style.contains(QLatin1String("SELECTED"))) {
        painter.setPen(OutlinePen(SELECTED_CELL_BORDER, CELL_BORDER_WIDTH));
        painter.setBrush(SELECTED_CELL_FILL);
    }
    // The 2-pixel pen is centred on the image's edge, so its outer half is clipped and one pixel
    // of border shows.
    painter.drawRect(QRectF(0, 0, size.width(), size.height()));
    return image;
}
