/*
 * Turns the unit's patch tables into entries of the router's channel map and keeps the gain
 * coefficients that those entries refer to. A patch write arrives at EntrypointMessage, passes
 * through ApplyPatchTable and SetPatchTable into memory and the cells, then through
 * ConfigurePatchBay to SetChannelMap, which marks the changed slot for the thread that reads the
 * map. Input gains, polarity flags and a new mixer configuration come in by their own calls and
 * end in the same two marked tables. The map and the coefficients have one mutex each; the patch
 * tables have none and rely on a single calling thread.
 */
#include "UnitFirmware/Core/Audio/ChannelMapper/ChannelMapper.h"

#include "Common/MixerConfiguration/MixerConfigurationBase.h"
#include "Common/Qt/NonVolatileStorageManager.h"
#include "UnitFirmware/Core/Audio/ChannelMapper/ChannelMapperInsertAssignment.h"
#include "UnitFirmware/Core/Audio/CoeffLookup.h"
#include "UnitFirmware/Core/Audio/ChannelMapper/OutputPolarity.h"
#include "VNNet/Core/DebugTrace.h"
#include "VNNet/Core/RegistryRouter.h"
#include "VNNet/Core/SyscallSend.h"
#include "VNNet/Core/SystemBuilder.h"
#include "VNNet/Core/VNNetMessage.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

using RouterStructures::sChannelMap;

namespace {
constexpr const char* kObjectName = "Channel Mapper";
constexpr const char* kPolarityName = "Output Socket Polarity";
// The same text as cZerodBInput::kName: the links in LinkMicPreToZerodB name their source by it,
// so the two must change together.
constexpr const char* kZerodBMicPreName = "Zero dB Mic-Pre";
// A source occupies 8 bytes of storage: the type as a 32-bit value in the machine's order, the
// number, and 2 bytes that carry nothing.
constexpr int kStoredSourceSize = 8;
// First coefficient of each input kind's (value, negation) pairs.
constexpr UWORD kUnitInputCoefficients = 2;
// The ranges follow one another without a gap: pair 0 and 1 is for sources without a gain, 12 unit
// inputs take 2 to 25, 128 Tether inputs 26 to 281 and 128 port inputs 282 to 537, which makes
// kNumberOfCoefficients 538.
constexpr UWORD kTetherInputCoefficients = 26;
constexpr UWORD kPortInputCoefficients = 282;

// Applied in the constructor's initialiser list, so the base class already gets the limited counts
// when it is built.
UBYTE LimitChannels(UBYTE channels)
{
    return std::min(channels, cChannelMapper::kMaxChannels);
}
} // namespace

// The row order fixes the slot numbers, since a row starts where the counts before it end: unit
// outputs 0, serial I/O 12, input processor 16, mixer 1040 and 1552, Tether 1584, I/O port 1712,
// mix processor 1840, delays 2224, monitor 2480, expander 2512. The rows end at 2768; the slots
// from there to 3729 keep the word 0. Inserting or resizing a row moves the slots after it.
const cChannelMapper::sSequenceRAMRow cChannelMapper::mSequenceRAMDefinition[kNumberOfPorts] = {
    {PORT_UNIT_OUTPUTS, 0, 12, 1},      {PORT_SERIAL_IO, 0, 4, 1},
    {PORT_INPUT_PROCESSOR, 0, 1024, 1}, {PORT_MIXER, 0, 512, 1},
    {PORT_MIXER, 512, 32, 4},           {PORT_TETHER, 0, 128, 1},
    {PORT_IO_PORT, 0, 128, 1},          {PORT_MIX_PROCESSOR, 0, 384, 1},
    {PORT_DELAY_UNIT, 0, 256, 1},       {PORT_MONITOR_PROCESSOR, 0, 32, 1},
    {PORT_EXPANDER_MODULE, 0, 256, 1},
};

