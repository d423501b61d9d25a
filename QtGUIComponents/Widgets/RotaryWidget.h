#pragma once

#include "QtGUIComponents/Widgets/UserControl.h"

#include "VNNet/Core/VNTypes.h"

#include <QtCore/QLineF>
#include <QtCore/QPoint>
#include <QtCore/QRect>
#include <QtGui/QColor>
#include <QtGui/QImage>
#include <QtGui/QPixmap>

#include <array>
#include <atomic>
#include <memory>

class QPainter;
class QPainterPath;
class QRadialGradient;

/// The images of a rotary drawn from pictures: the pot image turns over the backgrounds.
/// Supplied and kept by the caller; the rotary only reads it.
struct sAffinePotImages
{
    QImage mBackground;
    /// Shown while the rotary is displayed as connected to an external controller.
    QImage mConnectedBackground;
    /// Shown over the background while the rotary is disabled (no pot then).
    QImage mDisabledOverlay;
    QImage mPot;
    UWORD mSteps = 0;
    /// Degrees added to the rotary's angle when the pot is turned.
    UWORD mRotationOffset = 0;
    UWORD mXInset = 0;
    UWORD mYInset = 0;
    /// Only its low byte is used.
    UWORD mDegreesPerStep = 0;
};

/// The drawn rotary control: its position is the angle of a pointer over 270 degrees (135 steps
/// of 2), from 45 degrees (down-left) to 315 (down-right), 0 pointing straight down. Drawn from
/// a colour (a shaded disc with a pointer) or from a set of images, with an optional value arc
/// and zero-point mark; turned by dragging right or up.
///
/// GUI thread, except UpdateToPos, which a driver's networked object calls on the Syscall
/// thread: the position, the angle and the rotated image's validity are atomics and the repaint
/// is queued (cDrawingUtility::Update).
class cRotaryWidget : public cUserControl
{
    Q_OBJECT

public:
    enum eRotaryStyle : int
    {
        eNoArc = 0,
        eArcFromMinimum = 1,
        eArcFromCentre = 2
    };
    enum eStandardRotarySizes : int
    {
        eSize80 = 0,
        eSize56 = 1,
        eSize40 = 2,
        eSize35 = 3,
        eSize20 = 4
    };

    static constexpr int kColourStartAngle = 45;
    static constexpr int kColourEndAngle = 315;
    static constexpr UBYTE kColourDegreesPerStep = 2;
    static constexpr UWORD kColourSteps = 135;

    explicit cRotaryWidget(cControlData::tControlFlags flags = {}, QWidget* parent = nullptr);
    /// Announces the deletion (AboutToBeDeleted) before anything of the rotary goes, so that a
    /// driver's object stops reaching it first.
    ~cRotaryWidget() override;

    void SetIndicatorStyle(eRotaryStyle style);
    /// The disc's colour (and the arc's); the colour image is rebuilt.
    void SetColour(QColor colour);
    void SetZeroPointColour(QColor colour);
    /// Filled behind the knob; opaque when its alpha is 255.
    void SetBackground(QColor colour);
    /// How far the arc of an image-mode rotary lies inside the pot's square.
    void SetRadialInset(float inset);
    void MakeRigid(int width, int height);
    /// A value outside the table is reported and the size stays.
    void SetStandardSize(eStandardRotarySizes size);
    /// Marks position p (clamped to 0..1) on the rim: the angle that position shows.
    void SetZeroPoint(float p);
    void UpdateZeroLocation();
    /// The knob's radius and square from the widget's size.
    void UpdateRadius();
    /// From now on drawn from images (not owned; null is reported and ignored); with fitToImages
    /// the widget takes the background's size and the insets.
    void SetAffinePotImages(sAffinePotImages* images, bool fitToImages);

    void SetCurrentPos(float position) override;
    /// Any thread: clamped to 0..1; the angle moves by whole steps.
    void UpdateToPos(float position) override;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    void BeginGesture(QPoint p) override;
    void UpdateGesture(QPoint p) override;
    void EndGesture(QPoint p) override;

