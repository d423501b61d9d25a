#include "QtGUIComponents/BasicGraphicsFactory/BasicGraphicsFactory.h"

#include "QtGUIComponents/BasicGraphicsFactory/FactoryDrawing.h"
#include "QtGUIComponents/Common/FontManager.h"
#include "VNNet/Core/DebugTrace.h"

#include <QtGui/QFont>
#include <QtGui/QFontMetrics>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include <cmath>

using namespace nFactoryDrawing;

namespace {

/// A gain the scale marks, in 1/256 dB, and the number written for it (no sign).
struct sScaleMark
{
    int gain;
    const char* label;
};

const sScaleMark kScaleMarks[] = {
    {2560, "10"}, {-2560, "10"}, {-5120, "20"}, {-10240, "40"}, {-15360, "60"},
};

// Meter kinds whose scales carry numbers; the gain-reduction ones hang them above their lines.
const char* const kNumberedMeters[] = {"METER_STYLE_DEFAULT", "METER_STEREO_STYLE_DEFAULT", "GREY_METER",
                                       "GREY_GR_METER", "GR_METER"};

bool StartsWithAny(const QString& style, std::initializer_list<const char*> names)
{
    for (const char* name : names) {
        if (style.startsWith(QLatin1String(name)))
            return true;
    }
    return false;
}

/// The pixel distance of a gain above the bottom of a scale of h pixels.
class cScaleLayout
{
public:
    cScaleLayout(int h, const sScaleRange& range)
        : mRange(range)
        , mRises(range.top > range.bottom)
        , mPixelsPerUnit(mRises ? static_cast<float>(h) / static_cast<float>(range.top - range.bottom) : 0.0f)
    {
    }

    /// Whether the top lies above the bottom; a scale that does not rise has no marks.
    bool Rises() const { return mRises; }
    bool Inside(int gain) const { return mRange.bottom < gain && gain < mRange.top; }
    int Distance(int gain) const { return RoundToInt(static_cast<float>(gain - mRange.bottom) * mPixelsPerUnit); }

private:
    sScaleRange mRange;
    bool mRises;
    float mPixelsPerUnit;
};

/// The number font and its ascent, descent and height: as stored by the font manager, or
/// measured for this call when nothing is stored yet.
struct sNumberFont
{
    QFont font;
    int ascent;
    int descent;
    int height;
};

sNumberFont NumberFont()
{
    const cFontManager* fonts = cFontManager::Instance();
    sNumberFont number{fonts->ScaledFont(cFontManager::FONT_7_BOLD), 0, 0, 0};
    const cFontManager::sFontMetrics stored = fonts->StoredMetrics(cFontManager::FONT_7_BOLD);
    if (stored.mHeight != 0) {
        number.ascent = stored.mAscent;
        number.descent = stored.mDescent;
        number.height = stored.mHeight;
    } else {
        const QFontMetrics metrics(number.font);
        number.ascent = metrics.ascent();
        number.descent = metrics.descent();
        number.height = number.ascent + number.descent + 1;
    }
    return number;
}

int AsUWORD(int value)
{
    return static_cast<UWORD>(value);
}

} // namespace

QImage cBasicGraphicsFactory::GetMeterScale(QSize size, QString style)
{
    const int w = size.width();
    const int h = size.height();
    const bool numbers = style.contains(QLatin1String("NUMERICAL_SCALE"));
    const bool numberedMeter = StartsWithAny(
        style, {kNumberedMeters[0], kNumberedMeters[1], kNumberedMeters[2], kNumberedMeters[3], kNumberedMeters[4]});
    const bool histogram = StartsWithAny(style, {"HISTOGRAM", "GREY_HISTOGRAM"});
    if (numbers && !numberedMeter && !histogram) {
        DEBUG_ERR_TRACE("cBasicGraphicsFactory: trying to get a meter scale for an unrecognised/non meter-type "
                        "widget! %s",
                        ReportText(style).constData());
        return QImage();
    }
    QImage canvas = NewCanvas(size);
    if (canvas.isNull())
        return canvas;

    const sScaleRange range = ReadScaleRange(style);
    const cScaleLayout layout(h, range);
    QPainterPath path; // filled odd-even: overlaps and glyphs inside blocks come out clear
    if (layout.Rises() && range.bottom < 0 && 0 < range.top) {
        // 0 dB: a three-row band whose middle row is clear but for its end pixels.
        const int z = AsUWORD(h - layout.Distance(0));
        path.addRect(0, z - 1, w, 3);
        path.addRect(1, z, w - 2, 1);
    }
    if (!numbers) {
        for (const sScaleMark& mark : kScaleMarks) {
            if (layout.Inside(mark.gain))
                path.addRect(0, h - layout.Distance(mark.gain), w, 1);
        }
    } else if (numberedMeter) {
        // Narrower meters get no numbers; a stereo overlay is drawn at twice a channel's width.
        const int narrowest = style.startsWith(QLatin1String("METER_STEREO_STYLE_DEFAULT")) ? 5 : 7;
        const bool inverted = StartsWithAny(style, {"GR_METER", "GREY_GR_METER"});
        if (w >= narrowest) {
            for (const sScaleMark& mark : kScaleMarks) {
                if (layout.Inside(mark.gain))
                    DrawMeterScaleNumber(size, static_cast<unsigned short>(layout.Distance(mark.gain)),
                                         QString::fromLatin1(mark.label), inverted, path);
            }
        }
    } else if (layout.Rises()) {
        // A histogram marks -10 and -20 dB whatever its range, even below its bottom.
        DrawHistogramScaleNumber(size, static_cast<unsigned short>(layout.Distance(-2560)), QStringLiteral("10"), path);
        DrawHistogramScaleNumber(size, static_cast<unsigned short>(layout.Distance(-5120)), QStringLiteral("20"), path);
    }

    QPainter painter(&canvas);
    HintsOn(painter);
    painter.fillPath(path, QColor(0, 0, 0, 128));
    return canvas;
}

