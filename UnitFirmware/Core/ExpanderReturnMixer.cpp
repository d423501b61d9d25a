/*
 * Mixes the expander returns into the mixes: each return and mix cell has a gain, mute, on switch
 * and fade time in battery-backed storage, from which one raw gain is worked out. Control
 * messages, recalled status, fade ticks and the driver's zone notifications change the cells or
 * their conditions, then go through Recalculate, which passes a raw gain on only when it differs
 * from the last one. The driver hands it to the FPGA mixer if there is one. Fades run on requested
 * ticks, so whatever starts one must set mRamping and request a tick.
 */
#include "UnitFirmware/Core/ExpanderReturnMixer.h"

#include "AES-Standards/Convert.h"
#include "Common/MixerConfiguration/MixerConfigurationBase.h"
#include "Common/Qt/NonVolatileStorageManager.h"
#include "Common/Scenes/UnitSceneSafesOrRecallFilter.h"
#include "UnitFirmware/Core/FPGAMixer.h"
#include "UnitFirmware/Core/MixMixer.h"
#include "VNNet/Controls/AudioDriver.h"
#include "VNNet/Core/DebugTrace.h"
#include "VNNet/Core/SyscallSend.h"

#include <algorithm>

namespace {

constexpr SWORD kReturnOff = cExpanderReturnMixer::kOff;

// Cells are numbered with a fixed stride of kMaxMixes, not the unit's own mix count, so a cell
// keeps its method number on each unit size. With 64 mixes, return 1 and mix 5 give 1 * 64 + 5 =
// 69.
UWORD ReturnX(int expanderReturn, int mix)
{
    return UWORD(expanderReturn * cExpanderReturnMixer::kMaxMixes + mix);
}

} // namespace

// ---- The driver ----

cExpanderReturnMixerDriver::cExpanderReturnMixerDriver(cNonVolatileStorageManager& storage, cFPGAMixer* engine,
                                                       cMixerConfigurationBase& configuration, UBYTE mixes)
    : mEngine(engine)
{
    // mEngine must be set by now: the mixer's constructor is handed this driver and may send gains
    // through SetMatrixGain straight away.
    MakeBlock(this, storage, configuration, mixes);
}

cExpanderReturnMixerDriver::~cExpanderReturnMixerDriver() = default;

void cExpanderReturnMixerDriver::SetMatrixGain(UBYTE expanderReturn, UBYTE mix, SWORD gain)
{
    // The same coefficient rule as the zone sends.
    if (mEngine)
        mEngine->SetExpanderReturnMixCoefficient(expanderReturn, mix, cMixMixerDriver::Coefficient(gain));
}

void cExpanderReturnMixerDriver::ZoneStereoChanged(UBYTE pair)
{
    // The pair is passed on only if a mixer exists; the other notifications below have the same
    // guard.
    if (cExpanderReturnMixer* mixer = GetExpanderReturnMixer())
        mixer->ZoneStereoChanged(pair);
}

void cExpanderReturnMixerDriver::MixerConfigurationChanged()
{
    if (cExpanderReturnMixer* mixer = GetExpanderReturnMixer())
        mixer->CalculateAllGains();
}

void cExpanderReturnMixerDriver::SetRecallFilters(const cUnitSceneSafesOrRecallFilter& filters)
{
    if (cExpanderReturnMixer* mixer = GetExpanderReturnMixer())
        mixer->SetRecallFilters(filters);
}

void cExpanderReturnMixerDriver::ZoneIsCombined(bool combined, UBYTE zone)
{
    if (cExpanderReturnMixer* mixer = GetExpanderReturnMixer())
        mixer->ZoneIsCombined(combined, zone);
}

// ---- Construction ----

