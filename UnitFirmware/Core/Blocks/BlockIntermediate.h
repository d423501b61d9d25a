#pragma once

#include "UnitFirmware/Core/Blocks/ProcessingBlock.h"

#include <vector>

/// One parameter an intermediate links and keeps a copy of.
struct sIntermediateParameter
{
    UWORD mMethod;
    eParamPayload mPayload; // a single value, not a record
    UWORD mInitialValue;
};

/// The object that clients address instead of a block ("<block name> - Intermediate"): keeps a
/// copy of each linked parameter and is linked to the block of a mono channel, or to both blocks
/// of a stereo pair, so that one client change reaches both channels. Links at construction:
/// each parameter from src to itself (sync, both ways), then with src2 from itself to src2 (sync,
/// one way). A linked parameter's message is stored and passed on to every other subscriber;
/// every other method reaches cNetObject. No cells, no status. Owned by the unit's object
/// factory; Syscall thread only.
class cBlockIntermediate : public cNetObject
{
public:
    /// src2 null or empty for a mono channel.
    cBlockIntermediate(const char* name, UWORD numberOfParameters, const sIntermediateParameter* parameters,
                       size_t count, const char* src, const char* src2);
    ~cBlockIntermediate() override;

    void EntrypointMessage(cVNNetMessage& message) override;
    /// Answers a linked parameter from its copy; others go to cNetObject, which reports them.
    void UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod, UWORD sourceMethod) override;

    /// Queues the links described above; with remove, their removal.
    void CreateAssignments(const char* src, const char* src2, bool remove = false);

    /// The copy of a linked parameter (booleans as 0 or 1); 0 for any other method.
    UWORD GetCopy(UWORD method) const;

private:
    /// The entry of method, or null when it is not linked.
    const sIntermediateParameter* Find(UWORD method, size_t* at = nullptr) const;

    const sIntermediateParameter* mParameters;
    size_t mCount;
    std::vector<UWORD> mCopies;
};
