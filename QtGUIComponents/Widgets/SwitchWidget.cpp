/*
 * Turns mouse and touch input into switch states and shows the result as style images or a
 * hand-painted button, with an optional label. Both kinds of input end in Press, Move and Release,
 * which choose between momentary, toggling, radio and hold behaviour. A new state goes through
 * SetState, which stores it, derives the displayed state and emits a signal; the slot behind that
 * signal refreshes label and picture on the GUI thread. Painting and label text follow the
 * displayed state, which differs from the real one when the switch is inverted. The image factory
 * must be installed before a style is set.
 */
#include "QtGUIComponents/Widgets/SwitchWidget.h"

#include "QtGUIComponents/Widgets/DrawingUtility.h"
#include "QtGUIComponents/Widgets/SwitchImageFactory.h"
#include "QtGUIComponents/Widgets/TextDisplay.h"

#include "VNNet/Core/DebugTrace.h"

#include <QtCore/QTimer>
#include <QtGui/QLinearGradient>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QPixmap>

#include <cmath>

// ---------------------------------------------------------------------------------------------
// cSwitchControlWidget

cSwitchControlWidget::cSwitchControlWidget(QWidget* parent)
    : cSingleTouchWidget(parent)
{
}

// A cSwitchWidget has already emitted this signal from its own destructor, so a receiver that
// stays connected is called twice and must tolerate it.
cSwitchControlWidget::~cSwitchControlWidget()
{
    emit AboutToBeDeleted();
}

void cSwitchControlWidget::SetName(const char* name)
{
    setObjectName(QString::fromLatin1(name ? name : ""));
}

void cSwitchControlWidget::SignalDeletion()
{
    emit AboutToBeDeleted();
}

// ---------------------------------------------------------------------------------------------
// cSwitchWidget

cSwitchWidget::cSwitchWidget(QWidget* parent)
    : cSwitchControlWidget(parent)
{
    RegisterSwitchControlMetaTypes();
    // SetStyle takes a size of 1 by 1 to mean that no layout has sized the switch yet, and puts
    // off its images.
    resize(1, 1);
    // Automatic: a state a driver sets on the Syscall thread is shown on the GUI thread.
    connect(this, &cSwitchWidget::StateChangedSignal, this, &cSwitchWidget::StateChangeReceived);
}

cSwitchWidget::~cSwitchWidget()
{
    // While SetState is still this class's: a driver let go now cannot reach a half-gone widget.
    emit AboutToBeDeleted();
}

QSize cSwitchWidget::sizeHint() const
{
    return QSize(40, 20);
}

// ---------------------------------------------------------------------------------------------
// State

UBYTE cSwitchWidget::NextState() const
{
    // The sum is an int, so with 256 states 255 + 1 gives 256 and wraps to 0 through the modulo.
    // SetNumberOfStates refuses 0, which keeps the division valid.
    return UBYTE((GetState() + 1) % GetNumberOfStates());
}

void cSwitchWidget::SetNumberOfStates(UWORD n)
{
    // No state fits in 0 states, and a byte counts 256 at most.
    if (n == 0 || n > kMaximumNumberOfStates) {
        DEBUG_ERR_TRACE("NumberOfStates must be less that 256, the maximum number of discrete states a UBYTE can have");
        return;
    }
    mNumberOfStates.store(n, std::memory_order_relaxed);
}

// An inverted switch shows the state after the real one: with two states 0 shows as 1 and 1 as 0,
// with three states 2 shows as 0. GetState is not affected.
void cSwitchWidget::SetDisplayState()
{
    const UBYTE state = GetState();
    const UBYTE shown = IsInverted() ? UBYTE((state + 1) % GetNumberOfStates()) : state;
    mDisplayedState.store(shown, std::memory_order_relaxed);
}

void cSwitchWidget::SetInverted(bool inverted)
{
    mInverted.store(inverted, std::memory_order_relaxed);
    // Must follow the new flag and precede the label, which picks its text and style by the
    // displayed state.
    SetDisplayState();
    UpdateLabel();
    Repaint();
}

void cSwitchWidget::SetState(UBYTE State)
{
    const UBYTE current = GetState();
    if (State == current)
        return;
    const UWORD states = GetNumberOfStates();
    if (State >= states) {
        DEBUG_ERR_TRACE("SwitchValue out of range (%d), mNumberOfStates: %d,  mCurrentState: %d", int(State),
                        int(states), int(current));
        DEBUG_ERR_TRACE("For: %s", objectName().toLocal8Bit().constData());
        return;
    }
    // Both bytes are stored before the signal goes out, because its receivers read them. Nothing
    // here touches the label or repaints directly, since the caller may be on another thread.
    StoreState(State);
    SetDisplayState();
    StateChanged();
}

