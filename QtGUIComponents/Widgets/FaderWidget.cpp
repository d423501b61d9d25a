/*
 * Draws a vertical fader from prepared pixmaps and turns mouse, touch and program input into one
 * position. The mouse and touch handlers feed the same steps, BeginGesture, UpdateGesture and
 * Release, while SetCurrentPos and UpdateToPos place the knob from code. The travel follows from
 * the height and the knob's offset from the position; GetFaderBounds derives the knob's rectangle
 * from both, for painting and hit testing alike. The slot's colour is baked into its pixmap, so a
 * changed connection display shows after RebuildImages, whereas a move needs just a repaint.
 */
#include "QtGUIComponents/Widgets/FaderWidget.h"

#include "QtGUIComponents/Widgets/DrawingUtility.h"
#include "QtGUIComponents/Widgets/ScreenScaling.h"

#include "VNNet/Core/DebugTrace.h"

#include <QtGui/QCursor>
#include <QtGui/QLinearGradient>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QTouchEvent>

#include <algorithm>
#include <cmath>

namespace {

const QColor kFaderKnobEdgeColour(55, 56, 57);
const QColor kFaderKnobOutlineColour(102, 102, 102);
const QColor kFaderConnectedSlotColour(255, 165, 0, 170);

QPen FaderPen(const QColor& colour, qreal width)
{
    return QPen(QBrush(colour), width, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
}

// The fraction is cut off: a factor of 1.33 gives 53.2 and so 53. The result fits the byte while
// the factor stays below 6.4, where 40 * 6.4 reaches 256.
UBYTE ScaledKnobHeight()
{
    // Kept in a byte, as the knob height always was.
    return UBYTE(int(double(cFaderWidget::kKnobHeight) * cScreenScaling::GetScalingFactor()));
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Images

cFaderImageData::~cFaderImageData() = default;

void cFaderImageData::CreateFader()
{
    // Cleared first, so that an early return leaves a null image, which paintEvent skips, and not
    // one of an old size.
    mFaderImage = QPixmap();
    if (!mFader)
        return;
    const int w = mFader->width();
    const int k = mFader->KnobHeight();
    if (w <= 0 || k <= 0)
        return;
    mFaderImage = QPixmap(w, k);
    mFaderImage.fill(Qt::transparent);
    QPainter painter(&mFaderImage);
    painter.setRenderHint(QPainter::Antialiasing);

    QPainterPath knob;
    // Inset by one pixel because the outline pen is 2 wide and centred on the path: it then ends
    // exactly at the pixmap's edge.
    knob.addRoundedRect(QRectF(1.0, 1.0, w - 2.0, k - 2.0), 5.0, 5.0);
    QLinearGradient gradient(0.5 * w, 2.0, 0.5 * w, k - 2.0);
    // With a knob height of 40 the gradient runs from y 2 to y 38, so the solid black lies between
    // 9.2 and 30.8.
    gradient.setColorAt(0.0, kFaderKnobEdgeColour);
    gradient.setColorAt(0.2, Qt::black);
    gradient.setColorAt(0.8, Qt::black);
    gradient.setColorAt(1.0, kFaderKnobEdgeColour);
    painter.fillPath(knob, QBrush(gradient));

    painter.setPen(FaderPen(Qt::white, 3.0));
    painter.drawLine(QLineF(0.0, 0.5 * k, w, 0.5 * k));

    // Drawn after the centre line, so that the outline covers the line's ends.
    painter.setBrush(Qt::NoBrush);
    painter.setPen(FaderPen(kFaderKnobOutlineColour, 2.0));
    painter.drawPath(knob);
}

void cFaderImageData::CreateBackground()
{
    mBackgroundImage = QPixmap();
    if (!mFader || mFader->size().isEmpty())
        return;
    const int w = mFader->width();
    const int h = mFader->height();
    mBackgroundImage = QPixmap(w, h);
    mBackgroundImage.fill(Qt::transparent);
    QPainter painter(&mBackgroundImage);
    painter.setRenderHint(QPainter::Antialiasing);

    QPainterPath slot;
    // Six pixels wide and centred: at a width of 50 the slot spans x 22 to 28.
    slot.addRoundedRect(QRectF(0.5 * w - 3.0, 0.5, 6.0, h - 1.0), 3.0, 3.0);
    painter.fillPath(slot, Qt::black);
    // The colour is translucent and relies on the black beneath it: alpha 170 over black comes out
    // near (170, 110, 0).
    if (mFader->IsDisplayedAsConnected())
        painter.fillPath(slot, kFaderConnectedSlotColour);
}

// ---------------------------------------------------------------------------------------------
// The fader

cFaderWidget::cFaderWidget(cControlData::tControlFlags flags, QWidget* parent)
    : cUserControl(flags, parent)
    , mImageData(std::make_unique<cFaderImageData>())
{
    // Needed before an image is built: without the back pointer CreateFader and CreateBackground
    // leave null pixmaps.
    mImageData->mFader = this;
    const UBYTE k = ScaledKnobHeight();
    mKnobHeight = k;
    // A new fader sits at the top of its travel, also after its first resize.
    mTravel = k;
    mKnobOffset = k;
    StoreUnclampedPosition(1.0f);
    setAttribute(Qt::WA_AcceptTouchEvents);
    // A connection change is passed on as RequestPixmapUpdate, which ends in RebuildImages, so the
    // slot takes its new colour.
    connect(this, &cFaderWidget::RequestPixmapUpdate, this, &cFaderWidget::UpdatePixmaps);
    connect(this, &cUserControl::ConnectionChanged, this, &cFaderWidget::RequestPixmapUpdate);
}

cFaderWidget::~cFaderWidget()
{
    emit AboutToBeDeleted();
}

void cFaderWidget::RequestRepaint()
{
    cDrawingUtility::Update(this);
}

// The scale image is left alone; it is drawn on a resize.
void cFaderWidget::RebuildImages()
{
    mImageData->CreateFader();
    mImageData->CreateBackground();
    RequestRepaint();
}

void cFaderWidget::UpdatePixmaps()
{
    RebuildImages();
}

void cFaderWidget::RequestUpdate()
{
    // Sent as a signal and not called directly: Qt queues the slot to the fader's own thread when
    // the emission comes from another one.
    emit RequestPixmapUpdate();
}

void cFaderWidget::SetFaderImageData(cFaderImageData* d)
{
    if (!d) {
        DEBUG_ERR_TRACE("SetFaderImageData without image data");
        return;
    }
    // Nothing is drawn here: the new set's slot and knob come with the next rebuild, its scale
    // with the next resize.
    mImageData.reset(d);
    mImageData->mFader = this;
}

void cFaderWidget::SetFaderKnobHeight(int k)
{
    // Stored before ReScale, which reads it back for the travel. The knob's pixmap is not redrawn
    // here; paintEvent stretches the old one to the new height until a rebuild.
    mKnobHeight = UBYTE(k);
    ReScale();
}

void cFaderWidget::ReScale()
{
    // A height of 240 with a knob of 40 gives a travel of 200. A fader lower than its knob gets a
    // negative travel, which UpdateToPos treats as 0 and UpdateGesture ignores.
    mTravel = height() - int(KnobHeight());
    UpdateToPos(CurrentPosition());
}

QRect cFaderWidget::GetFaderBounds() const
{
    // Widget y grows downwards while the offset counts upwards, hence the subtraction: travel 200
    // and offset 150 put the knob's top at y 50.
    return QRect(0, Travel() - KnobOffset(), width(), KnobHeight());
}

void cFaderWidget::SetBypassed(bool bypassed)
{
    if (bypassed == IsBypassed())
        return;
    cUserControl::SetBypassed(bypassed);
    emit RequestPixmapUpdate();
}

void cFaderWidget::SetCurrentPos(float position)
{
    // NaN compares unequal to everything, so it would be announced below as a change.
    if (std::isnan(position))
        return;
    const float before = CurrentPosition();
    // The position stored, not one read back: a driver may write the unit's value meanwhile on
    // the Syscall thread, and that is not the user's move.
    UpdateToPos(position);
    if (position != before)
        emit PositionChanged(position);
}

void cFaderWidget::UpdateToPos(float position)
{
    if (std::isnan(position))
        return;
    StoreUnclampedPosition(position);
    // std::clamp requires its lower bound not to exceed the upper one, which a negative travel
    // would break.
    const int travel = std::max(Travel(), 0);
    // Clamped before the conversion, so that no position overflows the int.
    const float offset = std::clamp(float(travel) * position, 0.0f, float(travel));
    // A position of 1.5 over a travel of 200 stays stored as 1.5 while the knob stops at 200.
    // PositionChanged is not emitted here; that is left to SetCurrentPos and the gestures.
    mKnobOffset.store(int(offset), std::memory_order_release);
    RequestRepaint();
}

// ---------------------------------------------------------------------------------------------
// Events

bool cFaderWidget::event(QEvent* e)
{
    // The modifiers are noted before the handlers run, because the gesture methods receive just a
    // point.
    switch (e->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseMove: mGestureModifiers = static_cast<QInputEvent*>(e)->modifiers(); break;
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
        if (!isEnabled())
            break;
        mGestureModifiers = static_cast<QInputEvent*>(e)->modifiers();
        return touchEvent(static_cast<QTouchEvent*>(e));
    default: break;
    }
    // Not cSingleTouchWidget's: the fader follows its touches itself.
    return QWidget::event(e);
}

bool cFaderWidget::touchEvent(QTouchEvent* e)
{
    const bool trackingAtStart = mTouchTracking;
    bool found = false;
    QPointF position;
    for (const QTouchEvent::TouchPoint& point : e->touchPoints()) {
        // With no touch tracked yet every point matches, so the last one in the event is adopted;
        // afterwards the stored id decides.
        if (!trackingAtStart || point.id() == mTrackedTouchId) {
            mTrackedTouchId = point.id();
            position = point.pos();
            found = true;
        }
    }
    mTouchTracking = found;
    // Qt sends the updates and the end of a touch sequence to the widget that accepted its
    // beginning.
    e->accept();
    if (!found)
        return true;

    const QPoint p = position.toPoint();
    switch (e->type()) {
    case QEvent::TouchBegin: BeginGesture(p); break;
    case QEvent::TouchUpdate: UpdateGesture(p); break;
    case QEvent::TouchEnd:
        mTouchTracking = false;
        // The finger's lift ends the drag as a mouse release does: else the cursor stayed
        // hidden and the highlight on until some later mouse release.
        Release();
        break;
    default: break;
    }
    return true;
}

void cFaderWidget::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        BeginGesture(event->localPos().toPoint());
}

void cFaderWidget::mouseMoveEvent(QMouseEvent* event)
{
    // A press beside the knob starts no drag, so moving the mouse from there leaves the position
    // alone.
    if ((event->buttons() & Qt::LeftButton) && IsDragging())
        UpdateGesture(event->localPos().toPoint());
}

void cFaderWidget::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        Release();
}

void cFaderWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    cDrawingUtility::SetHighQuality(painter);
    if (!mImageData->mScaleImage.isNull())
        painter.drawPixmap(rect(), mImageData->mScaleImage);
    const QRect knob = GetFaderBounds();
    if (mImageData->mCutKnobOutOfBackground) {
        QPainterPath clip;
        // Under the odd-even rule the knob's area, covered by both rectangles, counts as outside,
        // so the background is painted around it.
        clip.setFillRule(Qt::OddEvenFill);
        clip.addRect(rect());
        clip.addRect(knob);
        painter.setClipPath(clip);
    }
    if (!mImageData->mBackgroundImage.isNull())
        painter.drawPixmap(rect(), mImageData->mBackgroundImage);
    // The clip has to go before the knob is drawn, as it excludes exactly the knob's rectangle.
    painter.setClipping(false);
    if (!mImageData->mFaderImage.isNull() && (isEnabled() || mShowFaderWhenDisabled))
        painter.drawPixmap(knob, mImageData->mFaderImage);
}

