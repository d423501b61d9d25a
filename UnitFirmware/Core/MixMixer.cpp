/*
 * Computes the gain of each crosspoint in a matrix that sends mixes into other mixes, and writes
 * the changes to the mixing engine. The stored level, fade time, mute and on flag of a crosspoint
 * are combined with zone combining, stereo pairing, crossover routing and ducking. Messages,
 * status blocks, MIDI and fade ticks change the stored state and then call Recalculate, which
 * passes a new result to the driver and to the listeners only if it differs from mRawGain. Stereo
 * pairs are set through their left channel, and Targets spreads each change to the right one. Rows
 * and columns must stay below mNumberOfMixes, because only that many are allocated.
 */
#include "UnitFirmware/Core/MixMixer.h"

#include "AES-Standards/Convert.h"
#include "Common/MixerConfiguration/MixerConfigurationBase.h"
#include "Common/Qt/NonVolatileStorageManager.h"
#include "Common/Scenes/UnitSceneSafesOrRecallFilter.h"
#include "UnitFirmware/Core/CoeffLookup.h"
#include "UnitFirmware/Core/FPGAMixer.h"
#include "UnitFirmware/Core/MixerInterfaces.h"
#include "VNNet/Controls/AudioDriver.h"
#include "VNNet/Core/DebugTrace.h"
#include "VNNet/Core/SyscallSend.h"

#include <algorithm>

namespace {

constexpr SWORD kMixMixOff = cMixMixer::kOff;
constexpr int kMixMixMax = cMixMixer::kMaxChannels;

// The end is excluded. A block of 0x1000 methods has one number for each of 64 x 64 crosspoints.
bool InMixMixRange(UWORD method, UWORD base, UWORD count)
{
    return method >= base && method < base + count;
}

UWORD MixMixX(int row, int column)
{
    // The row step is the fixed maximum and not the number of mixes, so a crosspoint has the same
    // number on units of different size. Row 2, column 5 gives 2 * 64 + 5 = 133, from which
    // Addresses gets back 133 >> 6 = 2 and 133 & 63 = 5.
    return UWORD(row * kMixMixMax + column);
}

} // namespace

// ---- The driver ----

cMixMixerDriver::cMixMixerDriver(cNonVolatileStorageManager& storage, cFPGAMixer* engine,
                                 cMixerConfigurationBase& configuration, UBYTE mixes, cMixerDuckerInterface* ducker)
    : mEngine(engine)
{
    // The mixer's constructor already writes gains through its driver, so mEngine has to be set by
    // now, as the initialiser list does.
    MakeBlock(this, storage, configuration, mixes, ducker);
}

cMixMixerDriver::~cMixMixerDriver() = default;

ULONG cMixMixerDriver::Coefficient(int gain)
{
    // Gains below the floor become a true zero instead of a very small coefficient.
    if (gain < cMixMixer::kCoefficientFloor)
        return 0;
    // The cast comes before the shift, so the shift works on an unsigned value. The lowest four
    // bits are dropped: 0x08000000 becomes 0x00800000.
    return ULONG(COEFF_LOOKUP.GetCoeffS4d27(gain)) >> 4;
}

void cMixMixerDriver::SetMatrixGain(UBYTE row, UBYTE column, SWORD gain)
{
    // Without an engine the mixer still computes, stores and reports its gains; only this write is
    // left out.
    if (mEngine)
        mEngine->SetMixMixCoefficient(row, column, Coefficient(gain), MIX_MIX_SEND_SOURCE_MIX_MIXER);
}

// Like the other forwarding calls below, this does nothing while there is no mixer.
void cMixMixerDriver::ZoneStereoChanged(UBYTE pair)
{
    if (cMixMixer* mixer = GetMixMixer())
        mixer->ZoneStereoChanged(pair);
}

void cMixMixerDriver::MixerConfigurationChanged()
{
    if (cMixMixer* mixer = GetMixMixer())
        mixer->MixerConfigurationChanged();
}

void cMixMixerDriver::SetRecallFilters(const cUnitSceneSafesOrRecallFilter& filters)
{
    if (cMixMixer* mixer = GetMixMixer())
        mixer->SetRecallFilters(filters);
}

