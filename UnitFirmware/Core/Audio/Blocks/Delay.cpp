/*
 * Keeps one channel's delay amount and bypass in non-volatile cells and carries changes to a
 * hardware delay line. Setters only store the value, flag it and ask for a tick; the tick then
 * lets mApply decide when to mute and when to write through the driver. The driver creates the
 * delay block and is called back by it, with the input and mix variants differing in the line they
 * address. An intermediate links the amount and bypass for clients.
 */
#include "UnitFirmware/Core/Audio/Blocks/Delay.h"

#include "AES-Standards/Convert.h"
#include "UnitFirmware/Core/Hardware/FPGADelayUnitBase.h"
#include "VNNet/Core/VNNetMessage.h"

namespace {

// One entry per parameter, in the order of the enum in cDelay.
const eParamPayload kDelayPayloads[cDelay::kNumberOfParameters] = {eParamPayload::eUWord, eParamPayload::eBool,
                                                                   eParamPayload::eBool};

// Version 0 records have the same layout.
const sBlockStatusLayout kDelayStatus = {cDelay::kStatusVersion, 0, cDelay::kStatusLength, "Invalid version number",
                                         __FILE__};

// The constructor of cDelayIntermediate takes the row count from sizeof, so a row added here is
// picked up without another change.
const sIntermediateParameter kDelayIntermediateParameters[] = {
    {PARAMETER_BASE + cDelay::kAmount, eParamPayload::eUWord, 0},
    {PARAMETER_BASE + cDelay::kBypass, eParamPayload::eBool, 0},
};

} // namespace

namespace nDelayNames {
std::string InputDelay(int channel)
{
    return FormatBlockName("Delay, Input Channel %02d", channel);
}
std::string MixDelay(const char* mixName)
{
    // Building a std::string from a null pointer is undefined, so a missing mix name becomes an
    // empty one.
    return std::string("Mix Delay, ") + (mixName ? mixName : "");
}
std::string InputIntermediate(int channel)
{
    return FormatBlockName("Delay, Input Channel %02d - Intermediate", channel);
}
std::string ZoneIntermediate(int zone)
{
    return FormatBlockName("Delay, ZoneChannel %02d - Intermediate", zone);
}
std::string XOverIntermediate(int zone, int way)
{
    return FormatBlockName("Delay, XOver %02d Way %02d - Intermediate", zone, way);
}
} // namespace nDelayNames

// ---------------------------------------------------------------------------------------------

cDelay::cDelay(const char* name, cDelayDriver* driver, cNonVolatileStorageManager& store, bool reset)
    : cProcessingBlock(name, kNumberOfParameters, true, kDelayPayloads, eAllStoreMessages, &kDelayStatus, true)
    , mDriver(driver)
    , mRecord(store, kStartSentinel, kEndSentinel)
{
    // Ticks only carry a change out (the first ones what the cells hold): asked for then.
    SetTicksOnRequest();
    // The order and widths of the cells are the stored format.
    mAmount = mRecord.Allocate<UWORD>();
    mBypass = mRecord.Allocate<UBYTE>();
    // Close stands first so that it runs even when reset is set. The sentinels are written after
    // the defaults, once the cells hold usable values.
    if (!mRecord.Close() || reset) {
        LoadDefaults();
        mRecord.WriteSentinels();
    }
    // The apply state starts pending with the amount marked: the first ticks write what the
    // cells now hold.
}

cDelay::~cDelay()
{
    // Done here rather than left to the base class, while the cells and this class's overrides
    // still exist.
    Unregister();
}

void cDelay::SetDelay(UWORD amount)
{
    // An unchanged value ends here, which spares a cell write and a needless mute and rewrite of
    // the line.
    if (amount == mAmount.Get())
        return;
    mAmount.Set(amount);
    // The flag and the mark are both needed: Step returns early without a flag, and mApply decides
    // when the marked change goes out.
    mAmountChanged = true;
    mApply.Mark();
    RequestOwnTick();
}

// The amount cell is left alone, so switching bypass off brings the earlier delay back.
void cDelay::SetBypass(bool bypass)
{
    if (bypass == GetBypass())
        return;
    mBypass.Set(BoolToUBYTE(bypass));
    mBypassChanged = true;
    mApply.Mark();
    RequestOwnTick();
}

// The inform goes out even if SetDelay found nothing to change, so callers that want to avoid the
// traffic compare first, as ApplyStatus does.
void cDelay::SetDelayAndInformOthers(UWORD amount)
{
    SetDelay(amount);
    InformParameter(kAmount, amount);
}

void cDelay::SetBypassAndInformOthers(bool bypass)
{
    SetBypass(bypass);
    InformParameter(kBypass, bypass ? 1 : 0);
}

void cDelay::LoadDefaults()
{
    // Neither call reaches the line directly, so both defaults go out together in one later write.
    SetBypassAndInformOthers(true);
    SetDelayAndInformOthers(0);
}