void cFaderWidget::resizeEvent(QResizeEvent*)
{
    mImageData->CreateScale();
    mImageData->CreateFader();
    mImageData->CreateBackground();
    RequestRepaint();
    ReScale();
}

void cFaderWidget::changeEvent(QEvent* event)
{
    cUserControl::changeEvent(event);
    // Enabling or disabling arrives here too, and it decides whether paintEvent shows the knob.
    RequestRepaint();
}

// ---------------------------------------------------------------------------------------------
// Gestures

void cFaderWidget::BeginGesture(QPoint p)
{
    mPressed = true;
    mLastGesturePoint = p;
    // How far below the knob's top it was grabbed: a press at y 65 with the top at 50 gives 15.
    // Release uses it to put the cursor back.
    mGrabOffset = p.y() - (Travel() - KnobOffset());
    if ((IsMouseControlForced() || !IsMouseControlSuspended()) && GetFaderBounds().contains(p)) {
        SetDragging(true);
        mCursorRestorePoint = QCursor::pos();
        setCursor(Qt::BlankCursor);
    }
    // A press connects; it never disconnects.
    if (!IsControlConnected() && IsExternalControlAllowed() && !IsExternalControlSuspended())
        emit ToggleConnection();
    if (HighlightWhileDragging() && !IsDisplayedAsConnected())
        DisplayAsConnectedToExternalControl();
    // Comes after the display change above, since CreateBackground reads that state.
    RebuildImages();
}

