#pragma once

#include <QtGui/QColor>
#include <QtGui/QImage>

class QPainterPath;
class QPen;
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

    // Faders and rotaries.

    /// The dark rounded fader knob with its white grip line; the id is not read.
    class FaderKnob
    {
    public:
        static QImage GetPixmap(QSize size, QString style);
    };

    /// The narrow slot a fader runs in, lit orange unless "INACTIVE".
    class FaderSlot
    {
    public:
        static QImage GetPixmap(QSize size, QString style);
    };

    /// The black fader track, with a labelled scale for an editor fader's "SCALE" id.
    class FaderBackground
    {
    public:
        static QImage GetPixmap(QSize size, QString style);
    };

    /// The rotary knob and its 2-pixel ring, coloured by the id; "*ON*" lights the ring.
    class Rotary
    {
    public:
        static QImage GetPixmap(QSize size, QString style);
    };

    /// The rotary's pointer, drawn pointing up and stopped at the knob's edge.
    class RotaryDial
    {
    public:
        static QImage GetPixmap(QSize size, QString style);
    };

    /// The glow round a selected rotary ("ROTARY") or pan control ("PAN").
    class SelectionGlow
    {
    public:
        static QImage GetPixmap(QSize size, QString style);
    };

    // Buttons, LEDs, radio buttons and cells.

    /// A basic button in the colour its id starts with, in its off, on, pressed or disabled look.
    class ButtonPixmap
    {
    public:
        static QImage GetPixmap(QSize size, QString style);
    };

    /// A round LED, lit for "*ON*", red unless the id names "GREEN" or "YELLOW".
    class LED
    {
    public:
        static QImage GetPixmap(QSize size, QString style);
    };

    /// A round radio button, grey and translucent for "*OFF*".
    class RadioButton
    {
    public:
        static QImage GetPixmap(QSize size, QString style);
    };

    /// A grid cell; "STEREO" adds the channel letters.
    class Cell
    {
    public:
        static QImage GetPixmap(QSize size, QString style);
    };

    /// A calendar day's square: unselectable, selectable or selected.
    class CalendarCell
    {
    public:
        static QImage GetPixmap(QSize size, QString style);
    };

    // Tabs, panels and page controls.

    /// A tab with asymmetric corners, open toward its pane at an edge.
    class TabBackground
    {
    public:
        static QImage GetPixmap(QSize size, QString style);
    };

    /// The pane under a row of tabs, with room for the tab bar on the sides the id names.
    class TabPane
    {
    public:
        static QImage GetPixmap(QSize size, QString style);
    };

    /// A transparent canvas under a row of tabs.
    class TabBar
    {
    public:
        static QImage GetPixmap(QSize size, QString style);
    };

    /// A panel's frame in the colours of the id, with a title bar for "TITLE".
    class Panel
    {
    public:
        static QImage GetPixmap(QSize size, QString style);
    };

    /// The opaque black ground of a page control.
    class PageControlBackground
    {
    public:
        static QImage GetPixmap(QSize size, QString style);
    };

    /// One page control dot, dark for "OFF".
    class PageControlPip
    {
    public:
        static QImage GetPixmap(QSize size, QString style);
    };

    /// One pager dot, darker for "OFF".
    class FlickablePagerDot
    {
    public:
        static QImage GetPixmap(QSize size, QString style);
    };

    // List boxes and list selection.

    /// The grey rounded ground of a list box; the id is not read.
    class ListboxBackground
    {
    public:
        static QImage GetPixmap(QSize size, QString style);
    };

    /// The list box's scroll slider, always drawn at 40 x 20.
    class ListboxSlider
    {
    public:
        static QImage GetPixmap(QSize size, QString style);
    };

    /// A pill outlined green on the left half and grey on the right.
    class ListboxSliderGroove
    {
    public:
        static QImage GetPixmap(QSize size, QString style);
    };

    /// The ground of one list item; the id is not read.
    class ListboxItemBackground
    {
    public:
        static QImage GetPixmap(QSize size, QString style);
    };

    /// The translucent overlay of an inactive, active or highlighted list item.
    class ListboxItemOverlay
    {
    public:
        static QImage GetPixmap(QSize size, QString style);
    };

    /// The dark pill-shaped track of a list selection.
    class ListSelectionWidgetBase
    {
    public:
        static QImage GetPixmap(QSize size, QString style);
    };

    /// The round handle of a list selection: a green ring, filled when "INACTIVE".
    class ListSelectionWidgetHandle
    {
    public:
        static QImage GetPixmap(QSize size, QString style);
    };

    // Value, pan, progress, arrow and icon grounds.

    /// The ground of a value display in its inactive, active or disabled colours.
    class ValueWidgetBase
    {
    public:
        static QImage GetPixmap(QSize size, QString style);
    };

    /// The ground of a pan control with its centre lines and channel letters.
    class PanWidgetBase
    {
    public:
        static QImage GetPixmap(QSize size, QString style);
    };

    /// The light bar of a progress indicator.
    class ProgressBar
    {
    public:
        static QImage GetPixmap(QSize size, QString style);
    };

    /// The opaque dark track of a progress indicator.
    class ProgressBarBackground
    {
    public:
        static QImage GetPixmap(QSize size, QString style);
    };

    /// An editor's small arrow, down or "UP", solid when "ENABLED".
    class EditorArrow
    {
    public:
        static QImage GetPixmap(QSize size, QString style);
    };

    /// The blank canvas that icons are drawn over.
    class Icon
    {
    public:
        static QImage GetPixmap(QSize size, QString style);
    };

    /// A basic button of the colour: the pressed and disabled looks are made from the plain one.
    static QImage CreateBasicButtonPixmap(QSize size, QString style, QColor colour);
    /// The pressed look: up moved right and down by half of what scaling it by factor would take off.
    static QImage CreateDownFromUp(QImage up, float factor);
    /// The disabled look: up under a veil of the blocking-layer colour in up's own shape.
    static QImage CreateDisabledFromUp(QImage up);
    /// The frame of a panel in the colours of the id's colour segment.
    static QImage CreatePanelBackground(QSize size, QString style);
    /// A panel's title bar: the size's width and always 40 pixels high.
    static QImage CreatePanelTitleBar(QSize size, QString style);
    /// The pen that coloured rotary controls are painted with: solid orange, 4 pixels, round caps,
    /// bevel joins.
    static QPen GetRotaryPen();

    // Calendar cell colours.
    static const QColor UNSELECTABLE_CELL_BORDER;
    static const QColor UNSELECTABLE_CELL_FILL;
    static const QColor SELECTABLE_CELL_BORDER;
    static const QColor SELECTABLE_CELL_FILL;
    static const QColor SELECTED_CELL_BORDER;
    static const QColor SELECTED_CELL_FILL;
    static constexpr int CELL_BORDER_WIDTH = 2;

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