cExpanderReturnMixer::cExpanderReturnMixer(cExpanderReturnMixerDriver* driver, cNonVolatileStorageManager& storage,
                                           cMixerConfigurationBase& configuration, UBYTE mixes)
    : cMixerNetObject(kName, kNumberOfParameters, true, false)
    , mDriver(driver)
    , mConfiguration(configuration)
    , mNumberOfMixes(std::min<UBYTE>(mixes, kMaxMixes))
{
    // The stored layout follows the order and sizes of these calls. Changing either, or the number
    // of mixes, moves the cells between the sentinels.
    mStartSentinel = static_cast<UWORD*>(storage.AllocateBBSRAM(sizeof(UWORD)));
    for (int r = 0; r < kReturns; ++r) {
        mGains[r] = static_cast<sGainXFade*>(storage.AllocateBBSRAM(sizeof(sGainXFade) * mNumberOfMixes));
        mMutes[r] = static_cast<UBYTE*>(storage.AllocateBBSRAM(mNumberOfMixes));
        mOns[r] = static_cast<UBYTE*>(storage.AllocateBBSRAM(mNumberOfMixes));
    }
    mEndSentinel = static_cast<UWORD*>(storage.AllocateBBSRAM(sizeof(UWORD)));
    // Wrong sentinels mean the contents can't be used, so the cells are reset first and the
    // sentinels written last. An interruption in between leaves them wrong, and the next start
    // resets again.
    if (!storage.AreSentinelsCorrect(mStartSentinel, kStartSentinel, mEndSentinel, kEndSentinel, kName)) {
        LoadResetValues();
        if (mStartSentinel && mEndSentinel) {
            *mStartSentinel = kStartSentinel;
            *mEndSentinel = kEndSentinel;
        }
    }
    // Ticks only while a fade runs.
    SetTicksOnDemand();
    // The raw gains start at off, so the calculation below sends and informs only the cells whose
    // result is something else.
    for (auto& row : mRawGain)
        std::fill(std::begin(row), std::end(row), kReturnOff);
    CalculateAllGains();
}

cExpanderReturnMixer::~cExpanderReturnMixer()
{
    // Done here, while the derived part of the object still exists.
    Unregister();
}

void cExpanderReturnMixer::LoadResetValues()
{
    for (int r = 0; r < kReturns; ++r)
        for (int z = 0; z < mNumberOfMixes; ++z) {
            // Current and target gain are equal, so a reset cell has no fade to run.
            mGains[r][z] = sGainXFade{kReturnOff, kReturnOff, 0, 0};
            mMutes[r][z] = 0;
            mOns[r][z] = 0;
        }
}

// ---- Gains ----

bool cExpanderReturnMixer::PairStereo(int mix) const
{
    // Mixes 6 and 7 both ask about pair 3.
    return mConfiguration.IsZoneStereoPair(mix / 2);
}

// Any one of mute, not on, or combined gives off. The stored gain is left alone, so the earlier
// level returns once the condition is lifted.
SWORD cExpanderReturnMixer::CalculateGain(UBYTE expanderReturn, UBYTE mix) const
{
    if (mMutes[expanderReturn][mix] || !mOns[expanderReturn][mix] || mCombined[mix])
        return kReturnOff;
    const SWORD gain = mGains[expanderReturn][mix].mCurrentGain;
    // The lowest 16-bit value also counts as off and is replaced, so the driver and listeners see
    // a single off value.
    return gain == -32768 ? kReturnOff : gain;
}

// Every later change of mRawGain passes through here. An unchanged gain returns false with nothing
// sent, which lets callers recalculate freely, even for a muted cell whose stored gain is fading.
bool cExpanderReturnMixer::SetRawGain(UBYTE expanderReturn, UBYTE mix, SWORD gain)
{
    if (mRawGain[expanderReturn][mix] == gain)
        return false;
    mRawGain[expanderReturn][mix] = gain;
    if (mDriver)
        mDriver->SetMatrixGain(expanderReturn, mix, gain);
    Inform(UWORD(kRawGain + ReturnX(expanderReturn, mix)), GainToUWORD(gain), false);
    return true;
}

void cExpanderReturnMixer::Recalculate(UBYTE expanderReturn, UBYTE mix)
{
    SetRawGain(expanderReturn, mix, CalculateGain(expanderReturn, mix));
}

void cExpanderReturnMixer::CalculateAllGains()
{
    for (UBYTE r = 0; r < kReturns; ++r)
        for (UBYTE z = 0; z < mNumberOfMixes; ++z)
            Recalculate(r, z);
}