void cFaderWidget::UpdateGesture(QPoint p)
{
    const int travel = Travel();
    // Positive when moving up. Over a travel of 200, 20 pixels up add 0.1, or 0.0125 with Ctrl
    // held.
    const int dy = mLastGesturePoint.y() - p.y();
    // Updated before the early return, so that movement made without any travel does not add up
    // into a later jump.
    mLastGesturePoint = p;
    if (travel <= 0)
        return;
    // One pixel of movement is one pixel of knob travel.
    float delta = float(dy) / float(travel);
    if (mGestureModifiers.testFlag(Qt::ControlModifier))
        delta *= 0.125f;
    const float position = CurrentPosition();
    const float next = std::clamp(position + delta, 0.0f, 1.0f);
    StorePosition(next);
    // Rounded to the nearest pixel, where UpdateToPos cuts off: 0.333 of 200 gives 67 here and 66
    // there.
    mKnobOffset.store(int(float(travel) * next + 0.5f), std::memory_order_release);
    if (next != position) {
        emit PositionChanged(next);
        RequestRepaint();
    }
}

void cFaderWidget::Release()
{
    // Has to be asked before SetDragging(false) below, or the cursor would stay hidden.
    if (IsDragging()) {
        const QPoint onKnob = mapToGlobal(QPoint(0, Travel() - KnobOffset() + mGrabOffset));
        // Fine moves and the ends of the travel let the hidden cursor drift from the knob. It
        // returns to the x of the press and the grabbed spot: with the knob's top now at 100 and a
        // grab offset of 15, local y 115.
        QCursor::setPos(mCursorRestorePoint.x(), onKnob.y());
        unsetCursor();
    }
    if (HighlightWhileDragging() && IsDisplayedAsConnected())
        DisplayAsDisconnectedFromExternalControl();
    mPressed = false;
    SetDragging(false);
    RebuildImages();
}