// The order of the steps matters: the cells must exist before the tables can be loaded or stored,
// and the tables and the polarity object must be ready before MakeTableEntries, which reads both
// for the output tables.
cChannelMapper::cChannelMapper(cNonVolatileStorageManager& storage, cMixerConfigurationBase& configuration,
                               cChannelMapperInsertAssignment* inserts, UBYTE inputs, UBYTE zones, bool tetherPort,
                               eExpansionModuleType expansionModule, bool sixteenChannels)
    : cChannelMapperBase(kObjectName, NUMBER_OF_PATCH_TABLES, LimitChannels(inputs), LimitChannels(zones))
    , mMixerConfiguration(configuration)
    , mInserts(inserts)
    , mTetherPort(tetherPort)
    , mSixteenChannels(sixteenChannels)
    , mSequenceRAM(kChannelMapSize, 0)
    , mChannelMap(kChannelMapSize)
    , mCoefficients(kNumberOfCoefficients)
{
    // Tests the arguments, not the members, because the members are already limited here and would
    // never show the excess.
    if (inputs > kMaxChannels || zones > kMaxChannels)
        DEBUG_ERR_TRACE("Channel mapper of %d inputs and %d zones limited to %d and %d", inputs, zones, mNumberOfInputs,
                        mNumberOfZones);

    BuildSequenceRAM(mSequenceRAMDefinition, kNumberOfPorts, mSequenceRAM.data());

    {
        std::lock_guard<std::recursive_mutex> lock(mCoefficientMutex);
        // Even indices hold +1.0 and odd ones -1.0, so an inverted route picks its polarity by
        // adding 1 to the index. Pair 0 and 1 stays at unity, because the gain setters start at 2.
        for (UWORD index = 0; index < kNumberOfCoefficients; index += 2) {
            mCoefficients[index] = {1, kUnityCoefficient};
            mCoefficients[index + 1] = {1, -kUnityCoefficient};
        }
        mCoefficientTableDirty = true;
    }

    AllocateCells(storage);
    mOutputPolarity = std::make_unique<cOutputPolarity>(kPolarityName, storage, this);
    // Fallback cells are freshly zeroed memory with no stored map, so the sentinels are looked at
    // only when the cells lie in the storage.
    const bool stored = IsKeptInStorage() &&
                        storage.AreSentinelsCorrect(reinterpret_cast<UWORD*>(mStartSentinel), SENTINEL_BEGINNING,
                                                    reinterpret_cast<UWORD*>(mEndSentinel), SENTINEL_END, kObjectName);
    if (stored) {
        LoadTablesFromCells();
    } else {
        LoadDefaultMap();
        // Written after the default map is loaded: if the unit stops before this point, the next
        // start still finds wrong sentinels and loads the defaults again.
        WriteSentinels();
    }

    // Turns the loaded or default patches into channel map entries. The loop comes after the
    // polarity object is made, because IsOutputInverted dereferences it.
    for (ePatchTable table :
         {PATCH_TABLE_INPUT_CHANNELS, PATCH_TABLE_INSERT_RETURN_A, PATCH_TABLE_INSERT_RETURN_B,
          PATCH_TABLE_ZONE_INSERT_RETURNS, PATCH_TABLE_LOCAL_OUTPUTS, PATCH_TABLE_IO_PORT_OUTPUTS,
          PATCH_TABLE_TETHER_OUTPUTS, PATCH_TABLE_EXPANDER_MODULE_INPUTS, PATCH_TABLE_RECORDER_INPUTS})
        MakeTableEntries(table);
    ConfigureFixedRouting(expansionModule);
}

cChannelMapper::~cChannelMapper()
{
    Unregister();
    // The polarity object was given this one as its listener, so it goes while this object is
    // still whole.
    mOutputPolarity.reset();
}

// ---- Non-volatile cells -------------------------------------------------------------------------

void cChannelMapper::AllocateCells(cNonVolatileStorageManager& storage)
{
    // The order of the cells is the unit's stored layout: never change it.
    unsigned long sizes[NUMBER_OF_PATCH_TABLES + 2] = {sizeof(UWORD)};
    // One block per table at 8 bytes a source, so a table of 64 sources takes 512 bytes. The
    // blocks lie between the two sentinel words.
    for (int table = 0; table < NUMBER_OF_PATCH_TABLES; ++table)
        sizes[1 + table] = mPatchTables[table].size() * kStoredSourceSize;
    sizes[NUMBER_OF_PATCH_TABLES + 1] = sizeof(UWORD);

    UBYTE* cells[NUMBER_OF_PATCH_TABLES + 2] = {};
    bool allocated = true;
    for (int i = 0; i < NUMBER_OF_PATCH_TABLES + 2; ++i) {
        cells[i] = static_cast<UBYTE*>(storage.AllocateBBSRAM(sizes[i]));
        // One failed block makes the whole set count as failed. The tables and sentinels then all
        // move to ordinary memory, even the blocks that were granted, so they are never split
        // between the two places.
        allocated = allocated && cells[i] != nullptr;
    }
    if (!allocated) {
        DEBUG_ERR_TRACE("No room for \"%s\" in the non-volatile storage; kept in memory only", kObjectName);
        unsigned long total = 0;
        for (unsigned long size : sizes)
            total += size;
        // Zero-initialised and owned by this object. Its mere presence is what IsKeptInStorage
        // tests, so it must stay null when the storage holds the cells.
        mFallbackCells = std::make_unique<UBYTE[]>(total);
        UBYTE* next = mFallbackCells.get();
        for (int i = 0; i < NUMBER_OF_PATCH_TABLES + 2; ++i) {
            cells[i] = next;
            next += sizes[i];
        }
    }
    mStartSentinel = cells[0];
    for (int table = 0; table < NUMBER_OF_PATCH_TABLES; ++table)
        mTableCells[table] = cells[1 + table];
    mEndSentinel = cells[NUMBER_OF_PATCH_TABLES + 1];
}

// Takes types and numbers as they were stored, without judging them. ConfigurePatchBay does that
// later: an unknown type becomes a muted entry and a number outside its range makes no entry.
void cChannelMapper::LoadTablesFromCells()
{
    // Cells may sit at any address: copied byte-wise, never dereferenced as words.
    for (int table = 0; table < NUMBER_OF_PATCH_TABLES; ++table) {
        const UBYTE* cell = mTableCells[table];
        for (sAudioSource& source : mPatchTables[table]) {
            ULONG type = 0;
            UWORD number = 0;
            std::memcpy(&type, cell, sizeof type);
            std::memcpy(&number, cell + sizeof type, sizeof number);
            source.mSourceType = eAudioSourceType(type);
            source.mSourceNumber = number;
            cell += kStoredSourceSize;
        }
    }
}

