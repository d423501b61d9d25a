/*
 * Paints the parts of faders and rotaries, and the glow images, each into a fresh canvas whose
 * look is picked by words found in a style id. A GetPixmap hands a null canvas straight back
 * before it opens a painter, since QPainter cannot paint on a null image. Rotary and RotaryDial
 * take their circle from the same helper, so a dial laid over a knob of equal size lines up with
 * it. No image is kept between calls, but the glow also depends on the current screen scaling
 * factor and the fader scale on the font manager.
 */
#include "QtGUIComponents/BasicGraphicsFactory/BasicGraphicsFactory.h"

#include "QtGUIComponents/BasicGraphicsFactory/FactoryDrawing.h"
#include "QtGUIComponents/Common/FontManager.h"
#include "QtGUIComponents/Widgets/ScreenScaling.h"
#include "VNNet/Core/DebugTrace.h"

#include <QtGui/QFontMetrics>
#include <QtGui/QLinearGradient>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QPen>
#include <QtGui/QRadialGradient>

#include <algorithm>
#include <cmath>
#include <cstdlib>

using namespace nFactoryDrawing;

namespace {

const QColor kOrange(0xff, 0xa5, 0x00);
const QColor kGlow(0xf7, 0xad, 0x34);

/// Faders are drawn with antialiasing alone.
void FaderHints(QPainter& painter)
{
    painter.setRenderHint(QPainter::Antialiasing, true);
}

/// The square a rotary's circle sits in: the shorter side, centred on the longer axis.
QRectF RotarySquare(const QSize& size)
{
    const int w = size.width();
    const int h = size.height();
    const int c = std::min(w, h);
    // Half the excess length, rounded down: 100 by 60 gives a 60-pixel square starting at x = 20.
    const int d = std::abs(w - h) / 2;
    return w >= h ? QRectF(d, 0, c, c) : QRectF(0, d, c, c);
}

// The ring colour fills the whole circle; the knob colour then covers all but its rim.
struct sRotaryColours
{
    QColor ring;
    QColor knob;
};

// The first match in the chain wins, so a disabled rotary ignores any colour word in its id. An id
// without a match gets a dark ring and a grey knob.
sRotaryColours RotaryColours(const QString& style)
{
    const QColor dark(0x1e, 0x1e, 0x1e);
    sRotaryColours colours{dark, QColor(0x5a, 0x5a, 0x5a)};
    if (style.contains(QLatin1String("*DISABLED*")))
        colours = {Qt::black, dark};
    else if (style.contains(QLatin1String("YELLOW")))
        colours.knob = QColor(0xff, 0xf2, 0x00);
    else if (style.contains(QLatin1String("RED")))
        colours.knob = QColor(0xff, 0x00, 0x00);
    else if (style.contains(QLatin1String("BLUE")))
        colours.knob = QColor(0x44, 0x6c, 0xb3);
    else if (style.contains(QLatin1String("GREEN")))
        colours.knob = QColor(0x00, 0xff, 0x00);
    // Tested apart from the chain, so it replaces the ring colour of a disabled rotary too.
    if (style.contains(QLatin1String("*ON*")))
        colours.ring = kOrange;
    return colours;
}

/// The printed scale of an editor fader: +10, 0, -20 and -40 dB on a track t pixels shorter than
/// the image, with text and ticks sized by s.
void DrawFaderScale(QPainter& painter, int h, double s, double t)
{
    const int scaledSize = TruncToInt(static_cast<float>(32.0 * s));
    // A huge factor from a damaged id would ask for an absurd font; keep it within what fonts take.
    const int pixelSize = scaledSize >= 1 ? std::min(scaledSize, cFontManager::kMaximumPointSize) : 10;
    QFont font = cFontManager::Instance()->ScaledFont(cFontManager::FONT_24);
    // The pixel size replaces the size the font came with, and must be set before the metrics
    // below are taken or the label widths would not fit the text.
    font.setPixelSize(pixelSize);
    painter.setFont(font);
    painter.setPen(QPen(Qt::white, 1.0));
    const QFontMetrics metrics(font);

    const double length = h - t;
    const double top = t * 0.5;
    // Each seventh of the track stands for 10 dB, from +10 at the top. With h = 370 and t = 20 the
    // track is 350 long and starts at 10, so 0 dB lies at y = 60 and -20 dB at y = 160.
    auto at = [&](int sevenths) { return top + length * sevenths / 7.0; };
    const double p = pixelSize;

    struct sLabel
    {
        const char* text;
        int sevenths;
        int boxWidth;
        // Leaves a gap of 5 * s after the right edge of the text.
        double tickStart;
    };
    const int w10 = metrics.horizontalAdvance(QStringLiteral("10"));
    const int w0 = metrics.horizontalAdvance(QStringLiteral("0"));
    const int w20 = metrics.horizontalAdvance(QStringLiteral("-20"));
    const int w40 = metrics.horizontalAdvance(QStringLiteral("-40"));
    const sLabel labels[] = {
        {"10", 0, w10, w10 + 5 * s},
        // "0" shares the box of "10", so it stands centred under it.
        {"0", 1, w10, (w0 + w10) / 2 + 5 * s},
        {"-20", 3, w20, w20 + 5 * s},
        {"-40", 5, w40, w40 + 5 * s},
    };
    for (const sLabel& label : labels) {
        const double y = at(label.sevenths);
        // The box reaches one font size above and below y, so the text is centred on its tick.
        painter.drawText(QRectF(0, y - p, label.boxWidth, 2 * p), Qt::AlignCenter, QString::fromLatin1(label.text));
        painter.drawLine(QPointF(label.tickStart, y), QPointF(55 * s, y));
    }
    // The unlabelled levels between, -10, -30 and -50 dB, all start from the width of "-40" so
    // that their ticks line up.
    for (int sevenths : {2, 4, 6})
        painter.drawLine(QPointF(w40 + 12 * s, at(sevenths)), QPointF(48 * s, at(sevenths)));
}

} // namespace

