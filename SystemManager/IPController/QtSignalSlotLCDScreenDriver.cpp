#include "SystemManager/IPController/QtSignalSlotLCDScreenDriver.h"

#include "QtGUIComponents/Common/ThemeColours.h"
#include "VNNet/Core/DebugTrace.h"
#include "VNNet/Core/PollLock.h"

#include <QtCore/QMetaObject>
#include <QtCore/QTextBoundaryFinder>

#include <utility>

cLCDDriverConstructionLock::cLCDDriverConstructionLock()
{
    SyscallMessagesPollLock();
}

cLCDDriverConstructionLock::~cLCDDriverConstructionLock()
{
    ReleaseConstructionLock();
}

void cLCDDriverConstructionLock::ReleaseConstructionLock()
{
    if (!mHeld)
        return;
    mHeld = false;
    SyscallMessagesPollUnLock();
}

cQtSignalSlotLCDScreenDriver::cQtSignalSlotLCDScreenDriver(const char* name)
    : QObject(nullptr), cLCDScreenDriverBase(name)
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
    ReleaseConstructionLock();
}

cQtSignalSlotLCDScreenDriver::~cQtSignalSlotLCDScreenDriver()
{
    // With the screen object gone no drawing operation can hand anything over any more; what was
    // handed over and not yet applied dies with the QObject's posted events.
    DestroyDriver();
}

void cQtSignalSlotLCDScreenDriver::DestroyDriver()
{
    cPollLockGuard lock;
    if (HasNetObject())
        DestroyNetObject();
}

bool cQtSignalSlotLCDScreenDriver::HasScreenObject() const
{
    cPollLockGuard lock;
    return HasNetObject();
}

template <typename tApply> void cQtSignalSlotLCDScreenDriver::OnGuiThread(tApply&& apply)
{
    // Queued even on the GUI thread itself, so that every value lands in the order it was drawn.
    QMetaObject::invokeMethod(this, std::forward<tApply>(apply), Qt::QueuedConnection);
}

