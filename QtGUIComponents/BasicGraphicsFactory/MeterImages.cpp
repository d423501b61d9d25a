#include "QtGUIComponents/BasicGraphicsFactory/BasicGraphicsFactory.h"

#include "QtGUIComponents/BasicGraphicsFactory/FactoryDrawing.h"
#include "VNNet/Core/DebugTrace.h"

#include <QtGui/QLinearGradient>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include <algorithm>
#include <cmath>

using namespace nFactoryDrawing;

namespace {

// Scale levels in 1/256 dB: red above 14 dB, green below 3 dB, yellow between.
constexpr int kRedThreshold = 3584;
constexpr int kGreenThreshold = 768;

const QColor kInactiveGround(0x5a, 0x5a, 0x5a);

enum eSchemeKind
{
    THREE_COLOUR,
    FLAT,
    DEFAULT_LAYOUT,
    TWO_STOPS
};

/// A meter's colour scheme; the first whose name the id starts with is used.
struct sMeterScheme
{
    const char* name;
    eSchemeKind kind;
    QRgb start; // the flat colour, or the gradient's stop at 0
    QRgb end;   // the inactive flat colour, or the gradient's stop at 1
    int inactiveAlpha;
};

const sMeterScheme kMeterSchemes[] = {
    {"SQUARE_THREE_COLOUR_METER", THREE_COLOUR, 0, 0, 255},
    {"SQUARE_GREEN_METER", FLAT, 0xff00ff00, 0xff007000, 255},
    {"SQUARE_RED_METER", FLAT, 0xffff0000, 0xff700000, 255},
    {"METER_STYLE_DEFAULT", DEFAULT_LAYOUT, 0, 0, 60},
    {"METER_STEREO_STYLE_DEFAULT", DEFAULT_LAYOUT, 0, 0, 60},
    {"HISTOGRAM", TWO_STOPS, 0xffb40000, 0xffff0000, 90},
    {"GR_METER", TWO_STOPS, 0xffb40000, 0xffff0000, 90},
    {"GREY_METER", TWO_STOPS, 0xff5a5a5a, 0xff787878, 90},
    {"GREY_GR_METER", TWO_STOPS, 0xff5a5a5a, 0xff787878, 90},
    {"GREY_HISTOGRAM", TWO_STOPS, 0xff5a5a5a, 0xff787878, 90},
    {"PEAK_HOLD_METER", TWO_STOPS, 0xffffbe96, 0xffffff14, 60},
    {"PEAK_HOLD_PEAK_BAND_METER", TWO_STOPS, 0xffff5050, 0xffff6450, 60},
};

const sMeterScheme* FindScheme(const QString& style)
{
    for (const sMeterScheme& scheme : kMeterSchemes) {
        if (style.startsWith(QLatin1String(scheme.name)))
            return &scheme;
    }
    return nullptr;
}

bool IsInactive(const QString& style)
{
    return style.contains(QLatin1String("INACTIVE"));
}

bool IsRightChannel(const QString& style)
{
    return style.contains(QLatin1String(" RIGHT "));
}

QColor WithAlpha(QRgb rgb, int alpha)
{
    QColor colour = QColor::fromRgb(rgb);
    colour.setAlpha(alpha);
    return colour;
}

/// Red, yellow and green laid out on the scale: the 14 dB and 3 dB levels measured from the top,
/// each colour change softened over a tenth of the height.
QGradientStops DefaultLayoutStops(int h, const sScaleRange& range, int alpha)
{
    const QColor red(255, 0, 0, alpha);
    const QColor yellow(255, 255, 0, alpha);
    const QColor green(0, 255, 0, alpha);
    if (range.top <= range.bottom) {
        // A scale that does not rise has no levels to lay the colours out on: all green.
        return {{0.0, green}, {1.0, green}};
    }
    const float s = static_cast<float>(h) / static_cast<float>(range.top - range.bottom);
    const int y14 = RoundToInt(static_cast<float>(kRedThreshold - range.bottom) * s);
    const float y3 = std::roundf(static_cast<float>(kGreenThreshold - range.bottom) * s);
    const float p14 = 1.0f - static_cast<float>(y14) / static_cast<float>(h);
    const float p3 = 1.0f - static_cast<float>(TruncToInt(y3)) / static_cast<float>(h);

    const float redEnd = std::min(p14 - 0.05f, 1.0f);
    QGradientStops stops;
    auto add = [&stops](float position, const QColor& colour) {
        // The gradient takes positions from 0 to 1 only; one below is left out.
        if (position >= 0.0f)
            stops.append({static_cast<double>(position), colour});
    };
    // A scale that ends below 14 dB shows no red at all, so its top is yellow.
    if (redEnd >= 0.0f)
        add(0.0f, red);
    add(redEnd, red);
    add(std::min(p14 + 0.05f, 1.0f), yellow);
    add(std::min(p3, 1.0f), yellow);
    add(std::min(p3 + 0.1f, 1.0f), green);
    add(1.0f, green);
    return stops;
}

/// The bar drawn at one width more than the half, placed so that the edge toward the other half
/// falls outside the image.
QImage StereoHalf(const QImage& wider, const QSize& size, const QString& style, const QColor& ground)
{
    if (wider.isNull())
        return QImage(); // the bar's own report has been made
    QImage canvas = NewCanvas(size);
    if (canvas.isNull())
        return canvas;
    if (ground.isValid())
        canvas.fill(ground);
    QPainter painter(&canvas);
    const int x = IsRightChannel(style) ? -1 : 0;
    painter.drawImage(QRect(x, 0, size.width() + 1, size.height()), wider);
    return canvas;
}

} // namespace

