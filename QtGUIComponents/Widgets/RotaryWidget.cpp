/*
 * Draws a rotary knob, either painted from colours or put together from the user's pictures, and
 * turns drags into positions from 0 to 1. UpdateToPos stores a position with its stepped angle and
 * marks the rotated knob stale; the next paintEvent turns the base picture again and lays the
 * other layers around it. SetCurrentPos wraps this for the user's moves and emits PositionChanged,
 * while UpdateToPos alone stays silent. The base picture is rebuilt when size, colour or pictures
 * change. SetAffinePotImages switches to pictures and replaces the angle scale.
 */
#include "QtGUIComponents/Widgets/RotaryWidget.h"

#include "QtGUIComponents/Widgets/DrawingUtility.h"

#include "VNNet/Core/DebugTrace.h"

#include <QtGui/QCursor>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QRadialGradient>

#include <algorithm>
#include <cmath>

namespace {

// Fills the disc while the value arc is shown, since the widget's own colour then goes to the arc.
const QColor kRotaryArcDiscColour(70, 70, 70, 190);
const QColor kRotaryPointerShadow(0, 0, 0, 128);
const QColor kRotaryConnectedColour(255, 165, 0);
// Edge lengths in pixels, indexed by the value of eStandardRotarySizes, so the order has to match
// that enum.
constexpr int kRotaryStandardSizes[] = {80, 56, 40, 35, 20};
constexpr int kRotarySizeHint = 15;
// The zero point's angle turns the rotary's (0 = down) into the screen's (0 = right).
constexpr int kColourZeroTurn = 90;
// With pictures the scale starts at 0, and 135 puts that start at the lower left: the cosine is
// negative, the sine positive, and y grows downwards.
constexpr int kImageZeroTurn = 135;

QPen RotaryPen(const QColor& colour, qreal width, Qt::PenCapStyle cap = Qt::SquareCap)
{
    return QPen(QBrush(colour), width, Qt::SolidLine, cap, Qt::BevelJoin);
}

} // namespace

cRotaryWidget::cRotaryWidget(cControlData::tControlFlags flags, QWidget* parent)
    : cUserControl(flags, parent)
{
    StorePosition(0.0f);
    setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::MinimumExpanding);
    UpdateRadius();
    connect(this, &cRotaryWidget::RequestPixmapUpdate, this, &cRotaryWidget::CreateRotary);
    // Emitted after the connection is made and after UpdateRadius has set the measures, because
    // CreateRotary runs at once here and draws from them.
    emit RequestPixmapUpdate();
}

cRotaryWidget::~cRotaryWidget()
{
    emit AboutToBeDeleted();
}

void cRotaryWidget::RequestRepaint()
{
    cDrawingUtility::Update(this);
}

// ---------------------------------------------------------------------------------------------
// Settings

void cRotaryWidget::SetIndicatorStyle(eRotaryStyle style)
{
    switch (style) {
    case eArcFromCentre:
        mValueArcShown = true;
        mArcStartAngle = 90;
        // The arc grows both ways from the top. With a start of 45 and a span of 270, the extra
        // 135 makes ArcSpan zero at 180, the middle, and gives -135 degrees at 315, the far end.
        mArcExtraSpan = AngleSpan() / 2;
        break;
    case eArcFromMinimum:
        mValueArcShown = true;
        // Arc angles count anticlockwise from the right, so 225 is the lower left.
        mArcStartAngle = 225;
        mArcExtraSpan = 0;
        break;
    case eNoArc: mValueArcShown = false; break;
    // Returns before the style is stored, so an unknown style leaves the indicator as it was.
    default: DEBUG_ERR_TRACE("SetIndicatorStyle unhandled style: %d", int(style)); return;
    }
    mIndicatorStyle = style;
    RequestRepaint();
}

