#pragma once

#include "VNNet/Core/NetObject.h"

class cAnalogueInputDriver;
class cNonVolatileStorageManager;

/// One remote-controlled mic preamp: gain, pad and phantom power kept in NV cells, applied
/// through its port's driver, the input muted around every pad or phantom switch, whole-dB gain
/// steps reported for the digital trim. Owned by its port driver; Syscall thread (on the tick list).
class cAnalogueInput : public cNetObject
{
public:
    static constexpr UWORD SENTINEL_BEGINNING = 4900;
    static constexpr UWORD SENTINEL_END = 10280;
    static constexpr UBYTE ANALOGUE_INPUT_VERSION1 = 1;
    static constexpr SWORD kDefaultGain = 6912; // 27 dB
    static constexpr int kStatusBlockLength = 5;
    static constexpr UBYTE NUMBER_OF_FRAMES_FOR_MUTING_PHASE = 5;
    static constexpr UBYTE NUMBER_OF_FRAMES_FOR_HOLD_PHASE = 20;
    static constexpr SWORD kMinRelativeGain = 1280;  // 5 dB
    static constexpr SWORD kMaxRelativeGain = 15360; // 60 dB

    enum eParameter : UWORD
    {
        PARAM_GAIN_TRACKED = 0x1001,
        PARAM_GAIN = 0x1002,
        PARAM_PHANTOM = 0x1003,
        PARAM_PAD = 0x1004,
        PARAM_GAIN_STEP = 0x1005,
    };
    enum eSwitchState : UBYTE
    {
        SWITCH_IDLE = 0,
        SWITCH_MUTING = 1,
        SWITCH_SWITCHING = 2,
        SWITCH_HOLDING = 3,
    };

    cAnalogueInput(cNonVolatileStorageManager& storage, cAnalogueInputDriver* driver, UWORD input, const char* name);
    ~cAnalogueInput() override;

    void EntrypointMessage(cVNNetMessage& message) override;
    void ActionTick() override;
    void UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod, UWORD sourceMethod) override;

    void SetRecallFilter(bool safe) { mRecallSafe = safe; }
    bool IsRecallSafe() const { return mRecallSafe; }
    void MIDISetGain(SWORD gain);
    void MIDISetPad(bool on);
    void MIDISetPhPwr(bool on);
    void ResetStatus();
    /// Applies a status block at offset; false (and a report) for a short block or a wrong version.
    bool SetStatus(const cVNNetMessage& message, int offset);
    void GetStatus(cVNNetMessage& message) const;
    /// current + new - old, clamped to 5..60 dB.
    static SWORD AddRelativeGain(SWORD oldGain, SWORD newGain, int current);
    void SetGain(UWORD code, bool noTracking);

    SWORD Gain() const { return *mGain; }
    bool Pad() const { return *mPad != 0; }
    bool PhantomPower() const { return *mPhantom != 0; }
    eSwitchState SwitchState() const { return mSwitchState; }

private:
    /// One tick of the switch sequence.
    void Step();
    struct sCells
    {
        UWORD mStart;
        SWORD mGain;
        UBYTE mPad;
        UBYTE mPhantom;
        UWORD mEnd;
    };

    void StartSwitchSequence();
    void InformGain(UWORD method);
    void InformBool(UWORD method, bool value);
    void SendNewGainDeltaForGainCompensation(SWORD step);
    /// Reports a whole-dB step against the reference and moves the reference.
    void DoGainTrackingDelta();
    void Reply(const cVNNetMessage& request, UWORD method, bool withStatus);

    // Point into NV storage, or into mFallback when the storage has no room.
    UWORD* mStartSentinel = nullptr;
    SWORD* mGain = nullptr;
    UBYTE* mPad = nullptr;
    UBYTE* mPhantom = nullptr;
    UWORD* mEndSentinel = nullptr;
    sCells mFallback{};

    eSwitchState mSwitchState = SWITCH_IDLE;
    UBYTE mTickCounter = 0;
    UWORD mInput;
    cAnalogueInputDriver* mDriver;
    UWORD mGainReference = 0;
    bool mRecallSafe = false;
    bool mTrackingChanges = false;
    bool mChangedSinceTracking = false;
};
