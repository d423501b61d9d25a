/*
 * Keeps a normal and a dimmed brightness for the screen, the LEDs and the keys in battery-backed
 * cells, and drives the panel hardware with one set or the other. Messages change a cell first,
 * then the hardware where the value is in use, and then go on to the subscribers. While auto-dim
 * is on, the tick counts idle time and switches to the dimmed set once the delay is reached. A
 * flag remembers which set is showing, so the tick switches only on a change. The whole state can
 * also be read or restored as one versioned block, which reuses the same setters and value
 * encoding.
 */
#include "UnitFirmware/Core/PembleAndTavish/FrontPanelBrightness.h"

#include "Common/Qt/NonVolatileStorageManager.h"
#include "UnitFirmware/Core/Hardware/PembleAndTavish/FrontPanelDriver.h"
#include "UnitFirmware/Core/Hardware/PembleAndTavish/ZynqClockControl.h"
#include "VNNet/Controls/AudioDriver.h"
#include "VNNet/Core/DebugTrace.h"
#include "VNNet/Core/SyscallSend.h"
#include "VNNet/Core/VNNetMethods.h"

cFrontPanelBrightness::cFrontPanelBrightness(cZynqClockControl* clockControl, cFrontPanelDriver* driver,
                                             cNonVolatileStorageManager& storage)
    : cNetObject(kName, kNumberOfParameters, true, false)
    , mClockControl(clockControl)
    , mDriver(driver)
{
    // The start sentinel is allocated first and the end sentinel last, with the settings between
    // them. An allocation may give null, so each cell is tested before it is written.
    mStartSentinel = static_cast<UWORD*>(storage.AllocateBBSRAM(sizeof(UWORD)));
    for (auto& cell : mNormal)
        cell = static_cast<UBYTE*>(storage.AllocateBBSRAM(1));
    for (auto& cell : mDimmed)
        cell = static_cast<UBYTE*>(storage.AllocateBBSRAM(1));
    mAutoDimOn = static_cast<UBYTE*>(storage.AllocateBBSRAM(1));
    mDelay = static_cast<UWORD*>(storage.AllocateBBSRAM(sizeof(UWORD)));
    mEndSentinel = static_cast<UWORD*>(storage.AllocateBBSRAM(sizeof(UWORD)));
    if (!storage.AreSentinelsCorrect(mStartSentinel, kStartSentinel, mEndSentinel, kEndSentinel, kName)) {
        for (int level = 0; level < NUMBER_OF_LEVELS; ++level) {
            if (mNormal[level])
                *mNormal[level] = kDefaultNormal[level];
            if (mDimmed[level])
                *mDimmed[level] = kDefaultDimmed[level];
        }
        if (mAutoDimOn)
            *mAutoDimOn = 0;
        if (mDelay)
            *mDelay = kDefaultDelay;
        // Written after the defaults, and only as a pair, so the cells are marked valid once they
        // hold usable values.
        if (mStartSentinel && mEndSentinel) {
            *mStartSentinel = kStartSentinel;
            *mEndSentinel = kEndSentinel;
        }
    }
    // Needs the stored or default auto-dim cell, so it comes after the block above.
    UpdateTicking();
    SetNormalBrightness();
}

cFrontPanelBrightness::~cFrontPanelBrightness()
{
    Unregister();
}

// Must follow each write of the auto-dim cell, as in the constructor and SetAutoDimOn; otherwise
// dimming would not get the ticks it counts.
void cFrontPanelBrightness::UpdateTicking()
{
    // With auto-dim off a tick changes nothing, so the unit's tick may rest for this object.
    if (IsAutoDimOn())
        SetTicksAlways();
    else
        SetTicksOnDemand();
}

// Drives the hardware only: neither the stored cells nor mDimmedNow change. The screen level goes
// through the clock control, the LED and key levels through the panel driver; a level whose device
// is null is skipped.
void cFrontPanelBrightness::ApplyLevel(eLevel level, UBYTE value)
{
    switch (level) {
    case SCREEN:
        if (mClockControl)
            mClockControl->SetScreenBrightness(value);
        break;
    case LED:
        if (mDriver)
            mDriver->SetLEDBrightness(value);
        break;
    case KEY:
        if (mDriver)
            mDriver->SetBacklight(value);
        break;
    case NUMBER_OF_LEVELS: break;
    }
}

void cFrontPanelBrightness::SetNormalBrightness()
{
    for (int level = 0; level < NUMBER_OF_LEVELS; ++level)
        ApplyLevel(eLevel(level), GetNormalLevel(eLevel(level)));
    mDimmedNow = false;
}

void cFrontPanelBrightness::DimDisplays()
{
    for (int level = 0; level < NUMBER_OF_LEVELS; ++level)
        ApplyLevel(eLevel(level), GetDimmedLevel(eLevel(level)));
    mDimmedNow = true;
}

void cFrontPanelBrightness::SetNormal(eLevel level, UBYTE value)
{
    if (mNormal[level])
        *mNormal[level] = value;
}

