/*
 * Turns a stored side-chain source into display text or popup cells, and finds the compressor
 * ratio nearest to a given slope. The two text readers and GridItems share Count for the valid
 * range and Channel for the lookup, so inputs and zones take the same path. Nothing is kept
 * between calls: names and stereo state are read from the directory each time, so a caller must
 * ask again after either changes.
 */
#include "SystemManager/Processing/Dynamics/SideChainSource.h"

#include "SystemManager/Core/ProcessingChannel.h"

#include <cmath>

namespace nSideChain {

// The position is the parameter value, so order matters: index 16 is 2 : 1 and index 40 is the
// last. The values ascend, which the tie rule in ClosestRatioIndex relies on.
const std::array<double, 41> kRatios = {1,   1.025, 1.05, 1.075, 1.1, 1.15, 1.2, 1.25, 1.3, 1.35, 1.4, 1.5,  1.6, 1.7,
                                        1.8, 1.9,   2,    2.25,  2.5, 2.75, 3,   3.25, 3.5, 3.75, 4,   4.25, 4.5, 4.75,
                                        5,   5.25,  5.5,  5.75,  6,   7,    8,   10,   12,  16,   20,  40,   60};

namespace {

const QString kSelfKeyed = QStringLiteral("Self Keyed");

const cProcessingChannel* Channel(eKind kind, int number, const cProcessingChannelDirectory& channels)
{
    return kind == eZone ? channels.Zone(number) : channels.Input(number);
}

int Count(eKind kind, const cProcessingChannelDirectory& channels)
{
    return kind == eZone ? channels.NumberOfZones() : channels.NumberOfInputs();
}

QString NameOf(eKind kind, int number, const cProcessingChannelDirectory& channels)
{
    const cProcessingChannel* channel = Channel(kind, number, channels);
    return channel ? channel->numberedName() : QString();
}

} // namespace

bool CompressorSourceText(const QList<int>& source, eKind ownKind, int ownNumber,
                          const cProcessingChannelDirectory& channels, QString& text)
{
    // Cleared first, so a return that sets nothing does not leave the caller's old text.
    text.clear();
    if (source.size() < 2)
        return true;
    const int type = source[0];
    const int number = source[1];
    if (type != eInput && type != eZone)
        return false;
    const eKind kind = eKind(type);
    // Tested before the range, so the block's own channel reads as self keyed without asking the
    // directory.
    if (kind == ownKind && number == ownNumber) {
        text = kSelfKeyed;
        return true;
    }
    // With 8 inputs, [0, 7] gets past this check and [0, 8] returns false.
    if (number < 0 || number >= Count(kind, channels))
        return false;
    text = NameOf(kind, number, channels);
    return true;
}

QString GateSourceText(const QList<int>& source, eKind ownKind, int ownNumber,
                       const cProcessingChannelDirectory& channels)
{
    if (source.size() < 2)
        return QString();
    const eKind kind = source[0] == 0 ? eInput : eZone;
    const int number = source[1];
    // Only an input's gate can read as self keyed here; a zone source goes on to the name lookup.
    if (ownKind == eInput && kind == eInput && number == ownNumber)
        return kSelfKeyed;
    if (number < 0 || number >= Count(kind, channels))
        return QString();
    return NameOf(kind, number, channels);
}

std::vector<sGridItem> GridItems(eKind page, const QList<int>& source, const cProcessingChannelDirectory& channels)
{
    const int count = Count(page, channels);
    std::vector<sGridItem> items;
    // A negative count cast straight to size_t would ask for a huge reservation.
    items.reserve(size_t(count > 0 ? count : 0));
    const bool sourceOnPage = source.size() >= 2 && source[0] == page;
    for (int number = 0; number < count; ++number) {
        sGridItem item;
        item.param1 = number;
        item.param2 = page;
        const cProcessingChannel* channel = Channel(page, number, channels);
        // The hidden cell is still added below, so a cell's position stays equal to its channel
        // number.
        if (channel && channel->isStereoRHS() && !channel->isStereoLHS()) {
            item.visible = false;
        } else {
            item.text = channel ? channel->numberedName() : QString();
            item.highlighted = sourceOnPage && source[1] == number;
        }
        items.push_back(item);
    }
    return items;
}

int ClosestRatioIndex(float deltaY, float deltaX)
{
    int best = 0;
    float bestDistance = 0.0f;
    for (size_t i = 0; i < kRatios.size(); ++i) {
        // Compares the rise with the one each ratio would give over the same run. A rise of 1 over
        // a run of 2 gives distance 0 at ratio 2, so index 16; a run of 0 makes all distances
        // equal and gives index 0.
        const float distance = float(std::fabs(double(deltaY) - double(deltaX) / kRatios[i]));
        // Only a strictly smaller distance wins: a tie keeps the lower ratio.
        if (i == 0 || distance < bestDistance) {
            best = int(i);
            bestDistance = distance;
        }
    }
    return best;
}

} // namespace nSideChain
