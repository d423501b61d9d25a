#pragma once

#include "QtGUIComponents/VNNetDrivers/SwitchControl.h"
#include "QtGUIComponents/Widgets/FontStyle.h"
#include "QtGUIComponents/Widgets/SingleTouchWidget.h"
#include "QtGUIComponents/Widgets/SwitchImages.h"

#include "VNNet/Core/VNTypes.h"

#include <QtCore/QPoint>
#include <QtCore/QString>
#include <QtGui/QColor>

#include <atomic>

class QTimer;
class cTextDisplay;

/// A touch-aware widget that carries a switch state, so that a switch-control driver wrapper can
/// bind any such widget. Announces its deletion; GUI thread.
class cSwitchControlWidget : public cSingleTouchWidget, public cSwitchControl
{
    Q_OBJECT

public:
    explicit cSwitchControlWidget(QWidget* parent = nullptr);
    /// Announces the deletion (AboutToBeDeleted).
    ~cSwitchControlWidget() override;

    /// The object name, without a leading m or c; a null name gives an empty one.
    void SetName(const char* name) override;
    void SignalDeletion();

    void BeginGesture(QPoint) override { }
    void UpdateGesture(QPoint) override { }
    void EndGesture(QPoint) override { }

signals:
    void AboutToBeDeleted();
};

/// The widget set's switch: a small number of discrete states (2 unless told, 1 to 256), toggled
/// on press or on release, momentary, a radio-group member or needing a one-second hold; drawn
/// from a style's switch images or painted by hand as a glossy rounded button, with an optional
/// label whose text follows the state.
///
/// GUI thread, except SetState, which a driver also calls on the Syscall thread: the state bytes,
/// the number of states and the inverted flag are atomics, and the label and the repaint follow
/// on the GUI thread through StateChangedSignal.
class cSwitchWidget : public cSwitchControlWidget
{
    Q_OBJECT
    Q_PROPERTY(bool MousePressRedirect READ CanMousePressRedirect WRITE SetMousePressRedirect)
    Q_PROPERTY(bool MouseReleaseRedirect READ CanMouseReleaseRedirect WRITE SetMouseReleaseRedirect)
    Q_PROPERTY(QString LabelText READ GetLabelText WRITE SetLabelText)
    Q_PROPERTY(uint State READ GetStateProperty WRITE SetStateProperty)
    Q_PROPERTY(bool OnOff READ GetIsOn)

public:
    static constexpr UWORD kMaximumNumberOfStates = 256;
    /// How far beyond its edges a press still counts.
    static constexpr int kHitMargin = 20;
    static constexpr int kPressAndHoldMs = 1000;

    explicit cSwitchWidget(QWidget* parent = nullptr);
    /// Announces the deletion (AboutToBeDeleted) before the base does so again.
    ~cSwitchWidget() override;

    void SetMomentary(bool momentary) { mMomentary = momentary; }
    void SetPressActivated(bool pressActivated) { mPressActivated = pressActivated; }
    void SetRadioSwitch(bool radio) { mRadioSwitch = radio; }
    void SetMouseControlSuspended(bool suspended) { mMouseControlSuspended = suspended; }
    void SetTransparent(bool transparent) { mTransparent = transparent; }
    /// A switch never redirects: false is stored whatever is passed.
    void SetMousePressRedirect(bool) { mMousePressRedirect = false; }
    void SetMouseReleaseRedirect(bool) { mMouseReleaseRedirect = false; }
    bool CanMousePressRedirect() const { return mMousePressRedirect; }
    bool CanMouseReleaseRedirect() const { return mMouseReleaseRedirect; }

    /// The low byte of v.
    void SetStateProperty(uint v) { SetState(UBYTE(v & 0xFF)); }
    uint GetStateProperty() const { return GetState(); }
    bool GetIsOn() const { return GetState() != 0; }
    UBYTE NextState() const;
    UWORD GetNumberOfStates() const { return mNumberOfStates.load(std::memory_order_relaxed); }
    /// 1 to 256; anything else is reported and the old number stays.
    void SetNumberOfStates(UWORD n);
    UBYTE GetDisplayedState() const { return mDisplayedState.load(std::memory_order_relaxed); }
    void SetInverted(bool inverted);
    bool IsInverted() const { return mInverted.load(std::memory_order_relaxed); }
    /// Recomputes the displayed state only.
    void SetDisplayState();