void cFrontPanelBrightness::SetDimmed(eLevel level, UBYTE value)
{
    if (mDimmed[level])
        *mDimmed[level] = value;
}

void cFrontPanelBrightness::SetAutoDimOn(bool on)
{
    if (mAutoDimOn)
        *mAutoDimOn = on ? 1 : 0;
    UpdateTicking();
}

void cFrontPanelBrightness::SetDelay(UWORD delay)
{
    if (mDelay)
        *mDelay = delay;
}

// Counts up to the delay, then dims once. With a delay of 3 and a count of 0, three ticks raise
// the count to 3 and the fourth dims. A count below the delay while dimmed means that the count
// was reset or the delay raised, so normal brightness returns on that tick. A delay of 0 dims on
// the first tick.
void cFrontPanelBrightness::ActionTick()
{
    if (!IsAutoDimOn())
        return;
    if (mIdleCount < GetDelay()) {
        ++mIdleCount;
        if (mDimmedNow)
            SetNormalBrightness();
    } else if (!mDimmedNow) {
        DimDisplays();
    }
}

void cFrontPanelBrightness::EntrypointMessage(cVNNetMessage& message)
{
    const UWORD method = message.GetMethod();
    switch (method) {
    case kNormalScreen:
    case kNormalLED:
    case kNormalKey: {
        if (!ControlPayloadHasLength(message, 2, kName))
            return;
        // The cast relies on the three method numbers running in the order of eLevel; the dimmed
        // methods below rely on the same.
        const eLevel level = eLevel(method - kNormalScreen);
        // The level travels in the high byte of the word: 0x80FF gives 0x80, and the low byte is
        // dropped.
        const UBYTE value = UBYTE(message.GetDataBufferUWORD(0) >> 8);
        SetNormal(level, value);
        // A new normal level counts as activity. If the panel is dimmed, this level shows at once
        // and mDimmedNow stays true, so the next tick with auto-dim on and a nonzero delay brings
        // back the other levels.
        mIdleCount = 0;
        ApplyLevel(level, value);
        InformOtherObjects(message);
        return;
    }
    case kAutoDim:
    case kDelay:
        if (!ControlPayloadHasLength(message, method == kAutoDim ? 1 : 2, kName))
            return;
        if (method == kAutoDim)
            SetAutoDimOn(message.GetDataBufferUBYTE(0) != 0);
        else
            SetDelay(message.GetDataBufferUWORD(0));
        // Turning auto-dim off while dimmed needs this, because the tick then returns early and
        // would leave the panel dark.
        SetNormalBrightness();
        InformOtherObjects(message);
        return;
    case kDimmedScreen:
    case kDimmedLED:
    case kDimmedKey: {
        if (!ControlPayloadHasLength(message, 2, kName))
            return;
        const eLevel level = eLevel(method - kDimmedScreen);
        const UBYTE value = UBYTE(message.GetDataBufferUWORD(0) >> 8);
        SetDimmed(level, value);
        // While the normal set is showing, the new value is only stored and waits for the next
        // dimming.
        if (mDimmedNow)
            ApplyLevel(level, value);
        InformOtherObjects(message);
        return;
    }
    // The first form overrides mSafe, the second leaves a safed object unchanged.
    case M_ALL_SET_CURRENT_STORE: SetStatus(message, true); return;
    case M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED: SetStatus(message, false); return;
    case M_ALL_GET_CURRENT_STORE:
        GetStatus(mReplyMessage);
        AddressReplyTo(message, M_REPLY_OK);
        SyscallSendMessage(mReplyMessage);
        return;
    default: cNetObject::EntrypointMessage(message); return;
    }
}

// Block layout: version at byte 0, normal levels at 1-3, auto-dim at 4, delay at 5-6, dimmed
// levels at 7-9. SetStatus reads by these offsets, so both must change together.
void cFrontPanelBrightness::GetStatus(cVNNetMessage& status) const
{
    status.SetLength(0);
    status.AppendDataBufferUBYTE(kStatusVersion);
    for (int level = 0; level < NUMBER_OF_LEVELS; ++level)
        status.AppendDataBufferUBYTE(GetNormalLevel(eLevel(level)));
    status.AppendDataBufferUBYTE(IsAutoDimOn() ? 1 : 0);
    status.AppendDataBufferUWORD(GetDelay());
    for (int level = 0; level < NUMBER_OF_LEVELS; ++level)
        status.AppendDataBufferUBYTE(GetDimmedLevel(eLevel(level)));
}

