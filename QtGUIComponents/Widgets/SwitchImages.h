#pragma once

#include "VNNet/Core/VNTypes.h"

#include <QtGui/QImage>

#include <array>
#include <vector>

class QWidget;

/// The images of one switch size and style: for each state an up, a down (pressed) and a
/// disabled image. Made by a switch-image factory and painted into switch widgets; the caching
/// factory owns the shared sets. GUI thread.
class cSwitchImages
{
public:
    enum eDisplayState
    {
        DISPLAY_UP = 0,
        DISPLAY_DOWN = 1,
        DISPLAY_DISABLED = 2
    };

    explicit cSwitchImages(UBYTE numberOfStates);
    virtual ~cSwitchImages();
    cSwitchImages(const cSwitchImages&) = delete;
    cSwitchImages& operator=(const cSwitchImages&) = delete;

    UBYTE GetNumberOfStates() const { return mNumberOfStates; }

    /// Stores the image; replacing an image already there is reported and done all the same.
    /// Returns false and reports when the state or display state is out of range.
    bool SetPixmap(UBYTE state, eDisplayState display, QImage image);
    /// As SetPixmap with the image read from the file; returns false and reports when the indexes
    /// are out of range or the file gives no image.
    bool SetPixmapFromFile(UBYTE state, eDisplayState display, const char* path);

    /// Copies of the state's images; a null image, with a report, for a state out of range.
    QImage GetUpPixmap(UBYTE state) const;
    QImage GetDownPixmap(UBYTE state) const;
    QImage GetDisabledPixmap(UBYTE state) const;

    /// Draws the image scaled into the widget less the four margins; rotated, the image's width
    /// runs down the widget's height. Reports and draws nothing for a bad state, display state or
    /// widget. Call from the widget's paint event.
    void Paint(QWidget* widget, UBYTE state, eDisplayState display, int top, int right, int bottom, int left,
               bool rotate) const;

private:
    bool IndexesValid(const char* operation, UBYTE state, int display) const;
    QImage Image(const char* operation, UBYTE state, eDisplayState display) const;

    UBYTE mNumberOfStates;
    std::vector<std::array<QImage, 3>> mImages; // per state: up, down, disabled
};
