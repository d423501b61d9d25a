#include "UnitFirmware/Core/Audio/Metering/MeteringSources.h"

#include "UnitFirmware/Core/Audio/Metering/MeterTodBLookup.h"
#include "UnitFirmware/Core/Audio/Metering/MeteringDriverBase.h"
#include "VNNet/Core/DebugTrace.h"

#include <cstring>

namespace {

inline void PutSWORD(UBYTE* at, SWORD value)
{
    at[0] = UBYTE(UWORD(value) >> 8);
    at[1] = UBYTE(value);
}

// Where the reader finds each level in the driver's slots.
inline const ULONG* InputArray(const ULONG* meterSlots, int k)
{
    return meterSlots + k * cMeterSlotTable::kChannelsPerBlock;
}

inline const ULONG* ZoneArray(const ULONG* meterSlots, int k)
{
    return meterSlots + cMeterSlotTable::kFirstMixSlot + k * cMeterSlotTable::kChannelsPerBlock;
}

} // namespace

cMeteringSources::cMeteringSources(const char* name, cMeterSlotTable* driver, UBYTE inputs, UBYTE zones)
    : cNetObject(name, kNumberOfParameters, true, false)
    , mDriver(driver)
    , mInputs(inputs > 64 ? UBYTE(64) : inputs)
    , mZones(zones > 64 ? UBYTE(64) : zones)
{
    // The largest block (20 bytes per zone, 12 per input) fits without a new buffer on any tick.
    mOutgoingMessage.SetMinCapacity(UWORD(64 * 20));
    // Nobody subscribes yet.
    SetTicksOnDemand();
}

void cMeteringSources::InformListsChanged()
{
    for (UWORD method = M_INPUT_BLOCK_1; method <= M_AEC_BLOCK; ++method)
        if (HasSubscribers(method)) {
            if (mDriver && mDriver->ReadsMeters()) {
                SetTicksAlways();
            } else {
                // Slots that never change: the new subscriber gets them at the next tick, and
                // later ticks bring the same again only when other work runs them.
                SetTicksOnDemand();
                mBlocksDue = true;
                RequestTick();
            }
            return;
        }
    SetTicksOnDemand();
}

cMeteringSources::~cMeteringSources()
{
    Unregister();
}

void cMeteringSources::EntrypointMessage(cVNNetMessage& message)
{
    if (message.GetMethod() != M_METERING_ENABLE) {
        cNetObject::EntrypointMessage(message);
        return;
    }
    if (message.GetLength() < 1) {
        DEBUG_ERR_TRACE("%s: metering switch without its byte", NameText());
        return;
    }
    mEnabled = message.GetDataBufferUBYTE(0) != 0;
    // Switched on, the blocks go out at the next tick also when nothing keeps the ticks going.
    if (mEnabled) {
        mBlocksDue = true;
        RequestTick();
    }
}

void cMeteringSources::ActionTick()
{
    if (!mEnabled)
        return;
    if (!mBlocksDue && !(mDriver && mDriver->ReadsMeters()))
        return;
    mBlocksDue = false;
    GetMeters();
}

bool cMeteringSources::HasSubscribers(UWORD method)
{
    const tInformList* list = InformList(method);
    return list && !list->empty();
}

void cMeteringSources::Inform(UWORD method, UWORD length)
{
    mOutgoingMessage.SetMethod(method);
    mOutgoingMessage.SetLength(length);
    InformOtherObjects(mOutgoingMessage);
}

void cMeteringSources::GetMeters()
{
    const cMeterLevelTodBConvertLookup& lookup = gMeterTodBLookup;
    const ULONG* meterSlots = mDriver->GetMeterSlots();

    if (HasSubscribers(M_INPUT_BLOCK_1)) {
        // The five values of each input are packed at 10 x input; the message is 12 x inputs long
        // and its last 2 x inputs bytes carry nothing (cleared: the buffer is reused).
        const UWORD length = UWORD(kInputBlock1Stride * mInputs);
        mOutgoingMessage.SetLength(length);
        UBYTE* out = mOutgoingMessage.GetDataBuffer();
        for (int i = 0; i < mInputs; ++i, out += 10)
            for (int k = 0; k < 5; ++k)
                PutSWORD(out + 2 * k, lookup.FromScale21(InputArray(meterSlots, k)[i]));
        std::memset(out, 0, size_t(2 * mInputs));
        Inform(M_INPUT_BLOCK_1, length);
    }
    if (HasSubscribers(M_INPUT_BLOCK_2)) {
        mOutgoingMessage.SetLength(UWORD(8 * mInputs));
        UBYTE* out = mOutgoingMessage.GetDataBuffer();
        for (int i = 0; i < mInputs; ++i, out += 8) {
            PutSWORD(out, lookup.FromScale21(InputArray(meterSlots, 5)[i]));
            PutSWORD(out + 2, lookup.FromScale21(InputArray(meterSlots, 6)[i]));
            PutSWORD(out + 4, lookup.FromScale23(InputArray(meterSlots, 7)[i]));
            PutSWORD(out + 6, lookup.FromScale23(InputArray(meterSlots, 8)[i]));
        }
        Inform(M_INPUT_BLOCK_2, UWORD(8 * mInputs));
    }
    if (HasSubscribers(M_MIX_BLOCK)) {
        mOutgoingMessage.SetLength(UWORD(20 * mZones));
        UBYTE* out = mOutgoingMessage.GetDataBuffer();
        for (int z = 0; z < mZones; ++z, out += 20) {
            for (int k = 0; k < 8; ++k)
                PutSWORD(out + 2 * k, lookup.FromScale21(ZoneArray(meterSlots, k)[z]));
            PutSWORD(out + 16, lookup.FromScale23(ZoneArray(meterSlots, 8)[z]));
            PutSWORD(out + 18, lookup.FromScale23(ZoneArray(meterSlots, 9)[z]));
        }
        Inform(M_MIX_BLOCK, UWORD(20 * mZones));
    }
    if (HasSubscribers(M_MONITOR_BLOCK)) {
        mOutgoingMessage.SetLength(kMonitorBlockLength);
        UBYTE* out = mOutgoingMessage.GetDataBuffer();
        const ULONG* monitor = meterSlots + cMeterSlotTable::kFirstMonitorSlot;
        for (int u = 0; u < cMeterSlotTable::kMonitorMeters; ++u, out += 2)
            PutSWORD(out, lookup.FromScale23(monitor[u]));
        // Analyser A and B follow the monitor meters in the meterSlots, as in the message.
        const ULONG* bands = meterSlots + cMeterSlotTable::kFirstAnalyserASlot;
        for (int b = 0; b < 2 * cMeterSlotTable::kAnalyserBands; ++b, out += 2)
            PutSWORD(out, lookup.FromScale21(bands[b]));
        Inform(M_MONITOR_BLOCK, kMonitorBlockLength);
    }
    const ULONG* aec = mDriver->GetMeterAECDataPointer();
    if (aec && HasSubscribers(M_AEC_BLOCK)) {
        mOutgoingMessage.SetLength(kAECBlockLength);
        UBYTE* out = mOutgoingMessage.GetDataBuffer();
        for (int k = 0; k < cAECMeterDataSource::kMeterCount; ++k, out += 2)
            PutSWORD(out, lookup.FromScale23(aec[k]));
        Inform(M_AEC_BLOCK, kAECBlockLength);
    }
}
