/*
 * Implements the soft keys that move a gain and the key and LED used for paging. A level key finds
 * its gain through LevelSoftControlTarget, follows that gain's reports in mLevel and steps from
 * there, once on the press and then on each tick it requests while held. A paging key holds one
 * on/off state, sends its inverse as the crosspoints' mute, and uses a countdown to tell a short
 * press from a long one. The paging LED listens to that same mute value, so it needs no state from
 * the key itself.
 */
#include "UnitFirmware/Core/Features/SoftControls/LevelSoftControl.h"

#include "AES-Standards/Convert.h"
#include "UnitFirmware/Core/Features/SoftControls/SoftControlLink.h"
#include "VNNet/Core/DebugTrace.h"
#include "VNNet/Core/SyscallSend.h"

#include <algorithm>

using namespace nSoftControlTargets;

namespace {

constexpr UWORD kRoomGainParameter = 4113;

} // namespace

// Only the crosspoint functions use secondChannel. On a false return, object and parameter are
// left as the caller set them.
bool LevelSoftControlTarget(cSoftControlSetting::eSoftControlFunction code, UBYTE channel, UBYTE secondChannel,
                            const char*& object, UWORD& parameter)
{
    using S = cSoftControlSetting;
    switch (code) {
    case S::IP_LEVEL_UP:
    case S::IP_LEVEL_DOWN:
    case S::IP_LEVEL:
        object = kMixer;
        parameter = UWORD(0x7000 + channel);
        return true;
    case S::ZONE_LEVEL_UP:
    case S::ZONE_LEVEL_DOWN:
    case S::ZONE_LEVEL:
        object = kMixer;
        parameter = UWORD(0x7100 + channel);
        return true;
    case S::CONTROL_GROUP_LEVEL_UP:
    case S::CONTROL_GROUP_LEVEL_DOWN:
    case S::CONTROL_GROUP_LEVEL:
        object = kMixer;
        parameter = UWORD(0x7280 + channel);
        return true;
    case S::IP_XPOINT_UP:
    case S::IP_XPOINT_DOWN:
    case S::IP_XPOINT_LEVEL:
        object = kMixer;
        // Each channel has a row of 64 parameters: channel 2 with second channel 5 gives 0x2085. A
        // second channel of 64 or more would land in the next row.
        parameter = UWORD(0x2000 + 64 * channel + secondChannel);
        return true;
    case S::ZONE_XPOINT_UP:
    case S::ZONE_XPOINT_DOWN:
    case S::ZONE_XPOINT_LEVEL:
        object = kMixMixer;
        parameter = UWORD(0x2000 + 64 * channel + secondChannel);
        return true;
    case S::ROOM_LEVEL_UP:
    case S::ROOM_LEVEL_DOWN:
    case S::ROOM_LEVEL:
        object = kRoomCombiner;
        parameter = UWORD(kRoomGainParameter + channel);
        return true;
    default: return false;
    }
}

// ---- Level ----

cLevelSoftControl::cLevelSoftControl(const char* name, bool actingState, cSoftControlSetting::eSoftControlFunction code,
                                     UBYTE channel, UBYTE secondChannel, UWORD rangeMinimum, UWORD rangeMaximum,
                                     bool minusInfinityAtMinimum, UWORD parameters)
    : cSoftSwitchControl(name, parameters, actingState, true)
    , mCode(code)
    , mRangeMinimum(rangeMinimum)
    , mRangeMaximum(rangeMaximum)
    , mMinusInfinityAtMinimum(minusInfinityAtMinimum)
{
    using S = cSoftControlSetting;
    // The plain level functions start with false here; their up and down keys set the direction
    // before each step.
    mUp = code == S::IP_LEVEL_UP || code == S::ZONE_LEVEL_UP || code == S::CONTROL_GROUP_LEVEL_UP ||
          code == S::IP_XPOINT_UP || code == S::ZONE_XPOINT_UP || code == S::ROOM_LEVEL_UP;
    // Ticks only while ramping.
    SetTicksOnRequest();
    CreateAssignments(channel, secondChannel);
}

cLevelSoftControl::~cLevelSoftControl()
{
    Unregister();
}

