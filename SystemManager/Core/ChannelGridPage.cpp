/*
 * Walks the unit's inputs or zones once and turns each into an item through the caller's make, so
 * an item's position in the list equals its zero-based channel index. Names, stereo state and
 * colours are read from the channel backends during that walk, and nothing here follows later
 * changes. The finished list goes to the page in one call at the end.
 */
#include "SystemManager/Core/ChannelGridPage.h"

#include "SystemManager/Core/ConnectedUnit.h"
#include "SystemManager/Core/GridSelectionBackend.h"
#include "SystemManager/Core/ProcessingChannel.h"

namespace nChannelGridPage {

namespace {

const cProcessingChannel* ChannelOf(const cConnectedUnit& unit, eChannels channels, int channel)
{
    const QObject* backend = channels == kInputs ? unit.inputChannelBackend(channel) : unit.zoneChannelBackend(channel);
    // Null both for a channel without a backend and for a backend of another type, so callers test
    // the result before using it.
    return dynamic_cast<const cProcessingChannel*>(backend);
}

} // namespace

cGridSelectionBackend* Build(QObject* parent, const cConnectedUnit& unit, eChannels channels, const sOptions& options,
                             const tMakeItem& make)
{
    auto* page = new cGridSelectionBackend(parent, options.mTitle, kColumns, kItemWidth, kItemHeight, QString(),
                                           options.mElideLabels);
    const int count = channels == kInputs ? unit.unitNumberOfInputs() : unit.numberOfZones();
    QList<cGridSelectionBackendItem*> items;
    for (int channel = 0; channel < count; ++channel) {
        const cProcessingChannel* strip = ChannelOf(unit, channels, channel);
        const bool right = strip && strip->isStereoRHS();
        if (right && !options.mIncludeRightHalves) {
            // Keeps the places of the channels after the pair.
            cGridSelectionBackendItem* placeholder = make(page, QString(), channel, true);
            // The caller's make still runs for a hidden half, with an empty text.
            placeholder->SetVisible(false);
            placeholder->SetSelectable(false);
            items.append(placeholder);
            continue;
        }
        QString text;
        if (right) {
            // With a pair at indexes 2 and 3, item 3 takes the name of channel 2; without a left
            // backend it falls back to its own.
            const cProcessingChannel* left = ChannelOf(unit, channels, channel - 1);
            text = (left ? left->numberedName() : strip->numberedName()) + QStringLiteral(" Right");
        } else {
            // A channel without a backend still gets a selectable item: index 4 reads "5: ".
            text = strip ? strip->numberedName() : QStringLiteral("%1: ").arg(channel + 1);
            if (options.mIncludeRightHalves && strip && strip->isStereoLHS())
                text += QStringLiteral(" Left");
        }
        cGridSelectionBackendItem* item = make(page, text, channel, false);
        item->SetMinimumPixelSize(kMinimumPixelSize);
        if (strip && options.mBorderColours)
            item->SetBorderColour(strip->colour());
        items.append(item);
    }
    page->SetItems(items);
    return page;
}

} // namespace nChannelGridPage
