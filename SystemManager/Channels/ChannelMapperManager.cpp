/*
 * Changes patches of the connected unit and tells the rest of the program about it. A request is
 * checked first, then stored in the shared patch table, sent as a whole table and announced, under
 * one hold of the poll lock. The announcement crosses to the GUI thread through a queued signal,
 * whose slot re-emits it for listeners and notifies the zone backends concerned. Both signals also
 * feed a single-shot timer that merges bursts into one combined signal. The label queries read the
 * same tables without sending anything.
 */
#include "SystemManager/Channels/ChannelMapperManager.h"

#include "SystemManager/Core/ConnectedUnit.h"
#include "SystemManager/Core/MixerConfigurationDiscovery.h"
#include "SystemManager/Core/SourceLabels.h"
#include "VNNet/Core/DebugTrace.h"
#include "VNNet/Core/PollLock.h"

#include <QtCore/QTimer>

#include <string>
#include <vector>

namespace {

constexpr int kPlaybackChannels = 4;
constexpr int kSignalGenerators = 8;
constexpr int kExpanderModuleChannels = 256;
constexpr int kPortChannels = 128;
constexpr int kMonitorOutputs = 2;

} // namespace

cChannelMapperManager::cChannelMapperManager(const cConnectedUnit& unit)
    : cQObjectCppOwned(nullptr)
    , cChannelMapperDiscovery("SM Channel Mapper Manager", unit.ConnectedUnitPath("Channel Mapper").c_str(),
                              UBYTE(unit.unitNumberOfInputs()), UBYTE(unit.unitNumberOfMixes()))
    , cNetObjectOwner(this)
    , mUnit(unit)
    , mCombinedChangeTimer(new QTimer(this))
{
    mCombinedChangeTimer->setSingleShot(true);
    mCombinedChangeTimer->setInterval(kCombinedChangeDelayMs);
    connect(mCombinedChangeTimer, &QTimer::timeout, this, &cChannelMapperManager::anyChangesTimeoutSlot);

    // Queued even when the emitter is on the GUI thread: SetSourceForPatch emits while it holds
    // the poll lock, and the slot must run later, from the event loop, outside that hold.
    connect(this, &cChannelMapperManager::SourceChangedSignal, this, &cChannelMapperManager::SourceChangedSlot,
            Qt::QueuedConnection);
    // A patch change reaches anyChangesSlot through both signals; mChangePending absorbs the
    // second arrival.
    connect(this, &cChannelMapperManager::PatchSourceChanged, this, &cChannelMapperManager::anyChangesSlot,
            Qt::QueuedConnection);
    connect(this, &cChannelMapperManager::SourceChangedSignal, this, &cChannelMapperManager::anyChangesSlot,
            Qt::QueuedConnection);
}

cChannelMapperManager::~cChannelMapperManager() = default;

void cChannelMapperManager::UnregisterNetObjects()
{
    mReleased = true;
    Unregister();
}

// Limits are exclusive: with 32 inputs a direct out may be numbered 0 to 31. No source has the
// limit 1, so its number must be 0.
int cChannelMapperManager::SourceNumberLimit(eAudioSourceType type, int inputs, int mixes, int micPres)
{
    switch (type) {
    case AUDIO_SOURCE_LOCAL_INPUT: return micPres;
    case AUDIO_SOURCE_NONE: return 1;
    case AUDIO_SOURCE_MIXER_OUTPUT: return mixes;
    case AUDIO_SOURCE_INPUT_DIRECT_OUT: return inputs;
    case AUDIO_SOURCE_PLAYBACK: return kPlaybackChannels;
    case AUDIO_SOURCE_SIGNAL_GENERATOR: return kSignalGenerators;
    case AUDIO_SOURCE_EXPANDER_MODULE_OUTPUT: return kExpanderModuleChannels;
    case AUDIO_SOURCE_IO_PORT_INPUT: return kPortChannels;
    case AUDIO_SOURCE_TETHER_INPUT: return kPortChannels;
    case AUDIO_SOURCE_ZONE_OUTPUT: return mixes;
    // The zone sits in the high byte of this number, as ZonesToNotify reads it (0x0201 is zone 2),
    // so a plain count cannot bound it.
    case AUDIO_SOURCE_ZONE_XOVER_OUTPUT: return kNoLimit;
    case AUDIO_SOURCE_MONITOR_OUTPUT: return kMonitorOutputs;
    case AUDIO_SOURCE_INPUT_INSERT_A_SEND: return inputs;
    case AUDIO_SOURCE_INPUT_INSERT_B_SEND: return inputs;
    case AUDIO_SOURCE_ZONE_INSERT_SEND: return mixes;
    // Zero refuses whatever number comes, since none is below it.
    default: return 0;
    }
}

