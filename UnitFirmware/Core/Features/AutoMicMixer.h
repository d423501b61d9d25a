#pragma once

#include "UnitFirmware/Core/System/NonVolatileRecord.h"
#include "VNNet/Core/NetObject.h"

#include <mutex>

class cFPGAInputProc;
class cMeteringDriverBase;
class cMixerConfigurationBase;
class cNonVolatileStorageManager;

/// "Automatic Mic Mixer": up to eight automatic mixers (AMMs) over the unit's inputs, each
/// controlling a gain on its inputs from their meters by number-of-open-mics gating or by gain
/// sharing. The control side (messages, ActionTick, UpdateNewObject, every ...OnSyscall operation)
/// runs on the Syscall thread and owns the control copy of the settings and the non-volatile
/// cells; the audio side (TickEvent and every ...OnUSB operation) runs in the unit's hardware tick
/// and owns the audio copy and the gating state. Settings pass from one copy to the other only
/// through the hand-over. Owned by the audio core.
class cAutoMicMixer : public cNetObject
{
public:
    static constexpr const char* kName = "Automatic Mic Mixer";
    static constexpr UWORD kNumberOfParameters = 605;
    static constexpr UWORD SENTINEL_BEGINNING = 16345;
    static constexpr UWORD SENTINEL_END = 11022;
    static constexpr UBYTE AMM_VERSION1 = 1;
    static constexpr UBYTE AMM_VERSION2 = 2;
    static constexpr int kMaxInputs = 64;
    static constexpr int kMaxAMMs = 8;
    /// An AMM number; kNoAMM for an input in none.
    using eAMMNumber = ULONG;
    static constexpr eAMMNumber kNoAMM = 8;
    static constexpr UWORD kEmptySlot = 254;
    static constexpr UBYTE kNoSlot = 255;
    static constexpr UWORD kNoLastOpenChannel = 0xFFFF;

    static constexpr SWORD kOff = -32767;
    static constexpr SWORD kMinus96dB = -24576;
    static constexpr SWORD kMinus64dB = -16384;
    static constexpr SWORD kMinus72dB = -18432;
    static constexpr SWORD kMinus10dB = -2560;
    static constexpr SWORD kBestMicBias = 512;
    static constexpr SWORD kGainSharingWindow = 1536;
    static constexpr SWORD kLowestFollowedFader = -26603;
    static constexpr UBYTE CHAIR_HOLD_TIME = 50;
    static constexpr SWORD ChairThresholdLookUp[10] = {-5120,  -6400,  -7680,  -8704,  -10240,
                                                       -11520, -12800, -15360, -16384, -18432};

    // DSP words: offsets in each input's coefficient block, and the side-chain constants.
    static constexpr UWORD OUTPUT_GAIN_ADDRESS_OFFSET = 2;
    static constexpr UWORD INPUT_GAIN_ADDRESS_OFFSET = 78;
    static constexpr UWORD SC_HPF_BASE_ADDRESS = 10;
    static constexpr UWORD SC_LPF_BASE_ADDRESS = 19;
    static constexpr int NUMBER_OF_AMM_BIQUADS = 2;
    static constexpr int NUMBER_OF_COEFFS_PER_BIQUAD = 5;
    static constexpr int AMM_NUMBER_OF_COEFFS = 10;
    static constexpr ULONG kUnityWord = 0x10000000;
    // The metering driver's slots of each input's gate level and level.
    static constexpr int kGateLevelMeterSlot = 576;
    static constexpr int kLevelMeterSlot = 640;

    static constexpr UWORD kDefaultHPFCode = 10699;
    static constexpr UWORD kDefaultLPFCode = 56622;

