#pragma once

#include "Common/ChannelMapper/ChannelMapperBase.h"
#include "Common/Scenes/UnitSceneSafesOrRecallFilter.h"
#include "UnitFirmware/Core/Hardware/ExpansionModuleType.h"
#include "UnitFirmware/Core/Audio/ChannelMapper/OutputPolarity.h"
#include "UnitFirmware/Core/Audio/ChannelMapper/RouterStructures.h"

#include <memory>
#include <mutex>
#include <vector>

class cChannelMapperInsertAssignment;
class cMixerConfigurationBase;
class cNonVolatileStorageManager;

/// The unit's patch bay "Channel Mapper": keeps the nine patch tables in non-volatile storage,
/// turns every patch into an entry of the router's 3730-slot channel map, keeps the input-gain
/// coefficients that the entries refer to, fills the unit's fixed internal routes and applies the
/// stereo rules and scene store and recall of the patch bay. It never touches hardware: the
/// channel-mapper driver copies the sequence RAM once and the dirty entries on its ticks. Made
/// and owned by that driver; owns "Output Socket Polarity". Syscall thread, except that the
/// driver reads the map and the coefficients on its own thread under the two mutexes.
class cChannelMapper : public cChannelMapperBase, public cOutputPolarityListener
{
public:
    /// The router's ports: one number names a block as a source and as a destination.
    enum eChannelMapperPorts
    {
        PORT_MIXER = 0,
        PORT_INPUT_PROCESSOR = 1,
        PORT_MIX_PROCESSOR = 2,
        PORT_DELAY_UNIT = 3,
        PORT_SERIAL_IO = 4, // the media processor
        PORT_UNIT_INPUTS = 5,
        PORT_IO_PORT = 6,
        PORT_MIX_PROCESSOR_1 = 7,
        PORT_TETHER = 9,
        PORT_MONITOR_PROCESSOR = 10,
        PORT_UNIT_OUTPUTS = 13,
        PORT_EXPANDER_MODULE = 14,
        PORT_ROUTER_SIGNAL_GENERATOR = 15,
        PORT_SILENCE = 16,
    };

    /// Sources of one block: port, base address and how many.
    struct sSourceRange
    {
        UBYTE mPortNumber;
        UWORD mBase;
        UWORD mNumberOfElements;
    };

    static constexpr sSourceRange DEFAULT_SOURCE{16, 0, 1};
    static constexpr sSourceRange FPGA_SIG_GEN_OUTPUT{15, 0, 1};
    static constexpr sSourceRange UNIT_INPUTS[2] = {{5, 0, 6}, {5, 8, 6}};
    static constexpr sSourceRange UNIT_INPUTS_TAVISH{5, 0, 8};
    static constexpr sSourceRange DELAY_UNIT{3, 0, 256};
    static constexpr sSourceRange SERIAL_IO_OUTPUTS{4, 0, 4};
    static constexpr sSourceRange INPUT_PROCESSOR_DIRECT_OUTS{1, 512, 64};
    static constexpr sSourceRange INPUT_PROCESSOR_INSERT_SEND1{1, 256, 64};
    static constexpr sSourceRange INPUT_PROCESSOR_INSERT_SEND2{1, 384, 64};
    static constexpr sSourceRange INPUT_PROCESSOR_DELAY_SEND{1, 128, 64};
    static constexpr sSourceRange INPUT_PROCESSOR_POST_IP_CHANNEL_OUTPUT{1, 0, 64};
    static constexpr sSourceRange MIXER_OUTPUTS{0, 0, 64};
    static constexpr sSourceRange MONITOR_PROCESSOR_SIG_GEN_OUTPUTS{10, 0, 8};
    static constexpr sSourceRange MONITOR_PROCESSOR_PAFL_OUTPUTS_L{10, 8, 8};
    static constexpr sSourceRange MONITOR_PROCESSOR_PAFL_OUTPUTS_R{10, 16, 8};
    static constexpr sSourceRange VK_INPUTS{9, 0, 128};
    static constexpr sSourceRange IO_MODULE_INPUTS{6, 0, 128};
    static constexpr sSourceRange EXPANDER_MODULE_OUTPUTS{14, 0, 256};
    static constexpr sSourceRange MIX_PROCESSOR_OUTPUTS{2, 640, 64};
    static constexpr sSourceRange MIX_PROCESSOR_OUTPUTS_PRE_LIMITER{2, 768, 64};
    static constexpr sSourceRange MIX_PROCESSOR_INSERT_SEND{2, 128, 64};
    static constexpr sSourceRange MIX_PROCESSOR_DELAY_SEND{2, 0, 64};
    static constexpr sSourceRange INPUT_PROCESSOR_LISTEN_POINTS{1, 96, 2};
    static constexpr sSourceRange MIX_PROCESSOR_LISTEN_POINTS{2, 64, 2};
    static constexpr sSourceRange MIX_PROCESSOR_1_LISTEN_POINTS{7, 64, 2};

