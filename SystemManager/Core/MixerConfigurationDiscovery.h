#pragma once

#include "QtGUIComponents/QObjectCppOwned.h"
#include "VNNet/Core/NetObjectOwner.h"

#include <QtCore/QList>
#include <QtCore/QString>

class cConnectedUnit;
class cParamHub;
class cParamHubMultiValDriver;

/// What the mixer configuration tells the editor around it; GUI thread.
class cMixerConfigurationListener
{
public:
    /// The editor asked for a new zone layout: busy until the unit reports it.
    virtual void SetZoneMixConfigChangedBusy() = 0;
    /// Once per input pair whose stereo flag the unit changed.
    virtual void InputStereoChanged(int pair, bool stereo) = 0;
    /// After every zone layout the unit reports.
    virtual void ZonesMixConfigChanged(int previousNumberOfZones, bool zonesOrWaysChanged) = 0;
    /// The mixes may now carry other signals than the one being listened to.
    virtual void ClearMonitoringPoint() = 0;

protected:
    ~cMixerConfigurationListener() = default;
};

/// The editor's copy of the connected unit's mixer configuration (zones, stereo pairs, crossover
/// ways), mirrored through two parameter hubs on the unit's "Mixer Configuration": one that
/// carries what the unit reports and one that carries what the editor asks for. Derives which mix
/// carries which crossover way, writes and reads "Mixer.cfg", and tells its listener what the
/// unit changed. Owned by the system manager, made under the poll lock once the unit's identity
/// is known; GUI thread only.
class cSystemManagerMixerConfigurationDiscovery : public cQObjectCppOwned
{
    Q_OBJECT

public:
    static constexpr const char* kReceiveHubName = "SM MixerConfig Hub";
    static constexpr const char* kSendHubName = "SM MixerConfig Send Hub";
    static constexpr const char* kUnitObjectName = "Mixer Configuration";
    static constexpr const char* kFileHeader = "MixerConfigV1";
    /// The most crossover ways a zone can have; a larger digit in a file ends the list.
    static constexpr int kMaxXOverWays = 4;

    /// Takes the unit's numbers of inputs and mixes; they stay fixed for the connection. Call
    /// under the poll lock (the hubs register).
    cSystemManagerMixerConfigurationDiscovery(const cConnectedUnit& unit, cMixerConfigurationListener& listener);
    /// Disposes of the hubs when UnregisterAndDeleteLater has not.
    ~cSystemManagerMixerConfigurationDiscovery() override;

    /// Unregisters both hubs at once and deletes them later; the discovery itself stays.
    void UnregisterAndDeleteLater();

    int NumberOfMixes() const { return mMixes; }
    int NumberOfInputs() const { return mInputs; }

    QList<bool> GetInputsStereoConfig() const { return mInputStereoPairs; }
    QList<bool> GetZonesStereoConfig() const { return mZoneStereoPairs; }
    QList<int> GetZonesXOverConfig() const { return mXOverWays; }
    int NumberOfZones() const { return mNumberOfZones; }
    /// The ways of a zone; 0 outside the mixes.
    int GetZoneXOvers(int zone) const;
    bool IsZoneStereoPair(int pair) const;
    // Out of range: false.
    bool IsInputStereoLeft(int input) const;
    bool IsInputStereoRight(int input) const;
    bool IsZoneStereoLeft(int zone) const;
    bool IsZoneStereoRight(int zone) const;
    /// Mixes left over once the zones and their crossover ways are counted (may be negative
    /// only if the unit reports a layout that does not fit).
    int NumberOfSpareChannels() const;
    /// The mix carrying that way of that zone; the number of mixes when there is no such mix
    /// (no such zone in use, no such way, or beyond the mixes).
    int GetMixNumberForXOver(int zone, int way) const;
    /// False when the mix carries no crossover way; else true, with the zone and way stored
    /// through the pointers that are not null.
    bool isZoneXOverWay(int mix, int* zone, int* way) const;
    /// zones plus the ways of the first zones entries (all entries when the list is shorter).
    static int MixChannelsUsed(int zones, const QList<int>& ways);

    /// Asks the unit for these input stereo pairs (item p from pairs[p], false beyond the list).
    /// The stored pairs change only when the unit reports them.
    void SetInputsStereoConfig(const QList<bool>& pairs);
    /// Asks the unit for this zone layout; a stereo pair's right zone takes its left's ways.
    /// True when something differed and was sent. Short lists are filled with mono and no ways.
    bool SetZonesConfig(int zones, QList<bool> stereo, QList<int> ways, bool applyDirectly);
    /// Makes a layout read from a file (maybe of a unit of another size) fit this unit.
    void SanitizeZonesConfig(int& zones, QList<bool>& stereo, QList<int>& ways) const;

    /// Writes "Mixer.cfg" from the stored configuration; false, reported, when it cannot.
    bool WriteConfig(const QString& path) const;
    /// Reads "Mixer.cfg" and asks the unit for it (applied at once); sent tells whether a new
    /// zone layout went out. False, reported, when the file cannot be opened (sent untouched).
    bool RestoreConfig(const QString& path, bool& sent);

public slots:
    void InputStereoPairsChangedSlot();
    void InputStereoPairChangedSlot(int pair);
    void NumberOfZonesAndZoneStereosAndZoneXOversChangedSlot();

private:
    friend class cMixerConfigurationDiscoveryTestPeer;

    cMixerConfigurationListener& mListener;
    int mInputs;
    int mMixes;
    tNetOwnerPtr<cParamHub> mReceiveHub;
    tNetOwnerPtr<cParamHub> mSendHub;
    cParamHubMultiValDriver* mReceivedInputPairs = nullptr;
    cParamHubMultiValDriver* mReceivedZoneLayout = nullptr;
    cParamHubMultiValDriver* mSentInputPairs = nullptr;
    cParamHubMultiValDriver* mSentZoneLayout = nullptr;
    QList<int> mXOverWays; // mixes entries
    int mNumberOfZones = 0;
    QList<bool> mZoneStereoPairs;  // mixes / 2 entries
    QList<bool> mInputStereoPairs; // inputs / 2 entries
    QList<int> mFirstXOverMix;     // per zone
    QList<int> mZoneOfMix;         // per mix, -1 when it carries no way
    QList<int> mWayOfMix;          // per mix, -1 when it carries no way
};
