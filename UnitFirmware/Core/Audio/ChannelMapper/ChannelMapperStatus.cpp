// The rules that keep a stereo pair's patches consistent, the status block through which scenes
// store and recall the patch bay, and the map a fresh unit starts with.

#include "UnitFirmware/Core/Audio/ChannelMapper/ChannelMapper.h"

#include "Common/MixerConfiguration/MixerConfigurationBase.h"
#include "UnitFirmware/Core/Audio/ChannelMapper/ChannelMapperInsertAssignment.h"
#include "VNNet/Core/DebugTrace.h"
#include "VNNet/Core/SyscallSend.h"
#include "VNNet/Core/VNNetMessage.h"

namespace {
// Bytes one source takes in the status block. The block sizes below must follow the order and
// lengths in WriteStatus, since SetStatus finds its place by adding them up.
constexpr int kWire = sAudioSource::kWireSize;
constexpr int kLocalOutputBytes = cChannelMapperBase::kNumberOfLocalOutputs * kWire;
constexpr int kRecorderBytes = cChannelMapperBase::kNumberOfRecorderInputs * kWire;
constexpr int kPortOutputBytes = cChannelMapperBase::kNumberOfPortOutputs * kWire;
constexpr int kExpanderBytes = cChannelMapperBase::kNumberOfExpanderModuleInputs * kWire;
// A version-1 block stands for the 64-channel unit.
constexpr int kVersion1Channels = 64;
} // namespace

// ---- Stereo rules -------------------------------------------------------------------------------

bool cChannelMapper::CheckStereoCompatiblity(ePatchTable table, UBYTE pair) const
{
    // Tests entries 2 * pair and 2 * pair + 1 of one table. For pair 3, entries 6 and 7 may hold
    // sources 4 and 5 of one type, but not 5 and 6 (odd on the left), 5 and 4 (swapped) or 4 and 4
    // (the same source twice).
    const std::vector<sAudioSource>& sources = mPatchTables[table];
    const size_t left = size_t(pair) * 2;
    if (left + 1 >= sources.size())
        return true; // no such pair: nothing to break
    const sAudioSource& l = sources[left];
    const sAudioSource& r = sources[left + 1];
    // The types must match first; from here on the left side's type stands for both.
    if (l.mSourceType != r.mSourceType)
        return false;
    if (l.IsNoSource())
        return true;
    // One signal generator may feed both sides.
    if (l.mSourceType == AUDIO_SOURCE_SIGNAL_GENERATOR && l.mSourceNumber == r.mSourceNumber)
        return true;
    // Also the rule for two different signal generators, which must then form an even and odd
    // neighbour pair.
    return l.mSourceNumber % 2 == 0 && r.mSourceNumber == l.mSourceNumber + 1;
}

// Clears both sides of whichever of the pair's input and insert tables break the stereo rule,
// since keeping one side would leave half a pair. It only stores the sources and sets flags in
// changed; the caller must then make the router entries and inform the parameters. It does not ask
// whether the pair is stereo.
void cChannelMapper::CheckInputPair(UBYTE pair, bool changed[NUMBER_OF_PATCH_TABLES])
{
    const UWORD left = UWORD(pair * 2);
    if (!CheckStereoCompatiblity(PATCH_TABLE_INPUT_CHANNELS, pair)) {
        StoreSource(PATCH_TABLE_INPUT_CHANNELS, left, kNoAudioSource);
        StoreSource(PATCH_TABLE_INPUT_CHANNELS, UWORD(left + 1), kNoAudioSource);
        changed[PATCH_TABLE_INPUT_CHANNELS] = true;
    }
    struct sInsert
    {
        ePatchTable table;
        eAudioSourceType send;
        bool insertB;
    };
    const sInsert inserts[2] = {{PATCH_TABLE_INSERT_RETURN_A, AUDIO_SOURCE_INPUT_INSERT_A_SEND, false},
                                {PATCH_TABLE_INSERT_RETURN_B, AUDIO_SOURCE_INPUT_INSERT_B_SEND, true}};
    for (const sInsert& insert : inserts) {
        if (CheckStereoCompatiblity(insert.table, pair))
            continue;
        StoreSource(insert.table, left, kNoAudioSource);
        StoreSource(insert.table, UWORD(left + 1), kNoAudioSource);
        changed[insert.table] = true;
        // There may be no listener yet; the tables are still corrected.
        if (mInserts) {
            mInserts->AssignInputInsert(UBYTE(left), insert.insertB, false);
            mInserts->AssignInputInsert(UBYTE(left + 1), insert.insertB, false);
        }
        // The pair's sends no longer come back: nothing else may listen to them either.
        std::vector<sAudioSource>& expander = mPatchTables[PATCH_TABLE_EXPANDER_MODULE_INPUTS];
        // For pair 3 this drops expander inputs fed by send 6 or 7 of the insert that was cleared;
        // sends of the other insert stay patched.
        for (UWORD index = 0; index < expander.size(); ++index) {
            const sAudioSource& source = expander[index];
            const bool fromPair = source.mSourceNumber == left || source.mSourceNumber == left + 1;
            if (source.mSourceType == insert.send && fromPair) {
                StoreSource(PATCH_TABLE_EXPANDER_MODULE_INPUTS, index, kNoAudioSource);
                changed[PATCH_TABLE_EXPANDER_MODULE_INPUTS] = true;
            }
        }
    }
}

