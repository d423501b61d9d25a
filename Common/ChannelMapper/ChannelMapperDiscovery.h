#pragma once

#include "Common/ChannelMapper/ChannelMapperBase.h"

/// The editor's mirror of a unit's "Channel Mapper": the nine patch tables, linked both ways to
/// the unit's nine parameters, so that every patch the unit makes arrives here and every table
/// sent from here reaches the unit. Derived classes hear of each changed entry through
/// SourceChanged. Made by the editor's patch manager (under the poll lock off the Syscall
/// thread); patch messages and SourceChanged run on the Syscall thread, the readers and the
/// sender on any thread, all under the dispatch lock.
class cChannelMapperDiscovery : public cChannelMapperBase
{
public:
    /// The editor's patch destinations. The I/O port and Tether outputs are patch types 7 and 6
    /// but parameters 4102 and 4103: the two orders differ there.
    enum ePatchType : int
    {
        PATCH_TYPE_INPUT_CHANNEL = 0,
        PATCH_TYPE_INSERT_RETURN_A = 1,
        PATCH_TYPE_INSERT_RETURN_B = 2,
        PATCH_TYPE_ZONE_INSERT_RETURN = 3,
        PATCH_TYPE_LOCAL_OUTPUT = 4,
        PATCH_TYPE_IMX6_INPUT = 5, // the media processor's recorder inputs
        PATCH_TYPE_TETHER_OUTPUT = 6,
        PATCH_TYPE_IO_PORT_OUTPUT = 7,
        PATCH_TYPE_AEC_INPUT = 8, // the expander module (echo canceller) inputs
        NUMBER_OF_PATCH_TYPES = 9,
        PATCH_TYPE_NONE = 9, // no patch point, for the editor's grid
    };

    /// Registers under name with the nine parameters and queues the links to the "Channel
    /// Mapper" at channelMapperPath (its unit's name, a slash and "Channel Mapper"; the bare name
    /// for the unit in this process).
    cChannelMapperDiscovery(const char* name, const char* channelMapperPath, UBYTE inputs, UBYTE zones);
    ~cChannelMapperDiscovery() override;

    /// Queues one synchronised two-way link per patch parameter, the unit's object as source.
    void CreateAssignments(const char* channelMapperPath);

    void EntrypointMessage(cVNNetMessage& message) override;

    // The patch messages from the unit, one per parameter in parameter order.
    virtual void NewInputChannelPatch(cVNNetMessage& message);
    virtual void NewInputInsertReturn1Patch(cVNNetMessage& message);
    virtual void NewInputInsertReturn2Patch(cVNNetMessage& message);
    virtual void NewZoneInsertReturnPatch(cVNNetMessage& message);
    virtual void NewLocalOutputPatch(cVNNetMessage& message);
    virtual void NewiMX6Patch(cVNNetMessage& message);
    virtual void NewIOModulePortPatch(cVNNetMessage& message);
    virtual void NewVKOutputPatch(cVNNetMessage& message);
    virtual void NewExpnaderModulePatch(cVNNetMessage& message);
    /// One entry of a table changed; nothing here. Syscall thread, dispatch lock held.
    virtual void SourceChanged(ePatchType type, UWORD index, sAudioSource newSource, sAudioSource oldSource);

    /// Any thread, takes the poll lock. No source, with a report, for an index outside the table
    /// or an unknown type.
    sAudioSource GetSourceForPatch(ePatchType type, UWORD index);
    /// Any thread, takes the poll lock. Sends count sources as the whole table of method to the
    /// subscribers (the unit); this object's tables stay as they are, so the caller writes the
    /// new source into its table first. False, with a report, for a method that is not a patch
    /// parameter or a table too long for one message.
    bool SendNewPatch(UWORD method, const sAudioSource* sources, UWORD count);

    static ePatchTable PatchTableOfType(ePatchType type);
    static ePatchType PatchTypeOfTable(ePatchTable table);
    /// The editor's label of a destination, "%1" standing for the number plus one; null for an
    /// unknown type.
    static const char* GetPatchLabelFormat(ePatchType type);

private:
    /// Takes a whole table from the unit, calling SourceChanged per changed entry, then passes
    /// the message on. A message shorter than the table is reported and changes nothing.
    void ApplyPatchMessage(ePatchType type, cVNNetMessage& message);

    cVNNetMessage mPatchMessage;
};