void cRotaryWidget::SetColour(QColor colour)
{
    mColour = colour;
    // The colour may be painted into the base picture, so that has to be rebuilt. The zero-point
    // colour is applied afresh at each paint and needs no more than a repaint.
    emit RequestPixmapUpdate();
}

void cRotaryWidget::SetZeroPointColour(QColor colour)
{
    mZeroPointColour = colour;
    RequestRepaint();
}

void cRotaryWidget::SetBackground(QColor colour)
{
    mBackgroundColour = colour;
    mBackgroundSet = true;
    // Anything short of full alpha lets the parent show through, so Qt must then paint what lies
    // behind this widget first.
    if (colour.alpha() == 255)
        SetOpaque();
    else
        setAttribute(Qt::WA_OpaquePaintEvent, false);
    RequestRepaint();
}

void cRotaryWidget::SetRadialInset(float inset)
{
    if (inset == mRadialInset)
        return;
    mRadialInset = inset;
    RequestRepaint();
}

void cRotaryWidget::MakeRigid(int width, int height)
{
    setFixedSize(width, height);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void cRotaryWidget::SetStandardSize(eStandardRotarySizes size)
{
    // The enum may carry any cast value, so it is checked before it indexes the table; index 2,
    // for example, gives a fixed 40 by 40.
    const int index = int(size);
    if (index < 0 || index >= int(std::size(kRotaryStandardSizes))) {
        DEBUG_ERR_TRACE("SetStandardSize unhandled Size: %d", index);
        return;
    }
    MakeRigid(kRotaryStandardSizes[index], kRotaryStandardSizes[index]);
}

// Cuts to whole steps instead of rounding. With 27 steps of 10 degrees from 45 to 315, position
// 0.5 gives int(13.5) = 13 steps and an angle of 175; the last step is reached only at position 1.
int cRotaryWidget::AngleForPosition(float p) const
{
    const int steps = StepCount();
    const int start = StartAngle();
    const int end = EndAngle();
    const int n = std::clamp(int(float(steps) * p), 0, steps);
    const int angle = start + int(DegreesPerStep()) * n;
    // std::clamp is undefined when its upper bound lies below the lower one; the max rules that
    // out when the end angle is smaller than the start.
    return std::clamp(angle, start, std::max(start, end));
}

void cRotaryWidget::SetZeroPoint(float p)
{
    // A position that is not a number counts as 0 here, whereas the position setters below ignore
    // it.
    if (std::isnan(p))
        p = 0.0f;
    p = std::clamp(p, 0.0f, 1.0f);
    // The turn is chosen by the mode at the time of this call, so pictures have to be set before
    // the zero point. paintEvent reads an angle of 0 as no zero point.
    mZeroPointAngle = AngleForPosition(p) + (InImageMode() ? kImageZeroTurn : kColourZeroTurn);
    ComputeZeroPointMark();
    RequestRepaint();
}

void cRotaryWidget::UpdateZeroLocation()
{
    ComputeZeroPointMark();
    RequestRepaint();
}

void cRotaryWidget::ComputeZeroPointMark()
{
    // Single precision, as the mark has always been placed.
    const float radians = float(mZeroPointAngle) * float(cDrawingUtility::PI) / 180.0f;
    const float c = std::cos(radians);
    const float s = std::sin(radians);
    const float w = float(width());
    const float h = float(height());
    // Runs from the knob's edge to the ellipse that fills the widget. At 100 by 100 the radius is
    // 40, so an angle of 90 gives a line from (50, 90) down to (50, 100).
    mZeroPointMark =
        QLineF(w * 0.5f + mRadius * c, h * 0.5f + mRadius * s, w * 0.5f + w * 0.5f * c, h * 0.5f + h * 0.5f * s);
}

void cRotaryWidget::UpdateRadius()
{
    const int w = width();
    const int h = height();
    // The knob takes 80 percent of the shorter side and the rest is left for the zero mark. A
    // widget of 100 by 60 gets radius 24, diameter 48 and offsets of 26 across and 6 down.
    mRadius = std::floor(float(std::min(w, h)) * 0.4f);
    mDiameter = 2.0f * mRadius;
    mYOffset = float(h / 2) - mDiameter / 2.0f;
    mXOffset = float(w / 2) - mDiameter / 2.0f;
    if (mZeroPointAngle != 0)
        ComputeZeroPointMark();
    RequestRepaint();
}

void cRotaryWidget::SetAffinePotImages(sAffinePotImages* images, bool fitToImages)
{
    if (!images) {
        DEBUG_ERR_TRACE("SetAffinePotImages without images");
        return;
    }
    // Kept by pointer and read again at each rebuild and rotation, so the images must outlive
    // their use by this widget.
    mImages = images;
    const UBYTE degreesPerStep = UBYTE(images->mDegreesPerStep & 0xFF);
    mDegreesPerStep = degreesPerStep;
    mStepCount = images->mSteps;
    mXOffset = float(images->mXInset);
    mYOffset = float(images->mYInset);
    mStartAngle = 0;
    // The scale of a picture knob starts at 0 and spans steps times degrees: 100 steps of 3
    // degrees end at 300. The turn that fits the picture itself is added in
    // CalculateRotatedRotary.
    mEndAngle = int(images->mSteps) * int(degreesPerStep);
    mAngleSpan = EndAngle();
    if (fitToImages) {
        // Room for the inset on both sides: a background 60 wide with an inset of 2 makes the
        // widget 64 wide.
        setFixedSize(images->mBackground.width() + 2 * images->mXInset,
                     images->mBackground.height() + 2 * images->mYInset);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    emit RequestPixmapUpdate();
    // The position stays the same, but its angle has to be worked out again on the new scale.
    UpdateToPos(CurrentPosition());
}

// ---------------------------------------------------------------------------------------------
// Position

void cRotaryWidget::SetCurrentPos(float position)
{
    if (std::isnan(position))
        return;
    // Read before UpdateToPos overwrites it, so that a move that changes nothing emits no signal.
    const float before = CurrentPosition();
    // The position stored, not one read back: a driver may write the unit's value meanwhile on
    // the Syscall thread, and that is not the user's move.
    const float after = std::clamp(position, 0.0f, 1.0f);
    UpdateToPos(after);
    if (after != before)
        emit PositionChanged(after);
}

// Shows a position without announcing it, which suits values that did not come from the user.
void cRotaryWidget::UpdateToPos(float position)
{
    if (std::isnan(position))
        return;
    position = std::clamp(position, 0.0f, 1.0f);
    StorePosition(position);
    mCurrentAngle.store(AngleForPosition(position), std::memory_order_release);
    // The turning itself waits for the next paint, so several moves between two paints cost one
    // rotation.
    mRotatedImageValid = false;
    RequestRepaint();
}

int cRotaryWidget::ArcSpan() const
{
    // In sixteenths of a degree, as QPainter wants it, and negative for clockwise. A start of 45,
    // an angle of 180 and no extra span give -135 * 16 = -2160.
    return (StartAngle() - CurrentAngle() + mArcExtraSpan) * 16;
}

QSize cRotaryWidget::sizeHint() const
{
    return QSize(kRotarySizeHint, kRotarySizeHint);
}

QSize cRotaryWidget::minimumSizeHint() const
{
    return QSize(kRotarySizeHint, kRotarySizeHint);
}

// ---------------------------------------------------------------------------------------------
// Images

void cRotaryWidget::CreateRotary()
{
    if (mImages)
        CreateRotaryFromImages();
    else
        CreateRotaryFromColour();
}

void cRotaryWidget::CreateRotaryFromColour()
{
    const int w = width();
    const int h = height();
    const int d = int(mDiameter);
    const int r = int(mRadius);
    mKnobRect = QRect(int(mXOffset), int(mYOffset), int(float(w) - 2.0f * mXOffset), int(float(h) - 2.0f * mYOffset));
    mBaseImage = QPixmap();
    // A very small widget has a radius of 0, and QPainter cannot draw on a pixmap without size;
    // the base picture then stays null.
    if (d > 0) {
        mBaseImage = QPixmap(d, d);
        mBaseImage.fill(Qt::transparent);
        QPainter painter(&mBaseImage);
        cDrawingUtility::SetHighQuality(painter);
        painter.setPen(RotaryPen(Qt::black, 0.5));
        painter.setBrush(mValueArcShown ? kRotaryArcDiscColour : mColour);
        painter.drawEllipse(QRectF(0.5, 0.5, mDiameter - 1.0, mDiameter - 1.0));

        // A tenth of the shorter side: at 80 pixels the dark line is 8 wide and the white one over
        // it 4, leaving a dark edge of 2 on each side.
        const int lineWidth = std::min(w, h) / 10;
        mPointerLineWidth = float(lineWidth);
        // This is the y at which the pointer ends, not its length, as it starts in the centre.
        // With radius 32 it runs from 32 to 64, or to 48 when the arc is shown.
        int length = int(2.0f * mRadius);
        if (mValueArcShown)
            length = int(float(length) * 0.75f);
        // Drawn pointing down: the rotation turns it to the angle.
        const QLineF pointer(r, r, r, length);
        painter.setPen(RotaryPen(kRotaryPointerShadow, lineWidth));
        painter.drawLine(pointer);
        painter.setPen(RotaryPen(Qt::white, lineWidth * 0.5));
        painter.drawLine(pointer);
    }

    mShadingGradient = std::make_unique<QRadialGradient>(QPointF(int(mRadius - 5.0f), int(mRadius - 5.0f)), mRadius);
    mShadingGradient->setColorAt(0.0, QColor(255, 255, 255, 150));
    mShadingGradient->setColorAt(0.1, QColor(255, 255, 255, 140));
    mShadingGradient->setColorAt(0.5, QColor(255, 255, 255, 100));
    mShadingGradient->setColorAt(0.75, QColor(255, 255, 255, 20));
    mShadingGradient->setColorAt(0.95, QColor(32, 32, 32, 90));
    mShadingGradient->setColorAt(1.0, QColor(32, 32, 32, 80));

    // The path moves with the knob while the gradient's centre stays where it was drawn for
    // the knob's own square: the light falls a little up and left of the knob on a wide widget.
    mShadingPath = std::make_unique<QPainterPath>();
    mShadingPath->addEllipse(QRectF(0.0, 0.0, mDiameter, mDiameter));
    mShadingPath->translate(int(mXOffset), int(mYOffset));

    mRingPath = std::make_unique<QPainterPath>();
    // Two pixels inside the knob's edge, so that the 4-pixel pen in paintEvent reaches the edge
    // without passing it.
    mRingPath->addEllipse(QRectF(mXOffset + 2.0f, mYOffset + 2.0f, mDiameter - 4.0f, mDiameter - 4.0f));

    mRotatedImageValid = false;
    RequestRepaint();
}

void cRotaryWidget::CreateRotaryFromImages()
{
    if (!mImages)
        return;
    mKnobRect = QRect(int(mXOffset), int(mYOffset), int(float(width()) - 2.0f * mXOffset),
                      int(float(height()) - 2.0f * mYOffset));
    auto backgrounds = std::make_unique<std::array<QPixmap, 3>>();
    // paintEvent picks these by index: 0 normal, 1 connected, 2 the overlay for a disabled widget.
    const QImage* sources[3] = {&mImages->mBackground, &mImages->mConnectedBackground, &mImages->mDisabledOverlay};
    for (size_t i = 0; i < backgrounds->size(); ++i) {
        QPixmap& pixmap = (*backgrounds)[i];
        if (size().isEmpty())
            continue;
        pixmap = QPixmap(size());
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        cDrawingUtility::SetHighQuality(painter);
        painter.drawImage(QRectF(mKnobRect), *sources[i]);
    }
    mImageBackgrounds = std::move(backgrounds);

    // Measures the knob's picture, not the widget: it is rotated at its own size and paintEvent
    // then scales it into mKnobRect. Only the width counts, so the picture is taken as square.
    mRadius = std::floor(float(mImages->mPot.width()) * 0.5f);
    mDiameter = 2.0f * mRadius;
    mBaseImage = QPixmap::fromImage(mImages->mPot);
    mRotatedImageValid = false;
    RequestRepaint();
}

void cRotaryWidget::CalculateRotatedRotary()
{
    const int d = int(mDiameter);
    mRotatedImage = QPixmap();
    if (d <= 0)
        return;
    mRotatedImage = QPixmap(d, d);
    mRotatedImage.fill(Qt::transparent);
    // Returns before the valid flag is set, so the next paint tries again once there is a base
    // picture.
    if (mBaseImage.isNull())
        return;
    mRotatedImageValid = true;
    QPainter painter(&mRotatedImage);
    cDrawingUtility::SetHighQuality(painter);
    // Read from the last line up: the picture's centre is moved to the origin, turned there, and
    // moved back. Without the two shifts it would swing around its top left corner.
    painter.translate(mRadius, mRadius);
    painter.rotate(CurrentAngle() + (mImages ? int(mImages->mRotationOffset) : 0));
    painter.translate(-mRadius, -mRadius);
    painter.drawPixmap(0, 0, mBaseImage);
}

// ---------------------------------------------------------------------------------------------
// Painting

void cRotaryWidget::DrawArc(QPainter& painter, const QRectF& square) const
{
    QRectF r = square;
    r.setLeft(r.left() + 0.3);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(RotaryPen(mColour, 3.0));
    painter.drawArc(r, mArcStartAngle * 16, ArcSpan());
}

void cRotaryWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    cDrawingUtility::SetHighQuality(painter);
    if (mBackgroundSet)
        painter.fillRect(rect(), mBackgroundColour);
    if (!mRotatedImageValid)
        CalculateRotatedRotary();
    // The picture branch below dereferences the backgrounds unchecked, so they must exist before
    // it is reached.
    if (mImages && !mImageBackgrounds)
        CreateRotaryFromImages();

    // Drawn before the knob, so that the knob covers any overlap at its edge.
    if (mZeroPointAngle != 0) {
        painter.setPen(RotaryPen(mZeroPointColour, 1.0));
        painter.drawLine(mZeroPointMark);
    }

    if (!mImages) {
        painter.drawPixmap(int(mXOffset), int(mYOffset), mRotatedImage);
        if (IsDisplayedAsConnected() && mRingPath) {
            painter.setBrush(Qt::NoBrush);
            painter.setPen(RotaryPen(kRotaryConnectedColour, 4.0, Qt::RoundCap));
            painter.drawPath(*mRingPath);
        }
        // A disabled knob goes without the shading and so looks flat.
        if (isEnabled() && mShadingPath && mShadingGradient)
            painter.fillPath(*mShadingPath, QBrush(*mShadingGradient));
        if (mValueArcShown)
            DrawArc(painter, QRectF(mXOffset + 0.5, mYOffset + 0.5, mDiameter - 1.0, mDiameter - 1.0));
        return;
    }

    const std::array<QPixmap, 3>& backgrounds = *mImageBackgrounds;
    if (!isEnabled()) {
        // A disabled picture knob shows the plain background under the overlay; neither the knob
        // nor the connected state is drawn.
        painter.drawPixmap(0, 0, backgrounds[0]);
        painter.drawPixmap(0, 0, backgrounds[2]);
    } else {
        painter.drawPixmap(0, 0, backgrounds[IsDisplayedAsConnected() ? 1 : 0]);
        if (!mRotatedImage.isNull())
            painter.drawPixmap(mKnobRect, mRotatedImage);
    }
    if (mValueArcShown) {
        const float inset = mRadialInset;
        DrawArc(painter,
                QRectF(mXOffset + inset, mYOffset + inset, mDiameter - 2.0f * inset, mDiameter - 2.0f * inset));
    }
}

void cRotaryWidget::resizeEvent(QResizeEvent*)
{
    // With pictures the offsets are the insets given with them. UpdateRadius would overwrite
    // these, so this path leaves it out.
    if (mImages) {
        CreateRotaryFromImages();
        return;
    }
    // Has to run first, since the drawing takes radius and offsets from it.
    UpdateRadius();
    CreateRotaryFromColour();
}

// ---------------------------------------------------------------------------------------------
// Gestures

bool cRotaryWidget::event(QEvent* e)
{
    switch (e->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseMove:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    // Kept before the base class hands the event on, because the gesture functions receive just a
    // point and UpdateGesture needs the Ctrl state. The cast holds for the listed types, which are
    // all input events; another type may be added only if it is one too.
    case QEvent::TouchEnd: mGestureModifiers = static_cast<QInputEvent*>(e)->modifiers(); break;
    default: break;
    }
    return cUserControl::event(e);
}

void cRotaryWidget::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    emit Pressed();
    BeginGesture(event->localPos().toPoint());
}

