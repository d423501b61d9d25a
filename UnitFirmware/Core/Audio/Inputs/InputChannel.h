#pragma once

#include "UnitFirmware/Core/Audio/Inputs/InputDigitalAttenuatorDriver.h"
#include "UnitFirmware/Core/Audio/Inputs/InputTrimMIDISender.h"

#include <memory>

class cChannelMapper;
class cCompressorDriver;
class cDirectOutputDriver;
class cFPGADelayUnitBase;
class cFPGAInputProc;
class cGateDriver;
class cInputDelayDriver;
class cInsertDriver;
class cNonVolatileStorageManager;
class cParametricEQDriver;
class cSideChainPEQDriver;
class cSideChainSelectDriver;
class cStereoImageDriver;
struct sInputSceneSafeRecallFilter;

/// One input's processing chain: builds and owns the drivers of its blocks over the input
/// processor and the delay unit (each driver owns the networked object the editor and the
/// intermediates link to), and hands them resets, stereo changes, scene safes, insert
/// assignments and MIDI trims. The build order is the order of the blocks' cells. Owned by the
/// audio core; built and destroyed under the poll lock or on the Syscall thread, then Syscall
/// thread only.
class cInputChannel : public cInputAttenuationListener
{
public:
    /// stereo: the input pair's stereo flag; processor and delayUnit may be null (nothing is
    /// written), and so may midi (no trim goes out over MIDI).
    cInputChannel(cInputTrimMIDISender* midi, UBYTE channel, cNonVolatileStorageManager& storage, bool stereo,
                  cFPGAInputProc* processor, cFPGADelayUnitBase* delayUnit, cChannelMapper* mapper);
    virtual ~cInputChannel();
    cInputChannel(const cInputChannel&) = delete;
    cInputChannel& operator=(const cInputChannel&) = delete;

    /// Every block back to its defaults, in the chain's reset order; the trim's compensation
    /// switch goes off.
    void Reset();
    /// The stereo image and the direct output take the state; a key select reloads its defaults
    /// only when its own stereo flag differs.
    void SetStereo(bool stereo);
    void RefreshSideChainSources();
    /// The input's scene safes to the blocks.
    void RecallFilterChanged(const sInputSceneSafeRecallFilter& filter);
    /// The channel mapper: insert 1's or insert 2's return is patched or not.
    void AssignInsert1(bool assigned);
    void AssignInsert2(bool assigned);
    /// A trim code from the MIDI manager.
    void MIDITrim(UWORD code);
    /// The trim as a gain code.
    UWORD GetTrim() const;
    /// After each trim change: the trim goes out over MIDI (once the unit has a MIDI manager).
    void NewAttenuation() override;

    UBYTE GetChannel() const { return mChannel; }
    cInputDigitalAttenuatorDriver* GetAttenuatorDriver() const { return mAttenuator.get(); }
    cStereoImageDriver* GetStereoImageDriver() const { return mStereoImage.get(); }
    cSideChainPEQDriver* GetSideChainPEQDriver() const { return mSideChainPEQ.get(); }
    cGateDriver* GetGateDriver() const { return mGate.get(); }
    cParametricEQDriver* GetParametricEQDriver() const { return mParametricEQ.get(); }
    cCompressorDriver* GetCompressorDriver() const { return mCompressor.get(); }
    cDirectOutputDriver* GetDirectOutputDriver() const { return mDirectOutput.get(); }
    cInsertDriver* GetInsert1Driver() const { return mInsert1.get(); }
    cInsertDriver* GetInsert2Driver() const { return mInsert2.get(); }
    cSideChainSelectDriver* GetGateSideChainSelectDriver() const { return mGateSideChainSelect.get(); }
    cSideChainSelectDriver* GetCompressorSideChainSelectDriver() const { return mCompressorSideChainSelect.get(); }
    cInputDelayDriver* GetDelayDriver() const { return mDelay.get(); }

private:
    cInputTrimMIDISender* mMIDI;
    UBYTE mChannel;
    std::unique_ptr<cStereoImageDriver> mStereoImage;
    std::unique_ptr<cInputDigitalAttenuatorDriver> mAttenuator;
    std::unique_ptr<cSideChainPEQDriver> mSideChainPEQ;
    std::unique_ptr<cGateDriver> mGate;
    std::unique_ptr<cParametricEQDriver> mParametricEQ;
    std::unique_ptr<cCompressorDriver> mCompressor;
    std::unique_ptr<cDirectOutputDriver> mDirectOutput;
    std::unique_ptr<cInsertDriver> mInsert1;
    std::unique_ptr<cInsertDriver> mInsert2;
    std::unique_ptr<cSideChainSelectDriver> mGateSideChainSelect;
    std::unique_ptr<cSideChainSelectDriver> mCompressorSideChainSelect;
    std::unique_ptr<cInputDelayDriver> mDelay;
};