bool cDelay::ParameterMessage(const cVNNetMessage& message)
{
    const UWORD value = ParameterPayload(message);
    // The plain setters are used, so nothing is informed from here. Changing kMuteOnChange sets no
    // change flag and so causes no write itself; Step reads it on the next tick that has a change
    // pending.
    switch (ParameterIndex(message.GetMethod())) {
    case kAmount: SetDelay(value); break;
    case kBypass: SetBypass(value != 0); break;
    case kMuteOnChange: mMuteOnChange = value != 0; break;
    }
    return true;
}

bool cDelay::ParameterValue(UWORD index, UWORD& value) const
{
    switch (index) {
    case kAmount: value = GetDelay(); return true;
    case kBypass: value = GetBypass() ? 1 : 0; return true;
    case kMuteOnChange: value = mMuteOnChange ? 1 : 0; return true;
    }
    return false;
}

void cDelay::WriteStatus(cVNNetMessage& reply) const
{
    // The amount takes bytes 1 and 2 and the bypass byte 3, which with byte 0 makes kStatusLength.
    // ApplyStatus reads the same offsets, so the two must change together.
    reply.SetDataBufferUWORD(GetDelay(), 1);
    reply.SetDataBufferUBYTE(BoolToUBYTE(GetBypass()), 3);
}

void cDelay::ApplyStatus(const cVNNetMessage& status)
{
    // Only a field that changes is informed: every subscriber holds the others already, and a
    // scene recall sets every delay of the unit, most of them to what they hold.
    const UWORD amount = status.GetDataBufferUWORD(1);
    if (amount != GetDelay())
        SetDelayAndInformOthers(amount);
    const bool bypass = UBYTEToBool(status.GetDataBufferUBYTE(3));
    if (bypass != GetBypass())
        SetBypassAndInformOthers(bypass);
}

void cDelay::ActionTick()
{
    // Step clears the flags only when it writes. While mApply is still muting or waiting they stay
    // set, and without a new request the change would be stuck.
    Step();
    // Ticks only carry a change out: asked for until it is written.
    if (mAmountChanged || mBypassChanged)
        RequestOwnTick();
}

void cDelay::Step()
{
    if (!mAmountChanged && !mBypassChanged)
        return;
    // The cells are read at the moment of writing, so one write covers every change made while
    // waiting.
    switch (mApply.Tick(mMuteOnChange)) {
    case cTickApply::eMute:
        if (mDriver)
            mDriver->MuteDelay(kMuteLevel);
        break;
    case cTickApply::eWrite:
        // Cleared even without a driver; otherwise ActionTick would go on asking for ticks.
        mAmountChanged = false;
        mBypassChanged = false;
        if (mDriver) {
            // With 960 samples (10 ms at 96 kHz) stored, bypass on writes 0 and bypass off writes
            // 960 again.
            mDriver->SetDelay(GetBypass() ? 0 : GetDelay());
            mDriver->UnMuteDelay();
        }
        break;
    case cTickApply::eNothing: break;
    }
}

// ---------------------------------------------------------------------------------------------

cDelayDriver::cDelayDriver(const char* name, UBYTE channel, cNonVolatileStorageManager& store, bool reset)
    : mChannel(channel)
{
    // The block is built while the derived driver does not exist yet, so the cDelay constructor
    // must not call the driver's virtual methods. It only marks its values, and a later tick
    // writes them.
    MakeBlock(name, this, store, reset);
}

cInputDelayDriver::cInputDelayDriver(const char* name, cFPGADelayUnitBase* delayUnit, UBYTE input,
                                     cNonVolatileStorageManager& store)
    : cDelayDriver(name, input, store, false)
    , mDelayUnit(delayUnit)
{
}

void cInputDelayDriver::SetDelay(UWORD amount)
{
    // Without a delay unit the setting is still kept and reported, but no line is written.
    if (mDelayUnit)
        mDelayUnit->WriteDelayAmount(mChannel, amount);
}

cMixDelayDriver::cMixDelayDriver(const char* name, cFPGADelayUnitBase* delayUnit, UBYTE mix,
                                 cNonVolatileStorageManager& store, bool reset)
    : cDelayDriver(name, mix, store, reset)
    , mDelayUnit(delayUnit)
{
}

void cMixDelayDriver::SetDelay(UWORD amount)
{
    if (mDelayUnit)
        mDelayUnit->WriteDelayAmount(UWORD(kFirstMixLine + mChannel), amount);
}

// ---------------------------------------------------------------------------------------------

cDelayIntermediate::cDelayIntermediate(const char* name, const char* src, const char* src2)
    : cBlockIntermediate(name, cDelay::kNumberOfParameters, kDelayIntermediateParameters,
                         sizeof kDelayIntermediateParameters / sizeof kDelayIntermediateParameters[0], src, src2)
{
}
