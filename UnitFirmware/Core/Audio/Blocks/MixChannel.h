#pragma once

#include "VNNet/Core/VNTypes.h"

#include <memory>
#include <string>

class cChannelMapper;
class cCompressorDriver;
class cFPGADelayUnitBase;
class cFPGAMixProc;
class cFPGAMixProcManager;
class cGraphicEQDriver;
class cInsertDriver;
class cLimiterDriver;
class cMixDelayDriver;
class cNonVolatileStorageManager;
class cParametricEQDriver;
class cSideChainSelectDriver;
struct sMixSceneSafeRecallFilter;

/// The names of the mix channels; numbers as shown to users, from 1.
namespace nMixChannelNames {
/// "Zone %02d"
std::string Zone(int zone);
/// "XOver Zone %02d Way %02d - %02d" (zone, way, number of ways)
std::string XOverWay(int zone, int way, int ways);
/// "Unused Mix %02d"
std::string UnusedMix(int mix);
} // namespace nMixChannelNames

/// One output path of the mix engine (a zone, a crossover way or an unused mix): builds and owns
/// the fixed chain of blocks on the mix processor, in the order the processor runs them, and
/// hands them resets, scene safes, the insert's assignment and the stereo state. Every block
/// takes its cells in the constructor, so a rebuild over the same cells with reset set starts
/// them from their defaults. Owned by the audio core; made and destroyed under the poll lock or
/// on the Syscall thread, then Syscall thread only.
class cMixChannel
{
public:
    /// stereo: the zone pair's stereo flag (false for crossover ways and unused mixes); ways and
    /// way are 0 unless xOverWay.
    cMixChannel(const char* name, UBYTE mix, cNonVolatileStorageManager& store, bool stereo,
                cFPGAMixProcManager* mixProcManager, cFPGADelayUnitBase* delayUnit, cChannelMapper* mapper, bool reset,
                bool xOverWay, UBYTE ways, UBYTE way);
    virtual ~cMixChannel();
    cMixChannel(const cMixChannel&) = delete;
    cMixChannel& operator=(const cMixChannel&) = delete;

    /// Every block to its defaults, in the chain's reset order.
    void Reset();
    /// The zone's scene safes to the blocks.
    void RecallFilterChanged(const sMixSceneSafeRecallFilter& filter);
    /// A crossover way's one safe flag to every block but the insert.
    void XOverRecallFilterChanged(bool filtered);
    /// The channel mapper: the zone's insert return is patched or not.
    void AssignInsert(bool assigned);
    /// Only the compressor's key select takes the stereo state.
    void SetStereo(bool stereo);
    void RefreshSideChainSources();

    const std::string& GetName() const { return mName; }
    UBYTE GetMix() const { return mMix; }
    cParametricEQDriver* GetParametricEQDriver() const { return mParametricEQ.get(); }
    cParametricEQDriver* GetGeqPeqDriver() const { return mGeqPeq.get(); }
    cGraphicEQDriver* GetGraphicEQDriver() const { return mGraphicEQ.get(); }
    cCompressorDriver* GetCompressorDriver() const { return mCompressor.get(); }
    cSideChainSelectDriver* GetSideChainSelectDriver() const { return mSideChainSelect.get(); }
    cInsertDriver* GetInsertDriver() const { return mInsert.get(); }
    cMixDelayDriver* GetMixDelayDriver() const { return mDelay.get(); }
    cLimiterDriver* GetLimiterDriver() const { return mLimiter.get(); }

private:
    std::string mName;
    UBYTE mMix;
    // Held in this order; built in the processor's order, destroyed in this one.
    std::unique_ptr<cParametricEQDriver> mParametricEQ;
    std::unique_ptr<cParametricEQDriver> mGeqPeq;
    std::unique_ptr<cGraphicEQDriver> mGraphicEQ;
    std::unique_ptr<cCompressorDriver> mCompressor;
    std::unique_ptr<cSideChainSelectDriver> mSideChainSelect;
    std::unique_ptr<cInsertDriver> mInsert;
    std::unique_ptr<cMixDelayDriver> mDelay;
    std::unique_ptr<cLimiterDriver> mLimiter;
};