void cMixMixerDriver::ZoneIsCombined(bool combined, UBYTE zone, UBYTE with)
{
    if (cMixMixer* mixer = GetMixMixer())
        mixer->ZoneIsCombined(combined, zone, with);
}

// ---- Construction ----

cMixMixer::cMixMixer(cMixMixerDriver* driver, cNonVolatileStorageManager& storage,
                     cMixerConfigurationBase& configuration, UBYTE mixes, cMixerDuckerInterface* ducker)
    : cMixerNetObject(kName, kNumberOfParameters, true, false)
    , mDriver(driver)
    , mConfiguration(configuration)
    , mNumberOfMixes(std::min<UBYTE>(mixes, kMaxChannels))
    , mDucker(ducker)
{
    // The sentinels are requested before and after the cell arrays and are checked together once
    // all are allocated.
    mStartSentinel = static_cast<UWORD*>(storage.AllocateBBSRAM(sizeof(UWORD)));
    // Only the first mNumberOfMixes rows get memory, each with that many cells. Every access has
    // to check both indexes against this number, not against kMaxChannels.
    for (int r = 0; r < mNumberOfMixes; ++r) {
        mGains[r] = static_cast<sGainXFade*>(storage.AllocateBBSRAM(sizeof(sGainXFade) * mNumberOfMixes));
        mMutes[r] = static_cast<UBYTE*>(storage.AllocateBBSRAM(mNumberOfMixes));
        mOns[r] = static_cast<UBYTE*>(storage.AllocateBBSRAM(mNumberOfMixes));
    }
    mEndSentinel = static_cast<UWORD*>(storage.AllocateBBSRAM(sizeof(UWORD)));
    if (!storage.AreSentinelsCorrect(mStartSentinel, kStartSentinel, mEndSentinel, kEndSentinel, kName)) {
        LoadResetValues();
        // The sentinels are written after the cells are reset: if the reset is cut short they
        // remain wrong, and the next start resets again.
        if (mStartSentinel && mEndSentinel) {
            *mStartSentinel = kStartSentinel;
            *mEndSentinel = kEndSentinel;
        }
    }
    // Must come before CalculateAllGains, which reads these bases for the crossover columns.
    CalculateZoneXOverChannelNumberBases();
    // The engine's coefficients are clear: only crosspoints that are not off are written.
    // Ticks only while a fade runs.
    SetTicksOnDemand();
    // SetRawGain skips a gain equal to the one held here, so the table needs its starting value
    // before the first calculation.
    for (auto& row : mRawGain)
        std::fill(std::begin(row), std::end(row), kMixMixOff);
    CalculateAllGains();
}

cMixMixer::~cMixMixer()
{
    Unregister();
}

void cMixMixer::LoadResetValues()
{
    for (int r = 0; r < mNumberOfMixes; ++r)
        for (int c = 0; c < mNumberOfMixes; ++c) {
            // A reset crosspoint is closed twice: its level is off and its on flag is clear. Its
            // send needs both a level and an on before it passes anything.
            mGains[r][c] = sGainXFade{kMixMixOff, kMixMixOff, 0, 0};
            mMutes[r][c] = 0;
            mOns[r][c] = 0;
        }
}

// ---- Gains ----

bool cMixMixer::PairStereo(int channel) const
{
    // Integer division gives both sides the same pair: channels 6 and 7 both ask about pair 3.
    return mConfiguration.IsZoneStereoPair(channel / 2);
}

// Crossover outputs are numbered after the zones, in zone order. With 8 zones, where zone 1 has 2
// ways and zone 3 has 3, the bases are 8 and 10. A zone without a crossover keeps base 0, which is
// not used because CalculateXOverGains tests the ways first.
void cMixMixer::CalculateZoneXOverChannelNumberBases()
{
    const int zones = std::min<int>(mConfiguration.GetNumberOfZones(), kMaxChannels);
    int running = zones;
    std::fill(std::begin(mXOverBase), std::end(mXOverBase), UBYTE(0));
    for (int z = 0; z < zones; ++z) {
        const int ways = mConfiguration.GetXOverWays(z);
        if (ways > 0) {
            // Without the limit a base of 256 would wrap to 0 and point at a zone column. At 255
            // it lies beyond every column of the matrix.
            mXOverBase[z] = UBYTE(std::min(running, 255));
            running += ways;
        }
    }
}

