#pragma once

#include "UnitFirmware/Core/Audio/Blocks/BlockIntermediate.h"
#include "UnitFirmware/Core/Audio/Blocks/GraphicEQUnit.h"

/// The graphic EQ's intermediate: RAM copies of the faders, bypass and type that clients read and
/// set, and of the words. Its per-band numbers are one above the unit's, which frees 4100 for the
/// graph invalidate it sends clients when words change. Passes the left unit's computed words to a
/// stereo partner, which copies them. Owned by the object factory; Syscall thread only.
class cGraphicEqIntermediate : public cBlockIntermediate
{
public:
    static constexpr int kBands = cGraphicEQUnit::kBands;
    enum : UWORD
    {
        kBypass = PARAMETER_BASE + 0,
        kSettings = PARAMETER_BASE + 1,
        kType = PARAMETER_BASE + 2,
        kBandWords = PARAMETER_BASE + 3,
        kGraphInvalidate = PARAMETER_BASE + 4,
        kBandRecord = PARAMETER_BASE + 5,     // + j
        kFader = PARAMETER_BASE + 5 + kBands, // + j
        kNumberOfParameters = 5 + 2 * kBands
    };

    /// src2 null or empty for a mono channel.
    cGraphicEqIntermediate(const char* name, const char* src, const char* src2);

    /// Queues the links (or, with remove, their removal).
    void CreateAssignments(const char* src, const char* src2, bool remove = false);

    UWORD GetFader(int band) const { return GetCopy(UWORD(kFader + band)); }
    cGraphicEQUnit::sBandWords GetWords(int band) const { return mWords[band]; }
    bool GetBypass() const { return GetCopy(kBypass) != 0; }
    UBYTE GetType() const { return UBYTE(GetCopy(kType)); }

protected:
    /// The unit's settings, band records and band words.
    bool OtherMessage(cVNNetMessage& message) override;
    /// Every band's words, and the graph invalidate.
    bool SyncUpOther(UWORD connectionId, UWORD handle, UWORD destinationMethod, UWORD sourceMethod) override;

private:
    /// The unit's settings: informs clients of what differs, then passes them on.
    void GraphicSet(cVNNetMessage& message);
    void NewBandCoeffData(cVNNetMessage& message);
    void SendGraphData(int band);
    void SendGraphInvalidate();
    void Inform(UWORD method);

    cGraphicEQUnit::sBandWords mWords[kBands];
};
