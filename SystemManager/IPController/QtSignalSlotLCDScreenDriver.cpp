/*
 * Carries what is drawn on one LCD screen over to values that Qt objects can read and watch. The
 * Set functions convert their argument to a colour, a shortened text or a number and give it to
 * Send, whose signal reaches Apply through a queued connection. Apply then stores the value and
 * announces the change on the object's own thread, in the order of drawing. The driver is built
 * and taken down under the poll lock: cLCDDriverConstructionLock holds it until the constructor is
 * done, and DestroyDriver takes it again to remove the screen object.
 */
#include "SystemManager/IPController/QtSignalSlotLCDScreenDriver.h"

#include "QtGUIComponents/Common/ThemeColours.h"
#include "VNNet/Core/DebugTrace.h"
#include "VNNet/Core/PollLock.h"

#include <QtCore/QTextBoundaryFinder>

// Takes the poll lock at once; it stays held after this constructor returns, until
// ReleaseConstructionLock gives it back.
cLCDDriverConstructionLock::cLCDDriverConstructionLock()
{
    SyscallMessagesPollLock();
}

// Covers a construction that is cut short by an exception before the driver's constructor reaches
// its own release. After a normal construction it does nothing.
cLCDDriverConstructionLock::~cLCDDriverConstructionLock()
{
    ReleaseConstructionLock();
}

void cLCDDriverConstructionLock::ReleaseConstructionLock()
{
    // Makes a second call harmless. The driver's constructor and the lock's destructor both come
    // through here, and the lock must be given back just once.
    if (!mHeld)
        return;
    mHeld = false;
    SyscallMessagesPollUnLock();
}

cQtSignalSlotLCDScreenDriver::cQtSignalSlotLCDScreenDriver(const char* name)
    : QObject(nullptr)
    , cLCDScreenDriverBase(name)
{
    const QColor off = LCDBacklightColourToQColor(IPCTLR_LCD_BACKLIGHT_OFF);
    // Until the unit's screen manager sends its colour (it does once linked) the LCD is unlit.
    mBorderColour = off;
    mTextColour = TextColourForLCDBackLightColour(IPCTLR_LCD_BACKLIGHT_OFF);
    mMixSendColour = off;
    mNorthButtonWidgetOffColour = off;
    mNorthButtonWidgetOnColour = off;
    mSouthButtonWidgetOffColour = off;
    mSouthButtonWidgetOnColour = off;
    // Queued even on the GUI thread itself, so that every value lands in the order it was drawn.
    connect(this, &cQtSignalSlotLCDScreenDriver::HandOver, this, &cQtSignalSlotLCDScreenDriver::Apply,
            Qt::QueuedConnection);
    // Has to stay the last step. A value handed over before the connection above exists would
    // reach no slot and be lost.
    ReleaseConstructionLock();
}

cQtSignalSlotLCDScreenDriver::~cQtSignalSlotLCDScreenDriver()
{
    // With the screen object gone no drawing operation can hand anything over any more; what was
    // handed over and not yet applied dies with the QObject's posted events.
    DestroyDriver();
}

// May be called ahead of the destructor, which calls it again; the test for the object makes the
// second call do nothing. One lock spans the test and the destruction, so the object cannot change
// in between.
void cQtSignalSlotLCDScreenDriver::DestroyDriver()
{
    cPollLockGuard lock;
    if (HasNetObject())
        DestroyNetObject();
}

// The answer holds for the moment of the call, since the lock is released on return.
bool cQtSignalSlotLCDScreenDriver::HasScreenObject() const
{
    cPollLockGuard lock;
    return HasNetObject();
}

// The property travels as a plain int and the value as a QVariant, types that Qt can copy into a
// queued event without further registration. The private signal argument keeps code outside the
// class from emitting HandOver.
void cQtSignalSlotLCDScreenDriver::Send(eProperty property, const QVariant& value)
{
    emit HandOver(int(property), value, QPrivateSignal());
}

