/*
 * Turns meter levels into switch presses for ten slots. The repeater sends a level to a slot's
 * LED, which applies two thresholds and a hold count and writes 0 or 1 to the manager's state
 * parameter; the manager then passes that state to the slot's press and release switches. The
 * controls are built from mSettings, which is mirrored in the storage cells, so a change goes to
 * mSettings first, then through Store and Build. Single settings arrive by parameter and whole
 * sets by status block, and both end in NewSetting.
 */
#include "UnitFirmware/Core/SoftControls/LevelSensingSoftSwitches.h"

#include "AES-Standards/Convert.h"
#include "Common/Metering/MeterType.h"
#include "Common/MixerConfiguration/MixerConfigurationBase.h"
#include "Common/Qt/NonVolatileStorageManager.h"
#include "UnitFirmware/Core/SoftControls/SoftControlLink.h"
#include "UnitFirmware/Core/SoftControls/SoftControlStatus.h"
#include "UnitFirmware/Core/SoftControls/SoftSwitchControl.h"
#include "VNNet/Core/DebugTrace.h"
#include "VNNet/Core/SyscallSend.h"
#include "VNNet/Core/VNNetMethods.h"

#include <cstdio>
#include <cstring>

namespace {

// Copies bytes, so the cell needs no particular alignment.
void StoreLevelSensingSentinel(UWORD* cell, UWORD value)
{
    std::memcpy(cell, &value, sizeof value);
}

// Relies on the order of the meter enumeration: every value between the two named ones counts as a
// zone meter.
bool IsZoneMeter(int meter)
{
    return meter >= METER_MIX_POST_EXT_IN && meter <= METER_MIX_POST_LIMITER;
}

bool IsInputMeter(int meter)
{
    return (meter >= METER_INPUT_POST_DIG_ATT && meter <= METER_INPUT_COMP_GR) || meter == METER_INPUT_POST_FADER;
}

} // namespace

// ---- The LED ----

cLevelSensingSoftLED::cLevelSensingSoftLED(const char* name, const char* ledObjectName, UWORD ledParameter,
                                           UBYTE meter, UBYTE channel, SWORD onLevel, SWORD offLevel, UWORD hold,
                                           UBYTE numberOfInputs, UBYTE numberOfZones)
    : cSoftLEDControl(name, 2, false, ledObjectName, ledParameter)
    , mOnLevel(onLevel)
    , mOffLevel(offLevel)
    , mHold(hold)
    , mHoldCounter(hold)
{
    // Runs after the base is built, because the link is addressed to this object by mName.
    CreateAssignments(meter, channel, numberOfInputs, numberOfZones);
}

cLevelSensingSoftLED::~cLevelSensingSoftLED()
{
    Unregister();
}

void cLevelSensingSoftLED::CreateAssignments(UBYTE meter, UBYTE channel, UBYTE numberOfInputs, UBYTE numberOfZones)
{
    // A meter of a zone or an input the unit does not have links nothing.
    if (IsZoneMeter(meter) && channel >= numberOfZones)
        return;
    // Channels count from zero: with 32 inputs, channel 31 is linked and channel 32 is not.
    if (IsInputMeter(meter) && channel >= numberOfInputs)
        return;
    const UWORD parameter = GetMeteringParameter(meter, channel);
    // Without a parameter there is nothing to link; mLinked stays false.
    if (parameter == 0)
        return;
    QueueSoftControlLink(kMeteringRepeater, parameter, mName, M_INPUT, false, false);
    mLinked = true;
}

void cLevelSensingSoftLED::EntrypointMessage(cVNNetMessage& message)
{
    // Levels are consumed here and not handed to the base; a message too short for an SWORD is
    // dropped.
    if (message.GetMethod() == M_INPUT) {
        if (message.GetLength() >= 2)
            LevelSensingMeterLevel(message.GetDataBufferSWORD(0));
        return;
    }
    cSoftLEDControl::EntrypointMessage(message);
}

