#pragma once

#include "QtGUIComponents/Widgets/SingleTouchWidget.h"
#include "QtGUIComponents/qml/ControlData.h"

#include "VNNet/Core/VNTypes.h"

#include <QtCore/QPointer>
#include <QtWidgets/QGraphicsEffect>

#include <atomic>

class cTextDisplay;

/// A drawn control with a position from 0.0 (the bottom of its travel) to 1.0 (the top): dragging,
/// the external-control state and its display, and the conversion of drags and encoder steps into
/// positions over a 16-bit range. The rotary and the fader derive from it. GUI thread, except
/// ThreadSafeShow, ThreadSafeHide and Repaint (any thread), the position, the dragging flag and the
/// continuous-control settings, which any thread may read, and the settings and UpdateToPos, which
/// a driver's networked object calls on the Syscall thread.
class cUserControl : public cSingleTouchWidget
{
    Q_OBJECT
    Q_PROPERTY(int Position READ CurrentPos WRITE SetCurrentIntPosSquish)
    Q_PROPERTY(bool ControlConnected READ IsControlConnected)
    Q_PROPERTY(bool MousePressRedirect READ CanMousePressRedirect WRITE SetMousePressRedirect)
    Q_PROPERTY(bool MouseReleaseRedirect READ CanMouseReleaseRedirect WRITE SetMouseReleaseRedirect)

public:
    // Fixed to int: another value is a caller's fault to report, not undefined behaviour.
    enum eContinuousControllerType : int
    {
        DELTA = 0,
        LINEAR = 1,
        NON_LINEAR = 2,
        DELAYED = 3
    };

    /// Below this span a delta type collects encoder detents into steps; from it on it accelerates.
    static constexpr UWORD kDefaultRangeThreshold = 136;
    static constexpr UBYTE kDefaultMostDetentsPerStep = 10;
    static constexpr int kMaximumStepMultiplier = 256;

    explicit cUserControl(cControlData::tControlFlags flags, QWidget* parent = nullptr);
    /// Announces the deletion (AboutToBeDeleted).
    ~cUserControl() override;

    virtual void SetCurrentPos(float position) = 0;
    virtual void UpdateToPos(float position) = 0;
    virtual void SetBypassed(bool bypassed);
    /// No control overrides it: reports and returns null.
    virtual cTextDisplay* GetTextDisplay();
    /// Shows or hides the external-control glow (on a labelled container around the control, else on
    /// the control), then asks for a repaint.
    virtual void VisualUpdate();
    void setObjectName(const QString& name) override;

    /// Any thread: shown or hidden on the GUI thread.
    void ThreadSafeShow();
    void ThreadSafeHide();

    /// p out of 0..255 is reported and clamped; then SetCurrentPos(p / 255).
    void SetCurrentIntPosSquish(int p);
    /// The position as 0..255, rounded.
    int CurrentPos() const;
    /// The position; any thread.
    float CurrentPosition() const { return mCurrentPosition.load(std::memory_order_acquire); }

    /// Redirection is not supported: the flags stay false whatever is written.
    void SetMousePressRedirect(bool redirect);
    void SetMouseReleaseRedirect(bool redirect);
    bool CanMousePressRedirect() const { return mMousePressRedirect; }
    bool CanMouseReleaseRedirect() const { return mMouseReleaseRedirect; }

    void SetDontToggleConnection(bool dontToggle) { mDontToggleConnection = dontToggle; }
    void SetMouseControlForced(bool forced) { mMouseControlForced = forced; }
    void SetMouseControlSuspended(bool suspended) { mMouseControlSuspended = suspended; }
    void SetContinuousControllerType(eContinuousControllerType type) { mContinuousControllerType = type; }
    /// The range the position spans, for drags and steps; also sets the step multiplier.
    void SetContinuousControlSettings(UWORD lower, UWORD upper, bool levelType);
    /// Suspending a connected control asks for its disconnection.
    void SetExternalControlSuspended(bool suspended);
    void EnableExternalControlEffect(bool enable);
    /// The style sheet and attribute of a control that paints every pixel.
    void SetOpaque();
    /// Announces the deletion now (AboutToBeDeleted), for owners that must let go early.
    void SignalDeletion();

    bool IsControlConnected() const { return mConnectedToExternalControl; }
    bool IsDisplayedAsConnected() const { return mDisplayedAsConnected; }
    bool IsDragging() const { return mDragging; }
    bool IsExternalControlAllowed() const { return mExternalControlAllowed; }
    bool IsExternalControlSuspended() const { return mExternalControlSuspended; }
    bool HighlightWhileDragging() const { return mHighlightWhileDragging; }
    bool DontToggleConnection() const { return mDontToggleConnection; }
    bool IsMouseControlSuspended() const { return mMouseControlSuspended; }
    bool IsMouseControlForced() const { return mMouseControlForced; }
    bool IsBypassed() const { return mBypassed; }
    bool IsExternalControlEffectEnabled() const { return mExternalControlEffectEnabled; }
    eContinuousControllerType ContinuousControllerType() const { return mContinuousControllerType; }
    bool ContinuousControlSettingsGiven() const { return mContinuousControlSettingsGiven; }
    UWORD RangeLower() const { return mRangeLower; }
    UWORD RangeUpper() const { return mRangeUpper; }
    bool IsLevelType() const { return mLevelType; }
    UWORD StepMultiplier() const { return mStepMultiplier; }
    SWORD DetentRemainder() const { return mDetentRemainder; }
    /// The glow, once made; null before. It sits on the control or on its labelled container.
    QGraphicsDropShadowEffect* DropShadowEffect() const { return mDropShadowEffect; }

