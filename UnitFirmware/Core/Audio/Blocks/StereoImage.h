#pragma once

#include "UnitFirmware/Core/Audio/Blocks/BlockDriver.h"
#include "UnitFirmware/Core/System/NonVolatileRecord.h"
#include "UnitFirmware/Core/Audio/Blocks/ProcessingBlock.h"

#include <string>

class cFPGAInputProc;
class cNonVolatileStorageManager;
class cStereoImageDriver;

/// How a stereo channel mixes its own and its partner's signal.
enum eStereoImageMode : UBYTE
{
    STEREO_IMAGE_LR = 0,      // "L / R"
    STEREO_IMAGE_RL = 1,      // "R / L"
    STEREO_IMAGE_L_POL_R = 2, // "L -Pol / R"
    STEREO_IMAGE_R_POL_L = 3, // "R -Pol / L"
    STEREO_IMAGE_MONO = 4,    // "Mono"
    STEREO_IMAGE_LL = 5,      // "L / L"
    STEREO_IMAGE_RR = 6,      // "R / R"
    STEREO_IMAGE_MS = 7,      // "M / S"
    NUMBER_OF_STEREO_IMAGE_MODES = 8
};

namespace nStereoImageNames {
/// "Stereo Image Input Channel %02d", the channel number from 1.
std::string StereoImage(int channel);
/// "Stereo Image Input Channel %02d - Intermediate", the left channel's number from 1.
std::string Intermediate(int channel);
} // namespace nStereoImageNames

/// An input channel's stereo-image stage: width and mode, kept in its cells. On a mono channel
/// it passes the channel unchanged whatever they say. Owned by its cStereoImageDriver; Syscall
/// thread only.
class cStereoImage : public cProcessingBlock
{
public:
    enum : UWORD
    {
        kWidth = 0, // UWORD 0 to 100, stored as received
        kMode = 1,  // UBYTE eStereoImageMode
        kNumberOfParameters = 2
    };
    static constexpr UWORD kStartSentinel = 11093;
    static constexpr UWORD kEndSentinel = 38769;
    static constexpr UWORD kDefaultWidth = 100;
    static constexpr UBYTE kStatusVersion = 1;
    static constexpr UWORD kStatusLength = 4;

    cStereoImage(const char* name, cStereoImageDriver* driver, UBYTE channel, cNonVolatileStorageManager& store,
                 bool stereo);
    ~cStereoImage() override;

    /// Width 100, mode 0, written and informed.
    void LoadDefaults() override;
    /// Writes the coefficients for the settings (unity and 0 on a mono channel).
    void UpdateDriver();
    /// A change of the pair's stereo state resets width and mode.
    void SetStereo(bool stereo);
    void InformObjectsOfNewSettings();

    UWORD GetWidth() const { return mWidth.Get(); }
    UBYTE GetMode() const { return mMode.Get(); }
    bool IsStereo() const { return mStereo; }

protected:
    bool ParameterMessage(const cVNNetMessage& message) override;
    bool ParameterValue(UWORD index, UWORD& value) const override;
    void WriteStatus(cVNNetMessage& reply) const override;
    void ApplyStatus(const cVNNetMessage& status) override;

private:
    cStereoImageDriver* mDriver;
    bool mStereo;
    cNonVolatileRecord mRecord;
    tNonVolatileCell<UWORD> mWidth;
    tNonVolatileCell<UBYTE> mMode;
};

/// Owns a cStereoImage and writes its two coefficients (own signal, partner's signal) through
/// the input processor (borrowed, may be absent). Owned by the input channel; Syscall thread.
class cStereoImageDriver : public tBlockDriver<cStereoImage>
{
public:
    /// left: the first channel of a pair (an even channel index).
    cStereoImageDriver(const char* name, bool left, cNonVolatileStorageManager& store, UBYTE channel,
                       cFPGAInputProc* processor, UWORD ownAddress, UWORD crossAddress, bool stereo);

    /// The coefficients of width and mode for this side; a width above 100 is reported and taken
    /// as 100, a mode above 7 is reported and silences the channel.
    void SetStereoImage(UWORD width, eStereoImageMode mode);
    /// A mono channel: own unity, cross 0.
    void SetMono();
    void SetStereo(bool stereo);

    /// The width laws in 1/256 dB (truncated toward zero), width 0 to 100: the direct gain, the
    /// crossed gain (off at 100) and the side gain (off at 0).
    static SWORD DirectGain(int width);
    static SWORD CrossedGain(int width);
    static SWORD SideGain(int width);

    cStereoImage* GetStereoImage() const { return GetBlock(); }
    bool IsLeft() const { return mLeft; }

private:
    void Write(SWORD own, bool invertOwn, SWORD cross, bool invertCross);

    bool mLeft;
    cFPGAInputProc* mProcessor;
    UWORD mOwnAddress;
    UWORD mCrossAddress;
};

/// "Stereo Image Input Channel %02d - Intermediate": what clients address for a stereo pair.
/// Keeps the pair's width and mode; a client change reaches both blocks, a change made by the
/// left block becomes the pair's value, one made only by the right block is pushed back.
/// Not a cBlockIntermediate: its values are no copies of one block parameter but cross between
/// the client's and both blocks' numbers. Made by the object factory for each stereo input pair;
/// Syscall thread only.
class cStereoImageIntermediate : public cNetObject
{
public:
    enum : UWORD
    {
        kClientWidth = 0x1001,
        kClientMode = 0x1002,
        kLeftWidth = 0x1003,
        kLeftMode = 0x1004,
        kRightWidth = 0x1005,
        kRightMode = 0x1006,
        kNumberOfParameters = 7
    };

    /// leftChannel from 0.
    cStereoImageIntermediate(const char* name, UBYTE leftChannel);
    ~cStereoImageIntermediate() override;

    void EntrypointMessage(cVNNetMessage& message) override;
    void UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod, UWORD sourceMethod) override;

    /// Queues the four links to the pair's blocks (sync, both ways); with remove, their removal.
    void CreateAssignments(bool remove = false);

    UWORD GetWidth() const { return mWidth; }
    UBYTE GetMode() const { return mMode; }

private:
    void NewWidth(const cVNNetMessage& message);
    void NewMode(const cVNNetMessage& message);
    void NewLeftWidth(const cVNNetMessage& message);
    void NewLeftMode(const cVNNetMessage& message);
    void NewRightWidth(const cVNNetMessage& message);
    void NewRightMode(const cVNNetMessage& message);
    void Inform(UWORD method, UWORD value, bool word);

    UBYTE mLeftChannel;
    UWORD mWidth = cStereoImage::kDefaultWidth;
    UBYTE mMode = 0;
};