// Combining silences a zone's cells for all returns without touching their gain, mute or on, so
// ending it brings the old mix back.
void cExpanderReturnMixer::ZoneIsCombined(bool combined, UBYTE zone)
{
    if (zone >= mNumberOfMixes) {
        DEBUG_ERR_TRACE("Expander Return Mixer combining of zone %d refused: the unit has %d mixes", int(zone),
                        int(mNumberOfMixes));
        return;
    }
    mCombined[zone] = combined;
    for (UBYTE r = 0; r < kReturns; ++r)
        Recalculate(r, zone);
}

// When a pair becomes stereo, the left zone's cells overwrite the right's: pair 3 copies mix 6
// onto mix 7. The right's former settings are gone, and splitting the pair later leaves both sides
// equal.
void cExpanderReturnMixer::ZoneStereoChanged(UBYTE pair)
{
    const int left = 2 * pair, right = left + 1;
    if (right < mNumberOfMixes && mConfiguration.IsZoneStereoPair(pair))
        for (int r = 0; r < kReturns; ++r) {
            // The whole record is copied, target and time included, so a fade under way on the
            // left carries on in the right as well.
            mGains[r][right] = mGains[r][left];
            mMutes[r][right] = mMutes[r][left];
            mOns[r][right] = mOns[r][left];
        }
    CalculateAllGains();
}

// ---- Messages ----

void cExpanderReturnMixer::EntrypointMessage(cVNNetMessage& message)
{
    const UWORD method = message.GetMethod();
    switch (method) {
    case M_ALL_SET_CURRENT_STORE:
        // The flag is applyAll: true ignores the recall safes and sets gains without a fade, false
        // honours the safes and asks for fades.
        SetStatus(message, true);
        return;
    case M_ALL_GET_CURRENT_STORE:
        GetStatus(message);
        return;
    case M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED:
        SetStatus(message, false);
        return;
    default:
        break;
    }
    // The raw gain block lies below kGain, so it can be read through WriteValue but not set here:
    // raw gain is only ever derived.
    if (method < kGain || method >= kParameterEnd) {
        cNetObject::EntrypointMessage(message);
        return;
    }
    // Parameter blocks are 0x800 apart, so the remainder is the cell number in any block. Method
    // kGain + 0x845 is in the block after the gains and leaves 0x45 = 69: return 1, mix 5.
    const int x = (method - kGain) % 0x800;
    const UBYTE r = UBYTE(x / kMaxMixes), z = UBYTE(x % kMaxMixes);
    if (r >= kReturns || z >= mNumberOfMixes) {
        // Numbered for 64 mixes: beyond N the method would reach the next return's cells.
        DEBUG_ERR_TRACE("Expander Return Mixer method 0x%04X addresses return %d, mix %d beyond %d mixes",
                        unsigned(method), int(r), int(z), int(mNumberOfMixes));
        return;
    }
    // The mute and on blocks come last and carry one byte; gains and fade times carry a word.
    const bool isFlag = method >= kMute;
    if (!ControlPayloadHasLength(message, isFlag ? 1 : 2, kName))
        return;
    const bool stereo = PairStereo(z);
    if (z % 2 == 1 && stereo) {
        // Set through the left zone only.
        InformOtherObjects(message);
        return;
    }
    // A stereo left zone writes its partner too, so mix 6 covers 6 and 7. The bound matters when
    // the number of mixes is odd and the last one has no partner.
    const int last = stereo && z + 1 < mNumberOfMixes ? z + 1 : z;
    const UWORD word = isFlag ? 0 : message.GetDataBufferUWORD(0);
    const UBYTE flag = isFlag && message.GetDataBufferUBYTE(0) != 0 ? 1 : 0;
    for (int mix = z; mix <= last; ++mix) {
        sGainXFade& record = mGains[r][mix];
        if (method < kXFadeTime) {
            // Setting the target as well ends any fade on this cell; otherwise the next pass would
            // pull the gain away again.
            record.mCurrentGain = record.mTargetGain = UWORDToGain(word);
        } else if (method < kMute) {
            // The fade time has no part in the raw gain, so there is nothing to recalculate.
            record.mXFadeTime = word;
            continue;
        } else if (method < kOn) {
            mMutes[r][mix] = flag;
        } else {
            mOns[r][mix] = flag;
        }
        Recalculate(r, UBYTE(mix));
    }
    InformOtherObjects(message);
}