// Hysteresis with a hold. With on -4608, off -7680 and hold 2, a level of -4000 sends 1. Then
// -5000 changes nothing, -8000 sets mBelowOff and lowers the counter to 1, another -5000 lowers it
// to 0, and the next update below the on level sends 0.
void cLevelSensingSoftLED::LevelSensingMeterLevel(SWORD level)
{
    if (level >= mOnLevel) {
        if (mState != 1) {
            mState = 1;
            SendColour(1);
        }
        // Refilling here makes a countdown under way start over from the full hold.
        mHoldCounter = mHold;
        mBelowOff = false;
        return;
    }
    if (level < mOffLevel)
        mBelowOff = true;
    // Levels between the two thresholds count only after one has been below the off level; the
    // flag then stays set until the on level is reached.
    if (!mBelowOff)
        return;
    // The hold counts meter updates, not time. With hold 0 the first update below the off level
    // switches off.
    if (mHoldCounter != 0) {
        --mHoldCounter;
    } else if (mState == 1) {
        mState = 0;
        SendColour(0);
    }
}

// ---- The manager ----

cLevelSensingSoftSwitches::cLevelSensingSoftSwitches(const char* name, cNonVolatileStorageManager& storage,
                                                     const cMixerConfigurationBase& configuration)
    : cNetObject(name, kNumberOfParameters, false, false)
    , mConfiguration(configuration)
{
    mSafes.fill(true);
    // Loading comes before building, as Build reads mSettings.
    LoadFromNonVolatileStorage(storage);
    CreateSoftSwitches();
    CreateSoftLEDs();
}

cLevelSensingSoftSwitches::~cLevelSensingSoftSwitches()
{
    // Unregisters first, so that no message reaches the manager while its controls are being
    // destroyed.
    Unregister();
    for (auto& switches : mSwitches)
        for (auto& control : switches)
            control.reset();
    for (auto& led : mLEDs)
        led.reset();
}

bool cLevelSensingSoftSwitches::SixtyFourInputs() const
{
    return mConfiguration.GetNumberOfInputs() == 64;
}

cSoftSwitchControl* cLevelSensingSoftSwitches::GetSwitch(eKind kind, int slot) const
{
    // mSwitches has rows for PRESS and RELEASE only; LED would index past its end.
    return kind == LED ? nullptr : mSwitches[kind][size_t(slot)].get();
}

// Also writes each default to its cell, so mCells must already point to storage or to the
// fallback.
void cLevelSensingSoftSwitches::LoadDefaults()
{
    for (int slot = 0; slot < kSlots; ++slot) {
        mSettings[PRESS][size_t(slot)] = cUnitSoftControlSetting();
        mSettings[RELEASE][size_t(slot)] = cUnitSoftControlSetting();
        cUnitSoftControlSetting led;
        led.mFunction = cSoftControlSetting::LEVEL_SENSING;
        // Slot n watches channel n. As signed words the levels are -4608 (on) and -7680 (off);
        // with hold 50 the 51st counted update switches off.
        led.mData.mLevelSensing = {METER_INPUT_POST_PEQ, UBYTE(slot), SWORD(0xEE00), SWORD(0xE200), 50};
        mSettings[LED][size_t(slot)] = led;
        for (int kind = 0; kind < NUMBER_OF_KINDS; ++kind)
            Store(eKind(kind), slot);
    }
}

void cLevelSensingSoftSwitches::LoadFromNonVolatileStorage(cNonVolatileStorageManager& storage)
{
    // The order and sizes of the cells are the stored format.
    mStartSentinel = static_cast<UWORD*>(storage.AllocateBBSRAM(sizeof(UWORD)));
    bool kept = mStartSentinel != nullptr;
    for (UBYTE*& cell : mCells) {
        cell = static_cast<UBYTE*>(storage.AllocateBBSRAM(kCellSize));
        // A failure is only remembered here; the remaining allocations are still requested.
        kept = kept && cell;
    }
    mEndSentinel = static_cast<UWORD*>(storage.AllocateBBSRAM(sizeof(UWORD)));
    kept = kept && mEndSentinel;
    // One failed allocation moves all three kinds to the fallback, including those whose cell was
    // obtained.
    if (!kept) {
        // Not kept across restarts, but never a null cell.
        mFallbackCells.assign(size_t(NUMBER_OF_KINDS * kCellSize), 0);
        for (int kind = 0; kind < NUMBER_OF_KINDS; ++kind)
            mCells[kind] = mFallbackCells.data() + kind * kCellSize;
    }
    // When an allocation failed the sentinels are not examined, as their pointers may be null.
    if (!kept || !storage.AreSentinelsCorrect(mStartSentinel, kStartSentinel, mEndSentinel, kEndSentinel, NameText())) {
        LoadDefaults();
        if (kept) {
            // The sentinels are written after the defaults, so a start cut short before this point
            // leaves them wrong and the next one loads the defaults again.
            StoreLevelSensingSentinel(mStartSentinel, kStartSentinel);
            StoreLevelSensingSentinel(mEndSentinel, kEndSentinel);
        }
        return;
    }
    for (int kind = 0; kind < NUMBER_OF_KINDS; ++kind)
        for (int slot = 0; slot < kSlots; ++slot) {
            cSoftControlSetting setting;
            // An image that does not unpack loads as no function (reported by the reader).
            setting.FromImage(mCells[kind] + slot * cSoftControlSetting::kImageSize, SixtyFourInputs());
            mSettings[kind][size_t(slot)] = cUnitSoftControlSetting(setting);
        }
}