    /// Parameter methods; "+ i" per input, "+ k" per AMM.
    enum : UWORD
    {
        M_GAIN_REPORT = 0x1000,
        M_ON = 0x1001,
        M_NUMBER_OF_AMMS = 0x1041,
        M_CHANNELS = 0x1042,
        M_OFF_ATTENUATION = 0x1043,
        M_HOLD_TIME = 0x1044,
        M_ATTEN_PER_OPEN_MIC = 0x1045,
        M_PRIORITY = 0x1046,
        M_MODE = 0x1086,
        M_HPF = 0x1087,
        M_LPF = 0x1088,
        M_SOLO = 0x1089,
        M_CHAIR = 0x10C9,
        M_CHAIR_OVERRIDE = 0x1109,
        M_BEST_MIC_ON = 0x110A,
        M_RELAYED_GAIN = 0x1112,
        M_CHAIR_THRESHOLD = 0x1152,
        M_BYPASS = 0x1153,
        M_FOLLOW_FADER = 0x115B,
        M_MUTE_STATE = 0x115C,
        M_FADER = 0x119C,
        M_SECOND_MUTE = 0x11DC,
        M_FIRST_MUTE = 0x121C,
        M_PAFL_SOURCE = 0x125C,
    };
    // The mixer's parameters linked to the fader and the first mute source.
    static constexpr UWORD kMixerInputMute = 0x7080;
    static constexpr UWORD kMixerTotalInputGain = 0x70C0;

    /// One side's copy of the settings and the state derived from them. Every copy holds its
    /// own values; the control copy's stored settings are mirrored to the non-volatile cells by
    /// the object. Plain value: copied whole to make a scratch.
    struct sCrossThreadMembers
    {
        /// The stored defaults, or with fourAMMs the start of an audio or scratch copy (four
        /// AMMs, AMMs 4 to 7 bypassed without best mic).
        sCrossThreadMembers(UBYTE inputs, bool fourAMMs);

        /// The stored defaults (Reset).
        void LoadStoredDefaults();
        /// Every setting and array, no dirty flag.
        void CopyMembers(const sCrossThreadMembers& other);
        /// The hand-over: the single settings always, each flagged group with its flag moved from
        /// source to this copy.
        void GetDirtyMembers(sCrossThreadMembers& source);
        void SetAMMChannel(UBYTE slot, UBYTE input);
        void UnSetAMMChannel(UBYTE slot, UBYTE input);
        /// Rebuilds (or clears) every input's slot and AMM number from the channel table.
        void ReCalculateAMMChannelIndex();
        void ReInitialiseAMMChannelIndex();
        /// Recomputes mAnyOn: some slot holds an input that is on.
        bool CheckAreAnyAMMActive();
        bool TreatInputChannelAsBypassedAMM(UBYTE input) const;
        /// The AMM gain, marked for the hand-over with its summary flag (which also asks the audio
        /// side to rewrite every gain).
        void SetSendGain(UBYTE input, SWORD gain);
        /// The AMM gain and the last written gain of an input, each marked for the hand-over, the
        /// input marked changed; the AMM gains' summary flag is left as it is.
        void SetInputGains(UBYTE input, SWORD ammGain, SWORD lastWritten);
        void SetPrevSendGain(UBYTE input, SWORD gain);
        void SetAllDirty(bool dirty);
        void CopyDirty(const sCrossThreadMembers& other);
        /// The first slot of AMM k's range.
        UBYTE FirstSlot(UBYTE amm) const { return UBYTE(amm * mInputsPerAMM); }

        UBYTE mNumberOfInputs;
        // ---- Stored settings ----
        UWORD mChannelTable[kMaxInputs];
        bool mOn[kMaxInputs];
        SWORD mSolo[kMaxAMMs];
        SWORD mPriority[kMaxInputs];
        bool mBestMicOn[kMaxAMMs];
        bool mBypass[kMaxAMMs];
        bool mChair[kMaxInputs];
        bool mMode = true;
        UWORD mHoldTime = 150;
        UBYTE mAttenPerOpenMic = 0;
        SWORD mChairOverrideGain = kMinus10dB;
        bool mFollowFader = true;
        UBYTE mNumberOfAMMs = 1;
        SWORD mOffAttenuation = -10240;
        SWORD mChairThresholdIndex = 5;
        // ---- Derived state ----
        SWORD mChairThreshold = -10240;
        UBYTE mSlotOfInput[kMaxInputs];
        eAMMNumber mAMMOfInput[kMaxInputs];
        SWORD mInputsToProcess[kMaxInputs];
        UBYTE mInputsPerAMMCount[kMaxAMMs];
        bool mMute[kMaxInputs];
        SWORD mFader[kMaxInputs];
        UBYTE mOnCount[kMaxAMMs];
        SWORD mLastWrittenGain[kMaxInputs];
        SWORD mAMMGain[kMaxInputs];
        bool mAnyOn = false;
        bool mReset = false;
        bool mGainsDirty = false;
        UBYTE mInputsPerAMM;
        // ---- Dirty flags ----
        bool mChannelTableDirty = false, mOnDirty = false, mSoloDirty = false, mPriorityDirty = false,
             mBestMicOnDirty = false, mBypassDirty = false, mChairDirty = false;
        bool mInputsToProcessDirty = false, mInputsPerAMMCountDirty = false, mFaderDirty = false, mMuteDirty = false,
             mOnCountDirty = false;
        bool mLastWrittenGainDirty[kMaxInputs];
        bool mLastWrittenGainsDirty = false;
        bool mAMMGainDirty[kMaxInputs];
        bool mAMMGainsDirty = false;
        bool mChanged[kMaxInputs];
    };