// Ramps every cell that is not at its target, one step per pass. Ticks come only on request, so
// each path that leaves a fade running has to ask for the next one.
void cExpanderReturnMixer::ActionTick()
{
    if (!mRamping)
        return;
    // Only one tick in kTicksPerPass does a pass; the others just keep the ticks coming.
    if (--mTickDivider != 0) {
        RequestTick();
        return;
    }
    mTickDivider = kTicksPerPass;
    bool moved = false;
    for (UBYTE r = 0; r < kReturns; ++r)
        for (UBYTE z = 0; z < mNumberOfMixes; ++z) {
            sGainXFade& record = mGains[r][z];
            if (record.IsAtTarget())
                continue;
            record.RampGain();
            Recalculate(r, z);
            // The stored gain is informed even if the cell is muted and its raw gain stays at off.
            Inform(UWORD(kGain + ReturnX(r, z)), GainToUWORD(record.mCurrentGain), false);
            moved = true;
        }
    // The ramp ends on the first pass that finds nothing to move, one pass after the last cell
    // arrives.
    mRamping = moved;
    if (mRamping)
        RequestTick();
}

// ---- Informs and sync-up ----


bool cExpanderReturnMixer::WriteValue(cVNNetMessage& message, UWORD method) const
{
    // Reading starts at kRawGain, one block lower than setting does. The quotient by 0x800 below
    // picks the block, the remainder the cell.
    if (method < kRawGain || method >= kParameterEnd)
        return false;
    const int x = (method - kRawGain) % 0x800;
    const int r = x / kMaxMixes, z = x % kMaxMixes;
    if (r >= kReturns || z >= mNumberOfMixes)
        return false;
    // The values are appended, so anything left from the message's last use has to go first.
    message.SetLength(0);
    switch ((method - kRawGain) / 0x800) {
    case 0: message.AppendDataBufferUWORD(GainToUWORD(mRawGain[r][z])); break;
    case 1: message.AppendDataBufferUWORD(GainToUWORD(mGains[r][z].mCurrentGain)); break;
    case 2: message.AppendDataBufferUWORD(mGains[r][z].mXFadeTime); break;
    case 3: message.AppendDataBufferUBYTE(mMutes[r][z] ? 1 : 0); break;
    default: message.AppendDataBufferUBYTE(mOns[r][z] ? 1 : 0); break;
    }
    return true;
}

void cExpanderReturnMixer::UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod,
                                           UWORD sourceMethod)
{
    // Nothing is sent, and nothing logged, for any other parameter.
    if (!WriteValue(mReplyMessage, sourceMethod))
        return;
    SendNewObjectReply(connectionId, handle, destinationMethod);
}

// ---- Status ----

void cExpanderReturnMixer::WriteStatus(cVNNetMessage& status) const
{
    // The length is set first because the bytes are then written through a plain pointer. After
    // version and count come six bytes a cell, return by return: with 16 mixes, return 1 and mix 3
    // start at 2 + (16 + 3) * 6 = 116.
    status.SetLength(UWORD(StatusLength(mNumberOfMixes)));
    UBYTE* out = status.GetDataBuffer();
    *out++ = kStatusVersion;
    *out++ = mNumberOfMixes;
    for (int r = 0; r < kReturns; ++r)
        for (int z = 0; z < mNumberOfMixes; ++z) {
            const sGainXFade& record = mGains[r][z];
            // The current gain is saved, not the target, so a status taken during a fade holds the
            // level reached so far. Its bits go out unconverted, and SetStatus reads them back the
            // same way.
            const UWORD gain = UWORD(record.mCurrentGain);
            *out++ = UBYTE(gain >> 8);
            *out++ = UBYTE(gain);
            *out++ = UBYTE(record.mXFadeTime >> 8);
            *out++ = UBYTE(record.mXFadeTime);
            *out++ = mMutes[r][z] ? 1 : 0;
            *out++ = mOns[r][z] ? 1 : 0;
        }
}

void cExpanderReturnMixer::GetStatus(const cVNNetMessage& request)
{
    WriteStatus(mReplyMessage);
    AddressReplyTo(request, M_REPLY_OK);
    SyscallSendMessage(mReplyMessage);
}