SWORD cMixMixer::CalculateGain(UBYTE row, UBYTE column) const
{
    const int zones = mConfiguration.GetNumberOfZones();
    // Only zones are sources; rows above them stay off whatever is stored for them.
    if (row >= zones)
        return kMixMixOff;
    // Columns from the number of zones up are crossover outputs, where stored sends, mutes and
    // ducking play no part.
    if (column < zones)
        return CalculateZoneToZoneGain(row, column);
    return CalculateXOverGains(row, column);
}

SWORD cMixMixer::CalculateXOverGains(UBYTE row, UBYTE column) const
{
    const int ways = mConfiguration.GetXOverWays(row);
    // The zone feeds just its own outputs, at gain 0: base 8 with 2 ways opens columns 8 and 9.
    return ways > 0 && column >= mXOverBase[row] && column < mXOverBase[row] + ways ? SWORD(0) : kMixMixOff;
}

// Combining takes precedence: for a column combined with this row, the stored level, mute and on
// flag are not looked at. The sum is kept in an int so that the added offsets cannot overflow a
// SWORD before the limits are applied.
SWORD cMixMixer::CalculateZoneToZoneGain(UBYTE row, UBYTE column) const
{
    const bool rowStereo = PairStereo(row);
    const bool columnStereo = PairStereo(column);
    const bool sameSide = (row % 2) == (column % 2);
    int gain = kMixMixOff;
    // Combining may name only the left channel of a stereo source, so the right row matches
    // through its even neighbour. For a column combined with 4, row 5 of a stereo pair gives 5 &
    // ~1 = 4 and feeds it too.
    if (mCombined[column] && (mCombinedWith[column] == row || (rowStereo && mCombinedWith[column] == (row & ~1)))) {
        gain = 0;
        // Both sides of a stereo source meet in one mono column, so each gets the kStereoIntoMono
        // gain. Between two stereo pairs left goes to left and right to right, and the crossed
        // points are off.
        if (rowStereo && !columnStereo)
            gain = kStereoIntoMono;
        else if (rowStereo && columnStereo && !sameSide)
            gain = kMixMixOff;
    } else if (mOns[row][column] && !mMutes[row][column]) {
        // The current gain is used, not the target, so the result follows a running fade step by
        // step.
        const SWORD send = mGains[row][column].mCurrentGain;
        // A mono source reaches both sides of a stereo column, a stereo source only the same side.
        // In a mono column an off send stays exactly off instead of being shifted by
        // kStereoIntoMono.
        if (columnStereo)
            gain = !rowStereo || sameSide ? send : kMixMixOff;
        else if (!rowStereo)
            gain = send;
        else
            gain = send == kMixMixOff ? kMixMixOff : send + kStereoIntoMono;
    }
    if (mDucker)
        gain += mDucker->GetDuckerDepth(255, column);
    // Ducking can push the sum below the off value, so it is held there; the upper limit keeps the
    // cast to SWORD from wrapping.
    return SWORD(std::max(int(kMixMixOff), std::min(gain, 32767)));
}

bool cMixMixer::SetRawGain(UBYTE row, UBYTE column, SWORD gain)
{
    // This comparison lets callers recalculate the whole matrix freely: an unchanged crosspoint
    // causes no engine write and no message.
    if (mRawGain[row][column] == gain)
        return false;
    mRawGain[row][column] = gain;
    if (mDriver)
        mDriver->SetMatrixGain(row, column, gain);
    InformGain(UWORD(kRawGain + MixMixX(row, column)), gain);
    return true;
}

void cMixMixer::Recalculate(UBYTE row, UBYTE column)
{
    SetRawGain(row, column, CalculateGain(row, column));
}

// A zone's combining and its ducking act on the crosspoints that lead into it, so one column is
// enough after such a change.
void cMixMixer::CalculateZoneXpointGains(UBYTE column)
{
    if (column >= mNumberOfMixes)
        return;
    for (UBYTE r = 0; r < mNumberOfMixes; ++r)
        Recalculate(r, column);
}

