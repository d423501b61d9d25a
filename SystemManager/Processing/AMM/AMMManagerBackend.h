#pragma once

#include "QtGUIComponents/QObjectCppOwned.h"
#include "SystemManager/Core/HubBackend.h"
#include "SystemManager/Processing/EQ/PEQDriverInterface.h"

#include <QtCore/QList>
#include <QtCore/QString>

class cAMMBackend;
class cAMMInputBackend;
class cConnectedUnit;
class cGridSelectionTabsBackend;
class cParamHub;
class cParamHubBoolDriver;
class cParamHubCCDriver;
class cParamHubMultiValDriver;
class cParamHubUBYTEDriver;
class cProcessingInput;

/// The automatic mic mixer's side-chain filter as the PEQ graph sees it: band 0 the high-pass,
/// band 1 the low-pass, frequencies only. Owned by the AMM manager, never by the QML engine; the
/// drivers belong to the manager's hub. GUI thread.
class cFilterPEQDriverInterface : public cPEQDriverInterface
{
    Q_OBJECT

public:
    /// The graph's filter types of the two bands (12 dB/octave Butterworth).
    static constexpr UBYTE kHighPassType = 10;
    static constexpr UBYTE kLowPassType = 4;

    explicit cFilterPEQDriverInterface(QObject* parent = nullptr);

    /// Keeps the two frequency drivers; their changes are followed once the interface is watched.
    /// Once, after construction.
    void CreateConnections(cParamHubCCDriver* hpf, cParamHubCCDriver* lpf);

    GAIN GetGain(uint) const override { return 0; }
    UWORD GetFreq(uint BandIndex) const override;
    UWORD GetQualityFactor(uint) const override { return 0; }
    UWORD GetFreqMin(uint BandIndex) const override;
    UWORD GetFreqMax(uint BandIndex) const override;
    UBYTE GetType(uint BandIndex) const override;
    bool IsBypassed(uint) const override { return false; }
    bool IsFullyBypassed() const override { return false; }

public slots:
    void SetBandGain(uint, GAIN) override { }
    void SetBandFreq(uint BandIndex, UWORD Freq) override;
    void SetBandQualityFactor(uint, UWORD) override { }
    void SetBandFreqRange(uint, UWORD, UWORD) override { }
    void SetBandType(uint, UBYTE) override { }
    void SetBandBypassed(uint, bool) override { }
    void SetFullyBypassed(bool) override { }

protected:
    void WatchDrivers() override;

private:
    /// Band 0 the high-pass, band 1 the low-pass, null otherwise.
    cParamHubCCDriver* FreqDriver(uint BandIndex) const;

    cParamHubCCDriver* mHpf = nullptr;
    cParamHubCCDriver* mLpf = nullptr;
};