// The hook a subclass can override. An override that does not emit the signal leaves label and
// picture at the old state.
void cSwitchWidget::StateChanged()
{
    emit StateChangedSignal(GetState());
}

void cSwitchWidget::StateChangeReceived()
{
    // Reads the state as it is now, not the signal's value, so after several quick changes from
    // another thread the queued calls all show the latest one.
    UpdateLabel();
    Repaint();
}

// ---------------------------------------------------------------------------------------------
// Press and hold

void cSwitchWidget::SetPressAndHoldMode(bool on)
{
    mPressAndHold = on;
    // The timer is made once, at the first switch-on, and is kept when the mode goes off; as a
    // child it dies with the switch.
    if (on && !mPressAndHoldTimer) {
        mPressAndHoldTimer = new QTimer(this);
        mPressAndHoldTimer->setSingleShot(true);
        mPressAndHoldTimer->setInterval(kPressAndHoldMs);
        connect(mPressAndHoldTimer, &QTimer::timeout, this, &cSwitchWidget::PressAndHoldTimeout);
    }
}

bool cSwitchWidget::StartPressAndHold()
{
    if (mPressAndHold && mPressAndHoldTimer)
        mPressAndHoldTimer->start();
    return mPressAndHold;
}

void cSwitchWidget::StopPressAndHold()
{
    if (mPressAndHoldTimer && mPressAndHoldTimer->isActive())
        mPressAndHoldTimer->stop();
}

bool cSwitchWidget::IsPressAndHoldRunning() const
{
    return mPressAndHoldTimer && mPressAndHoldTimer->isActive();
}

// Runs when the press has lasted the full time. A radio switch only announces the press and leaves
// its state to whoever listens; any other switch advances by one state.
void cSwitchWidget::PressAndHoldTimeout()
{
    if (mRadioSwitch) {
        emit Pressed();
        return;
    }
    SetState(NextState());
    Repaint();
}

// ---------------------------------------------------------------------------------------------
// Pointer

bool cSwitchWidget::InHitArea(QPoint p) const
{
    // A 40 by 20 switch accepts x from -20 to 59 and y from -20 to 39, so a finger that slips
    // slightly off still counts.
    return rect().adjusted(-kHitMargin, -kHitMargin, kHitMargin, kHitMargin).contains(p);
}

// Applies a press. Suspended mouse control blocks the state change made here, but the pressed look
// and the signal still happen. A radio switch in hold mode holds back Pressed until the timer runs
// out; the others emit it at once.
void cSwitchWidget::Press()
{
    mPressed = true;
    if (!mMouseControlSuspended) {
        if (mMomentary) {
            // With a single state 1 would be out of range, so 0 is set.
            SetState(GetNumberOfStates() == 1 ? 0 : 1);
        } else if (mPressActivated && !(mRadioSwitch && GetDisplayedState() != 0)) {
            // In hold mode the timer makes the change later, so toggling here as well would
            // advance twice. A radio switch already showing a state other than 0 does not get
            // here, so pressing it again does not turn it off.
            if (!StartPressAndHold())
                SetState(NextState());
        }
    }
    UpdateLabel();
    Repaint();
    if (mRadioSwitch && mPressAndHold)
        StartPressAndHold();
    else
        emit Pressed();
}

void cSwitchWidget::Move(QPoint p)
{
    const bool inside = InHitArea(p);
    // Only crossing the edge of the hit area counts. Without this return each small movement
    // inside would restart the hold timer, and a slightly moving finger would never complete the
    // hold.
    if (inside == mPressed)
        return;
    mPressed = inside;
    if (inside)
        StartPressAndHold();
    else
        StopPressAndHold();
    UpdateLabel();
    Repaint();
}

void cSwitchWidget::Release(QPoint p)
{
    // Comes before the enabled check, so a switch disabled during a press cannot change state
    // later through a timer still running.
    StopPressAndHold();
    if (!isEnabled())
        return;
    mPressed = false;
    const bool inside = InHitArea(p);
    if (!mMouseControlSuspended) {
        // A momentary switch falls back to 0 wherever the pointer is let go, or it would stay on
        // after sliding off. A release-activated switch advances only inside the hit area, so
        // sliding away cancels it.
        if (mMomentary)
            SetState(0);
        else if (!mPressActivated && inside)
            SetState(NextState());
    }
    UpdateLabel();
    Repaint();
    if (inside)
        emit Released();
}

