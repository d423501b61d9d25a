/*
 * Keeps a control's position as one float, converts it to and from values of a 16-bit range, and
 * tracks whether an external controller holds the control. Drags and encoder turns enter through
 * GetNewFloatForDelta, which picks a stepping rule by controller type and returns the new position
 * without storing it. The Public methods only emit requests; the connected flag changes when
 * ConnectedToExternalControl or DisconnectedFromExternalControl is called in answer. Until
 * SetContinuousControlSettings is called, steps run over 0 to 65535 with a multiplier of 1.
 */
#include "QtGUIComponents/Widgets/UserControl.h"

#include "QtGUIComponents/Common/ThemeColours.h"
#include "QtGUIComponents/VNNetDrivers/EncoderSteps.h"
#include "QtGUIComponents/Widgets/DrawingUtility.h"
#include "QtGUIComponents/Widgets/LabeledComponent.h"
#include "QtGUIComponents/Widgets/UISettings.h"

#include "VNNet/Core/DebugTrace.h"

#include <QtGui/QColor>
#include <QtWidgets/QGraphicsDropShadowEffect>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace {

constexpr qreal kDropShadowBlurRadius = 20.0;
// The theme's active colour, for a program without a theme.
const QColor kDefaultActiveColour(0xF7, 0xAD, 0x34);

int ClampToInt(long long v, int lower, int upper)
{
    return v < lower ? lower : (v > upper ? upper : int(v));
}

} // namespace

cUserControl::cUserControl(cControlData::tControlFlags flags, QWidget* parent)
    : cSingleTouchWidget(parent)
    , mExternalControlAllowed(flags.testFlag(cControlData::EXTERNAL_CONTROL_ALLOWED))
    , mHighlightWhileDragging(flags.testFlag(cControlData::DISPLAY_CONNECTED_WHILE_DRAGGING) &&
                              !flags.testFlag(cControlData::EXTERNAL_CONTROL_ALLOWED))
{
    // With Qt's automatic connection type an emit from another thread is queued to the widget's
    // thread, which is what ThreadSafeShow and ThreadSafeHide rely on.
    connect(this, &cUserControl::RequestShow, this, &QWidget::show);
    connect(this, &cUserControl::RequestHide, this, &QWidget::hide);
}

// The derived parts are already destroyed here, so a slot may use the sender only as a
// cUserControl. After SignalDeletion the signal arrives a second time, and listeners have to
// tolerate that.
cUserControl::~cUserControl()
{
    emit AboutToBeDeleted();
}

void cUserControl::setObjectName(const QString& name)
{
    cSingleTouchWidget::setObjectName(name);
}

void cUserControl::ThreadSafeShow()
{
    emit RequestShow();
}

void cUserControl::ThreadSafeHide()
{
    emit RequestHide();
}

void cUserControl::SetCurrentIntPosSquish(int p)
{
    if (p > 255) {
        DEBUG_ERR_TRACE("Pos %d is greater than 255", p);
        p = 255;
    } else if (p < 0) {
        DEBUG_ERR_TRACE("Pos %d is negative", p);
        p = 0;
    }
    SetCurrentPos(float(p) / 255.0f);
}

int cUserControl::CurrentPos() const
{
    return int(CurrentPosition() * 255.0f + 0.5f);
}

void cUserControl::StorePosition(float position)
{
    // Every comparison with NaN is false, so std::clamp would let it through to be stored; the old
    // position stays instead.
    if (std::isnan(position))
        return;
    mCurrentPosition.store(std::clamp(position, 0.0f, 1.0f), std::memory_order_release);
}

void cUserControl::StoreUnclampedPosition(float position)
{
    if (std::isnan(position))
        return;
    mCurrentPosition.store(position, std::memory_order_release);
}

void cUserControl::SetDragging(bool dragging)
{
    if (mDragging == dragging)
        return;
    mDragging = dragging;
    emit DraggingChanged(dragging);
}

void cUserControl::SetMousePressRedirect(bool)
{
    mMousePressRedirect = false;
}

void cUserControl::SetMouseReleaseRedirect(bool)
{
    mMouseReleaseRedirect = false;
}