void cMixMixer::CalculateAllGains()
{
    for (UBYTE r = 0; r < mNumberOfMixes; ++r)
        for (UBYTE c = 0; c < mNumberOfMixes; ++c)
            Recalculate(r, c);
}

// Lists the crosspoints that must change together and returns their number, at most four, so
// callers pass room for four. Entry 0 is the one addressed, which SetStatus relies on when it
// starts its partner loops at 1. With row 2 stereo and column 5 mono the result is (2,5) and
// (3,5).
int cMixMixer::Targets(UBYTE row, UBYTE column, UBYTE (*targets)[2]) const
{
    // Only the left, even channel brings in its partner, and only if the partner exists: with 5
    // mixes channel 4 stands alone.
    const bool rowPair = row % 2 == 0 && PairStereo(row) && row + 1 < mNumberOfMixes;
    const bool columnPair = column % 2 == 0 && PairStereo(column) && column + 1 < mNumberOfMixes;
    int n = 0;
    auto add = [&](int r, int c) {
        targets[n][0] = UBYTE(r);
        targets[n][1] = UBYTE(c);
        ++n;
    };
    add(row, column);
    if (columnPair)
        add(row, column + 1);
    if (rowPair)
        add(row + 1, column);
    if (rowPair && columnPair)
        add(row + 1, column + 1);
    return n;
}

// ---- Combining and configuration ----

void cMixMixer::ZoneIsCombined(bool combined, UBYTE zone, UBYTE with)
{
    // The combining table has a place for every zone of 64, but this unit's crosspoints end at N.
    if (zone >= mNumberOfMixes) {
        DEBUG_ERR_TRACE("Mix Mixer combining of zone %d refused: the unit has %d mixes", int(zone),
                        int(mNumberOfMixes));
        return;
    }
    // A stereo zone is combined as a whole: zone 4 of a stereo pair also sets zone 5, while a mono
    // zone runs the loop once.
    const int last = zone % 2 == 0 && PairStereo(zone) && zone + 1 < mNumberOfMixes ? zone + 1 : zone;
    for (int z = zone; z <= last; ++z) {
        // The tables are set first because both InformCombining and the recalculation read them.
        mCombined[z] = combined;
        mCombinedWith[z] = with;
        InformCombining(UBYTE(z));
        CalculateZoneXpointGains(UBYTE(z));
    }
}

void cMixMixer::ZoneStereoChanged(UBYTE pair)
{
    const int left = 2 * pair, right = left + 1;
    // Only a pair that has become stereo takes over its left settings. One that was split keeps
    // its values, but its gains still follow other rules and are recalculated below.
    if (right < mNumberOfMixes && mConfiguration.IsZoneStereoPair(pair)) {
        for (int i = 0; i < mNumberOfMixes; ++i) {
            mGains[right][i] = mGains[left][i];
            mMutes[right][i] = mMutes[left][i];
            mOns[right][i] = mOns[left][i];
        }
        // Columns come after rows so that the corner is right as well. For pair 1 the row step has
        // copied (2,2) to (3,2), and this step copies (3,2) to (3,3), so all four crosspoints
        // equal the left one.
        for (int i = 0; i < mNumberOfMixes; ++i) {
            mGains[i][right] = mGains[i][left];
            mMutes[i][right] = mMutes[i][left];
            mOns[i][right] = mOns[i][left];
        }
    }
    CalculateAllGains();
}

void cMixMixer::MixerConfigurationChanged()
{
    // The bases go first, since the gains of the crossover columns are calculated from them.
    CalculateZoneXOverChannelNumberBases();
    CalculateAllGains();
}

// ---- Messages ----

bool cMixMixer::Addresses(UWORD method, UBYTE& row, UBYTE& column) const
{
    // The bits above the low twelve, which select the kind of parameter, are masked away, so one
    // decoding serves level, fade time, mute and on.
    row = UBYTE((method >> 6) & 63);
    column = UBYTE(method & 63);
    if (row < mNumberOfMixes && column < mNumberOfMixes)
        return true;
    // The methods are numbered for 64 x 64: beyond N they would reach the next row's cells.
    DEBUG_ERR_TRACE("Mix Mixer method 0x%04X addresses row %d, mix %d beyond %d mixes", unsigned(method), int(row),
                    int(column), int(mNumberOfMixes));
    return false;
}

