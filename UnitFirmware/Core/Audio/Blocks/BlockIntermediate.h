#pragma once

#include "UnitFirmware/Core/Audio/Blocks/ProcessingBlock.h"

#include <vector>

/// One parameter an intermediate links and keeps a copy of.
struct sIntermediateParameter
{
    UWORD mMethod;
    eParamPayload mPayload; // a single value, not a record
    UWORD mInitialValue;
    /// Passed on only when it changes the copy; by the rule it is passed on also when unchanged.
    bool mOnlyChanges = false;
};

/// The object that clients address instead of a block ("<block name> - Intermediate"): keeps a
/// copy of each linked parameter and is linked to the block of a mono channel, or to both blocks
/// of a stereo pair, so that one client change reaches both channels. Links at construction:
/// each parameter from src to itself (sync, both ways), then with src2 from itself to src2 (sync,
/// one way). A linked parameter's message is stored and passed on to every other subscriber;
/// the records and worked-out values of a derived intermediate go to its hooks; every other
/// method reaches cNetObject. No cells, no status. Owned by the unit's object factory; Syscall
/// thread only.
class cBlockIntermediate : public cNetObject
{
public:
    /// src2 null or empty for a mono channel.
    cBlockIntermediate(const char* name, UWORD numberOfParameters, const sIntermediateParameter* parameters,
                       size_t count, const char* src, const char* src2);
    ~cBlockIntermediate() override;

    void EntrypointMessage(cVNNetMessage& message) override;
    /// Answers a linked parameter from its copy; others go to SyncUpOther, then to cNetObject,
    /// which reports them.
    void UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod, UWORD sourceMethod) override;

    /// Queues the links described above; with remove, their removal.
    void CreateAssignments(const char* src, const char* src2, bool remove = false);

    /// The copy of a linked parameter as it travels (booleans as 0 or 1); 0 for any other method.
    UWORD GetCopy(UWORD method) const;

protected:
    /// For an intermediate that queues links of its own: keeps the parameters and links nothing.
    cBlockIntermediate(const char* name, UWORD numberOfParameters, std::vector<sIntermediateParameter> parameters);

    /// A message for a method that is not a linked parameter (a record, a value worked out from
    /// the copies): true when the intermediate took it, false to have cNetObject report it.
    virtual bool OtherMessage(cVNNetMessage& message);
    /// The same for a sync-up: true when answered.
    virtual bool SyncUpOther(UWORD connectionId, UWORD handle, UWORD destinationMethod, UWORD sourceMethod);

    /// Whether message carries length payload bytes; a shorter one is reported.
    bool HasLength(const cVNNetMessage& message, UWORD length) const;
    /// The value of method's parameter read out of record at offset in its kind: when it differs
    /// from the copy it is stored and told to every subscriber but the record's sender. Returns
    /// whether it differed; false, with a report, for a method that is not linked.
    bool TakeFromRecord(const cVNNetMessage& record, UWORD method, UWORD offset);
    /// The reply message addressed to a syncing subscriber; the caller writes its payload and
    /// sends it.
    cVNNetMessage& SyncUpReply(UWORD connectionId, UWORD handle, UWORD destinationMethod);

private:
    /// The entry of method, or null when it is not linked.
    const sIntermediateParameter* Find(UWORD method, size_t* at = nullptr) const;

    std::vector<sIntermediateParameter> mParameters;
    std::vector<UWORD> mCopies;
};