    void SetPressAndHoldMode(bool on);
    /// In press-and-hold mode (re)starts the timer; returns the mode.
    bool StartPressAndHold();
    void StopPressAndHold();
    bool IsPressAndHoldRunning() const;

    void SetStyle(QString style, bool labelFollowsPress = false);
    void CreateSwitchImages();
    void ResizeSwitchImages();
    /// Not owned; the number of states becomes the set's.
    void SetSwitchImages(cSwitchImages* images);
    cSwitchImages* GetSwitchImages() const { return mSwitchImages; }
    bool ImagesPending() const { return mImagesPending; }
    void SetManualOnColour(QColor colour);
    QColor ManualOnColour() const { return mManualOnColour; }
    void SetOffsets(int horizontal, int vertical);
    void SetOffsets(int top, int right, int bottom, int left);

    void SetFonts(const sFontStyle& off, const sFontStyle& on);
    void SetFonts(const sFontStyle& off, const sFontStyle& on, const sFontStyle& disabled);
    void SetLabelText(QString offText, QString onText);
    QString GetLabelText() const;
    void UpdateLabel();
    /// The label's place; kept for a label made later.
    void SetLabelXOffset(int x);
    /// The label's alignment; kept for a label made later.
    void SetAlignment(Qt::Alignment alignment);
    /// Turns the images and the label's text by 90 degrees; kept for a label made later.
    void SetRotateVirticaly(bool rotated);
    cTextDisplay* Label() const { return mLabel; }

    bool IsMomentary() const { return mMomentary; }
    bool IsPressed() const { return mPressed; }
    QString Style() const { return mStyle; }

    QSize sizeHint() const override;

    void BeginGesture(QPoint p) override;
    void UpdateGesture(QPoint p) override;
    void EndGesture(QPoint p) override;

public slots:
    /// Any thread: out of range is reported and changes nothing; an equal value does nothing.
    void SetState(UBYTE State) override;
    void SetLabelText(QString Label);

signals:
    void StateChangedSignal(UBYTE NewState);
    void Pressed();
    void Released();

protected:
    virtual void StateChanged();

    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private slots:
    void StateChangeReceived();
    void PressAndHoldTimeout();

private:
    void Press();
    void Move(QPoint p);
    void Release(QPoint p);
    bool InHitArea(QPoint p) const;
    const sFontStyle& StyleToShow() const;
    void PlaceLabel();
    void ManuallyPaintSwitch();
    void Repaint();

    bool mMousePressRedirect = false;
    bool mMouseReleaseRedirect = false;
    std::atomic<UBYTE> mDisplayedState{0};
    std::atomic<UWORD> mNumberOfStates{2};
    bool mPressActivated = true;
    bool mPressed = false;
    bool mMouseControlSuspended = false;
    std::atomic<bool> mInverted{false};
    bool mMomentary = false;
    bool mRadioSwitch = false;
    bool mPressAndHold = false;
    QTimer* mPressAndHoldTimer = nullptr;
    QString mStyle;
    cSwitchImages* mSwitchImages = nullptr;
    bool mImagesPending = false;
    int mTop = 0;
    int mRight = 0;
    int mBottom = 0;
    int mLeft = 0;
    int mLabelXOffset = 2;
    cTextDisplay* mLabel = nullptr;
    QString mOffText;
    QString mOnText;
    sFontStyle mOffStyle;
    sFontStyle mOnStyle;
    sFontStyle mDisabledStyle;
    bool mLabelFollowsPress = false;
    QColor mManualOnColour{0, 255, 0};
    bool mRotated = false;
    bool mTransparent = false;
    // Given before the label exists, applied when it is made.
    bool mAlignmentGiven = false;
    Qt::Alignment mAlignment;
};