void cUserControl::SetContinuousControlSettings(UWORD lower, UWORD upper, bool levelType)
{
    mRangeLower = lower;
    mRangeUpper = upper;
    mLevelType = levelType;
    mContinuousControlSettingsGiven = true;
    const int span = std::max(int(upper) - int(lower), 0);
    // Three values per 256 of span, rounded and held to 1..256: 0 to 1023 gives 11.99, so 12; 0 to
    // 100 gives 1.17, so 1; 0 to 65535 gives 768, cut to 256. A reversed range counts as span 0
    // and gives 1.
    const int multiplier = int(double(span) / 256.0 * 3.0 + 0.5);
    mStepMultiplier = UWORD(std::clamp(multiplier, 1, kMaximumStepMultiplier));
}

void cUserControl::SetExternalControlSuspended(bool suspended)
{
    mExternalControlSuspended = suspended;
    if (suspended && mConnectedToExternalControl)
        emit DisconnectionRequested();
}

void cUserControl::SetBypassed(bool bypassed)
{
    mBypassed = bypassed;
    VisualUpdate();
}

void cUserControl::EnableExternalControlEffect(bool enable)
{
    mExternalControlEffectEnabled = enable;
    Repaint();
}

cTextDisplay* cUserControl::GetTextDisplay()
{
    DEBUG_ERR_TRACE("GetTextDisplay was not overloaded");
    return nullptr;
}