QImage cBasicGraphicsFactory::MeterBorderedBackground::GetPixmap(QSize size, QString)
{
    QImage canvas = NewCanvas(size);
    if (canvas.isNull())
        return canvas;
    QPainter painter(&canvas);
    HintsOn(painter);
    QPainterPath body;
    body.addRoundedRect(QRectF(0.5, 0.5, size.width() - 1, size.height() - 1), 2, 2);
    painter.fillPath(body, Qt::black);
    painter.strokePath(body, OutlinePen(Qt::black));
    return canvas;
}

QImage cBasicGraphicsFactory::StereoMeterBorderedBackground::GetPixmap(QSize size, QString style)
{
    const QImage wider = MeterBorderedBackground::GetPixmap(QSize(size.width() + 1, size.height()), style);
    return StereoHalf(wider, size, style, QColor());
}

QImage cBasicGraphicsFactory::MeterGradient::GetPixmap(QSize size, QString style)
{
    const sMeterScheme* scheme = FindScheme(style);
    if (!scheme) {
        DEBUG_ERR_TRACE("cBasicGraphicsFactory: trying to get a meter gradient for a non meter-type widget! %s",
                        ReportText(style).constData());
        return QImage();
    }
    const bool inactive = IsInactive(style);
    if (scheme->kind == THREE_COLOUR)
        return ThreeColourMeter::GetPixmap(size, style);
    if (scheme->kind == FLAT) {
        QImage flat(size, QImage::Format_ARGB32);
        if (!flat.isNull())
            flat.fill(QColor::fromRgb(inactive ? scheme->end : scheme->start));
        return flat;
    }

    const int w = size.width();
    const int h = size.height();
    QImage canvas = NewCanvas(size);
    if (canvas.isNull())
        return canvas;
    const int alpha = inactive ? scheme->inactiveAlpha : 255;
    // Along the image's diagonal.
    QLinearGradient gradient(0, 0, w, h);
    if (scheme->kind == DEFAULT_LAYOUT)
        gradient.setStops(DefaultLayoutStops(h, ReadScaleRange(style), alpha));
    else
        gradient.setStops({{0.0, WithAlpha(scheme->start, alpha)}, {1.0, WithAlpha(scheme->end, alpha)}});

    if (inactive)
        canvas.fill(kInactiveGround);
    QPainter painter(&canvas);
    HintsOn(painter);
    // Overhanging by half a pixel, so only the rounded corners show the canvas.
    QPainterPath body;
    body.addRoundedRect(QRectF(-0.5, -0.5, w + 1, h + 1), 2, 2);
    // Black under the colours, so that translucent inactive colours look dimmed.
    painter.fillPath(body, Qt::black);
    painter.fillPath(body, QBrush(gradient));
    painter.strokePath(body, OutlinePen(Qt::black));
    return canvas;
}

QImage cBasicGraphicsFactory::ThreeColourMeter::GetPixmap(QSize size, QString style)
{
    const int h = size.height();
    const sScaleRange range = ReadScaleRange(style);
    int red = 0;
    int greenTop = 0;
    if (range.top > range.bottom) {
        const float s = static_cast<float>(h) / static_cast<float>(range.top - range.bottom);
        red = std::clamp(TruncToInt(static_cast<float>(range.top - kRedThreshold) * s), 0, h);
        const int u = std::max(TruncToInt(static_cast<float>(range.top - kGreenThreshold) * s), 0);
        const int green = std::max(h - u, 0);
        greenTop = h - green;
    }
    // A scale that does not rise leaves the whole bar green.
    const int green = h - greenTop;
    const int yellow = greenTop - red;
    const bool inactive = IsInactive(style);
    const QColor greenColour = inactive ? QColor(0x00, 0x70, 0x00) : QColor(0x00, 0xff, 0x00);
    const QColor yellowColour = inactive ? QColor(0x6f, 0x70, 0x00) : QColor(0xff, 0xff, 0x00);
    const QColor redColour = inactive ? QColor(0x70, 0x00, 0x00) : QColor(0xff, 0x00, 0x00);
    return GetThreeColourPixmap(size, greenColour, yellowColour, redColour, red, greenTop, yellow, green);
}

QImage cBasicGraphicsFactory::StereoMeterGradient::GetPixmap(QSize size, QString style)
{
    const QImage wider = MeterGradient::GetPixmap(QSize(size.width() + 1, size.height()), style);
    return StereoHalf(wider, size, style, IsInactive(style) ? kInactiveGround : QColor());
}

QImage cBasicGraphicsFactory::GetThreeColourPixmap(QSize size, QColor bottom, QColor middle, QColor top, int topHeight,
                                                   int bottomStart, int middleHeight, int bottomHeight)
{
    QImage canvas = NewCanvas(size);
    if (canvas.isNull())
        return canvas;
    canvas.fill(bottom);
    QPainter painter(&canvas);
    HintsOn(painter);
    const int w = size.width();
    painter.fillRect(QRect(0, 0, w, topHeight), top);
    painter.fillRect(QRect(0, topHeight, w, middleHeight), middle);
    painter.fillRect(QRect(0, bottomStart, w, bottomHeight), bottom);
    return canvas;
}

QColor cBasicGraphicsFactory::GetBlockingLayerColour()
{
    return QColor(0x32, 0x32, 0x32, 180);
}