    /// Takes its cells (the stored defaults when they are not valid), writes unity to every
    /// input's AMM output gain word and queues its links from "Mixer". Under the poll lock or on
    /// the Syscall thread. inputProcessor and meters are borrowed and may be null.
    cAutoMicMixer(cNonVolatileStorageManager& storage, const cMixerConfigurationBase& configuration,
                  cFPGAInputProc* inputProcessor, UBYTE inputs, const cMeteringDriverBase* meters);
    ~cAutoMicMixer() override;

    // ---- Control side: Syscall thread ----
    void EntrypointMessage(cVNNetMessage& message) override;
    void UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod, UWORD sourceMethod) override;
    /// Informs the gain report when the audio side changed it.
    void ActionTick() override;
    /// The audio core after an input pair's stereo state changed.
    void NewInputStereo(UBYTE pair, bool stereo);
    /// While set, message 14 is ignored.
    void SetRecallFilter(bool filtered) { mRecallFilter = filtered; }
    bool GetRecallFilter() const { return mRecallFilter; }
    /// The status (version 2) as it would be replied.
    void WriteStatus(cVNNetMessage& message) const;

    // Reads of the control copy, for the owner and tests; Syscall thread.
    UBYTE GetNumberOfInputs() const { return mNumberOfInputs; }
    UBYTE GetNumberOfAMMs() const { return mControl.mNumberOfAMMs; }
    UWORD GetChannel(UBYTE slot) const { return slot < mNumberOfInputs ? mControl.mChannelTable[slot] : kEmptySlot; }
    UBYTE GetSlotOfInput(UBYTE input) const { return input < kMaxInputs ? mControl.mSlotOfInput[input] : kNoSlot; }
    bool IsOn(UBYTE input) const { return input < kMaxInputs && mControl.mOn[input]; }
    SWORD GetSolo(UBYTE amm) const { return amm < kMaxAMMs ? mControl.mSolo[amm] : SWORD(-1); }
    bool IsBypassed(UBYTE amm) const { return amm < kMaxAMMs && mControl.mBypass[amm]; }
    bool IsBestMicOn(UBYTE amm) const { return amm < kMaxAMMs && mControl.mBestMicOn[amm]; }
    bool IsChair(UBYTE input) const { return input < kMaxInputs && mControl.mChair[input]; }
    SWORD GetPriority(UBYTE input) const { return input < kMaxInputs ? mControl.mPriority[input] : SWORD(0); }
    SWORD GetChairThresholdIndex() const { return mControl.mChairThresholdIndex; }
    SWORD GetChairThreshold() const { return mControl.mChairThreshold; }
    SWORD GetOffAttenuation() const { return mControl.mOffAttenuation; }
    UWORD GetHoldTime() const { return mControl.mHoldTime; }
    bool GetMode() const { return mControl.mMode; }
    bool GetFollowFader() const { return mControl.mFollowFader; }
    SWORD GetFader(UBYTE input) const { return input < kMaxInputs ? mControl.mFader[input] : SWORD(0); }
    bool IsMuted(UBYTE input) const { return input < kMaxInputs && mControl.mMute[input]; }
    UWORD GetHPFCode() const { return mHPFCode.Get(); }
    UWORD GetLPFCode() const { return mLPFCode.Get(); }
    SBYTE GetPAFLSource() const { return SBYTE(mPAFLSource.Get()); }
    bool IsKeptInStorage() const { return mRecord.IsKept(); }

    // ---- Audio side: the unit's hardware tick ----
    /// Takes the settings handed over, runs each AMM on the inputs' meters and writes the AMM
    /// output gain words that changed.
    virtual void TickEvent();