void cLevelSoftControl::CreateAssignments(UBYTE channel, UBYTE secondChannel)
{
    const char* object = nullptr;
    UWORD parameter = 0;
    if (!LevelSoftControlTarget(mCode, channel, secondChannel, object, parameter)) {
        DEBUG_ERR_TRACE("Unknown mLevelFunctionType = %d", int(mCode));
        return;
    }
    QueueSoftControlLink(object, parameter, mName, M_OUTPUT, true, true);
}

bool cLevelSoftControl::IsPlainLevel() const
{
    using S = cSoftControlSetting;
    return mCode == S::IP_LEVEL || mCode == S::ZONE_LEVEL || mCode == S::CONTROL_GROUP_LEVEL ||
           mCode == S::IP_XPOINT_LEVEL || mCode == S::ZONE_XPOINT_LEVEL || mCode == S::ROOM_LEVEL;
}

void cLevelSoftControl::SetRamping(bool ramping)
{
    mRamping = ramping;
    // Ticks come only on request, so the first one has to be asked for here; ActionTick asks for
    // the following ones.
    if (ramping)
        RequestOwnTick();
}

// Level 0 stands for off and lies outside the ordinary stepping. Take a range of 20000 to 30000
// and a step of 256: going up, 0 jumps to 20000 and 29900 stops at 30000; going down, 20100 would
// give 19844, so it becomes 0 when mMinusInfinityAtMinimum is set and 20000 otherwise.
void cLevelSoftControl::ChangeLevel(SWORD step)
{
    // At full width: a level set elsewhere outside the range must not wrap around the word (a
    // step down from below the minimum, or up from above the maximum, would reach +127 dB).
    const int current = mLevel;
    int next = current;
    bool send = false;
    if (mUp) {
        if (current != mRangeMaximum) {
            next = current == 0 ? mRangeMinimum : std::min(current + step, int(mRangeMaximum));
            send = true;
        }
    } else if (current != 0) {
        next = current - step;
        // The minimum is promoted to int for this comparison, so a negative result counts as below
        // it, even when the minimum is 0.
        if (next < mRangeMinimum)
            next = mMinusInfinityAtMinimum ? 0 : mRangeMinimum;
        send = true;
    }
    if (send) {
        mLevel = UWORD(next);
        SendLevel();
    }
    DrawLevel();
}

void cLevelSoftControl::SendLevel()
{
    SendSwitchWord(mLevel);
}

void cLevelSoftControl::DrawLevel() { }

void cLevelSoftControl::SwitchStateChanged(bool state)
{
    // The opposite edge ends the ramp before the function is looked at. With an acting state of
    // false, it is the release that starts the ramp and the press that stops it.
    if (state != mActingState) {
        SetRamping(false);
        return;
    }
    if (IsPlainLevel())
        return;
    SetRamping(true);
    // The first step is immediate, so a tap released before any tick moves the gain by 256 alone;
    // holding for three ticks adds 3 * 76, 484 in all if no limit is met.
    ChangeLevel(kKeyStep);
}

void cLevelSoftControl::UpSwitchStateChanged(bool state)
{
    if (!IsPlainLevel())
        return;
    // Both keys share mRamping and mUp: the latest press sets the direction, and releasing either
    // key stops the ramp.
    if (!state) {
        SetRamping(false);
        return;
    }
    mUp = true;
    SetRamping(true);
    ChangeLevel(kKeyStep);
}

void cLevelSoftControl::DownSwitchStateChanged(bool state)
{
    if (!IsPlainLevel())
        return;
    if (!state) {
        SetRamping(false);
        return;
    }
    mUp = false;
    SetRamping(true);
    ChangeLevel(kKeyStep);
}

void cLevelSoftControl::ActionTick()
{
    // A tick requested before the release can still arrive afterwards. It ends here without asking
    // for another, which stops the chain.
    if (!mRamping)
        return;
    ChangeLevel(kRampStep);
    RequestOwnTick();
}

void cLevelSoftControl::EntrypointMessage(cVNNetMessage& message)
{
    if (message.GetMethod() == M_OUTPUT) {
        if (message.GetLength() < 2)
            return;
        // The gain's report is taken over but not sent back, which would echo it. A ramp in
        // progress continues from this value.
        mLevel = message.GetDataBufferUWORD(0);
        DrawLevel();
        return;
    }
    cNetObject::EntrypointMessage(message);
}