    /// One block of destinations in the router's slot order; element i's word is
    /// ((port << 11) + base + step * i) XOR 0x8000.
    struct sSequenceRAMRow
    {
        UBYTE mPort;
        UWORD mBase;
        UWORD mCount;
        UBYTE mStep;
    };
    static constexpr int kNumberOfPorts = 11; // rows of the definition in use
    static const sSequenceRAMRow mSequenceRAMDefinition[kNumberOfPorts];
    /// Fills words (kChannelMapSize of them) from a definition, 0 after its last row. A definition
    /// of more slots is reported and cut at the end of the map (returns false).
    static bool BuildSequenceRAM(const sSequenceRAMRow* rows, int numberOfRows, UWORD* words);

    static constexpr UWORD kChannelMapSize = 3730;
    /// The index of no slot: every writer of the channel map ignores it.
    static constexpr UWORD kNoMapIndex = kChannelMapSize;
    static constexpr UWORD kNumberOfCoefficients = 538;
    static constexpr SLONG kUnityCoefficient = SLONG(1) << 27;
    static constexpr UWORD kNumberOfUnitInputs = 12;
    static constexpr UWORD kNumberOfTavishUnitInputs = 8;
    static constexpr UWORD kNumberOfPortInputs = 128;
    /// The most inputs and zones the router has slots for.
    static constexpr UBYTE kMaxChannels = 64;

    static constexpr UWORD SENTINEL_BEGINNING = 14402;
    static constexpr UWORD SENTINEL_END = 42891;
    static constexpr UBYTE CHANNEL_MAPPER_STATUS_VERSION1 = 1;
    static constexpr UBYTE CHANNEL_MAPPER_STATUS_VERSION2 = 2;

    /// Registers "Channel Mapper", builds the sequence RAM and unity coefficients, takes its
    /// cells (the default map when the sentinels are wrong), makes "Output Socket Polarity", then
    /// every patch entry and the fixed routes. inserts may be null (nobody is told). tetherPort:
    /// the router has the Tether port and patch sources are not checked (the 64-channel unit);
    /// sixteenChannels: 8 local inputs. More than 64 inputs or zones are limited to 64.
    cChannelMapper(cNonVolatileStorageManager& storage, cMixerConfigurationBase& configuration,
                   cChannelMapperInsertAssignment* inserts, UBYTE inputs, UBYTE zones, bool tetherPort,
                   eExpansionModuleType expansionModule, bool sixteenChannels);
    ~cChannelMapper() override;

