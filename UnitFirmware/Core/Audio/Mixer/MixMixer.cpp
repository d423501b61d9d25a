/*
 * Turns stored send gains, mutes, on switches, stereo pairing, zone combining and ducker depth
 * into one gain per crosspoint and hands it to the FPGA mixer. Messages, MIDI calls and recalls
 * write the cells, mirror the write to stereo partners through Targets, then call Recalculate,
 * which passes the result of CalculateGain to SetRawGain. SetRawGain compares with mRawGain, so an
 * unchanged result costs no coefficient write and no inform. A recall may leave fades running;
 * ActionTick steps them and asks for further ticks until none is left.
 */
#include "UnitFirmware/Core/Audio/Mixer/MixMixer.h"

#include "AES-Standards/Convert.h"
#include "Common/MixerConfiguration/MixerConfigurationBase.h"
#include "Common/Qt/NonVolatileStorageManager.h"
#include "Common/Scenes/UnitSceneSafesOrRecallFilter.h"
#include "UnitFirmware/Core/Audio/CoeffLookup.h"
#include "UnitFirmware/Core/Hardware/FPGAMixer.h"
#include "UnitFirmware/Core/Audio/Mixer/MixerInterfaces.h"
#include "VNNet/Controls/AudioDriver.h"
#include "VNNet/Core/DebugTrace.h"
#include "VNNet/Core/SyscallSend.h"

#include <algorithm>

namespace {

constexpr SWORD kMixMixOff = cMixMixer::kOff;
constexpr int kMixMixMax = cMixMixer::kMaxChannels;

// The end of the block is computed in int, so it cannot wrap at 16 bits; the end itself is outside
// the block.
bool InMixMixRange(UWORD method, UWORD base, UWORD count)
{
    return method >= base && method < base + count;
}

// Offset of a crosspoint inside a parameter block: row 2, column 3 gives 2 * 64 + 3 = 131. The
// largest, 63 and 63, gives 4095, so the offset never leaves the 0x1000 methods of its block.
UWORD MixMixX(int row, int column)
{
    return UWORD(row * kMixMixMax + column);
}

} // namespace

// ---- The driver ----

cMixMixerDriver::cMixMixerDriver(cNonVolatileStorageManager& storage, cFPGAMixer* engine,
                                 cMixerConfigurationBase& configuration, UBYTE mixes, cMixerDuckerInterface* ducker)
    : mEngine(engine)
{
    // The block's constructor already sends coefficients through this driver, so mEngine has to be
    // set in the initialiser list, before the block is made.
    MakeBlock(this, storage, configuration, mixes, ducker);
}

cMixMixerDriver::~cMixMixerDriver() = default;

ULONG cMixMixerDriver::Coefficient(int gain)
{
    // Gains are in 1/256 dB, so the floor of -26603 is about -103.9 dB. Anything lower becomes a
    // zero coefficient without a table lookup.
    if (gain < cMixMixer::kCoefficientFloor)
        return 0;
    // The shift leaves 23 of the 27 fraction bits: a unity coefficient of 1 << 27 is handed on as
    // 1 << 23.
    return ULONG(COEFF_LOOKUP.GetCoeffS4d27(gain)) >> 4;
}

void cMixMixerDriver::SetMatrixGain(UBYTE row, UBYTE column, SWORD gain)
{
    // Without an engine the coefficient is dropped here, while the mixer's raw gain table and
    // informs carry on.
    if (mEngine)
        mEngine->SetMixMixCoefficient(row, column, Coefficient(gain), MIX_MIX_SEND_SOURCE_MIX_MIXER);
}

