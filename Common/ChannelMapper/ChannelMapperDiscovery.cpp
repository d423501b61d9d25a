/*
 * Mirrors a unit's patch tables in the editor and sends edited tables back. An incoming patch
 * message is dispatched by its method to a virtual handler, which passes it to ApplyPatchMessage
 * with the matching patch type; there the stored table is updated, SourceChanged is called for
 * each difference, and the message goes on to other objects. SendNewPatch works in the other
 * direction and leaves the stored tables alone. Patch types and table indices are two numberings
 * that disagree for two outputs, so code here converts between them before indexing.
 */
#include "Common/ChannelMapper/ChannelMapperDiscovery.h"

#include "VNNet/Core/DebugTrace.h"
#include "VNNet/Core/PollLock.h"
#include "VNNet/Core/SystemBuilder.h"
#include "VNNet/Core/VNNetMessage.h"

namespace {
// The longest table one message can carry.
constexpr UWORD kMaxSourcesPerMessage = cVNNetMessage::kMaxLength / sAudioSource::kWireSize;
} // namespace

cChannelMapperDiscovery::cChannelMapperDiscovery(const char* name, const char* channelMapperPath, UBYTE inputs,
                                                 UBYTE zones)
    : cChannelMapperBase(name, NUMBER_OF_PATCH_TABLES, inputs, zones)
{
    // Has to follow the base constructor, which registers the object: the links are addressed by
    // the name that GetName returns.
    CreateAssignments(channelMapperPath);
}

cChannelMapperDiscovery::~cChannelMapperDiscovery()
{
    // Done while mPatchMessage and the patch tables still exist; the language destroys them only
    // after this body has ended.
    Unregister();
}

void cChannelMapperDiscovery::CreateAssignments(const char* channelMapperPath)
{
    if (!GetName())
        return; // not registered: nothing could be linked to it
    // Both ends of a link use the same method number, for instance 4099 to 4099 for the zone
    // insert returns.
    for (int table = 0; table < NUMBER_OF_PATCH_TABLES; ++table) {
        const UWORD method = PatchTableMethod(ePatchTable(table));
        QueueParameterLink(channelMapperPath, method, GetName(), method, true, true);
    }
}

void cChannelMapperDiscovery::EntrypointMessage(cVNNetMessage& message)
{
    // The cases are built from table indices, not patch types: 4102 is the I/O port outputs and
    // 4103 the Tether outputs. Methods outside the patch parameters are left to cNetObject.
    switch (message.GetMethod()) {
    case PARAMETER_BASE + PATCH_TABLE_INPUT_CHANNELS: NewInputChannelPatch(message); break;
    case PARAMETER_BASE + PATCH_TABLE_INSERT_RETURN_A: NewInputInsertReturn1Patch(message); break;
    case PARAMETER_BASE + PATCH_TABLE_INSERT_RETURN_B: NewInputInsertReturn2Patch(message); break;
    case PARAMETER_BASE + PATCH_TABLE_ZONE_INSERT_RETURNS: NewZoneInsertReturnPatch(message); break;
    case PARAMETER_BASE + PATCH_TABLE_LOCAL_OUTPUTS: NewLocalOutputPatch(message); break;
    case PARAMETER_BASE + PATCH_TABLE_RECORDER_INPUTS: NewiMX6Patch(message); break;
    case PARAMETER_BASE + PATCH_TABLE_IO_PORT_OUTPUTS: NewIOModulePortPatch(message); break;
    case PARAMETER_BASE + PATCH_TABLE_TETHER_OUTPUTS: NewVKOutputPatch(message); break;
    case PARAMETER_BASE + PATCH_TABLE_EXPANDER_MODULE_INPUTS: NewExpnaderModulePatch(message); break;
    default: cNetObject::EntrypointMessage(message); break;
    }
}

// Like the handlers after it, this adds only the patch type. A derived class that overrides one
// must call this version, or the table is not updated, SourceChanged is not called and the message
// is not passed on.
void cChannelMapperDiscovery::NewInputChannelPatch(cVNNetMessage& message)
{
    ApplyPatchMessage(PATCH_TYPE_INPUT_CHANNEL, message);
}

void cChannelMapperDiscovery::NewInputInsertReturn1Patch(cVNNetMessage& message)
{
    ApplyPatchMessage(PATCH_TYPE_INSERT_RETURN_A, message);
}

