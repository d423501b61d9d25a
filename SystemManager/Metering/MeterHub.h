#pragma once

#include "QtGUIComponents/VNNetDrivers/SignalSlotDrivers/MeterBatch.h"
#include "VNNet/Core/NetObject.h"
#include "VNNet/Core/VNTypes.h"

#include <QtCore/QObject>

#include <mutex>
#include <string>
#include <vector>

class cMeterHubLookup;
class cVNNetMessage;

using GAIN = SWORD;

/// One meter point: the last value received, the level shown (with ballistics), the held peak and
/// the messages the peak is still held for. Values in 1/256 dB, -32767 off.
struct sMeteringData
{
    SWORD mLevel = -32767;
    SWORD mShownLevel = -32767;
    SWORD mPeak = -32767;
    UWORD mHoldCounter = 0;
};

/// The store of one raw meter block: every point with its ballistics, written on the Syscall
/// thread one block at a time and read by the drivers on the GUI thread. A block is processed
/// under the store's mutex, so that a driver never reads a pair (shown level, peak) half
/// updated; the drivers hear of it once per batch (cMeterBatch), and only when the block changed
/// something, so a steady unit leaves the GUI thread at rest. Deleted on the GUI thread.
class cMeterHubLookup : public QObject, public cMeterBatchClient
{
    Q_OBJECT

public:
    static constexpr SWORD kFloor = -18432;      // -72 dB
    static constexpr SWORD kAttackStep = 0x2800; // 40 dB per message
    static constexpr SWORD kDecayStep = -384;    // 1.5 dB per message
    static constexpr UWORD kHoldCount = 25;      // messages
    static constexpr SWORD kInstantAttack = 0x7FFF;
    static constexpr SWORD kInstantDecay = -32767;

    explicit cMeterHubLookup(unsigned size);
    ~cMeterHubLookup() override;

    unsigned Size() const { return unsigned(mStore.size()); }

    /// Syscall thread: the points of a block, 2 bytes each, big-endian, point i at byte 2i; only
    /// those below count, within the store and within the payload are taken.
    void ProcessMetering(const cVNNetMessage& message, int count);
    /// The ballistics of one point for one received value (already floored).
    void RampMeter(sMeteringData& data, SWORD value) const;

    /// Any thread: a copy of one point (off when out of range).
    sMeteringData Point(unsigned index) const;

signals:
    /// GUI thread: blocks that changed the store were processed since the last one.
    void meteringProcessed();

protected:
    void ShowReceivedValues() override;

private:
    mutable std::mutex mMutex;
    std::vector<sMeteringData> mStore; // sized once; guarded by mMutex
    SWORD mAttackStep = kAttackStep;
    SWORD mDecayStep = kDecayStep;
    UWORD mHoldCount = kHoldCount;
};

/// The QML driver of one meter point of a hub store: its shown level and peak, scaled to the
/// meter's range. A Qt child of its store; GUI thread.
class cMeterHubDriver : public QObject
{
    Q_OBJECT
    Q_PROPERTY(float value READ value NOTIFY StateChanged)
    Q_PROPERTY(GAIN gainValue READ gainValue NOTIFY StateChanged)
    Q_PROPERTY(float peak READ peak NOTIFY StateChanged)
    Q_PROPERTY(GAIN gainPeak READ gainPeak NOTIFY StateChanged)
    Q_PROPERTY(GAIN bottomOfMeter READ bottomOfMeter CONSTANT)
    Q_PROPERTY(GAIN topOfMeter READ topOfMeter CONSTANT)

public:
    /// signal: follow the store and emit StateChanged when the pair changes; alwaysSignal: after
    /// every notification of the store.
    cMeterHubDriver(cMeterHubLookup& store, unsigned index, SWORD bottom, SWORD top, bool signal, bool alwaysSignal);

    float value() const { return GetFloatForGAIN(gainValue()); }
    GAIN gainValue() const { return GainPeak().first; }
    float peak() const { return GetFloatForGAIN(gainPeak()); }
    GAIN gainPeak() const { return GainPeak().second; }
    GAIN bottomOfMeter() const { return mBottom; }
    GAIN topOfMeter() const { return mTop; }

    /// The last value received for the point.
    GAIN rawGainValue() const;
    /// (shown level, peak): the pair cached at the last notification while signalling, the store's
    /// otherwise.
    std::pair<GAIN, GAIN> GainPeak() const;
    std::pair<float, float> FloatGainPeak() const;
    /// value clamped to the meter's range, scaled to 0..1; 0 for a meter without range.
    float GetFloatForGAIN(GAIN value) const;
    /// From now on StateChanged follows every notification of the store.
    void ForceSignalAllUpdates();

signals:
    void StateChanged();

public slots:
    void MeteringProcessed();

private:
    void Follow();

    cMeterHubLookup& mStore;
    unsigned mIndex;
    SWORD mBottom;
    SWORD mTop;
    SWORD mRange;
    bool mSignal;
    bool mAlwaysSignal;
    bool mCached;
    bool mFollowing = false;
    std::pair<GAIN, GAIN> mPair{-32767, -32767};
};

/// "SM MeterHub": takes the connected unit's raw meter blocks ("Metering Sources" parameters
/// 4097, 4098, 4099 and 4103) into four stores with ballistics, for any number of hub drivers
/// without a link each. Made and deleted under the poll lock (GUI thread); blocks arrive on the
/// Syscall thread.
class cMeterHub : public cNetObject
{
public:
    static constexpr UWORD kNumberOfParameters = 9;
    static constexpr UWORD M_INPUT_BLOCK_1 = 4097;
    static constexpr UWORD M_INPUT_BLOCK_2 = 4098;
    static constexpr UWORD M_MIX_BLOCK = 4099;
    static constexpr UWORD M_MONITOR_BLOCK = 4103;
    static constexpr int kInputPoints1 = 5;
    static constexpr int kInputPoints2 = 4;
    static constexpr int kMixPoints = 10;
    static constexpr unsigned kMonitorPoints = 70;
    static constexpr int kAnalyserB = 39;

    /// sourcePath: the unit's "Metering Sources"; inputs and mixes: the unit's counts, which size
    /// the stores.
    cMeterHub(const std::string& sourcePath, int inputs, int mixes);
    ~cMeterHub() override;

    /// Queue the four links (or their removal) with the system builder; GUI thread.
    void Link() { CreateRemoveAssignments(false); }
    void Unlink() { CreateRemoveAssignments(true); }
    void CreateRemoveAssignments(bool remove);

    void EntrypointMessage(cVNNetMessage& message) override;

    /// A driver of the point a meter type names for a channel, a child of its store; null for a
    /// type the hub does not keep or a channel outside the store. GUI thread.
    cMeterHubDriver* GetHubDriver(int type, int channel, SWORD bottom, SWORD top, bool signal);
    /// Where a type and channel are kept: the store (null for none) and the index in it.
    cMeterHubLookup* StoreFor(int type, int channel, unsigned& index) const;

    cMeterHubLookup& InputStore1() const { return *mInputStore1; }
    cMeterHubLookup& InputStore2() const { return *mInputStore2; }
    cMeterHubLookup& MixStore() const { return *mMixStore; }
    cMeterHubLookup& MonitorStore() const { return *mMonitorStore; }

private:
    std::string mSourcePath;
    int mInputs;
    int mMixes;
    // Deleted later with the hub: drivers and a batch under way may still name them.
    cMeterHubLookup* mInputStore1;
    cMeterHubLookup* mInputStore2;
    cMeterHubLookup* mMixStore;
    cMeterHubLookup* mMonitorStore;
};