void cMixMixerDriver::ZoneStereoChanged(UBYTE pair)
{
    // The four forwarders check the block first, so a call made while there is no Mix Mixer does
    // nothing.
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
    mCells.Allocate(storage, mNumberOfMixes, mNumberOfMixes, kStartSentinel, kEndSentinel, kName);
    // Must come before CalculateAllGains below, which finds the crossover columns through these
    // bases.
    CalculateZoneXOverChannelNumberBases();
    // The engine's coefficients are clear: only crosspoints that are not off are written.
    // Ticks only while a fade runs.
    SetTicksOnDemand();
    // mRawGain has no initialiser of its own, and SetRawGain compares against it, so it needs
    // defined values before the first calculation.
    for (auto& row : mRawGain)
        std::fill(std::begin(row), std::end(row), kMixMixOff);
    // Combining is not kept in the cells: mCombined starts out false, so a combined zone gets its
    // feed only once ZoneIsCombined has been called after a start.
    CalculateAllGains();
}

cMixMixer::~cMixMixer()
{
    Unregister();
}

// ---- Gains ----

bool cMixMixer::PairStereo(int channel) const
{
    // Both channels of a pair share one setting: channels 6 and 7 both ask for pair 3.
    return mConfiguration.IsZoneStereoPair(channel / 2);
}

// Crossover mixes follow the zone mixes, packed in zone order. With four zones of 0, 2, 0 and 3
// ways, zone 1 starts at column 4 and zone 3 at column 6; zones without ways take up no columns.
void cMixMixer::CalculateZoneXOverChannelNumberBases()
{
    const int zones = std::min<int>(mConfiguration.GetNumberOfZones(), kMaxChannels);
    int running = zones;
    // Clears the base of a zone that has lost its ways. A base of 0 does not mean column 0, which
    // is why CalculateXOverGains tests the way count first.
    std::fill(std::begin(mXOverBase), std::end(mXOverBase), UBYTE(0));
    for (int z = 0; z < zones; ++z) {
        const int ways = mConfiguration.GetXOverWays(z);
        if (ways > 0) {
            mXOverBase[z] = UBYTE(std::min(running, 255));
            running += ways;
        }
    }
}

SWORD cMixMixer::CalculateGain(UBYTE row, UBYTE column) const
{
    const int zones = mConfiguration.GetNumberOfZones();
    // Rows past the configured zones are off whatever their cells hold.
    if (row >= zones)
        return kMixMixOff;
    // Columns below the zone count follow the cells; the ones after them are crossover mixes,
    // which take no send gain, mute or ducker depth.
    if (column < zones)
        return CalculateZoneToZoneGain(row, column);
    return CalculateXOverGains(row, column);
}

SWORD cMixMixer::CalculateXOverGains(UBYTE row, UBYTE column) const
{
    const int ways = mConfiguration.GetXOverWays(row);
    // A zone with two ways and base 4 passes at 0 dB into columns 4 and 5 and is off in the other
    // crossover columns.
    return ways > 0 && column >= mXOverBase[row] && column < mXOverBase[row] + ways ? SWORD(0) : kMixMixOff;
}

SWORD cMixMixer::CalculateZoneToZoneGain(UBYTE row, UBYTE column) const
{
    const bool rowStereo = PairStereo(row);
    const bool columnStereo = PairStereo(column);
    const bool sameSide = (row % 2) == (column % 2);
    int gain = kMixMixOff;
    // Combining overrides the cell's send, mute and on switch. With a stereo source both of its
    // rows match: if the column is combined with zone 4, row 5 matches too, as 5 & ~1 is 4. Rows
    // that do not match fall through to their cells.
    if (mCombined[column] && (mCombinedWith[column] == row || (rowStereo && mCombinedWith[column] == (row & ~1)))) {
        gain = 0;
        if (rowStereo && !columnStereo)
            gain = kStereoIntoMono;
        else if (rowStereo && columnStereo && !sameSide)
            gain = kMixMixOff;
    } else if (mCells.IsOn(row, column) && !mCells.IsMuted(row, column)) {
        // The current gain, not the target, so each fade step is heard as it happens.
        const SWORD send = mCells.Gain(row, column).mCurrentGain;
        // A mono zone feeds both sides of a stereo mix at the full send, while a stereo zone stays
        // on its own side. Into a mono mix each side loses 6 dB: a send of -512 (-2 dB) becomes
        // -2048 (-8 dB), but off stays off.
        if (columnStereo)
            gain = !rowStereo || sameSide ? send : kMixMixOff;
        else if (!rowStereo)
            gain = send;
        else
            gain = send == kMixMixOff ? kMixMixOff : send + kStereoIntoMono;
    }
    // No input is involved, so 255 goes where cMixer passes its input index. The depth is added
    // even to an off gain; a sum that falls below off is brought back by the limit in the return.
    if (mDucker)
        gain += mDucker->GetDuckerDepth(255, column);
    return SWORD(std::max(int(kMixMixOff), std::min(gain, 32767)));
}

