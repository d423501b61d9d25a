/*
 * Holds the building steps that the compressor and gate backends share: formatted names go into
 * new meters and hubs, and a backend's source pair is turned into a popup model. The functions
 * keep no state between calls. Ownership differs: a meter belongs to the parent passed in, while a
 * hub has to be released by the backend that asked for it.
 */
#include "SystemManager/Dynamics/DynamicsBackendSupport.h"

#include "QtGUIComponents/VNNetDrivers/SignalSlotDrivers/HistoryMeterDriver.h"
#include "SystemManager/Dynamics/SideChainSource.h"
#include "SystemManager/GridSelectionBackend.h"
#include "SystemManager/ParamHub.h"
#include "VNNet/Core/PollLock.h"

#include <cstdio>
#include <utility>

namespace nDynamics {

std::string Format(const char* format, const char* text, int number)
{
    // snprintf cuts the text at 127 characters and terminates it, so an overlong name is shortened
    // instead of running past the buffer.
    char buffer[128];
    std::snprintf(buffer, sizeof buffer, format, text, number);
    return buffer;
}

std::string Format(const char* format, int number)
{
    char buffer[128];
    std::snprintf(buffer, sizeof buffer, format, number);
    return buffer;
}

cHistoryMeterDriver* MakeMeter(QObject* parent, const std::string& name, SWORD bottom, bool noBallistics,
                                    UWORD repeaterMethod)
{
    auto* meter = new cHistoryMeterDriver(
        name.c_str(), bottom, 0, kInstantAttack, kDecayStep, false,
        noBallistics ? cHistoryMeterDriver::eNoBallistics : cHistoryMeterDriver::eBallistics, parent);
    meter->Link(kMeterRepeaterName, repeaterMethod, false);
    return meter;
}

cParamHub* MakeHub(const std::string& name, UWORD count, bool options)
{
    // The guard outlives the evaluation of the return expression, so the hub is constructed
    // entirely under the poll lock.
    cPollLockGuard lock;
    return new cParamHub(name.c_str(), nullptr, count, options, options);
}

cGridSelectionTabsBackend* MakeSideChainSelectGrid(QObject* resultObject, const QString& title, int ownKind,
                                                   int ownNumber, const QList<int>& source,
                                                   const cProcessingChannelDirectory& channels)
{
    constexpr int kGridType = 2;
    // The size test comes first because indexing a shorter list is out of range. For a block on
    // input 2, [0, 2] is self keyed and [1, 2] is not.
    const bool selfKeyed = source.size() >= 2 && source[0] == ownKind && source[1] == ownNumber;
    // An empty source reads as 0 and opens "Inputs". The index relies on the loop below adding
    // "Inputs" first and "Zones" second.
    const int initialTab = source.value(0) != 0 ? 1 : 0;
    auto* tabs = new cGridSelectionTabsBackend(nullptr, kGridType, nGridSelectionMode::eSingleSelection, title,
                                               resultObject, initialTab, QStringLiteral("Self Keyed"), selfKeyed,
                                               ownNumber, ownKind, 200, 100);
    QList<cGridSelectionBackend*> pages;
    for (const auto& page : {std::make_pair(nSideChain::eInput, QStringLiteral("Inputs")),
                             std::make_pair(nSideChain::eZone, QStringLiteral("Zones"))}) {
        auto* grid = new cGridSelectionBackend(tabs, page.second, 8, 100, 30, QString(), true);
        QList<cGridSelectionBackendItem*> items;
        for (const nSideChain::sGridItem& cell : nSideChain::GridItems(page.first, source, channels)) {
            auto* item = new cGridSelectionBackendItem(grid, cell.text, cell.param1, cell.param2, false);
            // An invisible cell is still appended, so the list keeps one item for each entry of
            // GridItems.
            item->SetVisible(cell.visible);
            item->SetHighlighted(cell.highlighted);
            item->SetMinimumPixelSize(10);
            items.append(item);
        }
        grid->SetItems(items);
        pages.append(grid);
    }
    tabs->SetGrids(pages);
    return tabs;
}

} // namespace nDynamics
