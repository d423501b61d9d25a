// The system manager's input strips and patch tables: the list QML shows, the patch changes the
// unit reports, the strips' link completion that ends the connection, and what a source is.
#include "SystemManager/SystemManager.h"

#include "SystemManager/ChannelMapperManager.h"
#include "SystemManager/InputChannelBackend.h"

#include <algorithm>

namespace {
// The input kinds a source answers (see AudioSourceInputType).
constexpr int kInputTypeNone = 0;
constexpr int kInputTypeMicPre = 2;
} // namespace

cQmlObjectListModelBase* cSystemManager::inputChannelBackends() const
{
    return mInputChannelBackends;
}

cInputChannelBackend* cSystemManager::InputChannelBackend(int input) const
{
    return mInputChannelBackends && input >= 0 && input < mInputChannelBackends->count()
               ? mInputChannelBackends->at(input)
               : nullptr;
}

QObject* cSystemManager::inputChannelBackend(int InputChannel) const
{
    return InputChannelBackend(InputChannel);
}

QList<QObject*> cSystemManager::inputChannelBackendsNoRHS() const
{
    // Only a connected unit's strips: while the connection is made they are still linking.
    QList<QObject*> strips;
    if (mConnectionState == 2 && mInputChannelBackends)
        for (cInputChannelBackend* strip : mInputChannelBackends->toList())
            if (!strip->isStereoRHS())
                strips.append(strip);
    return strips;
}

int cSystemManager::AudioSourceInputType(const sAudioSource& source) const
{
    return source.mSourceType == AUDIO_SOURCE_LOCAL_INPUT ? kInputTypeMicPre : kInputTypeNone;
}

void cSystemManager::InputChannelLinkCompleted(int channelNumber)
{
    const int inputs = std::max(mUnitNumberOfInputs, 1);
    const int percent = kHubUpdatePercent + std::min(32 * channelNumber / inputs, 31);
    if (RaiseConnectionPercent(percent))
        emit connectionCompletionPercentChanged();
    // A right half completes as soon as it is shown, which may be before the strips in front of
    // it have linked: the connection is complete only when every strip is.
    if (!mInputChannelBackends)
        return;
    const QList<cInputChannelBackend*> strips = mInputChannelBackends->toList();
    const bool all = std::all_of(strips.begin(), strips.end(),
                                 [](const cInputChannelBackend* strip) { return strip->channelConnectionCompleted(); });
    if (all && !strips.isEmpty())
        unitConnectionCompleted();
}

void cSystemManager::InputNameColourChanged(int)
{
    // The grids that show the input names and colours refresh here once they exist.
    anyChannelChangedNameOrStereoStatusSlot();
}

void cSystemManager::PatchSourceChangedSlot(int PatchType, int IndexNumber, int SourceType, int SourceNumber,
                                            int PriorSourceType, int PriorSourceNumber)
{
    switch (PatchType) {
    case cChannelMapperDiscovery::PATCH_TYPE_INPUT_CHANNEL:
        if (cInputChannelBackend* strip = InputChannelBackend(IndexNumber))
            strip->SetSourceFromNW(SourceType, SourceNumber);
        break;
    case cChannelMapperDiscovery::PATCH_TYPE_INSERT_RETURN_A:
    case cChannelMapperDiscovery::PATCH_TYPE_INSERT_RETURN_B:
        if (cInputChannelBackend* strip = InputChannelBackend(IndexNumber))
            strip->NotifyInsertsChanged();
        break;
    default:
        break;
    }
    // An input's insert send feeding a destination, or no longer: that input's inserts changed.
    for (const auto& [type, number] : {std::pair<int, int>{SourceType, SourceNumber}, {PriorSourceType, PriorSourceNumber}})
        if (type == AUDIO_SOURCE_INPUT_INSERT_A_SEND || type == AUDIO_SOURCE_INPUT_INSERT_B_SEND)
            if (cInputChannelBackend* strip = InputChannelBackend(number))
                strip->NotifyInsertsChanged();
}
