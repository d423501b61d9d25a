#pragma once

#include "UnitFirmware/Core/Blocks/GraphicEQUnit.h"
#include "VNNet/Core/NetObject.h"

/// The graphic EQ's intermediate: RAM copies of the faders, words, bypass and type that clients
/// read and set. Its per-band numbers are one above the unit's, which frees 4100 for the graph
/// invalidate it sends clients when words change. Passes the left unit's computed words to a
/// stereo partner, which copies them. Owned by the object factory; Syscall thread only.
class cGraphicEqIntermediate : public cNetObject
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
        kBandRecord = PARAMETER_BASE + 5, // + j
        kFader = PARAMETER_BASE + 5 + kBands, // + j
        kNumberOfParameters = 5 + 2 * kBands
    };

    /// src2 null or empty for a mono channel.
    cGraphicEqIntermediate(const char* name, const char* src, const char* src2);
    ~cGraphicEqIntermediate() override;

    void EntrypointMessage(cVNNetMessage& message) override;
    void UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod, UWORD sourceMethod) override;

    /// Queues the links (or, with remove, their removal).
    void CreateAssignments(const char* src, const char* src2, bool remove = false);

    UWORD GetFader(int band) const { return mFaders[band]; }
    cGraphicEQUnit::sBandWords GetWords(int band) const { return mWords[band]; }
    bool GetBypass() const { return mBypass; }
    UBYTE GetType() const { return mType; }

private:
    /// The unit's settings: informs clients of what differs, then passes them on.
    void GraphicSet(cVNNetMessage& message);
    void NewBandCoeffData(cVNNetMessage& message);
    void SendGraphData(int band);
    void SendGraphInvalidate();
    /// Every band's words to one subscriber, 28 messages.
    void FlushAllGraphData(UWORD connectionId, UWORD handle, UWORD destinationMethod);
    void Inform(UWORD method);
    bool HasLength(const cVNNetMessage& message, UWORD length) const;

    UWORD mFaders[kBands];
    cGraphicEQUnit::sBandWords mWords[kBands];
    bool mBypass = false;
    UBYTE mType = 0;
};
