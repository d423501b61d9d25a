#pragma once

#include "QtGUIComponents/Widgets/UserControl.h"

#include "VNNet/Core/VNTypes.h"

#include <QtCore/QPoint>
#include <QtCore/QRect>
#include <QtGui/QPixmap>

#include <atomic>
#include <memory>

class QTouchEvent;
class cFaderWidget;

/// The images of a fader, built for the fader's current size: the slot (background), the knob
/// and an optional scale (none here; a derived set may draw one and cut the knob out of the
/// background). Owned by its fader; GUI thread.
class cFaderImageData
{
public:
    cFaderImageData() = default;
    virtual ~cFaderImageData();
    cFaderImageData(const cFaderImageData&) = delete;
    cFaderImageData& operator=(const cFaderImageData&) = delete;

    virtual void CreateScale() { }
    /// The knob: a dark rounded bar with a white centre line, the fader's width by its knob height.
    virtual void CreateFader();
    /// The slot, black, or orange while the fader is displayed as connected.
    virtual void CreateBackground();

    cFaderWidget* mFader = nullptr;
    QPixmap mScaleImage;
    QPixmap mBackgroundImage;
    QPixmap mFaderImage;
    bool mCutKnobOutOfBackground = false;
};

/// The drawn vertical fader: its position 0.0..1.0 is the height of a knob in a slot. Dragged by
/// its knob with the mouse (one pixel is one pixel of knob travel) and by one touch point that it
/// tracks itself.
///
/// GUI thread, except UpdateToPos, which a driver's networked object calls on the Syscall thread:
/// the position, the travel and the knob's offset are atomics and the repaint is queued
/// (cDrawingUtility::Update).
class cFaderWidget : public cUserControl
{
    Q_OBJECT

public:
    static constexpr int kKnobHeight = 40;

    explicit cFaderWidget(cControlData::tControlFlags flags = {}, QWidget* parent = nullptr);
    /// Announces the deletion (AboutToBeDeleted) before anything of the fader goes, so that a
    /// driver's object stops reaching it first.
    ~cFaderWidget() override;

    void RequestUpdate();
    /// Takes ownership of d (null is reported and ignored) in place of the current image data.
    void SetFaderImageData(cFaderImageData* d);
    cFaderImageData* FaderImageData() const { return mImageData.get(); }
    /// k is kept as a byte.
    void SetFaderKnobHeight(int k);
    void ReScale();
    /// The knob's rectangle.
    QRect GetFaderBounds() const;
    void SetShowFaderWhenDisabled(bool show) { mShowFaderWhenDisabled = show; }
    bool ShowFaderWhenDisabled() const { return mShowFaderWhenDisabled; }

    void SetBypassed(bool bypassed) override;
    void SetCurrentPos(float position) override;
    /// Any thread: the position is kept as given (beyond the travel too), the knob stays on it.
    void UpdateToPos(float position) override;

    void BeginGesture(QPoint p) override;
    void UpdateGesture(QPoint p) override;
    /// The drag ends on the release itself (mouse or touch), not here.
    void EndGesture(QPoint) override { }

    UBYTE KnobHeight() const { return mKnobHeight.load(std::memory_order_relaxed); }
    int Travel() const { return mTravel.load(std::memory_order_acquire); }
    /// The knob's distance above the bottom of its travel.
    int KnobOffset() const { return mKnobOffset.load(std::memory_order_acquire); }
    bool IsPressed() const { return mPressed; }
    bool IsTrackingOwnTouch() const { return mTouchTracking; }
    int OwnTrackedTouchId() const { return mTrackedTouchId; }
    int GrabOffset() const { return mGrabOffset; }
    QPoint CursorRestorePoint() const { return mCursorRestorePoint; }

signals:
    void RequestPixmapUpdate();

protected slots:
    void UpdatePixmaps();

protected:
    virtual bool touchEvent(QTouchEvent* e);

    bool event(QEvent* e) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    /// The end of a press: the cursor back on the knob where it was grabbed, the highlight off,
    /// the drag over and the images rebuilt. A mouse release and a touch end both come here.
    void Release();
    void RebuildImages();
    void RequestRepaint();

    std::unique_ptr<cFaderImageData> mImageData;
    QPoint mLastGesturePoint;
    QPoint mCursorRestorePoint;
    int mGrabOffset = 0;
    std::atomic<UBYTE> mKnobHeight{kKnobHeight};
    std::atomic<int> mTravel{kKnobHeight};
    bool mPressed = false;
    bool mShowFaderWhenDisabled = false;
    std::atomic<int> mKnobOffset{kKnobHeight};
    bool mTouchTracking = false;
    int mTrackedTouchId = -2;
    // The modifiers of the input event driving the gesture (Ctrl moves finely).
    Qt::KeyboardModifiers mGestureModifiers;
};
