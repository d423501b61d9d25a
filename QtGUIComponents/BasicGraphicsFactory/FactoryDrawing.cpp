/*
 * Turns style ids into numbers and colours and prepares the canvases, pens and hints that the
 * image classes draw with. Reading is lenient: a missing or unreadable part gives zero, an invalid
 * colour or an empty pattern, and no error is raised. Callers therefore have to test the colours
 * for validity themselves.
 */
#include "QtGUIComponents/BasicGraphicsFactory/FactoryDrawing.h"

#include "QtGUIComponents/Widgets/DrawingUtility.h"

#include <QtCore/QRegularExpression>
#include <QtCore/QStringList>
#include <QtGui/QPainter>
#include <QtGui/QPen>

#include <climits>
#include <cmath>

namespace nFactoryDrawing {

QImage NewCanvas(const QSize& size)
{
    QImage canvas(size, QImage::Format_ARGB32);
    // QImage leaves new pixels uninitialised, so without the fill the undrawn areas would show
    // random content.
    if (!canvas.isNull())
        canvas.fill(Qt::transparent);
    return canvas;
}

void HintsOn(QPainter& painter)
{
    cDrawingUtility::SetHighQuality(painter);
}

QPen OutlinePen(const QColor& colour, double width)
{
    QPen pen(QBrush(colour), width, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
    return pen;
}

static SWORD ReadSection(const QStringList& sections, int index)
{
    if (index >= sections.size())
        return 0;
    bool ok = false;
    const qlonglong value = sections.at(index).toLongLong(&ok);
    if (!ok)
        return 0;
    // Going through unsigned makes the wrap explicit: 65530 is 0xFFFA and becomes -6, while -20
    // stays -20.
    return static_cast<SWORD>(static_cast<UWORD>(static_cast<qulonglong>(value) & 0xFFFFu));
}

sScaleRange ReadScaleRange(const QString& style)
{
    // "X**-20**Y**10" splits into X, -20, Y and 10, giving bottom -20 and top 10.
    const QStringList sections = style.split(QStringLiteral("**"));
    return {ReadSection(sections, 1), ReadSection(sections, 3)};
}

double ReadRealSection(const QString& style, int index)
{
    const QStringList sections = style.split(QStringLiteral("**"));
    if (index < 0 || index >= sections.size())
        return 0.0;
    bool ok = false;
    const double value = sections.at(index).toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return 0.0;
    return value;
}

sColourSegment ReadColourSegment(const QString& style)
{
    // Made per call: a shared expression compiles lazily, which would be shared mutable state.
    const QRegularExpression segmentPattern(QStringLiteral("\\|[\\S]*\\|"));
    const QRegularExpression fieldPattern(
        QStringLiteral("-BGCOLOUR:(?<bgcolour>#[\\S]*?)-|-FGCOLOUR:(?<fgcolour>#[\\S]*?)-|"
                       "-BGPATTERN:(?<bgpattern>[\\S]*?)-"));
    sColourSegment segment;
    const QRegularExpressionMatch found = segmentPattern.match(style);
    if (!found.hasMatch())
        return segment;
    QRegularExpressionMatchIterator fields = fieldPattern.globalMatch(found.captured(0));
    while (fields.hasNext()) {
        const QRegularExpressionMatch field = fields.next();
        // A colour Qt cannot read leaves the one read before (or the default) in place.
        const QColor background(field.captured(QStringLiteral("bgcolour")));
        if (background.isValid())
            segment.background = background;
        const QColor foreground(field.captured(QStringLiteral("fgcolour")));
        if (foreground.isValid())
            segment.foreground = foreground;
        // Tests whether the group took part in the match, not whether it has text: a colour field
        // leaves the pattern alone, while an empty pattern field clears it.
        if (field.capturedStart(QStringLiteral("bgpattern")) >= 0)
            segment.pattern = field.captured(QStringLiteral("bgpattern"));
    }
    return segment;
}

int TruncToInt(float value)
{
    if (std::isnan(value))
        return 0;
    // INT_MAX as a float rounds up to 2147483648, which no int can hold, so equality must be
    // caught before the cast.
    if (value >= static_cast<float>(INT_MAX))
        return INT_MAX;
    if (value <= static_cast<float>(INT_MIN))
        return INT_MIN;
    return static_cast<int>(value);
}

int RoundToInt(float value)
{
    return TruncToInt(std::roundf(value));
}

QByteArray ReportText(const QString& style)
{
    return style.toLocal8Bit();
}

} // namespace nFactoryDrawing
