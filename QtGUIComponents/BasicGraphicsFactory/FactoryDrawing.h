#pragma once

#include "VNNet/Core/VNTypes.h"

#include <QtGui/QColor>
#include <QtGui/QImage>

class QPainter;
class QPen;
class QSize;
class QString;

/// What every image class of the graphics factory shares: the canvas, the hints, the outline pen
/// and the reading of style ids. Stateless; any thread.
namespace nFactoryDrawing {

/// The dark ground of lists, panels and title bars.
inline const QColor kDarkGround(0x1e, 0x1e, 0x1e);

/// A new 32-bit ARGB (not premultiplied) image, fully transparent; null for an empty size.
QImage NewCanvas(const QSize& size);
/// Antialiasing, smooth pixmap transformation and high-quality antialiasing.
void HintsOn(QPainter& painter);
/// A solid outline pen with square caps and bevel joins.
QPen OutlinePen(const QColor& colour, double width = 1.0);

/// Bottom and top of a scale: sections 1 and 3 of the id split at "**", as 16-bit signed
/// numbers (only the low 16 bits of a larger one), 0 when missing or not a number.
struct sScaleRange
{
    SWORD bottom = 0;
    SWORD top = 0;
};
sScaleRange ReadScaleRange(const QString& style);
/// Section index of the id split at "**" as a real number; 0 when missing, not a number or not
/// finite.
double ReadRealSection(const QString& style, int index);

/// The colours of a panel id's colour segment: the first run of non-space characters between two
/// "|", holding "-BGCOLOUR:#..-", "-FGCOLOUR:#..-" and "-BGPATTERN:..-" fields, each with its own
/// pair of dashes, the last of a field winning. A colour missing or not readable stays invalid.
struct sColourSegment
{
    QColor background;
    QColor foreground;
    QString pattern;
};
sColourSegment ReadColourSegment(const QString& style);

/// Whole-number parts of single-precision results, kept within int so that no scale, however
/// steep, overflows.
int TruncToInt(float value);
/// roundf (halves away from zero), then TruncToInt.
int RoundToInt(float value);

/// The id as the error reports print it.
QByteArray ReportText(const QString& style);

} // namespace nFactoryDrawing