void cChannelMapper::WriteSentinels()
{
    const UWORD start = SENTINEL_BEGINNING;
    const UWORD end = SENTINEL_END;
    std::memcpy(mStartSentinel, &start, sizeof start);
    std::memcpy(mEndSentinel, &end, sizeof end);
}

// Keeps the table in memory and its cell in step, so patches should be changed through here. The
// index is not checked and must lie inside the table. Entry 3, for example, is written 24 bytes
// into the table's cell.
void cChannelMapper::StoreSource(ePatchTable table, UWORD index, const sAudioSource& source)
{
    mPatchTables[table][index] = source;
    // Zeroed first, so that the 2 spare bytes reach the cell as 0 and not as leftover stack
    // contents.
    UBYTE stored[kStoredSourceSize] = {};
    const ULONG type = source.mSourceType;
    std::memcpy(stored, &type, sizeof type);
    std::memcpy(stored + sizeof type, &source.mSourceNumber, sizeof source.mSourceNumber);
    std::memcpy(mTableCells[table] + index * kStoredSourceSize, stored, sizeof stored);
}

// ---- Router tables ------------------------------------------------------------------------------

bool cChannelMapper::BuildSequenceRAM(const sSequenceRAMRow* rows, int numberOfRows, UWORD* words)
{
    // Clears the whole map first, so that slots after the last row, or after an early return, hold
    // 0.
    std::fill(words, words + kChannelMapSize, UWORD(0));
    int slot = 0;
    for (int row = 0; row < numberOfRows; ++row) {
        for (int i = 0; i < rows[row].mCount; ++i, ++slot) {
            if (slot >= kChannelMapSize) {
                DEBUG_ERR_TRACE("ChannelMap size exceeded!");
                return false;
            }
            // For the first input processor slot, port 1 gives 0x0800 and the XOR makes it 0x8800.
            // For the second element of the mixer row with step 4, 512 + 4 is 0x0204 and the word
            // is 0x8204.
            const int word = ((rows[row].mPort << 11) + rows[row].mBase + rows[row].mStep * i) ^ 0x8000;
            words[slot] = UWORD(word & 0xFFFF);
        }
    }
    return true;
}

RouterStructures::sChannelMap cChannelMapper::GetChannelMapEntry(UWORD index)
{
    // The entry is copied while the lock is held, so the caller gets a consistent one even if it
    // is rewritten a moment later.
    std::lock_guard<std::recursive_mutex> lock(mChannelMapMutex);
    return index < kChannelMapSize ? mChannelMap[index] : sChannelMap();
}

SLONG cChannelMapper::GetCoefficient(UWORD index)
{
    std::lock_guard<std::recursive_mutex> lock(mCoefficientMutex);
    return index < kNumberOfCoefficients ? mCoefficients[index].mCoefficient : 0;
}

UWORD cChannelMapper::GetChannelMapIndex(eChannelMapperPorts port) const
{
    UWORD index = 0;
    // Adds up the counts of the rows passed on the way. The mixer has two rows and only the first
    // is found, at 1040; the second, at 1552, is reached by adding 512 to the result.
    for (const sSequenceRAMRow& row : mSequenceRAMDefinition) {
        if (row.mPort == port)
            return index;
        index = UWORD(index + row.mCount);
    }
    DEBUG_ERR_TRACE("ChannelMapperPort %d, Not found!", int(port));
    return kNoMapIndex;
}

bool cChannelMapper::SetChannelMap(UWORD index, const sChannelMap& entry)
{
    if (index >= kChannelMapSize)
        return false;
    // Only this thread writes the routes, so the comparison needs no lock; the driver may be
    // clearing the mark meanwhile, which SameRoute leaves alone.
    if (mChannelMap[index].SameRoute(entry))
        return false;
    std::lock_guard<std::recursive_mutex> lock(mChannelMapMutex);
    mChannelMap[index] = entry;
    // Set after the copy, because the assignment has just brought over whatever mark the caller's
    // entry carried.
    mChannelMap[index].mDirty = 1;
    mChannelMapDirty = true;
    return true;
}

void cChannelMapper::Route(UWORD index, UBYTE port, UWORD address)
{
    // Goes through SetChannelMap like a patch does, so setting a route again that is already there
    // marks nothing dirty.
    sChannelMap entry;
    entry.mMute = 0;
    entry.mSourcePort = port;
    entry.mSourceAddress = address;
    SetChannelMap(index, entry);
}

cChannelMapper::sSourceRange cChannelMapper::GetSourceForXOver(const sAudioSource& source, UWORD& element) const
{
    // The number packs the zone in the high byte and the way in the low byte: 0x0302 is way 2 of
    // zone 3.
    const UBYTE zone = UBYTE(source.mSourceNumber >> 8);
    const UBYTE way = UBYTE(source.mSourceNumber & 0xFF);
    // A stereo pair's ways are those of its left zone.
    const int waysZone = mMixerConfiguration.IsZoneStereoRight(zone) ? zone - 1 : zone;
    if (zone < mMixerConfiguration.GetNumberOfZones() && way < mMixerConfiguration.GetXOverWays(waysZone)) {
        element = mMixerConfiguration.GetMixNumberForXOver(zone, way);
        return MIX_PROCESSOR_OUTPUTS;
    }
    // Element 0 of the default source passes the range check in ConfigurePatchBay, so a missing
    // zone or way ends as a muted entry and not as an error.
    element = 0;
    return DEFAULT_SOURCE;
}