void cMixMixer::StoreGain(UBYTE row, UBYTE column, SWORD gain)
{
    UBYTE targets[4][2];
    const int n = Targets(row, column, targets);
    for (int k = 0; k < n; ++k) {
        sGainXFade& record = mGains[targets[k][0]][targets[k][1]];
        // The target is set along with the current gain. This ends a fade on the crosspoint;
        // otherwise the next ramp pass would pull the level back towards the old target.
        record.mCurrentGain = gain;
        record.mTargetGain = gain;
        Recalculate(targets[k][0], targets[k][1]);
    }
}

void cMixMixer::StoreMute(UBYTE row, UBYTE column, bool mute)
{
    UBYTE targets[4][2];
    const int n = Targets(row, column, targets);
    for (int k = 0; k < n; ++k) {
        mMutes[targets[k][0]][targets[k][1]] = mute ? 1 : 0;
        Recalculate(targets[k][0], targets[k][1]);
    }
}

void cMixMixer::EntrypointMessage(cVNNetMessage& message)
{
    const UWORD method = message.GetMethod();
    switch (method) {
    case M_ALL_SET_CURRENT_STORE:
        SetStatus(message, true);
        return;
    case M_ALL_GET_CURRENT_STORE:
        GetStatus(message);
        return;
    // This form respects the recall safes, while M_ALL_SET_CURRENT_STORE sets everything.
    case M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED:
        SetStatus(message, false);
        return;
    default:
        break;
    }
    // Raw gains lie below this range and combining above it. Other objects can read them through
    // UpdateNewObject, but messages do not set them here.
    if (method < kSendGain || method >= kCombining) {
        cNetObject::EntrypointMessage(message);
        return;
    }
    UBYTE row = 0, column = 0;
    if (!Addresses(method, row, column))
        return;
    // The mute and on blocks come last and carry one byte; levels and fade times carry two. The
    // length is checked before either is read.
    const bool isFlag = method >= kMute;
    if (!ControlPayloadHasLength(message, isFlag ? 1 : 2, kName))
        return;
    // Right channels of stereo pairs are set through their left channel only.
    const bool ignored = (row % 2 == 1 && PairStereo(row)) || (column % 2 == 1 && PairStereo(column));
    const UWORD word = isFlag ? 0 : message.GetDataBufferUWORD(0);
    const bool flag = isFlag && message.GetDataBufferUBYTE(0) != 0;
    if (!ignored) {
        if (InMixMixRange(method, kSendGain, 0x1000)) {
            StoreGain(row, column, UWORDToGain(word));
        } else if (InMixMixRange(method, kXFadeTime, 0x1000)) {
            // A fade time has no effect on the present gain, so nothing is recalculated.
            UBYTE targets[4][2];
            const int n = Targets(row, column, targets);
            for (int k = 0; k < n; ++k)
                mGains[targets[k][0]][targets[k][1]].mXFadeTime = word;
        } else if (InMixMixRange(method, kMute, 0x1000)) {
            StoreMute(row, column, flag);
        } else {
            UBYTE targets[4][2];
            const int n = Targets(row, column, targets);
            for (int k = 0; k < n; ++k) {
                mOns[targets[k][0]][targets[k][1]] = flag ? 1 : 0;
                Recalculate(targets[k][0], targets[k][1]);
            }
        }
    }
    // Listeners get the message even when a right channel was addressed and nothing was stored.
    InformOtherObjects(message);
    if (ignored || !mMIDIManager)
        return;
    // Of the four parameters only level and mute go on to MIDI.
    if (InMixMixRange(method, kSendGain, 0x1000))
        mMIDIManager->SendMixSendGain(row, column, word);
    else if (InMixMixRange(method, kMute, 0x1000))
        mMIDIManager->SendMixSendMute(row, column, flag);
}