void cSwitchWidget::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && isEnabled())
        Press();
}

void cSwitchWidget::mouseMoveEvent(QMouseEvent* event)
{
    // A move event names no single button, so the set of held buttons is tested instead.
    if (event->buttons() & Qt::LeftButton)
        Move(event->pos());
}

void cSwitchWidget::mouseReleaseEvent(QMouseEvent* event)
{
    // Not tested for enabled here: Release must still stop the hold timer of a disabled switch.
    if (event->button() == Qt::LeftButton)
        Release(event->pos());
}

void cSwitchWidget::BeginGesture(QPoint)
{
    if (isEnabled())
        Press();
}

void cSwitchWidget::UpdateGesture(QPoint p)
{
    Move(p);
}

void cSwitchWidget::EndGesture(QPoint p)
{
    Release(p);
}

void cSwitchWidget::changeEvent(QEvent* event)
{
    cSwitchControlWidget::changeEvent(event);
    // Label style and picture both depend on the enabled state, so both are refreshed.
    if (event->type() == QEvent::EnabledChange) {
        UpdateLabel();
        Repaint();
    }
}

// ---------------------------------------------------------------------------------------------
// Label

const sFontStyle& cSwitchWidget::StyleToShow() const
{
    // Being disabled outranks the state; a disabled switch uses one style whether on or off.
    if (!isEnabled())
        return mDisabledStyle;
    return GetDisplayedState() != 0 ? mOnStyle : mOffStyle;
}

void cSwitchWidget::PlaceLabel()
{
    // At the default offset of 2 a 40 by 20 switch gives the label 36 by 18 at (2, 1). Another
    // offset moves the label without changing its width.
    if (mLabel)
        mLabel->setGeometry(mLabelXOffset, 1, width() - 4, height() - 2);
}

void cSwitchWidget::SetFonts(const sFontStyle& off, const sFontStyle& on)
{
    SetFonts(off, on, off);
}

void cSwitchWidget::SetFonts(const sFontStyle& off, const sFontStyle& on, const sFontStyle& disabled)
{
    mOffStyle = off;
    mOnStyle = on;
    mDisabledStyle = disabled;
    // The first call makes the label; later calls only restyle it.
    if (mLabel) {
        mLabel->SetFontStyle(StyleToShow());
        return;
    }
    mLabel = new cTextDisplay(GetLabelText(), StyleToShow(), this);
    // The switch takes the clicks on its text.
    mLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    PlaceLabel();
    if (mAlignmentGiven)
        mLabel->SetAlignment(mAlignment);
    if (mRotated)
        mLabel->SetTextOrientation(Qt::Vertical);
    // Qt keeps a child hidden if it is added after its parent was shown, so it is shown
    // explicitly.
    mLabel->show();
}

void cSwitchWidget::SetLabelText(QString Label)
{
    SetLabelText(Label, Label);
}

void cSwitchWidget::SetLabelText(QString offText, QString onText)
{
    // Stored first because SetFonts builds the label from these texts.
    mOffText = offText;
    mOnText = onText;
    if (mLabel) {
        mLabel->SetText(GetLabelText());
    } else {
        DEBUG_ERR_TRACE("Call to SetLabelText() for unconstructed label! (use SetFonts() initially). Using default "
                        "styles for now.");
        const sFontStyle style = sFontStyle::TextStyle(cFontManager::TEXT_STYLE_BLACK);
        SetFonts(style, style, style);
        // Recurses once only: SetFonts has just made the label, so the second call takes the other
        // branch.
        SetLabelText(offText, onText);
    }
    // A name given earlier is kept; only an unnamed switch is named after its off text.
    if (objectName().isEmpty()) {
        QString name = offText;
        ClearObjectNameIllegalChars(name);
        setObjectName(name);
    }
}

QString cSwitchWidget::GetLabelText() const
{
    return GetDisplayedState() != 0 ? mOnText : mOffText;
}

void cSwitchWidget::UpdateLabel()
{
    if (!mLabel)
        return;
    mLabel->SetFontStyle(StyleToShow());
    mLabel->SetText(GetLabelText());
    // The label sinks by one pixel while pressed, if the style asked for that.
    if (mLabelFollowsPress)
        mLabel->move(mLabelXOffset, mPressed ? 2 : 1);
}