// Chooses a source range and an element in it, checks the element, then writes the entry. Local
// input 7 on a unit with 12 inputs falls in the second bank as element 1, so its address is 8 + 1
// = 9 and its coefficient 2 + 14 = 16, or 17 when inverted. False can mean a number out of range,
// a slot outside the map or simply an entry that was already the same.
bool cChannelMapper::ConfigurePatchBay(const sAudioSource& source, UWORD mapIndex, UBYTE offset, bool invert)
{
    const UWORD number = UWORD(source.mSourceNumber + offset);
    sSourceRange range = DEFAULT_SOURCE;
    UWORD element = 0;
    UWORD coefficientBase = 0;
    bool mute = false;
    switch (source.mSourceType) {
    case AUDIO_SOURCE_LOCAL_INPUT:
        coefficientBase = UWORD(kUnitInputCoefficients + 2 * number);
        if (mSixteenChannels) {
            range = UNIT_INPUTS_TAVISH;
            element = number;
        } else if (number < kNumberOfUnitInputs) {
            // The 12 inputs lie in two banks of six with a gap between them: numbers 0 to 5 are at
            // addresses 0 to 5, numbers 6 to 11 at 8 to 13.
            range = UNIT_INPUTS[number / 6];
            element = UWORD(number % 6);
        } else {
            // The number is at least 12 here, so the range check below always refuses it.
            range = {PORT_UNIT_INPUTS, 0, kNumberOfUnitInputs}; // both banks, for the report
            element = number;
        }
        break;
    case AUDIO_SOURCE_NONE:
        // Whatever its number, no source is the muted default.
        mute = true;
        break;
    case AUDIO_SOURCE_MIXER_OUTPUT:
        range = MIXER_OUTPUTS;
        element = number;
        break;
    case AUDIO_SOURCE_INPUT_DIRECT_OUT:
        range = INPUT_PROCESSOR_DIRECT_OUTS;
        element = number;
        break;
    case AUDIO_SOURCE_PLAYBACK:
        range = SERIAL_IO_OUTPUTS;
        element = number;
        break;
    case AUDIO_SOURCE_SIGNAL_GENERATOR:
        range = MONITOR_PROCESSOR_SIG_GEN_OUTPUTS;
        element = number;
        break;
    case AUDIO_SOURCE_EXPANDER_MODULE_OUTPUT:
        range = EXPANDER_MODULE_OUTPUTS;
        element = number;
        break;
    case AUDIO_SOURCE_IO_PORT_INPUT:
        range = IO_MODULE_INPUTS;
        element = number;
        coefficientBase = UWORD(kPortInputCoefficients + 2 * number);
        break;
    case AUDIO_SOURCE_TETHER_INPUT:
        range = VK_INPUTS;
        element = number;
        coefficientBase = UWORD(kTetherInputCoefficients + 2 * number);
        break;
    case AUDIO_SOURCE_ZONE_OUTPUT:
        if (number < mMixerConfiguration.GetNumberOfZones()) {
            // The zone count was checked against the current configuration, so the entry depends
            // on it; NewMixerConfiguration makes the output entries again when it changes.
            range = MIX_PROCESSOR_OUTPUTS;
            element = number;
        } else {
            mute = true; // comes alive when a later configuration has the zone
        }
        break;
    case AUDIO_SOURCE_ZONE_XOVER_OUTPUT: {
        // The offset was added to the packed number, so it moves the way: 0x0301 with offset 1
        // asks for way 2 of zone 3.
        const sAudioSource shifted{source.mSourceType, number};
        range = GetSourceForXOver(shifted, element);
        // The port number of the default source is how GetSourceForXOver reports that it found no
        // mix.
        mute = range.mPortNumber == DEFAULT_SOURCE.mPortNumber;
        break;
    }
    case AUDIO_SOURCE_MONITOR_OUTPUT:
        // Left and right alternate in the source numbers but lie in separate blocks: number 4 is
        // left element 2 at address 10, number 5 right element 2 at address 18.
        range = (number & 1) ? MONITOR_PROCESSOR_PAFL_OUTPUTS_R : MONITOR_PROCESSOR_PAFL_OUTPUTS_L;
        element = UWORD(number >> 1);
        break;
    case AUDIO_SOURCE_INPUT_INSERT_A_SEND:
        range = INPUT_PROCESSOR_INSERT_SEND1;
        element = number;
        break;
    case AUDIO_SOURCE_INPUT_INSERT_B_SEND:
        range = INPUT_PROCESSOR_INSERT_SEND2;
        element = number;
        break;
    case AUDIO_SOURCE_ZONE_INSERT_SEND:
        range = MIX_PROCESSOR_INSERT_SEND;
        element = number;
        break;
    case AUDIO_SOURCE_ROUTER_SIGNAL_GENERATOR:
        range = FPGA_SIG_GEN_OUTPUT;
        element = number;
        break;
    case AUDIO_SOURCE_INPUT_POST_PROCESSING:
        range = INPUT_PROCESSOR_POST_IP_CHANNEL_OUTPUT;
        element = number;
        break;
    // Muted like an unknown type, but reported as well.
    case AUDIO_SOURCE_RESERVED:
        DEBUG_ERR_TRACE("Audio Source Type NYI - %d", int(source.mSourceType));
        mute = true;
        break;
    default: mute = true; break; // not a type this unit knows: no source
    }

    // Muted cases leave element 0 in the one-element default range and so pass. A refused number,
    // such as mixer output 64, leaves the slot with its earlier entry.
    if (element >= range.mNumberOfElements) {
        DEBUG_ERR_TRACE("Source number out of range, AudioSource.mSourceType = %d, InputSource.mPortNumber = %d, "
                        "AudioSource.mSourceNumber = %d, InputSource.mNumberOfElements = %d",
                        int(source.mSourceType), range.mPortNumber, number, range.mNumberOfElements);
        return false;
    }
    if (mapIndex >= kChannelMapSize)
        return false;
    sChannelMap entry;
    // Inversion is done by choosing the negated half of the pair: Tether input 3 uses 26 + 6 = 32,
    // or 33 when inverted. Sources without a gain use 0 or 1, plus or minus unity.
    entry.mCoefficientIndex = UWORD(coefficientBase + (invert ? 1 : 0));
    entry.mMute = mute ? 1 : 0;
    entry.mInvert = invert ? 1 : 0;
    entry.mSourcePort = range.mPortNumber;
    entry.mSourceAddress = UWORD(range.mBase + element);
    return SetChannelMap(mapIndex, entry);
}