// After construction this is the only writer of mRawGain, which keeps the table equal to what the
// driver was last given. Row and column are not checked here, so callers must keep both below 64.
bool cMixMixer::SetRawGain(UBYTE row, UBYTE column, SWORD gain)
{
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

// The crosspoint itself is always the first entry, and SetStatus relies on that when it treats
// entries from 1 on as partners. Partners are added only from an even, left channel: row 2, column
// 4, both stereo, gives (2,4), (2,5), (3,4) and (3,5). The array needs room for four.
int cMixMixer::Targets(UBYTE row, UBYTE column, UBYTE (*targets)[2]) const
{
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
    // Combining the left zone of a stereo pair takes the right one along; an odd zone changes
    // alone.
    const int last = zone % 2 == 0 && PairStereo(zone) && zone + 1 < mNumberOfMixes ? zone + 1 : zone;
    for (int z = zone; z <= last; ++z) {
        mCombined[z] = combined;
        mCombinedWith[z] = with;
        // Sent on every call, changed or not, and after both table entries are set, since the
        // inform reads them back.
        InformCombining(UBYTE(z));
        CalculateZoneXpointGains(UBYTE(z));
    }
}

void cMixMixer::ZoneStereoChanged(UBYTE pair)
{
    const int left = 2 * pair, right = left + 1;
    if (right < mNumberOfMixes && mConfiguration.IsZoneStereoPair(pair)) {
        // Rows are copied before columns so that the right/right cell ends up with the left/left
        // values: for pair 1, (2,2) reaches (3,2) first and then (3,3).
        for (int i = 0; i < mNumberOfMixes; ++i)
            mCells.Copy(left, i, right, i);
        for (int i = 0; i < mNumberOfMixes; ++i)
            mCells.Copy(i, left, i, right);
    }
    // Also needed when a pair is split: the cells keep their values, but the stereo rules that
    // turn them into gains have changed.
    CalculateAllGains();
}

void cMixMixer::MixerConfigurationChanged()
{
    // The bases move with the number of zones and ways, so they are renewed before the gains that
    // look them up.
    CalculateZoneXOverChannelNumberBases();
    CalculateAllGains();
}

// ---- Messages ----

bool cMixMixer::Addresses(UWORD method, UBYTE& row, UBYTE& column) const
{
    // Undoes the parameter numbering: 0x2083 gives row 2 and column 3, the mask dropping the bits
    // that select the block. Both results are written even when the method is refused.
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
        sGainXFade& record = mCells.Gain(targets[k][0], targets[k][1]);
        // Setting current and target together ends a fade running at this crosspoint, as there is
        // no distance left to ramp.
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
        mCells.Mute(targets[k][0], targets[k][1]) = mute ? 1 : 0;
        Recalculate(targets[k][0], targets[k][1]);
    }
}