bool cChannelMapperManager::PatchTableOnTheWire(ePatchType patchType, int inputs, int mixes, UWORD& method,
                                                UWORD& count)
{
    // The counts come from the unit's size or from fixed sizes, not from the local table;
    // SetSourceForPatch caps them to the entries it holds. On false, method and count are left as
    // they were.
    switch (patchType) {
    case PATCH_TYPE_INPUT_CHANNEL:
    case PATCH_TYPE_INSERT_RETURN_A:
    case PATCH_TYPE_INSERT_RETURN_B: count = UWORD(inputs); break;
    case PATCH_TYPE_ZONE_INSERT_RETURN: count = UWORD(mixes); break;
    case PATCH_TYPE_LOCAL_OUTPUT: count = kNumberOfLocalOutputs; break;
    case PATCH_TYPE_IMX6_INPUT: count = kNumberOfRecorderInputs; break;
    case PATCH_TYPE_TETHER_OUTPUT:
    case PATCH_TYPE_IO_PORT_OUTPUT: count = kNumberOfPortOutputs; break;
    case PATCH_TYPE_AEC_INPUT: count = kNumberOfExpanderModuleInputs; break;
    default: return false;
    }
    // The I/O port and Tether tables travel in the other order (4102 and 4103).
    method = PatchTableMethod(PatchTableOfType(patchType));
    return true;
}

bool cChannelMapperManager::CheckSource(const sAudioSource& source) const
{
    if (source.mSourceType > AUDIO_SOURCE_LAST_OFFERED) {
        DEBUG_ERR_TRACE("Unknown SourceType");
        return false;
    }
    const int limit =
        SourceNumberLimit(source.mSourceType, GetNumberOfInputs(), GetNumberOfZones(), mUnit.unitNumberOfMicPres());
    // kNoLimit is -1 and needs its own test; compared as a limit it would refuse every number.
    if (limit != kNoLimit && int(source.mSourceNumber) >= limit) {
        DEBUG_ERR_TRACE("SourceNumber out-of-bounds (max %d, value %d, type %d)", limit, int(source.mSourceNumber),
                        int(source.mSourceType));
        return false;
    }
    return true;
}

void cChannelMapperManager::SetSourceForPatch(ePatchType patchType, UWORD index, sAudioSource source)
{
    if (!CheckSource(source))
        return;

    UWORD method = 0;
    UWORD count = 0;
    if (!PatchTableOnTheWire(patchType, GetNumberOfInputs(), GetNumberOfZones(), method, count)) {
        DEBUG_ERR_TRACE("Unknown Patch Type %d", int(patchType));
        SourceChanged(patchType, index, source, kNoAudioSource);
        return;
    }

    const cSystemManagerMixerConfigurationDiscovery* mixer = mUnit.MixerConfigurationDiscovery();
    const bool stereoLeft = patchType == PATCH_TYPE_INPUT_CHANNEL && mixer && mixer->IsInputStereoLeft(index);
    sAudioSource partner = source;
    // Giving left input 4 the source number 6 gives input 5 the number 7 of the same type. No
    // source and signal generators go to both sides unchanged.
    if (stereoLeft && source.mSourceType != AUDIO_SOURCE_NONE && source.mSourceType != AUDIO_SOURCE_SIGNAL_GENERATOR)
        partner.mSourceNumber = UWORD(source.mSourceNumber + 1);

    sAudioSource prior;
    sAudioSource partnerPrior;
    {
        // The Syscall thread writes the same tables when the unit reports patches: the entries
        // are stored and the table sent under one hold of the lock, so the table sent is whole.
        cPollLockGuard lock;
        std::vector<sAudioSource>& table = mPatchTables[PatchTableOfType(patchType)];
        // A destination outside the table would be written past its end.
        const size_t last = stereoLeft ? size_t(index) + 1 : size_t(index);
        // Both halves must fit before anything is written: index 15 as a stereo left in a table of
        // 16 makes last 16 and is refused whole.
        if (last >= table.size()) {
            DEBUG_ERR_TRACE("Destination %d of patch type %d outside its %d entries; not patched", int(last),
                            int(patchType), int(table.size()));
            return;
        }
        // The partner's number must exist as well, or the pair would be half patched to nothing.
        if (stereoLeft && partner.mSourceNumber != source.mSourceNumber && !CheckSource(partner))
            return;
        // The old entry is read before it is overwritten, because the zone that loses its
        // destination is notified from it.
        prior = table[index];
        table[index] = source;
        if (stereoLeft) {
            partnerPrior = table[index + 1];
            table[index + 1] = partner;
        }
        // The count is capped at the table's size, so a larger unit count cannot make the send
        // read beyond the vector.
        SendNewPatch(method, table.data(), std::min<UWORD>(count, UWORD(table.size())));
        // Queued before the lock goes: the unit's answer (a source it refuses comes back as no
        // source) is reported on the Syscall thread once it has the lock, and must reach the
        // strips after this change, not before it.
        SourceChanged(patchType, index, source, prior);
        if (stereoLeft)
            SourceChanged(patchType, UWORD(index + 1), partner, partnerPrior);
    }
}