void cMixMixer::ActionTick()
{
    if (!mRamping)
        return;
    // Ticks come on request, so each one that is only counted must ask for the next. The ramp
    // itself moves once in kTicksPerPass ticks.
    if (--mTickDivider != 0) {
        RequestTick();
        return;
    }
    mTickDivider = kTicksPerPass;
    bool moved = false;
    for (UBYTE r = 0; r < mNumberOfMixes; ++r)
        for (UBYTE c = 0; c < mNumberOfMixes; ++c) {
            sGainXFade& record = mGains[r][c];
            if (record.IsAtTarget())
                continue;
            // Step first, then recalculate and report, as both use the new current gain.
            record.RampGain();
            Recalculate(r, c);
            InformGain(UWORD(kSendGain + MixMixX(r, c)), record.mCurrentGain);
            moved = true;
        }
    // Ticks stop after a pass that finds every crosspoint at its target, so one idle pass follows
    // the last step.
    mRamping = moved;
    if (mRamping)
        RequestTick();
}

// ---- Informs and sync-up ----


void cMixMixer::InformCombining(UBYTE zone)
{
    const UWORD method = UWORD(kCombining + zone);
    tInformList* list = InformList(method);
    // Without listeners the message is not built at all.
    if (!list || list->empty())
        return;
    WriteValue(mOutgoingMessage, method);
    mOutgoingMessage.SetConnectionId(cVNNetMessage::kNoConnection);
    mOutgoingMessage.SetDestination(cVNNetMessage::kNoHandle);
    mOutgoingMessage.SetSource(mHandle);
    mOutgoingMessage.SetMethod(method);
    InformOtherObjects(mOutgoingMessage);
}

bool cMixMixer::WriteValue(cVNNetMessage& message, UWORD method) const
{
    message.SetLength(0);
    // Combining is handled before the matrix checks: it has one entry for each zone, not a row and
    // a column.
    if (InMixMixRange(method, kCombining, kMaxChannels)) {
        const int zone = method - kCombining;
        message.AppendDataBufferUBYTE(mCombined[zone] ? 1 : 0);
        message.AppendDataBufferUBYTE(mCombinedWith[zone]);
        return true;
    }
    if (method < kRawGain || method >= kCombining)
        return false;
    const int row = (method >> 6) & 63, column = method & 63;
    if (row >= mNumberOfMixes || column >= mNumberOfMixes)
        return false;
    // Each kind of parameter fills 0x1000 numbers. An offset of 0x2085 from kRawGain gives case 2,
    // the fade time, at row 2, column 5.
    switch ((method - kRawGain) / 0x1000) {
    case 0: message.AppendDataBufferUWORD(GainToUWORD(mRawGain[row][column])); break;
    // During a fade a new listener gets the level of the moment, and the messages from ActionTick
    // bring it along from there.
    case 1: message.AppendDataBufferUWORD(GainToUWORD(mGains[row][column].mCurrentGain)); break;
    case 2: message.AppendDataBufferUWORD(mGains[row][column].mXFadeTime); break;
    case 3: message.AppendDataBufferUBYTE(mMutes[row][column] ? 1 : 0); break;
    default: message.AppendDataBufferUBYTE(mOns[row][column] ? 1 : 0); break;
    }
    return true;
}

void cMixMixer::UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod, UWORD sourceMethod)
{
    if (sourceMethod < kRawGain || sourceMethod >= kCombining + kMaxChannels) {
        cNetObject::UpdateNewObject(connectionId, handle, destinationMethod, sourceMethod);
        return;
    }
    // For a crosspoint beyond the matrix WriteValue returns false, and no reply goes out.
    if (!WriteValue(mReplyMessage, sourceMethod)) {
        DEBUG_ERR_TRACE("Mix Mixer parameter 0x%04X is beyond this unit's %d mixes", unsigned(sourceMethod),
                        int(mNumberOfMixes));
        return;
    }
    SendNewObjectReply(connectionId, handle, destinationMethod);
}

// ---- Status ----

void cMixMixer::WriteStatus(cVNNetMessage& status) const
{
    // The length has to match what is written below: two bytes, then six for each crosspoint,
    // which makes 2 + 8 * 8 * 6 = 386 for 8 mixes.
    status.SetLength(UWORD(StatusLength(mNumberOfMixes)));
    UBYTE* out = status.GetDataBuffer();
    *out++ = kStatusVersion;
    *out++ = mNumberOfMixes;
    for (int r = 0; r < mNumberOfMixes; ++r)
        for (int c = 0; c < mNumberOfMixes; ++c) {
            const sGainXFade& record = mGains[r][c];
            // Through the unsigned type a negative gain is split into its plain bits, high byte
            // first: -1000 is stored as 0xFC and 0x18, and SetStatus joins them again.
            const UWORD gain = UWORD(record.mCurrentGain);
            *out++ = UBYTE(gain >> 8);
            *out++ = UBYTE(gain);
            *out++ = UBYTE(record.mXFadeTime >> 8);
            *out++ = UBYTE(record.mXFadeTime);
            *out++ = mMutes[r][c] ? 1 : 0;
            *out++ = mOns[r][c] ? 1 : 0;
        }
}

