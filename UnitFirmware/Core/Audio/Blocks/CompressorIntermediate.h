#pragma once

#include "UnitFirmware/Core/Audio/Blocks/CompressorModels.h"
#include "UnitFirmware/Core/Audio/Blocks/SideChainPEQ.h"

/// The compressor's intermediate ("Compressor Input Channel %02d - Intermediate", "Compressor,
/// Zone Channel %02d - Intermediate"): keeps a copy of every compressor parameter, is linked to
/// the compressor of a mono channel or to both compressors of a stereo pair, and splits the key
/// filter's records from the (left) compressor into single settings for its clients. A key-filter
/// change reaches only the left compressor, which computes; its record goes on to the right one,
/// which takes the coefficients as they are. Key-filter settings go on only when they change a
/// copy, its band gains compared as gains. Owned by the object factory; Syscall thread only.
class cCompressorIntermediate : private sCompressorLayout, public cKeyFilterIntermediate
{
public:
    using sCompressorLayout::kNumberOfParameters;

    /// src2 null or empty for a mono channel.
    cCompressorIntermediate(const char* name, const char* src, const char* src2);

    /// Queues the five steps of links (or, with remove, their removal).
    void CreateAssignments(const char* src, const char* src2, bool remove = false);

protected:
    /// The makeup range (passed on only), then the key filter's records.
    bool OtherMessage(cVNNetMessage& message) override;
    /// The makeup range of the model copy.
    bool SyncUpOther(UWORD connectionId, UWORD handle, UWORD destinationMethod, UWORD sourceMethod) override;
};