// Images lie back to back in a kind's cell: slot 3 begins three image sizes in.
void cLevelSensingSoftSwitches::Store(eKind kind, int slot)
{
    mSettings[kind][size_t(slot)].ToImage(mCells[kind] + slot * cSoftControlSetting::kImageSize);
}

void cLevelSensingSoftSwitches::Build(eKind kind, int slot)
{
    const cUnitSoftControlSetting& setting = mSettings[kind][size_t(slot)];
    const char* format = kind == PRESS ? kPressNameFormat : kind == RELEASE ? kReleaseNameFormat : kLEDNameFormat;
    char name[80];
    // Names count slots from 1 and carry the function number.
    std::snprintf(name, sizeof name, format, slot + 1, int(setting.mFunction));
    // The LED gets this manager's name and the slot's state parameter as its target: slot 3 writes
    // 4129, which comes back through EntrypointMessage to the slot's switches.
    if (kind == LED) {
        // The old object goes before its successor is made, since both bear the same name when the
        // function is unchanged.
        mLEDs[size_t(slot)].reset();
        // No paging control: a Paging LED setting shows nothing.
        mLEDs[size_t(slot)] = setting.CreateSoftLED(name, nullptr, mName, UWORD(kState + slot), mConfiguration);
        return;
    }
    mSwitches[kind][size_t(slot)].reset();
    // No layer target: this manager has no layers, so a Layer Change setting gives no switch.
    mSwitches[kind][size_t(slot)] =
        setting.CreateSoftControl(name, kind == PRESS, nullptr, mConfiguration, nullptr, nullptr, 255);
}

void cLevelSensingSoftSwitches::CreateSoftSwitches()
{
    for (int slot = 0; slot < kSlots; ++slot) {
        Build(PRESS, slot);
        Build(RELEASE, slot);
    }
}

void cLevelSensingSoftSwitches::CreateSoftLEDs()
{
    for (int slot = 0; slot < kSlots; ++slot)
        Build(LED, slot);
}

// A level-sensing LED uses the input and zone counts only while it is constructed, so the controls
// are rebuilt from the unchanged settings. Such an LED starts again at state 0 with a full hold.
void cLevelSensingSoftSwitches::NewMixerConfiguration()
{
    CreateSoftSwitches();
    CreateSoftLEDs();
}

void cLevelSensingSoftSwitches::SetSafes(const bool safes[kSlots])
{
    for (int slot = 0; slot < kSlots; ++slot)
        mSafes[size_t(slot)] = safes[slot];
}

void cLevelSensingSoftSwitches::NewSetting(eKind kind, UBYTE slot, const cUnitSoftControlSetting& setting)
{
    // An equal setting stops here, which spares a storage write and keeps a running LED's state
    // and hold count.
    if (slot >= kSlots || setting == mSettings[kind][slot])
        return;
    // Store and Build both read mSettings, so the assignment comes first.
    mSettings[kind][slot] = setting;
    Store(kind, slot);
    Build(kind, slot);
}

