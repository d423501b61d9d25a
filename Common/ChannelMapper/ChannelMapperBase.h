#pragma once

#include "Common/ChannelMapper/AudioSource.h"
#include "VNNet/Core/NetObject.h"

#include <vector>

/// What the unit's patch bay and its editor mirror share: the input and zone counts and the nine
/// patch tables, one per parameter of "Channel Mapper", each a list of sources that starts as no
/// source. Used on the Syscall thread (or under the dispatch lock) by its derived object's owner.
class cChannelMapperBase : public cNetObject
{
public:
    /// The tables by parameter index (the method minus 4096).
    enum ePatchTable : int
    {
        PATCH_TABLE_INPUT_CHANNELS = 0,
        PATCH_TABLE_INSERT_RETURN_A = 1,
        PATCH_TABLE_INSERT_RETURN_B = 2,
        PATCH_TABLE_ZONE_INSERT_RETURNS = 3,
        PATCH_TABLE_LOCAL_OUTPUTS = 4,
        PATCH_TABLE_RECORDER_INPUTS = 5,
        PATCH_TABLE_IO_PORT_OUTPUTS = 6,
        PATCH_TABLE_TETHER_OUTPUTS = 7,
        PATCH_TABLE_EXPANDER_MODULE_INPUTS = 8,
        NUMBER_OF_PATCH_TABLES = 9
    };

    static constexpr UWORD kNumberOfLocalOutputs = 12;
    static constexpr UWORD kNumberOfRecorderInputs = 4;
    static constexpr UWORD kNumberOfPortOutputs = 128; // the I/O port's and the Tether port's each
    static constexpr UWORD kNumberOfExpanderModuleInputs = 256;

    /// Registers under name with numberOfParameters (no ticks) and fills every table with no source.
    cChannelMapperBase(const char* name, UWORD numberOfParameters, UBYTE inputs, UBYTE zones);
    ~cChannelMapperBase() override;

    UBYTE GetNumberOfInputs() const { return mNumberOfInputs; }
    UBYTE GetNumberOfZones() const { return mNumberOfZones; }
    /// No source for a channel at or above the input count.
    sAudioSource GetInputChannelSource(UBYTE channel) const;
    UWORD GetPatchTableSize(ePatchTable table) const;
    /// An entry of a table; no source outside it. On the thread that changes the tables (the
    /// editor's readers use cChannelMapperDiscovery::GetSourceForPatch, which locks).
    sAudioSource GetPatchSource(ePatchTable table, UWORD index) const;
    static UWORD PatchTableMethod(ePatchTable table) { return UWORD(PARAMETER_BASE + table); }
    /// The table of a patch parameter method; false when the method is none of them.
    static bool PatchTableOfMethod(UWORD method, ePatchTable& table);

protected:
    /// Replaces the message's payload with the whole table in wire form.
    void WritePatchTable(ePatchTable table, cVNNetMessage& message) const;

    UBYTE mNumberOfInputs;
    UBYTE mNumberOfZones;
    std::vector<sAudioSource> mPatchTables[NUMBER_OF_PATCH_TABLES];
};