    void EntrypointMessage(cVNNetMessage& message) override;
    /// The whole table of a patch parameter.
    void UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod, UWORD sourceMethod) override;

    // ---- The router's tables, for the channel-mapper driver -------------------------------------
    // Lock order: the two mutexes are taken one at a time, never one inside the other; the
    // driver takes the coefficients first, then the map. Both are recursive so that a driver
    // holding one may call the locked readers below.
    std::recursive_mutex& GetCoefficientMutex() { return mCoefficientMutex; }
    std::recursive_mutex& GetChannelMapMutex() { return mChannelMapMutex; }
    /// 3730 words, fixed after construction.
    const UWORD* GetSequenceRAM() const { return mSequenceRAM.data(); }
    /// 3730 entries; hold the map mutex while reading them or clearing marks.
    RouterStructures::sChannelMap* GetChannelMap() { return mChannelMap.data(); }
    /// 538 entries; hold the coefficient mutex while reading them or clearing marks.
    RouterStructures::sInputGainCoefficient* GetCoefficients() { return mCoefficients.data(); }
    // The table flags; hold the matching mutex.
    bool IsChannelMapDirty() const { return mChannelMapDirty; }
    void ClearChannelMapDirty() { mChannelMapDirty = false; }
    bool IsCoefficientTableDirty() const { return mCoefficientTableDirty; }
    void ClearCoefficientTableDirty() { mCoefficientTableDirty = false; }
    /// Any thread; take the matching mutex. An index outside the table gives a default entry.
    RouterStructures::sChannelMap GetChannelMapEntry(UWORD index);
    SLONG GetCoefficient(UWORD index);

    // ---- Channel map writers ---------------------------------------------------------------------
    /// The first slot of the first sequence-RAM row of port; kNoMapIndex, reported, when none.
    UWORD GetChannelMapIndex(eChannelMapperPorts port) const;
    /// Makes the entry of mapIndex from source (its number plus offset) with the polarity given.
    /// True when the entry changed. A number outside its range is reported and leaves the entry.
    bool ConfigurePatchBay(const sAudioSource& source, UWORD mapIndex, UBYTE offset, bool invert);
    /// The list form: count sources from firstMapIndex, invertFlags (one byte each) or none.
    void ConfigurePatchBay(const sAudioSource* sources, UWORD count, UWORD firstMapIndex, const UBYTE* invertFlags);
    /// Writes a whole entry (its dirty mark aside); true when it changed.
    bool SetChannelMap(UWORD index, const RouterStructures::sChannelMap& entry);
    /// The mix that carries a crossover source, as range and element; DEFAULT_SOURCE (element 0)
    /// when the configuration has no such zone or way.
    sSourceRange GetSourceForXOver(const sAudioSource& source, UWORD& element) const;

    // ---- Operations for other unit objects ----------------------------------------------------
    /// Sets a local, Tether or I/O port input's coefficient pair from a gain in 1/256 dB (-32767
    /// mutes). False, reported, for an input outside the table.
    bool SetUnitInputGain(UBYTE input, SWORD gain);
    bool SetVKInputGain(UBYTE input, SWORD gain);
    bool SetPortBTobrinInputGain(UBYTE input, SWORD gain);
    /// Makes the output, recorder and expander entries again for new zones and ways, then checks
    /// the zone pairs. The tables stay as they are.
    void NewMixerConfiguration();
    /// A pair just became stereo: its patches are checked against the stereo rule.
    void InputsStereoed(UBYTE pair);
    void ZonesStereoed(UBYTE pair);
    /// Tells every insert whether its return is patched (no mic-pre reset).
    void SetInsertAssignments();
    /// Makes one output's entry again with its polarity flag now in "Output Socket Polarity".
    void NewLocalOutputPolarity(UBYTE output) override;
    void NewTetherPolarity(UBYTE output) override;
    void NewPortBPolarity(UBYTE output) override;
    void SetRecallFilter(const sChannelMapperSceneSafeRecallFilter& filter) { mRecallFilter = filter; }
    const sChannelMapperSceneSafeRecallFilter& GetRecallFilter() const { return mRecallFilter; }
    /// Whether the 32- or 16-channel unit keeps source; the 64-channel unit checks nothing.
    bool IsNewSourceValid(const sAudioSource& source) const;
    /// Queues the three links that copy "Zero dB Mic-Pre" into the preamp feeding source (or
    /// removes them); nothing for a source without a preamp.
    void LinkMicPreToZerodB(const sAudioSource& source, bool remove);
    cOutputPolarity* GetOutputPolarity() const { return mOutputPolarity.get(); }
    bool HasTetherPort() const { return mTetherPort; }
    bool IsSixteenChannelUnit() const { return mSixteenChannels; }

    // ---- Fixed routing, monitor feeds and side chains ------------------------------------------
    void ConfigureFixedRouting(eExpansionModuleType expansionModule);
    void ConfigureMixerInputs(eExpansionModuleType expansionModule);
    /// The 32 expander-module mixer inputs from mapIndex.
    void ConfigureExpanderModuleMixerInputs(eExpansionModuleType expansionModule, UWORD mapIndex);
    void ConfigureMixChannelInputs();
    void ConfigureDelaysOrvel();
    void MonitorInputsFromInputProcListens();
    void MonitorInputsFromMixProcListens();
    void MonitorInputsFromSilence();
    /// Feeds a gate's or compressor's side chain from an input or zone (a stereo source feeds the
    /// right side from its pair). False, reported where the cause is not plain, when the request
    /// cannot be routed: the map then stays as it was.
    bool SetSideChainSelect(bool compressor, eAudioChannelType channelType, UBYTE channel, eAudioChannelType sourceType,
                            UBYTE sourceNumber);

    // ---- Stereo rules and scene status ---------------------------------------------------------
    /// Whether entries 2 * pair and 2 * pair + 1 of a table may feed a stereo pair.
    bool CheckStereoCompatiblity(ePatchTable table, UBYTE pair) const;
    void ValidateInputChannelSourcesForStereoRules();
    void ValidateZoneChannelSourcesForStereoRules();
    /// Replaces the message's payload with the status block (version 2).
    void WriteStatus(cVNNetMessage& message) const;
    /// Replies to request with the status block.
    void GetStatus(const cVNNetMessage& request);
    /// Recalls a status block (version 1 or 2), honouring the recall filter unless force is set.
    /// False, reported, for another version or a block shorter than its header says: nothing
    /// changes then.
    bool SetStatus(const cVNNetMessage& message, bool force);

    /// Whether the cells lie in the non-volatile storage (false: kept in memory only).
    bool IsKeptInStorage() const { return !mFallbackCells; }