QImage cBasicGraphicsFactory::GetStereoMeterScale(QSize size, QString style)
{
    const QImage both = GetMeterScale(QSize(2 * size.width(), size.height()), style);
    if (both.isNull())
        return QImage();
    QImage canvas = NewCanvas(size);
    if (canvas.isNull())
        return canvas;
    QPainter painter(&canvas);
    const int x = style.contains(QLatin1String(" RIGHT ")) ? size.width() : 0;
    painter.drawImage(QPoint(0, 0), both, QRect(x, 0, size.width(), size.height()));
    return canvas;
}

void cBasicGraphicsFactory::DrawMeterScaleNumber(QSize size, unsigned short position, QString text, bool inverted,
                                                 QPainterPath& path)
{
    const sNumberFont number = NumberFont();
    const int w = size.width();
    const int y0 = AsUWORD(size.height() - position);
    const int blockHeight = AsUWORD(number.height + 2);
    const int x = w / 2 - QFontMetrics(number.font).horizontalAdvance(text) / 2;
    if (!inverted) {
        // The number hangs below its line.
        path.addRect(0, y0 - 1, w, 1);
        path.addRect(0, y0 + 1, w, blockHeight);
        path.addText(x, y0 + 1 + (number.ascent + 1), number.font, text);
        return;
    }
    // Gain reduction: the number stands above its line.
    const int m = AsUWORD(y0 - 1);
    path.addRect(0, m - blockHeight, w, blockHeight);
    path.addText(x, m - (number.descent + 2), number.font, text);
    path.addRect(0, m + 1, w, 1);
}

void cBasicGraphicsFactory::DrawHistogramScaleNumber(QSize size, unsigned short position, QString text,
                                                     QPainterPath& path)
{
    const sNumberFont number = NumberFont();
    const int w = size.width();
    const int y0 = AsUWORD(size.height() - position);
    const int baseline = y0 + AsUWORD(number.height / 2 - number.descent);
    path.addText(2, baseline, number.font, text);
    path.addText(w - 14, baseline, number.font, text);
    path.addRect(16, y0, w - 32, 1);
}

QImage cBasicGraphicsFactory::ScaledMeter::GetPixmap(QSize size, QString style)
{
    const QImage bar = MeterGradient::GetPixmap(size, style);
    const QImage overlay = GetMeterScale(size, style);
    QImage canvas = NewCanvas(size);
    if (canvas.isNull())
        return canvas;
    // A part that could not be drawn is left out, so the other still shows.
    QPainter painter(&canvas);
    if (!bar.isNull())
        painter.drawImage(QPoint(0, 0), bar);
    if (!overlay.isNull())
        painter.drawImage(QPoint(0, 0), overlay);
    return canvas;
}

QImage cBasicGraphicsFactory::ScaledStereoMeter::GetPixmap(QSize size, QString style)
{
    const QImage bar = StereoMeterGradient::GetPixmap(size, style);
    const QImage overlay = GetStereoMeterScale(size, style);
    QImage canvas = NewCanvas(size);
    if (canvas.isNull())
        return canvas;
    QPainter painter(&canvas);
    if (!bar.isNull())
        painter.drawImage(QPoint(0, 0), bar);
    if (!overlay.isNull())
        painter.drawImage(QPoint(0, 0), overlay);
    return canvas;
}

QImage cBasicGraphicsFactory::SeparateMeterScale::GetPixmap(QSize size, QString style)
{
    QImage canvas = NewCanvas(size);
    if (canvas.isNull())
        return canvas;
    const int w = size.width();
    const int h = size.height();
    const sScaleRange range = ReadScaleRange(style);
    const cScaleLayout layout(h, range);
    if (!layout.Rises())
        return canvas; // no levels to place the labels at
    struct sLabel
    {
        int gain;
        const char* text;
    };
    const sLabel labels[] = {{2560, "+10"}, {0, "0"}, {-2560, "-10"}, {-5120, "-20"}};
    // A scale standing left of its meter aligns its labels toward the meter.
    const int alignment = style.contains(QLatin1String("LEFT")) ? Qt::AlignRight : Qt::AlignLeft;
    QPainter painter(&canvas);
    painter.setFont(cFontManager::Instance()->TextStyleFont(cFontManager::TEXT_STYLE_WHITE));
    painter.setPen(Qt::white);
    for (const sLabel& label : labels) {
        const QRect box(0, (h - 5) - layout.Distance(label.gain), w, 10);
        painter.drawText(box, alignment, QString::fromLatin1(label.text));
    }
    return canvas;
}