// Receiving end of Send. Each case must unpack the type that the matching Set function packed,
// because QVariant gives a default value, not an error, when it cannot convert. The change signal
// is emitted even if the value is the same as before, and an unknown property number is ignored.
void cQtSignalSlotLCDScreenDriver::Apply(int property, const QVariant& value)
{
    switch (eProperty(property)) {
    case BORDER_COLOUR:
        mBorderColour = value.value<QColor>();
        emit BorderColourChanged();
        return;
    case MIX_SEND_COLOUR:
        mMixSendColour = value.value<QColor>();
        emit MixSendColourChanged();
        return;
    case TEXT_COLOUR:
        mTextColour = value.value<QColor>();
        emit TextColourChanged();
        return;
    case NORTH_WIDGET_TYPE:
        mNorthWidgetType = value.toInt();
        emit NorthWidgetTypeChanged();
        return;
    case NORTH_BUTTON_OFF_COLOUR:
        mNorthButtonWidgetOffColour = value.value<QColor>();
        emit NorthButtonWidgetOffColourChanged();
        return;
    case NORTH_BUTTON_ON_COLOUR:
        mNorthButtonWidgetOnColour = value.value<QColor>();
        emit NorthButtonWidgetOnColourChanged();
        return;
    case NORTH_BUTTON_STATE:
        mNorthButtonWidgetState = value.toBool();
        emit NorthButtonWidgetStateChanged();
        return;
    case NORTH_TEXT:
        mNorthText = value.toString();
        emit NorthTextChanged();
        return;
    case MID_AREA_TEXT_1:
        mMidAreaText1 = value.toString();
        emit MidAreaText1Changed();
        return;
    case MID_AREA_TEXT_2:
        mMidAreaText2 = value.toString();
        emit MidAreaText2Changed();
        return;
    case EAST_WIDGET_TYPE:
        mEastWidgetType = value.toInt();
        emit EastWidgetTypeChanged();
        return;
    case EAST_FADER_VALUE:
        mEastFaderWidgetValue = value.toDouble();
        emit EastFaderWidgetValueChanged();
        return;
    case EAST_METER_VALUE:
        mEastMeterWidgetValue = value.toDouble();
        emit EastMeterWidgetValueChanged();
        return;
    case SOUTH_WIDGET_TYPE:
        mSouthWidgetType = value.toInt();
        emit SouthWidgetTypeChanged();
        return;
    case SOUTH_BUTTON_OFF_COLOUR:
        mSouthButtonWidgetOffColour = value.value<QColor>();
        emit SouthButtonWidgetOffColourChanged();
        return;
    case SOUTH_BUTTON_ON_COLOUR:
        mSouthButtonWidgetOnColour = value.value<QColor>();
        emit SouthButtonWidgetOnColourChanged();
        return;
    case SOUTH_BUTTON_STATE:
        mSouthButtonWidgetState = value.toBool();
        emit SouthButtonWidgetStateChanged();
        return;
    case SOUTH_TEXT:
        mSouthText = value.toString();
        emit SouthTextChanged();
        return;
    case SOUTH_TEXT_ALIGNMENT:
        mSouthTextAlignment = value.toInt();
        emit SouthTextAlignmentChanged();
        return;
    case SOUTH_GAIN_VALUE:
        mSouthGainWidgetValue = value.toDouble();
        emit SouthGainWidgetValueChanged();
        return;
    case SOUTH_PAN_VALUE:
        mSouthPanWidgetValue = value.toDouble();
        emit SouthPanWidgetValueChanged();
        return;
    }
}

// Cuts a UTF-8 text to a number of visible characters, not bytes or code units. With a length of
// 2, an "e" with a combining accent followed by "xy" keeps the accented letter and the "x", three
// code units in all. A null text gives an empty string.
QString cQtSignalSlotLCDScreenDriver::LCDText(const char* text, int length)
{
    const QString whole = QString::fromUtf8(text ? text : "");
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, whole);
    int kept = 0;
    int end = 0;
    while (kept < length) {
        const int next = characters.toNextBoundary();
        // The text is shorter than the limit; end already stands at its last boundary, so the
        // whole text is kept.
        if (next < 0)
            break;
        end = next;
        ++kept;
    }
    return whole.left(end);
}

QColor cQtSignalSlotLCDScreenDriver::LCDBacklightColourToQColor(eIPCtlrLCDBacklightColours colour)
{
    return cThemeColours::LCDBacklightColour(colour);
}

// An image without a colour of its own is reported and gets a stand-by colour, so the caller has a
// colour to send in either case.
QColor cQtSignalSlotLCDScreenDriver::ButtonImageTypeToQColor(eLCDButtonImages image)
{
    QColor colour;
    if (cThemeColours::LCDButtonImageColour(image, colour))
        return colour;
    DEBUG_ERR_TRACE("Unknown eLCDButtonImages type");
    return cThemeColours::LCDUnknownButtonImageColour();
}

// The backlight is ignored: one text colour serves them all. SetBorderColour still sends it with
// each change, so a colour per backlight would need a change only here.
QColor cQtSignalSlotLCDScreenDriver::TextColourForLCDBackLightColour(eIPCtlrLCDBacklightColours)
{
    return cThemeColours::LCDTextColour();
}

QColor cQtSignalSlotLCDScreenDriver::getLCDDefaultColour() const
{
    return cThemeColours::LCDFaceColour();
}