/// The unit's "Automatic Mic Mixer" as the AMM screen shows it: its global settings, the
/// assignment of inputs to up to eight AMMs, and the owner of the AMM backends, one input backend
/// per input and the side-chain filter. Made by the per-unit object graph under the poll lock
/// while a unit is connected (its hub is targeted at once), released with UnregisterAndDeleteLater.
/// GUI thread.
class cAMMManagerBackend : public cQObjectCppOwned, public cHubBackend
{
    Q_OBJECT
    Q_PROPERTY(QList<QObject*> ammList READ ammList CONSTANT)
    Q_PROPERTY(cParamHubUBYTEDriver* numberOfAMMsDriver READ numberOfAMMsDriver CONSTANT)
    Q_PROPERTY(cParamHubBoolDriver* modeDriver READ modeDriver CONSTANT)
    Q_PROPERTY(cParamHubBoolDriver* followFaderDriver READ followFaderDriver CONSTANT)
    Q_PROPERTY(cParamHubCCDriver* lpfDriver READ lpfDriver CONSTANT)
    Q_PROPERTY(cParamHubCCDriver* hpfDriver READ hpfDriver CONSTANT)
    Q_PROPERTY(cParamHubCCDriver* holdTimeDriver READ holdTimeDriver CONSTANT)
    Q_PROPERTY(cParamHubUBYTEDriver* onAttenuationDriver READ onAttenuationDriver CONSTANT)
    Q_PROPERTY(cParamHubCCDriver* offAttenuationDriver READ offAttenuationDriver CONSTANT)
    Q_PROPERTY(cParamHubCCDriver* chairThresholdDriver READ chairThresholdDriver CONSTANT)
    Q_PROPERTY(cParamHubCCDriver* chairOverrideDriver READ chairOverrideDriver CONSTANT)
    Q_PROPERTY(cPEQDriverInterface* filterBackend READ filterBackend CONSTANT)

public:
    static constexpr int kNumberOfAMMs = 8;
    static constexpr int kFrequencyStep = 64;
    static constexpr UWORD kHubParameters = 605;
    /// An empty slot of the assignment list.
    static constexpr int kEmptySlot = 254;
    // The unit object's parameters (per input i: base + i; per AMM k: base + k).
    static constexpr UWORD kOutputGainsMethod = 4096;
    static constexpr UWORD kOnBase = 4097;
    static constexpr UWORD kNumberOfAMMsMethod = 4161;
    static constexpr UWORD kAssignmentsMethod = 4162;
    static constexpr UWORD kOffAttenuationMethod = 4163;
    static constexpr UWORD kHoldTimeMethod = 4164;
    static constexpr UWORD kOnAttenuationMethod = 4165;
    static constexpr UWORD kPriorityBase = 4166;
    static constexpr UWORD kModeMethod = 4230;
    static constexpr UWORD kHpfMethod = 4231;
    static constexpr UWORD kLpfMethod = 4232;
    static constexpr UWORD kSoloBase = 4233;
    static constexpr UWORD kChairBase = 4297;
    static constexpr UWORD kChairOverrideMethod = 4361;
    static constexpr UWORD kBestMicBase = 4362;
    static constexpr UWORD kChairThresholdMethod = 4434;
    static constexpr UWORD kBypassBase = 4435;
    static constexpr UWORD kFollowFaderMethod = 4443;
    // The output gains' clamp, 1/256 dB: -60 dB to +10 dB.
    static constexpr int kOutputGainMin = -15360;
    static constexpr int kOutputGainMax = 2560;

    /// unit: the connected unit's paths and counts (borrowed); strips: its input strips in input
    /// order (borrowed; they outlive the manager), or empty to ask the unit for them. Takes the
    /// poll lock.
    explicit cAMMManagerBackend(cConnectedUnit& unit, const QList<cProcessingInput*>& strips = {});
    ~cAMMManagerBackend() override;

    QList<QObject*> ammList() const { return mAMMList; }
    cParamHubUBYTEDriver* numberOfAMMsDriver() const { return mNumberOfAMMs; }
    cParamHubBoolDriver* modeDriver() const { return mMode; }
    cParamHubBoolDriver* followFaderDriver() const { return mFollowFader; }
    cParamHubCCDriver* lpfDriver() const { return mLpf; }
    cParamHubCCDriver* hpfDriver() const { return mHpf; }
    cParamHubCCDriver* holdTimeDriver() const { return mHoldTime; }
    cParamHubUBYTEDriver* onAttenuationDriver() const { return mOnAttenuation; }
    cParamHubCCDriver* offAttenuationDriver() const { return mOffAttenuation; }
    cParamHubCCDriver* chairThresholdDriver() const { return mChairThreshold; }
    cParamHubCCDriver* chairOverrideDriver() const { return mChairOverride; }
    cPEQDriverInterface* filterBackend() const;

    /// The input backend at that position; null (reported) outside the unit's inputs.
    Q_INVOKABLE QObject* inputBackend(int WhichInput) const;
    /// Whether writing n AMMs would unassign inputs that no longer fit.
    Q_INVOKABLE bool changeToNumberOfAMMsIsDestructive(int n) const;