void cChannelMapperDiscovery::NewInputInsertReturn2Patch(cVNNetMessage& message)
{
    ApplyPatchMessage(PATCH_TYPE_INSERT_RETURN_B, message);
}

void cChannelMapperDiscovery::NewZoneInsertReturnPatch(cVNNetMessage& message)
{
    ApplyPatchMessage(PATCH_TYPE_ZONE_INSERT_RETURN, message);
}

void cChannelMapperDiscovery::NewLocalOutputPatch(cVNNetMessage& message)
{
    ApplyPatchMessage(PATCH_TYPE_LOCAL_OUTPUT, message);
}

void cChannelMapperDiscovery::NewiMX6Patch(cVNNetMessage& message)
{
    ApplyPatchMessage(PATCH_TYPE_IMX6_INPUT, message);
}

// This handler serves table 6 but passes patch type 7; ApplyPatchMessage converts it back to table
// 6. The Tether handler below is the mirror case, table 7 with type 6.
void cChannelMapperDiscovery::NewIOModulePortPatch(cVNNetMessage& message)
{
    ApplyPatchMessage(PATCH_TYPE_IO_PORT_OUTPUT, message);
}

void cChannelMapperDiscovery::NewVKOutputPatch(cVNNetMessage& message)
{
    ApplyPatchMessage(PATCH_TYPE_TETHER_OUTPUT, message);
}

void cChannelMapperDiscovery::NewExpnaderModulePatch(cVNNetMessage& message)
{
    ApplyPatchMessage(PATCH_TYPE_AEC_INPUT, message);
}

void cChannelMapperDiscovery::SourceChanged(ePatchType, UWORD, sAudioSource, sAudioSource) { }

void cChannelMapperDiscovery::ApplyPatchMessage(ePatchType type, cVNNetMessage& message)
{
    std::vector<sAudioSource>& sources = mPatchTables[PatchTableOfType(type)];
    // A short message would be read as local input 0 where its end was cut off.
    const int count = CountAudioSources(message, 0);
    // The 12 local outputs need 36 bytes; 35 bytes hold only 11 whole sources, so the table is
    // refused before any entry is touched. Sources beyond the table's end are not stored, though
    // they stay in the message that is passed on.
    if (count < int(sources.size())) {
        DEBUG_ERR_TRACE("Patch message 0x%X for \"%s\" holds %d sources of its %d; ignored", message.GetMethod(),
                        NameText(), count, int(sources.size()));
        return;
    }
    for (UWORD index = 0; index < sources.size(); ++index) {
        const sAudioSource newSource = ReadAudioSource(message, index * sAudioSource::kWireSize);
        // Unchanged entries are skipped, so a table that arrives again with the same content
        // causes no SourceChanged calls.
        if (newSource == sources[index])
            continue;
        const sAudioSource oldSource = sources[index];
        // Stored before the call, so an override of SourceChanged that looks up this entry finds
        // the new source. Entries with a higher index still hold their old values at that moment,
        // because the table is updated one by one.
        sources[index] = newSource;
        SourceChanged(type, index, newSource, oldSource);
    }
    // Reached also when no entry differed; only a message that was too short is held back.
    InformOtherObjects(message);
}

sAudioSource cChannelMapperDiscovery::GetSourceForPatch(ePatchType type, UWORD index)
{
    // Held until the return, so a patch message cannot change the table between the range check
    // and the read. The source is returned by value, and no reference into the table outlives the
    // lock.
    cPollLockGuard lock;
    const char* error = nullptr;
    // The switch picks the report text and also screens the type. PatchTableOfType passes unknown
    // values through, so PATCH_TYPE_NONE (9) would index past the nine tables if it were not
    // turned away here.
    switch (type) {
    case PATCH_TYPE_INPUT_CHANNEL: error = "Requested audio source for invalid input channel"; break;
    case PATCH_TYPE_INSERT_RETURN_A: error = "Requested audio source for invalid input channel insert return 1"; break;
    case PATCH_TYPE_INSERT_RETURN_B: error = "Requested audio source for invalid input channel insert return 2"; break;
    case PATCH_TYPE_ZONE_INSERT_RETURN: error = "Requested audio source for invalid zone insert return"; break;
    case PATCH_TYPE_LOCAL_OUTPUT: error = "Requested audio source for invalid local output channel"; break;
    case PATCH_TYPE_IMX6_INPUT: error = "Requested audio source for invalid imx6 channel"; break;
    case PATCH_TYPE_TETHER_OUTPUT: error = "Requested audio source for invalid Tether Output channel"; break;
    case PATCH_TYPE_IO_PORT_OUTPUT: error = "Requested audio source for invalid IO Port channel"; break;
    case PATCH_TYPE_AEC_INPUT: error = "Requested audio source for invalid AEC Output channel"; break;
    default:
        DEBUG_ERR_TRACE("Requested audio source for invalid patch type PatchType = %d", int(type));
        return kNoAudioSource;
    }
    const std::vector<sAudioSource>& sources = mPatchTables[PatchTableOfType(type)];
    if (index >= sources.size()) {
        DEBUG_ERR_TRACE("%s", error);
        return kNoAudioSource;
    }
    return sources[index];
}