void cChannelMapper::ConfigurePatchBay(const sAudioSource* sources, UWORD count, UWORD firstMapIndex,
                                       const UBYTE* invertFlags)
{
    if (!sources)
        return;
    // A null flag list means that no entry is inverted; otherwise the list must hold count bytes.
    for (UWORD i = 0; i < count; ++i)
        ConfigurePatchBay(sources[i], UWORD(firstMapIndex + i), 0, invertFlags && invertFlags[i] != 0);
}

// Adds the table's place inside its port's block to the block's first slot. Input channels start
// at 16 + 128 = 144, insert returns A at 528 and B at 912, zone insert returns at 1840 + 192 =
// 2032; the other tables start at the first slot of their port.
UWORD cChannelMapper::FirstMapIndex(ePatchTable table) const
{
    UWORD first = kNoMapIndex;
    UWORD offset = 0;
    switch (table) {
    case PATCH_TABLE_INPUT_CHANNELS:
        first = GetChannelMapIndex(PORT_INPUT_PROCESSOR);
        offset = 128;
        break;
    case PATCH_TABLE_INSERT_RETURN_A:
        first = GetChannelMapIndex(PORT_INPUT_PROCESSOR);
        offset = 512;
        break;
    case PATCH_TABLE_INSERT_RETURN_B:
        first = GetChannelMapIndex(PORT_INPUT_PROCESSOR);
        offset = 896;
        break;
    case PATCH_TABLE_ZONE_INSERT_RETURNS:
        first = GetChannelMapIndex(PORT_MIX_PROCESSOR);
        offset = 192;
        break;
    case PATCH_TABLE_LOCAL_OUTPUTS: first = GetChannelMapIndex(PORT_UNIT_OUTPUTS); break;
    case PATCH_TABLE_RECORDER_INPUTS: first = GetChannelMapIndex(PORT_SERIAL_IO); break;
    case PATCH_TABLE_IO_PORT_OUTPUTS: first = GetChannelMapIndex(PORT_IO_PORT); break;
    case PATCH_TABLE_TETHER_OUTPUTS: first = GetChannelMapIndex(PORT_TETHER); break;
    case PATCH_TABLE_EXPANDER_MODULE_INPUTS: first = GetChannelMapIndex(PORT_EXPANDER_MODULE); break;
    default: break;
    }
    // The offset is left off when there is no slot, as the sum would no longer equal kNoMapIndex
    // and callers test for exactly that value.
    return first == kNoMapIndex ? kNoMapIndex : UWORD(first + offset);
}

bool cChannelMapper::IsOutputInverted(ePatchTable table, UWORD index) const
{
    // Only these three output tables have polarity flags; the rest are routed without inversion.
    switch (table) {
    case PATCH_TABLE_LOCAL_OUTPUTS: return mOutputPolarity->IsLocalOutputInverted(index);
    case PATCH_TABLE_IO_PORT_OUTPUTS: return mOutputPolarity->IsPortBOutputInverted(index);
    case PATCH_TABLE_TETHER_OUTPUTS: return mOutputPolarity->IsTetherOutputInverted(index);
    default: return false;
    }
}

void cChannelMapper::MakeTableEntries(ePatchTable table)
{
    const UWORD first = FirstMapIndex(table);
    if (first == kNoMapIndex)
        return;
    const std::vector<sAudioSource>& sources = mPatchTables[table];
    // Making a whole table again is cheap for the driver, because SetChannelMap marks only the
    // entries that really differ.
    for (UWORD i = 0; i < sources.size(); ++i)
        ConfigurePatchBay(sources[i], UWORD(first + i), 0, IsOutputInverted(table, i));
}