// Checks safe state, version and length before the first write, so a refused block changes nothing
// and returns false.
bool cFrontPanelBrightness::SetStatus(const cVNNetMessage& status, bool force)
{
    if (mSafe && !force)
        return false;
    const int length = status.GetLength();
    // An empty block counts as version 0 instead of being read.
    const UBYTE version = length > 0 ? status.GetDataBufferUBYTE(0) : 0;
    if (version != 1 && version != kStatusVersion) {
        DEBUG_ERR_TRACE("Version number mismatch, Version  = %d", int(version));
        return false;
    }
    const int expected = version == 1 ? kVersion1Length : kStatusLength;
    if (length < expected) {
        // Read as zeros, a cut block would darken the panel.
        DEBUG_ERR_TRACE("Unit Front Panel Brightness status too short (Expected %d, got %d)", expected, length);
        return false;
    }
    for (int level = 0; level < NUMBER_OF_LEVELS; ++level)
        SetNormal(eLevel(level), status.GetDataBufferUBYTE(1 + level));
    // A version 1 block carries normal levels only: auto-dim goes off, while the stored delay and
    // dimmed levels stay as they were.
    if (version == 1) {
        SetAutoDimOn(false);
        mDimmedNow = false;
    } else {
        SetAutoDimOn(status.GetDataBufferUBYTE(4) != 0);
        SetDelay(status.GetDataBufferUWORD(5));
        for (int level = 0; level < NUMBER_OF_LEVELS; ++level)
            SetDimmed(eLevel(level), status.GetDataBufferUBYTE(7 + level));
    }
    // A panel that is dimmed stays dimmed after the restore, but with the new dimmed levels.
    if (IsAutoDimOn() && mDimmedNow)
        DimDisplays();
    else
        SetNormalBrightness();

    // Subscribers get each parameter as a separate message, in the width ParameterValue reports,
    // even if its value did not change.
    for (UWORD method :
         {kNormalScreen, kNormalLED, kNormalKey, kDimmedScreen, kDimmedLED, kDimmedKey, kDelay, kAutoDim}) {
        UWORD value = 0;
        int bytes = 0;
        ParameterValue(method, value, bytes);
        if (bytes == 1)
            InformByte(method, UBYTE(value));
        else
            InformWord(method, value);
    }
    return true;
}

void cFrontPanelBrightness::InformWord(UWORD method, UWORD value)
{
    mOutgoingMessage.SetConnectionId(cVNNetMessage::kNoConnection);
    mOutgoingMessage.SetDestination(cVNNetMessage::kNoHandle);
    mOutgoingMessage.SetSource(mHandle);
    mOutgoingMessage.SetMethod(method);
    // The message object is reused, so the previous payload has to be cleared before appending.
    mOutgoingMessage.SetLength(0);
    mOutgoingMessage.AppendDataBufferUWORD(value);
    InformOtherObjects(mOutgoingMessage);
}

void cFrontPanelBrightness::InformByte(UWORD method, UBYTE value)
{
    mOutgoingMessage.SetConnectionId(cVNNetMessage::kNoConnection);
    mOutgoingMessage.SetDestination(cVNNetMessage::kNoHandle);
    mOutgoingMessage.SetSource(mHandle);
    mOutgoingMessage.SetMethod(method);
    mOutgoingMessage.SetLength(0);
    mOutgoingMessage.AppendDataBufferUBYTE(value);
    InformOtherObjects(mOutgoingMessage);
}

// Gives a parameter in its message form: levels shifted into the high byte (0x80 becomes 0x8000),
// the delay as a plain word, auto-dim as one byte. Returns false for any other method, and bytes
// then means nothing.
bool cFrontPanelBrightness::ParameterValue(UWORD method, UWORD& value, int& bytes) const
{
    bytes = 2;
    if (method >= kNormalScreen && method <= kNormalKey)
        value = UWORD(GetNormalLevel(eLevel(method - kNormalScreen)) << 8);
    else if (method >= kDimmedScreen && method <= kDimmedKey)
        value = UWORD(GetDimmedLevel(eLevel(method - kDimmedScreen)) << 8);
    else if (method == kDelay)
        value = GetDelay();
    else if (method == kAutoDim) {
        value = IsAutoDimOn() ? 1 : 0;
        bytes = 1;
    } else
        return false;
    return true;
}

// Sends a new subscriber the current value of sourceMethod, addressed to its own
// destinationMethod, so it need not wait for the next change. Methods that are not brightness
// parameters go to the base class.
void cFrontPanelBrightness::UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod,
                                            UWORD sourceMethod)
{
    UWORD value = 0;
    int bytes = 0;
    if (!ParameterValue(sourceMethod, value, bytes)) {
        cNetObject::UpdateNewObject(connectionId, handle, destinationMethod, sourceMethod);
        return;
    }
    mReplyMessage.SetLength(0);
    if (bytes == 1)
        mReplyMessage.AppendDataBufferUBYTE(UBYTE(value));
    else
        mReplyMessage.AppendDataBufferUWORD(value);
    mReplyMessage.SetConnectionId(connectionId);
    mReplyMessage.SetDestination(handle);
    mReplyMessage.SetSource(mHandle);
    mReplyMessage.SetMethod(destinationMethod);
    SyscallSendMessage(mReplyMessage);
}
