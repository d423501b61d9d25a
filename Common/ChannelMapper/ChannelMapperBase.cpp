/*
 * Sizes and holds the patch tables that derived mappers fill, and translates parameter methods
 * into table indices. The constructor fixes each table's length from the input and zone counts or
 * the class constants; nothing here resizes one later, so a lookup compares its index with the
 * vector's size. WritePatchTable turns a table into a payload for derived classes.
 */
#include "Common/ChannelMapper/ChannelMapperBase.h"

#include "VNNet/Core/VNNetMessage.h"

cChannelMapperBase::cChannelMapperBase(const char* name, UWORD numberOfParameters, UBYTE inputs, UBYTE zones)
    : cNetObject(name, numberOfParameters, false, false)
    , mNumberOfInputs(inputs)
    , mNumberOfZones(zones)
{
    // The order must follow ePatchTable, because the loop pairs sizes and tables by position. With
    // 8 inputs and 4 zones, tables 0 to 2 get 8 entries and table 3 gets 4.
    const UWORD sizes[NUMBER_OF_PATCH_TABLES] = {inputs,
                                                 inputs,
                                                 inputs,
                                                 zones,
                                                 kNumberOfLocalOutputs,
                                                 kNumberOfRecorderInputs,
                                                 kNumberOfPortOutputs,
                                                 kNumberOfPortOutputs,
                                                 kNumberOfExpanderModuleInputs};
    for (int table = 0; table < NUMBER_OF_PATCH_TABLES; ++table)
        mPatchTables[table].assign(sizes[table], kNoAudioSource);
}

cChannelMapperBase::~cChannelMapperBase() = default;

sAudioSource cChannelMapperBase::GetInputChannelSource(UBYTE channel) const
{
    const std::vector<sAudioSource>& sources = mPatchTables[PATCH_TABLE_INPUT_CHANNELS];
    return channel < sources.size() ? sources[channel] : kNoAudioSource;
}

UWORD cChannelMapperBase::GetPatchTableSize(ePatchTable table) const
{
    return table >= 0 && table < NUMBER_OF_PATCH_TABLES ? UWORD(mPatchTables[table].size()) : UWORD(0);
}

sAudioSource cChannelMapperBase::GetPatchSource(ePatchTable table, UWORD index) const
{
    if (table < 0 || table >= NUMBER_OF_PATCH_TABLES || index >= mPatchTables[table].size())
        return kNoAudioSource;
    return mPatchTables[table][index];
}

bool cChannelMapperBase::PatchTableOfMethod(UWORD method, ePatchTable& table)
{
    // The patch parameters are consecutive, so 4100 gives table 4, the local outputs. On false,
    // table is left unset.
    if (method < PARAMETER_BASE || method >= PARAMETER_BASE + NUMBER_OF_PATCH_TABLES)
        return false;
    table = ePatchTable(method - PARAMETER_BASE);
    return true;
}

void cChannelMapperBase::WritePatchTable(ePatchTable table, cVNNetMessage& message) const
{
    message.SetLength(0);
    // The largest table, 256 expander module inputs, takes 768 bytes. The table index is not
    // checked here; the caller must pass a real table.
    message.SetMinCapacity(UWORD(mPatchTables[table].size() * sAudioSource::kWireSize));
    for (const sAudioSource& source : mPatchTables[table])
        AppendAudioSource(message, source);
}
