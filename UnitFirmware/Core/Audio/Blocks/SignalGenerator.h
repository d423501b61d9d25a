#pragma once

#include "UnitFirmware/Core/System/NonVolatileRecord.h"
#include "UnitFirmware/Core/Audio/Blocks/ProcessingBlock.h"
#include "VNNet/Core/PollLock.h"

class cFPGAMonitorProc;
class cNonVolatileStorageManager;
class cSignalGeneratorManager;
struct sSigGenParameterList;

/// One test-signal generator's words in the monitor processor: its two gains, its oscillator and
/// its two noise biquads. Owns its "Signal Generator %02d". Owned by the object factory; made and
/// destroyed on the Syscall thread or under the poll lock, then Syscall thread.
class cSignalGeneratorDriver
{
public:
    static constexpr const char* kNameFormat = "Signal Generator %02d";
    static constexpr int kWordsPerFilter = 10;

    /// generator from 0 to 7; a null processor (or a generator it has no block for) writes nothing.
    cSignalGeneratorDriver(cFPGAMonitorProc* monitor, cNonVolatileStorageManager& storage, UBYTE generator);
    virtual ~cSignalGeneratorDriver();
    cSignalGeneratorDriver(const cSignalGeneratorDriver&) = delete;
    cSignalGeneratorDriver& operator=(const cSignalGeneratorDriver&) = delete;

    void NewGainCoeffs(ULONG sineGain, ULONG noiseGain);
    /// The start value first, then the coefficient.
    void NewOscCoeffs(ULONG coefficient, ULONG startValue);
    /// Both noise biquads, five words each in their written order.
    void NewFilterCoeffs(const ULONG (&words)[kWordsPerFilter]);

    cSignalGeneratorManager* GetManager() const { return mManager.get(); }

private:
    cFPGAMonitorProc* mMonitor;
    const sSigGenParameterList* mParameters;
    tNetObjectPtr<cSignalGeneratorManager> mManager;
};

/// "Signal Generator %02d": a sine, white, pink or band-pass noise at a level, made by the
/// monitor processor from the coefficients this object works out. A type change (or a status
/// recall) silences the generator, writes the coefficients on the 10th tick after and the gain on
/// the 19th; a frequency change applies at once. Kept in non-volatile cells. Ticks only while
/// such a sequence runs. Owned by its driver; Syscall thread only.
class cSignalGeneratorManager : public cProcessingBlock
{
public:
    enum eSignalType : ULONG
    {
        eSine = 0,
        eWhiteNoise = 1,
        ePinkNoise = 2,
        eBandPassNoise = 3
    };
    enum : UWORD
    {
        kSignalType = 0, // UBYTE
        kFrequency = 1,  // UWORD frequency code
        kGain = 2,       // UWORD gain code of the kept gain + kGainOffset
        kMute = 3,       // UBYTE switch
        kNumberOfParameters = 4
    };
    static constexpr UWORD kStartSentinel = 61423;
    static constexpr UWORD kEndSentinel = 43690;
    static constexpr UWORD kDefaultFrequency = 31249; // 440 Hz
    static constexpr SWORD kDefaultGain = -7680;
    /// The kept gain lies this far below the gain on the wire.
    static constexpr int kGainOffset = 7690;
    static constexpr SWORD kGainOff = -32767;
    static constexpr UBYTE kStatusVersion = 1;
    static constexpr UWORD kStatusLength = 7;
    /// Ticks after a type change: coefficients at the first, gain at the second.
    static constexpr UWORD kCoefficientTick = 9;
    static constexpr UWORD kGainTick = 18;
    static constexpr double kSampleRate = 96000.0;

    cSignalGeneratorManager(const char* name, cSignalGeneratorDriver* driver, cNonVolatileStorageManager& storage);
    ~cSignalGeneratorManager() override;

    void ActionTick() override;

    // The stored settings.
    ULONG GetSignalType() const { return mSignalType.Get(); }
    UWORD GetFrequency() const { return mFrequency.Get(); }
    SWORD GetKeptGain() const { return mGain.Get(); }
    bool GetMute() const { return mMute.Get() != 0; }
    bool IsUpdating() const { return mUpdating; }

    /// The kept gain of a wire gain code: off, and every gain too low to keep, is kGainOff.
    static SWORD KeptGainFromWire(UWORD code);
    /// The wire gain code of a kept gain.
    static UWORD WireFromKeptGain(SWORD kept);
    /// trunc(value x 2^30) + offset as a 32-bit word, saturated; not a number gives 0.
    static ULONG Fixed30(double value, double offset = 0.0);

    // The coefficient sets, ten words for the two biquads.
    static void FillCoeffsWhiteNoise(ULONG (&words)[cSignalGeneratorDriver::kWordsPerFilter]);
    static void FillCoeffsPinkNoise(ULONG (&words)[cSignalGeneratorDriver::kWordsPerFilter]);
    static void FillCoeffsBandPassNoise(double frequency, ULONG (&words)[cSignalGeneratorDriver::kWordsPerFilter]);
    static ULONG OscCoef(double frequency);
    static ULONG OscTapInit(double frequency);

protected:
    bool ParameterMessage(const cVNNetMessage& message) override;
    bool ParameterValue(UWORD index, UWORD& value) const override;
    void WriteStatus(cVNNetMessage& reply) const override;
    void ApplyStatus(const cVNNetMessage& status) override;

private:
    /// Both gains and both biquads to 0, then the tick sequence.
    void UpdateWhileMuted();
    void OnSignalChange();
    void OnGainChange();

    cSignalGeneratorDriver* mDriver;
    cNonVolatileRecord mRecord;
    tNonVolatileCell<ULONG> mSignalType;
    tNonVolatileCell<UWORD> mFrequency;
    tNonVolatileCell<SWORD> mGain;
    tNonVolatileCell<UBYTE> mMute;
    bool mUpdating = false;
    UWORD mTickCounter = 0;
};