// ---- Patch writes -------------------------------------------------------------------------------

bool cChannelMapper::IsNewSourceValid(const sAudioSource& source) const
{
    // Used by SetPatchTable on units without the Tether port. It checks the limits that depend on
    // the kind of unit; types not listed here pass, and their numbers are checked against the
    // source ranges in ConfigurePatchBay.
    const UWORD number = source.mSourceNumber;
    switch (source.mSourceType) {
    case AUDIO_SOURCE_LOCAL_INPUT: return !mSixteenChannels || number < kNumberOfTavishUnitInputs;
    case AUDIO_SOURCE_INPUT_DIRECT_OUT:
    case AUDIO_SOURCE_INPUT_INSERT_A_SEND:
    case AUDIO_SOURCE_INPUT_INSERT_B_SEND: return number < mNumberOfInputs;
    case AUDIO_SOURCE_ZONE_OUTPUT:
    case AUDIO_SOURCE_ZONE_INSERT_SEND: return number < mNumberOfZones;
    case AUDIO_SOURCE_EXPANDER_MODULE_OUTPUT: return !mSixteenChannels;
    case AUDIO_SOURCE_TETHER_INPUT: return false; // no Tether port on these units
    default: return true;
    }
}

bool cChannelMapper::SetPatchTable(ePatchTable table, const cVNNetMessage& message, int offset, int count,
                                   std::vector<UWORD>* refused)
{
    const UWORD first = FirstMapIndex(table);
    std::vector<sAudioSource>& sources = mPatchTables[table];
    // A message may carry fewer or more sources than the table: entries it does not reach keep
    // their patch, and sources beyond the table are ignored.
    const int applied = std::min(int(sources.size()), count);
    bool changed = false;
    for (int i = 0; i < applied; ++i) {
        sAudioSource source = ReadAudioSource(message, offset + i * sAudioSource::kWireSize);
        // An unchanged source is skipped before anything else, so repeating a write touches
        // neither the cells nor the channel map.
        if (source == sources[size_t(i)])
            continue;
        if (!mTetherPort && !IsNewSourceValid(source)) {
            if (refused)
                refused->push_back(UWORD(i));
            // A refused source becomes no source, which clears the old patch. If the entry was
            // already empty nothing is stored, yet the index stays in the refused list so that the
            // writer is still corrected.
            source = kNoAudioSource;
            if (source == sources[size_t(i)])
                continue;
        }
        StoreSource(table, UWORD(i), source);
        if (first != kNoMapIndex)
            ConfigurePatchBay(source, UWORD(first + i), 0, IsOutputInverted(table, UWORD(i)));
        changed = true;
    }
    return changed;
}

bool cChannelMapper::ApplyPatchTable(ePatchTable table, const cVNNetMessage& message, int offset, int count,
                                     std::vector<UWORD>* refused)
{
    const bool changed = SetPatchTable(table, message, offset, count, refused);
    switch (table) {
    case PATCH_TABLE_INSERT_RETURN_A:
    case PATCH_TABLE_INSERT_RETURN_B:
        // An input insert table is worked through only after a real change, but then as a whole:
        // the mic-pres of the unchanged patches in it are reset too. The zone table is worked
        // through at each write, changed or not.
        if (changed)
            AssignInputInserts(table, true);
        break;
    case PATCH_TABLE_ZONE_INSERT_RETURNS: AssignZoneInserts(true); break;
    default: break;
    }
    return changed;
}

void cChannelMapper::AssignInputInserts(ePatchTable table, bool resetMicPres)
{
    const bool insertB = table == PATCH_TABLE_INSERT_RETURN_B;
    const std::vector<sAudioSource>& sources = mPatchTables[table];
    for (UWORD channel = 0; channel < sources.size(); ++channel) {
        const bool assigned = !sources[channel].IsNoSource();
        // Without an insert listener the mic-pres are still reset, since the two jobs do not
        // depend on each other.
        if (mInserts)
            mInserts->AssignInputInsert(UBYTE(channel), insertB, assigned);
        if (assigned && resetMicPres)
            ResetMicPre(sources[channel]);
    }
}

void cChannelMapper::AssignZoneInserts(bool resetMicPres)
{
    const std::vector<sAudioSource>& sources = mPatchTables[PATCH_TABLE_ZONE_INSERT_RETURNS];
    // Only zones that the configuration has are reported to the inserts. The mic-pre reset below
    // runs over the whole table, including patches of zones beyond that count.
    const UWORD zones = std::min<UWORD>(UWORD(sources.size()), mMixerConfiguration.GetNumberOfZones());
    if (mInserts)
        for (UWORD zone = 0; zone < zones; ++zone)
            mInserts->AssignMixChannelInsert(UBYTE(zone), !sources[zone].IsNoSource());
    if (resetMicPres)
        for (const sAudioSource& source : sources)
            if (!source.IsNoSource())
                ResetMicPre(source);
}

void cChannelMapper::SetInsertAssignments()
{
    AssignInputInserts(PATCH_TABLE_INSERT_RETURN_A, false);
    AssignInputInserts(PATCH_TABLE_INSERT_RETURN_B, false);
    AssignZoneInserts(false);
}