void cChannelMapperManager::SourceChanged(ePatchType type, UWORD index, sAudioSource newSource, sAudioSource oldSource)
{
    // Types and numbers go as plain ints, which Qt can queue between threads without a registered
    // metatype.
    emit SourceChangedSignal(int(type), int(index), int(newSource.mSourceType), int(newSource.mSourceNumber),
                             int(oldSource.mSourceType), int(oldSource.mSourceNumber));
}

void cChannelMapperManager::SourceChangedSlot(int PatchType, int Channel, int SourceType, int SourceChannel,
                                              int PriorSourceType, int PriorSourceChannel)
{
    if (mReleased)
        return;
    emit PatchSourceChanged(PatchType, Channel, SourceType, int(UWORD(SourceChannel)), PriorSourceType,
                            int(UWORD(PriorSourceChannel)));

    const sAudioSource source{eAudioSourceType(SourceType), UWORD(SourceChannel)};
    const sAudioSource prior{eAudioSourceType(PriorSourceType), UWORD(PriorSourceChannel)};
    const cSystemManagerMixerConfigurationDiscovery* mixer = mUnit.MixerConfigurationDiscovery();
    // The zones of the new and of the prior source are both told. If the source moves from zone 2
    // to its right partner 3, both map to 2 and that backend is told once. Without a mixer
    // configuration no zone counts as a right one.
    const QList<int> zones = ZonesToNotify(source, prior, mUnit.unitNumberOfMixes(),
                                           [&](int zone) { return mixer && mixer->IsZoneStereoRight(zone); });
    // The zone backends re-read what their outputs carry; the invokable is theirs to offer.
    for (int zone : zones)
        if (QObject* backend = mUnit.zoneChannelBackend(zone))
            QMetaObject::invokeMethod(backend, "OutputChangedNotification");
}

void cChannelMapperManager::anyChangesSlot()
{
    // A timer already running is left alone, so the wait counts from the first change, not the
    // last.
    if (mChangePending)
        return;
    mChangePending = true;
    mCombinedChangeTimer->start();
}

void cChannelMapperManager::anyChangesTimeoutSlot()
{
    // A fired single-shot timer has already stopped; the call matters when this public slot is
    // called directly.
    mCombinedChangeTimer->stop();
    mChangePending = false;
    emit combinedChanged();
}

QString cChannelMapperManager::assignmentsForSource(sAudioSource source, int maximumCount, QString separator)
{
    struct sSearch
    {
        ePatchType mType;
        int mCount;
    };
    const int inputs = mUnit.unitNumberOfInputs();
    // The order here is the order of the labels, and PATCH_TYPE_AEC_INPUT destinations are not
    // searched.
    const sSearch searches[] = {{PATCH_TYPE_INPUT_CHANNEL, inputs},
                                {PATCH_TYPE_INSERT_RETURN_A, inputs},
                                {PATCH_TYPE_INSERT_RETURN_B, inputs},
                                {PATCH_TYPE_ZONE_INSERT_RETURN, mUnit.numberOfZones()},
                                {PATCH_TYPE_LOCAL_OUTPUT, mUnit.unitNumberOfLocalOutputs()},
                                {PATCH_TYPE_TETHER_OUTPUT, kNumberOfPortOutputs},
                                {PATCH_TYPE_IO_PORT_OUTPUT, kNumberOfPortOutputs},
                                {PATCH_TYPE_IMX6_INPUT, kNumberOfRecorderInputs}};
    QStringList labels;
    int more = 0;
    for (const sSearch& search : searches) {
        const int count = std::min(search.mCount, int(GetPatchTableSize(PatchTableOfType(search.mType))));
        for (int index = 0; index < count; ++index) {
            if (GetSourceForPatch(search.mType, UWORD(index)) != source)
                continue;
            // The search goes on after the maximum is reached, to count the rest: 5 matches with a
            // maximum of 3 give three labels and "+ 2 more".
            if (labels.size() < maximumCount)
                labels.append(nSourceLabels::LabelForPatch(search.mType, index));
            else
                ++more;
        }
    }
    QString text = labels.join(separator);
    if (more > 0)
        text += separator + QStringLiteral("+ %1 more").arg(more);
    return text;
}

QString cChannelMapperManager::assignmentForPatch(ePatchType patchType, int index)
{
    const sAudioSource source = GetSourceForPatch(patchType, UWORD(index));
    return source.IsNoSource() ? QString() : mUnit.LabelForAudioSource(source);
}