void cSwitchWidget::SetLabelXOffset(int x)
{
    mLabelXOffset = x;
    PlaceLabel();
    Repaint();
}

void cSwitchWidget::SetAlignment(Qt::Alignment alignment)
{
    mAlignment = alignment;
    // Tells an alignment that was given from the member's initial value, so a label made later
    // keeps its own default when none was.
    mAlignmentGiven = true;
    if (mLabel)
        mLabel->SetAlignment(alignment);
}

void cSwitchWidget::SetRotateVirticaly(bool rotated)
{
    if (rotated == mRotated)
        return;
    mRotated = rotated;
    // A hand-painted switch has no style to draw turned, and pending images wait for a size.
    if (!mStyle.isEmpty() && !mImagesPending)
        CreateSwitchImages();
    if (mLabel)
        mLabel->SetTextOrientation(rotated ? Qt::Vertical : Qt::Horizontal);
    Repaint();
}

// ---------------------------------------------------------------------------------------------
// Images

void cSwitchWidget::SetStyle(QString style, bool labelFollowsPress)
{
    mStyle = style;
    mLabelFollowsPress = labelFollowsPress;
    // The style can switch momentary behaviour on but does not switch it off: a later style
    // without this text leaves it on.
    if (style.contains(QLatin1String("MOMENTARY_"), Qt::CaseSensitive))
        mMomentary = true;
    SetNumberOfStates(cSwitchImageFactory::Instance()->GetDefaultNumberOfSwitchStates(style));
    // Without a parent or a real size the set would be drawn for dimensions that are about to
    // change, so the next resize event requests it.
    if (!parent() || size() == QSize(1, 1))
        mImagesPending = true;
    else
        CreateSwitchImages();
}

void cSwitchWidget::CreateSwitchImages()
{
    // A turned switch asks for swapped sides, since Paint rotates the image: a 20 by 40 widget
    // requests a 40 by 20 set, the same one an upright 40 by 20 switch uses.
    const QSize size = mRotated ? QSize(height(), width()) : QSize(width(), height());
    // The factory's cache owns the sets: the previous one is not freed here.
    mSwitchImages = cSwitchImageFactory::Instance()->GetSwitchImages(size, mStyle);
}

void cSwitchWidget::ResizeSwitchImages()
{
    // Images handed over without a style are kept and merely scaled when painted.
    if (mSwitchImages && !mStyle.isEmpty())
        CreateSwitchImages();
}

// The caller must keep the set alive as long as the switch may paint with it. Null keeps the
// number of states and brings back hand painting. If a style is set too, the next resize replaces
// the given set with the style's.
void cSwitchWidget::SetSwitchImages(cSwitchImages* images)
{
    mSwitchImages = images;
    if (images)
        SetNumberOfStates(images->GetNumberOfStates());
    Repaint();
}

void cSwitchWidget::SetManualOnColour(QColor colour)
{
    mManualOnColour = colour;
    if (mSwitchImages)
        DEBUG_ERR_TRACE("SetManualOnColour called but mSwitchImages have been set. Manual painting ignored.");
}

void cSwitchWidget::SetOffsets(int horizontal, int vertical)
{
    // SetOffsets(4, 2) gives 4 left and right, and 2 at top and bottom.
    SetOffsets(vertical, horizontal, vertical, horizontal);
}

void cSwitchWidget::SetOffsets(int top, int right, int bottom, int left)
{
    mTop = top;
    mRight = right;
    mBottom = bottom;
    mLeft = left;
    Repaint();
}

void cSwitchWidget::resizeEvent(QResizeEvent* event)
{
    cSwitchControlWidget::resizeEvent(event);
    PlaceLabel();
    // The first resize after a postponed SetStyle requests the images whatever mSwitchImages
    // holds; later ones go through ResizeSwitchImages, which needs an existing set.
    if (mImagesPending) {
        mImagesPending = false;
        CreateSwitchImages();
    } else {
        ResizeSwitchImages();
    }
}

// ---------------------------------------------------------------------------------------------
// Painting

void cSwitchWidget::Repaint()
{
    cDrawingUtility::Update(this);
}