    // Values over a range L..U. With levelType the value 0 means off and stands for L.
    static UWORD GetUWORDForFloat(float f, UWORD lower, UWORD upper, bool levelType);
    static float GetFloatForUWORD(UWORD v, UWORD lower, UWORD upper, bool levelType);
    static int ClampValue(int v, UWORD lower, UWORD upper);
    static UWORD EncodeLevelTypeValue(const UWORD& v, UWORD lower, bool levelType);
    static UWORD DecodeLevelTypeValue(const UWORD& v, UWORD lower, bool levelType);

    /// The position a drag (or an encoder turn) of this many pixels leads to, by the controller
    /// type; the stored position stays (the caller applies it). Rightward and upward count positive.
    float GetNewFloatForDelta(int deltaX, int deltaY, bool fine, float divisor);
    /// A delta type's step in a span below the threshold: detents collect until a step is full.
    float ApplyDeltaForSmallRange(int range, int steps, UWORD lower, UWORD upper, bool levelType);
    /// A delta type's step in a span from the threshold on: faster turns move a larger share.
    float ApplyDeltaForLargeRange(double range, SWORD delta, UWORD lower, UWORD upper, bool levelType);
    /// The position n values up (direction >= 0) or down; at least one value where the range allows.
    float ApplyRawModifierInt(SWORD direction, unsigned n, UWORD lower, UWORD upper, bool levelType);

    /// The least share of a span one turn of a detents (a >= 3) moves in a large span.
    static double LeastFractionForDetents(int a);

public slots:
    void ConnectedToExternalControl();
    void DisconnectedFromExternalControl();
    void SetDisplayAsConnectedToExternalControl(bool display);
    void DisplayAsConnectedToExternalControl();
    void DisplayAsDisconnectedFromExternalControl();
    void PublicToggleConnection();
    void PublicRequestConnection();
    void PublicRequestDisconnection();
    /// Any thread.
    void Repaint();

signals:
    void ToggleConnection();
    void ConnectionRequested();
    void DisconnectionRequested();
    void DisplayAsConnected(bool Active);
    void ConnectionChanged(bool ConnectedToExternalControl);
    void PositionChanged(float Position);
    void RequestShow();
    void RequestHide();
    void AboutToBeDeleted();
    void DraggingChanged(bool Dragging);

protected:
    /// For SetCurrentPos of the derived controls; clamped to 0.0..1.0.
    void StorePosition(float position);
    /// As it is given (a fader keeps a position beyond its travel); NaN is ignored.
    void StoreUnclampedPosition(float position);
    /// Dragging on or off; DraggingChanged only on a change.
    void SetDragging(bool dragging);
    /// Whether the UI settings let a control show its connection; false, reported, without them.
    static bool DisplayAsConnectedEnabled();

private:
    /// The position as a value of L..U, rounded and clamped (no level-type rule).
    int CurrentValue(UWORD lower, UWORD upper) const;
    /// v decoded as a level-type value and clamped, as the position it gives.
    static float FloatForSteppedValue(int v, UWORD lower, UWORD upper, bool levelType);

    std::atomic<float> mCurrentPosition{0.0f};
    bool mMousePressRedirect = false;
    bool mMouseReleaseRedirect = false;
    // Read by the drivers' networked objects on the Syscall thread.
    std::atomic<bool> mDragging{false};
    bool mConnectedToExternalControl = false;
    bool mDisplayedAsConnected = false;
    bool mExternalControlSuspended = false;
    bool mDontToggleConnection = false;
    bool mMouseControlSuspended = false;
    bool mMouseControlForced = false;
    bool mBypassed = false;
    bool mExternalControlAllowed;
    bool mHighlightWhileDragging;
    eContinuousControllerType mContinuousControllerType = LINEAR;
    bool mExternalControlEffectEnabled = false;
    // Owned by the widget it is installed on, which may be the labelled container.
    QPointer<QGraphicsDropShadowEffect> mDropShadowEffect;
    // A driver's range message sets these on the Syscall thread while the GUI thread reads them.
    std::atomic<bool> mContinuousControlSettingsGiven{false};
    std::atomic<UWORD> mRangeLower{0};
    std::atomic<UWORD> mRangeUpper{65535};
    std::atomic<bool> mLevelType{false};
    std::atomic<UWORD> mStepMultiplier{1};
    UWORD mRangeThreshold = kDefaultRangeThreshold;
    UBYTE mMostDetentsPerStep = kDefaultMostDetentsPerStep;
    SWORD mDetentRemainder = 0;
};