protected:
    // ---- Audio side ----
    void NOMCalcOnUSB(eAMMNumber amm);
    UBYTE CalculateBestMicOnUSB(eAMMNumber amm);
    UBYTE CalculateAdaptiveThresholdOnUSB(eAMMNumber amm);
    /// Opens, holds and closes the AMM's mics (chairs above the chair threshold, others where
    /// gateOpens(input)) and counts the chairs; returns how many are open.
    template <class tGateOpens>
    UBYTE CountOpenOnUSB(eAMMNumber amm, tGateOpens&& gateOpens);
    void DGCalcOnUSB(eAMMNumber amm);
    void UpdateLastOpenChannelOnUSB(eAMMNumber amm);
    void SendGainControlMessageToFPGAOnUSB();

    // ---- Control side ----
    void CalculateAMMInputGainFromLocal(UBYTE input, const sCrossThreadMembers& record) const;
    void WriteAMMInputGainFromLocal(SWORD gain, UBYTE input) const;
    void UpdateAndCalculateSCCoeffsOnSyscall();
    /// The report's gains into the own message; false when they did not change and always is
    /// false.
    bool PackOutputGainMessage(bool always);

private:
    // Message handlers.
    void SetStatus(const cVNNetMessage& message);
    void GetStatus(const cVNNetMessage& request);
    void ParameterMessage(cVNNetMessage& message);
    void SetSingleValue(cVNNetMessage& message);
    void SetPriorityLevel(cVNNetMessage& message, UBYTE input);
    void SetFilterCode(cVNNetMessage& message, bool highPass);
    void SetFollowFaderMode(cVNNetMessage& message);
    void SetAMMInputPAFLSource(cVNNetMessage& message);
    void SetAMMChannelsOnSyscall(cVNNetMessage& message);
    void SetNumberOfAMMsOnSyscall(cVNNetMessage& message);
    void SetActiveIPsOnSyscall(cVNNetMessage& message, UBYTE input);
    void SetChannelSoloFromMessage(cVNNetMessage& message, UBYTE input);
    void SetChairChannelFromMessage(cVNNetMessage& message, UBYTE input);
    void SetBMO(cVNNetMessage& message, UBYTE amm);
    void SetBypass(cVNNetMessage& message, UBYTE amm);
    void SetChannelMute(cVNNetMessage& message, UBYTE input, bool secondSource);
    void SetAMMFaderGain(cVNNetMessage& message, UBYTE input);

    // Rules on a record.
    bool AssignInputToAMMOnSyscall(UBYTE input, eAMMNumber amm, UBYTE column, sCrossThreadMembers& record);
    bool UnassignInputFromAMMOnSyscall(UBYTE input, sCrossThreadMembers& record);
    void UpdateActiveInputStateOnSyscall(bool on, UBYTE input, sCrossThreadMembers& record);
    bool SetChannelSoloOnSyscall(bool solo, UBYTE input, sCrossThreadMembers& record);
    bool ChannelIsSoloedOnSyscall(UBYTE input, const sCrossThreadMembers& record) const;
    bool ValidateInputStereoStatusOnSyscall(sCrossThreadMembers& record) const;
    void UpdateInputsToProcessOnSyscall(sCrossThreadMembers& record) const;
    /// Construction and status load: on counts, the gains of every input, the input gain words.
    void ResetActiveInputStateOnSyscall(sCrossThreadMembers& record) const;
    void ResetIntermediatesOnSyscall(sCrossThreadMembers& record) const;
    void SendAMMChannelsMessageOnSyscall();
    void FlushDataToUSBFromSyscall();
    /// A copy of the control copy with its dirty flags; under the settings mutex.
    sCrossThreadMembers Scratch();
    /// The scratch's flagged changes into the control copy, stored, then the pending flag.
    void HandOver(sCrossThreadMembers& scratch);
    bool IsStereoInput(UBYTE input) const;
    /// A stored or received set of settings the rules can hold: 1, 2, 4 or 8 AMMs, a chair
    /// index 1 to 10, every slot empty or an input, no input twice, every solo none or an input.
    bool CheckSettings(const sCrossThreadMembers& record, const char* what) const;
    /// 1, 2, 4 or 8 mixers.
    static bool ValidAMMCount(int count);

    void LoadStoredSettings();
    void StoreSettings();
    void CreateStaticAssignments();

    /// Informs every subscriber from the own message.
    void InformUBYTE(UWORD method, UBYTE value);
    void InformUWORD(UWORD method, UWORD value);
    /// Sends the outgoing message, its payload written, as a change of method.
    void InformOutgoing(UWORD method);
    void InformBool(UWORD method, bool value) { InformUBYTE(method, value ? 1 : 0); }
    void InformStoredValue(UWORD method);
    /// The current value of a parameter into message; false when it has none to send.
    bool WriteParameterValue(UWORD method, cVNNetMessage& message);
    /// A parameter message's payload is at least length bytes; reports a shorter one.
    bool HasPayload(const cVNNetMessage& message, UWORD length) const;

    UBYTE mNumberOfInputs;
    const cMixerConfigurationBase& mConfiguration;
    cFPGAInputProc* mInputProcessor;
    const cMeteringDriverBase* mMeteringDriver;
    UWORD mChannelBase[kMaxInputs] = {};
    bool mRecallFilter = false;
    bool mFirstMute[kMaxInputs];
    bool mSecondMute[kMaxInputs];

    cNonVolatileRecord mRecord;
    UBYTE* mChannelTableCells = nullptr;
    UBYTE* mOnCells = nullptr;
    UBYTE* mSoloCells = nullptr;
    tNonVolatileCell<UBYTE> mModeCell;
    tNonVolatileCell<UWORD> mHPFCode;
    tNonVolatileCell<UWORD> mLPFCode;
    tNonVolatileCell<SWORD> mOffAttenuationCell;
    tNonVolatileCell<UWORD> mHoldTimeCell;
    tNonVolatileCell<UBYTE> mAttenPerOpenMicCell;
    UBYTE* mPriorityCells = nullptr;
    UBYTE* mChairCells = nullptr;
    tNonVolatileCell<SWORD> mChairOverrideCell;
    UBYTE* mBestMicOnCells = nullptr;
    tNonVolatileCell<SWORD> mChairThresholdIndexCell;
    UBYTE* mBypassCells = nullptr;
    tNonVolatileCell<UBYTE> mFollowFaderCell;
    tNonVolatileCell<UBYTE> mNumberOfAMMsCell;
    tNonVolatileCell<UBYTE> mPAFLSource;

    // The settings, hand-over and report mutexes (standard mutexes, which ThreadSanitizer sees).
    // Lock order: mHandOverMutex, then mSettingsMutex inside it (audio side). The control side
    // releases mSettingsMutex before it takes mHandOverMutex. mReportMutex is taken alone.
    std::mutex mSettingsMutex;
    std::mutex mHandOverMutex;
    std::mutex mReportMutex;
    /// Guarded by mSettingsMutex wherever the audio side may read it.
    sCrossThreadMembers mControl;
    /// Guarded by mHandOverMutex.
    bool mHandOverPending = true;

    // ---- Audio side only ----
    sCrossThreadMembers mAudio;
    UBYTE mHoldCounter[kMaxInputs] = {};
    SWORD mLevel[kMaxInputs] = {};
    bool mOpen[kMaxInputs] = {};
    SWORD mGateLevel[kMaxInputs] = {};
    UBYTE mChairCount[kMaxAMMs] = {};
    UBYTE mBestMic[kMaxAMMs] = {};
    UWORD mLastOpenChannel[kMaxAMMs];
    SWORD mGainSharingReport[kMaxInputs];

    // ---- Guarded by mReportMutex ----
    SWORD mReportGains[kMaxInputs];
    bool mReportChanged = false;
};