// Handles the four writable blocks, send gain to on switch. Raw gains and combining are results
// rather than settings, so their methods go to the base class with everything else.
void cMixMixer::EntrypointMessage(cVNNetMessage& message)
{
    if (TakeStoreMessage(message))
        return;
    const UWORD method = message.GetMethod();
    if (method < kSendGain || method >= kCombining) {
        cNetObject::EntrypointMessage(message);
        return;
    }
    UBYTE row = 0, column = 0;
    if (!Addresses(method, row, column))
        return;
    // Mute and on carry one byte, gain and fade time two. The length is checked before the payload
    // is read.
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
            UBYTE targets[4][2];
            const int n = Targets(row, column, targets);
            for (int k = 0; k < n; ++k)
                mCells.Gain(targets[k][0], targets[k][1]).mXFadeTime = word;
        } else if (InMixMixRange(method, kMute, 0x1000)) {
            StoreMute(row, column, flag);
        } else {
            UBYTE targets[4][2];
            const int n = Targets(row, column, targets);
            for (int k = 0; k < n; ++k) {
                mCells.On(targets[k][0], targets[k][1]) = flag ? 1 : 0;
                Recalculate(targets[k][0], targets[k][1]);
            }
        }
    }
    // Subscribers get the message even when a right channel was ignored; only the MIDI output
    // below is skipped then.
    InformOtherObjects(message);
    if (ignored || !mMIDIManager)
        return;
    if (InMixMixRange(method, kSendGain, 0x1000))
        mMIDIManager->SendMixSendGain(row, column, word);
    else if (InMixMixRange(method, kMute, 0x1000))
        mMIDIManager->SendMixSendMute(row, column, flag);
}

void cMixMixer::ActionTick()
{
    if (!mRamping)
        return;
    // Ticks come only on request, so a tick that is not yet due for a pass must ask for the next
    // one or the fade would stall.
    if (!mCells.PassDue()) {
        RequestTick();
        return;
    }
    // The callback refreshes the effective gain and then reports the send gain just reached. The
    // result of the pass decides whether the fade goes on; once it is false no tick is requested
    // until a recall starts another fade.
    mRamping = mCells.Ramp(mNumberOfMixes, mNumberOfMixes, [this](UBYTE r, UBYTE c, const sGainXFade& record) {
        Recalculate(r, c);
        InformGain(UWORD(kSendGain + MixMixX(r, c)), record.mCurrentGain);
    });
    if (mRamping)
        RequestTick();
}

// ---- Informs and sync-up ----

void cMixMixer::InformCombining(UBYTE zone)
{
    const UWORD method = UWORD(kCombining + zone);
    tInformList* list = InformList(method);
    // With nobody subscribed the shared outgoing message is left untouched.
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
    // The length is reset first, so a refused method leaves an empty message and the false result
    // tells the caller not to send it.
    message.SetLength(0);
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
    // The block number picks the field: 0 is the raw gain, 1 the send gain, 2 the fade time, 3
    // mute and 4 on. Method 0x3083 gives (0x3083 - 0x1000) / 0x1000 = 2.
    const int field = (method - kRawGain) / 0x1000;
    if (field == 0)
        message.AppendDataBufferUWORD(GainToUWORD(mRawGain[row][column]));
    else
        mCells.AppendField(message, field, row, column);
    return true;
}

void cMixMixer::UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod, UWORD sourceMethod)
{
    // The range covers five blocks of 4096 crosspoints and 64 combining entries, together the
    // 20544 parameters of the object.
    if (sourceMethod < kRawGain || sourceMethod >= kCombining + kMaxChannels) {
        cNetObject::UpdateNewObject(connectionId, handle, destinationMethod, sourceMethod);
        return;
    }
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
    // Two header bytes, then the records row by row. SetStatus finds a record by row * count +
    // column, so this order must not change alone.
    status.SetLength(UWORD(StatusLength(mNumberOfMixes)));
    UBYTE* out = status.GetDataBuffer();
    *out++ = kStatusVersion;
    *out++ = mNumberOfMixes;
    for (int r = 0; r < mNumberOfMixes; ++r)
        for (int c = 0; c < mNumberOfMixes; ++c)
            out = mCells.WriteRecord(out, r, c);
}