void cSwitchWidget::paintEvent(QPaintEvent*)
{
    // Only the switch's own drawing is skipped: the label is a child that paints itself, and input
    // still works.
    if (mTransparent)
        return;
    if (mSwitchImages) {
        // Disabled outranks pressed, as it does for the label style.
        cSwitchImages::eDisplayState display = cSwitchImages::DISPLAY_UP;
        if (!isEnabled())
            display = cSwitchImages::DISPLAY_DISABLED;
        else if (mPressed)
            display = cSwitchImages::DISPLAY_DOWN;
        mSwitchImages->Paint(this, GetDisplayedState(), display, mTop, mRight, mBottom, mLeft, mRotated);
        return;
    }
    ManuallyPaintSwitch();
}

// Builds the button in an off-screen pixmap, so that the disabled tint or the pressed shrinking
// can work on the finished picture, and then copies it inside the margins.
void cSwitchWidget::ManuallyPaintSwitch()
{
    const int areaWidth = width() - mLeft - mRight;
    const int areaHeight = height() - mTop - mBottom;
    // Below 3 pixels w or h would drop to 0 or less, and a pixmap of that size cannot be painted
    // on.
    if (areaWidth < 3 || areaHeight < 3)
        return;
    const int w = areaWidth - 2;
    const int h = areaHeight - 2;

    QColor fill;
    QLinearGradient gradient;
    if (GetDisplayedState() != 0) {
        fill = QColor(255, 255, 255, 190);
        gradient = QLinearGradient(0, 0, w, h);
        QColor top = mManualOnColour;
        top.setAlpha(255);
        gradient.setColorAt(0, top);
        gradient.setColorAt(1, top.darker(200));
    } else {
        fill = QColor(0, 0, 0);
        gradient = QLinearGradient(w / 2, 0, w / 2, h);
        QColor top = mManualOnColour.darker(450);
        // Half transparent, so the black fill drawn beneath shows through and the off state looks
        // darker.
        top.setAlpha(128);
        gradient.setColorAt(0, top);
        gradient.setColorAt(1, top.darker(500));
    }
    QPainterPath path;
    const int radius = h / 5;
    // The 3 pixel outline is centred on the path, so an inset of 1.5 keeps it whole. For a 40 by
    // 20 switch w is 38, the path is 35 wide, and the outline runs from 0 to 38; the radius is 18
    // / 5 = 3.
    path.addRoundedRect(QRectF(1.5, 1.5, w - 3, h - 3), radius, radius, Qt::AbsoluteSize);

    QPixmap button(w, h);
    button.fill(Qt::transparent);
    {
        // The inner block ends this painter before the pixmap is read or replaced below.
        QPainter painter(&button);
        cDrawingUtility::SetHighQuality(painter);
        painter.fillPath(path, fill);
        painter.setPen(QPen(QBrush(Qt::black), 3.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        painter.setBrush(gradient);
        painter.drawPath(path);
        QLinearGradient gloss(w / 2, 0, w / 2, h / 2);
        gloss.setColorAt(0, QColor(255, 255, 255, 180));
        gloss.setColorAt(1, QColor(255, 255, 255, 90));
        // Drawn last so that it lies over the colour. The gradient ends at half height and its
        // last colour carries on below, so the lower half gets an even, weaker shine.
        painter.fillPath(path, gloss);
    }

    if (!isEnabled()) {
        QPixmap tint(w, h);
        tint.fill(Qt::transparent);
        {
            QPainter painter(&tint);
            painter.drawPixmap(0, 0, button);
            // SourceIn scales the grey by the alpha already there, so the tint takes the button's
            // shape and the corners stay transparent.
            painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
            painter.fillRect(tint.rect(), QColor(50, 50, 50, 180));
        }
        QPixmap tinted(w, h);
        tinted.fill(Qt::transparent);
        {
            QPainter painter(&tinted);
            painter.drawPixmap(0, 0, button);
            painter.drawPixmap(0, 0, tint);
        }
        button = tinted;
    } else if (mPressed) {
        // With w 38 and h 18 the picture shrinks to 36 by 17 and is placed at (1, 1). The pixmap
        // keeps its full size, so the pressed button stays centred where the normal one stood.
        const int shrunkWidth = int(std::lround(w * 0.95));
        const int shrunkHeight = int(std::lround(h * 0.95));
        QPixmap shrunk(w, h);
        shrunk.fill(Qt::transparent);
        {
            QPainter painter(&shrunk);
            cDrawingUtility::SetHighQuality(painter);
            painter.drawPixmap(QRect(w / 2 - shrunkWidth / 2, h / 2 - shrunkHeight / 2, shrunkWidth, shrunkHeight),
                               button);
        }
        button = shrunk;
    }

    QPainter painter(this);
    painter.drawPixmap(mLeft, mTop, button);
}
