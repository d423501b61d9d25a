/*
 * Keeps the images of one switch set in memory and draws the one that fits a widget's state and
 * display state. A set starts with null images; the two setters fill it, and the getters and Paint
 * then read it without changing it. The setters and getters go through one index check that
 * reports and refuses, so a bad index never reaches the vector. Paint makes its own check because
 * it also needs a widget.
 */
#include "QtGUIComponents/Widgets/SwitchImages.h"

#include "QtGUIComponents/BasicGraphicsFactory/FactoryDrawing.h"
#include "VNNet/Core/DebugTrace.h"

#include <QtCore/QRect>
#include <QtGui/QPainter>
#include <QtWidgets/QWidget>

cSwitchImages::cSwitchImages(UBYTE numberOfStates)
    : mNumberOfStates(numberOfStates)
    , mImages(numberOfStates)
{
}

cSwitchImages::~cSwitchImages() = default;

bool cSwitchImages::IndexesValid(const char* operation, UBYTE state, int display) const
{
    // The display state arrives as an int so that a value cast into the enum from outside its
    // range is caught too. A set of 0 states refuses every state.
    if (state < mNumberOfStates && display >= DISPLAY_UP && display <= DISPLAY_DISABLED)
        return true;
    DEBUG_ERR_TRACE("cSwitchImages::%s: index out of range: mNumberOfStates: %d,  StateIndex: %d,  DisplayState: %d",
                    operation, int(mNumberOfStates), int(state), display);
    return false;
}

bool cSwitchImages::SetPixmap(UBYTE state, eDisplayState display, QImage image)
{
    if (!IndexesValid("SetPixmap", state, int(display)))
        return false;
    QImage& place = mImages[state][size_t(display)];
    if (!place.isNull())
        DEBUG_ERR_TRACE("cSwitchImages::SetPixmap() where a Pixmap already exists! Are you sure you meant to do this?");
    place = std::move(image);
    return true;
}

bool cSwitchImages::SetPixmapFromFile(UBYTE state, eDisplayState display, const char* path)
{
    // Checked before the file is read, so bad indexes cost no disk access and are reported under
    // this method's name.
    if (!IndexesValid("SetPixmapFromFile", state, int(display)))
        return false;
    const QImage image(QString::fromLocal8Bit(path ? path : ""));
    if (image.isNull()) {
        DEBUG_ERR_TRACE("cSwitchImages::SetPixmapFromFile: no image in \"%s\"", path ? path : "");
        return false;
    }
    return SetPixmap(state, display, image);
}

QImage cSwitchImages::Image(const char* operation, UBYTE state, eDisplayState display) const
{
    if (!IndexesValid(operation, state, int(display)))
        return QImage();
    // QImage shares its pixels until one side changes them, so the returned copy is cheap and
    // editing it leaves the set as it was.
    return mImages[state][size_t(display)];
}

QImage cSwitchImages::GetUpPixmap(UBYTE state) const
{
    return Image("GetUpPixmap", state, DISPLAY_UP);
}

QImage cSwitchImages::GetDownPixmap(UBYTE state) const
{
    return Image("GetDownPixmap", state, DISPLAY_DOWN);
}

QImage cSwitchImages::GetDisabledPixmap(UBYTE state) const
{
    return Image("GetDisabledPixmap", state, DISPLAY_DISABLED);
}

void cSwitchImages::Paint(QWidget* widget, UBYTE state, eDisplayState display, int top, int right, int bottom, int left,
                          bool rotate) const
{
    const int displayIndex = int(display);
    if (displayIndex < DISPLAY_UP || displayIndex > DISPLAY_DISABLED || !widget || state >= mNumberOfStates) {
        DEBUG_ERR_TRACE("cSwitchImages::Paint: mNumberOfStates: %d,  StateIndex: %d,  DisplayState: %d,  %s",
                        int(mNumberOfStates), int(state), displayIndex,
                        widget ? widget->objectName().toLocal8Bit().constData() : "NULL");
        return;
    }
    QPainter painter(widget);
    nFactoryDrawing::HintsOn(painter);
    const QImage& image = mImages[state][size_t(displayIndex)];
    // A place that was never filled leaves the widget undrawn, without a report.
    if (image.isNull())
        return;
    const int w = widget->width();
    const int h = widget->height();
    if (!rotate) {
        painter.drawImage(QRect(left, top, w - left - right, h - top - bottom), image);
        return;
    }
    // After these two steps a point (x, y) lands at (w - y, x), so x runs down the widget. In a 20
    // by 40 widget without margins the target is 40 wide and 20 high, and fills it exactly.
    painter.translate(w, 0);
    painter.rotate(90);
    painter.drawImage(QRect(top, left, h - top - bottom, w - left - right), image);
}