// Returns true when it had to clear the pair, the reverse of CheckStereoCompatiblity. As with the
// inputs, making the router entries and informing the parameter is left to the caller.
bool cChannelMapper::CheckZonePair(UBYTE pair)
{
    if (CheckStereoCompatiblity(PATCH_TABLE_ZONE_INSERT_RETURNS, pair))
        return false;
    const UWORD left = UWORD(pair * 2);
    StoreSource(PATCH_TABLE_ZONE_INSERT_RETURNS, left, kNoAudioSource);
    StoreSource(PATCH_TABLE_ZONE_INSERT_RETURNS, UWORD(left + 1), kNoAudioSource);
    if (mInserts)
        for (UWORD mix : {left, UWORD(left + 1)})
            if (mix < mMixerConfiguration.GetNumberOfZones())
                mInserts->AssignMixChannelInsert(UBYTE(mix), false);
    return true;
}

// Checks the stereo pairs alone. Changes are gathered over all pairs first, so a table hit by
// several of them is rebuilt and reported once.
void cChannelMapper::ValidateInputChannelSourcesForStereoRules()
{
    if (mNumberOfInputs < 2)
        return;
    bool changed[NUMBER_OF_PATCH_TABLES] = {};
    for (UBYTE pair = 0; pair < mNumberOfInputs / 2; ++pair)
        if (mMixerConfiguration.IsInputStereoPair(pair))
            CheckInputPair(pair, changed);
    // Every changed table gets its router entries before any parameter is informed.
    for (int table = 0; table < NUMBER_OF_PATCH_TABLES; ++table)
        if (changed[table])
            MakeTableEntries(ePatchTable(table));
    InformChangedTables(changed);
}

void cChannelMapper::ValidateZoneChannelSourcesForStereoRules()
{
    if (mNumberOfZones < 2)
        return;
    bool changed = false;
    // CheckZonePair stands on the left of the || so that it still runs for the remaining pairs
    // once one has changed.
    for (UBYTE pair = 0; pair < mNumberOfZones / 2; ++pair)
        if (mMixerConfiguration.IsZoneStereoPair(pair))
            changed = CheckZonePair(pair) || changed;
    if (!changed)
        return;
    MakeTableEntries(PATCH_TABLE_ZONE_INSERT_RETURNS);
    InformPatchTable(PATCH_TABLE_ZONE_INSERT_RETURNS);
}

// Takes the pair as stereo without asking the mixer configuration, and ignores a pair this unit
// does not have.
void cChannelMapper::InputsStereoed(UBYTE pair)
{
    if (pair >= mNumberOfInputs / 2)
        return;
    bool changed[NUMBER_OF_PATCH_TABLES] = {};
    CheckInputPair(pair, changed);
    for (int table = 0; table < NUMBER_OF_PATCH_TABLES; ++table)
        if (changed[table])
            MakeTableEntries(ePatchTable(table));
    InformChangedTables(changed);
}