private:
    /// The slot of entry 0 of a patch table.
    UWORD FirstMapIndex(ePatchTable table) const;
    bool IsOutputInverted(ePatchTable table, UWORD index) const;
    /// Stores a source in a table and its cell.
    void StoreSource(ePatchTable table, UWORD index, const sAudioSource& source);
    /// Makes every entry of a table again.
    void MakeTableEntries(ePatchTable table);
    /// Applies the first min(table size, count) sources from offset; the refused ones (as sent)
    /// are noted in refused. True when the table changed.
    bool SetPatchTable(ePatchTable table, const cVNNetMessage& message, int offset, int count,
                       std::vector<UWORD>* refused);
    /// SetPatchTable and what a write of that table sets off (insert assignment, mic-pre reset).
    bool ApplyPatchTable(ePatchTable table, const cVNNetMessage& message, int offset, int count,
                         std::vector<UWORD>* refused);
    void AssignInputInserts(ePatchTable table, bool resetMicPres);
    void AssignZoneInserts(bool resetMicPres);
    void ResetMicPre(const sAudioSource& source);
    /// Sends the whole table to the parameter's subscribers.
    void InformPatchTable(ePatchTable table);
    void InformChangedTables(const bool changed[NUMBER_OF_PATCH_TABLES]);
    /// The stereo rule on one input pair; notes the tables it cleared.
    void CheckInputPair(UBYTE pair, bool changed[NUMBER_OF_PATCH_TABLES]);
    /// The stereo rule on one zone pair; true when it cleared it.
    bool CheckZonePair(UBYTE pair);
    bool SetInputGainPair(UWORD first, SWORD gain);
    void Route(UWORD index, UBYTE port, UWORD address);

    void AllocateCells(cNonVolatileStorageManager& storage);
    void LoadTablesFromCells();
    void LoadDefaultMap();
    void WriteSentinels();

    cMixerConfigurationBase& mMixerConfiguration;
    cChannelMapperInsertAssignment* mInserts;
    bool mTetherPort;
    bool mSixteenChannels;
    std::vector<UWORD> mSequenceRAM;
    std::vector<RouterStructures::sChannelMap> mChannelMap;
    std::vector<RouterStructures::sInputGainCoefficient> mCoefficients;
    std::recursive_mutex mChannelMapMutex;  // mChannelMap entries and mChannelMapDirty
    std::recursive_mutex mCoefficientMutex; // mCoefficients and mCoefficientTableDirty
    bool mChannelMapDirty = false;
    bool mCoefficientTableDirty = false;
    sChannelMapperSceneSafeRecallFilter mRecallFilter;
    std::unique_ptr<cOutputPolarity> mOutputPolarity;

    UBYTE* mStartSentinel = nullptr;
    UBYTE* mEndSentinel = nullptr;
    UBYTE* mTableCells[NUMBER_OF_PATCH_TABLES] = {};
    /// The cells in ordinary memory when the storage could not hold them.
    std::unique_ptr<UBYTE[]> mFallbackCells;
    cVNNetMessage mTableMessage;
};
