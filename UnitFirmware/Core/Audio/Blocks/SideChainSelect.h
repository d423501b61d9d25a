#pragma once

#include "Common/ChannelMapper/AudioSource.h"
#include "UnitFirmware/Core/Audio/Blocks/BlockDriver.h"
#include "UnitFirmware/Core/Audio/Blocks/BlockIntermediate.h"
#include "UnitFirmware/Core/System/NonVolatileRecord.h"
#include "UnitFirmware/Core/Audio/Blocks/ProcessingBlock.h"

#include <memory>
#include <string>

class cChannelMapper;
class cNonVolatileStorageManager;
class cSideChainSelectDriver;

/// The names of the key-select objects; numbers as shown to users, from 1.
namespace nSideChainSelectNames {
/// "Gate side chain, Input Channel %02d"
std::string InputGate(int channel);
/// "Compressor side chain, Input Channel %02d"
std::string InputCompressor(int channel);
/// "Compressor side chain, %s" with the mix channel's name
std::string MixCompressor(const char* mixName);
/// "SC Select Gate, Input Channel %02d - Intermediate"
std::string InputGateIntermediate(int channel);
/// "SC Select Compressor, Input Channel %02d - Intermediate"
std::string InputCompressorIntermediate(int channel);
/// "SC Select Compressor, Zone Channel %02d - Intermediate"
std::string ZoneCompressorIntermediate(int zone);
} // namespace nSideChainSelectNames

/// The flag word a key select sets its two bits in: a processor accessor's per-channel flags.
class cSideChainFlagMemory
{
public:
    virtual ~cSideChainFlagMemory();
    virtual void SetFlagMemory(UBYTE channel, UBYTE bit, bool set) = 0;
};

/// A processor accessor (input or mix processor) as flag memory; the processor is borrowed.
template <typename tProcessor>
class tSideChainFlagMemory final : public cSideChainFlagMemory
{
public:
    explicit tSideChainFlagMemory(tProcessor& processor)
        : mProcessor(processor)
    {
    }
    void SetFlagMemory(UBYTE channel, UBYTE bit, bool set) override { mProcessor.SetFlagMemory(channel, bit, set); }

private:
    tProcessor& mProcessor;
};

/// Which channel keys a gate or compressor: the own channel (self-keyed) or any input or zone,
/// routed by the channel mapper (borrowed). A source the mapper refuses, or one out of range,
/// falls back to the own channel and is informed. Kept in non-volatile cells. Owned by its
/// cSideChainSelectDriver; Syscall thread only.
class cSideChainSelect : public cProcessingBlock
{
public:
    enum : UWORD
    {
        kSource = 0, // two bytes: source type, source channel
        kNumberOfParameters = 1
    };
    static constexpr UWORD kStartSentinel = 275;
    static constexpr UWORD kEndSentinel = 5168;
    static constexpr UBYTE kStatusVersion = 1;
    static constexpr UWORD kStatusLength = 3;

    /// compressor: the kind (false: a gate's key). Takes its cells; with wrong sentinels or
    /// forceDefaults loads the defaults, else applies the stored source.
    cSideChainSelect(const char* name, cSideChainSelectDriver* driver, cChannelMapper* mapper,
                     eAudioChannelType ownType, UBYTE ownChannel, bool stereo, bool compressor,
                     cNonVolatileStorageManager& store, bool forceDefaults);
    ~cSideChainSelect() override;

    /// The own channel (a stereo pair's left one), applied and informed.
    void LoadDefaults() override;
    /// Applies the stored source: the mapper for another channel, then the two flag bits.
    void RefreshSource();
    /// Stores the source; an invalid one loads the defaults instead. Then applies it.
    void SetSource(eAudioChannelType type, UBYTE channel);
    /// A change of pairing returns to the defaults.
    void SetStereo(bool stereo);
    /// Whether the stored source is an input or zone within the unit's channels; loads the
    /// defaults when not.
    bool ValidateSource();
    /// Asks the mapper for the stored source; loads the defaults when it refuses.
    bool SetChannelMapperForSource();