void cChannelMapper::ZonesStereoed(UBYTE pair)
{
    // The range test comes first, so CheckZonePair never sees a pair beyond the unit's zones.
    if (pair >= mNumberOfZones / 2 || !CheckZonePair(pair))
        return;
    MakeTableEntries(PATCH_TABLE_ZONE_INSERT_RETURNS);
    InformPatchTable(PATCH_TABLE_ZONE_INSERT_RETURNS);
}

// ---- Status block -------------------------------------------------------------------------------

void cChannelMapper::WriteStatus(cVNNetMessage& message) const
{
    // Three input tables and one zone table at three bytes a source, plus 1588 for the header and
    // the fixed-size tables, Tether included. With 64 inputs and 64 zones that is 576 + 192 + 1588
    // = 2356 bytes.
    const int length = 9 * mNumberOfInputs + 3 * mNumberOfZones + 1588;
    message.SetLength(0);
    message.SetMinCapacity(UWORD(length));
    message.AppendDataBufferUBYTE(CHANNEL_MAPPER_STATUS_VERSION2);
    message.AppendDataBufferUBYTE(mNumberOfInputs);
    message.AppendDataBufferUBYTE(mNumberOfZones);
    message.AppendDataBufferUBYTE(mTetherPort ? 1 : 0);
    for (ePatchTable table :
         {PATCH_TABLE_INPUT_CHANNELS, PATCH_TABLE_INSERT_RETURN_A, PATCH_TABLE_INSERT_RETURN_B,
          PATCH_TABLE_ZONE_INSERT_RETURNS, PATCH_TABLE_LOCAL_OUTPUTS, PATCH_TABLE_RECORDER_INPUTS,
          PATCH_TABLE_IO_PORT_OUTPUTS, PATCH_TABLE_TETHER_OUTPUTS, PATCH_TABLE_EXPANDER_MODULE_INPUTS}) {
        // Left out rather than written empty, so the expander inputs move up into its place. The
        // fourth header byte tells SetStatus which layout it has.
        if (table == PATCH_TABLE_TETHER_OUTPUTS && !mTetherPort)
            continue;
        for (const sAudioSource& source : mPatchTables[table])
            AppendAudioSource(message, source);
    }
    // The block keeps its length without the Tether block; what fills the gap goes to peers and
    // into scene files, so it is zeroed rather than left as whatever the buffer held.
    while (message.GetLength() < length)
        message.AppendDataBufferUBYTE(0);
}

void cChannelMapper::GetStatus(const cVNNetMessage& request)
{
    WriteStatus(mReplyMessage);
    AddressReplyTo(request, M_REPLY_OK);
    SyscallSendMessage(mReplyMessage);
}