void cUserControl::SetOpaque()
{
    setStyleSheet(QStringLiteral("background-color: rgb(77, 77, 79);"));
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void cUserControl::SignalDeletion()
{
    emit AboutToBeDeleted();
}

void cUserControl::Repaint()
{
    cDrawingUtility::Update(this);
}

// The glow is made the first time it is needed and afterwards only switched on and off, so its
// colour and host stay as they were at that moment. If the host deletes the effect, the pointer
// turns null and the next call that needs the glow builds a new one.
void cUserControl::VisualUpdate()
{
    if (mDisplayedAsConnected && mExternalControlEffectEnabled) {
        if (!mDropShadowEffect) {
            const cThemeColours* theme = cThemeColours::Instance();
            auto* effect = new QGraphicsDropShadowEffect();
            effect->setColor(theme ? theme->tftActiveColour() : kDefaultActiveColour);
            effect->setBlurRadius(kDropShadowBlurRadius);
            effect->setOffset(0.0, 0.0);
            // Inside a labelled container the glow surrounds the label and the control together.
            QWidget* host = qobject_cast<cLabeledComponent*>(parentWidget()) ? parentWidget() : this;
            host->setGraphicsEffect(effect);
            mDropShadowEffect = effect;
        }
        mDropShadowEffect->setEnabled(true);
    } else if (mDropShadowEffect) {
        mDropShadowEffect->setEnabled(false);
    }
    Repaint();
}

bool cUserControl::DisplayAsConnectedEnabled()
{
    // Without the settings nothing says the display is wanted: the control is not shown as
    // connected (the report comes from Instance).
    const cUISettings* settings = cUISettings::Instance();
    return settings && settings->enableDisplayAsConnected();
}

// ---------------------------------------------------------------------------------------------
// External control

void cUserControl::ConnectedToExternalControl()
{
    if (mConnectedToExternalControl)
        return;
    mConnectedToExternalControl = true;
    // Connection and display are separate states: with the display setting off, or the look
    // already on, the connection is still recorded and announced. Both flags change before their
    // signals go out.
    if (!mDisplayedAsConnected && DisplayAsConnectedEnabled()) {
        mDisplayedAsConnected = true;
        VisualUpdate();
        emit DisplayAsConnected(true);
    }
    emit ConnectionChanged(true);
}

void cUserControl::DisconnectedFromExternalControl()
{
    if (!mConnectedToExternalControl)
        return;
    mConnectedToExternalControl = false;
    // The settings are not asked here, so the look is withdrawn even if the display was turned off
    // during the connection.
    if (mDisplayedAsConnected) {
        mDisplayedAsConnected = false;
        VisualUpdate();
        emit DisplayAsConnected(false);
    }
    emit ConnectionChanged(false);
}

void cUserControl::SetDisplayAsConnectedToExternalControl(bool display)
{
    if (display)
        DisplayAsConnectedToExternalControl();
    else
        DisplayAsDisconnectedFromExternalControl();
}

void cUserControl::DisplayAsConnectedToExternalControl()
{
    if (mDisplayedAsConnected || !DisplayAsConnectedEnabled())
        return;
    mDisplayedAsConnected = true;
    VisualUpdate();
    emit DisplayAsConnected(true);
}

void cUserControl::DisplayAsDisconnectedFromExternalControl()
{
    if (!mDisplayedAsConnected)
        return;
    mDisplayedAsConnected = false;
    VisualUpdate();
    emit DisplayAsConnected(false);
}

void cUserControl::PublicToggleConnection()
{
    if (mExternalControlAllowed && !mExternalControlSuspended &&
        !(mDontToggleConnection && mConnectedToExternalControl))
        emit ToggleConnection();
}

void cUserControl::PublicRequestConnection()
{
    if (mExternalControlAllowed && !mExternalControlSuspended)
        emit ConnectionRequested();
}

void cUserControl::PublicRequestDisconnection()
{
    // Suspension is not tested, unlike for a connection request: a suspended control must still be
    // able to let go.
    if (mExternalControlAllowed)
        emit DisconnectionRequested();
}

// ---------------------------------------------------------------------------------------------
// Values over a range

int cUserControl::ClampValue(int v, UWORD lower, UWORD upper)
{
    return v < lower ? lower : (v > upper ? upper : v);
}

UWORD cUserControl::EncodeLevelTypeValue(const UWORD& v, UWORD lower, bool levelType)
{
    return levelType && v == lower ? 0 : v;
}

UWORD cUserControl::DecodeLevelTypeValue(const UWORD& v, UWORD lower, bool levelType)
{
    return levelType && v == 0 ? lower : v;
}

// Rounds to the nearest value: over 10 to 100, 0.5 gives 10 + 45 + 0.5 = 55.5, so 55. With
// levelType the bottom comes back as 0, not as lower.
UWORD cUserControl::GetUWORDForFloat(float f, UWORD lower, UWORD upper, bool levelType)
{
    if (std::isnan(f))
        f = 0.0f;
    // The product in float, as the stored positions were made; the sum rounds in double.
    const double x = double(lower) + double(float(int(upper) - int(lower)) * f) + 0.5;
    int v;
    // The limits are tested before the conversion to int, because a position stored unclamped may
    // lie far outside the travel, and converting a double beyond int's range is undefined. Over 0
    // to 100, 1.2 gives 120.5, so 100.
    if (x <= double(lower))
        v = lower;
    else if (x >= double(upper) + 1.0)
        v = upper;
    else
        v = ClampValue(int(x), lower, upper);
    return EncodeLevelTypeValue(UWORD(v), lower, levelType);
}

float cUserControl::GetFloatForUWORD(UWORD v, UWORD lower, UWORD upper, bool levelType)
{
    const int clamped = ClampValue(DecodeLevelTypeValue(v, lower, levelType), lower, upper);
    // An empty or reversed range has only the bottom position; returning here also avoids a
    // division by zero.
    if (upper <= lower)
        return 0.0f;
    if (levelType && clamped == 0)
        return 0.0f;
    return float(clamped - lower) / float(upper - lower);
}

// Clamping comes before decoding, so a step below the range ends at lower. Over 10 to 110, 5
// becomes 10 and gives 0.0, while 60 gives 0.5.
float cUserControl::FloatForSteppedValue(int v, UWORD lower, UWORD upper, bool levelType)
{
    const UWORD clamped = UWORD(ClampValue(v, lower, upper));
    const UWORD decoded = UWORD(ClampValue(DecodeLevelTypeValue(clamped, lower, levelType), lower, upper));
    return GetFloatForUWORD(decoded, lower, upper, levelType);
}

// Steps need the plain value, hence levelType is false: at the bottom of 10 to 100 they start from
// 10. From the encoded 0, one step up would give 1, which clamps back to 10, and the control would
// not move.
int cUserControl::CurrentValue(UWORD lower, UWORD upper) const
{
    return GetUWORDForFloat(CurrentPosition(), lower, upper, false);
}

// ---------------------------------------------------------------------------------------------
// Drags and encoder steps

float cUserControl::GetNewFloatForDelta(int deltaX, int deltaY, bool fine, float divisor)
{
    // Only the longer axis counts, the vertical one on a tie. Two pixels make a step: 7 give 3
    // steps, which a fine drag with divisor 2 cuts to 1. A divisor of 0 or less is ignored.
    const int d = std::abs(deltaX) > std::abs(deltaY) ? deltaX : deltaY;
    int steps = int(std::floor(double(d) * 0.5));
    if (fine && divisor > 0.0f)
        steps = int(float(steps) / divisor);

    const UWORD lower = mRangeLower;
    const UWORD upper = mRangeUpper;
    switch (mContinuousControllerType) {
    case DELTA:
    case DELAYED: {
        const int range = int(upper) - int(lower);
        if (range <= 0)
            return CurrentPosition();
        if (range >= mRangeThreshold)
            return ApplyDeltaForLargeRange(range, SWORD(ClampToInt(steps, INT16_MIN, INT16_MAX)), lower, upper,
                                           mLevelType);
        return ApplyDeltaForSmallRange(range, steps, lower, upper, mLevelType);
    }
    case LINEAR:
    case NON_LINEAR: {
        // Over 0 to 1023 the multiplier is 12, so 3 steps move 36 values when LINEAR and 3 when
        // NON_LINEAR. The sum is a long long so that it cannot overflow before it is clamped.
        const long long multiplier = mContinuousControllerType == LINEAR ? mStepMultiplier.load() : 1;
        const long long v = CurrentValue(lower, upper) + (long long)steps * multiplier;
        return FloatForSteppedValue(ClampToInt(v, lower, upper), lower, upper, mLevelType);
    }
    default:
        DEBUG_ERR_TRACE("Unhandled mContinuousControllerType: %d", int(mContinuousControllerType));
        return CurrentPosition();
    }
}

float cUserControl::ApplyDeltaForSmallRange(int range, int steps, UWORD lower, UWORD upper, bool levelType)
{
    if (range <= 0)
        return CurrentPosition();
    // The smaller the span, the more detents one value takes: with the default threshold a span of
    // 20 needs 136 / 20 = 6, a span of 100 needs 1, and a span of 5 would need 27 but is cut to
    // 10.
    const int detents = std::max(std::min(int(mRangeThreshold) / range, int(mMostDetentsPerStep)), 1);
    const long long remainder = (long long)mDetentRemainder + steps;
    if (remainder > -detents && remainder < detents) {
        mDetentRemainder = SWORD(remainder);
        return CurrentPosition();
    }
    const auto n = unsigned(std::min<long long>(std::llabs(remainder) / detents, UINT16_MAX));
    // The remainder keeps its sign: with 6 detents, two turns of 4 make 8, which moves one value
    // and leaves 2, while -8 leaves -2. A turn back first uses up what was collected.
    mDetentRemainder = SWORD(remainder % detents);
    // The remainder crossed a full step in the direction of the steps that filled it.
    return ApplyRawModifierInt(remainder < 0 ? -1 : 1, n, lower, upper, levelType);
}

double cUserControl::LeastFractionForDetents(int a)
{
    return LeastEncoderFraction(a, true);
}

// One or two detents move exactly that many values. From 3 on, the larger of a / range and the
// least fraction is scaled back to values, so a turn moves at least its own number of detents and
// more where the least fraction is larger.
float cUserControl::ApplyDeltaForLargeRange(double range, SWORD delta, UWORD lower, UWORD upper, bool levelType)
{
    // No turn moves nothing, rather than the one-value minimum upward.
    if (delta == 0 || !(range > 0.0))
        return CurrentPosition();
    const int a = std::abs(int(delta));
    unsigned count = unsigned(a);
    if (a > 2) {
        // The turn's own share of the range in both directions: a turn down moves as far as the
        // same turn up, not by the least fraction alone.
        const double fraction = std::max(double(a) / range, LeastFractionForDetents(a));
        count = unsigned(std::min(std::fabs(fraction * range + 0.5), double(UINT16_MAX)));
    }
    return ApplyRawModifierInt(delta, count, lower, upper, levelType);
}

// Steps from the rounded value, not from the stored float: over 0 to 100 at 0.5, three up lead to
// 53, so 0.53.
float cUserControl::ApplyRawModifierInt(SWORD direction, unsigned n, UWORD lower, UWORD upper, bool levelType)
{
    const float current = CurrentPosition();
    const int c = CurrentValue(lower, upper);
    const bool up = direction >= 0;
    const long long v = up ? (long long)c + n : (long long)c - n;
    float f = FloatForSteppedValue(ClampToInt(v, lower, upper), lower, upper, levelType);
    // With n of 0 and a position exactly on a value, nothing would move; one value is forced then,
    // unless the control is already at that end.
    if (f == current) {
        if (up && c < upper)
            f = FloatForSteppedValue(c + 1, lower, upper, levelType);
        else if (!up && c > lower)
            f = FloatForSteppedValue(c - 1, lower, upper, levelType);
    }
    return f;
}