    // The hub's drivers of an AMM or an input (null outside their range).
    cParamHubBoolDriver* bypassDriver(int amm) const;
    cParamHubBoolDriver* bestMicDriver(int amm) const;
    cParamHubBoolDriver* onDriver(int input) const;
    cParamHubBoolDriver* soloDriver(int input) const;
    cParamHubBoolDriver* chairDriver(int input) const;
    cParamHubCCDriver* priorityLevelDriver(int input) const;
    cParamHubMultiValDriver* AssignmentsDriver() const { return mAssignments; }
    cParamHubMultiValDriver* OutputGainsDriver() const { return mOutputGains; }

    /// -1 while the input belongs to no AMM, else the first AMM that has it.
    int ammPresence(int input) const;
    /// The number of AMMs the unit reads, or 0 while that is no usable count (1, 2, 4 or 8).
    int NumberOfAMMs() const;
    /// The inputs of the unit.
    int NumberOfInputs() const { return mInputs; }
    /// Slots per AMM: inputs / number of AMMs; 0 while there are no AMMs.
    int SlotsPerAMM() const;
    cAMMBackend* AMM(int amm) const;
    /// The unit's input strip (null without one).
    cProcessingInput* InputChannel(int input) const;

    /// The AMMs' flags as the assignment list to send; refused with a report while there are no
    /// AMMs.
    void ChangedAssignedInputs();
    void NotifyInputChannelsOfAMMChanges();

public slots:
    /// The unit sent the assignment list.
    void InputUpdateReceived();
    /// The unit sent the output gains.
    void OutputGainsReceived();

private:
    /// Poll lock held, after the hub: the AMM and input backends and the filter go with the
    /// event loop.
    void ReleaseOwnNetObjects() override;

    cConnectedUnit& mUnit;
    const QList<cProcessingInput*> mStrips;
    const int mInputs;
    cParamHub* mHub = nullptr;
    cParamHubMultiValDriver* mAssignments = nullptr;
    QList<QObject*> mAMMList;
    QList<cAMMBackend*> mAMMs;
    QList<cAMMInputBackend*> mInputBackends;
    QList<bool> mAssigned;
    cFilterPEQDriverInterface* mFilter = nullptr;
    cParamHubMultiValDriver* mOutputGains = nullptr;

    cParamHubUBYTEDriver* mNumberOfAMMs = nullptr;
    cParamHubBoolDriver* mMode = nullptr;
    cParamHubBoolDriver* mFollowFader = nullptr;
    cParamHubCCDriver* mLpf = nullptr;
    cParamHubCCDriver* mHpf = nullptr;
    cParamHubCCDriver* mHoldTime = nullptr;
    cParamHubUBYTEDriver* mOnAttenuation = nullptr;
    cParamHubCCDriver* mOffAttenuation = nullptr;
    cParamHubCCDriver* mChairThreshold = nullptr;
    cParamHubCCDriver* mChairOverride = nullptr;
    // The per-input and per-AMM drivers, in input (AMM) order.
    QList<cParamHubBoolDriver*> mOn;
    QList<cParamHubBoolDriver*> mSolo;
    QList<cParamHubBoolDriver*> mChair;
    QList<cParamHubCCDriver*> mPriority;
    QList<cParamHubBoolDriver*> mBypass;
    QList<cParamHubBoolDriver*> mBestMic;
};

/// One automatic mixer of the unit: its switches, the inputs assigned to it and the popup that
/// assigns them. Owned by the manager; GUI thread.
class cAMMBackend : public cQObjectCppOwned
{
    Q_OBJECT
    Q_PROPERTY(cParamHubBoolDriver* bypassDriver READ bypassDriver CONSTANT)
    Q_PROPERTY(cParamHubBoolDriver* bestMicDriver READ bestMicDriver CONSTANT)
    Q_PROPERTY(QList<QObject*> inputBackends READ inputBackends NOTIFY inputBackendsChanged)

public:
    cAMMBackend(cAMMManagerBackend& manager, int amm);

