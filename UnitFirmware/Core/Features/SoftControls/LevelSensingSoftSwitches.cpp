/*
 * Runs ten slots in which an LED's state works a pair of soft switches. The constructor settles
 * the settings first, from storage or from defaults, and then builds the switches and LEDs from
 * them. At run time a slot's state message reaches EntrypointMessage, which works the switches
 * here and then passes the message on.
 */
#include "UnitFirmware/Core/Features/SoftControls/LevelSensingSoftSwitches.h"

#include "AES-Standards/Convert.h"
#include "Common/Metering/MeterType.h"
#include "Common/MixerConfiguration/MixerConfigurationBase.h"
#include "VNNet/Core/DebugTrace.h"
#include "VNNet/Core/SyscallSend.h"
#include "VNNet/Core/VNNetMethods.h"

#include <cstdio>

cLevelSensingSoftSwitches::cLevelSensingSoftSwitches(const char* name, cNonVolatileStorageManager& storage,
                                                     const cMixerConfigurationBase& configuration)
    : cSoftControlSlots({kSlots, kPress, "Level sensing", "a setting of slot"}, configuration, name,
                        kNumberOfParameters, false, false)
{
    mSafes.fill(true);
    // Defaults are stored and sealed at once, so the next start finds a valid image. Building has
    // to wait for this, because Build reads the settings.
    if (!LoadFromNonVolatileStorage(storage, kStartSentinel, kEndSentinel)) {
        LoadDefaults();
        StoreAllAndSeal();
    }
    CreateSoftSwitches();
    CreateSoftLEDs();
}

void cLevelSensingSoftSwitches::LoadDefaults()
{
    for (int slot = 0; slot < kSlots; ++slot) {
        Setting(PRESS, slot) = cUnitSoftControlSetting();
        Setting(RELEASE, slot) = cUnitSoftControlSetting();
        cUnitSoftControlSetting led;
        led.mFunction = cSoftControlSetting::LEVEL_SENSING;
        // As signed words the two levels are -4608 and -7680, so the gap between them gives the
        // hysteresis. The slot's index goes into the record, which makes the ten defaults differ.
        led.mData.mLevelSensing = {METER_INPUT_POST_PEQ, UBYTE(slot), SWORD(0xEE00), SWORD(0xE200), 50};
        Setting(LED, slot) = led;
    }
}

void cLevelSensingSoftSwitches::Build(eKind kind, int slot)
{
    const char* format = kind == PRESS ? kPressNameFormat : kind == RELEASE ? kReleaseNameFormat : kLEDNameFormat;
    char name[80];
    std::snprintf(name, sizeof name, format, slot + 1, int(GetSetting(kind, slot).mFunction));
    if (kind == LED)
        // No paging control: a Paging LED setting shows nothing.
        BuildLED(slot, name, nullptr, UWORD(kState + slot));
    else
        BuildSwitch(kind, slot, name);
}

void cLevelSensingSoftSwitches::SetSafes(const bool safes[kSlots])
{
    // One flag covers a whole slot: IsSafed ignores the kind, so press, release and LED settings
    // are guarded together.
    for (int slot = 0; slot < kSlots; ++slot)
        mSafes[size_t(slot)] = safes[slot];
}

void cLevelSensingSoftSwitches::EntrypointMessage(cVNNetMessage& message)
{
    const UWORD method = message.GetMethod();
    // Method 4129 is the state of slot index 3, shown as 4 in the trace.
    if (method >= kState && method < kState + kSlots) {
        if (message.GetLength() < 1) {
            DEBUG_ERR_TRACE("Level sensing state %d: empty message", method - kState + 1);
            return;
        }
        SwitchStateChanged(method - kState, UBYTEToBool(message.GetDataBufferUBYTE(0)));
        InformOtherObjects(message);
        return;
    }
    cSoftControlSlots::EntrypointMessage(message);
}