// Reads the block in the order WriteStatus writes it. A false return means nothing was applied;
// true means the block was accepted, even if the recall filter skipped parts of it. With force the
// filter is ignored.
bool cChannelMapper::SetStatus(const cVNNetMessage& message, bool force)
{
    const int length = message.GetLength();
    if (length < 1) {
        DEBUG_ERR_TRACE("Empty status block for \"%s\"; ignored", NameText());
        return false;
    }
    const UBYTE version = message.GetDataBufferUBYTE(0);
    if (version != CHANNEL_MAPPER_STATUS_VERSION1 && version != CHANNEL_MAPPER_STATUS_VERSION2) {
        DEBUG_ERR_TRACE("Mismatch version numbers");
        return false;
    }
    int inputs = kVersion1Channels;
    int zones = kVersion1Channels;
    bool tetherBlock = true;
    // Version 1 has only the version byte ahead of its tables; version 2 has four header bytes.
    int position = 1;
    if (version == CHANNEL_MAPPER_STATUS_VERSION2) {
        position = 4;
        // A version-2 block too short for its header keeps the counts of 64, so the length check
        // below refuses it.
        if (length >= position) {
            inputs = message.GetDataBufferUBYTE(1);
            zones = message.GetDataBufferUBYTE(2);
            tetherBlock = message.GetDataBufferUBYTE(3) != 0;
        }
    }
    // The blocks are read by index: a block shorter than its header says is refused whole,
    // before anything is applied.
    const int needed = position + 9 * inputs + 3 * zones + kLocalOutputBytes + kRecorderBytes + kPortOutputBytes +
                       (tetherBlock ? kPortOutputBytes : 0) + kExpanderBytes;
    if (length < needed) {
        DEBUG_ERR_TRACE("Status block of %d bytes for \"%s\" is shorter than the %d bytes its header needs; ignored",
                        length, NameText(), needed);
        return false;
    }

    // A set filter member protects that part of the patch bay from the recall.
    const bool applyInputs = force || !mRecallFilter.mInputPatchbay;
    const bool applyInserts = force || !mRecallFilter.mInsertPatchbay;
    const bool applyOutputs = force || !mRecallFilter.mOutputPatchbay;
    // One block: applied (informing its parameter when it changed) or skipped.
    auto block = [&](ePatchTable table, int count, bool apply) {
        if (apply && ApplyPatchTable(table, message, position, count, nullptr))
            InformPatchTable(table);
        // Moves on even when the block is skipped, or every later table would be read from the
        // wrong place.
        position += count * kWire;
    };

    // The counts come from the block's header, not from this unit, so a block from another unit
    // size is still read at the right offsets.
    block(PATCH_TABLE_INPUT_CHANNELS, inputs, applyInputs);
    block(PATCH_TABLE_INSERT_RETURN_A, inputs, applyInserts);
    block(PATCH_TABLE_INSERT_RETURN_B, inputs, applyInserts);
    // Waits for all three input tables, because a pair is checked across the input patch and both
    // insert returns.
    ValidateInputChannelSourcesForStereoRules();
    block(PATCH_TABLE_ZONE_INSERT_RETURNS, zones, applyInserts);
    ValidateZoneChannelSourcesForStereoRules();
    block(PATCH_TABLE_LOCAL_OUTPUTS, kNumberOfLocalOutputs, applyOutputs);
    block(PATCH_TABLE_RECORDER_INPUTS, kNumberOfRecorderInputs, applyOutputs);
    block(PATCH_TABLE_IO_PORT_OUTPUTS, kNumberOfPortOutputs, applyOutputs);
    // A unit without the port still steps over a Tether block that is present, so the expander
    // inputs behind it are found.
    if (tetherBlock)
        block(PATCH_TABLE_TETHER_OUTPUTS, kNumberOfPortOutputs, applyOutputs && mTetherPort);
    // Expander inputs follow the insert filter, not the output one. As the last block, it can be
    // left out without moving the position.
    if (applyInserts)
        block(PATCH_TABLE_EXPANDER_MODULE_INPUTS, kNumberOfExpanderModuleInputs, true);
    return true;
}

// ---- Default map --------------------------------------------------------------------------------

void cChannelMapper::LoadDefaultMap()
{
    // Only stores sources: unlike the stereo checks, it neither makes router entries nor informs
    // any parameter.
    const UWORD localInputs = mSixteenChannels ? kNumberOfTavishUnitInputs : kNumberOfUnitInputs;
    // Empties every table first, so those not filled below, such as the insert returns and
    // recorder inputs, start without a source.
    for (int table = 0; table < NUMBER_OF_PATCH_TABLES; ++table)
        for (UWORD index = 0; index < mPatchTables[table].size(); ++index)
            StoreSource(ePatchTable(table), index, kNoAudioSource);
    // Channels beyond the local inputs start again from the first: with 16 local inputs, channel
    // 17 takes local input 1.
    for (UWORD input = 0; input < mNumberOfInputs; ++input)
        StoreSource(PATCH_TABLE_INPUT_CHANNELS, input,
                    sAudioSource{AUDIO_SOURCE_LOCAL_INPUT, UWORD(input % localInputs)});
    for (UWORD output = 0; output < kNumberOfLocalOutputs; ++output)
        StoreSource(PATCH_TABLE_LOCAL_OUTPUTS, output, sAudioSource{AUDIO_SOURCE_ZONE_OUTPUT, output});
}