void cLevelSensingSoftSwitches::EntrypointMessage(cVNNetMessage& message)
{
    const UWORD method = message.GetMethod();
    switch (method) {
    case M_ALL_SET_CURRENT_STORE: SetStatus(message, true); return;
    case M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED: SetStatus(message, false); return;
    case M_ALL_GET_CURRENT_STORE:
        WriteStatus(mReplyMessage);
        AddressReplyTo(message, M_REPLY_OK);
        SyscallSendMessage(mReplyMessage);
        return;
    default: break;
    }
    // Three runs of ten parameters: 4117 is 21 past the first, which gives kind 2 (LED) and slot
    // 1.
    if (method >= kPress && method < kState) {
        const eKind kind = eKind((method - kPress) / kSlots);
        const UBYTE slot = UBYTE((method - kPress) % kSlots);
        cSoftControlSetting read;
        int position = 0;
        if (!read.FromMessage(message, position, SixtyFourInputs())) {
            // Outside input: a record the reader refuses is neither kept nor passed on.
            DEBUG_ERR_TRACE("Level sensing parameter %d: setting refused", method);
            return;
        }
        NewSetting(kind, slot, cUnitSoftControlSetting(read));
        // Passed on even when NewSetting found nothing to change.
        InformOtherObjects(message);
        return;
    }
    if (method >= kState && method < kState + kSlots) {
        if (message.GetLength() < 1) {
            DEBUG_ERR_TRACE("Level sensing state %d: empty message", method - kState + 1);
            return;
        }
        const bool state = UBYTEToBool(message.GetDataBufferUBYTE(0));
        const size_t slot = size_t(method - kState);
        // Both switches get the same state; the press flag given at creation tells them apart. An
        // entry is null where the setting gives no switch.
        for (auto& switches : mSwitches)
            if (switches[slot])
                switches[slot]->SwitchStateChanged(state);
        InformOtherObjects(message);
        return;
    }
    cNetObject::EntrypointMessage(message);
}

void cLevelSensingSoftSwitches::WriteStatus(cVNNetMessage& status) const
{
    std::vector<const cUnitSoftControlSetting*> order;
    for (const auto& [kind, slot] : StatusOrder())
        order.push_back(&mSettings[kind][size_t(slot)]);
    nSoftControlStatus::Write(status, kStatusVersion, order);
}

// A block that the reader refuses changes no setting, because nothing is applied until all of it
// has been read.
void cLevelSensingSoftSwitches::SetStatus(const cVNNetMessage& message, bool force)
{
    const std::vector<std::pair<eKind, int>> order = StatusOrder();
    std::vector<int> numbers;
    for (const auto& place : order)
        numbers.push_back(place.second + 1);
    std::vector<cUnitSoftControlSetting> read;
    if (!nSoftControlStatus::Read(message, kStatusVersion, SixtyFourInputs(), "Level sensing", "a setting of slot",
                                  numbers, read))
        return;
    for (size_t i = 0; i < read.size(); ++i) {
        const auto [kind, slot] = order[i];
        // A safe flag covers the whole slot: its press, release and LED settings are all kept.
        if (!force && mSafes[size_t(slot)])
            continue;
        // NewSetting would skip an equal setting too; testing here also keeps it from being sent
        // out.
        if (read[i] == mSettings[kind][size_t(slot)])
            continue;
        NewSetting(kind, UBYTE(slot), read[i]);
        // NewSetting informs no other object, so the change is sent from here; the release setting
        // of slot 2 goes out as 4108.
        SendSetting(kind, slot, 0xFFFF, 0xFFFF, UWORD(FirstMethod(kind) + slot));
    }
}

// WriteStatus and SetStatus share this order, so a block written by one matches the other. Index 5
// is the release setting of slot 2, and index 20 is LED 0.
std::vector<std::pair<cLevelSensingSoftSwitches::eKind, int>> cLevelSensingSoftSwitches::StatusOrder()
{
    // Press 0, release 0, ... press 9, release 9, then LED 0 to 9.
    std::vector<std::pair<eKind, int>> order;
    for (int slot = 0; slot < kSlots; ++slot) {
        order.emplace_back(PRESS, slot);
        order.emplace_back(RELEASE, slot);
    }
    for (int slot = 0; slot < kSlots; ++slot)
        order.emplace_back(LED, slot);
    return order;
}

void cLevelSensingSoftSwitches::SendSetting(eKind kind, int slot, UWORD connectionId, UWORD handle, UWORD method)
{
    nSoftControlStatus::Send(*this, mSettings[kind][size_t(slot)], mOutgoingMessage, mReplyMessage, connectionId,
                             handle, method);
}

void cLevelSensingSoftSwitches::UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod,
                                                UWORD sourceMethod)
{
    // Setting parameters are answered from mSettings; a state parameter such as 4126 goes to the
    // base.
    if (sourceMethod >= kPress && sourceMethod < kState) {
        SendSetting(eKind((sourceMethod - kPress) / kSlots), (sourceMethod - kPress) % kSlots, connectionId, handle,
                    destinationMethod);
        return;
    }
    cNetObject::UpdateNewObject(connectionId, handle, destinationMethod, sourceMethod);
}