void cMixMixer::GetStatus(const cVNNetMessage& request)
{
    WriteStatus(mReplyMessage);
    AddressReplyTo(request, M_REPLY_OK);
    SyscallSendMessage(mReplyMessage);
}

bool cMixMixer::SetStatus(const cVNNetMessage& status, bool applyAll)
{
    // The filters are required even when applyAll would override them, because the loop takes a
    // reference to each row's entry.
    if (!mRecallFilters) {
        DEBUG_ERR_TRACE("No filters set!");
        return false;
    }
    const int length = status.GetLength();
    // An empty message counts as version 0 and is refused below.
    const UBYTE version = length > 0 ? status.GetDataBufferUBYTE(0) : 0;
    int count = kMaxChannels, offset = 1;
    // Version 2 names its own matrix size. Version 1 has no size byte and always holds the full
    // kMaxChannels square.
    if (version == 2) {
        count = status.GetDataBufferUBYTE(1);
        offset = 2;
    } else if (version != 1) {
        DEBUG_ERR_TRACE("Mismatch version numbers");
        return false;
    }
    const int expected = offset + count * count * kStatusRecord;
    if (length < expected) {
        DEBUG_ERR_TRACE("Mix Mixer status too short (Expected %d, got %d)", expected, length);
        return false;
    }
    const UBYTE* const data = status.GetDataBuffer() + offset;
    // Only the part that both matrices share is read: a status of 16 mixes sets 8 x 8 crosspoints
    // on a unit with 8.
    const int common = std::min<int>(count, mNumberOfMixes);
    const int zones = mConfiguration.GetNumberOfZones();
    // A stereo pair is taken in one step from its left record; the right one in the status is
    // skipped, and Targets supplies the partners.
    for (int r = 0; r < common; r += (r % 2 == 0 && PairStereo(r)) ? 2 : 1) {
        const sMixSceneSafeRecallFilter& safes = mRecallFilters->mMixFilters[r];
        for (int c = 0; c < common; c += (c % 2 == 0 && PairStereo(c)) ? 2 : 1) {
            // The row step is the sender's size, not this unit's: in a status of 16 mixes
            // crosspoint (1,0) is record 16.
            const UBYTE* at = data + (r * count + c) * kStatusRecord;
            const SWORD gain = SWORD(UWORD(at[0] << 8 | at[1]));
            const UWORD time = UWORD(at[2] << 8 | at[3]);
            const bool mute = at[4] != 0, on = at[5] != 0;
            // Crosspoints outside the zones have no adjustable send, so the status does not change
            // their own values.
            const bool settable = r < zones && c < zones;
            const UWORD x = MixMixX(r, c);
            UBYTE targets[4][2];
            const int n = Targets(UBYTE(r), UBYTE(c), targets);
            sGainXFade& record = mGains[r][c];
            // Fade times are not covered by the safes. They are stored before the gain, so a fade
            // started below finds the new time in its record.
            if (settable && time != record.mXFadeTime) {
                record.mXFadeTime = time;
                Inform(UWORD(kXFadeTime + x), time, false);
            }
            for (int k = 1; k < n; ++k)
                mGains[targets[k][0]][targets[k][1]].mXFadeTime = record.mXFadeTime;

            // Compared with the target and not the current gain, so a fade already heading for
            // this level is left to run.
            if (settable && gain != record.mTargetGain && (applyAll || !safes.mZoneXPtLevel[c])) {
                // When a fade starts, ActionTick reports the level as it moves; otherwise it is
                // reported here at once.
                if (record.SetGain(gain, !applyAll))
                    mRamping = true;
                else
                    InformGain(UWORD(kSendGain + x), record.mCurrentGain);
            }
            for (int k = 1; k < n; ++k) {
                // The partner follows the left target even where a safe kept the left level
                // unchanged, which holds the pair together.
                sGainXFade& partner = mGains[targets[k][0]][targets[k][1]];
                // A partner that fades on its own still needs the ramp.
                if (partner.mTargetGain != record.mTargetGain && partner.SetGain(record.mTargetGain, !applyAll))
                    mRamping = true;
            }
            // The stored byte is turned into a bool before comparing, and listeners hear only of a
            // change that was really made.
            if (settable && (mMutes[r][c] != 0) != mute && (applyAll || !safes.mZoneXPtMute[c])) {
                mMutes[r][c] = mute ? 1 : 0;
                Inform(UWORD(kMute + x), mute, true);
            }
            if (settable && (mOns[r][c] != 0) != on && (applyAll || !safes.mZoneXPtOn[c])) {
                mOns[r][c] = on ? 1 : 0;
                Inform(UWORD(kOn + x), on, true);
            }
            // This loop starts at 0 because the left crosspoint needs its recalculation too.
            // Waiting until level, mute and on are all settled means the engine never gets a
            // mixture of old and new settings.
            for (int k = 0; k < n; ++k) {
                mMutes[targets[k][0]][targets[k][1]] = mMutes[r][c];
                mOns[targets[k][0]][targets[k][1]] = mOns[r][c];
                Recalculate(targets[k][0], targets[k][1]);
            }
        }
    }
    if (mRamping)
        RequestTick();
    SyncMIDIStashes();
    return true;
}

