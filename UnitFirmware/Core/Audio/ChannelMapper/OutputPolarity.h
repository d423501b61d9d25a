#pragma once

#include "VNNet/Core/NetObject.h"

#include <memory>

class cNonVolatileStorageManager;

/// Where a changed output polarity is reported, by output (0-based) of its kind: the channel
/// mapper implements it and makes the output's entry again. Syscall thread.
class cOutputPolarityListener
{
public:
    virtual void NewLocalOutputPolarity(UBYTE output) = 0;
    virtual void NewTetherPolarity(UBYTE output) = 0;
    virtual void NewPortBPolarity(UBYTE output) = 0;

protected:
    ~cOutputPolarityListener() = default;
};

/// "Output Socket Polarity": the inversion flag of every physical output (the unit's 12, the
/// Tether port's 128 and the option card's 128), kept in non-volatile storage. The inversion
/// happens where the output is patched, so each change has the channel mapper make that
/// output's entry again. Made and owned by the channel mapper; Syscall thread.
class cOutputPolarity : public cNetObject
{
public:
    static constexpr UWORD SENTINEL_BEGINNING = 14117;
    static constexpr UWORD SENTINEL_END = 28604;
    static constexpr UBYTE OUTPUT_POLARITY_VERSION1 = 1;
    static constexpr UWORD kNumberOfLocalOutputs = 12;
    static constexpr UWORD kNumberOfTetherOutputs = 128;
    static constexpr UWORD kNumberOfPortBOutputs = 128;
    static constexpr UWORD kNumberOfOutputs = kNumberOfLocalOutputs + kNumberOfTetherOutputs + kNumberOfPortBOutputs;
    // Parameter indexes of each group's first output.
    static constexpr UWORD kFirstTetherParameter = kNumberOfLocalOutputs;
    static constexpr UWORD kFirstPortBParameter = kNumberOfLocalOutputs + kNumberOfTetherOutputs;
    static constexpr UWORD kStatusLength = 1 + kNumberOfOutputs;

    /// Registers (268 parameters, no ticks) and takes its cells; wrong sentinels clear every flag
    /// without telling the channel mapper, which reads the flags when it makes its entries.
    cOutputPolarity(const char* name, cNonVolatileStorageManager& storage, cOutputPolarityListener* channelMapper);
    ~cOutputPolarity() override;

    void EntrypointMessage(cVNNetMessage& message) override;
    void UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod, UWORD sourceMethod) override;

    /// Store the flag and make the output's entry again; no inform. False, reported, for an
    /// output outside its group.
    bool NewLocalOutputPolarity(UBYTE output, bool inverted);
    bool NewTetherPolarity(UBYTE output, bool inverted);
    bool NewPortBPolarity(UBYTE output, bool inverted);
    // False outside the group.
    bool IsLocalOutputInverted(UWORD output) const;
    bool IsTetherOutputInverted(UWORD output) const;
    bool IsPortBOutputInverted(UWORD output) const;

    /// Replaces the message's payload with the status block.
    void WriteStatus(cVNNetMessage& message) const;
    void GetStatus(const cVNNetMessage& request);
    /// Applies a status block: every flag that differs is stored, its output made again and its
    /// parameter informed. False, reported, for another version or a short block: nothing changes.
    bool SetStatus(const cVNNetMessage& message);
    /// Normal polarity everywhere; informs every output it set and all of the option card's.
    void Reset();

    void SetRecallSafe(bool safe) { mRecallSafe = safe; }
    bool IsRecallSafe() const { return mRecallSafe; }
    bool IsKeptInStorage() const { return !mFallbackCells; }

private:
    /// Stores flag k (parameter index) and makes its output's entry again.
    void SetFlag(UWORD index, bool inverted);
    void InformFlag(UWORD index, UBYTE value);
    /// The cell of parameter index; null outside the flags.
    UBYTE* FlagCell(UWORD index) const;

    cOutputPolarityListener* mChannelMapper;
    bool mRecallSafe = false;
    UBYTE* mStartSentinel = nullptr;
    UBYTE* mLocalFlags = nullptr;
    UBYTE* mTetherFlags = nullptr;
    UBYTE* mPortBFlags = nullptr;
    UBYTE* mEndSentinel = nullptr;
    std::unique_ptr<UBYTE[]> mFallbackCells;
};