// ---- Paging ----

cPagingSoftControl::cPagingSoftControl(const char* name, bool actingState, UBYTE inputChannel, const bool* zones)
    : cSoftSwitchControl(name, 1, actingState, true)
{
    // Ticks only while a press may still latch.
    SetTicksOnRequest();
    CreateAssignments(inputChannel, zones);
}

cPagingSoftControl::~cPagingSoftControl()
{
    Unregister();
}

void cPagingSoftControl::CreateAssignments(UBYTE inputChannel, const bool* zones)
{
    if (!zones)
        return;
    // One link is queued for each selected zone. Input 3 and zone 5 give 0x4000 + 192 + 5 =
    // 0x40C5.
    for (int zone = 0; zone < cSoftControlSetting::kNumberOfPagingZones; ++zone)
        if (zones[zone])
            QueueSoftControlLink(mName, M_OUTPUT, kMixer, UWORD(0x4000 + 64 * inputChannel + zone), false, true);
}

void cPagingSoftControl::ControlXPointMutes()
{
    SendSwitchValue(BoolToUBYTE(!mPaging));
}

// The first press opens paging and starts a countdown of 16 ticks. A release while it still runs
// changes nothing, so paging stays latched; a release after it has reached 0 closes paging. A
// press while latched closes paging at once, and the release that follows finds nothing left to
// do.
void cPagingSoftControl::SwitchStateChanged(bool state)
{
    // Both edges count.
    if (state) {
        if (!mPaging) {
            mPaging = true;
            mCountdown = kLatchTicks;
            RequestOwnTick();
        } else {
            mPaging = false;
        }
    } else {
        if (mCountdown != 0)
            return;
        if (!mPaging)
            return;
        mPaging = false;
    }
    ControlXPointMutes();
}

void cPagingSoftControl::ActionTick()
{
    // Once paging is closed the countdown stops where it is; the next opening press sets it to 16
    // again.
    if (!mPaging || mCountdown == 0)
        return;
    if (--mCountdown != 0)
        RequestOwnTick();
}

void cPagingSoftControl::EntrypointMessage(cVNNetMessage& message)
{
    if (message.GetMethod() == M_OUTPUT) {
        // A crosspoint muted from elsewhere during paging is answered by sending the unmuted state
        // again. Reports of an unmuted crosspoint get no answer, so the exchange comes to an end.
        if (message.GetLength() >= 1 && UBYTEToBool(message.GetDataBufferUBYTE(0)) && mPaging)
            ControlXPointMutes();
        return;
    }
    cNetObject::EntrypointMessage(message);
}

void cPagingSoftControl::UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod, UWORD sourceMethod)
{
    if (sourceMethod != M_OUTPUT) {
        cNetObject::UpdateNewObject(connectionId, handle, destinationMethod, sourceMethod);
        return;
    }
    // A new subscriber is given the mute, not the paging state: while paging is off it receives
    // true.
    SendStateToNewSubscriber(connectionId, handle, destinationMethod, !mPaging);
}

cPagingSoftLED::cPagingSoftLED(const char* name, const char* pagingControlName, const char* ledObjectName,
                               UWORD ledParameter)
    : cSoftLEDControl(name, 2, false, ledObjectName, ledParameter)
{
    CreateAssignments(pagingControlName);
}

cPagingSoftLED::~cPagingSoftLED()
{
    Unregister();
}

void cPagingSoftLED::CreateAssignments(const char* pagingControlName)
{
    QueueSoftControlLink(pagingControlName, cSoftSwitchControl::M_OUTPUT, mName, M_INPUT, true, false);
}

void cPagingSoftLED::EntrypointMessage(cVNNetMessage& message)
{
    if (message.GetMethod() == M_INPUT) {
        if (message.GetLength() < 1)
            return;
        // The input is the crosspoints' mute, so the sense is inverted: true means paging is off
        // and the LED dark.
        mColour = UBYTEToBool(message.GetDataBufferUBYTE(0)) ? RGB_LED_OFF : RGB_LED_GREEN;
        SendColour(mColour);
        return;
    }
    cSoftLEDControl::EntrypointMessage(message);
}