// Works in three stages: validate without touching anything, compare to see whether anything would
// change, then apply. With applyAll the safes are overruled and gains jump; without it safed
// values stay and gains may fade.
bool cMixMixer::SetStatus(const cVNNetMessage& status, bool applyAll)
{
    if (!mRecallFilters) {
        DEBUG_ERR_TRACE("No filters set!");
        return false;
    }
    int count = 0, offset = 0;
    if (!cCrosspointCells::ReadStatusHeader(status, kMaxChannels, count, offset))
        return false;
    const int length = status.GetLength();
    const int expected = offset + count * count * kStatusRecord;
    if (length < expected) {
        DEBUG_ERR_TRACE("Mix Mixer status too short (Expected %d, got %d)", expected, length);
        return false;
    }
    const UBYTE* const data = status.GetDataBuffer() + offset;
    // A status from a unit of another size is applied as far as both reach. Records are still
    // found with the status's own width: in one of 32 mixes, row 1, column 2 is record 34.
    const int common = std::min<int>(count, mNumberOfMixes);
    const int zones = mConfiguration.GetNumberOfZones();
    // A status that changes nothing the mixer holds (the recall of a scene stored a moment ago)
    // leaves every raw gain and MIDI stash as it is: they follow from the cells already, as
    // every setter, fade step and ducker change keeps them. The walk below compares what the
    // recall's own walk would set, partners included.
    bool changes = false;
    // Steps over the right channel of a stereo pair, which is compared below as a partner of the
    // left one.
    for (int r = 0; r < common && !changes; r += (r % 2 == 0 && PairStereo(r)) ? 2 : 1) {
        const sMixSceneSafeRecallFilter& safes = mRecallFilters->mMixFilters[r];
        for (int c = 0; c < common && !changes; c += (c % 2 == 0 && PairStereo(c)) ? 2 : 1) {
            const sCrosspointRecord in = sCrosspointRecord::Read(data + (r * count + c) * kStatusRecord);
            // Crossover columns and rows without a zone take nothing from the status.
            const bool settable = r < zones && c < zones;
            const sGainXFade& record = mCells.Gain(r, c);
            // Compares with the target, so recalling the gain a running fade is heading for is no
            // change. The fade time is compared without regard to the safes, just as it is
            // applied.
            changes = settable && (in.mXFadeTime != record.mXFadeTime ||
                                   (in.mGain != record.mTargetGain && (applyAll || !safes.mZoneXPtLevel[c])) ||
                                   (mCells.IsMuted(r, c) != bool(in.mMute) && (applyAll || !safes.mZoneXPtMute[c])) ||
                                   (mCells.IsOn(r, c) != bool(in.mOn) && (applyAll || !safes.mZoneXPtOn[c])));
            UBYTE targets[4][2];
            const int n = Targets(UBYTE(r), UBYTE(c), targets);
            // A partner that has drifted from its left channel counts as a change too, since the
            // apply walk would bring it back in line.
            for (int k = 1; k < n && !changes; ++k) {
                const int pr = targets[k][0], pc = targets[k][1];
                const sGainXFade& partner = mCells.Gain(pr, pc);
                changes = partner.mXFadeTime != record.mXFadeTime || partner.mTargetGain != record.mTargetGain ||
                          mCells.Mute(pr, pc) != mCells.Mute(r, c) || mCells.On(pr, pc) != mCells.On(r, c);
            }
        }
    }
    if (!changes) {
        // A fade already running is kept alive although nothing new was set.
        if (mRamping)
            RequestTick();
        return true;
    }
    for (int r = 0; r < common; r += (r % 2 == 0 && PairStereo(r)) ? 2 : 1) {
        const sMixSceneSafeRecallFilter& safes = mRecallFilters->mMixFilters[r];
        for (int c = 0; c < common; c += (c % 2 == 0 && PairStereo(c)) ? 2 : 1) {
            const UBYTE* at = data + (r * count + c) * kStatusRecord;
            const sCrosspointRecord in = sCrosspointRecord::Read(at);
            const SWORD gain = in.mGain;
            const UWORD time = in.mXFadeTime;
            const bool mute = in.mMute, on = in.mOn;
            const bool settable = r < zones && c < zones;
            const UWORD x = MixMixX(r, c);
            UBYTE targets[4][2];
            const int n = Targets(UBYTE(r), UBYTE(c), targets);
            sGainXFade& record = mCells.Gain(r, c);
            // Time goes in before the gain, because SetGain derives the fade step from it.
            if (settable && time != record.mXFadeTime) {
                record.mXFadeTime = time;
                Inform(UWORD(kXFadeTime + x), time, false);
            }
            if (settable && gain != record.mTargetGain && (applyAll || !safes.mZoneXPtLevel[c])) {
                // A fading gain is reported step by step from ActionTick; one that jumped has to
                // be reported here.
                if (record.SetGain(gain, !applyAll))
                    mRamping = true;
                else
                    InformGain(UWORD(kSendGain + x), record.mCurrentGain);
            }
            if (settable && mCells.IsMuted(r, c) != mute && (applyAll || !safes.mZoneXPtMute[c])) {
                mCells.Mute(r, c) = mute ? 1 : 0;
                Inform(UWORD(kMute + x), mute, true);
            }
            if (settable && mCells.IsOn(r, c) != on && (applyAll || !safes.mZoneXPtOn[c])) {
                mCells.On(r, c) = on ? 1 : 0;
                Inform(UWORD(kOn + x), on, true);
            }
            for (int k = 1; k < n; ++k)
                if (mCells.Follow(r, c, targets[k][0], targets[k][1], !applyAll))
                    mRamping = true;
            // Runs after every partner has followed. A gain that has only begun to fade still
            // yields its old level here.
            for (int k = 0; k < n; ++k)
                Recalculate(targets[k][0], targets[k][1]);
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
    // A null manager is allowed and turns MIDI off; a new one is brought up to date at once.
    mMIDIManager = manager;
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

// Lets a MIDI write to either side of a stereo pair act on the pair: row 5 of a stereo pair
// becomes row 4, from which Targets reaches both. The message handler ignores right channels
// instead. Nothing is changed when false is returned.
bool cMixMixer::ToLeftOfPairs(UBYTE& row, UBYTE& column) const
{
    if (row >= mNumberOfMixes || column >= mNumberOfMixes)
        return false;
    if (row % 2 == 1 && PairStereo(row))
        --row;
    if (column % 2 == 1 && PairStereo(column))
        --column;
    return true;
}

void cMixMixer::MIDISetZoneSendGain(UBYTE row, UBYTE column, UWORD gain)
{
    if (!ToLeftOfPairs(row, column))
        return;
    StoreGain(row, column, UWORDToGain(gain));
    // The inform names the left crosspoint, where the value was stored, not the one MIDI asked
    // for.
    Inform(UWORD(kSendGain + MixMixX(row, column)), gain, false);
}

void cMixMixer::MIDIGetZoneSendGain(UBYTE row, UBYTE column)
{
    // Answers with the target, so during a fade MIDI sees where the gain will end.
    if (mMIDIManager && row < mNumberOfMixes && column < mNumberOfMixes)
        mMIDIManager->SendMixSendGain(row, column, GainToUWORD(mCells.Gain(row, column).mTargetGain));
}

void cMixMixer::MIDISetZoneSendMute(UBYTE row, UBYTE column, bool mute)
{
    if (!ToLeftOfPairs(row, column))
        return;
    StoreMute(row, column, mute);
    Inform(UWORD(kMute + MixMixX(row, column)), mute, true);
}

void cMixMixer::MIDIGetZoneSendMute(UBYTE row, UBYTE column)
{
    if (mMIDIManager && row < mNumberOfMixes && column < mNumberOfMixes)
        mMIDIManager->SendMixSendMute(row, column, mCells.IsMuted(row, column));
}