    eAudioChannelType GetSourceType() const { return eAudioChannelType(mSourceType.Get()); }
    UBYTE GetSourceChannel() const { return mSourceChannel.Get(); }
    bool IsSelfKeyed() const { return mSelfKeyed; }
    bool GetStereo() const { return mStereo; }
    eAudioChannelType GetOwnType() const { return mOwnType; }
    UBYTE GetOwnChannel() const { return mOwnChannel; }

protected:
    bool ParameterMessage(const cVNNetMessage& message) override;
    bool ParameterValue(UWORD index, UWORD& value) const override;
    void WriteStatus(cVNNetMessage& reply) const override;
    void ApplyStatus(const cVNNetMessage& status) override;

private:
    bool IsOwnChannel(eAudioChannelType type, UBYTE channel) const;
    bool IsInRange(eAudioChannelType type, UBYTE channel) const;
    void StoreSource(eAudioChannelType type, UBYTE channel);
    UWORD SourceValue() const { return UWORD((UBYTE(GetSourceType()) << 8) | GetSourceChannel()); }

    cSideChainSelectDriver* mDriver;
    cChannelMapper* mMapper;
    eAudioChannelType mOwnType;
    UBYTE mOwnChannel;
    bool mStereo;
    bool mCompressor;
    bool mSelfKeyed = true;
    cNonVolatileRecord mRecord;
    tNonVolatileCell<ULONG> mSourceType;
    tNonVolatileCell<UBYTE> mSourceChannel;
};

/// Owns a cSideChainSelect and sets its channel's stereo and self-keyed flag bits in the
/// processor's flag memory (none: nothing is written). Owned by the input or mix channel;
/// Syscall thread only.
class cSideChainSelectDriver : public tBlockDriver<cSideChainSelect>
{
public:
    // The input processor's flag bits of the two kinds of key.
    static constexpr UBYTE kGateStereoBit = 0;
    static constexpr UBYTE kGateSelfKeyedBit = 1;
    static constexpr UBYTE kCompressorStereoBit = 2;
    static constexpr UBYTE kCompressorSelfKeyedBit = 3;

    /// processor: any accessor with SetFlagMemory(channel, bit, set), borrowed.
    template <typename tProcessor>
    cSideChainSelectDriver(const char* name, cChannelMapper* mapper, eAudioChannelType ownType, UBYTE ownChannel,
                           bool stereo, bool compressor, cNonVolatileStorageManager& store, tProcessor* processor,
                           UBYTE stereoBit, UBYTE selfKeyedBit, bool forceDefaults)
        : cSideChainSelectDriver(name, mapper, ownType, ownChannel, stereo, compressor, store,
                                 processor ? std::make_unique<tSideChainFlagMemory<tProcessor>>(*processor) : nullptr,
                                 stereoBit, selfKeyedBit, forceDefaults)
    {
    }
    /// flags null: no processor.
    cSideChainSelectDriver(const char* name, cChannelMapper* mapper, eAudioChannelType ownType, UBYTE ownChannel,
                           bool stereo, bool compressor, cNonVolatileStorageManager& store,
                           std::unique_ptr<cSideChainFlagMemory> flags, UBYTE stereoBit, UBYTE selfKeyedBit,
                           bool forceDefaults);

    void SetStereo(bool stereo);
    void RefreshSource();
    /// The self-keyed bit, then the stereo bit, of the own channel.
    void SetSource(bool stereo, bool selfKeyed);

    cSideChainSelect* GetSelect() const { return GetBlock(); }

private:
    std::unique_ptr<cSideChainFlagMemory> mFlags;
    UBYTE mChannel;
    UBYTE mStereoBit;
    UBYTE mSelfKeyedBit;
};

/// The key select's intermediate: a copy of the source (0, 0 at first), linked both ways with
/// the select (sync) and one way, without sync, to a stereo partner's select. Owned by the object
/// factory; Syscall thread only.
class cSideChainSelectIntermediate : public cBlockIntermediate
{
public:
    /// src2 null or empty for a mono channel.
    cSideChainSelectIntermediate(const char* name, const char* src, const char* src2);

    /// Queues the links (or, with remove, their removal).
    void CreateAssignments(const char* src, const char* src2, bool remove = false);
};