// The two values arrive as separate events, the border first, so a watcher can briefly see the new
// border with the old text colour.
void cQtSignalSlotLCDScreenDriver::SetBorderColour(eIPCtlrLCDBacklightColours colour)
{
    Send(BORDER_COLOUR, LCDBacklightColourToQColor(colour));
    Send(TEXT_COLOUR, TextColourForLCDBackLightColour(colour));
}

void cQtSignalSlotLCDScreenDriver::SetMixSendColour(eIPCtlrLCDBacklightColours colour)
{
    Send(MIX_SEND_COLOUR, LCDBacklightColourToQColor(colour));
}

void cQtSignalSlotLCDScreenDriver::SetNorthWidgetType(eLCDNorthWidgetType type)
{
    Send(NORTH_WIDGET_TYPE, int(type));
}

void cQtSignalSlotLCDScreenDriver::SetNorthButtonImages(eLCDButtonImages off, eLCDButtonImages on)
{
    Send(NORTH_BUTTON_OFF_COLOUR, ButtonImageTypeToQColor(off));
    Send(NORTH_BUTTON_ON_COLOUR, ButtonImageTypeToQColor(on));
}

// Shares NORTH_TEXT with SetNorthTextWidgetText, so the later of the two calls decides what is
// shown. The south button and text widget share SOUTH_TEXT in the same way.
void cQtSignalSlotLCDScreenDriver::SetNorthButtonText(const char* text)
{
    Send(NORTH_TEXT, LCDText(text, kNorthTextLength));
}

void cQtSignalSlotLCDScreenDriver::SetNorthButtonWidgetState(bool on)
{
    Send(NORTH_BUTTON_STATE, on);
}

void cQtSignalSlotLCDScreenDriver::SetNorthTextWidgetText(const char* text)
{
    Send(NORTH_TEXT, LCDText(text, kNorthTextLength));
}

void cQtSignalSlotLCDScreenDriver::SetMidAreaText1(const char* text)
{
    Send(MID_AREA_TEXT_1, LCDText(text, kMidAreaText1Length));
}

void cQtSignalSlotLCDScreenDriver::SetMidAreaText2(const char* text)
{
    Send(MID_AREA_TEXT_2, LCDText(text, kMidAreaText2Length));
}

void cQtSignalSlotLCDScreenDriver::SetEastWidgetType(eLCDEastWidgetType type)
{
    Send(EAST_WIDGET_TYPE, int(type));
}

// Scales the byte to the range 0.0 to 1.0: 51 becomes 0.2 and 255 becomes 1.0. The meter and the
// south gain use the same scale.
void cQtSignalSlotLCDScreenDriver::SetEastFaderWidgetValue(UBYTE value)
{
    Send(EAST_FADER_VALUE, value / 255.0);
}

void cQtSignalSlotLCDScreenDriver::SetEastMeterWidgetValue(UBYTE value)
{
    Send(EAST_METER_VALUE, value / 255.0);
}

void cQtSignalSlotLCDScreenDriver::SetSouthWidgetType(eLCDSouthWidgetType type)
{
    Send(SOUTH_WIDGET_TYPE, int(type));
}

void cQtSignalSlotLCDScreenDriver::SetSouthButtonImages(eLCDButtonImages off, eLCDButtonImages on)
{
    Send(SOUTH_BUTTON_OFF_COLOUR, ButtonImageTypeToQColor(off));
    Send(SOUTH_BUTTON_ON_COLOUR, ButtonImageTypeToQColor(on));
}

void cQtSignalSlotLCDScreenDriver::SetSouthButtonText(const char* text)
{
    Send(SOUTH_TEXT, LCDText(text, kSouthTextLength));
}

void cQtSignalSlotLCDScreenDriver::SetSouthButtonWidgetState(bool on)
{
    Send(SOUTH_BUTTON_STATE, on);
}

void cQtSignalSlotLCDScreenDriver::SetSouthGainWidgetValue(UBYTE value)
{
    Send(SOUTH_GAIN_VALUE, value / 255.0);
}

// Gives -1.0 to 1.0 with the centre at exactly 0: -128 becomes -1.0, -64 becomes -0.5 and 127
// becomes 1.0. A single divisor of 128 would leave the right end just short of 1.0.
void cQtSignalSlotLCDScreenDriver::SetSouthPanWidgetValue(SBYTE value)
{
    // The pan byte runs from -128 to 127: each side scales to its own end.
    Send(SOUTH_PAN_VALUE, value < 0 ? value / 128.0 : value / 127.0);
}

void cQtSignalSlotLCDScreenDriver::SetSouthTextWidgetTextAlign(eTextHAlign alignment)
{
    Send(SOUTH_TEXT_ALIGNMENT, int(alignment));
}

void cQtSignalSlotLCDScreenDriver::SetSouthTextWidgetText(const char* text)
{
    Send(SOUTH_TEXT, LCDText(text, kSouthTextLength));
}