QPen cBasicGraphicsFactory::GetRotaryPen()
{
    return QPen(QBrush(kOrange), 4.0, Qt::SolidLine, Qt::RoundCap, Qt::BevelJoin);
}

QImage cBasicGraphicsFactory::FaderKnob::GetPixmap(QSize size, QString)
{
    QImage image = NewCanvas(size);
    if (image.isNull())
        return image;
    const int w = size.width();
    const int h = size.height();
    QPainterPath knob;
    // Inset by one pixel so that the outline, 2 wide and centred on the path, stays inside the
    // image.
    knob.addRoundedRect(QRectF(1, 1, w - 2, h - 2), 5, 5);
    // Grey at both ends and black between 20% and 80%: for h = 42 it runs from y = 2 to 40 and is
    // black from 9.6 to 32.4.
    QLinearGradient shade(w * 0.5, 2, w * 0.5, h - 2);
    const QColor edge(0x37, 0x38, 0x39);
    shade.setColorAt(0.0, edge);
    shade.setColorAt(0.2, Qt::black);
    shade.setColorAt(0.8, Qt::black);
    shade.setColorAt(1.0, edge);

    QPainter painter(&image);
    FaderHints(painter);
    painter.fillPath(knob, shade);
    painter.setPen(OutlinePen(Qt::white, 3));
    painter.drawLine(QPointF(0, h * 0.5), QPointF(w, h * 0.5));
    // Stroked last, so the outline covers the ends of the white line.
    painter.strokePath(knob, OutlinePen(QColor(0x66, 0x66, 0x66), 2));
    return image;
}

QImage cBasicGraphicsFactory::FaderSlot::GetPixmap(QSize size, QString style)
{
    QImage image = NewCanvas(size);
    // An unknown style is only reported; the slot is still drawn.
    if (!style.startsWith(QLatin1String("FADER_STYLE_DEFAULT")))
        DEBUG_ERR_TRACE("Unhandled Fader Style: %s", ReportText(style).constData());
    if (image.isNull())
        return image;
    QPainterPath slot;
    slot.addRoundedRect(QRectF(size.width() * 0.5 - 3, 0.5, 6, size.height() - 1), 3, 3);
    QPainter painter(&image);
    FaderHints(painter);
    painter.fillPath(slot, Qt::black);
    // The orange is translucent and relies on the black beneath: at alpha 170 of 255 it comes out
    // as about (170, 110, 0).
    if (!style.contains(QLatin1String("INACTIVE")))
        painter.fillPath(slot, QColor(0xff, 0xa5, 0x00, 170));
    return image;
}