void cRotaryWidget::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        EndGesture(event->localPos().toPoint());
}

void cRotaryWidget::mouseMoveEvent(QMouseEvent* event)
{
    // Uses buttons(), the set held down, because button() names no button in a move event.
    if (event->buttons() & Qt::LeftButton)
        UpdateGesture(event->localPos().toPoint());
}

void cRotaryWidget::BeginGesture(QPoint p)
{
    // The cursor is hidden during the drag and EndGesture puts it back here, so that it reappears
    // where the user pressed.
    mCursorRestorePoint = QCursor::pos();
    setCursor(Qt::BlankCursor);
    mLastGesturePoint = p;
    // A forced mouse control overrides a suspended one.
    if (!IsDragging() && (IsMouseControlForced() || !IsMouseControlSuspended()))
        SetDragging(true);
    // With DontToggleConnection a press can still ask for a connection, but no longer undoes an
    // existing one.
    if (IsExternalControlAllowed() && (!DontToggleConnection() || !IsControlConnected()) &&
        !IsExternalControlSuspended())
        emit ToggleConnection();
    if (HighlightWhileDragging() && !IsDisplayedAsConnected())
        DisplayAsConnectedToExternalControl();
}

void cRotaryWidget::UpdateGesture(QPoint p)
{
    if (!IsDragging())
        return;
    const bool fine = mGestureModifiers.testFlag(Qt::ControlModifier);
    const float position = CurrentPosition();
    float next = position;
    if (ContinuousControlSettingsGiven()) {
        next = GetNewFloatForDelta(p.x() - mLastGesturePoint.x(), mLastGesturePoint.y() - p.y(), fine, 8.0f);
    } else if (AngleSpan() > 0) {
        // One pixel right or up is one degree of travel.
        float delta = float((p.x() - mLastGesturePoint.x()) - (p.y() - mLastGesturePoint.y())) / float(AngleSpan());
        if (fine)
            delta *= 0.125f;
        next = std::clamp(position + delta, 0.0f, 1.0f);
    }
    // Moved on even when the position does not change, so travel beyond either end is not saved up
    // and turning back takes effect at once.
    mLastGesturePoint = p;
    if (next != position)
        SetCurrentPos(next);
}

void cRotaryWidget::EndGesture(QPoint)
{
    QCursor::setPos(mCursorRestorePoint);
    unsetCursor();
    if (IsDragging())
        SetDragging(false);
    if (HighlightWhileDragging() && IsDisplayedAsConnected())
        DisplayAsDisconnectedFromExternalControl();
}