    cParamHubBoolDriver* bypassDriver() const { return mBypass; }
    cParamHubBoolDriver* bestMicDriver() const { return mBestMic; }
    QList<QObject*> inputBackends() const { return mInputBackends; }
    int AMMNumber() const { return mAMM; }
    /// Whether the AMM has input i.
    bool HasInput(int input) const { return input >= 0 && input < mAssigns.size() && mAssigns[input]; }
    QList<bool> InputAssigns() const { return mAssigns; }

    /// The popup of the inputs this AMM may take; null (reported) while there are no AMMs. The
    /// QML engine owns it.
    Q_INVOKABLE cGridSelectionTabsBackend* createAssignedInputsGridSelection();
    Q_INVOKABLE void gridItemsChosen(int gridType, QList<int> Params);
    Q_INVOKABLE QString validateGridItemsChosen(int gridType, QList<int> Params);
    Q_INVOKABLE void inputAssigns() { }

    /// Replaces the flags and rebuilds the input backends.
    void SetInputAssignsFromManager(const QList<bool>& assigns);
    void SetInputBackends();

signals:
    void inputBackendsChanged();

public slots:
    void bypassedChangedSlot();

private:
    cAMMManagerBackend& mManager;
    const int mAMM;
    cParamHubBoolDriver* mBypass = nullptr;
    cParamHubBoolDriver* mBestMic = nullptr;
    QList<bool> mAssigns;
    QList<QObject*> mInputBackends;
};

/// One input as the AMM screen and the input strip see it: its AMM switches, its AMM and the
/// gain the AMM applies to it. Owned by the manager; GUI thread.
class cAMMInputBackend : public cQObjectCppOwned
{
    Q_OBJECT
    Q_PROPERTY(cParamHubBoolDriver* onDriver READ onDriver CONSTANT)
    Q_PROPERTY(cParamHubBoolDriver* soloDriver READ soloDriver CONSTANT)
    Q_PROPERTY(cParamHubBoolDriver* chairDriver READ chairDriver CONSTANT)
    Q_PROPERTY(cParamHubCCDriver* priorityLevelDriver READ priorityLevelDriver CONSTANT)
    Q_PROPERTY(QObject* inputChannelBackend READ inputChannelBackend CONSTANT)
    Q_PROPERTY(float outputGainZeroToOne READ outputGainZeroToOne NOTIFY outputGainZeroToOneChanged)
    Q_PROPERTY(int ammPresence READ ammPresence NOTIFY ammPresenceChanged)
    Q_PROPERTY(bool bypassed READ bypassed NOTIFY bypassedChanged)

public:
    /// input: the input number; channel: its strip (may be null), which is told of this backend.
    cAMMInputBackend(cAMMManagerBackend& manager, int input, cProcessingInput* channel, int initialGain);

    cParamHubBoolDriver* onDriver() const { return mOn; }
    cParamHubBoolDriver* soloDriver() const { return mSolo; }
    cParamHubBoolDriver* chairDriver() const { return mChair; }
    cParamHubCCDriver* priorityLevelDriver() const { return mPriorityLevel; }
    QObject* inputChannelBackend() const;
    float outputGainZeroToOne() const { return mOutputGainZeroToOne; }
    int ammPresence() const { return mManager.ammPresence(mInput); }
    bool bypassed() const;
    int InputNumber() const { return mInput; }

    /// g in 1/256 dB, clamped to -60..+10 dB, shown as 0..1.
    void SetOutputGain(int g);
    /// The 0..1 position of a gain.
    static float GainZeroToOne(int g);

signals:
    void outputGainZeroToOneChanged();
    void ammPresenceChanged();
    void bypassedChanged();

private:
    cAMMManagerBackend& mManager;
    const int mInput;
    cProcessingInput* mChannel;
    cParamHubBoolDriver* mOn = nullptr;
    cParamHubBoolDriver* mSolo = nullptr;
    cParamHubBoolDriver* mChair = nullptr;
    cParamHubCCDriver* mPriorityLevel = nullptr;
    float mOutputGainZeroToOne = 0.0f;
};