QImage cBasicGraphicsFactory::FaderBackground::GetPixmap(QSize size, QString style)
{
    QImage image = NewCanvas(size);
    if (image.isNull())
        return image;
    image.fill(Qt::black);
    // Any other style is a plain black image, which is complete at this point.
    if (!style.startsWith(QLatin1String("FADER_STYLE_EDITOR_FADER")) || !style.contains(QLatin1String("SCALE")))
        return image;
    QPainter painter(&image);
    FaderHints(painter);
    // Section 1 of the id is the size factor of text and ticks, section 3 the number of pixels by
    // which the track is shorter than the image.
    DrawFaderScale(painter, size.height(), ReadRealSection(style, 1), ReadRealSection(style, 3));
    return image;
}

QImage cBasicGraphicsFactory::Rotary::GetPixmap(QSize size, QString style)
{
    QImage image = NewCanvas(size);
    if (image.isNull())
        return image;
    const sRotaryColours colours = RotaryColours(style);
    const QRectF square = RotarySquare(size);
    QPainter painter(&image);
    HintsOn(painter);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colours.ring);
    painter.drawEllipse(square);
    painter.setBrush(colours.knob);
    // Two pixels smaller on each side, which leaves the disc beneath visible as a ring: a 60-pixel
    // circle gets a 56-pixel knob.
    painter.drawEllipse(square.adjusted(2, 2, -2, -2));
    return image;
}

QImage cBasicGraphicsFactory::RotaryDial::GetPixmap(QSize size, QString)
{
    QImage image = NewCanvas(size);
    if (image.isNull())
        return image;
    const QRectF square = RotarySquare(size);
    const int c = static_cast<int>(square.width());
    const double x = square.x() + c / 2;
    QPainterPath knob;
    knob.addEllipse(square.adjusted(2, 2, -2, -2));
    QPainter painter(&image);
    HintsOn(painter);
    // The clip has the same inset as the knob in Rotary, so the pointer never runs over the ring.
    painter.setClipPath(knob);
    painter.setPen(OutlinePen(Qt::black, 2));
    // The length follows the height of the whole image, not the side of the square: 60 by 100
    // gives a 35-pixel line, of which the clip hides the first two pixels.
    painter.drawLine(QPointF(x, square.y()), QPointF(x, square.y() + 0.35 * size.height()));
    return image;
}

QImage cBasicGraphicsFactory::SelectionGlow::GetPixmap(QSize size, QString style)
{
    QImage image = NewCanvas(size);
    const int w = size.width();
    const int h = size.height();
    const double scaling = cScreenScaling::GetScalingFactor();
    if (style.contains(QLatin1String("ROTARY"))) {
        if (image.isNull())
            return image;
        const QPointF centre(w / 2, h / 2);
        // A glow narrower than its 20-pixel fade would get a negative inner radius: start it at the centre.
        const double focalRadius = std::max(0.0, w / 2 - 20 * scaling);
        // The stops run from the inner to the outer radius, not from the centre. For w = 100 and a
        // scaling of 1 the fade starts at 30, is at its half-way stop at 40 and ends at 50.
        QRadialGradient glow(centre, w / 2, centre, focalRadius);
        QColor colour = kGlow;
        // The same variable serves two stops, because setColorAt stores a copy of the colour.
        colour.setAlpha(175);
        glow.setColorAt(0.0, colour);
        colour.setAlpha(55);
        glow.setColorAt(0.5, colour);
        glow.setColorAt(1.0, Qt::transparent);
        QPainter painter(&image);
        HintsOn(painter);
        painter.fillRect(image.rect(), glow);
    } else if (style.contains(QLatin1String("PAN"))) {
        if (image.isNull())
            return image;
        // Without the picture among the program's resources the glow stays transparent.
        const QImage picture(QStringLiteral("://Buttons/PanGlow.png"));
        if (picture.isNull())
            return image;
        // Width and height take the same factor, so the proportions hold but for the truncation to
        // whole pixels.
        const QImage scaled = picture.scaled(TruncToInt(static_cast<float>(picture.width() * scaling)),
                                             TruncToInt(static_cast<float>(picture.height() * scaling)),
                                             Qt::IgnoreAspectRatio, Qt::FastTransformation);
        QPainter painter(&image);
        HintsOn(painter);
        // A picture larger than the image gets a negative offset and is cropped evenly: 80 wide in
        // 50 starts at x = -15.
        painter.drawImage(QPoint((w - scaled.width()) / 2, (h - scaled.height()) / 2), scaled);
    } else {
        // The canvas is still returned, with nothing painted on it.
        DEBUG_ERR_TRACE("Unkown style \"%s\"", ReportText(style).constData());
    }
    return image;
}