// Applies a stored status cell by cell. Missing filters, an unknown version or too few bytes
// return false before any cell is changed.
bool cExpanderReturnMixer::SetStatus(const cVNNetMessage& status, bool applyAll)
{
    // The filters are needed even with applyAll, since each cell's entry is looked up before the
    // flag is considered.
    if (!mRecallFilters) {
        DEBUG_ERR_TRACE("No filters set!");
        return false;
    }
    const int length = status.GetLength();
    const UBYTE version = length > 0 ? status.GetDataBufferUBYTE(0) : 0;
    // Version 1 has no count byte and always holds kMaxMixes per return; version 2 names its own
    // count. An empty message reads as version 0 and is refused.
    int count = kMaxMixes, offset = 1;
    if (version == 2) {
        count = status.GetDataBufferUBYTE(1);
        offset = 2;
    } else if (version != 1) {
        DEBUG_ERR_TRACE("Mismatch version numbers");
        return false;
    }
    const int expected = offset + kReturns * count * kStatusRecord;
    if (length < expected) {
        DEBUG_ERR_TRACE("Expander Return Mixer status too short (Expected %d, got %d)", expected, length);
        return false;
    }
    const UBYTE* const data = status.GetDataBuffer() + offset;
    // A status from a unit of another size applies only to the mixes both have; the rest keep
    // their settings.
    const int common = std::min<int>(count, mNumberOfMixes);
    const int zones = mConfiguration.GetNumberOfZones();
    for (int r = 0; r < kReturns; ++r) {
        for (int z = 0; z < common;) {
            // The stride is the sender's count, not this unit's: with 32 mixes in the status,
            // return 1 and mix 3 lie at (32 + 3) * 6 = 210.
            const UBYTE* at = data + (r * count + z) * kStatusRecord;
            const SWORD gain = SWORD(UWORD(at[0] << 8 | at[1]));
            const UWORD time = UWORD(at[2] << 8 | at[3]);
            const bool mute = at[4] != 0, on = at[5] != 0;
            const bool inConfig = z < zones;
            const bool stereo = PairStereo(z) && z + 1 < mNumberOfMixes;
            const sMixSceneSafeRecallFilter& safes = mRecallFilters->mMixFilters[z];
            auto allowed = [&](bool safe) { return inConfig && (applyAll || !safe); };
            const UWORD x = ReturnX(r, z);
            sGainXFade& record = mGains[r][z];
            // The fade time has no safe of its own, and is stored before the gain so that SetGain
            // already finds the new time in the record.
            if (inConfig && time != record.mXFadeTime) {
                record.mXFadeTime = time;
                Inform(UWORD(kXFadeTime + x), time, false);
            }
            // Compared with the target, so recalling the level a cell is already fading to does
            // not restart its fade.
            if (gain != record.mTargetGain && allowed(safes.mAECSend[r])) {
                // A started fade reports its gains from ActionTick; a gain that lands at once is
                // informed here.
                if (record.SetGain(gain, !applyAll))
                    mRamping = true;
                else
                    Inform(UWORD(kGain + x), GainToUWORD(record.mCurrentGain), false);
            }
            if ((mMutes[r][z] != 0) != mute && allowed(safes.mAECMute[r])) {
                mMutes[r][z] = mute ? 1 : 0;
                Inform(UWORD(kMute + x), mute, true);
            }
            if ((mOns[r][z] != 0) != on && allowed(safes.mAECOn[r])) {
                mOns[r][z] = on ? 1 : 0;
                Inform(UWORD(kOn + x), on, true);
            }
            Recalculate(UBYTE(r), UBYTE(z));
            // The right zone follows the left and its own record in the status is not read, so the
            // loop then steps by two, from mix 6 to mix 8.
            if (stereo) {
                sGainXFade& partner = mGains[r][z + 1];
                partner.mXFadeTime = record.mXFadeTime;
                // A partner that fades on its own still needs the ramp.
                if (partner.mTargetGain != record.mTargetGain && partner.SetGain(record.mTargetGain, !applyAll))
                    mRamping = true;
                mMutes[r][z + 1] = mMutes[r][z];
                mOns[r][z + 1] = mOns[r][z];
                Recalculate(UBYTE(r), UBYTE(z + 1));
            }
            z += stereo ? 2 : 1;
        }
    }
    if (mRamping)
        RequestTick();
    return true;
}
