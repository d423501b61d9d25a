/*
 * Stores the display units for three groups of delays and the air temperature, and tells
 * subscribers about changes. Local setters, defaults and received status records all store a value
 * and then inform, while a parameter message only stores. No value is converted here and no tick
 * work is done.
 */
#include "UnitFirmware/Core/Audio/Blocks/DelaySettings.h"

#include "VNNet/Core/VNNetMessage.h"

namespace {

const eParamPayload kDelaySettingsPayloads[cDelaySettings::kNumberOfParameters] = {
    eParamPayload::eUByte, eParamPayload::eUByte, eParamPayload::eUByte, eParamPayload::eUWord};

const sBlockStatusLayout kDelaySettingsStatus = {cDelaySettings::kStatusVersion, cDelaySettings::kStatusVersion,
                                                 cDelaySettings::kStatusLength, "Mismatched version numbers", __FILE__};

} // namespace

cDelaySettings::cDelaySettings(cNonVolatileStorageManager& store)
    : cProcessingBlock(kName, kNumberOfParameters, false, kDelaySettingsPayloads, eStatus | eDefaults,
                       &kDelaySettingsStatus, false)
    , mRecord(store, kStartSentinel, kEndSentinel)
{
    // The order and widths of the cells are the stored format.
    for (tNonVolatileCell<ULONG>& units : mUnits)
        units = mRecord.Allocate<ULONG>();
    mTemperature = mRecord.Allocate<UWORD>();
    // If the cells are not valid, they are filled with defaults before the sentinels mark them as
    // usable.
    if (!mRecord.Close()) {
        LoadDefaults();
        mRecord.WriteSentinels();
    }
}

cDelaySettings::~cDelaySettings()
{
    // Called while the cells that answer messages still exist.
    Unregister();
}

UBYTE cDelaySettings::GetUnits(UWORD index) const
{
    // Any other index reads as 0, which ParameterValue relies on when it is asked for an unknown
    // parameter.
    return index < 3 ? UBYTE(mUnits[index].Get()) : 0;
}

void cDelaySettings::SetUnitsAndInform(UWORD index, UBYTE units)
{
    // There is no range check: index must be 0 to 2, as the callers here ensure.
    mUnits[index].Set(units);
    InformParameter(index, units);
}

void cDelaySettings::SetInputUnits(eDelayUnits units)
{
    SetUnitsAndInform(kInputUnits, units);
}

void cDelaySettings::SetMixUnits(eDelayUnits units)
{
    SetUnitsAndInform(kMixUnits, units);
}

void cDelaySettings::SetXOverUnits(eDelayUnits units)
{
    SetUnitsAndInform(kXOverUnits, units);
}

void cDelaySettings::SetTemperature(UWORD temperature)
{
    mTemperature.Set(temperature);
    InformParameter(kTemperature, temperature);
}

void cDelaySettings::LoadDefaults()
{
    // The loop needs the three unit parameters to stay consecutive, with the same numbers as the
    // positions in mUnits.
    for (UWORD index = kInputUnits; index <= kXOverUnits; ++index)
        SetUnitsAndInform(index, eMilliseconds);
    // 0x9400 is 37888; less 32768 that is 5120, and over 256 it is 20 degrees.
    SetTemperature(kDefaultTemperature);
}

bool cDelaySettings::ParameterMessage(const cVNNetMessage& message)
{
    // Anything but kTemperature is used directly as a position in mUnits, so only indexes 0 to 3
    // may arrive here.
    const UWORD index = ParameterIndex(message.GetMethod());
    // A unit outside 0 to 3 is kept as received: showing it is the clients' concern.
    if (index == kTemperature)
        mTemperature.Set(ParameterPayload(message));
    else
        mUnits[index].Set(UBYTE(ParameterPayload(message)));
    return true;
}

bool cDelaySettings::ParameterValue(UWORD index, UWORD& value) const
{
    // value is filled in before the index is judged, so it counts only when the result is true.
    value = index == kTemperature ? GetTemperature() : GetUnits(index);
    return index < kNumberOfParameters;
}

void cDelaySettings::WriteStatus(cVNNetMessage& reply) const
{
    // Units go to bytes 1 to 3 and the temperature to bytes 4 and 5, the offsets ApplyStatus reads
    // back.
    for (UWORD index = kInputUnits; index <= kXOverUnits; ++index)
        reply.SetDataBufferUBYTE(GetUnits(index), 1 + index);
    reply.SetDataBufferUWORD(GetTemperature(), 4);
}

void cDelaySettings::ApplyStatus(const cVNNetMessage& status)
{
    // Every field is informed, changed or not.
    for (UWORD index = kInputUnits; index <= kXOverUnits; ++index)
        SetUnitsAndInform(index, status.GetDataBufferUBYTE(1 + index));
    SetTemperature(status.GetDataBufferUWORD(4));
}