void cChannelMapper::ResetMicPre(const sAudioSource& source)
{
    // Linked with a sync and at once unlinked: the fixed values are copied once, no link stays.
    LinkMicPreToZerodB(source, false);
    LinkMicPreToZerodB(source, true);
}

void cChannelMapper::LinkMicPreToZerodB(const sAudioSource& source, bool remove)
{
    const char* format = nullptr;
    switch (source.mSourceType) {
    case AUDIO_SOURCE_LOCAL_INPUT:
        if (source.mSourceNumber < kNumberOfUnitInputs)
            format = "Unit Analogue Input, Number %02d";
        break;
    case AUDIO_SOURCE_TETHER_INPUT:
        if (source.mSourceNumber < kNumberOfPortInputs)
            format = "Unit Tether Analogue Input, Number %02d";
        break;
    case AUDIO_SOURCE_IO_PORT_INPUT:
        if (source.mSourceNumber < kNumberOfPortInputs)
            format = "Port B Analogue Input, Number %02d";
        break;
    default: break;
    }
    if (!format)
        return;
    char preamp[64];
    // Source numbers count from 0 and preamp names from 1, so local input 0 is "Unit Analogue
    // Input, Number 01". The text must match the registered name exactly for the lookup below to
    // find it.
    std::snprintf(preamp, sizeof preamp, format, source.mSourceNumber + 1);
    // A port without its card (always so offline) has no preamp: a link to it would hold every
    // later link of the unit for ever.
    if (gRegistryRouter->GetHandle(preamp) == cVNNetMessage::kNoHandle)
        return;
    // Each row is a parameter of the constant source, then the preamp parameter it feeds: gain 0
    // to 1, phantom power 1 to 3, pad 2 to 4. The preamp so receives 0x9400 (+20 dB), 0 and 1. The
    // source's last two parameters are not linked.
    const UWORD links[3][2] = {{PARAMETER_BASE, PARAMETER_BASE + 1},
                               {PARAMETER_BASE + 1, PARAMETER_BASE + 3},
                               {PARAMETER_BASE + 2, PARAMETER_BASE + 4}};
    for (const auto& link : links)
        QueueParameterLink(kZerodBMicPreName, link[0], preamp, link[1], true, false, remove);
}

void cChannelMapper::EntrypointMessage(cVNNetMessage& message)
{
    ePatchTable table;
    // Patch parameters are tried first; the scene store methods and then the base class get what
    // is left.
    if (PatchTableOfMethod(message.GetMethod(), table)) {
        std::vector<UWORD> refused;
        ApplyPatchTable(table, message, 0, CountAudioSources(message, 0), &refused);
        // With nothing refused the message is passed on as it came, even if it changed no entry.
        if (refused.empty()) {
            InformOtherObjects(message);
            return;
        }
        // Every subscriber hears the source the unit keeps, not the one it refused: the writer
        // too, which otherwise would go on showing the refused one.
        cVNNetMessage kept(message);
        // Overwrites the refused sources in place in the copy, each at its index times the wire
        // size; the accepted ones around them stay as sent.
        for (UWORD index : refused)
            WriteAudioSource(kept, kNoAudioSource, index * sAudioSource::kWireSize);
        InformOtherObjects(kept);
        InformThisObject(kept);
        return;
    }
    // The two set methods differ in the force flag: the first recalls the block regardless of the
    // recall filter, the second honours it.
    switch (message.GetMethod()) {
    case M_ALL_SET_CURRENT_STORE: SetStatus(message, true); break;
    case M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED: SetStatus(message, false); break;
    case M_ALL_GET_CURRENT_STORE: GetStatus(message); break;
    default: cNetObject::EntrypointMessage(message); break;
    }
}

void cChannelMapper::UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod, UWORD sourceMethod)
{
    ePatchTable table;
    if (!PatchTableOfMethod(sourceMethod, table)) {
        cNetObject::UpdateNewObject(connectionId, handle, destinationMethod, sourceMethod);
        return;
    }
    // A new subscriber gets the whole table in one message, sent straight to its handle and under
    // the method it asked to be served on, not the method of the table itself.
    WritePatchTable(table, mReplyMessage);
    mReplyMessage.SetConnectionId(connectionId);
    mReplyMessage.SetDestination(handle);
    mReplyMessage.SetSource(mHandle);
    mReplyMessage.SetMethod(destinationMethod);
    SyscallSendMessage(mReplyMessage);
}

void cChannelMapper::InformPatchTable(ePatchTable table)
{
    WritePatchTable(table, mTableMessage);
    // The message object is used again for each table, so its address fields are set each time.
    // They name no connection and no handle, as this report does not answer a particular object.
    mTableMessage.SetConnectionId(cVNNetMessage::kNoConnection);
    mTableMessage.SetDestination(cVNNetMessage::kNoHandle);
    mTableMessage.SetSource(cVNNetMessage::kNoHandle);
    mTableMessage.SetMethod(PatchTableMethod(table));
    InformOtherObjects(mTableMessage);
}

void cChannelMapper::InformChangedTables(const bool changed[NUMBER_OF_PATCH_TABLES])
{
    for (int table = 0; table < NUMBER_OF_PATCH_TABLES; ++table)
        if (changed[table])
            InformPatchTable(ePatchTable(table));
}