QString cQtSignalSlotLCDScreenDriver::LCDText(const char* text, int length)
{
    const QString whole = QString::fromUtf8(text ? text : "");
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, whole);
    int kept = 0;
    int end = 0;
    while (kept < length) {
        const int next = characters.toNextBoundary();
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

QColor cQtSignalSlotLCDScreenDriver::ButtonImageTypeToQColor(eLCDButtonImages image)
{
    QColor colour;
    if (cThemeColours::LCDButtonImageColour(image, colour))
        return colour;
    DEBUG_ERR_TRACE("Unknown eLCDButtonImages type");
    return cThemeColours::LCDUnknownButtonImageColour();
}

QColor cQtSignalSlotLCDScreenDriver::TextColourForLCDBackLightColour(eIPCtlrLCDBacklightColours)
{
    return cThemeColours::LCDTextColour();
}

QColor cQtSignalSlotLCDScreenDriver::getLCDDefaultColour() const
{
    return cThemeColours::LCDFaceColour();
}

void cQtSignalSlotLCDScreenDriver::SetBorderColour(eIPCtlrLCDBacklightColours colour)
{
    OnGuiThread([this, border = LCDBacklightColourToQColor(colour), text = TextColourForLCDBackLightColour(colour)] {
        mBorderColour = border;
        emit BorderColourChanged();
        mTextColour = text;
        emit TextColourChanged();
    });
}

void cQtSignalSlotLCDScreenDriver::SetMixSendColour(eIPCtlrLCDBacklightColours colour)
{
    OnGuiThread([this, mixSend = LCDBacklightColourToQColor(colour)] {
        mMixSendColour = mixSend;
        emit MixSendColourChanged();
    });
}

void cQtSignalSlotLCDScreenDriver::SetNorthWidgetType(eLCDNorthWidgetType type)
{
    OnGuiThread([this, type = int(type)] {
        mNorthWidgetType = type;
        emit NorthWidgetTypeChanged();
    });
}

void cQtSignalSlotLCDScreenDriver::SetNorthButtonImages(eLCDButtonImages off, eLCDButtonImages on)
{
    OnGuiThread([this, offColour = ButtonImageTypeToQColor(off), onColour = ButtonImageTypeToQColor(on)] {
        mNorthButtonWidgetOffColour = offColour;
        emit NorthButtonWidgetOffColourChanged();
        mNorthButtonWidgetOnColour = onColour;
        emit NorthButtonWidgetOnColourChanged();
    });
}

void cQtSignalSlotLCDScreenDriver::SetNorthButtonText(const char* text)
{
    OnGuiThread([this, cut = LCDText(text, kNorthTextLength)] {
        mNorthText = cut;
        emit NorthTextChanged();
    });
}

void cQtSignalSlotLCDScreenDriver::SetNorthButtonWidgetState(bool on)
{
    OnGuiThread([this, on] {
        mNorthButtonWidgetState = on;
        emit NorthButtonWidgetStateChanged();
    });
}

void cQtSignalSlotLCDScreenDriver::SetNorthTextWidgetText(const char* text)
{
    SetNorthButtonText(text);
}

void cQtSignalSlotLCDScreenDriver::SetMidAreaText1(const char* text)
{
    OnGuiThread([this, cut = LCDText(text, kMidAreaText1Length)] {
        mMidAreaText1 = cut;
        emit MidAreaText1Changed();
    });
}

void cQtSignalSlotLCDScreenDriver::SetMidAreaText2(const char* text)
{
    OnGuiThread([this, cut = LCDText(text, kMidAreaText2Length)] {
        mMidAreaText2 = cut;
        emit MidAreaText2Changed();
    });
}

void cQtSignalSlotLCDScreenDriver::SetEastWidgetType(eLCDEastWidgetType type)
{
    OnGuiThread([this, type = int(type)] {
        mEastWidgetType = type;
        emit EastWidgetTypeChanged();
    });
}

void cQtSignalSlotLCDScreenDriver::SetEastFaderWidgetValue(UBYTE value)
{
    OnGuiThread([this, level = value / 255.0] {
        mEastFaderWidgetValue = level;
        emit EastFaderWidgetValueChanged();
    });
}

void cQtSignalSlotLCDScreenDriver::SetEastMeterWidgetValue(UBYTE value)
{
    OnGuiThread([this, level = value / 255.0] {
        mEastMeterWidgetValue = level;
        emit EastMeterWidgetValueChanged();
    });
}

void cQtSignalSlotLCDScreenDriver::SetSouthWidgetType(eLCDSouthWidgetType type)
{
    OnGuiThread([this, type = int(type)] {
        mSouthWidgetType = type;
        emit SouthWidgetTypeChanged();
    });
}

void cQtSignalSlotLCDScreenDriver::SetSouthButtonImages(eLCDButtonImages off, eLCDButtonImages on)
{
    OnGuiThread([this, offColour = ButtonImageTypeToQColor(off), onColour = ButtonImageTypeToQColor(on)] {
        mSouthButtonWidgetOffColour = offColour;
        emit SouthButtonWidgetOffColourChanged();
        mSouthButtonWidgetOnColour = onColour;
        emit SouthButtonWidgetOnColourChanged();
    });
}

void cQtSignalSlotLCDScreenDriver::SetSouthButtonText(const char* text)
{
    OnGuiThread([this, cut = LCDText(text, kSouthTextLength)] {
        mSouthText = cut;
        emit SouthTextChanged();
    });
}

void cQtSignalSlotLCDScreenDriver::SetSouthButtonWidgetState(bool on)
{
    OnGuiThread([this, on] {
        mSouthButtonWidgetState = on;
        emit SouthButtonWidgetStateChanged();
    });
}

void cQtSignalSlotLCDScreenDriver::SetSouthGainWidgetValue(UBYTE value)
{
    OnGuiThread([this, level = value / 255.0] {
        mSouthGainWidgetValue = level;
        emit SouthGainWidgetValueChanged();
    });
}

void cQtSignalSlotLCDScreenDriver::SetSouthPanWidgetValue(SBYTE value)
{
    // The pan byte runs from -128 to 127: each side scales to its own end.
    OnGuiThread([this, pan = value < 0 ? value / 128.0 : value / 127.0] {
        mSouthPanWidgetValue = pan;
        emit SouthPanWidgetValueChanged();
    });
}

void cQtSignalSlotLCDScreenDriver::SetSouthTextWidgetTextAlign(eTextHAlign alignment)
{
    OnGuiThread([this, alignment = int(alignment)] {
        mSouthTextAlignment = alignment;
        emit SouthTextAlignmentChanged();
    });
}

void cQtSignalSlotLCDScreenDriver::SetSouthTextWidgetText(const char* text)
{
    SetSouthButtonText(text);
}