// ---- MIDI ----

void cMixMixer::SetUnitMIDIManager(cUnitMIDIManagerInterface* manager)
{
    mMIDIManager = manager;
    // A new manager gets the present gains at once; with a null one the call returns without doing
    // anything.
    SyncMIDIStashes();
}

void cMixMixer::SyncMIDIStashes()
{
    if (!mMIDIManager)
        return;
    for (UBYTE r = 0; r < mNumberOfMixes; ++r)
        for (UBYTE c = 0; c < mNumberOfMixes; ++c)
            mMIDIManager->SyncMixSendGain(r, c, GainToUWORD(mRawGain[r][c]));
}

void cMixMixer::MIDISetZoneSendGain(UBYTE row, UBYTE column, UWORD gain)
{
    if (row >= mNumberOfMixes || column >= mNumberOfMixes)
        return;
    // A right channel of a stereo pair is turned into its left one here, whereas EntrypointMessage
    // ignores it: row 5 becomes row 4.
    if (row % 2 == 1 && PairStereo(row))
        --row;
    if (column % 2 == 1 && PairStereo(column))
        --column;
    StoreGain(row, column, UWORDToGain(gain));
    // No incoming message exists to pass on, so the listeners are told here. The change is not
    // sent back to the MIDI manager.
    Inform(UWORD(kSendGain + MixMixX(row, column)), gain, false);
}

void cMixMixer::MIDIGetZoneSendGain(UBYTE row, UBYTE column)
{
    // Gives the level a fade will end at, not the one it is passing through.
    if (mMIDIManager && row < mNumberOfMixes && column < mNumberOfMixes)
        mMIDIManager->SendMixSendGain(row, column, GainToUWORD(mGains[row][column].mTargetGain));
}

void cMixMixer::MIDISetZoneSendMute(UBYTE row, UBYTE column, bool mute)
{
    if (row >= mNumberOfMixes || column >= mNumberOfMixes)
        return;
    if (row % 2 == 1 && PairStereo(row))
        --row;
    if (column % 2 == 1 && PairStereo(column))
        --column;
    // Stored for both sides of a pair, then reported once, for the left crosspoint.
    StoreMute(row, column, mute);
    Inform(UWORD(kMute + MixMixX(row, column)), mute, true);
}

void cMixMixer::MIDIGetZoneSendMute(UBYTE row, UBYTE column)
{
    // The right channel needs no redirection here, as StoreMute keeps both sides equal.
    if (mMIDIManager && row < mNumberOfMixes && column < mNumberOfMixes)
        mMIDIManager->SendMixSendMute(row, column, mMutes[row][column] != 0);
}
