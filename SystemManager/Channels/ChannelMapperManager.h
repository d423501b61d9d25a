#pragma once

#include "Common/ChannelMapper/ChannelMapperDiscovery.h"
#include "QtGUIComponents/QObjectCppOwned.h"
#include "SystemManager/Core/PatchTableInterface.h"
#include "VNNet/Core/NetObjectOwner.h"

#include <QtCore/QList>
#include <QtCore/QString>

class cConnectedUnit;
class QTimer;

/// The editor's one place where the connected unit's patches are read and changed: the mirror of
/// the unit's "Channel Mapper" tables (under the name "SM Channel Mapper Manager") plus the
/// operation that patches one destination and sends the whole table, and the queued signals
/// that tell the GUI thread what changed. Made by the per-unit object graph under the poll lock
/// for the connected unit, owned by it (native ownership, no QObject parent), released with
/// UnregisterAndDeleteLater. Lives on the GUI thread; SourceChanged also runs on the Syscall
/// thread when the unit reports patches. The tables are written on both threads, always under
/// the poll lock.
class cChannelMapperManager : public cQObjectCppOwned,
                              public cChannelMapperDiscovery,
                              public cNetObjectOwner,
                              public cPatchTableInterface
{
    Q_OBJECT

public:
    /// Patch announcements to popups are coalesced over this long.
    static constexpr int kCombinedChangeDelayMs = 500;
    /// A source type without a number limit (zone crossover-way outputs).
    static constexpr int kNoLimit = -1;

    explicit cChannelMapperManager(const cConnectedUnit& unit);
    ~cChannelMapperManager() override;

    /// Patches destination index of patchType to source and sends the patch type's whole table
    /// to the unit in one message; a stereo-left input also patches its partner (number + 1,
    /// except no source and signal generators) in the same message. GUI thread; takes the poll
    /// lock while it stores and sends. Refused with a report: an unknown source type, a number at
    /// or over its type's limit (the partner's too), an index outside the table.
    void SetSourceForPatch(ePatchType patchType, UWORD index, sAudioSource source);
    /// The patch table as the processing that patches sees it: GetSourceForPatch and
    /// SetSourceForPatch.
    sAudioSource PatchSource(ePatchType patchType, UWORD index) override { return GetSourceForPatch(patchType, index); }
    void SetPatchSource(ePatchType patchType, UWORD index, sAudioSource source) override
    {
        SetSourceForPatch(patchType, index, source);
    }
    /// Announces one changed entry (SourceChangedSignal, queued to the GUI thread). Any thread.
    void SourceChanged(ePatchType type, UWORD index, sAudioSource newSource, sAudioSource oldSource) override;

    /// The destinations fed by source as labels joined by separator, at most maximumCount of
    /// them, then "+ n more" for the rest; empty without any. GUI thread.
    QString assignmentsForSource(sAudioSource source, int maximumCount, QString separator);
    /// The label of the source feeding one destination; empty for no source. GUI thread.
    QString assignmentForPatch(ePatchType patchType, int index);

    /// The limit a source number must stay below, by source type, for a unit of these counts;
    /// kNoLimit where there is none; 0 for a type above 14.
    static int SourceNumberLimit(eAudioSourceType type, int inputs, int mixes, int micPres);
    /// The patch parameter that carries a patch type's table and the number of entries sent;
    /// false for an unknown patch type.
    static bool PatchTableOnTheWire(ePatchType patchType, int inputs, int mixes, UWORD& method, UWORD& count);
    /// The zones whose backends hear of a change from prior to source (zone and crossover-way
    /// outputs): each zone once, a right stereo zone as its left one; zones at or above
    /// numberOfZoneBackends are skipped. isZoneStereoRight answers for a zone below that count.
    template <typename tIsRight>
    static QList<int> ZonesToNotify(const sAudioSource& source, const sAudioSource& prior, int numberOfZoneBackends,
                                    tIsRight isZoneStereoRight);

    /// Poll lock held: the mirror leaves the registry.
    void UnregisterNetObjects() override;

    bool ChangePending() const { return mChangePending; }
    /// The single-shot timer behind combinedChanged (for tests: whether it runs, its interval).
    const QTimer* CombinedChangeTimer() const { return mCombinedChangeTimer; }

signals:
    void PatchSourceChanged(int PatchType, int IndexNumber, int SourceType, int SourceNumber, int PriorSourceType,
                            int PriorSourceNumber);
    void SourceChangedSignal(int PatchType, int Channel, int SourceType, int SourceChannel, int PriorSourceType,
                             int PriorSourceChannel);
    /// At most once per kCombinedChangeDelayMs, that long after the first change of a burst.
    void combinedChanged();

public slots:
    void SourceChangedSlot(int PatchType, int Channel, int SourceType, int SourceChannel, int PriorSourceType,
                           int PriorSourceChannel);
    void anyChangesSlot();
    void anyChangesTimeoutSlot();

private:
    /// Reports and refuses a source of an unknown type or with a number over its limit.
    bool CheckSource(const sAudioSource& source) const;

    const cConnectedUnit& mUnit;
    /// Let go of: a change still queued for the GUI thread is dropped, as the unit's backends
    /// (and the unit itself) may be gone before the event loop deletes this.
    bool mReleased = false;
    bool mChangePending = false;
    QTimer* mCombinedChangeTimer;
};

template <typename tIsRight>
QList<int> cChannelMapperManager::ZonesToNotify(const sAudioSource& source, const sAudioSource& prior,
                                                int numberOfZoneBackends, tIsRight isZoneStereoRight)
{
    QList<int> zones;
    for (const sAudioSource& which : {source, prior}) {
        int zone = -1;
        if (which.mSourceType == AUDIO_SOURCE_ZONE_OUTPUT)
            zone = which.mSourceNumber;
        else if (which.mSourceType == AUDIO_SOURCE_ZONE_XOVER_OUTPUT)
            zone = which.mSourceNumber >> 8;
        if (zone < 0 || zone >= numberOfZoneBackends)
            continue;
        if (zone > 0 && isZoneStereoRight(zone))
            --zone;
        if (!zones.contains(zone))
            zones.append(zone);
    }
    return zones;
}