bool cChannelMapperDiscovery::SendNewPatch(UWORD method, const sAudioSource* sources, UWORD count)
{
    ePatchTable table;
    // The table found is not used further; the call only proves that method is a patch parameter.
    // A null sources is accepted together with a count of 0, which sends an empty payload.
    if (!PatchTableOfMethod(method, table) || (!sources && count > 0) || count > kMaxSourcesPerMessage) {
        DEBUG_ERR_TRACE("Patch of %d sources for method 0x%X of \"%s\" not sent", count, method, NameText());
        return false;
    }
    // mPatchMessage is one buffer shared by all calls, so the lock must span filling and sending;
    // otherwise two threads could mix their tables in it.
    cPollLockGuard lock;
    // Appending adds to what is there, so the table of the previous call has to be cleared first.
    mPatchMessage.SetLength(0);
    mPatchMessage.SetMinCapacity(UWORD(count * sAudioSource::kWireSize));
    for (UWORD index = 0; index < count; ++index)
        AppendAudioSource(mPatchMessage, sources[index]);
    // The message object is reused, so its addressing is set afresh for each send instead of
    // carrying over earlier values.
    mPatchMessage.SetConnectionId(cVNNetMessage::kNoConnection);
    mPatchMessage.SetDestination(cVNNetMessage::kNoHandle);
    mPatchMessage.SetSource(cVNNetMessage::kNoHandle);
    mPatchMessage.SetMethod(method);
    InformOtherObjects(mPatchMessage);
    return true;
}

cChannelMapperBase::ePatchTable cChannelMapperDiscovery::PatchTableOfType(ePatchType type)
{
    // Only two values trade places: type 6 (Tether) is table 7, and type 7 (I/O port) is table 6.
    // The rest are equal and are cast as they are, without a range check, so callers must pass a
    // known type.
    switch (type) {
    case PATCH_TYPE_TETHER_OUTPUT: return PATCH_TABLE_TETHER_OUTPUTS;
    case PATCH_TYPE_IO_PORT_OUTPUT: return PATCH_TABLE_IO_PORT_OUTPUTS;
    default: return ePatchTable(type);
    }
}

cChannelMapperDiscovery::ePatchType cChannelMapperDiscovery::PatchTypeOfTable(ePatchTable table)
{
    // The exact inverse of PatchTableOfType: converting a table to its type and back gives the
    // same table. The two switches must be changed together.
    switch (table) {
    case PATCH_TABLE_TETHER_OUTPUTS: return PATCH_TYPE_TETHER_OUTPUT;
    case PATCH_TABLE_IO_PORT_OUTPUTS: return PATCH_TYPE_IO_PORT_OUTPUT;
    default: return ePatchType(table);
    }
}

const char* cChannelMapperDiscovery::GetPatchLabelFormat(ePatchType type)
{
    switch (type) {
    case PATCH_TYPE_INPUT_CHANNEL: return "I/P %1";
    case PATCH_TYPE_INSERT_RETURN_A: return "I/P %1 InsA Ret";
    case PATCH_TYPE_INSERT_RETURN_B: return "I/P %1 InsB Ret";
    case PATCH_TYPE_ZONE_INSERT_RETURN: return "Zone %1 Ins Ret";
    case PATCH_TYPE_LOCAL_OUTPUT: return "Local Output %1";
    case PATCH_TYPE_IMX6_INPUT: return "iMX6 I/P %1";
    case PATCH_TYPE_TETHER_OUTPUT: return "Tether Output %1";
    case PATCH_TYPE_IO_PORT_OUTPUT: return "I/O Port Output %1";
    case PATCH_TYPE_AEC_INPUT: return "AEC %1";
    // PATCH_TYPE_NONE ends here too, so code that labels the editor's grid has to test for null.
    default: return nullptr;
    }
}