// ---- Input gains --------------------------------------------------------------------------------

bool cChannelMapper::SetInputGainPair(UWORD first, SWORD gain)
{
    std::lock_guard<std::recursive_mutex> lock(mCoefficientMutex);
    // The off value is not a level to look up and becomes a plain 0. Other gains become
    // fixed-point numbers with 27 fraction bits, where 1.0 is 1 << 27.
    const SLONG coefficient = gain == cCoeffLookup::kGainOff ? 0 : COEFF_LOOKUP.GetCoeffS4d27(gain);
    // Comparing the first half is enough, because the second is always written as its negation.
    // The result is true here as well: it tells that the input exists, not that its gain changed.
    if (mCoefficients[first].mCoefficient == coefficient)
        return true;
    mCoefficients[first] = {1, coefficient};
    // Negated in unsigned arithmetic, which wraps, since negating the lowest signed value directly
    // would be undefined.
    mCoefficients[first + 1] = {1, SLONG(0u - ULONG(coefficient))};
    mCoefficientTableDirty = true;
    return true;
}

bool cChannelMapper::SetUnitInputGain(UBYTE input, SWORD gain)
{
    // The check keeps the write inside this kind's pairs: input 11 uses 24 and 25, and input 12
    // would land on the first Tether pair at 26.
    if (input >= kNumberOfUnitInputs) {
        DEBUG_ERR_TRACE("Unit input %d has no gain coefficient", input);
        return false;
    }
    return SetInputGainPair(UWORD(kUnitInputCoefficients + 2 * input), gain);
}

bool cChannelMapper::SetVKInputGain(UBYTE input, SWORD gain)
{
    // The last Tether input, 127, uses 280 and 281, just below the first port pair.
    if (input >= kNumberOfPortInputs) {
        DEBUG_ERR_TRACE("Tether input %d has no gain coefficient", input);
        return false;
    }
    return SetInputGainPair(UWORD(kTetherInputCoefficients + 2 * input), gain);
}

bool cChannelMapper::SetPortBTobrinInputGain(UBYTE input, SWORD gain)
{
    // Input 127 uses 536 and 537, the last two coefficients of the table.
    if (input >= kNumberOfPortInputs) {
        DEBUG_ERR_TRACE("I/O port input %d has no gain coefficient", input);
        return false;
    }
    return SetInputGainPair(UWORD(kPortInputCoefficients + 2 * input), gain);
}

// ---- Configuration and polarity -----------------------------------------------------------------

void cChannelMapper::NewMixerConfiguration()
{
    // Zone and crossover sources are resolved against the configuration when an entry is made, so
    // the output entries must be made again. A zone that has gone becomes muted and one that has
    // come back is heard again, with the stored patch unchanged.
    for (ePatchTable table : {PATCH_TABLE_LOCAL_OUTPUTS, PATCH_TABLE_RECORDER_INPUTS, PATCH_TABLE_IO_PORT_OUTPUTS,
                              PATCH_TABLE_TETHER_OUTPUTS, PATCH_TABLE_EXPANDER_MODULE_INPUTS})
        MakeTableEntries(table);
    // Comes last and can change patches itself, as it applies the stereo rule to the zone pairs of
    // the new configuration.
    ValidateZoneChannelSourcesForStereoRules();
}

void cChannelMapper::NewLocalOutputPolarity(UBYTE output)
{
    // Must come before the table is indexed, as the output number is used on it unchecked below.
    if (output >= kNumberOfLocalOutputs)
        return;
    const UWORD first = FirstMapIndex(PATCH_TABLE_LOCAL_OUTPUTS);
    // The patch stays the same; only the choice between the two halves of the coefficient pair and
    // the invert mark change. If the flag is as before, SetChannelMap finds the same entry and
    // marks nothing.
    if (first != kNoMapIndex)
        ConfigurePatchBay(mPatchTables[PATCH_TABLE_LOCAL_OUTPUTS][output], UWORD(first + output), 0,
                          mOutputPolarity->IsLocalOutputInverted(output));
}

void cChannelMapper::NewTetherPolarity(UBYTE output)
{
    if (output >= kNumberOfPortOutputs)
        return;
    // Tether outputs start at slot 1584, so output 5 is remade at slot 1589.
    const UWORD first = FirstMapIndex(PATCH_TABLE_TETHER_OUTPUTS);
    if (first != kNoMapIndex)
        ConfigurePatchBay(mPatchTables[PATCH_TABLE_TETHER_OUTPUTS][output], UWORD(first + output), 0,
                          mOutputPolarity->IsTetherOutputInverted(output));
}

void cChannelMapper::NewPortBPolarity(UBYTE output)
{
    if (output >= kNumberOfPortOutputs)
        return;
    // I/O port outputs start at slot 1712; the flag comes from the port B set of the polarity
    // object.
    const UWORD first = FirstMapIndex(PATCH_TABLE_IO_PORT_OUTPUTS);
    if (first != kNoMapIndex)
        ConfigurePatchBay(mPatchTables[PATCH_TABLE_IO_PORT_OUTPUTS][output], UWORD(first + output), 0,
                          mOutputPolarity->IsPortBOutputInverted(output));
}