    int CurrentAngle() const { return mCurrentAngle.load(std::memory_order_acquire); }
    int StartAngle() const { return mStartAngle.load(std::memory_order_relaxed); }
    int EndAngle() const { return mEndAngle.load(std::memory_order_relaxed); }
    int AngleSpan() const { return mAngleSpan.load(std::memory_order_relaxed); }
    UBYTE DegreesPerStep() const { return mDegreesPerStep.load(std::memory_order_relaxed); }
    UWORD StepCount() const { return mStepCount.load(std::memory_order_relaxed); }
    float Radius() const { return mRadius; }
    float Diameter() const { return mDiameter; }
    float XOffset() const { return mXOffset; }
    float YOffset() const { return mYOffset; }
    QRect KnobRect() const { return mKnobRect; }
    eRotaryStyle IndicatorStyle() const { return mIndicatorStyle; }
    bool ValueArcShown() const { return mValueArcShown; }
    int ArcStartAngle() const { return mArcStartAngle; }
    /// The arc's span in Qt's sixteenths of a degree (counter-clockwise positive), as drawn now.
    int ArcSpan() const;
    int ZeroPointAngle() const { return mZeroPointAngle; }
    QLineF ZeroPointMark() const { return mZeroPointMark; }
    float PointerLineWidth() const { return mPointerLineWidth; }
    QColor Colour() const { return mColour; }
    bool InImageMode() const { return mImages != nullptr; }
    /// Where the cursor goes back to when a drag ends (global coordinates).
    QPoint CursorRestorePoint() const { return mCursorRestorePoint; }

signals:
    void RequestPixmapUpdate();
    void Pressed();

protected:
    virtual void CreateRotaryFromImages();
    virtual void CalculateRotatedRotary();
    void CreateRotaryFromColour();

    bool event(QEvent* e) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private slots:
    void CreateRotary();

private:
    /// The angle position p shows: whole steps from the start, within start..end.
    int AngleForPosition(float p) const;
    void ComputeZeroPointMark();
    void DrawArc(QPainter& painter, const QRectF& square) const;
    void RequestRepaint();

    QPoint mLastGesturePoint;
    float mDiameter = 0.0f;
    float mRadius = 0.0f;
    std::atomic<int> mCurrentAngle{kColourStartAngle};
    std::atomic<int> mStartAngle{kColourStartAngle};
    std::atomic<int> mEndAngle{kColourEndAngle};
    std::atomic<UBYTE> mDegreesPerStep{kColourDegreesPerStep};
    std::atomic<bool> mRotatedImageValid{false};
    // Normal, displayed as connected, disabled; built at the widget's size.
    std::unique_ptr<std::array<QPixmap, 3>> mImageBackgrounds;
    sAffinePotImages* mImages = nullptr;
    std::atomic<UWORD> mStepCount{kColourSteps};
    int mZeroPointAngle = 0;
    QLineF mZeroPointMark;
    float mPointerLineWidth = 3.0f;
    QPixmap mBaseImage;
    std::unique_ptr<QRadialGradient> mShadingGradient;
    std::unique_ptr<QPainterPath> mShadingPath;
    std::unique_ptr<QPainterPath> mRingPath;
    QPixmap mRotatedImage;
    QColor mColour{70, 70, 70, 190};
    QColor mZeroPointColour{Qt::white};
    float mYOffset = 0.0f;
    float mXOffset = 0.0f;
    QRect mKnobRect;
    eRotaryStyle mIndicatorStyle = eNoArc;
    bool mValueArcShown = false;
    int mArcStartAngle = 0;
    int mArcExtraSpan = 0;
    float mRadialInset = 1.5f;
    QPoint mCursorRestorePoint;
    std::atomic<int> mAngleSpan{kColourEndAngle - kColourStartAngle};
    QColor mBackgroundColour;
    bool mBackgroundSet = false;
    // The modifiers of the input event driving the gesture (Ctrl moves finely).
    Qt::KeyboardModifiers mGestureModifiers;
};
