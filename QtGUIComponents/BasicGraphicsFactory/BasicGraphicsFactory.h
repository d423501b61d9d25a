#pragma once

#include <QtGui/QColor>
#include <QtGui/QImage>

class QPainterPath;
class QSize;
class QString;

/// Draws in code the images of the image provider and the widget set: one nested class per kind
/// of image, each with a static GetPixmap(size, style id) that returns a newly drawn ARGB32
/// image (null when it cannot draw the id), plus the operations the families share. Never
/// instantiated; keeps no state, so the image-loading thread and the GUI thread draw at once.
class cBasicGraphicsFactory
{
public:
    cBasicGraphicsFactory() = delete;

    // Meter bars.

    /// The dark rounded body of an empty meter; the id is not read.
    class MeterBorderedBackground
    {
    public:
        static QImage GetPixmap(QSize size, QString style);
    };

    /// One channel's half of a stereo body (" RIGHT " in the id for the right one), open
    /// toward the other half.
    class StereoMeterBorderedBackground
    {
    public:
        static QImage GetPixmap(QSize size, QString style);
    };

    /// The coloured bar a meter uncovers, by the colour scheme the id starts with, laid out on
    /// the id's scale.
    class MeterGradient
    {
    public:
        static QImage GetPixmap(QSize size, QString style);
    };

    /// Hard green, yellow and red bands at 3 dB and 14 dB on the id's scale.
    class ThreeColourMeter
    {
    public:
        static QImage GetPixmap(QSize size, QString style);
    };

    /// One channel's half of a stereo bar.
    class StereoMeterGradient
    {
    public:
        static QImage GetPixmap(QSize size, QString style);
    };

    // Meter scales.

    /// A meter bar with its scale drawn over it.
    class ScaledMeter
    {
    public:
        static QImage GetPixmap(QSize size, QString style);
    };

    /// One channel's half of a stereo bar with its half of the scale.
    class ScaledStereoMeter
    {
    public:
        static QImage GetPixmap(QSize size, QString style);
    };

    /// White labels at +10, 0, -10 and -20 dB to stand beside a meter.
    class SeparateMeterScale
    {
    public:
        static QImage GetPixmap(QSize size, QString style);
    };

    /// Three horizontal bands: top from row 0, middle below it, bottom from bottomStart, on a
    /// canvas of the bottom colour.
    static QImage GetThreeColourPixmap(QSize size, QColor bottom, QColor middle, QColor top, int topHeight,
                                       int bottomStart, int middleHeight, int bottomHeight);
    /// The translucent overlay of a meter's scale; null, with a report, for a numbered scale of
    /// no meter kind.
    static QImage GetMeterScale(QSize size, QString style);
    /// One channel's half of the overlay of a stereo pair, drawn at twice the width.
    static QImage GetStereoMeterScale(QSize size, QString style);
    /// Adds a numbered mark position pixels above the bottom: the number in a block under its
    /// line, or above it when inverted.
    static void DrawMeterScaleNumber(QSize size, unsigned short position, QString text, bool inverted,
                                     QPainterPath& path);
    /// Adds a histogram mark: the number at both sides and a line between them.
    static void DrawHistogramScaleNumber(QSize size, unsigned short position, QString text, QPainterPath& path);

    /// The translucent layer that dims what lies under a blocking overlay.
    static QColor GetBlockingLayerColour();
};
